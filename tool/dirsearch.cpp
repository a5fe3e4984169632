#include "dirsearch.h"

#include <glob.h>
#include <sys/stat.h>

namespace dirsearch {
namespace {

std::pair<unsigned long long, unsigned long long> Identity(const struct stat& info) {
    return {static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino)};
}

}  // namespace

Matches FindFiles(const std::string& pattern) {
    Matches found;
    glob_t result{};
    // No flags: glob sorts the names (the program runs in the C locale, so the
    // order is byte-wise), and braces and '~' stay ordinary characters.
    if (glob(pattern.c_str(), 0, nullptr, &result) == 0) {
        for (size_t i = 0; i < result.gl_pathc; ++i) {
            struct stat info;
            if (stat(result.gl_pathv[i], &info) != 0 || !S_ISREG(info.st_mode)) continue;
            found.names.emplace_back(result.gl_pathv[i]);
            found.files.insert(Identity(info));
        }
    }
    globfree(&result);
    // A name that the pattern syntax cannot match ("quiz[1].xml", a name
    // with a backslash) stands for itself when it names a regular file, as
    // a shell passes on a pattern that matches nothing.
    struct stat info;
    if (found.names.empty() && stat(pattern.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        found.names.push_back(pattern);
        found.files.insert(Identity(info));
    }
    return found;
}

bool Matches::Holds(const std::string& path) const {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && Holds(info);
}

bool Matches::Holds(const struct stat& file) const { return files.count(Identity(file)) != 0; }

}  // namespace dirsearch
