// The program under real use: pages replaced whole or not at all, inputs that
// cannot be read, odd file names, documents past the size limits, lists that
// start over, and lists larger than any buffer. Run on the real executable.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "open_watch.h"
#include "questionlist.h"
#include "tool_runner.h"

namespace fs = std::filesystem;

namespace {

// The runner, scratch folders and golden pages every end-to-end test uses.
using namespace tooltest;

// The page the library writes for the list in `file`, as the program must.
std::string LibraryPage(const fs::path& file) {
    QuestionList list;
    list.Load(file.string(), QARN_XML);
    if (list.questions.empty()) return std::string();
    std::ostringstream page;
    testing::internal::CaptureStdout();
    list.WriteHtml(page, SOLUTION);
    testing::internal::GetCapturedStdout();
    return page.str();
}

std::string Numbers(unsigned count) {
    std::string text;
    for (unsigned k = 1; k <= count; ++k) text += "[" + std::to_string(k) + "]";
    return text;
}

TEST(PageReplacement, LinksDevicesAndPipesKeepWhatTheyAre) {
    ScratchDir dir;
    dir.CopyFixture("layouts");
    const fs::path root = dir.path();
    fs::create_directory(root / "real");
    WriteFile(root / "real" / "page.html", "an older page");
    fs::create_symlink("real/page.html", root / "link.html");
    fs::create_symlink("real/made.html", root / "dangling.html");

    // A link keeps pointing where it did; the page lands in the file it
    // names, existing or not.
    for (const char* link : {"link.html", "dangling.html"}) {
        SCOPED_TRACE(link);
        const ToolRun run = RunTool(root, {"-q", "-i", "second.xml", "-o", link});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, std::string(link) + " [1][2]\n");
        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(fs::is_symlink(root / link));
        EXPECT_EQ(ReadWhole(root / link), Golden("second.html"));
    }
    EXPECT_EQ(ReadWhole(root / "real" / "page.html"), Golden("second.html"));
    EXPECT_EQ(ReadWhole(root / "real" / "made.html"), Golden("second.html"));

    // A device is written through: the page follows its name on the console.
    RunSetup piped;
    piped.outputToPipe = true;
    const ToolRun toStdout = RunToolWith(root, {"-q", "-i", "second.xml", "-o", "/dev/stdout"}, piped);
    EXPECT_EQ(toStdout.status, 0);
    EXPECT_EQ(toStdout.out, "/dev/stdout " + Golden("second.html") + "[1][2]\n");

    // So is a named pipe, which stays a pipe.
    ASSERT_EQ(mkfifo((root / "fifo.html").c_str(), 0600), 0);
    std::string fromFifo;
    std::thread reader([&] { fromFifo = ReadWhole(root / "fifo.html"); });
    const ToolRun toFifo = RunTool(root, {"-q", "-i", "second.xml", "-o", "fifo.html"});
    reader.join();
    EXPECT_EQ(toFifo.status, 0);
    EXPECT_EQ(fromFifo, Golden("second.html"));
    EXPECT_EQ(fs::status(root / "fifo.html").type(), fs::file_type::fifo);

    // Nothing is left behind beside the pages.
    EXPECT_EQ(ListFiles(root), (std::vector<std::string>{"all.xml", "dangling.html", "empty.xml", "link.html",
                                                         "page.xml", "real/made.html", "real/page.html",
                                                         "second.xml"}));
}

