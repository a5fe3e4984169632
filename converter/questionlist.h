// The question list: the questions of one question-list file and the settings
// of the list as a whole, with its HTML page writer and its loader.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "accessors.h"
#include "binio.h"
#include "enums.h"
#include "fieldeq.h"
#include "optquestion.h"
#include "question.h"

class XmlInputStream;

// The format of a question-list file.
#define QX_ENUM_FileFormat(X, A)                              \
    X(A, RQ_TEXT, RqText, 0, "Text RQ")                       \
    X(A, QARN_XML, QarnXml, 1, "Q-ARN XML")                   \
    X(A, BLACKBOARD_XML, BlackboardXml, 2, "BlackBoard XML")  \
    X(A, HTML, Html, 3, "HTML")                               \
    X(A, WEBCT_QUIZ, WebctQuiz, 4, "WebCT Quiz")
QX_ENUMERATION(FileFormat)

// The mode of a list.
#define QX_ENUM_ListMode(X, A)                  \
    X(A, MANUAL, Manual, 0, "Manual")           \
    X(A, CONTINUOUS, Continuous, 1, "Continuous")
QX_ENUMERATION(ListMode)

// Which page of a question: the page selector of QuestionList::WriteHtml.
#define QX_ENUM_QuestionOrSolution(X, A)        \
    X(A, QUESTION, Question, 0, "Question")     \
    X(A, SOLUTION, Solution, 1, "Solution")
QX_ENUMERATION(QuestionOrSolution)

class StringListDocument;  // the older document form (stringlistdocument.h)

// What kept a load from reading its whole file.
struct LoadProblem {
    enum Kind {
        NONE,
        CANNOT_OPEN,  // the file could not be opened
        READ_FAILED,  // reading the file failed
        MALFORMED,    // an XML syntax error, at `line`
        TOO_LARGE,    // the document exceeds the reader's size limits, at `line`
    };
    Kind kind = NONE;
    int line = 0;   // MALFORMED, TOO_LARGE: the line of the fault, at least 1
    int error = 0;  // CANNOT_OPEN, READ_FAILED: the system's error number
};

// Receives the questions of an own-format document one by one, as the walk
// completes them (QuestionList::WalkXml).
class QuestionReceiver {
public:
    virtual ~QuestionReceiver() = default;
    // A question whose end tag has been read: texts, settings and choices
    // set, choices not yet registered with the answer key, pages not rendered
    // (RenderHtml or RenderSolutionHtml do both). The receiver may move from
    // it; the walk reuses the object for the next question.
    virtual void Take(Question& question) = 0;
    // A "QUESTIONLIST" start tag was met: the questions taken so far no
    // longer belong to the list.
    virtual void Emptied() = 0;
};

class QuestionList {
public:
    std::vector<Question> questions;  // in file order
    int32_t format = QARN_XML;        // the format of the last load
    std::string label;
    _OptQuestion defaultOptions;      // the options every new question starts from
    int32_t defaultTime = 0;          // seconds, given to every new question
    std::string comment;
    int32_t mode = MANUAL;

    QX_NAMED_ENUM_FIELD(Format, format, FileFormat)
    QX_NAMED_FIELD(Label, label)
    QX_NAMED_FIELD(DefaultOptions, defaultOptions)
    QX_NAMED_FIELD(DefaultTime, defaultTime)
    QX_NAMED_FIELD(Comment, comment)
    QX_NAMED_ENUM_FIELD(Mode, mode, ListMode)

    // Loads the file at `path` in the given file format and returns the number
    // of questions in the list afterwards. A file that cannot be opened or
    // read, or holds no question, leaves the list as it was; an own-format
    // list element met in the file empties it. Questions completed before a
    // malformed spot are kept. When `errorLine` is given it receives the line
    // of the first XML syntax error (or size-limit stop) of the file, or 0.
    unsigned Load(std::string path, int format, int* errorLine = nullptr);
    // The same; `problem` receives what kept the load from the file's end.
    unsigned Load(std::string path, int format, LoadProblem& problem);

    // Fills `list` from an open XML stream according to `list.format`: walks
    // the start tags in document order, renders each question at its end tag
    // and appends it. Questions completed before a malformed spot are kept.
    static XmlInputStream& ReadXml(XmlInputStream& in, QuestionList& list);

    // The per-question walk of an own-format document open in `in`: each
    // "QUESTIONLIST" start tag sets the list's label, comment and mode and
    // tells `receiver` that the list was emptied; each question starts from
    // the list's default time and fresh default options (which the list
    // keeps) and goes to `receiver` at its end tag. The list's questions are
    // not touched. One question is held at a time, whatever the document's
    // size.
    static XmlInputStream& WalkXml(XmlInputStream& in, QuestionList& list, QuestionReceiver& receiver);
    // Opens the own-format file at `path`, walks it and reads it to its end;
    // returns what kept it from being read whole.
    static LoadProblem WalkFile(const std::string& path, QuestionList& list, QuestionReceiver& receiver);

    // Binary form: the tag 1, the questions as a count and their records, then
    // the list's settings with the options as their own record. The tag 0 is
    // the older string-list document, of which only the format is kept.
    static constexpr uint8_t kBinaryVersion = 1;
    using OlderForm = StringListDocument;
    template <class Self, class Ar>
    static void BinaryFields(Self& self, Ar& ar) {
        ar(self.questions)(self.format)(self.label)(self.defaultOptions)(self.defaultTime)(
            self.comment)(self.mode);
    }
    QX_BINARY_FORM_DECLARED()
    QX_EQUAL_BY_FIELDS(QuestionList, questions, format, label, defaultOptions, defaultTime, comment, mode)

    // Between the list and the older document form only the format travels;
    // reading a document as a list also sets the default time to 0.
    static void FromStringListDocument(const StringListDocument& doc, QuestionList& list);
    static void ToStringListDocument(const QuestionList& list, StringListDocument& doc);

    // Writes the list's HTML page to `out`; `which` 1 (SOLUTION) takes every
    // question's solution page, any other value its question page. Prints
    // "[k]" on standard output for question k.
    void WriteHtml(std::ostream& out, int which) const;
};

// Writes the number of questions, nothing else.
std::ostream& operator<<(std::ostream& out, const QuestionList& list);
