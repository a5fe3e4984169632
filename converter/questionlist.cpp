#include "questionlist.h"

#include <iostream>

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
