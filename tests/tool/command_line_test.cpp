// The command line of qxmltohtml: logo line, usage text, parse errors and the
// no-match exit, run on the real executable.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tool_runner.h"

namespace {

// The runner, scratch folders and golden pages every end-to-end test uses.
using namespace tooltest;

const char* const kNoMatch = "Input File Error: No input Q-ARN .xml files found.\nExiting.\n";

// The usage text that follows the logo line.
const char* const kUsageBody =
    "Converts Q-ARN XML question files to a single HTML page.\n"
    "Usage: qxmltohtml [-q] [-h] [-c] [-i <str>] [-o <str>]\n"
    "  -q, --quiet       \tbe quiet\n"
    "  -h, --help        \tshow help (what you are reading now)\n"
    "  -c, --clobber     \taccepted; an existing output file is always replaced\n"
    "  -i, --input=<str> \tinput file (wildcards ok)\n"
    "  -o, --output=<str>\toutput file (optional); with several inputs, each page replaces the one before\n";

struct CommandLineCase {
    std::vector<std::string> args;
    int status;
    bool logoOnStdout;     // standard output starts with the logo line
    std::string out;       // standard output after the logo line (or all of it)
    bool usageOnStderr;    // standard error starts with the logo line and the usage text
    std::string errTail;   // what follows the usage text (or all of standard error)
};

TEST(CommandLine, LogoUsageAndExitStatus) {
    const std::vector<CommandLineCase> cases = {
        {{}, 1, true, kNoMatch, false, ""},
        {{"-q"}, 1, false, kNoMatch, false, ""},
        {{"--quiet"}, 1, false, kNoMatch, false, ""},
        {{"-c"}, 1, true, kNoMatch, false, ""},
        {{"-qc", "-i", "nothing.xml", "-o", "x.html"}, 1, false, kNoMatch, false, ""},
        {{"-h"}, 0, false, "", true, ""},
        {{"--help", "-q"}, 0, false, "", true, ""},
        {{"-h", "-x"}, 1, false, "", true, "Unknown option 'x'\n"},
        {{"--bogus"}, 1, false, "", true, "Unknown long option 'bogus'\n"},
        {{"stray"}, 1, false, "", true, "Unexpected parameter 'stray'\n"},
        {{"-i"}, 1, false, "", true, "Option 'i' requires a value.\n"},
        {{"-q", "--output"}, 1, false, "", true, "Option 'output' requires a value.\n"},
    };
    for (const CommandLineCase& c : cases) {
        std::string label;
        for (const std::string& arg : c.args) label += arg + " ";
        SCOPED_TRACE("args: " + label);
        ScratchDir dir;
        const ToolRun run = RunTool(dir.path(), c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(c.logoOnStdout ? tooltest::AfterLogoLine(run.out) : run.out, c.out);
        if (c.usageOnStderr) {
            const std::string rest = tooltest::AfterLogoLine(run.err);
            EXPECT_EQ(rest.substr(0, std::string(kUsageBody).size()), kUsageBody);
            EXPECT_EQ(rest.substr(std::min(rest.size(), std::string(kUsageBody).size())), c.errTail);
        } else {
            EXPECT_EQ(run.err, c.errTail);
        }
        EXPECT_TRUE(tooltest::ListFiles(dir.path()).empty()) << "files were written";
    }
}

// The input pattern takes regular files only and keeps every byte of a
// non-ASCII name: an input that matched gives status 0 even when it holds no
// question, a pattern without a regular file gives the no-match exit.
TEST(CommandLine, PatternMatchesRegularFilesByteForByte) {
    ScratchDir dir;
    std::filesystem::create_directory(dir.path() / "folder.xml");
    std::ofstream(dir.path() / "\xc3\xa9t\xe9.xml") << "<QUESTIONLIST/>";
    struct Case {
        const char* pattern;
        int status;
    } cases[] = {
        {"folder.xml", 1},
        {"*.txt", 1},
        {"\xc3\xa9t\xe9.xml", 0},
        {"\xc3\xa9*", 0},
        {"{\xc3\xa9t\xe9,x}.xml", 1},   // no brace expansion
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        const ToolRun run = RunTool(dir.path(), {"-q", "-i", c.pattern});
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, c.status == 1 ? kNoMatch : "");
        EXPECT_EQ(run.err, "");
    }
}

}  // namespace
