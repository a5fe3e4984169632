// The question record: defaults, the setters fed from question-file
// attribute texts, choices, copy and comparison.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "converter/question_probe.h"
#include "question.h"
#include "records/record_moves.h"

namespace {

using testquestion::AllowedResponseTexts;

// Applies each text through `set` on a new question and compares what `read`
// gives with the expected value.
struct TextCase {
    const char* text;
    int32_t expected;
};
// Takes the case array by reference so that N is deduced. `set` points to a Question member that
// takes the text by value, and `read` pulls out the field under test, so one helper serves every
// setter test here.
template <std::size_t N>
void CheckSetter(const TextCase (&cases)[N], void (Question::*set)(std::string),
                 int32_t (*read)(const Question&)) {
    for (const TextCase& c : cases) {
        // A fresh question for each case stops a value left by an earlier text from hiding a
        // setter that leaves the field alone on bad input.
        Question q;
        (q.*set)(c.text);
        // Streaming the quoted text after the check names the failing case in the failure message.
        EXPECT_EQ(read(q), c.expected) << '"' << c.text << '"';
    }
}

TEST(Question, NewQuestionIsMultipleChoiceWithDefaults) {
    Question q;
    // Type 0 is multiple choice, as the keyword table in the SetType test shows, and the lettered
    // responses A to E go with it.
    EXPECT_EQ(q.answer.Type, 0);
    EXPECT_EQ(AllowedResponseTexts(q), (std::vector<std::string>{"A", "B", "C", "D", "E"}));
    EXPECT_EQ(q.reservedReal, 1.0);
    EXPECT_EQ(q.time, 0);
    EXPECT_EQ(q.imageWidth, 0u);
    EXPECT_EQ(q.reservedInt, 0);
    EXPECT_TRUE(q.choices.empty());
    EXPECT_TRUE(q.questionHtml.empty());
    EXPECT_TRUE(q.solutionHtml.empty());
    EXPECT_TRUE(q.layout.empty());
}

TEST(Question, SetTime) {
    const int32_t kMax = std::numeric_limits<int32_t>::max();
    const int32_t kMin = std::numeric_limits<int32_t>::min();
    // Parts are summed as seconds. "1:02:03" is 3600 + 120 + 3 = 3723. A negative leading part
    // still has the seconds added, so "-1:30" is -60 + 30 = -30. At the boundary, "596523:14:07"
    // is 596523 * 3600 + 14 * 60 + 7 = 2147483647.
    const TextCase cases[] = {
        {"1:30", 90},
        {"10:05", 605},
        {"1:5", 65},
        {"1:234", 83},  // two characters after the colon
        {"1:02:03", 3723},
        {"10:00:00", 36000},
        {"", 0},
        {"45", 2745},  // no colon: 45 minutes and the first two characters as seconds
        {"123456", (123456 * 60 + 12) * 60 + 12},
        {"abc", 0},
        {" 2:10", 130},   // atoi skips leading blanks
        {"-1:30", -30},
        {"1:2:3", 63},    // five characters: still m:ss, seconds after the last colon
        // Beyond the 32-bit range the result saturates instead of overflowing.
        {"999999:59:59", kMax},
        {"-999999:00:00", kMin},
        {"99999999999:00:00", kMax},  // the hours alone are beyond int32
        {"596523:14:07", kMax},        // exactly the largest int32
        {"596523:14:06", kMax - 1},
        {"596523:14:08", kMax},        // one beyond: saturates, does not wrap
        {"-596524:00:00", kMin},
    };
    CheckSetter(cases, &Question::SetTime, [](const Question& q) { return q.time; });
    // A nonzero time set first shows that empty text resets the field to zero rather than leaving
    // it as it was.
    Question q;
    q.time = 77;
    q.SetTime("");
    EXPECT_EQ(q.time, 0);
}

TEST(Question, SetTypeTakesExactKeywordsOnly) {
    // Keywords match only whole and in capitals. Lowercase, a trailing blank, empty text or an
    // unknown word all leave the starting type 0.
    const TextCase cases[] = {  // the type after starting from multiple choice
        {"MC", 0},   {"MULTIPLECHOICE", 0},    {"MULTIPLE_CHOICE", 0},
        {"TF", 1},   {"TRUEFALSE", 1},         {"TRUE_FALSE", 1},
        {"YNA", 2},  {"YESNOABSTAIN", 2},      {"YES_NO_ABSTAIN", 2},
        {"FITB", 3}, {"FILL_IN_THE_BLANK", 3},
        {"FITB_NUMERIC", 4}, {"NUMERIC", 4},   {"FILL_IN_THE_BLANK_NUMERIC", 4},
        {"tf", 0},   {"TF ", 0},               {"", 0},  {"ESSAY", 0},
    };
    CheckSetter(cases, &Question::SetType, [](const Question& q) { return q.answer.Type; });
    Question q;
    // Choosing true-false also narrows the allowed responses to T and F.
    q.SetType("TF");
    EXPECT_EQ(AllowedResponseTexts(q), (std::vector<std::string>{"T", "F"}));
    // A rejected keyword keeps the earlier type: after TF the type stays 1 rather than falling
    // back to 0.
    q.SetType("nonsense");
    EXPECT_EQ(q.answer.Type, 1);
}

TEST(Question, SetMaxChanges) {
    // Only 1 through 9 and 9999 are kept. Zero, negatives, 10 to 9998, anything above 9999 and
    // non-numbers all give 9999. The leading number of the text is read, so "5x" is 5 and "+2" is
    // 2.
    const TextCase cases[] = {
        {"3", 3},        {"1", 1},       {"9", 9},        {"9999", 9999}, {"5x", 5},
        {" 7", 7},       {"+2", 2},      {"0", 9999},     {"10", 9999},   {"-1", 9999},
        {"9998", 9999},  {"10000", 9999}, {"abc", 9999},  {"", 9999},
        // 4294967299 wraps to 3 in 32 bits; read saturating it is out of range.
        {"4294967299", 9999},
        {"-4294967293", 9999},
    };
    CheckSetter(cases, &Question::SetMaxChanges,
                [](const Question& q) { return q.answer.MaxChanges; });
}

TEST(Question, SetResponseTypeLabelAndComment) {
    // Only the exact capital keywords select numbers (1). Anything else, including "numbers" and
    // "NUMBER", gives letters (0).
    const TextCase cases[] = {{"L", 0},       {"LETTERS", 0}, {"N", 1},  {"NUMBERS", 1},
                              {"numbers", 0}, {"n", 0},       {"", 0},   {"NUMBER", 0}};
    CheckSetter(cases, &Question::SetResponseType,
                [](const Question& q) { return q.answer.ResponseType; });
    // Switching the response type also switches the allowed responses between 1 to 5 and A to E,
    // in both directions.
    Question q;
    q.SetResponseType("N");
    EXPECT_EQ(AllowedResponseTexts(q), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    q.SetResponseType("L");
    EXPECT_EQ(AllowedResponseTexts(q), (std::vector<std::string>{"A", "B", "C", "D", "E"}));

    q.SetLabel("Unit 3");
    q.SetComment("<b>hard</b>");
    EXPECT_EQ(q.answer.Label, "Unit 3");
    EXPECT_EQ(q.answer.Comment, "<b>hard</b>");
}

TEST(Question, AddChoiceKeysByChoiceKey) {
    Question q;
    // A second choice with the same key replaces the first rather than being added beside it.
    q.AddChoice(AnswerChoice("B", "first", "", "", "", "", ""));
    q.AddChoice(AnswerChoice("B", "second", "", "", "", "", ""));
    ASSERT_EQ(q.choices.size(), 1u);
    EXPECT_EQ(q.choices.at("B").text, "second");

    Question order;
    // Keys are ordered as strings, byte by byte, so "10" sorts before "2" and every digit before
    // any capital letter.
    for (const char* key : {"A", "C", "B", "10", "2", "0"})
        order.AddChoice(AnswerChoice(key, "", "", "", "", "", ""));
    std::vector<std::string> keys;
    for (const auto& entry : order.choices) {
        // Each map key equals the key field of the choice stored under it.
        EXPECT_EQ(entry.first, entry.second.key);
        keys.push_back(entry.first);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"0", "10", "2", "A", "B", "C"}));
}

