// Editing the answer key: registering answers, marking, default points,
// setting the correct answer by text or code, answer lines.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "answer.h"

namespace {

using PointMap = std::map<std::string, float>;
using FlagMap = std::map<std::string, bool>;

_Answer KeyOfType(int32_t type) {
    _Answer key;
    key.SetType(type);
    return key;
}

// Multiple choice A to E with histogram rows for A to C.
_Answer ChoiceKey() {
    _Answer key;
    for (const char* r : {"A", "B", "C"}) key.Data.emplace(r, _HistogramData(r, r));
    key.ResetPoints();
    return key;
}

// With coupling on, SetCorrect gives a response CorrectPoints and clears its own points back to
// IncorrectPoints on the way out; SetCorrectPoints and SetIncorrectPoints then rewrite every entry
// whose flag matches, so D's custom 0.25 survives the first call (D is incorrect) but not the
// second.
TEST(Editing, SetCorrectAndIncorrectPointsFollowCoupling) {
    _Answer key = ChoiceKey();
    key.SetCorrect("A");
    // Lower case is accepted and stored under the upper-case code, so C ends beside A rather than
    // as a new key.
    key.SetCorrect("c");
    key.SetPoints("D", 0.25f);  // points without a flag change: D stays incorrect
    key.SetCorrectPoints(5.0f);
    EXPECT_EQ(key.Points, (PointMap{{"A", 5}, {"B", 1}, {"C", 5}, {"D", 0.25f}, {"E", 1}}));
    EXPECT_EQ(key.CorrectPoints, 5.0f);
    key.SetIncorrectPoints(0.0f);
    EXPECT_EQ(key.Points, (PointMap{{"A", 5}, {"B", 0}, {"C", 5}, {"D", 0}, {"E", 0}}));

    // Once uncoupled, the two setters only store the new defaults; the Points map keeps the values
    // it had, as the unchanged expectation below checks.
    key.Coupled = false;
    key.SetCorrectPoints(7.0f);
    key.SetIncorrectPoints(2.0f);
    EXPECT_EQ(key.Points, (PointMap{{"A", 5}, {"B", 0}, {"C", 5}, {"D", 0}, {"E", 0}}));
    EXPECT_EQ(key.CorrectPoints, 7.0f);
    EXPECT_EQ(key.IncorrectPoints, 2.0f);
}

TEST(Editing, SetCorrectAndIncorrect) {
    _Answer key = ChoiceKey();
    // Coupled by default, so B takes the default CorrectPoints of 3 and its histogram row is
    // marked too.
    key.SetCorrect("b");
    EXPECT_TRUE(key.CorrectFlags.at("B"));
    EXPECT_EQ(key.Points.at("B"), 3.0f);
    EXPECT_TRUE(key.Data.at("B").Correct);
    // A digit names a choice by position, 1 being A, so 2 reaches B and its points fall back to
    // the IncorrectPoints default of 1.
    key.SetIncorrect("2");
    EXPECT_FALSE(key.CorrectFlags.at("B"));
    EXPECT_EQ(key.Points.at("B"), 1.0f);
    EXPECT_FALSE(key.Data.at("B").Correct);

    key.Coupled = false;
    key.SetCorrect("E");  // flag only; E has no histogram row, none is added
    EXPECT_TRUE(key.CorrectFlags.at("E"));
    // Uncoupled, so E keeps the 1 point ResetPoints gave it.
    EXPECT_EQ(key.Points.at("E"), 1.0f);
    EXPECT_EQ(key.Data.count("E"), 0u);

    // The copy lets operator== prove that the three rejected calls below leave every field as it
    // was.
    const _Answer before(key);
    key.SetCorrect("k");
    key.SetIncorrect("");
    key.SetPoints("z", 4.0f);
    EXPECT_TRUE(key == before);  // invalid responses change nothing
}

TEST(Editing, AddAnswer) {
    _Answer key = ChoiceKey();
    key.Coupled = false;
    // Lower case c lands on C; the explicit 2.5 points apply even though coupling is off, and the
    // histogram row follows the flag.
    key.AddAnswer("c", 2.5f, true, 0.3);
    EXPECT_EQ(key.Points.at("C"), 2.5f);
    EXPECT_TRUE(key.CorrectFlags.at("C"));
    EXPECT_TRUE(key.Data.at("C").Correct);
    EXPECT_TRUE(key.NumericTolerances.empty());  // only numeric answers keep one
    key.AddAnswer("C", 0.5f, false, 0.0);        // replaced
    EXPECT_EQ(key.Points.at("C"), 0.5f);
    EXPECT_FALSE(key.Data.at("C").Correct);
    const _Answer before(key);
    // Q is not an allowed choice, so the call is rejected as a whole.
    key.AddAnswer("Q", 1.0f, true, 0.0);
    EXPECT_TRUE(key == before);

    _Answer numeric = KeyOfType(QT_FILL_IN_THE_BLANK_NUMERIC);
    // For a numeric key AddAnswer also stores the points as CorrectPoints, and the tolerance is
    // kept under the answer text.
    numeric.AddAnswer("42", 6.0f, false, 0.125);
    EXPECT_EQ(numeric.CorrectPoints, 6.0f);  // whatever the flag
    EXPECT_EQ(numeric.NumericTolerances, (PointMap{{"42", 0.125f}}));
    EXPECT_FALSE(numeric.CorrectFlags.at("42"));
    numeric.AddAnswer("big", 1.0f, true, 0.1);  // no number: not valid
    // One entry means the rejected "big" added nothing alongside "42".
    EXPECT_EQ(numeric.Points.size(), 1u);

    _Answer text = KeyOfType(QT_FILL_IN_THE_BLANK);
    // Fill-in answers are stored upper-cased, so "Rome" becomes the allowed response ROME and gets
    // a histogram row with that long name.
    text.AddAnswer("Rome", 4.0f, true, 0.0);
    EXPECT_TRUE(text.IsAllowedResponse("ROME"));
    ASSERT_EQ(text.Data.count("ROME"), 1u);
    EXPECT_EQ(text.Data.at("ROME").LongName, "ROME");
    EXPECT_TRUE(text.Data.at("ROME").Correct);
    text.AddAnswer("rome", 4.0f, true, 0.0);  // already listed: no second response
    EXPECT_EQ(text.AllowedResponses.size(), 1u);
}

// A fill-in key lists each answer once however many it has, in the order
// first given and whatever their case, and lists an answer again once its
// response was taken out of the set directly.
TEST(Editing, FillInKeyListsManyAnswersOnce) {
    // Three times kIndexFrom, so the set holds more responses than kIndexFrom.
    const int many = 3 * static_cast<int>(rec::AllowedResponseSet::kIndexFrom);
    _Answer key = KeyOfType(QT_FILL_IN_THE_BLANK);
    // The first pass fixes each response's text and order, 0 to many-1.
    for (int n = 0; n < many; ++n) key.AddAnswer("answer " + std::to_string(n), 2.0f, true, 0.0);
    // The second pass, in reverse and with another capitalisation, normalises to the same texts,
    // so it only overwrites points with 1 and sets the flag on even numbers.
    for (int n = many - 1; n >= 0; --n)
        key.AddAnswer("Answer " + std::to_string(n), 1.0f, n % 2 == 0, 0.0);
    ASSERT_EQ(key.AllowedResponses.size(), static_cast<std::size_t>(many));
    // Orders follow the first pass, not the reversed one, and every text is upper-cased.
    int32_t order = 0;
    for (const _AllowedResponse& r : key.AllowedResponses) {
        const std::string text = "ANSWER " + std::to_string(order);
        EXPECT_EQ(r, _AllowedResponse(text, text, order));
        ++order;
    }
    ASSERT_EQ(key.Data.size(), static_cast<std::size_t>(many));
    // ANSWER 2 is even so correct; ANSWER 3 is odd, so incorrect, with the 1 point from the second
    // pass.
    EXPECT_TRUE(key.Data.at("ANSWER 2").Correct);
    EXPECT_FALSE(key.Data.at("ANSWER 3").Correct);
    EXPECT_EQ(key.Points.at("ANSWER 3"), 1.0f);

    // Only the set loses ANSWER 0; its Data and Points entries remain.
    key.AllowedResponses.erase(key.AllowedResponses.begin());
    // Re-adding lists it again at the end with order many, one past the highest order given
    // before, while Data keeps its old row and does not grow.
    key.AddAnswer("answer 0", 1.0f, true, 0.0);
    EXPECT_EQ(key.AllowedResponses.size(), static_cast<std::size_t>(many));
    EXPECT_EQ(*key.AllowedResponses.rbegin(), _AllowedResponse("ANSWER 0", "ANSWER 0", many));
    EXPECT_EQ(key.Data.size(), static_cast<std::size_t>(many));
}

TEST(Editing, TolerancesNarrowToFloat) {
    _Answer key = KeyOfType(QT_FILL_IN_THE_BLANK_NUMERIC);
    key.SetNumericTolerance("a b", 1e300);  // the text is used as passed
    // The sign is kept, so a large negative tolerance narrows to negative infinity.
    key.SetNumericTolerance("2", -1e300);
    key.AddAnswer("3", 1.0f, true, 0.1);
    EXPECT_EQ(key.NumericTolerances.at("a b"), std::numeric_limits<float>::infinity());
    EXPECT_EQ(key.NumericTolerances.at("2"), -std::numeric_limits<float>::infinity());
    // The double 0.1 is stored as the float nearest to it.
    EXPECT_EQ(key.NumericTolerances.at("3"), 0.1f);

    // Narrowing rounds to nearest: up to halfway past the largest float the
    // result is the largest float, from there on infinity.
    const float top = std::numeric_limits<float>::max();
    const float inf = std::numeric_limits<float>::infinity();
    // The hex cases bracket the halfway point between the largest float and 2^128: just below it
    // rounds down to the largest float, exactly on it ties to even, which is infinity.
    const struct {
        double tolerance;
        float narrowed;
    } cases[] = {
        {3.4028235e38, top},  // the largest float as written out
        {-3.4028235e38, -top},
        {0x1.fffffefffffffp127, top},
        {0x1.ffffffp127, inf},
        {-0x1.ffffffp127, -inf},
        {static_cast<double>(top), top},
    };
    // Each case overwrites the same key "t", so only the latest tolerance is checked.
    for (const auto& c : cases) {
        key.SetNumericTolerance("t", c.tolerance);
        EXPECT_EQ(key.NumericTolerances.at("t"), c.narrowed) << c.tolerance;
    }
}

TEST(Editing, Gains) {
    _Answer key;
    // A known level is stored and reported with true; NA and -1 are refused with false.
    EXPECT_TRUE(key.SetCorrectGain(HIGH, 3.0f));
    EXPECT_EQ(key.CorrectGains.at(HIGH), 3.0f);
    EXPECT_FALSE(key.SetCorrectGain(NA, 1.0f));
    EXPECT_EQ(key.CorrectGains.count(NA), 0u);
    EXPECT_TRUE(key.SetIncorrectGain(LOW, 0.5f));
    EXPECT_EQ(key.IncorrectGains.at(LOW), 0.5f);
    EXPECT_FALSE(key.SetIncorrectGain(-1, 1.0f));
    // The incorrect map ends with three entries; the refused level -1 is not among those set here.
    EXPECT_EQ(key.IncorrectGains.size(), 3u);
}

// ResetPoints rebuilds Points from IncorrectPoints, 0.5 here, over the allowed responses A to E:
// the stray Z is dropped while NumericTolerances is left alone.
TEST(Editing, ResetClearAndMarkAll) {
    _Answer key = ChoiceKey();
    key.NumericTolerances["A"] = 0.5f;
    key.Points["Z"] = 9.0f;
    key.IncorrectPoints = 0.5f;
    key.ResetPoints();
    EXPECT_EQ(key.Points, (PointMap{{"A", .5f}, {"B", .5f}, {"C", .5f}, {"D", .5f}, {"E", .5f}}));
    EXPECT_EQ(key.CorrectFlags.size(), 5u);
    EXPECT_EQ(key.NumericTolerances.size(), 1u);

    key.Points.erase("E");  // MarkAll adds and removes no entries
    // Coupled, so each existing Points entry becomes CorrectPoints 3 and every flag, E's included,
    // turns true.
    key.MarkAllCorrect();
    EXPECT_EQ(key.Points, (PointMap{{"A", 3}, {"B", 3}, {"C", 3}, {"D", 3}}));
    EXPECT_EQ(key.CorrectFlags.size(), 5u);
    EXPECT_TRUE(key.CorrectFlags.at("E"));
    EXPECT_TRUE(key.Data.at("A").Correct && key.Data.at("C").Correct);
    // Each remaining entry falls to IncorrectPoints 0.5 and the histogram rows lose their mark.
    key.MarkAllIncorrect();
    EXPECT_EQ(key.Points, (PointMap{{"A", .5f}, {"B", .5f}, {"C", .5f}, {"D", .5f}}));
    EXPECT_FALSE(key.Data.at("A").Correct);

    // Uncoupled, MarkAllCorrect sets flags only and A keeps 0.5.
    key.Coupled = false;
    key.MarkAllCorrect();
    EXPECT_EQ(key.Points.at("A"), 0.5f);
    EXPECT_TRUE(key.CorrectFlags.at("A"));

    // ClearAnswers empties Points, CorrectFlags and NumericTolerances together.
    key.ClearAnswers();
    EXPECT_TRUE(key.Points.empty() && key.CorrectFlags.empty() && key.NumericTolerances.empty());
}

TEST(SetCorrectAnswer, ChoiceQuestionCodes) {
    _Answer key = ChoiceKey();
    key.SetCorrect("B");
    key.Coupled = false;
    // X marks the question ignored, turns coupling back on and resets every choice to
    // IncorrectPoints 1, leaving no correct answer.
    key.SetCorrectAnswer("X");
    EXPECT_TRUE(key.Ignore);
    EXPECT_TRUE(key.Coupled);
    EXPECT_EQ(key.Points, (PointMap{{"A", 1}, {"B", 1}, {"C", 1}, {"D", 1}, {"E", 1}}));
    EXPECT_FALSE(key.HasCorrectAnswer());

    // R makes every choice correct at 3 points and clears Ignore.
    key.SetCorrectAnswer("R");
    EXPECT_FALSE(key.Ignore);
    EXPECT_EQ(key.Points, (PointMap{{"A", 3}, {"B", 3}, {"C", 3}, {"D", 3}, {"E", 3}}));
    EXPECT_EQ(key.CorrectFlags, (FlagMap{{"A", true}, {"B", true}, {"C", true}, {"D", true}, {"E", true}}));
    EXPECT_TRUE(key.Data.at("B").Correct);

    // Z leaves no choice correct, and the histogram rows are cleared with the flags.
    key.SetCorrectAnswer("Z");
    EXPECT_FALSE(key.HasCorrectAnswer());
    EXPECT_FALSE(key.Data.at("B").Correct);

    // A single letter, lower case too, makes that choice the only correct one at 3 points.
    key.SetCorrectAnswer("c");
    EXPECT_EQ(key.Points, (PointMap{{"A", 1}, {"B", 1}, {"C", 3}, {"D", 1}, {"E", 1}}));
    EXPECT_EQ(key.CorrectFlags, (FlagMap{{"A", false}, {"B", false}, {"C", true}, {"D", false}, {"E", false}}));
    EXPECT_TRUE(key.Data.at("C").Correct);
    EXPECT_FALSE(key.Data.at("A").Correct);

    key.SetCorrectAnswer("r");  // codes are upper case only; r is no response
    EXPECT_FALSE(key.HasCorrectAnswer());
}

TEST(SetCorrectAnswer, FillInAndNumeric) {
    _Answer text = KeyOfType(QT_FILL_IN_THE_BLANK);
    text.SetCorrectAnswer("R");  // an ordinary answer here
    EXPECT_FALSE(text.Ignore);
    EXPECT_EQ(text.Points, (PointMap{{"R", 3}}));
    EXPECT_EQ(text.CorrectFlags, (FlagMap{{"R", true}}));
    // The response was stored as R, so the lower-case form is allowed.
    EXPECT_TRUE(text.IsAllowedResponse("r"));
    EXPECT_TRUE(text.Data.at("R").Correct);
    // A new text adds S as correct and turns R incorrect, keeping R's entry.
    text.SetCorrectAnswer("s");
    EXPECT_EQ(text.CorrectFlags, (FlagMap{{"R", false}, {"S", true}}));
    EXPECT_FALSE(text.Data.at("R").Correct);

    _Answer numeric = KeyOfType(QT_FILL_IN_THE_BLANK_NUMERIC);
    numeric.AddAnswer("7", 2.0f, true, 0.5);
    numeric.AddAnswer("8", 2.0f, true, 0.5);
    // The two answers are replaced by a single one with the default tolerance 0.02.
    numeric.SetCorrectAnswer("42");
    EXPECT_EQ(numeric.Points, (PointMap{{"42", 2}}));  // CorrectPoints, set by AddAnswer
    EXPECT_EQ(numeric.CorrectFlags, (FlagMap{{"42", true}}));
    EXPECT_EQ(numeric.NumericTolerances, (PointMap{{"42", 0.02f}}));
    EXPECT_EQ(numeric.GetNumericAnswer(), 42.0);
}

TEST(ParseAnswerSpec, ReadsNumberPointsAndAnswers) {
    _Answer key = ChoiceKey();
    // Fields are question number, CorrectPoints, IncorrectPoints, then answers; an answer may
    // carry its own points after a colon, C gets 4 here, and such a value turns coupling off.
    EXPECT_TRUE(key.ParseAnswerSpec("12:5:2,A,C:4"));
    EXPECT_EQ(key.QuestionNumber, 12u);
    EXPECT_EQ(key.CorrectPoints, 5.0f);
    EXPECT_EQ(key.IncorrectPoints, 2.0f);
    EXPECT_EQ(key.Points, (PointMap{{"A", 5}, {"B", 2}, {"C", 4}, {"D", 2}, {"E", 2}}));
    EXPECT_EQ(key.CorrectFlags, (FlagMap{{"A", true}, {"B", false}, {"C", true}, {"D", false}, {"E", false}}));
    EXPECT_FALSE(key.Coupled);
    EXPECT_TRUE(key.Data.at("A").Correct);
}

TEST(ParseAnswerSpec, Cases) {
    // Each line says how a spec parses: a failing line still resets the answers, empty fields are
    // skipped, blanks and quotes are stripped, unknown choices are dropped, unreadable numbers
    // read as 0, a fourth field is ignored, and huge values clamp to the int32 maximum or overflow
    // to float infinity.
    const struct {
        const char* line;
        bool result;
        uint32_t number;  // 77 when unchanged
        PointMap points;
        bool coupled;
    } cases[] = {
        {"", false, 77, {{"A", 1}, {"B", 1}, {"C", 1}, {"D", 1}, {"E", 1}}, true},
        {",,", false, 77, {{"A", 1}, {"B", 1}, {"C", 1}, {"D", 1}, {"E", 1}}, true},
        {",A", true, 77, {{"A", 3}, {"B", 1}, {"C", 1}, {"D", 1}, {"E", 1}}, true},
        {" 3 ,\t\"b\" , c ", true, 3, {{"A", 1}, {"B", 3}, {"C", 3}, {"D", 1}, {"E", 1}}, true},
        {"4,Q,e", true, 4, {{"A", 1}, {"B", 1}, {"C", 1}, {"D", 1}, {"E", 3}}, true},
        {"x:abc,A:zz", true, 0, {{"A", 0}, {"B", 1}, {"C", 1}, {"D", 1}, {"E", 1}}, false},
        {"5:2.5", true, 5, {{"A", 1}, {"B", 1}, {"C", 1}, {"D", 1}, {"E", 1}}, true},
        {"6:1:0.5:9,D", true, 6, {{"A", .5f}, {"B", .5f}, {"C", .5f}, {"D", 1}, {"E", .5f}}, true},
        {"99999999999999,B:1e999", true, 2147483647u,
         {{"A", 1}, {"B", std::numeric_limits<float>::infinity()}, {"C", 1}, {"D", 1}, {"E", 1}}, false},
        {"7,B:3.4028235e38", true, 7,
         {{"A", 1}, {"B", std::numeric_limits<float>::max()}, {"C", 1}, {"D", 1}, {"E", 1}}, false},
    };
    // Every case starts from number 77, coupling off and A flagged correct at 1 point, so the
    // parse must reset these to meet the expectations.
    for (const auto& c : cases) {
        _Answer key = ChoiceKey();
        key.QuestionNumber = 77;
        key.Coupled = false;
        key.SetCorrect("A");
        EXPECT_EQ(key.ParseAnswerSpec(c.line), c.result) << c.line;
        EXPECT_EQ(key.QuestionNumber, c.number) << c.line;
        EXPECT_EQ(key.Points, c.points) << c.line;
        EXPECT_EQ(key.Coupled, c.coupled) << c.line;
        // In these cases a response is flagged correct exactly when its points differ from
        // IncorrectPoints.
        for (const auto& entry : c.points)
            EXPECT_EQ(key.CorrectFlags.at(entry.first), entry.second != key.IncorrectPoints) << c.line;
    }
}

TEST(ParseAnswerSpec, NumericQuestion) {
    _Answer key = KeyOfType(QT_FILL_IN_THE_BLANK_NUMERIC);
    key.NumericTolerances["old"] = 0.5f;
    // The numeric answer 42 takes points 7, which also become CorrectPoints, and gets a zero
    // tolerance while the unrelated "old" tolerance stays.
    EXPECT_TRUE(key.ParseAnswerSpec("1,42:7"));
    EXPECT_EQ(key.CorrectPoints, 7.0f);
    EXPECT_EQ(key.Points, (PointMap{{"42", 7}}));
    EXPECT_EQ(key.NumericTolerances, (PointMap{{"42", 0.0f}, {"old", 0.5f}}));
}

}  // namespace
