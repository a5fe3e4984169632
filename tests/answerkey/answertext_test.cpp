// The answer key's one-line text form in every output style.
#include <gtest/gtest.h>

#include <functional>
#include <iomanip>
#include <sstream>

#include "answer.h"

namespace {

// A graded multiple-choice key: A and C correct with 3 points, B incorrect
// with 1 point.
_Answer GradedKey() {
    _Answer key;
    key.AddAnswer("A", 3.0f, true, 0.0);
    key.AddAnswer("B", 1.0f, false, 0.0);
    key.AddAnswer("C", 3.0f, true, 0.0);
    key.Graded = true;
    return key;
}

// One row: a name for failure messages, the output style, a change applied to GradedKey before
// writing, and the expected text.
struct TextCase {
    const char* name;
    int32_t style;
    std::function<void(_Answer&)> change;
    const char* text;
};

TEST(AnswerText, EveryStyleAndState) {
    auto none = [](_Answer&) {};
    // Leaves A as the only correct response.
    auto onlyA = [](_Answer& k) { k.CorrectFlags["C"] = false; };
    auto noCorrect = [](_Answer& k) { k.MarkAllIncorrect(); };
    auto ungraded = [](_Answer& k) { k.Graded = false; };
    auto empty = [](_Answer& k) { k.ClearAnswers(); };
    // No answers left, but Ignore set; the rows below show this changes only the no-points style
    // to "Ignored".
    auto emptyIgnored = [](_Answer& k) { k.ClearAnswers(); k.Ignore = true; };
    auto ignored = [](_Answer& k) { k.Ignore = true; };
    // 1/3 checks that the default stream precision gives six significant digits.
    auto fractions = [](_Answer& k) { k.Points["A"] = 2.5f; k.Points["C"] = 1.0f / 3.0f; };
    auto oddKeys = [](_Answer& k) {
        k.Type = QT_FILL_IN_THE_BLANK;
        k.Points["<&, \"X\""] = 1.0f;
        k.CorrectFlags["<&, \"X\""] = true;
    };
    // Ungraded changes every style but debug to "ungraded"; styles outside the known ones write
    // nothing at all.
    const std::vector<TextCase> cases = {
        {"debug", OS_DEBUG, none, "[Answer,Points,Correct]:{A,3,1}{B,1,0}{C,3,1}"},
        {"full", OS_FULL, none, "[Answer,Points]:{A,3}{B,1}{C,3}"},
        {"correct only", OS_CORRECTONLY, none, "{A,3:C,3}"},
        {"correct only, one", OS_CORRECTONLY, onlyA, "{A,3}"},
        {"correct only, none", OS_CORRECTONLY, noCorrect, "{}"},
        {"no points", OS_CORRECTNOPOINTS, none, "A,C"},
        {"no points, none", OS_CORRECTNOPOINTS, noCorrect, "{empty}"},
        {"ungraded full", OS_FULL, ungraded, "ungraded"},
        {"ungraded correct only", OS_CORRECTONLY, ungraded, "ungraded"},
        {"ungraded no points", OS_CORRECTNOPOINTS, ungraded, "ungraded"},
        {"ungraded debug", OS_DEBUG, ungraded, "[Answer,Points,Correct]:{A,3,1}{B,1,0}{C,3,1}"},
        {"empty full", OS_FULL, empty, "{empty}"},
        {"empty correct only", OS_CORRECTONLY, empty, "{empty}"},
        {"empty no points", OS_CORRECTNOPOINTS, empty, "{empty}"},
        {"empty debug", OS_DEBUG, empty, "[Answer,Points,Correct]:"},
        {"empty ignored no points", OS_CORRECTNOPOINTS, emptyIgnored, "Ignored"},
        {"empty ignored full", OS_FULL, emptyIgnored, "[Answer,Points]:"},
        {"empty ignored correct only", OS_CORRECTONLY, emptyIgnored, "{}"},
        {"ignored no points", OS_CORRECTNOPOINTS, ignored, "Ignored"},
        {"ignored full", OS_FULL, ignored, "[Answer,Points]:{A,3}{B,1}{C,3}"},
        {"ignored debug", OS_DEBUG, ignored, "[Answer,Points,Correct]:{A,3,1}{B,1,0}{C,3,1}"},
        {"fractions", OS_FULL, fractions, "[Answer,Points]:{A,2.5}{B,1}{C,0.333333}"},
        {"keys as they stand", OS_CORRECTONLY, oddKeys, "{<&, \"X\",1:A,3:C,3}"},
        {"unknown style", 7, none, ""},
        {"negative style", -1, none, ""},
    };
    // Each row starts from a fresh GradedKey, so no change leaks into a later row.
    for (const TextCase& c : cases) {
        _Answer key = GradedKey();
        c.change(key);
        key.OutputStyle = c.style;
        const _Answer before = key;
        std::ostringstream out;
        out << key;
        EXPECT_EQ(out.str(), c.text) << c.name;
        EXPECT_TRUE(key == before) << c.name;
    }
}

TEST(AnswerText, TargetFormatAppliesToItemsWidthToTheWholeLine) {
    _Answer key = GradedKey();
    key.OutputStyle = OS_DEBUG;
    struct FormatCase {
        const char* name;
        std::function<void(std::ostream&)> format;
        const char* text;
    };
    // Also the expected text for the narrow width, since a width of 5 is shorter than the line and
    // adds no padding.
    const std::string line = "[Answer,Points,Correct]:{A,3,1}{B,1,0}{C,3,1}";
    const std::vector<FormatCase> cases = {
        {"words", [](std::ostream& o) { o << std::boolalpha; },
         "[Answer,Points,Correct]:{A,3,true}{B,1,false}{C,3,true}"},
        {"fixed", [](std::ostream& o) { o << std::fixed << std::setprecision(1); },
         "[Answer,Points,Correct]:{A,3.0,1}{B,1.0,0}{C,3.0,1}"},
        {"showpos", [](std::ostream& o) { o << std::showpos; },
         "[Answer,Points,Correct]:{A,+3,+1}{B,+1,+0}{C,+3,+1}"},
        {"narrow width", [](std::ostream& o) { o << std::setw(5) << std::setfill('*'); }, line.c_str()},
    };
    for (const FormatCase& c : cases) {
        std::ostringstream out;
        // Flags set before WriteText reach the numbers and flags inside the items, as the expected
        // texts show.
        c.format(out);
        WriteText(out, key);
        EXPECT_EQ(out.str(), c.text) << c.name;
        // Whatever width was set is spent by the write.
        EXPECT_EQ(out.width(), 0) << c.name;
    }

    // A width pads the whole line once and is then spent.
    key.OutputStyle = OS_CORRECTNOPOINTS;
    std::ostringstream out;
    // The width pads only the first key's "A,C" (3 characters) to 30 with 27 spaces; the second
    // key is written after the width is spent.
    out << std::setw(30) << std::right << key << '|' << key;
    EXPECT_EQ(out.str(), std::string(27, ' ') + "A,C|A,C");

    // An unknown style writes an empty text, padded when a width is set.
    key.OutputStyle = 9;
    std::ostringstream padded;
    padded << std::setw(4) << std::setfill('.') << key;
    // An empty text padded to width 4 with the fill character '.'.
    EXPECT_EQ(padded.str(), "....");
}

}  // namespace