TEST(Question, CopyAndEquality) {
    Question q;
    q.SetType("TF");
    q.SetTime("2:00");
    q.text = "Is it?";
    q.layout = "LAYOUT4";
    q.AddChoice(AnswerChoice("A", "Yes", "T", "", "", "", ""));
    // RenderHtml fills questionHtml and solutionHtml, so the copies below carry rendered pages
    // too.
    q.RenderHtml();

    Question copy(q);
    EXPECT_EQ(copy, q);
    Question assigned;
    assigned = q;
    EXPECT_EQ(assigned, q);
    // Assigning through an alias makes this a self-assignment, which must leave the value
    // unchanged.
    Question& alias = assigned;
    assigned = alias;
    EXPECT_EQ(assigned, q);
    // The list grows by moving its questions: nothing may be lost on the way.
    testmoves::ExpectMovesKeepValue(q, false);

    // Each lambda changes one field of a fresh copy. A copy that still compared equal would show
    // that the field is left out of the comparison.
    void (*const changes[])(Question&) = {
        [](Question& x) { x.questionHtml += " "; },
        [](Question& x) { x.solutionHtml.clear(); },
        [](Question& x) { x.time = 1; },
        [](Question& x) { x.SetType("YNA"); },
        [](Question& x) { x.text = "Is it not?"; },
        [](Question& x) { x.image = "a.png"; },
        [](Question& x) { x.solutionText = "s"; },
        [](Question& x) { x.solutionImage = "s.png"; },
        [](Question& x) { x.solutionFile = "s.pdf"; },
        [](Question& x) { x.choices.at("A").points = 2; },
        [](Question& x) { x.AddChoice(AnswerChoice("B", "No", "", "", "", "", "")); },
        [](Question& x) { x.layout = "LAYOUT5"; },
        [](Question& x) { x.reservedReal = 2.0; },
        [](Question& x) { x.imageWidth = 100; },
        [](Question& x) { x.reservedInt = -1; },
    };
    for (auto change : changes) {
        Question other = q;
        change(other);
        EXPECT_NE(other, q);
    }

    Question nan = q;
    // NaN never equals itself, so a copy with a NaN reservedReal compares unequal even to its own
    // source. This shows that the field is compared as a double.
    nan.reservedReal = std::numeric_limits<double>::quiet_NaN();
    const Question nanCopy = nan;
    EXPECT_NE(nanCopy, nan);
}

}  // namespace
