#include "tool_runner.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <linux/filter.h>
#include <linux/fs.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace fs = std::filesystem;

namespace tooltest {

ScratchDir::ScratchDir() {
    std::string pattern = (fs::temp_directory_path() / "qxtool-XXXXXX").string();
    if (!mkdtemp(&pattern[0])) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

namespace {

// The mount points at or under `folder`, deepest first: the fifth field of
// each line of /proc/self/mountinfo, where a blank, a tab, a line feed and a
// backslash are written as octal escapes.
std::vector<std::string> MountsUnder(const fs::path& folder) {
    std::vector<std::string> points;
    std::ifstream info("/proc/self/mountinfo");
    const std::string prefix = folder.string();
    for (std::string line; std::getline(info, line);) {
        std::istringstream fields(line);
        std::string field, point;
        for (int i = 0; i < 5 && fields >> field; ++i) point = field;
        std::string unescaped;
        for (std::size_t i = 0; i < point.size(); ++i) {
            if (point[i] == '\\' && i + 3 < point.size()) {
                unescaped += static_cast<char>(std::stoi(point.substr(i + 1, 3), nullptr, 8));
                i += 3;
            } else {
                unescaped += point[i];
            }
        }
        if (unescaped == prefix || unescaped.rfind(prefix + "/", 0) == 0) points.push_back(unescaped);
    }
    std::sort(points.rbegin(), points.rend());
    return points;
}

// Takes the flags that keep a folder's files from being removed
// (append-only, immutable: chattr +a, +i) off `folder` and every folder
// under it.
void LetFoldersGo(const fs::path& folder) {
    auto letGo = [](const fs::path& path) {
        const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        int flags = 0;
        if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL))) {
            flags &= ~(FS_APPEND_FL | FS_IMMUTABLE_FL);
            ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        if (fd >= 0) close(fd);
    };
    letGo(folder);
    std::error_code ignored;
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ignored), end;
         it != end; it.increment(ignored)) {
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) letGo(it->path());
    }
}

}  // namespace

ScratchDir::~ScratchDir() {
    for (const std::string& point : MountsUnder(path_)) umount2(point.c_str(), MNT_DETACH);
    LetFoldersGo(path_);
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

void ScratchDir::CopyFixture(const std::string& name) const {
    fs::copy(fs::path(QX_TEST_DATA) / "tool" / name, path_, fs::copy_options::recursive);
}

namespace {

// A copy of the executable in a folder that every user may enter, made on
// first use and removed when the tests end.
const std::string& ToolForEveryUser() {
    static struct Copy {
        ScratchDir dir;
        std::string path;
        Copy() {
            fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                            fs::perms::others_read | fs::perms::others_exec);
            path = (dir.path() / "qxmltohtml").string();
            fs::copy_file(QX_TOOL_PATH, path);
            fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
        }
    } copy;
    return copy.path;
}

// Makes openat2 fail with ENOSYS, as the kernel lacks it, and statx with
// EPERM, as a seccomp filter that does not know it refuses it, in this
// process and what it runs. The test's programs make native system calls
// only, so the filter need not tell one calling convention from another.
bool WithoutNewSystemCalls() {
    std::vector<struct sock_filter> filter = {BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr))};
    for (const auto& [call, error] : {std::pair<long, int>{SYS_openat2, ENOSYS}, {SYS_statx, EPERM}}) {
        filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(call), 0, 1));
        filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<unsigned>(error)));
    }
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    const struct sock_fprog program = {static_cast<unsigned short>(filter.size()), filter.data()};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Takes /proc away from this process and what it runs: mounts of its own,
// in which /proc is unmounted with everything beneath it.
bool WithoutProc() {
    return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           umount2("/proc", MNT_DETACH) == 0 && access("/proc/self", F_OK) != 0;
}

bool BecomeUser(const User& user) {
    return setgroups(user.groups.size(), user.groups.data()) == 0 && setresgid(user.gid, user.gid, user.gid) == 0 &&
           setresuid(user.uid, user.uid, user.uid) == 0;
}

}  // namespace

ToolRun RunTool(const fs::path& dir, const std::vector<std::string>& args) { return RunToolWith(dir, args, RunSetup()); }

