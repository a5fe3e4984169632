// A replaced page keeps what the earlier file had and nothing beside it is
// touched: owner, group, mode from the first byte, ACL, hard links, write
// protection; links followed only as the system follows them; names of
// descriptors written through the descriptor; signals, file-size limits and a
// console that cannot be written. Run on the real executable. The cases of a
// second user need root and run with ids of no real user.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "open_watch.h"
#include "tool_runner.h"

namespace fs = std::filesystem;

namespace {

using namespace tooltest;

constexpr uid_t kOwner = 61001;   // owns the pages and converts them
constexpr uid_t kOther = 61002;   // a second user
constexpr gid_t kShared = 64100;  // a group the owner may be in
const User kOwnerAlone{kOwner, kOwner, {}};
const User kOwnerInShared{kOwner, kOwner, {kShared}};

bool IsRoot() { return geteuid() == 0; }

const char kAcl[] = "system.posix_acl_access";
const char kDefaultAcl[] = "system.posix_acl_default";

// A POSIX ACL as the system stores it: a version, then per entry its tag,
// permissions and id, little-endian.
std::string Acl(const std::vector<std::tuple<uint16_t, uint16_t, uint32_t>>& entries) {
    std::string bytes;
    auto put = [&bytes](uint32_t value, int size) {
        for (int i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    put(2, 4);
    for (const auto& [tag, perm, id] : entries) {
        put(tag, 2);
        put(perm, 2);
        put(id, 4);
    }
    return bytes;
}
constexpr uint16_t kUserObj = 0x01, kUser = 0x02, kGroupObj = 0x04, kMask = 0x10, kOtherEntry = 0x20;
constexpr uint32_t kNoId = 0xFFFFFFFF;

std::string Xattr(const fs::path& file, const char* name) {
    char value[4096];
    const ssize_t n = lgetxattr(file.c_str(), name, value, sizeof value);
    return n < 0 ? std::string() : std::string(value, static_cast<std::size_t>(n));
}

void SetXattr(const fs::path& file, const char* name, const std::string& value) {
    ASSERT_EQ(setxattr(file.c_str(), name, value.data(), value.size(), 0), 0) << name << ": " << strerror(errno);
}

struct stat StatOf(const fs::path& file) {
    struct stat info {};
    EXPECT_EQ(lstat(file.c_str(), &info), 0) << file;
    return info;
}

void Own(const fs::path& file, uid_t uid, gid_t gid, mode_t mode) {
    ASSERT_EQ(lchown(file.c_str(), uid, gid), 0) << file;
    ASSERT_EQ(chmod(file.c_str(), mode), 0) << file;
}

// Everything under a folder as it stands: each name with its link target or
// its bytes, so that a run can be shown to have changed nothing else.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied)) {
        const std::string name = entry.path().lexically_relative(folder).generic_string();
        if (entry.is_symlink())
            entries[name] = "-> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_regular_file())
            entries[name] = ReadWhole(entry.path());
        else
            entries[name] = "(folder)";
    }
    return entries;
}

const std::string kOlderPage = "an older page";

// --- What the earlier page had ----------------------------------------------

TEST(PageReplacement, KeepsWhatTheEarlierPageHad) {
    if (!IsRoot()) GTEST_SKIP() << "needs root to act as other users";
    enum Outcome { Renamed, InPlace, Refused };
    struct Case {
        const char* what;
        // Changes the folder "pages", which holds a.xml and a.html (the
        // owner's, mode 0644, the folder the owner's, mode 0755).
        std::function<void(const fs::path&)> prepare;
        std::optional<User> user;  // runs as this user, else as root
        Outcome outcome;
    };
    const std::string acl = Acl({{kUserObj, 6, kNoId}, {kUser, 0, kOther}, {kGroupObj, 4, kNoId},
                                 {kMask, 4, kNoId}, {kOtherEntry, 4, kNoId}});
    const std::vector<Case> cases = {
        {"a page of mode 0600", [](const fs::path& f) { Own(f / "a.html", kOwner, kOwner, 0600); }, kOwnerAlone,
         Renamed},
        {"a page of the owner's other group, mode 0640",
         [](const fs::path& f) { Own(f / "a.html", kOwner, kShared, 0640); }, kOwnerInShared, Renamed},
        {"an ACL that shuts out one user, and a user attribute",
         [&acl](const fs::path& f) {
             SetXattr(f / "a.html", kAcl, acl);
             SetXattr(f / "a.html", "user.origin", "kept");
         },
         kOwnerAlone, Renamed},
        {"a folder whose default ACL the earlier page did not take",
         [](const fs::path& f) {
             SetXattr(f, kDefaultAcl,
                      Acl({{kUserObj, 7, kNoId}, {kUser, 7, kOther}, {kGroupObj, 5, kNoId}, {kMask, 7, kNoId},
                           {kOtherEntry, 5, kNoId}}));
         },
         kOwnerAlone, Renamed},
        {"root converting a user's page", [](const fs::path&) {}, std::nullopt, Renamed},
        {"a second hard link", [](const fs::path& f) { fs::create_hard_link(f / "a.html", f / "b.html"); },
         kOwnerAlone, InPlace},
        {"a folder that takes no new files", [](const fs::path& f) { Own(f, kOwner, kOwner, 0555); }, kOwnerAlone,
         InPlace},
        {"another user's page that the group may write, in a shared folder",
         [](const fs::path& f) {
             Own(f, 0, 0, 01777);
             Own(f / "a.html", kOther, kShared, 0664);
         },
         kOwnerInShared, InPlace},
        {"a group the owner is not in", [](const fs::path& f) { Own(f / "a.html", kOwner, kShared, 0644); },
         kOwnerAlone, InPlace},
        {"a read-only page", [](const fs::path& f) { Own(f / "a.html", kOwner, kOwner, 0444); }, kOwnerAlone,
         Refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
        const fs::path folder = dir.path() / "pages";
        fs::create_directory(folder);
        WriteFile(folder / "a.xml", OneQuestionList("New"));
        WriteFile(folder / "a.html", kOlderPage);
        Own(folder, kOwner, kOwner, 0755);
        Own(folder / "a.xml", kOwner, kOwner, 0644);
        Own(folder / "a.html", kOwner, kOwner, 0644);
        c.prepare(folder);
        const struct stat before = StatOf(folder / "a.html");
        const std::string aclBefore = Xattr(folder / "a.html", kAcl);
        const std::string originBefore = Xattr(folder / "a.html", "user.origin");
        std::map<std::string, std::string> expected = Snapshot(folder);

        OpenWatch watch(folder);
        RunSetup setup;
        setup.user = c.user;
        const ToolRun run = RunToolWith(folder, {"-q", "-i", "a.xml"}, setup);

        const struct stat after = StatOf(folder / "a.html");
        if (c.outcome == Refused) {
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.out, "a.html \n");
            EXPECT_EQ(run.err, "Output File Error: cannot open a.html for writing: Permission denied.\n");
        } else {
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(run.out, "a.html [1]\n");
            EXPECT_EQ(run.err, "");
            for (auto& [name, bytes] : expected)
                if (bytes == kOlderPage) bytes = OneQuestionPage("New");  // every name of the page
        }
        EXPECT_EQ(Snapshot(folder), expected);
        EXPECT_EQ(after.st_ino == before.st_ino, c.outcome != Renamed);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(after.st_nlink, before.st_nlink);
        EXPECT_EQ(Xattr(folder / "a.html", kAcl), aclBefore);
        EXPECT_EQ(Xattr(folder / "a.html", "user.origin"), originBefore);

        // The new file beside the page, as it was when it was made: open to
        // nobody but its maker. (One that could not take the earlier page's
        // owner or group is dropped for a page written in place.)
        if (!watch.available()) continue;
        int made = 0;
        for (const Opened& opened : watch.seen()) {
            if (opened.name.rfind(".a.html.", 0) != 0) continue;
            ++made;
            EXPECT_EQ(opened.info.st_mode & 077, 0u) << std::oct << opened.info.st_mode;
        }
        if (c.outcome == Renamed) {
            EXPECT_EQ(made, 1);
        }
    }
}

// --- Links -------------------------------------------------------------------

// Raises fs.protected_symlinks (the Debian default) for its lifetime.
class ProtectedSymlinks {
public:
    ProtectedSymlinks() {
        std::ifstream("/proc/sys/fs/protected_symlinks") >> previous_;
        std::ofstream("/proc/sys/fs/protected_symlinks") << 1;
        std::string now;
        std::ifstream("/proc/sys/fs/protected_symlinks") >> now;
        on_ = now == "1";
    }
    ~ProtectedSymlinks() {
        if (!previous_.empty()) std::ofstream("/proc/sys/fs/protected_symlinks") << previous_;
    }
    bool on() const { return on_; }

private:
    std::string previous_;
    bool on_ = false;
};

TEST(PageReplacement, LinksAreFollowedOnlyAsTheSystemFollowsThem) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> prepare;  // in a folder holding a.xml
        std::string page;                               // the -o name
        std::string reason;
        // What the case needs: nothing, other users' files about (root), or
        // the kernel's protection of links in shared folders as well.
        enum { Nothing, SecondUser, ProtectedLinks } needs;
    };
    const std::vector<Case> cases = {
        {"a link to itself", [](const fs::path& f) { fs::create_symlink("a.html", f / "a.html"); }, "a.html",
         "Too many levels of symbolic links", Case::Nothing},
        {"two links in a ring",
         [](const fs::path& f) {
             fs::create_symlink("b2.html", f / "b.html");
             fs::create_symlink("b.html", f / "b2.html");
         },
         "b.html", "Too many levels of symbolic links", Case::Nothing},
        {"a chain longer than the system follows",
         [](const fs::path& f) {
             WriteFile(f / "end.html", kOlderPage);
             for (int i = 0; i < 41; ++i)
                 fs::create_symlink(i == 40 ? "end.html" : "l" + std::to_string(i + 1) + ".html",
                                    f / ("l" + std::to_string(i) + ".html"));
         },
         "l0.html", "Too many levels of symbolic links", Case::Nothing},
        {"a link through a file", [](const fs::path& f) { fs::create_symlink("a.xml/c.html", f / "c.html"); },
         "c.html", "Not a directory", Case::Nothing},
        {"a link to a name too long",
         [](const fs::path& f) { fs::create_symlink(std::string(300, 'x') + ".html", f / "d.html"); }, "d.html",
         "File name too long", Case::Nothing},
        {"a link into a folder the user may not enter",
         [](const fs::path& f) {
             fs::create_directory(f / "locked");
             WriteFile(f / "locked" / "e.html", kOlderPage);
             Own(f / "locked", kOther, kOther, 0700);
             fs::create_symlink("locked/e.html", f / "e.html");
         },
         "e.html", "Permission denied", Case::SecondUser},
        {"another user's link in a shared sticky folder",
         [](const fs::path& f) {
             WriteFile(f / "mine.html", kOlderPage);
             Own(f / "mine.html", kOwner, kOwner, 0644);
             fs::create_directory(f / "shared");
             Own(f / "shared", 0, 0, 01777);
             fs::create_symlink("../mine.html", f / "shared" / "f.html");
             ASSERT_EQ(lchown((f / "shared" / "f.html").c_str(), kOther, kOther), 0);
         },
         "shared/f.html", "Permission denied", Case::ProtectedLinks},
    };
    std::optional<ProtectedSymlinks> protection;
    if (IsRoot()) protection.emplace();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needs != Case::Nothing && !IsRoot()) continue;
        if (c.needs == Case::ProtectedLinks && !protection->on()) continue;
        ScratchDir dir;
        fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
        const fs::path folder = dir.path() / "pages";
        fs::create_directory(folder);
        WriteFile(folder / "a.xml", OneQuestionList("New"));
        if (IsRoot()) {
            Own(folder, kOwner, kOwner, 0755);
            Own(folder / "a.xml", kOwner, kOwner, 0644);
        }
        c.prepare(folder);
        const std::map<std::string, std::string> before = Snapshot(folder);
        RunSetup setup;
        if (IsRoot()) setup.user = kOwnerAlone;
        const ToolRun run = RunToolWith(folder, {"-q", "-i", "a.xml", "-o", c.page}, setup);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, c.page + " \n");
        EXPECT_EQ(run.err, "Output File Error: cannot open " + c.page + " for writing: " + c.reason + ".\n");
        EXPECT_EQ(Snapshot(folder), before);
    }
}