TEST(PageReplacement, AFailedWriteKeepsTheEarlierPage) {
    ScratchDir dir;
    dir.CopyFixture("layouts");
    WriteFile(dir.path() / "all.html", "an older page");
    // Files may not grow past 1000 bytes: the page cannot be written whole.
    // The limit's signal keeps its default action, which would end the
    // program: the write must fail instead.
    RunSetup limited;
    limited.inChild = [] {
        const struct rlimit limit = {1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
    };
    const ToolRun run = RunToolWith(dir.path(), {"-q", "-i", "all.xml"}, limited);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "all.html " + Numbers(13) + "\n");
    EXPECT_EQ(run.err, "Output File Error: writing all.html failed: File too large.\n");
    EXPECT_EQ(ReadWhole(dir.path() / "all.html"), "an older page");
    EXPECT_EQ(ListFiles(dir.path()), (std::vector<std::string>{"all.html", "all.xml", "empty.xml", "page.xml",
                                                               "second.xml"}));

    // A page written in place (the file has a second name) whose copy fails
    // after its room was reserved (the first read of the finished page is
    // refused) leaves the earlier page as it was, and gives the room back:
    // the file takes no more of the disk than before.
    {
        ScratchDir waits;  // where the finished page waits
        OpenWatch watch(waits.path(), [](Opened& event) { event.deny = event.read; }, true);
        if (watch.available()) {
            std::string questions;
            for (int i = 0; i < 1000; ++i)
                questions += "<QUESTION><BODY>" + std::string(1000, 'x') + "</BODY></QUESTION>";
            WriteFile(dir.path() / "many.xml", "<QUESTIONLIST>" + questions + "</QUESTIONLIST>");
            const fs::path kept = dir.path() / "kept.html";
            WriteFile(kept, "an older page");
            fs::create_hard_link(kept, dir.path() / "also.html");
            struct stat before {};
            ASSERT_EQ(stat(kept.c_str(), &before), 0);
            RunSetup setup;
            const std::string folder = waits.path().string();
            setup.inChild = [&folder] { setenv("TMPDIR", folder.c_str(), 1); };
            const ToolRun failed = RunToolWith(dir.path(), {"-q", "-i", "many.xml", "-o", "kept.html"}, setup);
            EXPECT_EQ(failed.status, 1);
            EXPECT_EQ(failed.out, "kept.html " + Numbers(1000) + "\n");
            EXPECT_EQ(failed.err, "Output File Error: writing kept.html failed: Operation not permitted.\n");
            EXPECT_EQ(ReadWhole(kept), "an older page");
            struct stat after {};
            ASSERT_EQ(stat(kept.c_str(), &after), 0);
            EXPECT_EQ(after.st_blocks, before.st_blocks);
            fs::remove(kept);
            fs::remove(dir.path() / "also.html");
            fs::remove(dir.path() / "many.xml");
        }
    }

    // A page that makes its file through a dangling link and does not fit
    // there (a 4 KiB file system) leaves no file behind.
    if (!PrivateMounts()) return;
    const fs::path small = dir.path() / "small";
    fs::create_directory(small);
    ASSERT_EQ(mount("tmpfs", small.c_str(), "tmpfs", 0, "size=4k"), 0);
    fs::create_symlink("small/made.html", dir.path() / "dangling.html");
    const ToolRun full = RunTool(dir.path(), {"-q", "-i", "all.xml", "-o", "dangling.html"});
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.out, "dangling.html " + Numbers(13) + "\n");
    EXPECT_EQ(full.err, "Output File Error: writing dangling.html failed: No space left on device.\n");
    EXPECT_TRUE(fs::is_empty(small));

    // Nor does a page written in place (the file has a second name) destroy
    // the earlier page there: its room is asked for before its first byte.
    WriteFile(small / "kept.html", "an older page");
    fs::create_hard_link(small / "kept.html", small / "also.html");
    const ToolRun noRoom = RunTool(dir.path(), {"-q", "-i", "all.xml", "-o", "small/kept.html"});
    EXPECT_EQ(noRoom.status, 1);
    EXPECT_EQ(noRoom.out, "small/kept.html " + Numbers(13) + "\n");
    EXPECT_EQ(noRoom.err, "Output File Error: writing small/kept.html failed: No space left on device.\n");
    EXPECT_EQ(ReadWhole(small / "kept.html"), "an older page");
}

TEST(PageReplacement, APageNeverTakesTheNameOfAnInput) {
    ScratchDir dir;
    WriteFile(dir.path() / "a.xml", OneQuestionList("From a"));
    fs::create_symlink("a.xml", dir.path() / "link.html");
    // The input by its own name, another spelling, and a link to it.
    for (const std::string name : {"a.xml", "./a.xml", "link.html"}) {
        SCOPED_TRACE(name);
        const ToolRun run = RunTool(dir.path(), {"-q", "-i", "a.xml", "-o", name});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, name + " \n");
        EXPECT_EQ(run.err, "Output File Error: " + name + " is one of the input files; it was not written.\n");
        EXPECT_EQ(ReadWhole(dir.path() / "a.xml"), OneQuestionList("From a"));
        EXPECT_EQ(ListFiles(dir.path()), (std::vector<std::string>{"a.xml", "link.html"}));
    }
}

