#include "fileattrs.h"

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

namespace fileattrs {
namespace {

// Reads a list or a value whose size is only known by asking: `read(buffer,
// size)` behaves as flistxattr / fgetxattr do (a size of 0 asks for the size
// needed). Most files have no extended attributes, so a first attempt with a
// small buffer usually settles it in one call.
template <class Read>
bool ReadSized(std::string& out, Read read) {
    out.resize(256);
    for (;;) {
        ssize_t n = read(&out[0], out.size());
        if (n >= 0) {
            out.resize(static_cast<std::size_t>(n));
            return true;
        }
        if (errno != ERANGE) return false;
        n = read(nullptr, 0);
        if (n < 0) return false;
        out.resize(static_cast<std::size_t>(n) + 1);  // it may grow meanwhile
    }
}

// The names of the extended attributes of the file open as `fd`. A file
// system without them has none.
bool ListNames(int fd, std::vector<std::string>& names) {
    std::string list;
    if (!ReadSized(list, [fd](char* buffer, std::size_t size) { return ::flistxattr(fd, buffer, size); })) {
        if (errno != ENOTSUP) return false;
        list.clear();
    }
    names.clear();
    for (std::size_t at = 0; at < list.size();) {
        const std::size_t end = list.find('\0', at);
        const std::size_t stop = end == std::string::npos ? list.size() : end;
        if (stop > at) names.emplace_back(list, at, stop - at);
        at = stop + 1;
    }
    return true;
}

// Makes the extended attributes of `to` those of `from`: copies each of
// `from`'s and removes those that only `to` has (a default ACL of the folder
// gives a new file an access ACL that the earlier file may not have had).
bool CopyExtendedAttributes(int from, int to) {
    std::vector<std::string> wanted, present;
    if (!ListNames(from, wanted) || !ListNames(to, present)) return false;
    for (const std::string& name : present) {
        if (std::find(wanted.begin(), wanted.end(), name) == wanted.end() && ::fremovexattr(to, name.c_str()) != 0)
            return false;
    }
    std::string value;
    for (const std::string& name : wanted) {
        const char* key = name.c_str();
        if (!ReadSized(value, [from, key](char* buffer, std::size_t size) {
                return ::fgetxattr(from, key, buffer, size);
            }))
            return false;
        if (::fsetxattr(to, key, value.data(), value.size(), 0) != 0) return false;
    }
    return true;
}

// The inode flags that chattr(1) sets on a file (A, c, C, d, m, s, S, t, u,
// x; j with privilege), as opposed to those the file system keeps for
// itself (extents, inline data). Append-only and immutable files cannot be
// opened for writing, so they never get here.
constexpr int kCarriedFlags = FS_NOATIME_FL | FS_COMPR_FL | FS_NOCOW_FL | FS_NODUMP_FL | FS_NOCOMP_FL |
                              FS_SECRM_FL | FS_SYNC_FL | FS_NOTAIL_FL | FS_UNRM_FL | FS_DAX_FL |
                              FS_JOURNAL_DATA_FL;

// Makes the carried inode flags of `to` those of `from`. A file system
// without inode flags has none to carry.
bool CopyInodeFlags(int from, int to) {
    int wanted = 0, present = 0;
    if (::ioctl(from, FS_IOC_GETFLAGS, &wanted) != 0)
        return errno == ENOTTY || errno == EOPNOTSUPP || errno == EINVAL || errno == ENOSYS;
    if (::ioctl(to, FS_IOC_GETFLAGS, &present) != 0) return false;
    if ((present & kCarriedFlags) == (wanted & kCarriedFlags)) return true;
    int flags = (present & ~kCarriedFlags) | (wanted & kCarriedFlags);
    // Some flags are dropped silently (no privilege, not on this device).
    return ::ioctl(to, FS_IOC_SETFLAGS, &flags) == 0 && ::ioctl(to, FS_IOC_GETFLAGS, &present) == 0 &&
           (present & kCarriedFlags) == (wanted & kCarriedFlags);
}

}  // namespace

bool Carry(int from, const struct stat& earlier, int to) {
    struct stat made;
    if (::fstat(to, &made) != 0) return false;
    // Changing the owner needs privilege, and the group membership in it;
    // either refusal means the rename would hand the page to someone else.
    if (made.st_uid != earlier.st_uid || made.st_gid != earlier.st_gid) {
        const uid_t owner = made.st_uid != earlier.st_uid ? earlier.st_uid : static_cast<uid_t>(-1);
        const gid_t group = made.st_gid != earlier.st_gid ? earlier.st_gid : static_cast<gid_t>(-1);
        if (::fchown(to, owner, group) != 0) return false;
    }
    // After the owner: a change of owner drops file capabilities.
    if (!CopyExtendedAttributes(from, to)) return false;
    const mode_t mode = earlier.st_mode & 07777;
    if (::fchmod(to, mode) != 0) return false;
    // Without privilege the set-group-ID bit is dropped silently.
    if (mode & (S_ISUID | S_ISGID)) {
        if (::fstat(to, &made) != 0 || (made.st_mode & 07777) != mode) return false;
    }
    return CopyInodeFlags(from, to);
}

}  // namespace fileattrs