// --- Descriptors, signals, the console ----------------------------------------

TEST(PageReplacement, DescriptorsAndSignals) {
    ScratchDir dir;
    WriteFile(dir.path() / "a.xml", OneQuestionList("From a"));
    WriteFile(dir.path() / "b.xml", OneQuestionList("From b"));
    const fs::path log = dir.path() / "log";
    // Redirects descriptor `fd` of the program to the log, as ">" or ">>".
    auto redirect = [&log](int fd, bool append) {
        return [&log, fd, append] {
            const int opened = open(log.c_str(), O_WRONLY | (append ? O_APPEND : O_TRUNC));
            if (opened < 0 || dup2(opened, fd) < 0) _exit(125);
        };
    };

    // Names of descriptors the program holds: written through them, in turn
    // with the console lines; the log is neither replaced nor reopened.
    struct Through {
        const char* name;
        int fd;
        bool append;
    };
    for (const Through& t : {Through{"/dev/stdout", 1, true}, Through{"/dev/fd/1", 1, true},
                             Through{"/proc/self/fd/1", 1, false}, Through{"/dev/stderr", 2, true}}) {
        SCOPED_TRACE(t.name);
        WriteFile(log, "earlier line\n");
        const ino_t inode = StatOf(log).st_ino;
        RunSetup setup;
        setup.inChild = redirect(t.fd, t.append);
        const ToolRun run = RunToolWith(dir.path(), {"-q", "-i", "*.xml", "-o", t.name}, setup);
        EXPECT_EQ(run.status, 0);
        const std::string earlier = t.append ? "earlier line\n" : "";
        const std::string name = std::string(t.name) + " ";
        if (t.fd == 1) {
            EXPECT_EQ(ReadWhole(log), earlier + name + OneQuestionPage("From a") + "[1]\n" + name +
                                          OneQuestionPage("From b") + "[1]\n");
        } else {
            EXPECT_EQ(run.out, name + "[1]\n" + name + "[1]\n");
            EXPECT_EQ(ReadWhole(log), earlier + OneQuestionPage("From a") + OneQuestionPage("From b"));
        }
        EXPECT_EQ(StatOf(log).st_ino, inode);
        EXPECT_EQ(ListFiles(dir.path()), (std::vector<std::string>{"a.xml", "b.xml", "log"}));
    }

    // Any other name that leads through /proc is not replaced by a rename
    // either: the file behind it keeps its inode and the link stays.
    {
        WriteFile(log, "earlier line\n");
        const ino_t inode = StatOf(log).st_ino;
        fs::create_symlink("/dev/stdout", dir.path() / "out.html");
        RunSetup setup;
        setup.inChild = redirect(1, true);
        const ToolRun run = RunToolWith(dir.path(), {"-q", "-i", "a.xml", "-o", "out.html"}, setup);
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(fs::is_symlink(dir.path() / "out.html"));
        EXPECT_EQ(StatOf(log).st_ino, inode);
        fs::remove(dir.path() / "out.html");
        EXPECT_EQ(ListFiles(dir.path()), (std::vector<std::string>{"a.xml", "b.xml", "log"}));
    }

    // A page written through waits in $TMPDIR, not in a folder of its own.
    {
        const std::string missing = (dir.path() / "missing").string();
        RunSetup setup;
        setup.outputToPipe = true;
        setup.inChild = [&missing] { setenv("TMPDIR", missing.c_str(), 1); };
        const ToolRun run = RunToolWith(dir.path(), {"-q", "-i", "a.xml", "-o", "/dev/stdout"}, setup);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "/dev/stdout \n");
        EXPECT_EQ(run.err, "Output File Error: cannot make a temporary file for /dev/stdout in " + missing +
                               ": No such file or directory.\n");
    }

    // A console that cannot be written is a failure with its reason; the
    // pages are written all the same.
    {
        RunSetup setup;
        setup.inChild = [] {
            const int full = open("/dev/full", O_WRONLY);
            if (full < 0 || dup2(full, 1) < 0) _exit(125);
        };
        const ToolRun run = RunToolWith(dir.path(), {"-i", "a.xml"}, setup);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "Output Error: writing standard output failed: No space left on device.\n");
        EXPECT_EQ(ReadWhole(dir.path() / "a.html"), OneQuestionPage("From a"));
        fs::remove(dir.path() / "a.html");
    }

    // Every signal that ends the program removes the temporary file, even
    // one that comes while the file is being made.
    if (!IsRoot()) return;
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXCPU, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF}) {
        SCOPED_TRACE(strsignal(signal));
        WriteFile(dir.path() / "a.html", kOlderPage);
        OpenWatch watch(dir.path(), [signal](const Opened& opened) {
            if (opened.name.rfind(".a.html.", 0) == 0) kill(opened.pid, signal);
        });
        if (!watch.available()) GTEST_SKIP() << "fanotify is not available";
        RunSetup setup;
        setup.inChild = [] {
            const struct rlimit none = {0, 0};
            setrlimit(RLIMIT_CORE, &none);
        };
        const ToolRun run = RunToolWith(dir.path(), {"-q", "-i", "a.xml"}, setup);
        EXPECT_EQ(run.signal, signal);
        EXPECT_EQ(ReadWhole(dir.path() / "a.html"), kOlderPage);
        EXPECT_EQ(ListFiles(dir.path()), (std::vector<std::string>{"a.html", "a.xml", "b.xml", "log"}));
    }
}

}  // namespace
