// A replaced page keeps what the earlier file had and nothing beside it is
// touched: owner, group, mode from the first byte, ACL, hard links, write
// protection; links followed only as the system follows them; names of
// descriptors written through the descriptor; signals, file-size limits and a
// console that cannot be written. Run on the real executable. The cases of a
// second user need root and run with ids of no real user.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "call_watch.h"
#include "kernel_settings.h"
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

// The inode flags of a file (chattr), or -1 where its file system has none.
int InodeFlags(const fs::path& file) {
    const int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    int flags = -1;
    if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) flags = -1;
    if (fd >= 0) close(fd);
    return flags;
}

// Mounts `file` over `name`, as a container runtime mounts a file into a
// container; gone with the scratch folder that holds it.
void MountOver(const fs::path& file, const fs::path& name) {
    ASSERT_TRUE(PrivateMounts());
    ASSERT_EQ(mount(file.c_str(), name.c_str(), nullptr, MS_BIND, nullptr), 0) << strerror(errno);
}

// Makes `folder` append-only (chattr +a, which needs root): it takes new
// files but lets none be renamed or removed. False where its file system
// has no such flag. (ScratchDir takes the flag off again.)
bool MakeAppendOnly(const fs::path& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int flags = 0;
    bool made = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (made) {
        flags |= FS_APPEND_FL;
        made = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    if (fd >= 0) close(fd);
    return made;
}

// Whether the scratch folders' file system has append-only folders.
bool AppendOnlyFolders() {
    ScratchDir probe;
    return MakeAppendOnly(probe.path());
}

// --- What the earlier page had ----------------------------------------------

// The folder "pages" in `dir` (which everyone may enter): the owner's, mode
// 0755, holding a.xml, a list of one question "New", and a.html, the
// earlier page, both the owner's, mode 0644.
fs::path OwnersPages(const ScratchDir& dir) {
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    const fs::path folder = dir.path() / "pages";
    fs::create_directory(folder);
    WriteFile(folder / "a.xml", OneQuestionList("New"));
    WriteFile(folder / "a.html", kOlderPage);
    Own(folder, kOwner, kOwner, 0755);
    Own(folder / "a.xml", kOwner, kOwner, 0644);
    Own(folder / "a.html", kOwner, kOwner, 0644);
    return folder;
}

TEST(PageReplacement, KeepsWhatTheEarlierPageHad) {
    if (!IsRoot()) GTEST_SKIP() << "needs root to act as other users";
    enum Outcome { Renamed, InPlace, Refused };
    struct Case {
        const char* what;
        // Changes the folder "pages" (OwnersPages).
        std::function<void(const fs::path&)> prepare;
        std::optional<User> user;  // runs as this user, else as root
        Outcome outcome;
        // What the run meets besides the folder.
        struct System {
            std::optional<int> protectedRegular;  // fs.protected_regular, where the case depends on it
            bool mounts = false;                  // the case mounts a file over the page
            bool oldKernel = false;               // RunSetup::oldKernel
        } system = {};
    };
    const Case::System kPlantedFilesAllowed{0}, kPlantedFilesRefused{1}, kPlantedFilesRefusedInGroupFolders{2},
        kMounted{std::nullopt, true}, kMountedOnAnOldKernel{std::nullopt, true, true};
    const std::string acl = Acl({{kUserObj, 6, kNoId}, {kUser, 0, kOther}, {kGroupObj, 4, kNoId},
                                 {kMask, 4, kNoId}, {kOtherEntry, 4, kNoId}});
    // Another user's file, open to all, in a sticky folder open to all.
    auto planted = [](const fs::path& f) {
        Own(f, 0, 0, 01777);
        Own(f / "a.html", kOther, kOther, 0666);
    };
    // An earlier page of the owner's mounted over a.html.
    auto mounted = [](const fs::path& f) {
        WriteFile(f / "mounted.html", kOlderPage);
        Own(f / "mounted.html", kOwner, kOwner, 0644);
        MountOver(f / "mounted.html", f / "a.html");
    };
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
         kOwnerInShared, InPlace, kPlantedFilesAllowed},
        {"a group the owner is not in", [](const fs::path& f) { Own(f / "a.html", kOwner, kShared, 0644); },
         kOwnerAlone, InPlace},
        {"a read-only page", [](const fs::path& f) { Own(f / "a.html", kOwner, kOwner, 0444); }, kOwnerAlone,
         Refused},
        {"a page another user planted in a shared sticky folder", planted, kOwnerAlone, Refused,
         kPlantedFilesRefused},
        {"a planted page, root converting", planted, std::nullopt, Refused, kPlantedFilesRefused},
        {"a page planted in a sticky folder of the group, the setting at 2",
         [](const fs::path& f) {
             Own(f, 0, kShared, 01775);
             Own(f / "a.html", kOther, kShared, 0666);
         },
         kOwnerInShared, Refused, kPlantedFilesRefusedInGroupFolders},
        {"inode flags (chattr +d +A)",
         [](const fs::path& f) {
             const int fd = open((f / "a.html").c_str(), O_RDONLY | O_CLOEXEC);
             int flags = 0;
             if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {  // where the file system has them
                 flags |= FS_NODUMP_FL | FS_NOATIME_FL;
                 EXPECT_EQ(ioctl(fd, FS_IOC_SETFLAGS, &flags), 0) << strerror(errno);
             }
             close(fd);
         },
         kOwnerAlone, Renamed},
        {"a file mounted over the page", mounted, kOwnerAlone, InPlace, kMounted},
        {"a file mounted over the page, on a kernel that cannot say so", mounted, kOwnerAlone, InPlace,
         kMountedOnAnOldKernel},
    };
    KernelSettings settings;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.system.mounts && !PrivateMounts()) continue;
        settings.Restore();  // each case meets the machine's settings but those it names
        ScratchDir dir;
        const fs::path folder = OwnersPages(dir);
        c.prepare(folder);
        const struct stat before = StatOf(folder / "a.html");
        const std::string aclBefore = Xattr(folder / "a.html", kAcl);
        const std::string originBefore = Xattr(folder / "a.html", "user.origin");
        const int flagsBefore = InodeFlags(folder / "a.html");
        std::map<std::string, std::string> expected = Snapshot(folder);

        if (c.system.protectedRegular && !settings.Set("fs/protected_regular", *c.system.protectedRegular)) continue;
        OpenWatch watch(folder);
        RunSetup setup;
        setup.user = c.user;
        setup.oldKernel = c.system.oldKernel;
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
        EXPECT_EQ(InodeFlags(folder / "a.html"), flagsBefore);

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

