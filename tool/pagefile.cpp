#include "pagefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <random>
#include <utility>

#include "fileattrs.h"
#include "filelookup.h"
#include "signalguard.h"

namespace {

// Bytes gathered before they go to the temporary file in one write.
constexpr std::size_t kBufferSize = 256 * 1024;
// Bytes of the page's file name kept in its temporary file's name.
constexpr std::size_t kMaxTemporaryBase = 200;

// Creates a file that did not exist in the folder open as `folder`, its
// name `name` with the trailing "XXXXXX" replaced by letters and digits,
// with `mode` (less the umask). The descriptor, or -1 with errno set.
int CreateUnique(int folder, std::string& name, mode_t mode) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::minstd_rand pick(static_cast<unsigned>(::getpid()) ^
                                 static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    const std::size_t at = name.size() - 6;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        for (std::size_t i = at; i < name.size(); ++i) name[i] = kLetters[pick() % (sizeof kLetters - 1)];
        const int fd = ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// Whether making a file failed for want of the program's own resources (too
// many open files, no memory), which would fail in any other folder too, as
// opposed to the folder refusing the file (no write permission, a read-only
// or full file system, a name it does not take), which leaves writing the
// page in place.
bool OutOfResources(int error) { return error == EMFILE || error == ENFILE || error == ENOMEM; }

// The byte that runs of this program lock while they copy into a page in
// place, far past the end of any page, so that a lock of exactly that byte
// is known to be another run's: other programs lock whole files or their
// bytes, never that byte alone. (The last byte a lock can cover would not
// do: a lock that reaches it reads back as one to the end of the file.)
constexpr off_t kRunsByte = std::numeric_limits<off_t>::max() - 1;

bool IsRunsLock(const struct flock& lock) {
    return lock.l_type == F_WRLCK && lock.l_start == kRunsByte && lock.l_len == 1 && lock.l_pid == -1;
}

// Gives back the room reserved past the end of the file open as `fd`:
// truncating a file to its own length drops it.
void GiveBackRoom(int fd) {
    struct stat now;
    if (::fstat(fd, &now) == 0) (void)::ftruncate(fd, now.st_size);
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

std::string PageFile::TemporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder && *folder ? folder : P_tmpdir;
}

PageFile::PageFile(std::string name) : name_(std::move(name)) {}

PageFile::~PageFile() { Discard(); }

void PageFile::Fail(Step step, int code, std::string folder) {
    if (error_.step != Step::None) return;
    error_.step = step;
    error_.code = code;
    error_.folder = std::move(folder);
}

bool PageFile::Open() {
    signalguard::Install();
    filelookup::Status link;
    existed_ = filelookup::Describe(AT_FDCWD, name_.c_str(), AT_SYMLINK_NOFOLLOW, link);
    const int lookup = errno;
    const int descriptor = filelookup::DescriptorNamed(name_);
    if (descriptor >= 0) {
        const int flags = ::fcntl(descriptor, F_GETFL);
        if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) {
            Fail(Step::Open, flags < 0 ? errno : EBADF);
            return false;
        }
        return WriteThrough(descriptor);
    }
    if (existed_) return OpenExisting(link);
    // A name that cannot be looked up (one too long for its file system, a
    // folder on the way that is none or may not be entered) cannot be
    // written either; only a name that does not exist yet can be made.
    if (lookup != ENOENT) {
        Fail(Step::Open, lookup);
        return false;
    }
    return OpenNew();
}

bool PageFile::OpenNew() {
    existed_ = false;
    route_ = Route::Rename;
    if (!OpenFolderOf(name_)) {
        Fail(Step::Open, errno);
        return false;
    }
    // An append-only folder would keep a temporary file for good: the page
    // makes its file there only when it is complete, as behind a dangling
    // link.
    if (filelookup::AppendOnly(folder_)) {
        DropTemporary();
        return MakeAtCommit();
    }
    // The temporary file gets the permissions of a new file.
    if (MakeTemporaryBeside(0666)) return true;
    Fail(Step::Open, errno);
    return false;
}

bool PageFile::OpenExisting(const filelookup::Status& link) {
    const bool isLink = S_ISLNK(link.info.st_mode);
    filelookup::Status looked = link;
    if (isLink) {
        // What the link leads to, opened without opening a device or a pipe
        // for I/O. Only a target that does not exist makes a dangling link;
        // a loop, a link the system refuses to follow, a path that is no
        // folder fail as they fail for the shell.
        bool throughProc;
        const int path = filelookup::OpenResolved(name_, O_PATH, 0, throughProc);
        if (path < 0) {
            if (errno != ENOENT) {
                Fail(Step::Open, errno);
                return false;
            }
            return MakeAtCommit();
        }
        const bool described = filelookup::Describe(path, "", AT_EMPTY_PATH, looked);
        const int error = errno;
        ::close(path);
        if (!described) {
            Fail(Step::Open, error);
            return false;
        }
    }
    // A file the program already writes to as standard output or standard
    // error, by whatever name: opening it anew would truncate a log, or
    // write over what the descriptor wrote meanwhile.
    const int held = filelookup::HeldDescriptor(looked.info);
    if (held >= 0) return WriteThrough(held);
    if (!S_ISREG(looked.info.st_mode)) return WriteToName();

    // A regular page is replaced only by one who may write it, as the shell
    // may. From here on the file that was opened decides, not the look at
    // the name: another user may have swapped or removed the file meanwhile.
    // Where the page was removed meanwhile, the file the open made is gone
    // again, and the page is a new one.
    filelookup::OpenedPage opened = filelookup::OpenForWriting(name_, looked.info);
    if (opened.removedMeanwhile) return isLink ? MakeAtCommit() : OpenNew();
    if (opened.fd < 0) {
        Fail(Step::Open, errno);
        return false;
    }
    earlier_ = opened.fd;
    const filelookup::Status& earlier = opened.status;
    const int heldNow = filelookup::HeldDescriptor(earlier.info);
    if (heldNow >= 0) {
        CloseEarlier();
        return WriteThrough(heldNow);
    }
    if (!S_ISREG(earlier.info.st_mode)) {
        CloseEarlier();
        return WriteToName();
    }
    earlierPage_ = earlier.info;
    earlierKnown_ = true;
    // A rename keeps the page only when the name was its only one, no file
    // is mounted over it, and the new file can carry everything the earlier
    // one had; and it replaces the file that was opened only where the name
    // still leads there itself (another user may have put a link in its
    // place, which the open followed).
    std::string path = name_;
    const bool named = isLink ? filelookup::PathBehindLink(name_, earlier_, earlier.info, path)
                              : filelookup::SameFile(earlier.info, looked.info) ||
                                    filelookup::NamesFile(name_, earlier.info);
    const bool renamable = !opened.throughProc && earlier.info.st_nlink == 1 &&
                           earlier.mountRoot != filelookup::Status::Mount::Yes && named;
    if (renamable && PrepareRename(earlier, path)) {
        route_ = Route::Rename;
        CloseEarlier();
        return true;
    }
    if (error_.step != Step::None) return false;
    route_ = Route::InPlace;
    return MakeUnnamedTemporary();
}

// The name leads to no file yet (a dangling link, a new name in an
// append-only folder): the page waits in $TMPDIR, and the commit makes the
// file.
bool PageFile::MakeAtCommit() {
    existed_ = false;
    created_ = true;
    return WriteToName();
}

bool PageFile::WriteToName() {
    route_ = Route::Name;
    return MakeUnnamedTemporary();
}

void PageFile::CloseEarlier() {
    if (earlier_ >= 0) ::close(earlier_);
    earlier_ = -1;
}

bool PageFile::PrepareRename(const filelookup::Status& earlier, const std::string& path) {
    if (OpenFolderOf(path)) {
        // Where the system could not say whether a file is mounted over the
        // name: a mount of its own is one. An append-only folder lets no
        // file be renamed over the name.
        if ((earlier.mountRoot == filelookup::Status::Mount::Unknown &&
             filelookup::MountedOver(earlier_, folder_)) ||
            filelookup::AppendOnly(folder_)) {
            DropTemporary();
            return false;
        }
        if (MakeTemporaryBeside(0600)) {
            if (fileattrs::Carry(earlier_, earlier.info, fd_)) return true;
            DropTemporary();
            return false;
        }
    }
    const int error = errno;
    if (OutOfResources(error)) Fail(Step::Temporary, error, folderPath_);
    DropTemporary();
    return false;
}

bool PageFile::WriteThrough(int descriptor) {
    route_ = Route::Descriptor;
    descriptor_ = descriptor;
    return MakeUnnamedTemporary();
}

bool PageFile::OpenFolderOf(const std::string& file) {
    const std::string::size_type slash = file.rfind('/');
    if (slash == std::string::npos) {
        folderPath_ = ".";
        base_ = file;
        folder_ = AT_FDCWD;
        return true;
    }
    folderPath_ = slash == 0 ? "/" : file.substr(0, slash);
    base_ = file.substr(slash + 1);
    folder_ = ::open(folderPath_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return folder_ >= 0;
}

bool PageFile::MakeTemporaryBeside(mode_t mode) {
    // ".<name>.XXXXXX": hidden from wildcards, and cut short so that a name
    // near the system's length limit still has one; not inside a UTF-8
    // character, which file systems that check names would refuse.
    std::size_t kept = std::min(base_.size(), kMaxTemporaryBase);
    while (kept > 0 && kept < base_.size() && (static_cast<unsigned char>(base_[kept]) & 0xC0) == 0x80) --kept;
    temporary_ = "." + base_.substr(0, kept) + ".XXXXXX";
    int error = 0;
    {
        // A signal between making the file and guarding it waits.
        signalguard::Hold hold;
        fd_ = CreateUnique(folder_, temporary_, mode);
        if (fd_ >= 0)
            signalguard::Guard(folder_, temporary_);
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
    Fail(Step::Temporary, errno, folder);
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

bool PageFile::LockAgainstOtherRuns() {
    // One copy at a time: another run that writes this page in place waits
    // here until this one's page is whole, so the page is that of the run
    // that finishes last. Any other lock over the byte (a reader's, a whole
    // file locked by another program, on NFS also a flock) holds nothing up,
    // as it would not hold up the shell; the copy then goes on without the
    // lock, and so it does on a file system without locks. The lock is
    // tried without blocking, so that a lock of another program that the
    // kernel grants before this run's cannot queue this run behind it; and
    // since anybody who may write the page can take the byte, the wait ends
    // as a wait for a lease holder ends.
    struct flock mine {};
    mine.l_type = F_WRLCK;
    mine.l_whence = SEEK_SET;
    mine.l_start = kRunsByte;
    mine.l_len = 1;
    auto taken = [this, &mine] {
        return ::fcntl(earlier_, F_OFD_SETLK, &mine) == 0 || (errno != EAGAIN && errno != EACCES);
    };
    if (taken()) return true;
    // Only a page that is held starts a wait (which reads the system's
    // setting).
    filelookup::HolderWait wait;
    do {
        struct flock holder = mine;
        if (::fcntl(earlier_, F_OFD_GETLK, &holder) != 0) return true;
        if (holder.l_type != F_UNLCK && !IsRunsLock(holder)) return true;
        if (wait.PastASecond() && waiting_) waiting_();
        if (!wait.Pause()) {
            Fail(Step::Held, 0);
            error_.heldFor = wait.seconds();
            return false;
        }
    } while (!taken());
    return true;
}

// Reserves the page's room in the file open as `out`, where its file system
// can, so that a disk without room fails before the first byte. False, with
// the error set, when the room is not there; what part of it was taken is
// given back. `reserved` tells whether room was reserved.
bool PageFile::ReserveRoom(int out, bool& reserved) {
    reserved = false;
    if (flushed_ == 0) return true;
    reserved = ::fallocate(out, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(flushed_)) == 0;
    if (reserved || errno == EOPNOTSUPP || errno == ENOSYS || errno == ENODEV) return true;
    Fail(Step::Write, errno);
    GiveBackRoom(out);
    return false;
}

bool PageFile::CopyInPlace() {
    if (!LockAgainstOtherRuns()) return false;
    // The page's room first, so that a disk without room leaves the earlier
    // page as it was; a copy that fails gives it back.
    bool reserved;
    if (!ReserveRoom(earlier_, reserved)) return false;
    // A signal waits until the earlier page holds the whole new one.
    signalguard::Hold hold;
    if (!CopyTo(earlier_)) {
        if (reserved) GiveBackRoom(earlier_);
        return false;
    }
    // A longer earlier page loses its tail; the length of a file of /proc,
    // which reads as 0, is left alone.
    const off_t size = static_cast<off_t>(flushed_);
    struct stat info;
    if (::fstat(earlier_, &info) != 0 || (info.st_size > size && ::ftruncate(earlier_, size) != 0)) {
        Fail(Step::Write, errno);
        return false;
    }
    return true;
}

bool PageFile::CopyToName() {
    constexpr int kFlags = O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC;
    // The file that the open makes (behind a dangling link, in an
    // append-only folder) holds the whole page or none of it: signals wait
    // from before that open until the page is in it, as they wait for a copy
    // in place. The open does not block, so that they wait for the copy alone;
    // where something that it would wait for has taken the name's place
    // meanwhile (a named pipe, a leased file), the name is opened as one
    // that existed, as the shell opens it.
    std::optional<signalguard::Hold> hold;
    int out = -1;
    if (created_) {
        hold.emplace();
        out = ::open(name_.c_str(), kFlags | O_NONBLOCK, 0666);
        struct stat info;
        const bool made = out >= 0 && ::fstat(out, &info) == 0 && S_ISREG(info.st_mode);
        if (!made && (out >= 0 || errno == ENXIO || errno == EWOULDBLOCK)) {
            created_ = false;
            hold.reset();
        }
        // Writes wait as the shell's do.
        if (out >= 0) (void)::fcntl(out, F_SETFL, 0);
    }
    if (out < 0 && !created_) out = ::open(name_.c_str(), kFlags, 0666);
    if (out < 0) {
        Fail(Step::Open, errno);
        return false;
    }
    if (!created_) {
        CopyTo(out);
    } else {
        // The page's room first, so that a disk without room fails before
        // the first byte. A made file that does not get the whole page is
        // removed again; where its folder keeps it (append-only), it is left
        // empty, as the open made it.
        bool reserved;
        if ((!ReserveRoom(out, reserved) || !CopyTo(out)) && !filelookup::RemoveMade(out, name_))
            (void)::ftruncate(out, 0);
    }
    if (::close(out) != 0) Fail(Step::Write, errno);
    return error_.step == Step::None;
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
            else if (::renameat(folder_, temporary_.c_str(), folder_, base_.c_str()) != 0)
                Fail(Step::Write, errno);
            else
                temporary_.clear();
            break;
        }
        case Route::InPlace: {
            CopyInPlace();
            const int fd = earlier_;
            earlier_ = -1;
            if (::close(fd) != 0) Fail(Step::Write, errno);
            break;
        }
        case Route::Descriptor:
            CopyTo(descriptor_);
            break;
        case Route::Name:
            CopyToName();
            break;
    }
    const bool committed = error_.step == Step::None;
    Discard();
    return committed;
}

void PageFile::DropTemporary() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) {
        ::unlinkat(folder_, temporary_.c_str(), 0);
        temporary_.clear();
    }
    signalguard::Unguard();
    // The folder is closed only once nothing in it is guarded.
    if (folder_ >= 0) ::close(folder_);
    folder_ = AT_FDCWD;
}

void PageFile::Discard() {
    DropTemporary();
    CloseEarlier();
    buffer_.clear();
    flushed_ = 0;
}
