#include "filelookup.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/openat2.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <thread>

#include "signalguard.h"

namespace filelookup {
namespace {

// The mount that the file open as `fd` lies on: the "mnt_id" line of its
// /proc/self/fdinfo entry, or where /proc is missing, what a file handle of
// it says (which not every file system gives).
bool MountOf(int fd, int& mount) {
    std::ifstream info("/proc/self/fdinfo/" + std::to_string(fd));
    for (std::string line; std::getline(info, line);) {
        if (line.compare(0, 7, "mnt_id:") != 0) continue;
        mount = std::atoi(line.c_str() + 7);
        return true;
    }
    alignas(struct file_handle) char buffer[sizeof(struct file_handle) + MAX_HANDLE_SZ];
    auto* handle = reinterpret_cast<struct file_handle*>(buffer);
    handle->handle_bytes = MAX_HANDLE_SZ;
    return ::name_to_handle_at(fd, "", handle, &mount, AT_EMPTY_PATH) == 0;
}

// Waits as the shell's ">" waits for a lease on the regular file that
// `name` leads to: opens it for writing without O_NONBLOCK, which the kernel
// queues behind the lease's break, through a descriptor of the file, so
// that a named pipe that takes the name meanwhile cannot hold the program
// up. The descriptor, or -1 where the name leads to no regular file or
// /proc is missing.
int WaitForLease(const std::string& name) {
    bool throughProc;
    const int path = OpenResolved(name, O_PATH, 0, throughProc);
    if (path < 0) return -1;
    struct stat info;
    int waited = -1;
    if (::fstat(path, &info) == 0 && S_ISREG(info.st_mode)) {
        const std::string self = "/proc/self/fd/" + std::to_string(path);
        waited = ::open(self.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    }
    ::close(path);
    return waited;
}

// Whether the file of status `info` looks as a file that OpenForWriting
// makes: a regular file of the caller's own, empty, with one name and no
// permission bits.
bool MadeByOpen(const struct stat& info) {
    return S_ISREG(info.st_mode) && (info.st_mode & 07777) == 0 && info.st_uid == ::geteuid() && info.st_size == 0 &&
           info.st_nlink == 1;
}

// One creating open of OpenForWriting. Signals wait from the open until a
// file that it made is removed again; the open does not block, so they wait
// no longer than that. True when `page` holds the file, or the page was
// removed meanwhile.
bool OpenCreating(const std::string& name, const struct stat& looked, OpenedPage& page) {
    // O_CREAT without O_EXCL or O_TRUNC: an existing file stays as it is.
    constexpr int kFlags = O_WRONLY | O_CREAT | O_NOCTTY | O_NONBLOCK;
    signalguard::Hold hold;
    page.fd = OpenResolved(name, kFlags, 0, page.throughProc);
    if (page.fd < 0) return false;
    if (!Describe(page.fd, "", AT_EMPTY_PATH, page.status)) {
        const int error = errno;
        ::close(page.fd);
        page.fd = -1;
        errno = error;
        return false;
    }
    // (Device and inode cannot tell a made file: the removed file's inode
    // number goes to the next file made.)
    if (MadeByOpen(page.status.info) && !MadeByOpen(looked)) {
        RemoveMade(page.fd, name);
        ::close(page.fd);
        page.fd = -1;
        page.removedMeanwhile = true;
    }
    return true;
}

}  // namespace

bool NamesFile(const std::string& path, const struct stat& info) {
    struct stat there;
    return ::lstat(path.c_str(), &there) == 0 && SameFile(there, info);
}

bool Describe(int dir, const char* path, int flags, Status& status) {
    struct statx x;
    if (::statx(dir, path, flags, STATX_BASIC_STATS, &x) != 0) {
        // A seccomp filter that does not know statx may refuse it with EPERM
        // where the C library falls back on its own only for ENOSYS.
        if (errno != EPERM && errno != ENOSYS) return false;
        status.mountRoot = Status::Mount::Unknown;
        return ::fstatat(dir, path, &status.info, flags) == 0;
    }
    struct stat& info = status.info;
    info = {};
    info.st_dev = makedev(x.stx_dev_major, x.stx_dev_minor);
    info.st_ino = x.stx_ino;
    info.st_mode = x.stx_mode;
    info.st_nlink = x.stx_nlink;
    info.st_uid = x.stx_uid;
    info.st_gid = x.stx_gid;
    info.st_rdev = makedev(x.stx_rdev_major, x.stx_rdev_minor);
    info.st_size = static_cast<off_t>(x.stx_size);
    info.st_blksize = static_cast<blksize_t>(x.stx_blksize);
    info.st_blocks = static_cast<blkcnt_t>(x.stx_blocks);
    info.st_mtim = {x.stx_mtime.tv_sec, x.stx_mtime.tv_nsec};
    info.st_ctim = {x.stx_ctime.tv_sec, x.stx_ctime.tv_nsec};
    info.st_atim = {x.stx_atime.tv_sec, x.stx_atime.tv_nsec};
    // Kernels before 5.8 do not say.
    if (!(x.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT))
        status.mountRoot = Status::Mount::Unknown;
    else
        status.mountRoot = (x.stx_attributes & STATX_ATTR_MOUNT_ROOT) ? Status::Mount::Yes : Status::Mount::No;
    return true;
}

bool MountedOver(int fd, int dir) {
    const int folder = dir == AT_FDCWD ? ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC) : dir;
    int fileMount = 0, folderMount = 0;
    const bool mounted = folder >= 0 && MountOf(fd, fileMount) && MountOf(folder, folderMount) &&
                         fileMount != folderMount;
    if (folder >= 0 && folder != dir) ::close(folder);
    return mounted;
}

int DescriptorNamed(const std::string& name) {
    static const struct {
        const char* name;
        int fd;
    } kStandard[] = {{"/dev/stdin", 0}, {"/dev/stdout", 1}, {"/dev/stderr", 2}};
    for (const auto& standard : kStandard)
        if (name == standard.name) return standard.fd;
    for (std::string_view prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string digits = name.substr(prefix.size());
        if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
            return -1;
        return std::atoi(digits.c_str());
    }
    return -1;
}

int HeldDescriptor(const struct stat& info) {
    struct Held {
        bool writable = false;
        dev_t device = 0;
        ino_t inode = 0;
    };
    // The program never changes its standard descriptors, so they are asked
    // once.
    static const std::array<Held, 2> held = [] {
        std::array<Held, 2> standard;
        for (int fd = 1; fd <= 2; ++fd) {
            const int flags = ::fcntl(fd, F_GETFL);
            struct stat status;
            if (flags >= 0 && (flags & O_ACCMODE) != O_RDONLY && !(flags & O_PATH) && ::fstat(fd, &status) == 0)
                standard[fd - 1] = {true, status.st_dev, status.st_ino};
        }
        return standard;
    }();
    for (int fd = 1; fd <= 2; ++fd) {
        const Held& standard = held[fd - 1];
        if (standard.writable && standard.device == info.st_dev && standard.inode == info.st_ino) return fd;
    }
    return -1;
}

int OpenResolved(const std::string& name, int flags, mode_t mode, bool& throughProc) {
    throughProc = false;
    struct open_how how {};
    how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
    how.mode = (flags & O_CREAT) ? mode : 0;
    how.resolve = RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, AT_FDCWD, name.c_str(), &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    // ELOOP: a magic link, or a loop that the plain open meets again. The
    // others: openat2 is missing or filtered.
    const int error = errno;
    if (error != ELOOP && error != ENOSYS && error != EPERM && error != EINVAL && error != E2BIG) return -1;
    const int plain = ::open(name.c_str(), flags | O_CLOEXEC, mode);
    throughProc = plain >= 0 && error == ELOOP;
    return plain;
}

HolderWait::HolderWait() : start_(std::chrono::steady_clock::now()), seconds_(45) {
    int setting = 0;  // as the kernel keeps it
    if (std::ifstream("/proc/sys/fs/lease-break-time") >> setting && setting > 0) seconds_ = setting;
}

bool HolderWait::Pause() {
    const auto left = start_ + std::chrono::seconds(seconds_) - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return false;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(10)));
    return true;
}

