// qxmltohtml: converts Q-ARN XML question lists into HTML pages.
//
// Expands the input pattern, reads every matching file as a question list and
// writes one HTML page per file that yields questions, question by question as
// the file is read. Standard output carries the logo line and one line per
// written page; problems with single files go to standard error and make the
// exit status 1 at the end of the run, after the other files were converted.

#include <wx/cmdline.h>
#include <wx/init.h>
#include <wx/string.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "dirsearch.h"
#include "pagefile.h"
#include "questionlist.h"
#include "signalguard.h"

std::string inputPattern = "*.xml";
std::string outputName = "";
bool quiet = false;
bool clobber = false;

namespace {

const char* const kToolTitle = "Q-ARN - qxmltohtml";
const char* const kMajorVersion = "2.4";
const char* const kMinorVersion = "5";
const char* const kDescription = "Converts Q-ARN XML question files to a single HTML page.";

const wxCmdLineEntryDesc kOptions[] = {
    {wxCMD_LINE_SWITCH, "q", "quiet", "be quiet", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_SWITCH, "h", "help", "show help (what you are reading now)", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_SWITCH, "c", "clobber", "accepted; an existing output file is always replaced", wxCMD_LINE_VAL_STRING,
     0},
    {wxCMD_LINE_OPTION, "i", "input", "input file (wildcards ok)", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, "o", "output", "output file (optional); with several inputs, each page replaces the one before",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0},
};

// The command-line parser converts narrow arguments by the C library's
// character set, which turns any byte above 0x7F into an empty argument.
// Arguments are therefore handed over byte for byte as Latin-1 characters,
// and option values are narrowed back the same way, so file names keep every
// byte whatever their encoding.
std::wstring Latin1Widen(const char* text) {
    std::wstring wide;
    for (const char* p = text; *p; ++p) wide += static_cast<wchar_t>(static_cast<unsigned char>(*p));
    return wide;
}

std::string Latin1Narrow(const wxString& text) {
    std::string narrow;
    for (wxUniChar c : text) {
        const wxUint32 code = c.GetValue();
        narrow += code < 0x100 ? static_cast<char>(code) : '?';
    }
    return narrow;
}

// The page name for an input: the input with the last extension of its file
// name replaced by ".html". The directory part is kept, so that the page is
// written beside its input, and a dot in a directory name is not taken as an
// extension.
std::string PageNameFor(const std::string& input) {
    const std::string::size_type slash = input.rfind('/');
    const std::string::size_type nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::string::size_type dot = input.rfind('.');
    const bool hasExtension = dot != std::string::npos && dot >= nameStart;
    return input.substr(0, hasExtension ? dot : input.size()) + ".html";
}

// Writes the questions of one list into its page as the walk completes them:
// each question's solution page goes into the page's temporary file at once,
// and the question's storage is reused for the next one. The page is opened
// at the first question, so a file that yields none touches no folder.
class PageWriter : public QuestionReceiver {
public:
    explicit PageWriter(PageFile& page) : page_(page) {}

    void Take(Question& question) override {
        if (!started_) {
            started_ = true;
            opened_ = page_.Open();
            page_.Write(kPageHead);
        }
        ++count_;
        // A page that cannot be written is not rendered in vain.
        if (!opened_) return;
        question.RenderSolutionHtml();
        block_ = "<b>Question ";
        block_ += std::to_string(count_);
        block_ += "</b><p>\n";
        page_.Write(block_);
        page_.Write(question.solutionHtml);
        page_.Write("<p><hr><p>\n");
    }
    // The list starts over: the questions written so far are dropped.
    void Emptied() override {
        count_ = 0;
        if (started_) page_.Truncate(kPageHead.size());
    }
    // Ends the page.
    void Finish() { page_.Write("</body></html>\n"); }

