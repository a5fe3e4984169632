/*
 * Looks values, key texts and display texts up in an enumeration table by a linear scan in table
 * order, so the first of any duplicate entries wins. A value or text outside the table gives -1,
 * an empty text or 0, or falls back to the first entry.
 */
#include "enums.h"

namespace en {

int IndexOf(Table t, int32_t value) {
    for (std::size_t i = 0; i < t.size; ++i)
        if (t.entries[i].value == value) return static_cast<int>(i);
    return -1;
}

std::string DisplayTextOf(Table t, int32_t value) {
    int i = IndexOf(t, value);
    return i < 0 ? std::string() : std::string(t.entries[i].display);
}

int32_t FromKey(Table t, const std::string& key) {
    for (std::size_t i = 0; i < t.size; ++i)
        if (key == t.entries[i].key) return t.entries[i].value;
    // A key that matches no entry gives the table's first value, for example QT_MULTIPLE_CHOICE
    // for QuestionType.
    return t.entries[0].value;
}

std::string ToKey(Table t, int32_t value) {
    int i = IndexOf(t, value);
    return t.entries[i < 0 ? 0 : i].key;
}

int Names(Table t, std::vector<std::string>* list) {
    if (list != nullptr)
        for (std::size_t i = 0; i < t.size; ++i) list->push_back(t.entries[i].display);
    return static_cast<int>(t.size);
}

// For MaxChanges, 9999 gives 9999 and 10 gives 0.
int32_t NumberOf(Table t, int32_t value) { return IndexOf(t, value) < 0 ? 0 : value; }

int IndexOfDisplayText(Table t, const std::string& text) {
    for (std::size_t i = 0; i < t.size; ++i)
        if (text == t.entries[i].display) return static_cast<int>(i);
    return -1;
}

bool ValueAt(Table t, int index, int32_t& value) {
    if (index < 0 || static_cast<std::size_t>(index) >= t.size) return false;
    value = t.entries[index].value;
    return true;
}

}  // namespace en