ToolRun RunToolWith(const fs::path& dir, const std::vector<std::string>& args, const RunSetup& setup) {
    // Files of this run's own: runs in one folder may overlap.
    static std::atomic<unsigned> runs{0};
    const std::string prefix = dir.filename().string() + "." + std::to_string(++runs);
    const fs::path outFile = dir.parent_path() / (prefix + ".stdout");
    const fs::path errFile = setup.errorFile ? *setup.errorFile : dir.parent_path() / (prefix + ".stderr");
    std::vector<std::string> argStore;
    argStore.push_back(setup.user ? ToolForEveryUser() : std::string(QX_TOOL_PATH));
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : argStore) argv.push_back(&arg[0]);
    argv.push_back(nullptr);

    int pipeFds[2] = {-1, -1};
    const bool piped = setup.outputToPipe || setup.outputToClosedPipe;
    // The program gets descriptors 0 to 2 and nothing else of the test's.
    if (piped && pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    if (setup.outputToClosedPipe) {
        close(pipeFds[0]);
        pipeFds[0] = -1;
    }

    ToolRun run;
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = piped ? pipeFds[1] : open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (out < 0 || err < 0 || chdir(dir.c_str()) != 0) _exit(127);
        if (pipeFds[0] >= 0) close(pipeFds[0]);
        dup2(out, 1);
        dup2(err, 2);
        if (setup.withoutProc && !WithoutProc()) _exit(122);
        if (setup.inChild) setup.inChild();
        close_range(3, ~0U, 0);
        // A run that hangs (a fault that makes it wait for ever) ends by
        // SIGALRM after five minutes, so the test fails instead of hanging.
        alarm(300);
        if (setup.oldKernel && !WithoutNewSystemCalls()) _exit(124);
        if (setup.user && !BecomeUser(*setup.user)) _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (piped) {
        close(pipeFds[1]);
        if (pipeFds[0] >= 0) {
            char buffer[4096];
            ssize_t n;
            while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) run.out.append(buffer, static_cast<std::size_t>(n));
            close(pipeFds[0]);
        }
    }
    int wstatus = 0;
    if (pid > 0 && waitpid(pid, &wstatus, 0) == pid) {
        if (WIFEXITED(wstatus)) run.status = WEXITSTATUS(wstatus);
        if (WIFSIGNALED(wstatus)) run.signal = WTERMSIG(wstatus);
    }
    if (!piped) run.out = ReadWhole(outFile);
    run.err = ReadWhole(errFile);
    std::error_code ignored;
    fs::remove(outFile, ignored);
    if (!setup.errorFile) fs::remove(errFile, ignored);
    return run;
}

bool SystemRunsWithoutProc() {
    static const bool allowed = [] {
        if (geteuid() != 0) return false;
        const pid_t pid = fork();
        if (pid == 0) _exit(WithoutProc() ? 0 : 1);
        int status = 0;
        return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }();
    return allowed;
}

bool PrivateMounts() {
    static const bool made =
        unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return made;
}

std::string ReadWhole(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

std::string OneQuestionList(const std::string& body) {
    return "<QUESTIONLIST><QUESTION><BODY>" + body + "</BODY></QUESTION></QUESTIONLIST>";
}

std::vector<std::string> ListFiles(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (entry.is_regular_file()) names.push_back(entry.path().lexically_relative(dir).generic_string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string Golden(const std::string& name) {
    return ReadWhole(fs::path(QX_TEST_DATA) / "tool" / "expected" / name);
}

std::string OneQuestionPage(const std::string& body) {
    return "<html><body>\n"
           "<b>Question 1</b><p>\n"
           "<table width=\"100%\"><tr><td><h3>" + body + "</h3></td></tr></table>"
           "<p><U><B>SOLUTION</B></U><BR>"
           "<p><hr><p>\n"
           "</body></html>\n";
}

std::string AfterLogoLine(const std::string& text) {
    static const std::regex logo("Q-ARN - qxmltohtml v 2\\.4\\.5 Copyright \\(c\\) Q-ARN [0-9]{4}");
    const std::string::size_type end = text.find('\n');
    EXPECT_NE(end, std::string::npos) << "no line end: " << text;
    if (end == std::string::npos) return text;
    EXPECT_TRUE(std::regex_match(text.substr(0, end), logo)) << "not a logo line: " << text.substr(0, end);
    return text.substr(end + 1);
}

}  // namespace tooltest
