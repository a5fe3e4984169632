// What a file carries besides its bytes, handed from an earlier file to the
// new file that is to replace it by a rename.
//
// A rename puts a new inode under the name, and everything that belongs to
// the inode would be lost with the old one: owner, group, permission bits,
// extended attributes (the POSIX ACL lives in "system.posix_acl_access"),
// inode flags (chattr +d, +A, ...). `Carry` gives them to the new file before
// anything is written to it, in the order that never lets the new file be
// more open than the earlier one was: owner and group first (while the new
// file is still 0600), then the extended attributes, then the permission
// bits, then the flags. It reports whether all of it took; where it did not,
// the caller must not rename (and writes the earlier file in place instead).
// Extended attributes that the process cannot see (trusted.*, without
// privilege) cannot be carried, and are lost.
//
//   int page = open("a.html", O_WRONLY);        // the earlier file
//   int next = open(".a.html.x1", O_CREAT | O_EXCL | O_RDWR, 0600);
//   struct stat earlier; fstat(page, &earlier);
//   if (fileattrs::Carry(page, earlier, next)) ... rename(".a.html.x1", "a.html");
#pragma once

#include <sys/stat.h>

namespace fileattrs {

// Gives the file open as `to` the owner, group, extended attributes,
// permission bits and inode flags of the file open as `from`, whose status
// is `earlier`.
// False when any of it could not be given or did not stay as given.
bool Carry(int from, const struct stat& earlier, int to);

}  // namespace fileattrs