// --- What was opened decides ---------------------------------------------------

TEST(PageReplacement, ThePageFollowsFromTheFileThatWasOpened) {
    // Another user changes the page's name between the program's look at it
    // and its open of it (the run is held at that open, the first that may
    // create a file): what the program does with the page follows from the
    // file it opened, never from the look. The shell's ">" in that moment
    // makes a file of its own or writes the file it finds. A signal at that
    // open ends the run with the page whole or absent.
    struct Case {
        const char* what;
        // Changes the folder "pages" (OwnersPages).
        std::function<void(const fs::path&)> prepare;
        // Done between the look and the open.
        std::function<void(const fs::path&)> between;
        std::optional<User> user;  // runs as this user, else as root
        bool protectedRegular;     // fs.protected_regular is 1 for the case
        rlim_t fileSizeLimit;      // RLIMIT_FSIZE, or RLIM_INFINITY
        int status;
        std::string err;
        std::map<std::string, std::string> after;  // every name then in the folder, the list as ""
        uid_t owner;                               // the page's, where there is one
        gid_t group;
        mode_t mode;
        int signal = 0;  // sent to the run at the open, taken once the open was carried out
        std::string out = "a.html [1]\n";
        bool named = false;  // the page is named with -o
    };
    const std::string page = OneQuestionPage("New");
    auto planted = [](const fs::path& f) {
        Own(f, 0, 0, 01777);
        Own(f / "a.html", kOther, kOther, 0666);
    };
    auto removed = [](const fs::path& f) { fs::remove(f / "a.html"); };
    auto danglingLink = [](const fs::path& f) {
        fs::remove(f / "a.html");
        fs::create_symlink("made.html", f / "a.html");
    };
    const std::map<std::string, std::string> madeBehindLink = {
        {"a.html", "-> made.html"}, {"a.xml", ""}, {"made.html", page}};
    std::vector<Case> cases = {
        {"a page planted in a shared sticky folder and removed again, root converting: a page of root's own",
         planted, removed, std::nullopt, true, RLIM_INFINITY, 0, "", {{"a.html", page}, {"a.xml", ""}}, 0, 0,
         S_IFREG | 0644},
        {"the same, and the page then cannot be written: no file is left", planted, removed, std::nullopt, true, 100,
         1, "Output File Error: writing a.html failed: File too large.\n", {{"a.xml", ""}}, 0, 0, 0},
        {"the owner's page removed, and a signal that comes with the open ends the run: the file the open made "
         "goes too",
         [](const fs::path&) {}, removed, kOwnerAlone, false, RLIM_INFINITY, -1, "", {{"a.xml", ""}}, 0, 0, 0,
         SIGTERM, ""},
        {"a dangling link, and a signal that comes as the file behind it is made: the run ends once the file "
         "holds the whole page",
         danglingLink, [](const fs::path&) {}, kOwnerAlone, false, RLIM_INFINITY, -1, "", madeBehindLink, kOwner,
         kOwner, S_IFREG | 0644, SIGTERM, "a.html "},
        {"the same with SIGINT", danglingLink, [](const fs::path&) {}, kOwnerAlone, false, RLIM_INFINITY, -1, "",
         madeBehindLink, kOwner, kOwner, S_IFREG | 0644, SIGINT, "a.html "},
        {"the same with SIGHUP, the page named with -o", danglingLink, [](const fs::path&) {}, kOwnerAlone, false,
         RLIM_INFINITY, -1, "", madeBehindLink, kOwner, kOwner, S_IFREG | 0644, SIGHUP, "a.html ", true},
        {"a file with a second name swapped in: written in place, under both names",
         [](const fs::path& f) {
             WriteFile(f / "swapped.html", kOlderPage);
             Own(f / "swapped.html", kOwner, kOwner, 0644);
             fs::create_hard_link(f / "swapped.html", f / "kept.html");
         },
         [](const fs::path& f) { fs::rename(f / "swapped.html", f / "a.html"); }, kOwnerAlone, false,
         RLIM_INFINITY, 0, "", {{"a.html", page}, {"a.xml", ""}, {"kept.html", page}}, kOwner, kOwner,
         S_IFREG | 0644},
        {"a link to another page swapped in: the page goes where the link leads, and the link stays",
         [](const fs::path& f) {
             WriteFile(f / "target.html", kOlderPage);
             Own(f / "target.html", kOwner, kOwner, 0600);
             fs::create_symlink("target.html", f / "link");
         },
         [](const fs::path& f) { fs::rename(f / "link", f / "a.html"); }, kOwnerAlone, false, RLIM_INFINITY, 0, "",
         {{"a.html", "-> target.html"}, {"a.xml", ""}, {"target.html", page}}, kOwner, kOwner,
         S_IFREG | 0600},
        {"a file of another group and mode swapped in: the new page has its group and mode",
         [](const fs::path& f) {
             WriteFile(f / "swapped.html", kOlderPage);
             Own(f / "swapped.html", kOwner, kShared, 0640);
         },
         [](const fs::path& f) { fs::rename(f / "swapped.html", f / "a.html"); }, kOwnerInShared, false,
         RLIM_INFINITY, 0, "", {{"a.html", page}, {"a.xml", ""}}, kOwner, kShared, S_IFREG | 0640},
    };
    if (!IsRoot()) GTEST_SKIP() << "needs root to act as other users";
    // An append-only folder lets no file be removed: a new page makes its
    // file only once it is complete, and that file is all it may leave.
    auto appendOnly = [](const fs::path& f) { ASSERT_TRUE(MakeAppendOnly(f)); };
    auto newPageAppendOnly = [](const fs::path& f) {
        fs::remove(f / "a.html");
        ASSERT_TRUE(MakeAppendOnly(f));
    };
    const std::map<std::string, std::string> pageAlone = {{"a.html", page}, {"a.xml", ""}};
    if (AppendOnlyFolders()) {
        cases.push_back({"an append-only folder, a new page, and a signal that comes as its file is made: the run "
                         "ends once the file holds the whole page",
                         newPageAppendOnly, [](const fs::path&) {}, kOwnerAlone, false, RLIM_INFINITY, -1, "",
                         pageAlone, kOwner, kOwner, S_IFREG | 0644, SIGTERM, "a.html "});
        cases.push_back({"an append-only folder with an earlier page: written in place", appendOnly,
                         [](const fs::path&) {}, kOwnerAlone, false, RLIM_INFINITY, 0, "", pageAlone, kOwner, kOwner,
                         S_IFREG | 0644});
    }
    KernelSettings settings;
    for (const Case& c : cases) {
        for (const bool oldKernel : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (oldKernel ? ", without openat2 and statx" : ""));
            ScratchDir dir;
            const fs::path folder = OwnersPages(dir);
            c.prepare(folder);
            settings.Restore();
            if (c.protectedRegular && !settings.Set("fs/protected_regular", 1)) continue;
            std::atomic<int> opens{0};
            CallWatch watch("a.html", [&](const HeldOpen& open) {
                if (!(open.flags & O_CREAT) || ++opens != 1) return;
                c.between(folder);
                if (c.signal) kill(open.pid, c.signal);
            });
            if (!watch.available()) GTEST_SKIP() << "the system cannot hold a program at its system calls";
            if (c.signal && !watch.signalsWait()) continue;
            RunSetup setup;
            const std::function<void()> underWatch = watch.InChild();
            const rlim_t limit = c.fileSizeLimit;
            setup.inChild = [underWatch, limit] {
                umask(022);
                const struct rlimit fileSize = {limit, limit};
                setrlimit(RLIMIT_FSIZE, &fileSize);
                underWatch();
            };
            setup.user = c.user;
            setup.oldKernel = oldKernel;
            std::vector<std::string> args = {"-q", "-i", "a.xml"};
            if (c.named) args.insert(args.end(), {"-o", "a.html"});
            const ToolRun run = RunToolWith(folder, args, setup);
            EXPECT_EQ(opens, 1);
            EXPECT_EQ(run.status, c.status);
            EXPECT_EQ(run.signal, c.signal);
            EXPECT_EQ(run.out, c.out);
            EXPECT_EQ(run.err, c.err);
            std::map<std::string, std::string> after = Snapshot(folder);
            after["a.xml"] = "";  // the list, as it was
            EXPECT_EQ(after, c.after);
            if (c.after.count("a.html")) {  // the page, where a link leads
                struct stat made {};
                ASSERT_EQ(stat((folder / "a.html").c_str(), &made), 0);
                EXPECT_EQ(made.st_uid, c.owner);
                EXPECT_EQ(made.st_gid, c.group);
                EXPECT_EQ(made.st_mode, c.mode) << std::oct << made.st_mode;
            }
        }
    }
}

