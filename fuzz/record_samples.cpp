/*
 * Collects sample records from the source tree. SampleLists loads each XML file as a question
 * list. SampleKeys reads each stored .bin key, then adds the answer of every question in those
 * lists.
 */
#include "record_samples.h"

namespace fuzz {

std::vector<QuestionList> SampleLists() {
    std::vector<QuestionList> lists;
    for (const std::string& path : SourceFiles({".xml"})) {
        QuestionList list;
        // A list is kept only when Load reports a positive count.
        if (list.Load(path, QARN_XML) > 0) lists.push_back(list);
    }
    return lists;
}

std::vector<_Answer> SampleKeys() {
    std::vector<_Answer> keys;
    for (const std::string& path : SourceFiles({".bin"})) {
        _Answer key;
        if (ReadStoredRecord(path, key)) keys.push_back(key);
    }
    for (const QuestionList& list : SampleLists()) {
        for (const Question& question : list.questions) keys.push_back(question.answer);
    }
    return keys;
}

}  // namespace fuzz
