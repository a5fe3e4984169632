// Readers of the foreign question files: plain text split into questions
// ("Text RQ"), a whole HTML file as one question, Blackboard question pools,
// WebCT quizzes whose questions are QTI items, and the resource entry of an
// IMS content-package manifest.
//
// None of them fills an answer key, choices or a solution: each produces
// ready-made question pages, which the question list stores as the question
// pages of new questions.
#pragma once

#include <cstddef>
#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "questionlist.h"
#include "xmlstream.h"

// Replaces, in one left-to-right pass, every "&amp;" by "&"; the result is
// not scanned again, so "&amp;amp;" becomes "&amp;".
void UnescapeAmpersands(std::string& text);

// Opens the manifest at `path` and copies the attributes "file", "type",
// "baseurl", "identifier" and "href" of the first resource element of the
// manifest's first resources element into the five strings (each empty when
// absent). False when the file cannot be opened or holds no such element.
// The references are returned as text; nothing they name is opened here.
bool ReadManifest(std::string path, std::string* file, std::string* type, std::string* baseurl,
                  std::string* identifier, std::string* href);

namespace readers {

// Receives one ready-made question page and returns the number of questions
// the list holds afterwards.
using PageSink = std::function<std::size_t(std::string page)>;

// Text RQ: every line of the file with a line feed after it, split at each
// "><"; every part before the last "><" becomes one page wrapped in
// "<pre>" and "</pre>", the rest is dropped.
std::vector<std::string> TextRqPages(std::istream& in);

// HTML: the lines of the file joined by line feeds (a line end of any kind
// becomes a line feed); an empty file gives an empty page.
std::string HtmlPage(std::istream& in);

// The page of a Blackboard or WebCT question: the body as a heading and one
// line per lettered choice whose text is not empty. Texts go in unescaped.
std::string ChoicePage(const std::string& body, const std::vector<std::string>& choices);

// The walk's rule for one Blackboard element whose start tag was just read
// (`name` already upper-cased): a question element is read to its end tag and
// its page handed to `sink`; "POOL" is entered; anything else is skipped.
void ReadBlackboardElement(XmlInputStream& in, const std::string& name, const PageSink& sink);

// The walk's rule for one WebCT element whose start tag was just read: the
// quiz's container is read to its end tag, each qualifying item's page handed
// to `sink`, with the progress lines written to `console`.
void ReadWebctElement(XmlInputStream& in, const PageSink& sink, std::ostream& console);

// The list-level readers used by QuestionList::Load.

// A sink that appends each page to the list as the question page of a new
// question.
PageSink AppendTo(QuestionList& list);

// Text RQ: when the file is read, the list's questions are replaced by the
// file's pages; when it cannot be opened or read, the list is unchanged and
// the problem says why.
LoadProblem LoadTextRq(const std::string& path, QuestionList& list);

// HTML: when the file is read, its page is appended as one more question.
LoadProblem LoadHtml(const std::string& path, QuestionList& list);

}  // namespace readers
