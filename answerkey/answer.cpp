// The answer key record: construction, copy, comparison and the output-style
// texts.
#include "answer.h"

#include "fieldlist.h"

namespace {

struct StyleText {
    const char* key;
    const char* display;
};

// Indexed by value.
constexpr StyleText kStyles[] = {
    {"OS_FULL", "Full"},
    {"OS_CORRECTONLY", "Correct Only"},
    {"OS_CORRECTNOPOINTS", "Correct No Points"},
    {"OS_DEBUG", "DEBUG"},
};
constexpr int kStyleCount = static_cast<int>(sizeof(kStyles) / sizeof(kStyles[0]));

}  // namespace

int OutputStyleIndex(int value) { return value >= 0 && value < kStyleCount ? value : -1; }

std::string OutputStyleDisplayText(int value) {
    return OutputStyleIndex(value) < 0 ? std::string() : kStyles[value].display;
}

int OutputStyleFromKey(const std::string& key) {
    for (int v = 0; v < kStyleCount; ++v)
        if (key == kStyles[v].key) return v;
    return OS_FULL;
}

std::string OutputStyleToKey(int value) {
    return kStyles[OutputStyleIndex(value) < 0 ? OS_FULL : value].key;
}

int OutputStyleNames(std::vector<std::string>* list) {
    if (list)
        for (const StyleText& s : kStyles) list->push_back(s.display);
    return kStyleCount;
}

_Answer::_Answer() {
    SetDefaultCorrectGains(CorrectGains);
    SetDefaultIncorrectGains(IncorrectGains);
}

_Answer::_Answer(const _Answer& other) : _Answer() { *this = other; }

_Answer& _Answer::operator=(const _Answer& other) {
    if (this == &other) return *this;
    this->_OptQuestion::Assign(other);
    this->_Histogram::Assign(other);
    ak::CopyFields(*this, other, OwnFields());
    return *this;
}

_Answer::~_Answer() = default;

void _Answer::SetDefaultCorrectGains(GainMap& gains) {
    gains.clear();
    gains[LOW] = 1.0f;
    gains[MEDIUM] = 1.5f;
    gains[HIGH] = 2.0f;
}

void _Answer::SetDefaultIncorrectGains(GainMap& gains) {
    gains.clear();
    gains[LOW] = 2.0f;
    gains[MEDIUM] = 1.5f;
    gains[HIGH] = 1.0f;
}

_OptQuestion& _Answer::SetOptQuestion(const _OptQuestion& options) {
    return this->_OptQuestion::Assign(options);
}

void _Answer::SetOptQuestionAndReset(const _OptQuestion& options) {
    SetOptQuestion(options);
    ResetPoints();
}

void _Answer::SetHistogram(const _Histogram& histogram) {
    this->_Histogram::Assign(histogram);
    SyncHistogramFlags();
}

bool _Answer::SetScreenShot(const std::vector<char>& bytes) {
    ScreenShot = bytes;
    return true;
}

bool operator==(const _Answer& a, const _Answer& b) {
    return static_cast<const _OptQuestion&>(a) == static_cast<const _OptQuestion&>(b) &&
           static_cast<const _Histogram&>(a) == static_cast<const _Histogram&>(b) &&
           ak::EqualFields(a, b, _Answer::OwnFields());
}
