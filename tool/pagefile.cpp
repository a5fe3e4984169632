#include "pagefile.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <utility>

#include "fileattrs.h"
#include "signalguard.h"

namespace {

// Bytes gathered before they go to the temporary file in one write.
constexpr std::size_t kBufferSize = 256 * 1024;
// Bytes of the page's file name kept in its temporary file's name.
constexpr std::size_t kMaxTemporaryBase = 200;

// The descriptor that a name stands for, or -1. These names lead through
// /proc to a descriptor the process already holds; opening one anew would
// open the file behind it again (and truncate a log that standard output
// appends to), so the page is written through the descriptor itself.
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

// Opens `name` as the system resolves it. `throughProc` tells whether the
// resolution passed a "magic" link of /proc (/proc/self/fd/N, /proc/self/cwd,
// a link to /dev/stdout), which stands for an object the kernel reached
// rather than for a path. A system that cannot tell leaves it false.
int OpenResolved(const std::string& name, int flags, bool& throughProc) {
    throughProc = false;
    struct open_how how {};
    how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
    how.resolve = RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, AT_FDCWD, name.c_str(), &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    // ELOOP: a magic link, or a loop that the plain open meets again. The
    // others: openat2 is missing or filtered.
    const int error = errno;
    if (error != ELOOP && error != ENOSYS && error != EPERM && error != EINVAL && error != E2BIG) return -1;
    const int plain = ::open(name.c_str(), flags | O_CLOEXEC);
    throughProc = plain >= 0 && error == ELOOP;
    return plain;
}

// Whether `path` names the file whose status is `info`.
bool NamesFile(const std::string& path, const struct stat& info) {
    struct stat there;
    return ::lstat(path.c_str(), &there) == 0 && there.st_dev == info.st_dev && there.st_ino == info.st_ino;
}

// The path by which the system reached the file open as `fd`, whose status
// is `info`, when it still names that file.
bool PathOfOpenFile(int fd, const struct stat& info, std::string& path) {
    char resolved[PATH_MAX];
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(self.c_str(), resolved, sizeof resolved);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof resolved) return false;
    path.assign(resolved, static_cast<std::size_t>(n));
    return NamesFile(path, info);
}

// The path of the regular file open as `fd` that the link `name` leads to,
// found by the system: the path it reached, or where /proc is missing, the
// real path of the name, checked to name that very file.
bool PathBehindLink(const std::string& name, int fd, const struct stat& info, std::string& path) {
    if (PathOfOpenFile(fd, info, path)) return true;
    char* real = ::realpath(name.c_str(), nullptr);
    if (real == nullptr) return false;
    path = real;
    std::free(real);
    return NamesFile(path, info);
}

// Creates a file that did not exist, its name `path` with the trailing
// "XXXXXX" replaced by letters and digits, with `mode` (less the umask).
// The descriptor, or -1 with errno set.
int CreateUnique(std::string& path, mode_t mode) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::minstd_rand pick(static_cast<unsigned>(::getpid()) ^
                                 static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    const std::size_t at = path.size() - 6;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        for (std::size_t i = at; i < path.size(); ++i) path[i] = kLetters[pick() % (sizeof kLetters - 1)];
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Removes the file open as `fd` that this program made through a dangling
// link, when its page could not be written whole.
void RemoveMade(int fd) {
    struct stat info;
    std::string path;
    if (::fstat(fd, &info) == 0 && PathOfOpenFile(fd, info, path)) ::unlink(path.c_str());
}

}  // namespace

std::string PageFile::TemporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder && *folder ? folder : P_tmpdir;
}

PageFile::PageFile(std::string name) : name_(std::move(name)) {}

PageFile::~PageFile() { Discard(); }

void PageFile::Fail(Step step, int code) {
    if (error_.step != Step::None) return;
    error_.step = step;
    error_.code = code;
}

