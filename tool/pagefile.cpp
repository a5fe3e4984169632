#include "pagefile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <random>
#include <cstdlib>
#include <climits>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

// Bytes gathered before they go to the temporary file in one write.
constexpr std::size_t kBufferSize = 256 * 1024;
// Bytes of the page's file name kept in its temporary file's name.
constexpr std::size_t kMaxTemporaryBase = 200;
// Symbolic links followed before giving up (as the system does, ELOOP).
constexpr int kMaxLinks = 40;

// The temporary file to remove when a signal stops the program. Only the
// page being written is guarded; the program writes one at a time.
char guardedPath[PATH_MAX];
volatile sig_atomic_t guarded = 0;

void RemoveGuardedAndDie(int signal) {
    if (guarded) ::unlink(guardedPath);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

void InstallGuard() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        struct sigaction current {};
        // A signal the caller chose to ignore stays ignored.
        if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = RemoveGuardedAndDie;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
}

void Guard(const std::string& path) {
    guarded = 0;
    if (path.size() >= sizeof guardedPath) return;
    std::memcpy(guardedPath, path.c_str(), path.size() + 1);
    guarded = 1;
}

void Unguard() { guarded = 0; }

std::string DirectoryOf(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos) return std::string();
    return path.substr(0, slash + 1);
}

// The name that a symbolic link stands for once every link on the way is
// followed; a dangling link gives the name it points to. A loop of links
// gives the last name reached, whose opening then fails with the system's
// reason.
std::string FollowLinks(const std::string& name) {
    std::string path = name;
    for (int i = 0; i < kMaxLinks; ++i) {
        struct stat info;
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        std::string link(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : PATH_MAX), '\0');
        const ssize_t n = ::readlink(path.c_str(), &link[0], link.size());
        if (n < 0) return path;
        link.resize(static_cast<std::size_t>(n));
        path = !link.empty() && link[0] == '/' ? link : DirectoryOf(path) + link;
    }
    return path;
}

// Creates a file that did not exist, its name `path` with the trailing
// "XXXXXX" replaced by letters and digits, with the permissions the process
// gives a new file. The descriptor, or -1 with errno set.
int CreateUnique(std::string& path) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::minstd_rand pick(static_cast<unsigned>(::getpid()) ^
                                 static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    const std::size_t at = path.size() - 6;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        for (std::size_t i = at; i < path.size(); ++i) path[i] = kLetters[pick() % (sizeof kLetters - 1)];
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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

}  // namespace

PageFile::PageFile(std::string name) : name_(std::move(name)) {}

PageFile::~PageFile() { Discard(); }

void PageFile::Fail(Step step, int code) {
    if (error_.step != Step::None) return;
    error_.step = step;
    error_.code = code;
}

bool PageFile::Open() {
    InstallGuard();
    // The file that takes the page. Only the name's last part matters: a
    // temporary file beside a name in a linked folder is in that folder too.
    struct stat info;
    existed_ = ::lstat(name_.c_str(), &info) == 0;
    target_ = name_;
    if (existed_ && S_ISLNK(info.st_mode)) {
        // The system resolves the link (it also knows those of /proc, such
        // as /dev/stdout); a link to a name that does not exist yet names
        // the file to be made.
        if (::stat(name_.c_str(), &info) != 0) {
            existed_ = false;
            target_ = FollowLinks(name_);
        } else if (S_ISREG(info.st_mode)) {
            target_ = FollowLinks(name_);
        }
    }
    writeThrough_ = existed_ && !S_ISREG(info.st_mode);
    if (writeThrough_) {
        // Unnamed: nothing is left behind, whatever stops the program.
        fd_ = ::open(P_tmpdir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            std::string path = std::string(P_tmpdir) + "/qxmltohtml.XXXXXX";
            fd_ = ::mkostemp(&path[0], O_CLOEXEC);
            if (fd_ >= 0) ::unlink(path.c_str());
        }
    } else {
        // ".<name>.XXXXXX" beside the target: hidden from wildcards, and cut
        // short so that a name near the system's length limit still has one.
        // Made with the permissions a new file gets; the page keeps those of
        // the file it replaces.
        const std::string::size_type slash = target_.rfind('/');
        const std::string::size_type base = slash == std::string::npos ? 0 : slash + 1;
        temporary_ = target_.substr(0, base) + "." + target_.substr(base, kMaxTemporaryBase) + ".XXXXXX";
        fd_ = CreateUnique(temporary_);
        if (fd_ >= 0) {
            Guard(temporary_);
            if (existed_) ::fchmod(fd_, info.st_mode & 07777);
        } else {
            temporary_.clear();
        }
    }
    if (fd_ < 0) {
        Fail(Step::Open, errno);
        return false;
    }
    return true;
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

bool PageFile::Commit() {
    if (fd_ < 0 || error_.step != Step::None || !Flush()) {
        Discard();
        return false;
    }
    if (writeThrough_) {
        const int out = ::open(target_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (out < 0) {
            Fail(Step::Open, errno);
        } else {
            char chunk[64 * 1024];
            off_t at = 0;
            for (;;) {
                const ssize_t n = ::pread(fd_, chunk, sizeof chunk, at);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0 || (n > 0 && !WriteAll(out, chunk, static_cast<std::size_t>(n)))) {
                    Fail(Step::Write, errno);
                    break;
                }
                if (n == 0) break;
                at += n;
            }
            if (::close(out) != 0) Fail(Step::Write, errno);
        }
    } else {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0)
            Fail(Step::Write, errno);
        else if (::rename(temporary_.c_str(), target_.c_str()) != 0)
            Fail(Step::Write, errno);
        else
            temporary_.clear();
    }
    const bool committed = error_.step == Step::None;
    Discard();
    return committed;
}

void PageFile::Discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
    Unguard();
    buffer_.clear();
    flushed_ = 0;
}
