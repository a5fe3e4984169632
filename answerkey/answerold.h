// The older stored forms of the answer key, versions 0 to 7. Each holds,
// writes and reads its own form; reading an older version goes through the
// form before it and converts upward with Upgrade. Downgrade carries a record
// one form down. The fields, their types and defaults are those of the table
// in answerform.h; each form lists the ones it holds.
#pragma once

#include "answerform.h"

// Form 0: points per response, no correctness flags.
class _AnswerV0 : public _OptQuestion {
public:
    QX_ANSWER_FORM(_AnswerV0, 0, void, OutputStyleV0,
                   Graded, CorrectPoints, IncorrectPoints, Ignore, Points,
                   ClassKey, QuestionNumber, OutputStyle)
};

// Form 1: form 0 and the correctness of each response.
class _AnswerV1 : public _OptQuestion {
public:
    QX_ANSWER_FORM(_AnswerV1, 1, _AnswerV0, OutputStyleV0,
                   Graded, CorrectPoints, IncorrectPoints, Ignore, Points, CorrectFlags,
                   ClassKey, QuestionNumber, OutputStyle)
};

// Form 2: form 1 with points coupled to the correctness.
class _AnswerV2 : public _OptQuestion {
public:
    QX_ANSWER_FORM(_AnswerV2, 2, _AnswerV1, OutputStyleV0,
                   Coupled, Graded, CorrectPoints, IncorrectPoints, Ignore, Points, CorrectFlags,
                   ClassKey, QuestionNumber, OutputStyle)
};

// Form 3: form 2 with the histogram of the responses received.
class _AnswerV3 : public _OptQuestion, public _Histogram {
public:
    QX_ANSWER_FORM(_AnswerV3, 3, _AnswerV2, OutputStyleV0,
                   Coupled, Graded, CorrectPoints, IncorrectPoints, Ignore, Points, CorrectFlags,
                   ClassKey, QuestionNumber, OutputStyle)
};

// Form 4: form 3 with gains by the respondent's confidence.
class _AnswerV4 : public _OptQuestion, public _Histogram {
public:
    QX_ANSWER_FORM(_AnswerV4, 4, _AnswerV3, OutputStyleV0,
                   Coupled, Graded, CorrectPoints, IncorrectPoints, Ignore, Points, CorrectFlags,
                   ClassKey, QuestionNumber, OutputStyle,
                   IgnoreConfidence, CorrectGains, IncorrectGains)
    QX_ANSWER_READ_ATTRIBUTES
};

// Form 5: form 4 with a screen shot and the debug output style.
class _AnswerV5 : public _OptQuestion, public _Histogram {
public:
    QX_ANSWER_FORM(_AnswerV5, 5, _AnswerV4, OutputStyle,
                   Coupled, Graded, CorrectPoints, IncorrectPoints, Ignore, Points, CorrectFlags,
                   ClassKey, QuestionNumber, OutputStyle,
                   IgnoreConfidence, CorrectGains, IncorrectGains, ScreenShot)
    QX_ANSWER_READ_ATTRIBUTES
};

// Form 6: form 5 with one numeric tolerance for the whole key.
class _AnswerV6 : public _OptQuestion, public _Histogram {
public:
    QX_ANSWER_FORM(_AnswerV6, 6, _AnswerV5, OutputStyle,
                   Coupled, Graded, CorrectPoints, IncorrectPoints, Ignore, Points, CorrectFlags,
                   NumericTolerance,
                   ClassKey, QuestionNumber, OutputStyle,
                   IgnoreConfidence, CorrectGains, IncorrectGains, ScreenShot)
    QX_ANSWER_READ_ATTRIBUTES
};

// Form 7: a tolerance per response and a default tolerance in place of the
// single one.
class _AnswerV7 : public _OptQuestion, public _Histogram {
public:
    QX_ANSWER_FORM(_AnswerV7, 7, _AnswerV6, OutputStyle,
                   Coupled, Graded, CorrectPoints, IncorrectPoints, Ignore, Points, CorrectFlags,
                   NumericTolerances, DefaultTolerance,
                   ClassKey, QuestionNumber, OutputStyle,
                   IgnoreConfidence, CorrectGains, IncorrectGains, ScreenShot)
    QX_ANSWER_READ_ATTRIBUTES
};

void Upgrade(const _AnswerV0& from, _AnswerV1& to);
void Upgrade(const _AnswerV1& from, _AnswerV2& to);
void Upgrade(const _AnswerV2& from, _AnswerV3& to);
void Upgrade(const _AnswerV3& from, _AnswerV4& to);
void Upgrade(const _AnswerV4& from, _AnswerV5& to);
void Upgrade(const _AnswerV5& from, _AnswerV6& to);
void Upgrade(const _AnswerV6& from, _AnswerV7& to);

void Downgrade(const _AnswerV7& from, _AnswerV6& to);
void Downgrade(const _AnswerV6& from, _AnswerV5& to);
void Downgrade(const _AnswerV5& from, _AnswerV4& to);
void Downgrade(const _AnswerV4& from, _AnswerV3& to);
void Downgrade(const _AnswerV3& from, _AnswerV2& to);
void Downgrade(const _AnswerV2& from, _AnswerV1& to);
void Downgrade(const _AnswerV1& from, _AnswerV0& to);
