#include "questionlist.h"

#include <iostream>

bool operator==(const QuestionList& a, const QuestionList& b) {
    return a.questions == b.questions && a.format == b.format && a.label == b.label &&
           a.defaultOptions == b.defaultOptions && a.defaultTime == b.defaultTime && a.comment == b.comment &&
           a.mode == b.mode;
}

std::ostream& operator<<(std::ostream& out, const QuestionList& list) {
    return out << static_cast<unsigned>(list.questions.size());
}

void QuestionList::WriteHtml(std::ostream& out, int which) const {
    // Lines end in '\n' without a flush each: the page is flushed once, at
    // its end, instead of in one write per line.
    out << "<html><body>\n";
    unsigned number = 0;
    for (const Question& question : questions) {
        ++number;
        std::cout << '[' << number << ']';
        out << "<b>Question " << number << "</b><p>\n";
        out << (which == SOLUTION ? question.solutionHtml : question.questionHtml);
        out << "<p><hr><p>\n";
    }
    out << "</body></html>" << std::endl;
}
