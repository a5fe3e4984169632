// The line-based readers: Text RQ and HTML files.
#include "readers.h"

#include "strutil.h"

namespace readers {
namespace {

// Every line of the stream, each followed by `separator` (possibly empty),
// reading until the stream reports its end. As with a reading loop that
// tests for the end of the file before each line, a file whose last line has
// a line end contributes one further, empty line.
std::string JoinLines(std::istream& in, const std::string& separator) {
    std::string text;
    std::string line;
    while (in.good()) {
        GetLineAnyEnding(in, line);
        if (in.bad()) break;
        text += line;
        text += separator;
    }
    return text;
}

}  // namespace

std::vector<std::string> TextRqPages(std::istream& in) {
    const std::string text = JoinLines(in, "\n");
    std::vector<std::string> pages;
    static const std::string kSplit = "><";
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(kSplit, start)) != std::string::npos; start = at + kSplit.size())
        pages.push_back("<pre>" + text.substr(start, at - start) + "</pre>");
    return pages;
}

std::string HtmlPage(std::istream& in) {
    // Lines are joined by line feeds: markup or words split over two lines
    // must not run together. The further, empty line of a file whose last
    // line has a line end gives the page its final line feed, so the page is
    // the file's text with every line end made a line feed.
    std::string text = JoinLines(in, "\n");
    if (!text.empty()) text.pop_back();  // the line feed after the last line
    return text;
}

}  // namespace readers