bool HolderWait::PastASecond() {
    if (pastASecond_ || std::chrono::steady_clock::now() - start_ < std::chrono::seconds(1)) return false;
    pastASecond_ = true;
    return true;
}

OpenedPage OpenForWriting(const std::string& name, const struct stat& looked) {
    OpenedPage page;
    if (OpenCreating(name, looked, page) || errno != EWOULDBLOCK) return page;
    // A lease, whose holder has now been told to give it up. Once that is
    // waited out, the name is opened as before, in case it has led
    // elsewhere meanwhile; the file stays open for writing until then, so
    // that no new lease can be taken on it. Without /proc, the tries alone
    // wait.
    HolderWait wait;
    const int waited = WaitForLease(name);
    while (!OpenCreating(name, looked, page) && errno == EWOULDBLOCK && wait.Pause()) {
    }
    const int error = errno;
    if (waited >= 0) ::close(waited);
    errno = error;
    return page;
}

bool RemoveMade(int fd, const std::string& name) {
    struct stat info;
    std::string path = name;
    if (::fstat(fd, &info) != 0) return false;
    if (!NamesFile(name, info) && !PathBehindLink(name, fd, info, path)) return true;
    return ::unlink(path.c_str()) == 0;
}

bool AppendOnly(int dir) {
    struct statx x;
    if (::statx(dir, ".", 0, 0, &x) == 0 && (x.stx_attributes_mask & STATX_ATTR_APPEND))
        return (x.stx_attributes & STATX_ATTR_APPEND) != 0;
    // Where statx does not say (an older kernel, a seccomp filter), the
    // folder's inode flags, which only a descriptor opened for reading
    // gives.
    const int folder = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (folder < 0) return false;
    int flags = 0;
    const bool appendOnly = ::ioctl(folder, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_APPEND_FL) != 0;
    ::close(folder);
    return appendOnly;
}

bool PathOfOpenFile(int fd, const struct stat& info, std::string& path) {
    char resolved[PATH_MAX];
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(self.c_str(), resolved, sizeof resolved);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof resolved) return false;
    path.assign(resolved, static_cast<std::size_t>(n));
    return NamesFile(path, info);
}

bool PathBehindLink(const std::string& name, int fd, const struct stat& info, std::string& path) {
    if (PathOfOpenFile(fd, info, path)) return true;
    char* real = ::realpath(name.c_str(), nullptr);
    if (real == nullptr) return false;
    path = real;
    std::free(real);
    return NamesFile(path, info);
}

}  // namespace filelookup
