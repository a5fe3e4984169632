// Grading: correctness, points, numeric ranges, confidence gains, the highest
// points a response can earn.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "answer.h"

namespace {

// Returns a default key switched to the given question type; fill-in and numeric keys start with
// no listed answers.
_Answer KeyOfType(int32_t type) {
    _Answer key;
    key.SetType(type);
    return key;
}

// A numeric key with the answer and tolerance set directly.
_Answer NumericKey(const std::string& answer, float tolerance) {
    // Fills the maps directly, bypassing AddAnswer, so the answer text is stored exactly as passed
    // with 3 points.
    _Answer key = KeyOfType(QT_FILL_IN_THE_BLANK_NUMERIC);
    key.CorrectFlags[answer] = true;
    key.Points[answer] = 3.0f;
    key.NumericTolerances[answer] = tolerance;
    return key;
}

struct GradeCase {
    const char* name;
    const char* response;
    bool ignore;
    bool ignoreConfidence;
    int32_t confidence;
    bool correct;
    float points;
};

// The key is copied, so grading does not touch the caller's; each case clears Graded and presets
// the transmission to correct with 99 points, proving that Grade overwrites both.
void ExpectGrades(_Answer key, const std::vector<GradeCase>& cases) {
    for (const GradeCase& c : cases) {
        key.Ignore = c.ignore;
        key.IgnoreConfidence = c.ignoreConfidence;
        key.Graded = false;
        _Transmission t(c.response, 0, c.confidence, 0);
        t.SetCorrect(true);
        t.SetPoints(99.0f);
        key.Grade(t);
        EXPECT_TRUE(key.Graded) << c.name;
        EXPECT_EQ(t.GetCorrect(), c.correct) << c.name;
        EXPECT_EQ(t.GetPoints(), c.points) << c.name;
    }
}

TEST(Grade, MultipleChoice) {
    _Answer key;
    key.AddAnswer("B", 3.0f, true, 0.0);
    key.AddAnswer("C", 1.0f, false, 0.0);
    // Default gains seen here: correct HIGH 2.0, MEDIUM 1.5, LOW 1.0; incorrect LOW 2.0, HIGH 1.0;
    // NA or an unknown level leaves points as listed. An allowed but unlisted choice earns
    // nothing, and an ignored question grades incorrect at 0 points.
    ExpectGrades(key, {
        {"correct, lower case", "b", false, true, NA, true, 3.0f},
        {"correct, number typed", "2", false, true, HIGH, true, 3.0f},
        {"correct, HIGH gain", "b", false, false, HIGH, true, 6.0f},
        {"correct, MEDIUM gain", "B", false, false, MEDIUM, true, 4.5f},
        {"correct, LOW gain", "B", false, false, LOW, true, 3.0f},
        {"correct, NA keeps points", "b", false, false, NA, true, 3.0f},
        {"correct, unknown level keeps points", "b", false, false, 7, true, 3.0f},
        {"incorrect, LOW gain", "C", false, false, LOW, false, 2.0f},
        {"incorrect, HIGH gain", "c", false, false, HIGH, false, 1.0f},
        {"allowed but unlisted: nothing", "D", false, false, HIGH, false, 0.0f},
        {"not a response: nothing", "k", false, false, LOW, false, 0.0f},
        {"empty response", "", false, false, LOW, false, 0.0f},
        {"ignored question", "b", true, false, HIGH, false, 0.0f},
        {"ignored question, wrong answer", "C", true, true, NA, false, 0.0f},
    });
}

TEST(Grade, FillInTheBlank) {
    _Answer key = KeyOfType(QT_FILL_IN_THE_BLANK);
    key.AddAnswer("paris", 5.0f, true, 0.0);
    key.AddAnswer("lyon", 0.5f, false, 0.0);
    // Unlike choice questions, an unlisted text earns IncorrectPoints, 1 by default, and the
    // incorrect LOW gain doubles it to 2.
    ExpectGrades(key, {
        {"listed correct", "Paris", false, true, NA, true, 5.0f},
        {"listed correct, MEDIUM gain", "PARIS", false, false, MEDIUM, true, 7.5f},
        {"listed incorrect", "Lyon", false, true, NA, false, 0.5f},
        {"unlisted: IncorrectPoints", "London", false, true, NA, false, 1.0f},
        {"unlisted, LOW gain", "London", false, false, LOW, false, 2.0f},
        {"empty response", "", false, false, LOW, false, 0.0f},
        {"ignored question", "paris", true, true, NA, false, 0.0f},
    });
}

TEST(Grade, Numeric) {
    _Answer key = KeyOfType(QT_FILL_IN_THE_BLANK_NUMERIC);
    key.SetCorrectAnswer("100");  // tolerance 0.02
    // The range is about 98 to 102; the leading number of a response is read, 150 earns 1 × 1.5
    // for incorrect MEDIUM, and text without a number grades incorrect at IncorrectPoints.
    ExpectGrades(key, {
        {"exact", "100", false, true, NA, true, 3.0f},
        {"in range, leading blank and trailing text", " 101.5cm", false, true, NA, true, 3.0f},
        {"in range, MEDIUM gain", "99", false, false, MEDIUM, true, 4.5f},
        {"out of range, MEDIUM gain", "150", false, false, MEDIUM, false, 1.5f},
        {"out of range", "97", false, true, HIGH, false, 1.0f},
        {"no number", "abc", false, true, NA, false, 1.0f},
        {"empty response", "", false, false, LOW, false, 0.0f},
        {"ignored question", "100", true, true, NA, false, 0.0f},
    });
}

TEST(Grade, OnlyMultiplierOfTheChosenMapApplies) {
    _Answer key;
    key.IgnoreConfidence = false;
    key.AddAnswer("A", 2.0f, true, 0.0);
    key.CorrectGains = {{HIGH, 0.25f}};
    key.IncorrectGains.clear();
    _Transmission high("A", 0, HIGH, 0);
    key.Grade(high);
    // 2 points × the HIGH gain 0.25.
    EXPECT_EQ(high.GetPoints(), 0.5f);
    key.CorrectFlags["A"] = false;  // now the empty incorrect map is chosen
    _Transmission again("A", 0, HIGH, 0);
    key.Grade(again);
    EXPECT_FALSE(again.GetCorrect());
    // An empty incorrect map leaves the listed 2 points unchanged, even though the response is now
    // incorrect.
    EXPECT_EQ(again.GetPoints(), 2.0f);
}

// A response that does not normalise gives the empty key; an entry stored
// under that key (a file may hold one) must not grade it.
TEST(Grade, EmptyKeyNeverMatchesAStoredEntry) {
    for (int32_t type : {QT_MULTIPLE_CHOICE, QT_TRUE_FALSE, QT_YES_NO_ABSTAIN}) {
        _Answer key = KeyOfType(type);
        key.Points[""] = 3.0f;
        key.CorrectFlags[""] = true;
        // For these choice types "zz" normalises to the empty key, which then must match nothing.
        ASSERT_EQ(key.NormalizeResponse("zz"), "");

        _Transmission t("zz", 0, NA, 0);
        key.Grade(t);
        EXPECT_FALSE(t.GetCorrect()) << type;
        EXPECT_EQ(t.GetPoints(), 0.0f) << type;
        EXPECT_FALSE(key.IsCorrect("zz")) << type;
        EXPECT_FALSE(key.IsIncorrect("zz")) << type;
        EXPECT_EQ(key.PointsFor("zz"), 0.0f) << type;
        EXPECT_EQ(key.Points.count(""), 1u);  // kept as stored

        key.CorrectFlags[""] = false;
        EXPECT_FALSE(key.IsIncorrect("zz")) << type;
    }
}

TEST(Correctness, ChoiceQuestions) {
    _Answer key = KeyOfType(QT_YES_NO_ABSTAIN);
    // Both "y" and position "1" mean Y; "2" means N, stored as incorrect.
    key.AddAnswer("y", 3.0f, true, 0.0);
    key.AddAnswer("2", 1.0f, false, 0.0);
    const struct {
        const char* response;
        bool correct, incorrect;
        float points;
    } cases[] = {
        {"Y", true, false, 3.0f},
        {"1", true, false, 3.0f},
        {"n", false, true, 1.0f},
        {"a", false, false, 0.0f},  // allowed, no entry: neither
        {"x", false, false, 0.0f},  // not a response
        {"", false, false, 0.0f},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(key.IsCorrect(c.response), c.correct) << c.response;
        EXPECT_EQ(key.IsIncorrect(c.response), c.incorrect) << c.response;
        EXPECT_EQ(key.PointsFor(c.response), c.points) << c.response;
    }
    EXPECT_TRUE(key.HasCorrectAnswer());
    key.CorrectFlags["Y"] = false;
    EXPECT_FALSE(key.HasCorrectAnswer());
}

TEST(Correctness, FillInAndNumericPoints) {
    _Answer text = KeyOfType(QT_FILL_IN_THE_BLANK);
    text.IncorrectPoints = 0.5f;
    text.AddAnswer("Blue", 4.0f, true, 0.0);
    EXPECT_EQ(text.PointsFor("blue"), 4.0f);
    // An unlisted text earns IncorrectPoints yet is not reported incorrect, since only listed
    // responses are.
    EXPECT_EQ(text.PointsFor("red"), 0.5f);
    EXPECT_EQ(text.PointsFor(""), 0.0f);
    EXPECT_FALSE(text.IsIncorrect("red"));

    _Answer numeric = NumericKey("10", 0.1f);
    EXPECT_EQ(numeric.PointsFor("10"), 3.0f);
    // PointsFor looks up the response text, so 10.5 earns nothing though IsCorrect finds it inside
    // 10 ± 10%.
    EXPECT_EQ(numeric.PointsFor("10.5"), 0.0f);
    EXPECT_EQ(numeric.PointsFor("abc"), 0.0f);
    EXPECT_TRUE(numeric.IsCorrect("10.5"));
    EXPECT_TRUE(numeric.IsIncorrect("12"));
}

struct RangeCase {
    const char* answer;
    float tolerance;
    const char* response;
    bool inRange;
};

TEST(NumericRange, BothEndsInclusive) {
    // The range is answer × (1 ± |tolerance|) with both ends included: 100 and 0.25 give 75 to
    // 125. 0.02f is about 0.0199999996, so 98 and 102 fall just outside.
    const RangeCase cases[] = {
        {"100", 0.25f, "75", true},
        {"100", 0.25f, "125", true},
        {"100", 0.25f, "100.0", true},
        {"100", 0.25f, "74.9", false},
        {"100", 0.25f, "125.1", false},
        {"-100", 0.25f, "-125", true},
        {"-100", 0.25f, "-75", true},
        {"-100", 0.25f, "-74.9", false},
        {"-100", 0.25f, "-125.1", false},
        // The tolerance is a float: 0.02f is a little below 0.02.
        {"100", 0.02f, "98", false},
        {"100", 0.02f, "102", false},
        {"100", 0.02f, "98.001", true},
        {"100", 0.02f, "101.999", true},
        // A negative tolerance counts by its size.
        {"100", -0.25f, "80", true},
        {"100", -0.25f, "100", true},
        {"100", -0.25f, "126", false},
        // With the answer 0 only 0 is in range.
        {"0", 0.5f, "0", true},
        {"0", 0.5f, "-0.0", true},
        {"0", 0.5f, "0.0001", false},
        {"0", 0.5f, "0abc", true},
        {"0", 0.5f, "  0", true},
        {"0", 0.5f, "abc", false},  // holds no number: out of range
        {"0", 0.5f, "", false},
        {"0", 0.5f, "-", false},
        {"12abc", 0.0f, "12", true},  // an answer read as its leading number
    };
    for (const RangeCase& c : cases) {
        _Answer key = NumericKey(c.answer, c.tolerance);
        // For numeric keys IsCorrect equals being in range and IsIncorrect its opposite.
        EXPECT_EQ(key.IsInRange(c.response), c.inRange) << c.answer << " " << c.tolerance << " " << c.response;
        EXPECT_EQ(key.IsCorrect(c.response), c.inRange) << c.response;
        EXPECT_EQ(key.IsIncorrect(c.response), !c.inRange) << c.response;
    }
}

// Grading and PointsFor agree on what a number is: nothing the options refuse
// as a response is ever in range.
TEST(NumericRange, OnlyValidResponsesAreInRange) {
    _Answer key = NumericKey("1", 1.0f);
    for (const char* text : {"1", " 1", "1.5x", "+1", ".5", "1e0", "1e", "1e+", "1.E", "1e999", "-", ".", "e1",
                             " ", "\t2", "x1"}) {
        // Text may fail to be in range, but whatever is in range must also pass IsValidResponse.
        if (key.IsInRange(text)) {
            EXPECT_TRUE(key.IsValidResponse(text)) << text;
        }
    }
    _Answer choice;  // other types read the text as atof does: no number is 0
    // With no entries the answer and limits are 0, so only text that reads as 0 is in range.
    EXPECT_TRUE(choice.IsInRange("0"));
    EXPECT_TRUE(choice.IsInRange("A"));
    EXPECT_FALSE(choice.IsInRange("1"));
}

TEST(NumericRange, Limits) {
    _Answer key = NumericKey("100", 0.02f);
    // 100 × (1 + 0.02f), computed in double from the float tolerance.
    EXPECT_DOUBLE_EQ(key.GetUpperLimit(), 101.99999995529652);
    EXPECT_DOUBLE_EQ(key.GetLowerLimit(), 98.00000004470348);
    EXPECT_EQ(key.GetNumericTolerance(), static_cast<double>(0.02f));

    // With no entries the answer, tolerance and both limits are 0.
    _Answer empty = KeyOfType(QT_FILL_IN_THE_BLANK_NUMERIC);
    EXPECT_EQ(empty.GetNumericAnswer(), 0.0);
    EXPECT_EQ(empty.GetNumericTolerance(), 0.0);
    EXPECT_EQ(empty.GetUpperLimit(), 0.0);
    EXPECT_EQ(empty.GetLowerLimit(), 0.0);
    EXPECT_TRUE(empty.IsInRange("0"));

    // The answer is the first CorrectFlags key in byte order, whatever its flag;
    // the tolerance the first NumericTolerances value in its own key order.
    _Answer two = KeyOfType(QT_FILL_IN_THE_BLANK_NUMERIC);
    two.CorrectFlags = {{"9", true}, {"10", false}};
    two.NumericTolerances = {{"9", 0.5f}, {"10", 0.1f}};
    // '1' sorts before '9', so "10" is the answer though its flag is false.
    EXPECT_EQ(two.GetNumericAnswer(), 10.0);
    EXPECT_EQ(two.GetNumericTolerance(), static_cast<double>(0.1f));

    _Answer negative = NumericKey("50", -0.5f);
    EXPECT_LE(negative.GetLowerLimit(), negative.GetUpperLimit());
    // 50 × (1 − 0.5); the limits stay ordered, as the tolerance counts by its size.
    EXPECT_EQ(negative.GetLowerLimit(), 25.0);
}

TEST(NumericRange, HugeAndUnorderedValuesStayDefined) {
    _Answer huge = NumericKey("1e999", 0.5f);
    // "1e999" reads past the range of double, so no finite response reaches it.
    EXPECT_GT(huge.GetNumericAnswer(), 1e308);
    EXPECT_FALSE(huge.IsInRange("1"));

    _Answer nan = NumericKey("5", std::nanf(""));
    // A NaN tolerance puts nothing in range, not even the exact answer, which then counts as
    // incorrect.
    EXPECT_FALSE(nan.IsInRange("5"));
    EXPECT_TRUE(nan.IsIncorrect("5"));

    _Answer wide = NumericKey("5", std::numeric_limits<float>::infinity());
    // An infinite tolerance takes in any finite number.
    EXPECT_TRUE(wide.IsInRange("-1e300"));
}

// MaxPoints takes, over listed responses, points times the largest gain of the map its flag picks,
// with gains only when confidence counts; an ignored question gives 0.
TEST(MaxPoints, Rules) {
    _Answer key;
    EXPECT_EQ(key.MaxPoints(), 0.0f);  // no points listed
    key.Points = {{"A", 3.0f}, {"B", 1.0f}};
    key.CorrectFlags = {{"A", true}, {"B", false}};
    EXPECT_EQ(key.MaxPoints(), 3.0f);
    key.IgnoreConfidence = false;
    EXPECT_EQ(key.MaxPoints(), 6.0f);  // 3 x 2.0
    key.Ignore = true;
    EXPECT_EQ(key.MaxPoints(), 0.0f);
    key.Ignore = false;

    // An incorrect response can earn more than a correct one.
    key.Points["B"] = 4.0f;
    EXPECT_EQ(key.MaxPoints(), 8.0f);  // 4 x 2.0 (incorrect, LOW)

    // A level without a gain entry pays the points unchanged, as in grading.
    key.Points["B"] = 1.0f;
    key.CorrectGains.clear();
    key.IncorrectGains.clear();
    // With both maps empty every level pays the points unchanged, so A's 3 is the highest.
    EXPECT_EQ(key.MaxPoints(), 3.0f);
    key.CorrectGains = {{LOW, 0.5f}, {MEDIUM, 0.5f}, {HIGH, 0.5f}, {NA, 0.5f}};
    key.IncorrectGains = {{LOW, 0.5f}, {MEDIUM, 0.5f}, {HIGH, 0.5f}, {NA, 0.5f}};
    // Every gain is 0.5, so 3 × 0.5.
    EXPECT_EQ(key.MaxPoints(), 1.5f);

    // A response without a flag takes the incorrect gains.
    key.CorrectFlags.erase("A");
    key.IncorrectGains[HIGH] = 3.0f;
    // A now has no flag, so it takes the incorrect HIGH gain: 3 × 3.0.
    EXPECT_EQ(key.MaxPoints(), 9.0f);

    _Answer fillIn = KeyOfType(QT_FILL_IN_THE_BLANK);
    fillIn.IncorrectPoints = 0.5f;
    // With nothing listed, any fill-in text earns IncorrectPoints, so 0.5 is the highest.
    EXPECT_EQ(fillIn.MaxPoints(), 0.5f);
}

}  // namespace
