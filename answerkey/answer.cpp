// The answer key record: construction, copy, comparison, its two parts.
#include "answer.h"

#include <utility>

_Answer::_Answer() {
    SetDefaultCorrectGains(CorrectGains);
    SetDefaultIncorrectGains(IncorrectGains);
}

// Delegating to the default constructor first fills both gain maps; the assignment then overwrites
// the options part, the histogram part and every own field, gains included.
_Answer::_Answer(const _Answer& other) : _Answer() { *this = other; }

_Answer& _Answer::operator=(const _Answer& other) {
    return ak::CopyForm(*this, other);
}

// Each base is moved from its own slice of other; MoveOwnFields then takes the own fields and
// leaves the parts alone.
_Answer::_Answer(_Answer&& other) noexcept
    : _OptQuestion(std::move(other)), _Histogram(std::move(other)) {
    ak::MoveOwnFields(*this, other);
}

_Answer& _Answer::operator=(_Answer&& other) noexcept {
    return ak::MoveForm(*this, other);
}

_Answer::~_Answer() = default;

// Clearing first drops any other level; the multiplier rises with confidence: LOW 1.0, MEDIUM 1.5,
// HIGH 2.0.
void _Answer::SetDefaultCorrectGains(GainMap& gains) {
    gains.clear();
    gains[LOW] = 1.0f;
    gains[MEDIUM] = 1.5f;
    gains[HIGH] = 2.0f;
}

// The incorrect multiplier falls with confidence instead, LOW 2.0 down to HIGH 1.0.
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

// The bytes are copied whole and the result is always true.
bool _Answer::SetScreenShot(const std::vector<char>& bytes) {
    ScreenShot = bytes;
    return true;
}
