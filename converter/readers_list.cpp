// The foreign readers' side of the question list: pages become questions.
#include <fstream>
#include <utility>

#include "question.h"
#include "questionlist.h"
#include "readers.h"

namespace readers {

PageSink AppendTo(QuestionList& list) {
    return [&list](std::string page) {
        Question question;
        question.SetQuestionHtml(page);
        list.questions.push_back(std::move(question));
        return list.questions.size();
    };
}

void LoadTextRq(const std::string& path, QuestionList& list) {
    std::ifstream in(path);
    if (!in.is_open()) return;
    std::vector<std::string> pages = TextRqPages(in);
    in.close();
    list.questions.clear();
    const PageSink append = AppendTo(list);
    for (std::string& page : pages) append(std::move(page));
}

void LoadHtml(const std::string& path, QuestionList& list) {
    std::ifstream in(path);
    if (!in.is_open()) return;
    std::string page = HtmlPage(in);
    in.close();
    AppendTo(list)(std::move(page));
}

}  // namespace readers