    unsigned count() const { return count_; }
    // Whether the page could be opened; known once a question was taken.
    bool opened() const { return opened_; }

private:
    static constexpr std::string_view kPageHead = "<html><body>\n";
    PageFile& page_;
    bool started_ = false;
    bool opened_ = false;
    unsigned count_ = 0;
    std::string block_;
};

// The system's reason for an error number, as a sentence's end.
std::string Reason(int error) { return std::string(": ") + std::strerror(error) + "."; }

// Standard output. Every write to it goes through Print, EndLine or
// FlushConsole, which keep the reason of the first one that failed (a full
// disk, a file-size limit) for the end of the run; the conversions go on
// meanwhile.
int consoleError = 0;

void NoteConsoleFailure() {
    if (consoleError == 0 && !std::cout) consoleError = errno != 0 ? errno : EIO;
}

void Print(std::string_view text) {
    std::cout << text;
    NoteConsoleFailure();
}

void EndLine() {
    std::cout << std::endl;
    NoteConsoleFailure();
}

void FlushConsole() {
    std::cout.flush();
    NoteConsoleFailure();
}

// Whether everything written to standard output got there; says why not on
// standard error otherwise.
bool ConsoleWritten() {
    FlushConsole();
    if (consoleError == 0) return true;
    std::cerr << "Output Error: writing standard output failed" << Reason(consoleError) << std::endl;
    return false;
}

// The console line of a written page: its name and a blank, then "[k]" for
// each of its `count` questions.
void PrintPageName(const std::string& page) {
    Print(page);
    Print(" ");
}

void PrintQuestionNumbers(unsigned count) {
    std::string numbers;
    for (unsigned k = 1; k <= count; ++k) {
        numbers += '[';
        numbers += std::to_string(k);
        numbers += ']';
        if (numbers.size() >= 64 * 1024) {
            Print(numbers);
            numbers.clear();
        }
    }
    Print(numbers);
    EndLine();
}

// Converts one input file. Returns false when something about it went wrong
// that the user must hear of (a file that cannot be read, malformed XML, a
// page that could not be written). The page replaces an earlier one only
// when it was written whole; the console shows the file's lines once the
// file is finished.
bool ConvertFile(const std::string& input, const dirsearch::Matches& matches) {
    const std::string page = outputName.empty() ? PageNameFor(input) : outputName;
    PageFile file(page);
    file.OnWaiting([&page] { std::cerr << "Waiting for " << page << ": another program is writing it." << std::endl; });
    PageWriter writer(file);
    QuestionList list;
    const LoadProblem problem = QuestionList::WalkFile(input, list, writer);

    switch (problem.kind) {
        case LoadProblem::CANNOT_OPEN:
            std::cerr << "Input File Error: cannot open " << input << Reason(problem.error) << std::endl;
            return false;
        case LoadProblem::READ_FAILED:
            std::cerr << "Input File Error: reading " << input << " failed" << Reason(problem.error) << std::endl;
            return false;
        default: break;
    }
    bool ok = true;
    if (problem.kind == LoadProblem::MALFORMED || problem.kind == LoadProblem::TOO_LARGE) {
        std::cerr << "Warning: " << input << " line " << problem.line << ": "
                  << (problem.kind == LoadProblem::MALFORMED ? "malformed XML"
                                                             : "the document exceeds the size limit")
                  << "; the questions after this point were not read." << std::endl;
        ok = false;
    }
    const unsigned count = writer.count();
    if (count == 0) return ok;

    // (A name that did not exist when the page was opened is no input; the
    // regular file it led to was looked at then.)
    const struct stat* earlier = file.earlierPage();
    if (file.existed() && (earlier ? matches.Holds(*earlier) : matches.Holds(page))) {
        PrintPageName(page);
        EndLine();
        std::cerr << "Output File Error: " << page << " is one of the input files; it was not written." << std::endl;
        return false;
    }
    // The console line of a page that cannot be opened ends after its name.
    auto cannotOpen = [&page](const PageFile::Error& error) {
        EndLine();
        if (error.step == PageFile::Step::Temporary)
            std::cerr << "Output File Error: cannot make a temporary file for " << page << " in " << error.folder
                      << Reason(error.code) << std::endl;
        else
            std::cerr << "Output File Error: cannot open " << page << " for writing" << Reason(error.code)
                      << std::endl;
        return false;
    };
    if (!writer.opened()) {
        PrintPageName(page);
        return cannotOpen(file.error());
    }
    writer.Finish();
    // A page written through to a device or pipe (-o /dev/stdout) follows
    // its name on the console, as it always has; a page in a file is put in
    // place before anything of its line is printed, so a console that goes
    // away cannot stop it half-written.
    if (file.writesThrough()) {
        PrintPageName(page);
        FlushConsole();
    }
    const bool committed = file.Commit();
    if (!file.writesThrough()) PrintPageName(page);
    if (committed) {
        PrintQuestionNumbers(count);
        return ok;
    }
    if (file.error().step == PageFile::Step::Open) return cannotOpen(file.error());
    if (file.error().step == PageFile::Step::Held) {
        EndLine();
        const long seconds = file.error().heldFor;
        std::cerr << "Output File Error: another program has held " << page << " for " << seconds
                  << (seconds == 1 ? " second" : " seconds") << "; it was not written." << std::endl;
        return false;
    }
    PrintQuestionNumbers(count);
    std::cerr << "Output File Error: writing " << page << " failed" << Reason(file.error().code) << std::endl;
    return false;
}

// Converts one input file; anything thrown while doing so (memory exhausted)
// is reported and ends that file alone, leaving no page for it.
bool ConvertFileGuarded(const std::string& input, const dirsearch::Matches& matches) {
    try {
        return ConvertFile(input, matches);
    } catch (const std::bad_alloc&) {
        std::cerr << "Input File Error: converting " << input << " failed: out of memory." << std::endl;
    } catch (const std::exception& e) {
        std::cerr << "Input File Error: converting " << input << " failed: " << e.what() << "." << std::endl;
    }
    return false;
}

// Standard input, output and error that the program was started without
// ("<&-", ">&-", "2>&-") are given /dev/null, opened for reading only,
// before anything else is opened: a list or a page that took one of their
// numbers would receive the console's lines. Writing to such a standard
// output fails as writing to a closed one does ("Bad file descriptor").
void TakeClosedStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        // The lowest free number is `fd`, those below it being taken; where
        // there is no /dev/null, the root folder, which takes no writes
        // either.
        if (::open("/dev/null", O_RDONLY) < 0) ::open("/", O_PATH | O_DIRECTORY);
    }
}

}  // namespace