TEST(PageReplacement, AConsoleThatGoesAwayLeavesNoHalfPage) {
    ScratchDir dir;
    dir.CopyFixture("output");
    WriteFile(dir.path() / "b.html", "an older page");
    RunSetup closed;
    closed.outputToClosedPipe = true;
    // The first console line raises SIGPIPE: the first page is complete by
    // then, and the second input is never reached.
    const ToolRun run = RunToolWith(dir.path(), {"-q"}, closed);
    EXPECT_EQ(run.signal, SIGPIPE);
    EXPECT_EQ(ReadWhole(dir.path() / "a.html"), OneQuestionPage("From a"));
    EXPECT_EQ(ReadWhole(dir.path() / "b.html"), "an older page");
    EXPECT_EQ(ListFiles(dir.path()), (std::vector<std::string>{"a.html", "a.xml", "b.html", "b.xml", "c.xml"}));
}

TEST(InputProblems, UnreadableInputsAreReportedAndTheRunGoesOn) {
    ScratchDir dir;
    WriteFile(dir.path() / "b.xml", OneQuestionList("From b"));
    WriteFile(dir.path() / "a.html", "an older page");
    // A regular file whose reading fails.
    fs::create_symlink("/proc/self/mem", dir.path() / "a.xml");
    const ToolRun run = RunTool(dir.path(), {"-q"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "b.html [1]\n");
    EXPECT_EQ(run.err, "Input File Error: reading a.xml failed: Input/output error.\n");
    EXPECT_EQ(ReadWhole(dir.path() / "a.html"), "an older page");

    if (geteuid() == 0) return;  // permissions do not hold back the superuser
    fs::remove(dir.path() / "a.xml");
    WriteFile(dir.path() / "a.xml", OneQuestionList("From a"));
    fs::permissions(dir.path() / "a.xml", fs::perms::none);
    const ToolRun locked = RunTool(dir.path(), {"-q"});
    EXPECT_EQ(locked.status, 1);
    EXPECT_EQ(locked.out, "b.html [1]\n");
    EXPECT_EQ(locked.err, "Input File Error: cannot open a.xml: Permission denied.\n");
}

TEST(InputProblems, AFileThatExhaustsMemoryEndsOnlyItself) {
#ifdef QX_SANITIZED
    GTEST_SKIP() << "the sanitizers' allocator ends the process instead of throwing when memory runs out";
#endif
    ScratchDir dir;
    // One text of 40 MB (within the reader's size limits), more than the
    // process may hold with the copies that reading it makes.
    {
        std::ofstream huge(dir.path() / "a.xml", std::ios::binary);
        huge << "<QUESTIONLIST><QUESTION><BODY>";
        const std::string block(1 << 20, 'x');
        for (int i = 0; i < 40; ++i) huge << block;
        huge << "</BODY></QUESTION></QUESTIONLIST>";
    }
    WriteFile(dir.path() / "a.html", "an older page");
    WriteFile(dir.path() / "b.xml", OneQuestionList("From b"));
    RunSetup limited;
    limited.inChild = [] {
        const struct rlimit limit = {128u << 20, 128u << 20};
        setrlimit(RLIMIT_AS, &limit);
    };
    const ToolRun run = RunToolWith(dir.path(), {"-q"}, limited);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "b.html [1]\n");
    EXPECT_EQ(run.err, "Input File Error: converting a.xml failed: out of memory.\n");
    EXPECT_EQ(ReadWhole(dir.path() / "a.html"), "an older page");
    EXPECT_EQ(ListFiles(dir.path()), (std::vector<std::string>{"a.html", "a.xml", "b.html", "b.xml"}));
}

TEST(InputProblems, NamesThatThePatternSyntaxCannotMatch) {
    for (const char* name : {"quiz[1].xml", "back\\slash.xml", "star*.xml"}) {
        SCOPED_TRACE(name);
        ScratchDir dir;
        WriteFile(dir.path() / name, OneQuestionList("Named"));
        const std::string stem = std::string(name).substr(0, std::string(name).size() - 4);
        const ToolRun run = RunTool(dir.path(), {"-q", "-i", name});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, stem + ".html [1]\n");
        EXPECT_EQ(ReadWhole(dir.path() / (stem + ".html")), OneQuestionPage("Named"));
    }
    // A pattern that matches nothing and names no file is still no match.
    ScratchDir empty;
    EXPECT_EQ(RunTool(empty.path(), {"-q", "-i", "quiz[1].xml"}).status, 1);
}

