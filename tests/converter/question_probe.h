// Test helper: what a question registered with its answer key.
#pragma once

#include <string>
#include <vector>

#include "question.h"

namespace testquestion {

// The texts of the answer key's allowed responses, in the key's order.
inline std::vector<std::string> AllowedResponseTexts(const Question& q) {
    std::vector<std::string> texts;
    for (const auto& r : q.answer.AllowedResponses) texts.push_back(r.Response);
    return texts;
}

}  // namespace testquestion
