#include "tool_runner.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace tooltest {

ScratchDir::ScratchDir() {
    std::string pattern = (fs::temp_directory_path() / "qxtool-XXXXXX").string();
    if (!mkdtemp(&pattern[0])) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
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

bool BecomeUser(const User& user) {
    return setgroups(user.groups.size(), user.groups.data()) == 0 && setresgid(user.gid, user.gid, user.gid) == 0 &&
           setresuid(user.uid, user.uid, user.uid) == 0;
}

}  // namespace

ToolRun RunTool(const fs::path& dir, const std::vector<std::string>& args) { return RunToolWith(dir, args, RunSetup()); }

ToolRun RunToolWith(const fs::path& dir, const std::vector<std::string>& args, const RunSetup& setup) {
    const fs::path outFile = dir.parent_path() / (dir.filename().string() + ".stdout");
    const fs::path errFile = dir.parent_path() / (dir.filename().string() + ".stderr");
    std::vector<std::string> argStore;
    argStore.push_back(setup.user ? ToolForEveryUser() : std::string(QX_TOOL_PATH));
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : argStore) argv.push_back(&arg[0]);
    argv.push_back(nullptr);

    int pipeFds[2] = {-1, -1};
    const bool piped = setup.outputToPipe || setup.outputToClosedPipe;
    if (piped && pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
    if (setup.outputToClosedPipe) {
        close(pipeFds[0]);
        pipeFds[0] = -1;
    }

    ToolRun run;
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = piped ? pipeFds[1] : open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || chdir(dir.c_str()) != 0) _exit(127);
        if (pipeFds[0] >= 0) close(pipeFds[0]);
        dup2(out, 1);
        dup2(err, 2);
        if (setup.inChild) setup.inChild();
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
    fs::remove(errFile, ignored);
    return run;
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