TEST(InputProblems, ParserMessagesNeverReachTheConsole) {
    ScratchDir dir;
    // UTF-16 with a lone surrogate in the text, well after one complete
    // question.
    std::string utf16 = "\xFF\xFE";
    const std::string head =
        "<QUESTIONLIST><QUESTION><BODY>Kept</BODY></QUESTION><X>" + std::string(40000, '.') + "</X><QUESTION><BODY>x";
    for (char c : head) utf16 += std::string(1, c) + '\0';
    utf16 += std::string("\x00\xD8", 2);  // U+D800 alone
    for (char c : std::string("y</BODY></QUESTION></QUESTIONLIST>")) utf16 += std::string(1, c) + '\0';
    WriteFile(dir.path() / "surrogate.xml", utf16);
    // An entity expanded far beyond the document's size.
    std::string bomb = "<!DOCTYPE QUESTIONLIST [<!ENTITY e \"" + std::string(10000, 'x') + "\">]>"
                       "<QUESTIONLIST><QUESTION><BODY>Kept</BODY></QUESTION>\n";
    for (int i = 0; i < 20000; ++i) bomb += "<X>&e;</X>";
    bomb += "</QUESTIONLIST>";
    WriteFile(dir.path() / "bomb.xml", bomb);

    const ToolRun run = RunTool(dir.path(), {"-q"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "bomb.html [1]\nsurrogate.html [1]\n");
    // One line of our own per file, nothing else.
    const std::string bombLine = "Warning: bomb.xml line 2: the document exceeds the size limit; the questions "
                                 "after this point were not read.\n";
    ASSERT_EQ(run.err.compare(0, bombLine.size(), bombLine), 0) << run.err;
    const std::string rest = run.err.substr(bombLine.size());
    EXPECT_EQ(rest.rfind("Warning: surrogate.xml line ", 0), 0u) << rest;
    EXPECT_NE(rest.find(": malformed XML; the questions after this point were not read.\n"), std::string::npos);
    EXPECT_EQ(std::count(rest.begin(), rest.end(), '\n'), 1) << rest;
    EXPECT_EQ(ReadWhole(dir.path() / "surrogate.html"), OneQuestionPage("Kept"));
}

TEST(StreamedPages, ListsThatStartOverGiveTheLibrarysPage) {
    ScratchDir dir;
    dir.CopyFixture("nested");
    const ToolRun run = RunTool(dir.path(), {"-q"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "nest2.html [1]\nnest4.html [1]\n");
    EXPECT_EQ(run.err, "Warning: nest4.xml line 6: malformed XML; the questions after this point were not read.\n");
    EXPECT_EQ(ReadWhole(dir.path() / "nest2.html"), Golden("nest2.html"));
    EXPECT_EQ(ReadWhole(dir.path() / "nest4.html"), Golden("nest4.html"));
    // A list emptied with no question after it writes no page and keeps the
    // earlier one.
    EXPECT_FALSE(fs::exists(dir.path() / "nest1.html"));
    EXPECT_FALSE(fs::exists(dir.path() / "nest3.html"));
}

TEST(StreamedPages, ListsLargerThanAnyBuffer) {
    // Thousands of questions (a page of megabytes), then the list starts
    // over, with and without questions after that.
    std::string many;
    for (int i = 0; i < 3000; ++i)
        many += "<QUESTION type=\"MC\" layout=\"LAYOUT" + std::to_string(i % 10 + 1) + "\"><BODY>Question " +
                std::to_string(i) + std::string(400, '.') + "</BODY><A correct=\"yes\">a</A><B>b</B></QUESTION>\n";
    const std::string after = "<QUESTION type=\"TF\"><BODY>After</BODY></QUESTION>";
    struct Case {
        const char* name;
        std::string document;
        unsigned count;
    };
    const std::vector<Case> cases = {
        {"plain.xml", "<QUESTIONLIST>" + many + "</QUESTIONLIST>", 3000},
        {"over.xml", "<QUESTIONLIST>" + many + "<QUESTIONLIST/>" + after + after + "</QUESTIONLIST>", 2},
        {"emptied.xml", "<QUESTIONLIST>" + many + "<QUESTIONLIST/></QUESTIONLIST>", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        WriteFile(dir.path() / c.name, c.document);
        const std::string page = std::string(c.name).substr(0, std::string(c.name).size() - 4) + ".html";
        WriteFile(dir.path() / page, "an older page");
        const ToolRun run = RunTool(dir.path(), {"-q"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        if (c.count == 0) {
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(ReadWhole(dir.path() / page), "an older page");
        } else {
            EXPECT_EQ(run.out, page + " " + Numbers(c.count) + "\n");
            EXPECT_EQ(ReadWhole(dir.path() / page), LibraryPage(dir.path() / c.name));
        }
        std::vector<std::string> files = {c.name, page};
        std::sort(files.begin(), files.end());
        EXPECT_EQ(ListFiles(dir.path()), files);
    }
}

}  // namespace
