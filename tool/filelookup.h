// What a page's name leads to, asked of the kernel alone.
//
// A name is classified by the file it leads to (its device and inode, and
// whether it is mounted over its name), never by how it is spelled: every
// spelling of /dev/stdout, a link to it, /proc/thread-self/fd/1 or the log
// itself lead to the file that standard output holds. Symbolic links are
// followed only as the system follows them, so a link it refuses to follow
// (a loop, fs.protected_symlinks) is refused here too, and an existing page
// is opened with the flags the shell's ">" uses, so that the kernel applies
// the same protections (fs.protected_regular in sticky folders) and waits
// where the shell waits (a lease).
//
//   filelookup::Status page;
//   if (!filelookup::Describe(AT_FDCWD, "a.html", AT_SYMLINK_NOFOLLOW, page)) ...
//   if (filelookup::HeldDescriptor(page.info) == 1) ... write through stdout
//   filelookup::OpenedPage opened = filelookup::OpenForWriting("a.html", page.info);
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <string>

namespace filelookup {

// The status of a file and whether it is the root of a mount: a file
// mounted over its name (mount --bind, a file mounted into a container),
// which a rename cannot replace.
struct Status {
    enum class Mount { No, Yes, Unknown };  // Unknown: the system cannot tell
    struct stat info {};
    Mount mountRoot = Mount::Unknown;
};

// The status of `path` relative to the folder `dir` (AT_FDCWD, or an open
// folder), with the flags of fstatat (AT_SYMLINK_NOFOLLOW, AT_EMPTY_PATH).
// False with errno set when there is none.
bool Describe(int dir, const char* path, int flags, Status& status);

// Whether the file open as `fd` is mounted over its name, where Describe
// could not tell: its mount differs from that of the folder `dir` (or
// AT_FDCWD), in which its name lies. Where neither /proc nor the file system
// can say which mount a file lies on, this answers false, and the caller's
// rename then fails as it did before mount points were recognised.
bool MountedOver(int fd, int dir);

// The descriptor that a name spells out (/dev/stdin, /dev/stdout,
// /dev/stderr, /dev/fd/N, /proc/self/fd/N), or -1.
int DescriptorNamed(const std::string& name);

// Standard output (1) or standard error (2) when the program holds it open
// for writing on the file of status `info`, or -1.
int HeldDescriptor(const struct stat& info);

// Opens `name` as the system resolves it, with `flags` (and `mode` for a
// file it creates). `throughProc` tells whether the resolution passed a
// "magic" link of /proc (/proc/self/fd/N, /proc/self/cwd, a link to
// /dev/stdout), which stands for an object the kernel reached rather than
// for a path. A system that cannot tell leaves it false.
int OpenResolved(const std::string& name, int flags, mode_t mode, bool& throughProc);

// How long the program waits for a file that somebody else holds (a lease,
// the lock of another run): as long as the system lets a lease holder keep
// a file, fs.lease-break-time. Where /proc does not say, or where the
// setting lets holders keep files for ever (0 or less), 45 seconds, the
// system's default: whoever holds the file, the wait has an end. Its
// pauses of 10 ms go between tries that do not block, so that no queue of
// the kernel can put the program behind somebody else.
class HolderWait {
public:
    HolderWait();
    // Pauses before the next try; false, without pausing, once the wait has
    // lasted its time.
    bool Pause();
    // True the first time it is asked after the wait has lasted a second.
    bool PastASecond();
    // How long the wait may last, in seconds.
    long seconds() const { return seconds_; }

private:
    std::chrono::steady_clock::time_point start_;
    long seconds_;
    bool pastASecond_ = false;
};

// An existing page opened for writing, or why not.
struct OpenedPage {
    int fd = -1;               // or -1, with errno set, unless removedMeanwhile
    Status status;             // of the file that was opened
    bool throughProc = false;  // as OpenResolved tells it
    // The name led to nothing any more: the page was removed since it was
    // looked at, and the file the open made in its place is gone again.
    bool removedMeanwhile = false;
};

// Opens an existing page for writing as the shell's ">" opens it, but
// without truncating it: a creating open, so that the kernel refuses a file
// that another user planted in a sticky folder (fs.protected_regular) as it
// refuses it to the shell. The open does not block, so that a named pipe
// that has taken the page's place cannot hold the program up. A lease on
// the file (a file server's delegation) is waited for as the shell waits
// for it: by a blocking open of the regular file that the name leads to,
// through /proc, which the kernel queues behind the lease's break and
// fs.lease-break-time bounds (as it bounds the shell's: a setting of 0 or
// less lets the holder keep the file); then the name is opened again as
// before.
// Where /proc is missing, no name is opened that could block: the open is
// tried again in the pauses of a HolderWait, and when that ends the page
// fails with the system's reason.
// Where the page was removed since it was looked at (`looked`: the status
// of the file the name led to then), the open makes a file, with no
// permission bits at all. A file that looks so (the caller's own, empty,
// with one name), where the look did not, is taken for it and removed again
// before a signal can end the program.
OpenedPage OpenForWriting(const std::string& name, const struct stat& looked);

// Removes the file open as `fd` that the program's own open made at `name`
// or through it (a link), when its page is not written there after all.
// True when the name no longer leads to it; false where the file could not
// be removed (its folder is append-only).
bool RemoveMade(int fd, const std::string& name);

// Whether the folder open as `dir` (or AT_FDCWD) is append-only (chattr +a):
// it takes new files but lets none of its files be renamed or removed, so a
// file made there stays for good. False where the system cannot tell.
bool AppendOnly(int dir);

// Whether two statuses are of one file: its device and inode number. (A
// file removed meanwhile may have left its inode number to a new one.)
inline bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether `path` names the file of status `info` (links not followed).
bool NamesFile(const std::string& path, const struct stat& info);

// The path by which the system reached the file open as `fd`, whose status
// is `info`, when it still names that file.
bool PathOfOpenFile(int fd, const struct stat& info, std::string& path);

// The path of the file open as `fd` that the link `name` leads to: the path
// the system reached, or where /proc is missing the real path of the name,
// checked to name that very file.
bool PathBehindLink(const std::string& name, int fd, const struct stat& info, std::string& path);

}  // namespace filelookup
