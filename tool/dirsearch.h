// Expansion of the input pattern into the list of files to convert.
#pragma once

#include <sys/stat.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace dirsearch {

// The files that matched a pattern.
struct Matches {
    // Names as the search produced them (with the pattern's directory part,
    // if any), in byte-wise order.
    std::vector<std::string> names;
    // Device and inode of every match, so that another spelling of the path
    // of a matched file is recognised too.
    std::set<std::pair<unsigned long long, unsigned long long>> files;

    // True when `path` names an existing file that is one of the matches.
    bool Holds(const std::string& path) const;
    // True when the file of status `file` is one of the matches.
    bool Holds(const struct stat& file) const;
};

// The regular files matching `pattern` (shell wildcards '*', '?', '[...]';
// no brace or tilde expansion). Directories and other non-regular entries
// are left out. When nothing matches and the pattern, taken as it stands,
// names a regular file, that file is the one match.
Matches FindFiles(const std::string& pattern);

}  // namespace dirsearch