bool PageFile::Open() {
    signalguard::Install();
    struct stat link;
    existed_ = ::lstat(name_.c_str(), &link) == 0;
    const int descriptor = DescriptorNamed(name_);
    if (descriptor >= 0) {
        const int flags = ::fcntl(descriptor, F_GETFL);
        if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) {
            Fail(Step::Open, flags < 0 ? errno : EBADF);
            return false;
        }
        route_ = Route::Descriptor;
        descriptor_ = descriptor;
        return MakeUnnamedTemporary();
    }
    if (existed_) return OpenExisting(link);
    // A new name: the temporary file gets the permissions of a new file.
    route_ = Route::Rename;
    path_ = name_;
    if (MakeTemporaryBeside(path_, 0666)) return true;
    Fail(Step::Open, errno);
    return false;
}

bool PageFile::OpenExisting(const struct stat& link) {
    bool throughProc = false;
    if (S_ISLNK(link.st_mode)) {
        // What the link leads to, opened without opening a device or a pipe
        // for I/O. Only a target that does not exist makes a dangling link;
        // a loop, a link the system refuses to follow, a path that is no
        // folder fail as they fail for the shell.
        const int path = OpenResolved(name_, O_PATH, throughProc);
        if (path < 0) {
            if (errno != ENOENT) {
                Fail(Step::Open, errno);
                return false;
            }
            existed_ = false;
            created_ = true;
            route_ = Route::Name;
            return MakeUnnamedTemporary();
        }
        struct stat info;
        const bool regular = ::fstat(path, &info) == 0 && S_ISREG(info.st_mode);
        ::close(path);
        if (!regular) {
            route_ = Route::Name;
            return MakeUnnamedTemporary();
        }
    } else if (!S_ISREG(link.st_mode)) {
        route_ = Route::Name;
        return MakeUnnamedTemporary();
    }

    // A regular page is replaced only by one who may write it. Non-blocking,
    // should a named pipe have taken its place meanwhile. A name that is no
    // link was described by lstat already.
    earlier_ = OpenResolved(name_, O_WRONLY | O_NOCTTY | O_NONBLOCK, throughProc);
    struct stat info = link;
    if (earlier_ < 0 || (S_ISLNK(link.st_mode) && ::fstat(earlier_, &info) != 0)) {
        Fail(Step::Open, errno);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        route_ = Route::Name;
        return MakeUnnamedTemporary();
    }
    earlierPage_ = info;
    earlierKnown_ = true;
    // A rename keeps the page only when the name was its only one and the
    // new file can carry everything the earlier one had.
    path_ = name_;
    const bool renamable = !throughProc && info.st_nlink == 1 &&
                           (!S_ISLNK(link.st_mode) || PathBehindLink(name_, earlier_, info, path_));
    if (renamable && MakeTemporaryBeside(path_, 0600)) {
        if (fileattrs::Carry(earlier_, info, fd_)) {
            route_ = Route::Rename;
            ::close(earlier_);
            earlier_ = -1;
            return true;
        }
        DropTemporary();
    }
    route_ = Route::InPlace;
    return MakeUnnamedTemporary();
}

bool PageFile::MakeTemporaryBeside(const std::string& file, mode_t mode) {
    // ".<name>.XXXXXX": hidden from wildcards, and cut short so that a name
    // near the system's length limit still has one.
    const std::string::size_type slash = file.rfind('/');
    const std::string::size_type base = slash == std::string::npos ? 0 : slash + 1;
    temporary_ = file.substr(0, base) + "." + file.substr(base, kMaxTemporaryBase) + ".XXXXXX";
    int error = 0;
    {
        // A signal between making the file and guarding it waits.
        signalguard::Hold hold;
        fd_ = CreateUnique(temporary_, mode);
        if (fd_ >= 0)
            signalguard::Guard(temporary_);
        else
            error = errno;
    }
    if (fd_ >= 0) return true;
    temporary_.clear();
    errno = error;
    return false;
}

