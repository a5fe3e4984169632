// The answer key record: defaults, copy, comparison, its two base parts and
// the output-style texts.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "answer.h"
#include "records/record_moves.h"

namespace {

using Gains = _Answer::GainMap;

// Each field of a fresh key is checked against its default, including the gain tables keyed 0 to
// 2. The two static default-points functions give the same 3 and 1 as the fields.
TEST(AnswerRecord, DefaultKey) {
    _Answer key;
    EXPECT_TRUE(key.Coupled);
    EXPECT_FALSE(key.Graded);
    EXPECT_EQ(key.CorrectPoints, 3.0f);
    EXPECT_EQ(key.IncorrectPoints, 1.0f);
    EXPECT_FALSE(key.Ignore);
    EXPECT_TRUE(key.Points.empty());
    EXPECT_TRUE(key.CorrectFlags.empty());
    EXPECT_TRUE(key.NumericTolerances.empty());
    EXPECT_EQ(key.ClassKey, 0);
    EXPECT_EQ(key.QuestionNumber, 0u);
    EXPECT_EQ(key.OutputStyle, OS_CORRECTNOPOINTS);
    EXPECT_TRUE(key.IgnoreConfidence);
    EXPECT_EQ(key.CorrectGains, (Gains{{0, 1.0f}, {1, 1.5f}, {2, 2.0f}}));
    EXPECT_EQ(key.IncorrectGains, (Gains{{0, 2.0f}, {1, 1.5f}, {2, 1.0f}}));
    EXPECT_TRUE(key.ScreenShot.empty());
    EXPECT_EQ(_Answer::DefaultCorrectPoints(), 3.0f);
    EXPECT_EQ(_Answer::DefaultIncorrectPoints(), 1.0f);
    // The parts are a default options record and an empty histogram.
    EXPECT_TRUE(key.GetOptQuestion() == _OptQuestion());
    EXPECT_TRUE(key.Data.empty());

    // SetDefaultIncorrectGains fills the map it is given rather than reading it. The entries 3 and
    // 7 are replaced, leaving exactly the three default incorrect gains.
    Gains gains{{3, 9.0f}, {7, 1.0f}};
    _Answer::SetDefaultIncorrectGains(gains);
    EXPECT_EQ(gains, (Gains{{0, 2.0f}, {1, 1.5f}, {2, 1.0f}}));
}

// Builds a key in which every part differs from the default. A is worth 3 points and is correct, B
// is worth 1 point and is not. It also has a tolerance for A, a histogram row, an option label,
// three screenshot bytes and question number 4. The copy, move, equality and assignment checks
// below all start from it.
_Answer FilledKey() {
    _Answer key;
    key.AddAnswer("A", 3.0f, true, 0.0);
    key.AddAnswer("B", 1.0f, false, 0.0);
    key.NumericTolerances["A"] = 0.5f;
    key.Data.emplace("A", _HistogramData("A", "A"));
    key.Label = "q1";
    key.ScreenShot = {'\x01', '\x02', '\x03'};
    key.QuestionNumber = 4;
    return key;
}

TEST(AnswerRecord, CopyIsDeepAndEqual) {
    const _Answer source = FilledKey();
    _Answer copy(source);
    EXPECT_TRUE(copy == source);
    _Answer assigned;
    assigned = source;
    EXPECT_TRUE(assigned == source);
    EXPECT_EQ(assigned.Data.size(), 1u);
    EXPECT_EQ(assigned.Label, "q1");

    // Assigning a record to itself through a reference must leave every part intact.
    _Answer& self = assigned;
    assigned = self;
    EXPECT_TRUE(assigned == source);

    // Changing the copy's map must not reach the source, which shows the maps are copied and not
    // shared.
    copy.Points["A"] = 7.0f;  // the source keeps its own entries
    EXPECT_EQ(source.Points.at("A"), 3.0f);
}

// The filled key gives every part a non-default value, so a move that left any part behind would
// show.
TEST(AnswerRecord, MoveTakesEveryPart) { testmoves::ExpectMovesKeepValue(FilledKey()); }

// Each change touches exactly one part. Equality must notice it from either side. The lower-case
// key "a" shows that map keys compare case-sensitively. Appending a zero byte shows that the
// screenshot's length counts even when the new byte is zero.
TEST(AnswerRecord, EveryPartTakesPartInEquality) {
    const std::vector<std::pair<const char*, std::function<void(_Answer&)>>> changes = {
        {"options", [](_Answer& k) { k.Comment = "x"; }},
        {"histogram row", [](_Answer& k) { k.Data["A"].LongName = "other"; }},
        {"Coupled", [](_Answer& k) { k.Coupled = false; }},
        {"Graded", [](_Answer& k) { k.Graded = true; }},
        {"CorrectPoints", [](_Answer& k) { k.CorrectPoints = 3.5f; }},
        {"IncorrectPoints", [](_Answer& k) { k.IncorrectPoints = 0.0f; }},
        {"Ignore", [](_Answer& k) { k.Ignore = true; }},
        {"Points entry", [](_Answer& k) { k.Points["B"] = 1.25f; }},
        {"CorrectFlags entry", [](_Answer& k) { k.CorrectFlags["B"] = true; }},
        {"NumericTolerances key", [](_Answer& k) { k.NumericTolerances["a"] = 0.5f; }},
        {"ClassKey", [](_Answer& k) { k.ClassKey = -1; }},
        {"QuestionNumber", [](_Answer& k) { k.QuestionNumber = 5; }},
        {"OutputStyle", [](_Answer& k) { k.OutputStyle = OS_DEBUG; }},
        {"IgnoreConfidence", [](_Answer& k) { k.IgnoreConfidence = false; }},
        {"CorrectGains", [](_Answer& k) { k.CorrectGains[3] = 1.0f; }},
        {"IncorrectGains", [](_Answer& k) { k.IncorrectGains[2] = 1.25f; }},
        {"ScreenShot byte", [](_Answer& k) { k.ScreenShot[2] = '\x04'; }},
        {"ScreenShot length", [](_Answer& k) { k.ScreenShot.push_back('\0'); }},
    };
    // Each change is applied to a fresh copy of the same source, so exactly one part differs per
    // case.
    const _Answer source = FilledKey();
    for (const auto& change : changes) {
        _Answer other(source);
        change.second(other);
        EXPECT_FALSE(other == source) << change.first;
        EXPECT_FALSE(source == other) << change.first;
    }
}

// Points compare as floats, so a NaN makes a record unequal even to its own copy. This holds both
// in a map entry and in a plain field.
TEST(AnswerRecord, NaNPointsNeverCompareEqual) {
    _Answer key;
    key.Points["A"] = std::nanf("");
    _Answer copy(key);
    EXPECT_FALSE(copy == key);
    key.Points.clear();
    key.CorrectPoints = std::nanf("");
    EXPECT_FALSE(_Answer(key) == key);
}

// Assign through a base reference copies only that base's members. The target's own CorrectPoints
// 9 and Points {C: 2} survive, and so does the other base part.
TEST(AnswerRecord, AssignThroughABaseCopiesOnlyThatPart) {
    const _Answer source = FilledKey();
    _Answer target;
    target.CorrectPoints = 9.0f;
    target.Points["C"] = 2.0f;

    // Only the options part is replaced here. The label arrives, but the histogram rows and
    // QuestionNumber stay as they were.
    _OptQuestion& options = target;
    options.Assign(source);
    EXPECT_EQ(target.Label, "q1");
    EXPECT_TRUE(target.GetOptQuestion() == source.GetOptQuestion());
    EXPECT_EQ(target.CorrectPoints, 9.0f);
    EXPECT_EQ(target.Points, (std::map<std::string, float>{{"C", 2.0f}}));
    EXPECT_TRUE(target.Data.empty());
    EXPECT_EQ(target.QuestionNumber, 0u);

    // Copying the histogram part brings its rows but still leaves CorrectPoints and ScreenShot
    // untouched.
    _Histogram& histogram = target;
    histogram.Assign(source);
    EXPECT_TRUE(target.GetHistogram() == source.GetHistogram());
    EXPECT_EQ(target.CorrectPoints, 9.0f);
    EXPECT_TRUE(target.ScreenShot.empty());
}

// SetOptQuestion only replaces the options and returns the options part of the same object.
// SetOptQuestionAndReset also rebuilds Points and CorrectFlags from the new question type. For
// true/false this gives F and T, each at 1 point and not correct. The histogram row A survives the
// rebuild.
TEST(AnswerRecord, SetOptQuestionKeepsTheGradingData) {
    _Answer key = FilledKey();
    _OptQuestion trueFalse;
    trueFalse.SetType(QT_TRUE_FALSE);

    _Answer kept(key);
    _OptQuestion& part = kept.SetOptQuestion(trueFalse);
    EXPECT_EQ(&part, static_cast<_OptQuestion*>(&kept));
    EXPECT_TRUE(kept.GetOptQuestion() == trueFalse);
    EXPECT_EQ(kept.Points, key.Points);  // A and B are no longer allowed
    EXPECT_EQ(kept.CorrectFlags, key.CorrectFlags);
    EXPECT_TRUE(kept.GetHistogram() == key.GetHistogram());

    key.SetOptQuestionAndReset(trueFalse);
    EXPECT_EQ(key.Points, (std::map<std::string, float>{{"F", 1.0f}, {"T", 1.0f}}));
    EXPECT_EQ(key.CorrectFlags, (std::map<std::string, bool>{{"F", false}, {"T", false}}));
    EXPECT_EQ(key.Data.count("A"), 1u);
}

// SetHistogram takes the rows but sets each row's Correct flag from the key's CorrectFlags. A was
// marked correct in the histogram, but the key has no correct A, so it ends up false. C was added
// as correct, so it ends up true.
TEST(AnswerRecord, SetHistogramSyncsTheCorrectFlags) {
    _Answer key;
    key.AddAnswer("C", 3.0f, true, 0.0);
    _Histogram histogram;
    histogram.Data.emplace("A", _HistogramData("A", "A"));
    histogram.Data.emplace("C", _HistogramData("C", "C"));
    histogram.Data["A"].Correct = true;
    key.SetHistogram(histogram);
    EXPECT_FALSE(key.Data.at("A").Correct);
    EXPECT_TRUE(key.Data.at("C").Correct);
}

// GetScreenShot returns the stored vector itself, so appending through it changes the record.
TEST(AnswerRecord, ScreenShotAccess) {
    _Answer key;
    EXPECT_TRUE(key.SetScreenShot({'a', 'b'}));
    key.GetScreenShot().push_back('c');
    EXPECT_EQ(key.ScreenShot, (std::vector<char>{'a', 'b', 'c'}));
}

// Each style's value, key and display text must convert into one another in both directions.
TEST(OutputStyleTexts, Conversions) {
    const struct {
        int value;
        const char* key;
        const char* display;
    } styles[] = {
        {0, "OS_FULL", "Full"},
        {1, "OS_CORRECTONLY", "Correct Only"},
        {2, "OS_CORRECTNOPOINTS", "Correct No Points"},
        {3, "OS_DEBUG", "DEBUG"},
    };
    for (const auto& s : styles) {
        EXPECT_EQ(OutputStyleIndex(s.value), s.value);
        EXPECT_EQ(OutputStyleToKey(s.value), s.key);
        EXPECT_EQ(OutputStyleFromKey(s.key), s.value);
        EXPECT_EQ(OutputStyleDisplayText(s.value), s.display);
    }
    // FromKey matches keys exactly. A lower-case key, a display text or an empty string each fall
    // back to OS_FULL. Out-of-range values give the key "OS_FULL", an empty display text and the
    // index -1.
    EXPECT_EQ(OutputStyleFromKey("os_full"), OS_FULL);
    EXPECT_EQ(OutputStyleFromKey("Correct Only"), OS_FULL);
    EXPECT_EQ(OutputStyleFromKey(""), OS_FULL);
    EXPECT_EQ(OutputStyleToKey(7), "OS_FULL");
    EXPECT_EQ(OutputStyleToKey(-1), "OS_FULL");
    EXPECT_EQ(OutputStyleDisplayText(-1), "");
    EXPECT_EQ(OutputStyleDisplayText(4), "");
    EXPECT_EQ(OutputStyleIndex(4), -1);
    EXPECT_EQ(OutputStyleIndex(-1), -1);

    // OutputStyleNames appends the four display names after what the vector already holds and
    // returns the count. A null pointer still returns the count.
    std::vector<std::string> names{"kept"};
    EXPECT_EQ(OutputStyleNames(&names), 4);
    EXPECT_EQ(names, (std::vector<std::string>{"kept", "Full", "Correct Only", "Correct No Points", "DEBUG"}));
    EXPECT_EQ(OutputStyleNames(nullptr), 4);

    // The older forms' table stops at OS_CORRECTNOPOINTS.
    EXPECT_EQ(en::IndexOf(en::OutputStyleV0, OS_CORRECTNOPOINTS), 2);
    // OS_DEBUG is absent from this table, so looking it up gives -1 and converting it either way
    // falls back to OS_FULL.
    EXPECT_EQ(en::IndexOf(en::OutputStyleV0, OS_DEBUG), -1);
    EXPECT_EQ(en::FromKey(en::OutputStyleV0, "OS_DEBUG"), OS_FULL);
    EXPECT_EQ(en::ToKey(en::OutputStyleV0, OS_DEBUG), "OS_FULL");
}

// The checked and by-index setters refuse values outside 0 to 3 and leave OS_DEBUG in place. The
// display-text setter is case-sensitive, so "full" is refused. The plain setter stores any value,
// and the index of 9 then reads -1.
TEST(AnswerRecord, GeneratedAccessors) {
    _Answer key;
    EXPECT_EQ(key.GetOutputStyle(), OS_CORRECTNOPOINTS);
    EXPECT_TRUE(key.SetOutputStyleChecked(OS_DEBUG));
    EXPECT_EQ(key.GetOutputStyleIndex(), 3);
    EXPECT_FALSE(key.SetOutputStyleChecked(4));
    EXPECT_FALSE(key.SetOutputStyleByIndex(-1));
    EXPECT_EQ(key.OutputStyle, OS_DEBUG);
    EXPECT_TRUE(key.SetOutputStyleFromDisplayText("Correct Only"));
    EXPECT_EQ(key.OutputStyle, OS_CORRECTONLY);
    EXPECT_FALSE(key.SetOutputStyleFromDisplayText("full"));
    EXPECT_EQ(key.OutputStyle, OS_CORRECTONLY);
    EXPECT_TRUE(key.SetOutputStyleFromDisplayText("DEBUG"));
    key.SetOutputStyleFull();
    EXPECT_EQ(key.OutputStyle, OS_FULL);
    key.SetOutputStyleToDebug();
    EXPECT_EQ(key.OutputStyle, OS_DEBUG);
    EXPECT_TRUE(key.SetOutputStyle(9));  // any value is stored
    EXPECT_EQ(key.GetOutputStyleIndex(), -1);

    key.SetCoupledFalse();
    key.SetGradedToTrue();
    key.SetIgnoreTrue();
    key.SetIgnoreConfidenceToFalse();
    EXPECT_FALSE(key.GetCoupled());
    EXPECT_TRUE(key.GetGraded());
    EXPECT_TRUE(key.GetIgnore());
    EXPECT_FALSE(key.GetIgnoreConfidence());
    EXPECT_TRUE(key.SetClassKey(-4));
    // The question number keeps its full unsigned range, beyond the largest int.
    EXPECT_TRUE(key.SetQuestionNumber(4000000000u));
    EXPECT_EQ(key.GetClassKey(), -4);
    EXPECT_EQ(key.GetQuestionNumber(), 4000000000u);
    // The points getters still report the defaults 3 and 1, unaffected by the setters called
    // before them.
    EXPECT_EQ(key.GetCorrectPoints(), 3.0f);
    EXPECT_EQ(key.GetIncorrectPoints(), 1.0f);
}

}  // namespace
