#include "questionlist.h"

unsigned QuestionList::Load(std::string /*path*/, int format, int* errorLine) {
    this->format = format;
    if (errorLine) *errorLine = 0;
    return 0;
}

void QuestionList::WriteHtml(std::ostream& out, int /*which*/) {
    out << "<html><body>" << std::endl;
    out << "</body></html>" << std::endl;
}