std::string BuildYear() {
    const std::string date = __DATE__;
    return date.substr(date.rfind(' ') + 1);
}

std::string CopyrightText() {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "Copyright (c) Q-ARN %s", BuildYear().c_str());
    return buffer;
}

void PrintUnlessQuiet(std::string text) {
    if (!quiet) Print(text);
}

int main(int argc, char** argv) {
    TakeClosedStandardDescriptors();
    // Before anything is written: a signal removes a page's temporary file,
    // and a file-size limit fails a write instead of ending the program.
    signalguard::Install();
    std::vector<std::wstring> wideArgs;
    for (int i = 0; i < argc; ++i) wideArgs.push_back(Latin1Widen(argv[i]));
    std::vector<wxChar*> wideArgv;
    for (std::wstring& arg : wideArgs) wideArgv.push_back(&arg[0]);
    wideArgv.push_back(nullptr);

    if (!wxInitialize(argc, wideArgv.data())) {
        std::fputs("Failed to initialize the wxWindows library, aborting.\n", stderr);
        std::exit(1);
    }

    wxCmdLineParser parser;
    parser.SetCmdLine(argc, wideArgv.data());
    parser.SetDesc(kOptions);

    const wxString logoLine =
        wxString::Format("%s v %s.%s %s", kToolTitle, kMajorVersion, kMinorVersion, CopyrightText());
    parser.SetLogo(wxString::Format("%s\n%s", logoLine, kDescription));

    const int parsed = parser.Parse(true);
    if (parsed == -1) std::exit(0);
    if (parsed != 0) std::exit(1);
    if (parser.Found("h")) {
        parser.Usage();
        std::exit(0);
    }
    quiet = parser.Found("q");
    clobber = parser.Found("c");
    PrintUnlessQuiet(Latin1Narrow(logoLine) + "\n");

    wxString value;
    if (parser.Found("i", &value)) inputPattern = Latin1Narrow(value);
    if (parser.Found("o", &value)) outputName = Latin1Narrow(value);

    const dirsearch::Matches matches = dirsearch::FindFiles(inputPattern);
    if (matches.names.empty()) {
        Print("Input File Error: No input Q-ARN .xml files found.\nExiting.\n");
        ConsoleWritten();
        std::exit(1);
    }

    bool allWell = true;
    for (const std::string& input : matches.names) {
        if (!ConvertFileGuarded(input, matches)) allWell = false;
    }

    if (!ConsoleWritten()) allWell = false;
    wxUninitialize();
    return allWell ? 0 : 1;
}
