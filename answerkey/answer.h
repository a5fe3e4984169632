// The answer key of one question: its options, the histogram of the responses
// received, and the grading data (correct responses, points, numeric
// tolerances, confidence gains, output style of the one-line text form).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "histogram.h"
#include "optquestion.h"
#include "transmission.h"

// Output styles of the key's one-line text form.
enum OutputStyle : int32_t {
    OS_FULL = 0,
    OS_CORRECTONLY = 1,
    OS_CORRECTNOPOINTS = 2,
    OS_DEBUG = 3,
};

int OutputStyleIndex(int value);
std::string OutputStyleDisplayText(int value);
int OutputStyleFromKey(const std::string& key);
std::string OutputStyleToKey(int value);
int OutputStyleNames(std::vector<std::string>* list = nullptr);

class _Answer : public _OptQuestion, public _Histogram {
public:
    // Multipliers by confidence level.
    using GainMap = std::map<int32_t, float>;

    bool Coupled = true;
    bool Graded = false;
    float CorrectPoints = DefaultCorrectPoints();
    float IncorrectPoints = DefaultIncorrectPoints();
    bool Ignore = false;
    std::map<std::string, float> Points;
    std::map<std::string, bool> CorrectFlags;
    std::map<std::string, float> NumericTolerances;
    int32_t ClassKey = 0;
    uint32_t QuestionNumber = 0;
    int32_t OutputStyle = OS_CORRECTNOPOINTS;
    bool IgnoreConfidence = true;
    GainMap CorrectGains;
    GainMap IncorrectGains;
    std::vector<char> ScreenShot;

    // The own fields in declaration order; copy and comparison walk them.
    static auto OwnFields() {
        return std::make_tuple(&_Answer::Coupled, &_Answer::Graded, &_Answer::CorrectPoints,
                               &_Answer::IncorrectPoints, &_Answer::Ignore, &_Answer::Points,
                               &_Answer::CorrectFlags, &_Answer::NumericTolerances, &_Answer::ClassKey,
                               &_Answer::QuestionNumber, &_Answer::OutputStyle, &_Answer::IgnoreConfidence,
                               &_Answer::CorrectGains, &_Answer::IncorrectGains, &_Answer::ScreenShot);
    }

    _Answer();
    _Answer(const _Answer& other);
    _Answer& operator=(const _Answer& other);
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

    // The XML readers test the version attribute themselves.
    template <class Attributes>
    void ReadAttributes(const Attributes&) {}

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
    bool ParseAnswerSpec(const std::string& spec);

private:
    std::string KeyOf(const std::string& response) const;
    bool IsNumericQuestion() const;
    bool IsFillInQuestion() const;
    void ListResponse(const std::string& key);
    void MarkResponse(const std::string& response, bool correct);
    void MarkAll(bool correct);
    void RewriteCoupledPoints(float points, bool correct);
};

bool operator==(const _Answer& a, const _Answer& b);