TEST(PageReplacement, APipeThatTakesTheTargetOfADanglingLinkIsWrittenAsTheShellWritesIt) {
    // A named pipe takes the target of a dangling link between the look and
    // the open that was to make the file: nothing of the run's own is made
    // there, so the pipe is opened as the shell's ">" opens it, waiting for
    // its reader, which here comes only once that second open has begun.
    if (!IsRoot()) GTEST_SKIP() << "needs root to hold a program at its system calls";
    ScratchDir dir;
    WriteFile(dir.path() / "a.xml", OneQuestionList("New"));
    fs::create_symlink("made.html", dir.path() / "a.html");
    const fs::path pipe = dir.path() / "made.html";
    std::future<std::string> reader;
    int opens = 0;
    ToolRun run;
    {
        CallWatch watch("a.html", [&](const HeldOpen& open) {
            if (!(open.flags & O_CREAT)) return;
            if (++opens == 1)
                ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0) << strerror(errno);
            else
                reader = std::async(std::launch::async, [&pipe] { return ReadWhole(pipe); });
        });
        if (!watch.available()) GTEST_SKIP() << "the system cannot hold a program at its system calls";
        RunSetup setup;
        setup.inChild = watch.InChild();
        run = RunToolWith(dir.path(), {"-q", "-i", "a.xml"}, setup);
    }  // (the watch's thread has ended: what it set is seen here)
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "a.html [1]\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(opens, 2);
    ASSERT_TRUE(reader.valid());
    EXPECT_EQ(reader.get(), OneQuestionPage("New"));
    EXPECT_EQ(fs::symlink_status(pipe).type(), fs::file_type::fifo);
}

