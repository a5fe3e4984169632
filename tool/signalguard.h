// Removes the program's temporary file when a signal ends the program.
//
// Every asynchronous signal whose default action ends the process (SIGINT,
// SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGXCPU, the real-time
// signals, ...) first removes the guarded file, then ends the process as it
// would have without the guard, with the same signal. A signal the process
// was started with ignored stays ignored. The signals of a fault in the
// program itself (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS)
// are left to their default handlers, the sanitizers' and debuggers'.
// SIGXFSZ is ignored instead: a write past the file-size limit fails with
// EFBIG and is reported like any failed write.
//
// One file is guarded at a time. The window between making a file and
// guarding it is closed by holding the signals back, which costs no system
// call:
//
//   signalguard::Install();
//   {
//       signalguard::Hold hold;        // signals wait until the scope ends
//       fd = openat(folder, name, O_CREAT | O_EXCL ...);
//       if (fd >= 0) signalguard::Guard(folder, name);
//   }
//   ...
//   signalguard::Unguard();            // the file is in place, or removed
#pragma once

#include <string>

namespace signalguard {

// Installs the handlers; later calls do nothing.
void Install();

// Names the file to remove: `name` in the folder open as `folder` (or
// AT_FDCWD), which stays open while it is guarded. A name too long to keep
// is not guarded.
void Guard(int folder, const std::string& name);
void Unguard();

// While it lives, the guarded signals are held back: the first one that
// arrives is remembered (the system call it came during goes on) and ends
// the program when the object is destroyed. Holds do not nest.
class Hold {
public:
    Hold();
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
};

}  // namespace signalguard
