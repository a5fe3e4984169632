// Sample records for the seeds of the record targets: each record in its
// default state, and the records the source tree's files hold: the answer
// keys stored under tests/data/answerkey/ (read by every form of the key
// that reads them), and the question lists of the XML files under
// tests/data/ and examples/ with their questions, choices and keys, and the
// keys' options, allowed responses, histograms and rows.
#pragma once

#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

#include "answer.h"
#include "fuzz_support.h"
#include "questionlist.h"

namespace fuzz {

// The lists of the XML files that load with at least one question.
std::vector<QuestionList> SampleLists();

// The answer keys of those lists and of the stored key files.
std::vector<_Answer> SampleKeys();

template <class R>
bool ReadStoredRecord(const std::string& path, R& rec) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    const bool ok = rec.ReadFile(file);
    std::fclose(file);
    return ok;
}

template <class R>
std::vector<R> Samples() {
    std::vector<R> out(1);
    if constexpr (std::is_base_of_v<_OptQuestion, R> && std::is_base_of_v<_Histogram, R>) {
        for (const std::string& path : SourceFiles({".bin"})) {
            R key;
            if (ReadStoredRecord(path, key)) out.push_back(key);
        }
    }
    for (const QuestionList& list : SampleLists()) {
        if constexpr (std::is_same_v<R, QuestionList>) out.push_back(list);
        for (const Question& question : list.questions) {
            if constexpr (std::is_same_v<R, Question>) out.push_back(question);
            for (const auto& choice : question.choices) {
                if constexpr (std::is_same_v<R, AnswerChoice>) out.push_back(choice.second);
            }
        }
    }
    for (const _Answer& key : SampleKeys()) {
        if constexpr (std::is_same_v<R, _Answer>) out.push_back(key);
        if constexpr (std::is_same_v<R, _OptQuestion>) out.push_back(key.GetOptQuestion());
        if constexpr (std::is_same_v<R, _Histogram>) out.push_back(key.GetHistogram());
        if constexpr (std::is_same_v<R, _AllowedResponse>) {
            for (const _AllowedResponse& response : key.AllowedResponses) out.push_back(response);
        }
        if constexpr (std::is_same_v<R, _HistogramData>) {
            for (const auto& row : key.Data) out.push_back(row.second);
        }
    }
    return out;
}

}  // namespace fuzz