TEST(PageReplacement, AnAppendOnlyFolderGetsItsPageAsTheShellGivesIt) {
    // An append-only folder (chattr +a) takes new files but lets none be
    // renamed or removed, so a temporary file made there would stay for
    // good. Its pages are written as the shell's ">" writes them, for root
    // and for the folder's owner: an earlier page in place, a new one into
    // the file that its name makes once the page is complete. Nothing is
    // left beside them.
    if (!IsRoot()) GTEST_SKIP() << "needs root to make a folder append-only";
    if (!AppendOnlyFolders()) GTEST_SKIP() << "the file system has no append-only folders";
    for (const std::optional<User>& user : {std::optional<User>(), std::optional<User>(kOwnerAlone)}) {
        for (const bool earlier : {false, true}) {
            SCOPED_TRACE(std::string(user ? "the owner" : "root") +
                         (earlier ? " converting over an earlier page" : " converting a new page"));
            ScratchDir dir;
            const fs::path folder = OwnersPages(dir);
            if (!earlier) fs::remove(folder / "a.html");
            struct stat before {};
            if (earlier) before = StatOf(folder / "a.html");
            ASSERT_TRUE(MakeAppendOnly(folder));
            RunSetup setup;
            setup.user = user;
            setup.inChild = [] { umask(022); };
            const ToolRun run = RunToolWith(folder, {"-q", "-i", "a.xml"}, setup);
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(run.out, "a.html [1]\n");
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(ListFiles(folder), (std::vector<std::string>{"a.html", "a.xml"}));
            EXPECT_EQ(ReadWhole(folder / "a.html"), OneQuestionPage("New"));
            const struct stat after = StatOf(folder / "a.html");
            if (earlier) {
                EXPECT_EQ(after.st_ino, before.st_ino);
            }
            EXPECT_EQ(after.st_uid, earlier || user ? kOwner : 0);
            EXPECT_EQ(after.st_mode, static_cast<mode_t>(S_IFREG | 0644)) << std::oct << after.st_mode;
        }
    }

    // A disk without room for a new page: the file that its name made is
    // all that stays, empty, as the shell's ">" would have left it.
    if (!PrivateMounts()) return;
    ScratchDir dir;
    std::string list = "<QUESTIONLIST>";
    for (int k = 0; k < 200; ++k) list += "<QUESTION><BODY>Question</BODY></QUESTION>";
    WriteFile(dir.path() / "a.xml", list + "</QUESTIONLIST>");
    const fs::path full = dir.path() / "full";
    fs::create_directory(full);
    ASSERT_EQ(mount("tmpfs", full.c_str(), "tmpfs", 0, "size=16k"), 0) << strerror(errno);
    if (!MakeAppendOnly(full)) return;  // (tmpfs takes the flag from Linux 6.0 on)
    const ToolRun run = RunTool(dir.path(), {"-q", "-i", "a.xml", "-o", "full/a.html"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Output File Error: writing full/a.html failed: No space left on device.\n");
    EXPECT_EQ(ListFiles(full), std::vector<std::string>{"a.html"});
    EXPECT_EQ(ReadWhole(full / "a.html"), "");
}

// --- Names and links the system refuses ----------------------------------------

TEST(PageReplacement, NamesAreResolvedOnlyAsTheSystemResolvesThem) {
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
        {"a name too long for the file system", [](const fs::path&) {}, std::string(300, 'x') + ".html",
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
    // fs.protected_symlinks is 1 by Debian's defaults and systemd's.
    KernelSettings settings;
    const bool linksProtected = settings.Set("fs/protected_symlinks", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needs != Case::Nothing && !IsRoot()) continue;
        if (c.needs == Case::ProtectedLinks && !linksProtected) continue;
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

// --- Where a temporary file could not be made -------------------------------

TEST(PageReplacement, AFailedTemporaryFileNamesItsFolder) {
    struct Case {
        const char* what;
        std::string page;                   // the -o name, beside a.xml
        std::function<void()> inChild;      // the system the run meets
        std::string folder;                 // named in the message
        std::string reason;
        bool outputToPipe;
    };
    ScratchDir dir;
    WriteFile(dir.path() / "a.xml", OneQuestionList("New"));
    fs::create_directory(dir.path() / "pages");
    const std::string missing = (dir.path() / "missing").string();
    std::vector<Case> cases = {
        {"a page written through waits in $TMPDIR", "/dev/stdout",
         [&missing] { setenv("TMPDIR", missing.c_str(), 1); }, missing, "No such file or directory", true},
    };
#ifndef QX_SANITIZED  // the sanitizers' runtime needs descriptors of its own
    // Descriptors 0 to 2, the list and the earlier page fill five: the
    // temporary file beside the page is the one too many.
    auto fiveFiles = [] {
        const struct rlimit limit = {5, 5};
        setrlimit(RLIMIT_NOFILE, &limit);
    };
    cases.push_back({"too many open files beside a page", "a.html", fiveFiles, ".", "Too many open files", false});
    cases.push_back({"too many open files beside a page in a folder", "pages/a.html", fiveFiles, "pages",
                     "Too many open files", false});
#endif
    std::vector<std::string> files = {"a.xml"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.outputToPipe) WriteFile(dir.path() / c.page, kOlderPage);
        RunSetup setup;
        setup.outputToPipe = c.outputToPipe;
        setup.inChild = c.inChild;
        const ToolRun run = RunToolWith(dir.path(), {"-q", "-i", "a.xml", "-o", c.page}, setup);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, c.page + " \n");
        EXPECT_EQ(run.err, "Output File Error: cannot make a temporary file for " + c.page + " in " + c.folder +
                               ": " + c.reason + ".\n");
        if (!c.outputToPipe) {
            EXPECT_EQ(ReadWhole(dir.path() / c.page), kOlderPage);
            files.push_back(c.page);
        }
    }
    // Nothing left beside the pages.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(ListFiles(dir.path()), files);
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

    // Every name that leads to a file the program holds open for writing as
    // standard output or error, however it is spelled, and names that spell
    // a descriptor: written through the descriptor, in turn with the console
    // lines; the log is neither replaced nor reopened. So too where the
    // kernel cannot say whether a name leads through /proc.
    struct Through {
        const char* name;
        int fd;
        bool append;
    };
    fs::create_symlink("/dev/stdout", dir.path() / "link.html");
    for (bool oldKernel : {false, true}) {
        for (const Through& t :
             {Through{"/dev/stdout", 1, true}, Through{"/dev/fd/1", 1, true}, Through{"/proc/self/fd/1", 1, false},
              Through{"/dev/stderr", 2, true}, Through{"/dev//stdout", 1, true}, Through{"/dev/./stdout", 1, true},
              Through{"/proc/thread-self/fd/1", 1, true}, Through{"link.html", 1, true}, Through{"log", 1, true},
              Through{"log", 2, false}}) {
            SCOPED_TRACE(std::string(t.name) + " as descriptor " + std::to_string(t.fd) +
                         (oldKernel ? ", without openat2 and statx" : ""));
            WriteFile(log, "earlier line\n");
            const ino_t inode = StatOf(log).st_ino;
            RunSetup setup;
            setup.inChild = redirect(t.fd, t.append);
            setup.oldKernel = oldKernel;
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
        }
    }
    // The link stays, and nothing was left beside the log. (The link is
    // removed first: the listing would follow it into the test's own
    // standard output.)
    EXPECT_TRUE(fs::is_symlink(dir.path() / "link.html"));
    fs::remove(dir.path() / "link.html");
    EXPECT_EQ(ListFiles(dir.path()), (std::vector<std::string>{"a.xml", "b.xml", "log"}));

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
    // one that comes while the file is being made, beside a page in the
    // working folder and in another one.
    if (!IsRoot()) return;
    fs::create_directory(dir.path() / "pages");
    WriteFile(dir.path() / "pages" / "a.html", kOlderPage);
    for (const std::string page : {"a.html", "pages/a.html"}) {
        const fs::path folder = (dir.path() / page).parent_path();
        for (int signal :
             {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXCPU, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF}) {
            SCOPED_TRACE(page + ", " + strsignal(signal));
            WriteFile(dir.path() / page, kOlderPage);
            OpenWatch watch(folder, [signal](const Opened& opened) {
                if (opened.name.rfind(".a.html.", 0) == 0) kill(opened.pid, signal);
            });
            if (!watch.available()) GTEST_SKIP() << "fanotify is not available";
            RunSetup setup;
            setup.inChild = [] {
                const struct rlimit none = {0, 0};
                setrlimit(RLIMIT_CORE, &none);
            };
            const ToolRun run = RunToolWith(dir.path(), {"-q", "-i", "a.xml", "-o", page}, setup);
            EXPECT_EQ(run.signal, signal);
            EXPECT_EQ(ReadWhole(dir.path() / page), kOlderPage);
            EXPECT_EQ(ListFiles(dir.path()),
                      (std::vector<std::string>{"a.html", "a.xml", "b.xml", "log", "pages/a.html"}));
        }
    }
}

TEST(PageReplacement, ClosedStandardDescriptorsNeverTakeAPage) {
    // The program started without some of its standard descriptors ("<&-",
    // ">&-", "2>&-"): no file of its own may take their numbers, or the
    // console's lines would go into it. The list is malformed half-way, so a
    // warning goes to standard error, and the page has a second name, so
    // that the earlier page is open until the end.
    struct Case {
        const char* what;
        std::vector<int> closed;
        std::string out, err;
    };
    const std::string warning = "Warning: a.xml line 1: malformed XML; the questions after this point were not read.\n";
    const std::vector<Case> cases = {
        {"standard input and error", {0, 2}, "a.html [1]\n", ""},
        {"standard output, which then fails as before", {1}, "",
         warning + "Output Error: writing standard output failed: Bad file descriptor.\n"},
        {"all three", {0, 1, 2}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        WriteFile(dir.path() / "a.xml", "<QUESTIONLIST><QUESTION><BODY>A</BODY></QUESTION><QUESTION><BODY>B</BODY");
        WriteFile(dir.path() / "a.html", kOlderPage);
        fs::create_hard_link(dir.path() / "a.html", dir.path() / "b.html");
        RunSetup setup;
        const std::vector<int> closed = c.closed;
        setup.inChild = [closed] {
            for (int fd : closed) close(fd);
        };
        const ToolRun run = RunToolWith(dir.path(), {"-q", "-i", "a.xml"}, setup);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(ReadWhole(dir.path() / "b.html"), OneQuestionPage("A"));
        EXPECT_EQ(ListFiles(dir.path()), (std::vector<std::string>{"a.html", "a.xml", "b.html"}));
    }
}

// --- Paths at the system's limit ----------------------------------------------

// Makes `folder` the working folder for its lifetime, so that paths longer
// than the system takes from the root can be named relative to it.
class InFolder {
public:
    explicit InFolder(const fs::path& folder) : previous_(fs::current_path()) { fs::current_path(folder); }
    ~InFolder() { fs::current_path(previous_); }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    fs::path previous_;
};

TEST(PageReplacement, EveryPathTheShellCanWriteIsWritten) {
    ScratchDir dir;
    InFolder inside(dir.path());
    WriteFile("a.xml", OneQuestionList("New"));
    // Folders of 3,894 bytes in all, then page names that bring the path to
    // 4,088 and 4,095 bytes, the longest the system takes (PATH_MAX less its
    // terminating zero).
    const std::size_t folderLength = 4095 - 1 - 200;
    std::string folder;
    while (folderLength - folder.size() > 251) folder += std::string(250, 'd') + "/";
    folder += std::string(folderLength - folder.size(), 'e');
    fs::create_directories(folder);
    // And a name of 250 bytes, whose temporary file's name keeps only 200.
    for (const std::string& page : {folder + "/" + std::string(4088 - folder.size() - 6, 'p') + ".html",
                                   folder + "/" + std::string(4095 - folder.size() - 6, 'p') + ".html",
                                   std::string(245, 'n') + ".html"}) {
        for (const bool existing : {false, true}) {
            SCOPED_TRACE(std::to_string(page.size()) +
                         (existing ? " bytes, over an earlier page" : " bytes, a new page"));
            if (existing) WriteFile(page, kOlderPage);
            const ToolRun run = RunTool(dir.path(), {"-q", "-i", "a.xml", "-o", page});
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(run.out, page + " [1]\n");
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(ReadWhole(page), OneQuestionPage("New"));
            // Nothing else in the page's folder.
            const fs::path pageFolder = fs::path(page).parent_path();
            std::vector<std::string> beside;
            for (const auto& entry : fs::directory_iterator(pageFolder.empty() ? "." : pageFolder))
                if (entry.path().filename() != "a.xml" && entry.path().filename() != folder.substr(0, 250))
                    beside.push_back(entry.path().filename().string());
            EXPECT_EQ(beside, std::vector<std::string>{fs::path(page).filename().string()});
        }
        fs::remove(page);
    }
    fs::remove_all(folder.substr(0, folder.find('/')));
}

// --- Where the shell waits, and pages that stay whole -------------------------

// Whether `done` comes to hold, asked every millisecond for up to a minute
// (a test that fails then fails instead of hanging).
bool Eventually(const std::function<bool()>& done) {
    for (int i = 0; i < 60000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Runs `run` on a thread of its own.
std::future<ToolRun> InBackground(std::function<ToolRun()> run) {
    return std::async(std::launch::async, std::move(run));
}

bool Ended(std::future<ToolRun>& run) { return run.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }

// A read lease on `page`, as a file server holds one for a client that has
// the page open, or -1 where the system gives none (fs.leases-enable).
int TakeLease(const fs::path& page) {
    const int held = open(page.c_str(), O_RDONLY | O_CLOEXEC);
    if (fcntl(held, F_SETLEASE, F_RDLCK) == 0) return held;
    close(held);
    return -1;
}

// The test learns that a lease is to be given up by asking, not from the
// signal, which it ignores meanwhile.
struct IgnoreSigio {
    sighandler_t previous = signal(SIGIO, SIG_IGN);
    ~IgnoreSigio() { signal(SIGIO, previous); }
};

// What a run that waited for a lease on `page` left: where a named pipe took
// the page's place, a refusal as for a pipe that stands there from the start
// (a pipe that nobody reads holds nothing up), and the pipe is removed; else
// the new page.
void ExpectLeaseWaitedOut(const ToolRun& result, const fs::path& page, bool pipe) {
    if (pipe) {
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "Output File Error: cannot open a.html for writing: No such device or address.\n");
        EXPECT_EQ(fs::status(page).type(), fs::file_type::fifo);
        fs::remove(page);
    } else {
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, "a.html [1]\n");
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(ReadWhole(page), OneQuestionPage("New"));
    }
}

TEST(PageReplacement, ALeaseIsWaitedOutAsTheShellWaitsForIt) {
    // The wait ends by fs.lease-break-time, which other tests change.
    KernelSettings settings;
    ScratchDir dir;
    WriteFile(dir.path() / "a.xml", OneQuestionList("New"));
    const fs::path page = dir.path() / "a.html";
    IgnoreSigio ignoreSigio;
    enum Holder { GivesItUp, LosesTheNameToAPipe, TakesItBackAtOnce };
    for (const Holder holder : {GivesItUp, LosesTheNameToAPipe, TakesItBackAtOnce}) {
        SCOPED_TRACE(holder == GivesItUp             ? "the holder gives the lease up"
                     : holder == LosesTheNameToAPipe ? "a named pipe takes the page's place meanwhile"
                                                     : "the holder takes the lease back at once, every time");
        WriteFile(page, kOlderPage);
        const int held = TakeLease(page);
        if (held < 0) GTEST_SKIP() << "the system gives no leases (fs.leases-enable): " << strerror(errno);
        std::future<ToolRun> run = InBackground([&dir] { return RunTool(dir.path(), {"-q", "-i", "a.xml"}); });
        // Once the run has asked for the lease, it waits for it, with the
        // earlier page as it was.
        EXPECT_TRUE(Eventually([held] { return fcntl(held, F_GETLEASE) == F_UNLCK; }));
        EXPECT_FALSE(Ended(run));
        EXPECT_EQ(ReadWhole(page), kOlderPage);
        if (holder == LosesTheNameToAPipe) {  // at once: the name is never missing
            ASSERT_EQ(mkfifo((dir.path() / "pipe").c_str(), 0600), 0);
            fs::rename(dir.path() / "pipe", page);
        }
        if (holder == TakesItBackAtOnce) {
            // Whenever the lease is to be given up, the holder gives it up
            // and takes it again at once, whenever the system lets it. The
            // shell's ">" gets in all the same: its open keeps the file open
            // for writing while it waits, so no new lease can be taken.
            std::atomic<bool> stop{false};
            std::thread holding([held, &stop] {
                while (!stop) {
                    if (fcntl(held, F_GETLEASE) != F_UNLCK) continue;
                    fcntl(held, F_SETLEASE, F_UNLCK);
                    fcntl(held, F_SETLEASE, F_RDLCK);
                }
            });
            EXPECT_TRUE(Eventually([&run] { return Ended(run); }));
            stop = true;
            holding.join();
        }
        fcntl(held, F_SETLEASE, F_UNLCK);
        close(held);
        ASSERT_TRUE(Eventually([&run] { return Ended(run); }));
        const ToolRun result = run.get();
        ExpectLeaseWaitedOut(result, page, holder == LosesTheNameToAPipe);
    }
    // Nothing left beside the page.
    EXPECT_EQ(ListFiles(dir.path()), (std::vector<std::string>{"a.html", "a.xml"}));
}

TEST(PageReplacement, WithoutProcALeaseWaitNeverBlocksOnAName) {
    // Where /proc is missing, the run cannot wait for the leased file itself:
    // it tries the name again, without blocking, until the holder gives the
    // lease up; a named pipe that the holder renames over the page when the
    // run opens the name again is refused at once, as it is with /proc.
#ifdef QX_SANITIZED
    GTEST_SKIP() << "the sanitizers' runtime needs /proc";
#endif
    if (!SystemRunsWithoutProc()) GTEST_SKIP() << "needs root and a system that lets /proc be unmounted";
    KernelSettings settings;
    ScratchDir dir;
    WriteFile(dir.path() / "a.xml", OneQuestionList("New"));
    const fs::path page = dir.path() / "a.html";
    IgnoreSigio ignoreSigio;
    for (const bool pipe : {false, true}) {
        SCOPED_TRACE(pipe ? "a named pipe takes the page's place when the run opens it again"
                          : "the holder gives the lease up");
        WriteFile(page, kOlderPage);
        const int held = TakeLease(page);
        if (held < 0) GTEST_SKIP() << "the system gives no leases (fs.leases-enable): " << strerror(errno);
        int opens = 0;  // of the page's name, to write it
        CallWatch watch("a.html", [&](const HeldOpen& open) {
            if ((open.flags & O_PATH) || ++opens != 2 || !pipe) return;
            EXPECT_EQ(mkfifo((dir.path() / "pipe").c_str(), 0600), 0);
            fs::rename(dir.path() / "pipe", page);
        });
        if (!watch.available()) GTEST_SKIP() << "the system cannot hold a program at its system calls";
        RunSetup setup;
        setup.withoutProc = true;
        setup.inChild = watch.InChild();
        std::future<ToolRun> run =
            InBackground([&dir, &setup] { return RunToolWith(dir.path(), {"-q", "-i", "a.xml"}, setup); });
        if (pipe) {
            const bool ended = Eventually([&run] { return Ended(run); });
            EXPECT_TRUE(ended);
            // A run that waits on the pipe is let go, so that the test ends.
            if (!ended) close(open(page.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        } else {
            EXPECT_TRUE(Eventually([held] { return fcntl(held, F_GETLEASE) == F_UNLCK; }));
            EXPECT_FALSE(Ended(run));
            EXPECT_EQ(ReadWhole(page), kOlderPage);
        }
        fcntl(held, F_SETLEASE, F_UNLCK);
        close(held);
        const ToolRun result = run.get();
        ExpectLeaseWaitedOut(result, page, pipe);
    }
    EXPECT_EQ(ListFiles(dir.path()), (std::vector<std::string>{"a.xml"}));
}

// Opened once, by any thread; until then Wait() waits.
class Gate {
public:
    void Open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        opened_.notify_all();
    }
    void Wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        opened_.wait(lock, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

// How many requests wait for a lock on the file of inode `inode` (lines of
// /proc/locks that mark a waiter with "->").
int WaitersToLock(ino_t inode) {
    std::ifstream locks("/proc/locks");
    const std::string file = ":" + std::to_string(inode) + " ";
    int waiters = 0;
    for (std::string line; std::getline(locks, line);)
        if (line.find("-> ") != std::string::npos && line.find(file) != std::string::npos) ++waiters;
    return waiters;
}

// Whether the file `file` holds `text` (a line of a run's standard error
// that the run is still writing).
bool Holds(const fs::path& file, const std::string& text) { return ReadWhole(file).find(text) != std::string::npos; }

const std::string kWaitingForPage = "Waiting for page.html: another program is writing it.\n";

TEST(PageReplacement, TwoRunsOnAPageWrittenInPlaceLeaveOneWholePage) {
    if (!IsRoot()) GTEST_SKIP() << "needs root to hold a run in the middle of its copy";
    // The wait ends by fs.lease-break-time, which other tests change.
    KernelSettings settings;
    ScratchDir dir;
    // Lists whose pages span several of the copy's chunks (64 KiB), the
    // second page longer than the first; the page has a second name, so
    // both runs write it in place.
    auto list = [](const std::string& text, int count) {
        std::string questions;
        for (int i = 0; i < count; ++i)
            questions += "<QUESTION><BODY>" + text + std::string(1000, '.') + "</BODY></QUESTION>";
        return "<QUESTIONLIST>" + questions + "</QUESTIONLIST>";
    };
    WriteFile(dir.path() / "first.xml", list("First", 200));
    WriteFile(dir.path() / "second.xml", list("Second", 300));
    // The pages the two lists make on their own.
    std::map<std::string, std::string> alone;
    for (const char* name : {"first", "second"}) {
        ASSERT_EQ(RunTool(dir.path(), {"-q", "-i", std::string(name) + ".xml"}).status, 0);
        alone[name] = ReadWhole(dir.path() / (std::string(name) + ".html"));
        fs::remove(dir.path() / (std::string(name) + ".html"));
    }
    const fs::path page = dir.path() / "page.html";
    WriteFile(page, kOlderPage);
    fs::create_hard_link(page, dir.path() / "link.html");
    const ino_t inode = StatOf(page).st_ino;

    // With a reader queued for a lock of the whole page before the second
    // run, the reader gets it when the first run's copy ends, and keeps it:
    // the second run is held up by the first alone, whatever signals it was
    // started with.
    struct Round {
        const char* what;
        bool queuedReader;
        std::function<void()> secondStarts;  // in the second run's child
    };
    const std::vector<Round> rounds = {
        {"two runs", false, {}},
        {"a reader queued for a lock before the second run", true, {}},
        {"the same, the second run started with SIGURG blocked", true,
         [] {
             sigset_t urgent;
             sigemptyset(&urgent);
             sigaddset(&urgent, SIGURG);
             sigprocmask(SIG_BLOCK, &urgent, nullptr);
         }},
        {"the same, the second run started without room for pending signals", true,
         [] {
             const struct rlimit none = {0, 0};
             setrlimit(RLIMIT_SIGPENDING, &none);
         }},
    };
    for (const Round& round : rounds) {
        SCOPED_TRACE(round.what);
        const bool queuedReader = round.queuedReader;
        WriteFile(page, kOlderPage);
        // The first run waits for its finished page in a folder of its own;
        // it is held at its second read there, one chunk copied into the
        // page.
        ScratchDir firstWaits;
        Gate release;
        std::atomic<int> reads{0};
        std::atomic<bool> held{false};
        OpenWatch watch(
            firstWaits.path(),
            [&](const Opened& event) {
                if (!event.read || ++reads != 2) return;
                held = true;
                release.Wait();
            },
            true);
        if (!watch.available()) GTEST_SKIP() << "fanotify is not available";
        std::future<ToolRun> first, second;
        const int reader = open(page.c_str(), O_RDONLY | O_CLOEXEC);
        std::thread queued;
        struct ReleaseOnExit {  // before the runs are waited for, also when the test fails
            Gate& gate;
            std::thread& queued;
            int reader;
            ~ReleaseOnExit() {
                gate.Open();
                if (queued.joinable()) queued.join();
                close(reader);
            }
        } releaseOnExit{release, queued, reader};

        RunSetup firstSetup;
        const std::string firstFolder = firstWaits.path().string();
        firstSetup.inChild = [&firstFolder] { setenv("TMPDIR", firstFolder.c_str(), 1); };
        first = InBackground(
            [&] { return RunToolWith(dir.path(), {"-q", "-i", "first.xml", "-o", "page.html"}, firstSetup); });
        ASSERT_TRUE(Eventually([&held] { return held.load(); }));
        if (queuedReader) {
            queued = std::thread([reader] {
                struct flock whole {};
                whole.l_type = F_RDLCK;
                whole.l_whence = SEEK_SET;
                EXPECT_EQ(fcntl(reader, F_OFD_SETLKW, &whole), 0) << strerror(errno);
            });
            ASSERT_TRUE(Eventually([inode] { return WaitersToLock(inode) == 1; }));
        }
        // The second run, faster, waits for the first one's copy to end, and
        // says so once it has waited a second.
        ScratchDir logs;  // outside the folder the watch counts reads in
        const fs::path secondErrors = logs.path() / "second.err";
        RunSetup secondSetup;
        secondSetup.errorFile = secondErrors;
        secondSetup.inChild = round.secondStarts;
        second = InBackground([&] {
            return RunToolWith(dir.path(), {"-q", "-i", "second.xml", "-o", "page.html"}, secondSetup);
        });
        EXPECT_TRUE(Eventually([&] { return Holds(secondErrors, kWaitingForPage) || Ended(second); }));
        EXPECT_FALSE(Ended(second));
        release.Open();
        const ToolRun firstRun = first.get();
        if (queuedReader) {
            queued.join();  // the reader holds its lock from now on
            EXPECT_TRUE(Eventually([&second] { return Ended(second); }));
            struct flock unlock {};
            unlock.l_type = F_UNLCK;
            unlock.l_whence = SEEK_SET;
            fcntl(reader, F_OFD_SETLK, &unlock);
        }
        const ToolRun secondRun = second.get();
        EXPECT_EQ(firstRun.status, 0);
        EXPECT_EQ(secondRun.status, 0);
        EXPECT_EQ(firstRun.err, "");
        EXPECT_EQ(secondRun.err, kWaitingForPage);
        // One whole page under both names: the second's, which finished
        // last.
        EXPECT_TRUE(ReadWhole(page) == alone["second"]);
        EXPECT_TRUE(ReadWhole(dir.path() / "link.html") == alone["second"]);
        EXPECT_EQ(StatOf(page).st_ino, inode);
    }
}

TEST(PageReplacement, LocksOfOtherProgramsHoldNothingUp) {
    // A page written in place (it has a second name) that another program
    // holds locked, as `flock a.html qxmltohtml ...` holds it, or as anyone
    // who may only read it can: written at once, as the shell's ">" writes
    // it, while the lock is held.
    auto lock = [](short type, int command, off_t start, off_t length) {
        return [=](int fd) {
            struct flock range {};
            range.l_type = type;
            range.l_whence = SEEK_SET;
            range.l_start = start;
            range.l_len = length;
            return fcntl(fd, command, &range) == 0;
        };
    };
    struct Case {
        const char* what;
        int openFlags;  // how the holder opened the page
        std::function<bool(int)> lock;
    };
    const std::vector<Case> cases = {
        {"a flock", O_RDWR, [](int fd) { return flock(fd, LOCK_EX) == 0; }},
        {"a POSIX write lock on the whole file", O_RDWR, lock(F_WRLCK, F_SETLK, 0, 0)},
        {"a reader's POSIX read lock", O_RDONLY, lock(F_RDLCK, F_SETLK, 0, 0)},
        {"a reader's open file description lock", O_RDONLY, lock(F_RDLCK, F_OFD_SETLK, 0, 0)},
        {"an open file description write lock on the whole file", O_RDWR, lock(F_WRLCK, F_OFD_SETLK, 0, 0)},
        {"a read lock on the file's last bytes", O_RDONLY,
         lock(F_RDLCK, F_OFD_SETLK, std::numeric_limits<off_t>::max() - 1, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        WriteFile(dir.path() / "a.xml", OneQuestionList("New"));
        WriteFile(dir.path() / "a.html", kOlderPage);
        fs::create_hard_link(dir.path() / "a.html", dir.path() / "b.html");
        const int held = open((dir.path() / "a.html").c_str(), c.openFlags | O_CLOEXEC);
        ASSERT_TRUE(c.lock(held)) << strerror(errno);
        std::future<ToolRun> run = InBackground([&dir] { return RunTool(dir.path(), {"-q", "-i", "a.xml"}); });
        EXPECT_TRUE(Eventually([&run] { return Ended(run); }));
        close(held);
        const ToolRun result = run.get();
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, "a.html [1]\n");
        EXPECT_EQ(ReadWhole(dir.path() / "b.html"), OneQuestionPage("New"));
    }
}

TEST(PageReplacement, AWaitForAnotherRunEndsWhenALeaseBreakWould) {
    // Anybody who may write a page can take the byte that runs lock while
    // they copy into it (here the test, with a few lines of F_OFD_SETLK). A
    // run waits for it no longer than the system lets a lease holder keep a
    // file, says which page it waits for once it has waited a second, and
    // then gives that page up, leaves it as it was and goes on with the
    // other pages.
    if (!IsRoot()) GTEST_SKIP() << "needs root to set fs.lease-break-time";
    KernelSettings settings;
    if (!settings.Set("fs/lease-break-time", 3)) GTEST_SKIP() << "the system does not take fs.lease-break-time";
    const std::string waiting = "Waiting for a.html: another program is writing it.\n";
    struct Case {
        const char* what;
        bool givenUp;  // once the run has said that it waits
        int status;
        std::string out, err;
        std::string page;  // under both of its names
    };
    const std::vector<Case> cases = {
        {"the byte held throughout", false, 1, "a.html \nb.html [1]\n",
         waiting + "Output File Error: another program has held a.html for 3 seconds; it was not written.\n",
         kOlderPage},
        {"the byte given up meanwhile", true, 0, "a.html [1]\nb.html [1]\n", waiting, OneQuestionPage("From a")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir, logs;
        WriteFile(dir.path() / "a.xml", OneQuestionList("From a"));
        WriteFile(dir.path() / "b.xml", OneQuestionList("From b"));
        WriteFile(dir.path() / "a.html", kOlderPage);
        fs::create_hard_link(dir.path() / "a.html", dir.path() / "a2.html");
        const int holder = open((dir.path() / "a.html").c_str(), O_RDWR | O_CLOEXEC);
        struct flock runsByte {};
        runsByte.l_type = F_WRLCK;
        runsByte.l_whence = SEEK_SET;
        runsByte.l_start = std::numeric_limits<off_t>::max() - 1;
        runsByte.l_len = 1;
        ASSERT_EQ(fcntl(holder, F_OFD_SETLK, &runsByte), 0) << strerror(errno);
        RunSetup setup;
        setup.errorFile = logs.path() / "errors";
        std::future<ToolRun> run =
            InBackground([&dir, &setup] { return RunToolWith(dir.path(), {"-q", "-i", "*.xml"}, setup); });
        if (c.givenUp) {
            EXPECT_TRUE(Eventually([&] { return Holds(*setup.errorFile, waiting) || Ended(run); }));
            EXPECT_FALSE(Ended(run));
        } else {
            EXPECT_TRUE(Eventually([&run] { return Ended(run); }));
        }
        close(holder);
        const ToolRun result = run.get();
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(ReadWhole(dir.path() / "a.html"), c.page);
        EXPECT_EQ(ReadWhole(dir.path() / "a2.html"), c.page);
        EXPECT_EQ(ReadWhole(dir.path() / "b.html"), OneQuestionPage("From b"));
    }
}

}  // namespace
