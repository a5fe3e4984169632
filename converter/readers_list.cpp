// The foreign readers' side of the question list: pages become questions.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>
#include <utility>

#include "question.h"
#include "questionlist.h"
#include "readers.h"

namespace readers {
namespace {

// Reads the whole file at `path` into `bytes`. A file that cannot be opened,
// or whose reading fails (a directory, a device error), gives the problem
// with the system's error number, and `bytes` is then of no use.
LoadProblem ReadWholeFile(const std::string& path, std::string& bytes) {
    LoadProblem problem;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        problem.kind = LoadProblem::CANNOT_OPEN;
        problem.error = errno;
        return problem;
    }
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            bytes.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            problem.kind = LoadProblem::READ_FAILED;
            problem.error = errno;
            break;
        }
    }
    ::close(fd);
    return problem;
}

}  // namespace

PageSink AppendTo(QuestionList& list) {
    return [&list](std::string page) {
        Question question;
        question.SetQuestionHtml(page);
        list.questions.push_back(std::move(question));
        return list.questions.size();
    };
}

LoadProblem LoadTextRq(const std::string& path, QuestionList& list) {
    std::string bytes;
    const LoadProblem problem = ReadWholeFile(path, bytes);
    if (problem.kind != LoadProblem::NONE) return problem;
    std::istringstream in(std::move(bytes));
    std::vector<std::string> pages = TextRqPages(in);
    list.questions.clear();
    const PageSink append = AppendTo(list);
    for (std::string& page : pages) append(std::move(page));
    return problem;
}

LoadProblem LoadHtml(const std::string& path, QuestionList& list) {
    std::string bytes;
    const LoadProblem problem = ReadWholeFile(path, bytes);
    if (problem.kind != LoadProblem::NONE) return problem;
    std::istringstream in(std::move(bytes));
    AppendTo(list)(HtmlPage(in));
    return problem;
}

}  // namespace readers
