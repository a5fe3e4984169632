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
    // of questions in the list afterwards. A file that cannot be opened, or
    // holds no question, leaves the list as it was. When `errorLine` is given
    // it receives the line of the first XML syntax error of the file, or 0
    // when there was none.
    unsigned Load(std::string path, int format, int* errorLine = nullptr);

    // Fills `list` from an open XML stream according to `list.format`: walks
    // the start tags in document order, renders each question at its end tag
    // and appends it. Questions completed before a malformed spot are kept.
    static XmlInputStream& ReadXml(XmlInputStream& in, QuestionList& list);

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
