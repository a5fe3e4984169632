// Grading of responses against the answer key, and the operations that edit
// the key's answers, points and flags.
//
// Responses are looked up under the key that the options' normalisation gives
// them. The empty key is what a response that does not normalise yields: it
// never matches a stored entry, so a nonsense response cannot pick up the
// points or the flag of an entry stored under "" (such entries are kept as
// they are, so stored keys round-trip).
#include <cmath>
#include <limits>

#include "answer.h"
#include "numbers.h"
#include "strutil.h"

namespace {

// The value stored under `key`, or null when there is none; the empty key
// matches nothing.
template <class V>
const V* Lookup(const std::map<std::string, V>& map, const std::string& key) {
    if (key.empty()) return nullptr;
    auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

// The fields of `text` split at `separator`, quotes taken as quoting, blanks
// trimmed from both ends of each field.
std::vector<std::string> SplitAnswerFields(const std::string& text, char separator) {
    std::vector<std::string> fields;
    ParseCsvLine(text, fields, separator, true, false);
    return fields;
}

// Points in an answer line: a number as atof reads it, as a float.
float ReadPoints(const std::string& text) { return ak::NarrowToFloat(strutil::ParseLeadingDouble(text)); }

}  // namespace

std::string _Answer::KeyOf(const std::string& response) const {
    return this->_OptQuestion::NormalizeResponse(response);
}

bool _Answer::IsNumericQuestion() const { return Type == QT_FILL_IN_THE_BLANK_NUMERIC; }

// --- queries -------------------------------------------------------------------

double _Answer::GetNumericAnswer() const {
    return CorrectFlags.empty() ? 0.0 : strutil::ParseLeadingDouble(CorrectFlags.begin()->first);
}

double _Answer::GetNumericTolerance() const {
    return NumericTolerances.empty() ? 0.0 : static_cast<double>(NumericTolerances.begin()->second);
}

// The tolerance is relative to the answer's magnitude; a negative one counts
// by its size, so the lower limit never exceeds the upper one.
double _Answer::GetUpperLimit() const {
    double answer = GetNumericAnswer();
    return answer + std::fabs(answer) * std::fabs(GetNumericTolerance());
}

double _Answer::GetLowerLimit() const {
    double answer = GetNumericAnswer();
    return answer - std::fabs(answer) * std::fabs(GetNumericTolerance());
}

// Both ends are inclusive. On a numeric question a text that the options do
// not take as a valid response holds no number and is out of range (it must
// not pass as 0 and grade as correct); on other types the text reads as atof
// reads it. A NaN limit takes nothing.
bool _Answer::IsInRange(const std::string& response) const {
    if (IsNumericQuestion() && !this->_OptQuestion::IsValidResponse(response)) return false;
    double value = strutil::ParseLeadingDouble(response);
    return GetLowerLimit() <= value && value <= GetUpperLimit();
}

bool _Answer::HasCorrectAnswer() const {
    for (const auto& entry : CorrectFlags)
        if (entry.second) return true;
    return false;
}

bool _Answer::IsCorrect(const std::string& response) const {
    if (IsNumericQuestion()) return IsInRange(response);
    const bool* flag = Lookup(CorrectFlags, KeyOf(response));
    return flag && *flag;
}

// A response without an entry is neither correct nor incorrect.
bool _Answer::IsIncorrect(const std::string& response) const {
    if (IsNumericQuestion()) return !IsInRange(response);
    const bool* flag = Lookup(CorrectFlags, KeyOf(response));
    return flag && !*flag;
}

float _Answer::PointsFor(const std::string& response) const {
    if (!this->_OptQuestion::IsValidResponse(response)) return 0.0f;
    if (const float* points = Lookup(Points, KeyOf(response))) return *points;
    return IsFillInTheBlankText() ? IncorrectPoints : 0.0f;
}

namespace {

// Grading pays the points of a confidence level without a gain entry
// unchanged; true when one of the levels a respondent can give has none.
bool SomeLevelUnscaled(const _Answer::GainMap& gains) {
    for (int32_t level = LOW; level <= NA; ++level)
        if (gains.find(level) == gains.end()) return true;
    return false;
}

}  // namespace

// The highest points a response can earn. With confidence gains a level
// without an entry counts as the multiplier 1, as in grading.
float _Answer::MaxPoints() const {
    if (Ignore) return 0.0f;
    if (Points.empty()) return IsFillInTheBlankText() ? IncorrectPoints : 0.0f;
    float best = std::numeric_limits<float>::lowest();
    auto consider = [&best](float candidate) {
        if (candidate > best) best = candidate;
    };
    for (const auto& entry : Points) {
        if (IgnoreConfidence) {
            consider(entry.second);
            continue;
        }
        auto flag = CorrectFlags.find(entry.first);
        const GainMap& gains = flag != CorrectFlags.end() && flag->second ? CorrectGains : IncorrectGains;
        for (const auto& gain : gains) consider(entry.second * gain.second);
        if (SomeLevelUnscaled(gains)) consider(entry.second);
    }
    return best;
}

void _Answer::Grade(_Transmission& transmission) {
    Graded = true;
    transmission.SetCorrect(false);
    transmission.SetPoints(0.0f);
    const std::string response = transmission.GetData();
    if (response.empty() || Ignore) return;

    float points = 0.0f;
    if (IsNumericQuestion()) {
        bool inRange = IsInRange(response);
        transmission.SetCorrect(inRange);
        points = inRange ? CorrectPoints : IncorrectPoints;
    } else {
        const std::string key = KeyOf(response);
        const float* listed = Lookup(Points, key);
        const bool* flag = Lookup(CorrectFlags, key);
        if (listed && flag) {
            transmission.SetCorrect(*flag);
            points = *listed;
        } else if (IsFillInTheBlankText()) {
            points = IncorrectPoints;
        } else {
            return;
        }
    }
    transmission.SetPoints(points);
    if (IgnoreConfidence) return;

    const GainMap& gains = transmission.GetCorrect() ? CorrectGains : IncorrectGains;
    auto gain = gains.find(transmission.GetConfidence());
    if (gain != gains.end()) transmission.SetPoints(points * gain->second);
}

// --- edits -----------------------------------------------------------------------

// While coupled, the points of every response that is correct (or incorrect)
// follow the new default.
void _Answer::RewriteCoupledPoints(float points, bool correct) {
    if (!Coupled) return;
    for (auto& entry : Points)
        if (correct ? IsCorrect(entry.first) : IsIncorrect(entry.first)) entry.second = points;
}

void _Answer::SetCorrectPoints(float points) {
    RewriteCoupledPoints(points, true);
    CorrectPoints = points;
}

void _Answer::SetIncorrectPoints(float points) {
    RewriteCoupledPoints(points, false);
    IncorrectPoints = points;
}

namespace {

bool ReplaceGain(_Answer::GainMap& gains, int32_t level, float multiplier) {
    auto it = gains.find(level);
    if (it == gains.end()) return false;
    it->second = multiplier;
    return true;
}

}  // namespace

bool _Answer::SetCorrectGain(int32_t level, float multiplier) {
    return ReplaceGain(CorrectGains, level, multiplier);
}

bool _Answer::SetIncorrectGain(int32_t level, float multiplier) {
    return ReplaceGain(IncorrectGains, level, multiplier);
}

// A fill-in answer that the options do not know yet becomes an allowed
// response with a histogram row of its own; returns the answer's row.
_HistogramData& _Answer::ListResponse(const std::string& key) {
    if (!this->_OptQuestion::IsAllowedResponse(key)) this->_OptQuestion::AddAllowedResponse(key);
    return Data.try_emplace(key, key, key).first->second;
}

void _Answer::AddAnswer(const std::string& response, float points, bool correct, double tolerance) {
    if (!this->_OptQuestion::IsValidResponse(response)) return;
    const std::string key = KeyOf(response);
    Points[key] = points;
    CorrectFlags[key] = correct;
    if (IsNumericQuestion()) {
        NumericTolerances[key] = ak::NarrowToFloat(tolerance);
        CorrectPoints = points;
    }
    // Listing a fill-in answer hands over its row; other types mark the row
    // the key may have.
    if (IsFillInTheBlankText())
        ListResponse(key).Correct = correct;
    else if (correct)
        this->_Histogram::MarkCorrect(key);
    else
        this->_Histogram::MarkIncorrect(key);
}

void _Answer::SetPoints(const std::string& response, float points) {
    if (this->_OptQuestion::IsValidResponse(response)) Points[KeyOf(response)] = points;
}

void _Answer::MarkResponse(const std::string& response, bool correct) {
    if (!this->_OptQuestion::IsValidResponse(response)) return;
    const std::string key = KeyOf(response);
    CorrectFlags[key] = correct;
    if (Coupled) Points[key] = correct ? CorrectPoints : IncorrectPoints;
    if (correct)
        this->_Histogram::MarkCorrect(key);
    else
        this->_Histogram::MarkIncorrect(key);
}

void _Answer::SetCorrect(const std::string& response) { MarkResponse(response, true); }

void _Answer::SetIncorrect(const std::string& response) { MarkResponse(response, false); }

void _Answer::SetNumericTolerance(const std::string& response, double tolerance) {
    NumericTolerances[response] = ak::NarrowToFloat(tolerance);
}

void _Answer::ResetPoints() {
    Points.clear();
    CorrectFlags.clear();
    for (const auto& allowed : AllowedResponses) {
        Points[allowed.Response] = IncorrectPoints;
        CorrectFlags[allowed.Response] = false;
    }
}

void _Answer::ClearAnswers() {
    Points.clear();
    CorrectFlags.clear();
    NumericTolerances.clear();
}

void _Answer::MarkAll(bool correct) {
    if (Coupled)
        for (auto& entry : Points) entry.second = correct ? CorrectPoints : IncorrectPoints;
    for (auto& entry : CorrectFlags) entry.second = correct;
    SyncHistogramFlags();
}

void _Answer::MarkAllCorrect() { MarkAll(true); }

void _Answer::MarkAllIncorrect() { MarkAll(false); }

void _Answer::SyncHistogramFlags() {
    for (auto& row : Data) row.second.Correct = IsCorrect(row.first);
}

// Makes one response the only correct answer. On a choice question the codes
// "R" (every response correct), "X" (ignore the question) and "Z" (every
// response incorrect) are understood instead.
void _Answer::SetCorrectAnswer(const std::string& response) {
    Ignore = false;
    Coupled = true;
    MarkAllIncorrect();
    const std::string key = KeyOf(response);
    if (IsFillInTheBlankText()) {
        ListResponse(key);
        SetCorrect(key);
    } else if (IsNumericQuestion()) {
        NumericTolerances.clear();
        Points.clear();
        CorrectFlags.clear();
        SetCorrect(key);
        SetNumericTolerance(key, DefaultTolerance);
    } else if (response == "R") {
        MarkAllCorrect();
    } else if (response == "X") {
        Ignore = true;
    } else if (response == "Z") {
        MarkAllIncorrect();
    } else {
        SetCorrect(key);
    }
    SyncHistogramFlags();
}

// Rebuilds the key from "number[:correct[:incorrect]],answer[:points],...".
// The points are reset first, also when nothing can be read.
bool _Answer::ParseAnswerSpec(const std::string& line) {
    ResetPoints();
    Coupled = true;
    const std::vector<std::string> fields = SplitAnswerFields(line, ',');
    if (fields.empty()) return false;
    bool readAny = false;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::vector<std::string> parts = SplitAnswerFields(fields[i], ':');
        if (parts.empty()) continue;
        readAny = true;
        if (i == 0) {
            QuestionNumber = static_cast<uint32_t>(strutil::ParseLeadingInt(parts[0]));
            if (parts.size() > 1) SetCorrectPoints(ReadPoints(parts[1]));
            if (parts.size() > 2) SetIncorrectPoints(ReadPoints(parts[2]));
            continue;
        }
        float points = CorrectPoints;
        if (parts.size() > 1) {
            points = ReadPoints(parts[1]);
            Coupled = false;
        }
        AddAnswer(parts[0], points, true, 0.0);
    }
    return readAny;
}
