// qxmltohtml: converts Q-ARN XML question lists into HTML pages.
//
// Expands the input pattern, loads every matching file as a question list and
// writes one HTML page per file that yields questions. Standard output carries
// the logo line and one line per written page; problems with single files go
// to standard error and make the exit status 1 at the end of the run.

#include <wx/cmdline.h>
#include <wx/init.h>
#include <wx/string.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "dirsearch.h"
#include "questionlist.h"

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
    {wxCMD_LINE_SWITCH, "c", "clobber", "clobber output files if they exist [default: off]", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, "i", "input", "input file (wildcards ok)", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, "o", "output", "output file (optional) [ignored if -i has wildcards makes *.zip]",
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

// Converts one input file. Returns false when something about it went wrong
// that the user must hear of (malformed XML, a page that could not be written).
bool ConvertFile(const std::string& input, const dirsearch::Matches& matches) {
    const std::string page = outputName.empty() ? PageNameFor(input) : outputName;
    std::ofstream out;
    QuestionList list;
    int errorLine = 0;
    const unsigned count = list.Load(input, 1, &errorLine);
    bool ok = true;
    if (errorLine != 0) {
        std::cerr << "Warning: " << input << " line " << errorLine
                  << ": malformed XML; the questions after this point were not read." << std::endl;
        ok = false;
    }
    if (count == 0) return ok;

    std::cout << page << " " << std::flush;
    if (matches.Holds(page)) {
        std::cout << std::endl;
        std::cerr << "Output File Error: " << page << " is one of the input files; it was not written." << std::endl;
        return false;
    }
    out.open(page, std::ios::out | std::ios::trunc);
    if (!out.is_open()) {
        std::cout << std::endl;
        std::cerr << "Output File Error: cannot open " << page << " for writing." << std::endl;
        return false;
    }
    list.WriteHtml(out, 1);
    out.close();
    std::cout << std::endl;
    if (out.fail()) {
        std::cerr << "Output File Error: writing " << page << " failed." << std::endl;
        return false;
    }
    return ok;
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
    if (!quiet) std::cout << text;
}

int main(int argc, char** argv) {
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
        std::cout << "Input File Error: No input Q-ARN .xml files found.\nExiting.\n" << std::flush;
        std::exit(1);
    }

    bool allWell = true;
    for (const std::string& input : matches.names) {
        if (!ConvertFile(input, matches)) allWell = false;
    }

    wxUninitialize();
    return allWell ? 0 : 1;
}
