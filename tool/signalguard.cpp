#include "signalguard.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>

namespace signalguard {
namespace {

// The signals that end the process by default and come from outside it.
constexpr int kFixedSignals[] = {SIGHUP, SIGINT,  SIGQUIT,   SIGPIPE, SIGALRM, SIGTERM, SIGUSR1,
                                 SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSTKFLT};

char guardedName[PATH_MAX];
int guardedFolder = AT_FDCWD;
volatile sig_atomic_t guarded = 0;
volatile sig_atomic_t holding = 0;   // a Hold is alive
volatile sig_atomic_t deferred = 0;  // the first signal that came meanwhile

void RemoveGuardedAndDie(int signal) {
    if (guarded) ::unlinkat(guardedFolder, guardedName, 0);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

void OnSignal(int signal) {
    if (!holding) {
        RemoveGuardedAndDie(signal);  // ends the program once the handler returns
        return;
    }
    if (!deferred) deferred = signal;
}

// Calls `visit` with every guarded signal.
template <class Visit>
void ForEachSignal(Visit visit) {
    for (int signal : kFixedSignals) visit(signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) visit(signal);
}

}  // namespace

void Install() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    ForEachSignal([](int signal) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) return;
        struct sigaction action {};
        action.sa_handler = OnSignal;
        // A signal held back must not fail the system call it came during.
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    });
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
}

void Guard(int folder, const std::string& name) {
    guarded = 0;
    if (name.size() >= sizeof guardedName) return;
    std::memcpy(guardedName, name.c_str(), name.size() + 1);
    guardedFolder = folder;
    std::atomic_signal_fence(std::memory_order_seq_cst);  // the name is whole before it counts
    guarded = 1;
}

void Unguard() { guarded = 0; }

Hold::Hold() {
    holding = 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

Hold::~Hold() {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    holding = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (deferred) RemoveGuardedAndDie(deferred);
}

}  // namespace signalguard