bool PageFile::MakeUnnamedTemporary() {
    const std::string folder = TemporaryFolder();
    fd_ = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        // A file system without unnamed files: a name, removed at once.
        std::string path = folder + "/qxmltohtml.XXXXXX";
        signalguard::Hold hold;
        fd_ = ::mkostemp(&path[0], O_CLOEXEC);
        if (fd_ >= 0) ::unlink(path.c_str());
    }
    if (fd_ >= 0) return true;
    Fail(Step::Temporary, errno);
    return false;
}

bool PageFile::Flush() {
    if (fd_ < 0 || buffer_.empty()) return fd_ >= 0;
    if (!WriteAll(fd_, buffer_.data(), buffer_.size())) {
        Fail(Step::Write, errno);
        return false;
    }
    flushed_ += buffer_.size();
    buffer_.clear();
    return true;
}

void PageFile::Write(std::string_view bytes) {
    if (fd_ < 0 || error_.step != Step::None) return;
    if (buffer_.size() + bytes.size() > kBufferSize) {
        if (!Flush()) return;
        if (bytes.size() > kBufferSize) {
            if (!WriteAll(fd_, bytes.data(), bytes.size()))
                Fail(Step::Write, errno);
            else
                flushed_ += bytes.size();
            return;
        }
    }
    buffer_.append(bytes.data(), bytes.size());
}

void PageFile::Truncate(uint64_t size) {
    if (fd_ < 0 || error_.step != Step::None || size >= Size()) return;
    if (size >= flushed_) {
        buffer_.resize(static_cast<std::size_t>(size - flushed_));
        return;
    }
    buffer_.clear();
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0 || ::lseek(fd_, static_cast<off_t>(size), SEEK_SET) < 0) {
        Fail(Step::Write, errno);
        return;
    }
    flushed_ = size;
}

bool PageFile::CopyTo(int out) {
    char chunk[64 * 1024];
    off_t at = 0;
    for (;;) {
        const ssize_t n = ::pread(fd_, chunk, sizeof chunk, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || (n > 0 && !WriteAll(out, chunk, static_cast<std::size_t>(n)))) {
            Fail(Step::Write, errno);
            return false;
        }
        if (n == 0) return true;
        at += n;
    }
}

bool PageFile::Commit() {
    if (fd_ < 0 || error_.step != Step::None || !Flush()) {
        Discard();
        return false;
    }
    switch (route_) {
        case Route::Rename: {
            const int fd = fd_;
            fd_ = -1;
            if (::close(fd) != 0)
                Fail(Step::Write, errno);
            else if (::rename(temporary_.c_str(), path_.c_str()) != 0)
                Fail(Step::Write, errno);
            else
                temporary_.clear();
            break;
        }
        case Route::InPlace: {
            // A signal waits until the earlier page holds the whole new one.
            signalguard::Hold hold;
            struct stat info;
            // A longer earlier page loses its tail; the length of a file of
            // /proc, which reads as 0, is left alone.
            if (CopyTo(earlier_) && (::fstat(earlier_, &info) != 0 ||
                                     (info.st_size > static_cast<off_t>(flushed_) &&
                                      ::ftruncate(earlier_, static_cast<off_t>(flushed_)) != 0)))
                Fail(Step::Write, errno);
            const int fd = earlier_;
            earlier_ = -1;
            if (::close(fd) != 0) Fail(Step::Write, errno);
            break;
        }
        case Route::Descriptor:
            CopyTo(descriptor_);
            break;
        case Route::Name: {
            const int out = ::open(name_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0666);
            if (out < 0) {
                Fail(Step::Open, errno);
                break;
            }
            if (!CopyTo(out) && created_) RemoveMade(out);
            if (::close(out) != 0) Fail(Step::Write, errno);
            break;
        }
    }
    const bool committed = error_.step == Step::None;
    Discard();
    return committed;
}

void PageFile::DropTemporary() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
    signalguard::Unguard();
}

void PageFile::Discard() {
    DropTemporary();
    if (earlier_ >= 0) ::close(earlier_);
    earlier_ = -1;
    buffer_.clear();
    flushed_ = 0;
}
