// The answer key of one question: its options, the histogram of the responses
// received, and the grading data (correct responses, points, numeric
// tolerances, confidence gains, output style of the one-line text form).
#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "accessors.h"
#include "answerold.h"
#include "enums.h"
#include "histogram.h"
#include "optquestion.h"
#include "transmission.h"

class _Answer : public _OptQuestion, public _Histogram {
public:
    // Multipliers by confidence level.
    using GainMap = ak::GainMap;

    // The current stored form (8): form 7 without its default tolerance.
    QX_ANSWER_FIELDS(_Answer, 8, _AnswerV7, OutputStyle,
                     Coupled, Graded, CorrectPoints, IncorrectPoints, Ignore, Points, CorrectFlags,
                     NumericTolerances,
                     ClassKey, QuestionNumber, OutputStyle,
                     IgnoreConfidence, CorrectGains, IncorrectGains, ScreenShot)

    _Answer();
    _Answer(const _Answer& other);
    _Answer& operator=(const _Answer& other);
    // Moving takes every part and field over and leaves `other` valid but
    // unspecified, like a moved-from standard container.
    _Answer(_Answer&& other) noexcept;
    _Answer& operator=(_Answer&& other) noexcept;
    ~_Answer() override;

    // Assign is not overridden: through either base it copies that base's
    // part only. Both are visible here so a caller picks the part by type.
    using _OptQuestion::Assign;
    using _Histogram::Assign;

    static void SetDefaultCorrectGains(GainMap& gains);
    static void SetDefaultIncorrectGains(GainMap& gains);
    static constexpr float DefaultCorrectPoints() { return 3.0f; }
    static constexpr float DefaultIncorrectPoints() { return 1.0f; }

    float GetCorrectPoints() const { return CorrectPoints; }
    float GetIncorrectPoints() const { return IncorrectPoints; }

    _OptQuestion& SetOptQuestion(const _OptQuestion& options);
    void SetOptQuestionAndReset(const _OptQuestion& options);
    _OptQuestion& GetOptQuestion() { return *this; }
    const _OptQuestion& GetOptQuestion() const { return *this; }
    _Histogram& GetHistogram() { return *this; }
    const _Histogram& GetHistogram() const { return *this; }
    void SetHistogram(const _Histogram& histogram);
    std::vector<char>& GetScreenShot() { return ScreenShot; }
    const std::vector<char>& GetScreenShot() const { return ScreenShot; }
    bool SetScreenShot(const std::vector<char>& bytes);

    QX_ANSWER_READ_ATTRIBUTES

    // --- grading ---
    double GetNumericAnswer() const;
    double GetNumericTolerance() const;
    double GetUpperLimit() const;
    double GetLowerLimit() const;
    bool IsInRange(const std::string& response) const;
    bool HasCorrectAnswer() const;
    bool IsCorrect(const std::string& response) const;
    bool IsIncorrect(const std::string& response) const;
    float PointsFor(const std::string& response) const;
    float MaxPoints() const;
    void Grade(_Transmission& transmission);

    // --- editing ---
    void SetCorrectPoints(float points);
    void SetIncorrectPoints(float points);
    bool SetCorrectGain(int32_t level, float multiplier);
    bool SetIncorrectGain(int32_t level, float multiplier);
    void AddAnswer(const std::string& response, float points, bool correct, double tolerance);
    void SetPoints(const std::string& response, float points);
    void SetCorrect(const std::string& response);
    void SetIncorrect(const std::string& response);
    void SetNumericTolerance(const std::string& response, double tolerance);
    void ResetPoints();
    void ClearAnswers();
    void MarkAllCorrect();
    void MarkAllIncorrect();
    void SyncHistogramFlags();
    void SetCorrectAnswer(const std::string& response);
    bool ParseAnswerSpec(const std::string& line);

private:
    std::string KeyOf(const std::string& response) const;
    bool IsNumericQuestion() const;
    _HistogramData& ListResponse(const std::string& key);
    void MarkResponse(const std::string& response, bool correct);
    void MarkAll(bool correct);
    void RewriteCoupledPoints(float points, bool correct);
};

void Upgrade(const _AnswerV7& from, _Answer& to);
void Downgrade(const _Answer& from, _AnswerV7& to);

// XML forms of the answer key, forms 4 to 8: one "Answer" element each. A
// reader stands before the "Answer" start tag (or just after it, and then
// reads the content as its own form). The current reader reads every form
// and converts it; one of a newer form leaves the key unchanged and the
// stream just after the start tag.
XmlOutputStream& WriteXml(XmlOutputStream& out, const _AnswerV4& key);
XmlInputStream& ReadXml(XmlInputStream& in, _AnswerV4& key);
XmlOutputStream& WriteXml(XmlOutputStream& out, const _AnswerV5& key);
XmlInputStream& ReadXml(XmlInputStream& in, _AnswerV5& key);
XmlOutputStream& WriteXml(XmlOutputStream& out, const _AnswerV6& key);
XmlInputStream& ReadXml(XmlInputStream& in, _AnswerV6& key);
XmlOutputStream& WriteXml(XmlOutputStream& out, const _AnswerV7& key);
XmlInputStream& ReadXml(XmlInputStream& in, _AnswerV7& key);
XmlOutputStream& WriteXml(XmlOutputStream& out, const _Answer& key);
XmlInputStream& ReadXml(XmlInputStream& in, _Answer& key);

// The key as one line of text in its output style (no line end). The target's
// formatting state applies to the items; its field width to the whole line.
std::ostream& WriteText(std::ostream& out, const _Answer& key);
std::ostream& operator<<(std::ostream& out, const _Answer& key);
