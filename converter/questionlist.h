// The question list: the questions of one question-list file and the settings
// of the list as a whole, with its HTML page writer and its loader.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

class QuestionList {
public:
    int format = 1;
    std::string label;
    int32_t defaultTime = 0;
    std::string comment;
    int mode = 0;

    // Loads the file at `path` in the given file format and returns the number
    // of questions in the list afterwards. When `errorLine` is given it
    // receives the line of the first XML syntax error, or 0 when there was
    // none.
    unsigned Load(std::string path, int format, int* errorLine = nullptr);

    // Writes the list's HTML page; `which` 1 takes the solution pages, any
    // other value the question pages.
    void WriteHtml(std::ostream& out, int which);
};
