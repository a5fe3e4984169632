// The question list: the questions of one question-list file and the settings
// of the list as a whole, with its HTML page writer and its loader.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "accessors.h"
#include "enums.h"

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

class QuestionList {
public:
    int32_t format = QARN_XML;  // the format of the last load
    std::string label;
    int32_t defaultTime = 0;    // seconds, given to every new question
    std::string comment;
    int32_t mode = MANUAL;

    QX_NAMED_ENUM_FIELD(Format, format, FileFormat)
    QX_NAMED_FIELD(Label, label)
    QX_NAMED_FIELD(DefaultTime, defaultTime)
    QX_NAMED_FIELD(Comment, comment)
    QX_NAMED_ENUM_FIELD(Mode, mode, ListMode)

    // Loads the file at `path` in the given file format and returns the number
    // of questions in the list afterwards. When `errorLine` is given it
    // receives the line of the first XML syntax error, or 0 when there was
    // none.
    unsigned Load(std::string path, int format, int* errorLine = nullptr);

    // Writes the list's HTML page; `which` 1 takes the solution pages, any
    // other value the question pages.
    void WriteHtml(std::ostream& out, int which);
};
