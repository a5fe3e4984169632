// Runs the built qxmltohtml executable in a scratch folder and collects what
// it printed and the files it left behind.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tooltest {

struct ToolRun {
    int status = -1;   // exit status, or -1 when the process did not exit normally
    int signal = 0;    // the signal that ended the process, or 0
    std::string out;   // standard output
    std::string err;   // standard error
};

// A fresh, empty folder that is removed with the object, together with
// anything mounted in it and folders under it that were made append-only or
// immutable.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    // Copies the contents of the fixture folder tests/data/tool/<name> here.
    void CopyFixture(const std::string& name) const;

private:
    std::filesystem::path path_;
};

// Runs the executable with `args` in the working directory `dir`. A run
// that has not ended after five minutes is ended by SIGALRM.
ToolRun RunTool(const std::filesystem::path& dir, const std::vector<std::string>& args);

// A user the executable runs as: ids of no real user, switched to after
// everything else is set up (only root can switch).
struct User {
    uid_t uid;
    gid_t gid;
    std::vector<gid_t> groups;
};

// How RunToolWith starts the executable.
struct RunSetup {
    // Standard output is a pipe read by the caller, not a file.
    bool outputToPipe = false;
    // Standard output is a pipe whose reading end is already closed, so the
    // first write to it raises SIGPIPE.
    bool outputToClosedPipe = false;
    // Runs in the child before the executable starts (limits, signals,
    // redirections, environment), still with the test's own rights.
    std::function<void()> inChild;
    // Runs the executable as this user: a copy of it that every user may
    // run, so the test's build folder needs no opening up.
    std::optional<User> user;
    // Runs it as on a kernel before 5.6, or under a seccomp filter that does
    // not know the newer calls: openat2 and statx fail, so the program
    // cannot ask what they tell.
    bool oldKernel = false;
    // Standard error goes to this file, which the caller may read while the
    // program runs, rather than to one of the runner's own.
    std::optional<std::filesystem::path> errorFile;
    // Runs it in mounts of its own without /proc, as in a container or a
    // chroot that has none (SystemRunsWithoutProc says whether the system
    // allows it).
    bool withoutProc = false;
};
ToolRun RunToolWith(const std::filesystem::path& dir, const std::vector<std::string>& args, const RunSetup& setup);

// Whether RunSetup::withoutProc can take /proc away (root, and a system that
// lets it unmount /proc in mounts of its own).
bool SystemRunsWithoutProc();

// Gives the test process (and the programs it runs) mounts of its own, so
// that what a test mounts is gone with the process whatever happens. False
// when the system does not allow it (not root).
bool PrivateMounts();

std::string ReadWhole(const std::filesystem::path& file);
void WriteFile(const std::filesystem::path& file, const std::string& text);

// An own-format list holding one question with the given body.
std::string OneQuestionList(const std::string& body);

// The file names (relative, '/'-separated, sorted) of every regular file under `dir`.
std::vector<std::string> ListFiles(const std::filesystem::path& dir);

// The expected page tests/data/tool/expected/<name>.
std::string Golden(const std::string& name);

// The page of a list holding one multiple-choice question without choices
// and without solution, in the default layout.
std::string OneQuestionPage(const std::string& body);

// What follows the first line of `text`; the test fails unless that line is
// the logo line that the executable prints (with any build year).
std::string AfterLogoLine(const std::string& text);

}  // namespace tooltest
