// Conversions run end to end on fixture folders: console output, pages and
// exit status, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tool_runner.h"

namespace fs = std::filesystem;

namespace {

// The runner, scratch folders and golden pages every end-to-end test uses.
using namespace tooltest;

// Builds the expected folder listing: the inputs plus the pages a run should add, sorted so that
// it can be compared with what ListFiles returns.
std::vector<std::string> With(std::vector<std::string> names, const std::vector<std::string>& more) {
    names.insert(names.end(), more.begin(), more.end());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Conversion, FolderOfListsGivesGoldenPages) {
    ScratchDir dir;
    dir.CopyFixture("layouts");
    // Listed before the run, so that afterwards the pages named in With are the only difference.
    const std::vector<std::string> inputs = ListFiles(dir.path());
    const ToolRun run = RunTool(dir.path(), {});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    // Lists without questions (an empty list, a page that is not a list)
    // print nothing and leave no file.
    EXPECT_EQ(tooltest::AfterLogoLine(run.out),
              "all.html [1][2][3][4][5][6][7][8][9][10][11][12][13]\n"
              "second.html [1][2]\n");
    // Shows that no other file is written, neither for the lists without questions nor beside the
    // pages.
    EXPECT_EQ(ListFiles(dir.path()), With(inputs, {"all.html", "second.html"}));
    const std::string all = ReadWhole(dir.path() / "all.html");
    EXPECT_EQ(all, Golden("all.html"));
    EXPECT_EQ(ReadWhole(dir.path() / "second.html"), Golden("second.html"));

    // The frame of the page, independent of the golden files.
    EXPECT_EQ(all.rfind("<html><body>\n<b>Question 1</b><p>\n"
                        "<table width=\"100%\"><tr><td><h3>Default layout, multiple choice without choices</h3>"
                        "</td></tr></table><p><U><B>SOLUTION</B></U><BR>S1<p><hr><p>\n"
                        "<b>Question 2</b><p>\n",
                        0),
              0u);
    // The page's end, which the golden comparison also covers; checked here on its own so that a
    // fault at the end shows up directly.
    const std::string tail = "<b>Question 13</b><p>\n<p><U><B>SOLUTION</B></U><BR>S13<p><hr><p>\n</body></html>\n";
    // Without this check, a page shorter than the tail would make substr throw out_of_range,
    // because the start position would wrap around as an unsigned number.
    ASSERT_GE(all.size(), tail.size());
    EXPECT_EQ(all.substr(all.size() - tail.size()), tail);
    // Child elements of a text element are kept as markup; unknown elements
    // with children are skipped whole.
    EXPECT_NE(all.find("<h3>Layout 1 with <b>markup</b> & an image</h3>"), std::string::npos);
    // Each find returning npos shows that text which the fixture places where it must be dropped
    // does not appear anywhere in the page.
    EXPECT_EQ(all.find("whole"), std::string::npos);
    EXPECT_EQ(all.find("ignored"), std::string::npos);
    EXPECT_EQ(all.find("never a choice"), std::string::npos);
    EXPECT_EQ(all.find("not in a multiple-choice question"), std::string::npos);
    EXPECT_EQ(all.find("skipped in a true/false question"), std::string::npos);
}

TEST(Conversion, QuietStillPrintsPagesAndClobberChangesNothing) {
    // Runs once with -q and once with -qc, to show that -c makes no difference to the result.
    for (const char* clobber : {"-q", "-qc"}) {
        SCOPED_TRACE(clobber);
        ScratchDir dir;
        dir.CopyFixture("layouts");
        // A page that already exists, to show that it is replaced even without -c.
        std::ofstream(dir.path() / "second.html") << "an older page, replaced";
        const ToolRun run = RunTool(dir.path(), {clobber, "-i", "second.xml"});
        EXPECT_EQ(run.status, 0);
        // With -q the logo line is gone, but each page line is still printed.
        EXPECT_EQ(run.out, "second.html [1][2]\n");
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(ReadWhole(dir.path() / "second.html"), Golden("second.html"));
    }
}

TEST(Conversion, MalformedFilesKeepQuestionsBeforeTheFaultAndWarn) {
    ScratchDir dir;
    dir.CopyFixture("faults");
    const std::vector<std::string> inputs = ListFiles(dir.path());
    // The status is 1 because of the warnings, even though two pages were written.
    const ToolRun run = RunTool(dir.path(), {"-q"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "broken.html [1]\ncut.html [1][2]\n");
    EXPECT_EQ(run.err,
              "Warning: broken.xml line 4: malformed XML; the questions after this point were not read.\n"
              "Warning: cut.xml line 5: malformed XML; the questions after this point were not read.\n"
              "Warning: notxml.xml line 1: malformed XML; the questions after this point were not read.\n");
    EXPECT_EQ(ListFiles(dir.path()), With(inputs, {"broken.html", "cut.html"}));
    EXPECT_EQ(ReadWhole(dir.path() / "broken.html"), OneQuestionPage("Kept"));
    EXPECT_EQ(ReadWhole(dir.path() / "cut.html"), Golden("cut.html"));
}

TEST(Conversion, PagesAreNamedAfterTheirInputsAndWrittenBesideThem) {
    struct Case {
        const char* pattern;
        const char* out;
        std::vector<std::string> pages;
    };
    // The page name drops a final ".xml" and adds ".html", so "b.quiz.xml" gives "b.quiz.html" and
    // "noext" gives "noext.html". A dot in a folder name is not taken as an extension, and "*"
    // matches neither the folders nor the file named .xml.
    const std::vector<Case> cases = {
        {"quizzes/*.xml", "quizzes/a.html [1]\nquizzes/b.quiz.html [1]\n", {"quizzes/a.html", "quizzes/b.quiz.html"}},
        {"multi.dot.name.xml", "multi.dot.name.html [1]\n", {"multi.dot.name.html"}},
        {"noext", "noext.html [1]\n", {"noext.html"}},
        {".xml", ".html [1]\n", {".html"}},
        {"dir.v2/*", "dir.v2/plain.html [1]\n", {"dir.v2/plain.html"}},
        {"*", "multi.dot.name.html [1]\nnoext.html [1]\n", {"multi.dot.name.html", "noext.html"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        ScratchDir dir;
        dir.CopyFixture("naming");
        const std::vector<std::string> inputs = ListFiles(dir.path());
        const ToolRun run = RunTool(dir.path(), {"-q", "-i", c.pattern});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(ListFiles(dir.path()), With(inputs, c.pages));
        // Every fixture list holds the single question "Named", so every page must equal that
        // one-question page.
        for (const std::string& page : c.pages) EXPECT_EQ(ReadWhole(dir.path() / page), OneQuestionPage("Named"));
    }
}

TEST(Conversion, OutputOptionAndOutputFailures) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* out;
        std::vector<const char*> errNames;  // one message on standard error naming each
        std::vector<std::pair<std::string, std::string>> pages;  // written pages and their bodies
    };
    // When a page cannot be opened, its line ends after the name with no "[1]"; with /dev/full the
    // question is counted and only the writing then fails.
    const std::vector<Case> cases = {
        {{"-q"}, 0, "a.html [1]\nb.html [1]\n", {}, {{"a.html", "From a"}, {"b.html", "From b"}}},
        // Every input is written to the one output; the last one stays.
        {{"-q", "-o", "out.html"}, 0, "out.html [1]\nout.html [1]\n", {}, {{"out.html", "From b"}}},
        // An input is never written over, whatever the spelling of its name.
        {{"-q", "-o", "b.xml"}, 1, "b.xml \nb.xml \n", {"b.xml", "b.xml"}, {}},
        {{"-q", "-o", "./a.xml", "-i", "a.xml"}, 1, "./a.xml \n", {"./a.xml"}, {}},
        {{"-q", "-i", "*.xml", "-o", "missing/x.html"}, 1, "missing/x.html \nmissing/x.html \n",
         {"missing/x.html", "missing/x.html"}, {}},
        {{"-q", "-i", "a.xml", "-o", "/dev/full"}, 1, "/dev/full [1]\n", {"/dev/full"}, {}},
    };
    for (const Case& c : cases) {
        std::string label;
        for (const std::string& arg : c.args) label += arg + " ";
        SCOPED_TRACE(label);
        ScratchDir dir;
        dir.CopyFixture("output");
        const std::vector<std::string> inputs = ListFiles(dir.path());
        const std::string inputA = ReadWhole(dir.path() / "a.xml");
        const std::string inputB = ReadWhole(dir.path() / "b.xml");
        const ToolRun run = RunTool(dir.path(), c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, c.out);
        std::vector<std::string> errLines;
        // Splits standard error at each newline: "x\ny\n" gives "x" (end 1) and "y" (end 3), and
        // start then reaches the size; a last line without a newline ends at npos and is taken to
        // the end.
        for (std::string::size_type start = 0; start < run.err.size();) {
            const std::string::size_type end = run.err.find('\n', start);
            errLines.push_back(run.err.substr(start, end - start));
            start = end == std::string::npos ? run.err.size() : end + 1;
        }
        // A wrong count stops the case here, so the loop below indexes errNames only within its
        // size.
        ASSERT_EQ(errLines.size(), c.errNames.size()) << run.err;
        for (std::size_t i = 0; i < errLines.size(); ++i)
            EXPECT_NE(errLines[i].find(c.errNames[i]), std::string::npos) << errLines[i];
        // Neither input may be changed, even when -o names one of them.
        EXPECT_EQ(ReadWhole(dir.path() / "a.xml"), inputA);
        EXPECT_EQ(ReadWhole(dir.path() / "b.xml"), inputB);
        std::vector<std::string> pageNames;
        for (const auto& page : c.pages) {
            pageNames.push_back(page.first);
            EXPECT_EQ(ReadWhole(dir.path() / page.first), OneQuestionPage(page.second));
        }
        // Only the pages the case names may be added to the folder.
        EXPECT_EQ(ListFiles(dir.path()), With(inputs, pageNames));
    }
}

}  // namespace
