// The question list's enumerations and the accessors bound to them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "questionlist.h"

namespace {

// Key lookups are case-sensitive, and an unknown key falls back to 0. ToKey maps an out-of-range
// number to the key of value 0. DisplayText gives empty text and Index gives -1 for numbers
// outside the table.
TEST(QuestionListEnums, ConvertersFallBackAsDocumented) {
    EXPECT_EQ(FileFormatFromKey("HTML"), 3);
    EXPECT_EQ(FileFormatFromKey("html"), 0);
    EXPECT_EQ(FileFormatFromKey("WEBCT_QUIZ"), 4);
    EXPECT_EQ(FileFormatToKey(9), "RQ_TEXT");
    EXPECT_EQ(FileFormatToKey(2), "BLACKBOARD_XML");
    EXPECT_EQ(FileFormatDisplayText(-1), "");
    EXPECT_EQ(FileFormatDisplayText(1), "Q-ARN XML");
    EXPECT_EQ(FileFormatIndex(4), 4);
    EXPECT_EQ(FileFormatIndex(5), -1);
    EXPECT_EQ(FileFormatNames(nullptr), 5);
    // FileFormatNames appends the display texts after whatever the vector holds and returns the
    // table size of 5. Given null, it only counts.
    std::vector<std::string> names{"kept"};
    EXPECT_EQ(FileFormatNames(&names), 5);
    EXPECT_EQ(names, (std::vector<std::string>{"kept", "Text RQ", "Q-ARN XML", "BlackBoard XML", "HTML",
                                               "WebCT Quiz"}));

    EXPECT_EQ(ListModeFromKey("CONTINUOUS"), 1);
    EXPECT_EQ(ListModeFromKey("Continuous"), 0);
    EXPECT_EQ(ListModeToKey(5), "MANUAL");
    EXPECT_EQ(ListModeIndex(2), -1);
    EXPECT_EQ(ListModeIndex(-1), -1);
    EXPECT_EQ(ListModeNames(nullptr), 2);
    EXPECT_EQ(QuestionOrSolutionFromKey("SOLUTION"), 1);
    EXPECT_EQ(QuestionOrSolutionFromKey("QUESTION"), 0);
    EXPECT_EQ(QuestionOrSolutionFromKey("solution"), 0);
    EXPECT_EQ(QuestionOrSolutionToKey(7), "QUESTION");
    EXPECT_EQ(QuestionOrSolutionDisplayText(1), "Solution");
}

TEST(QuestionListEnums, FieldAccessors) {
    QuestionList list;
    // A new list starts with format 1, Q-ARN XML, and mode 0, manual.
    EXPECT_EQ(list.GetFormat(), 1);
    EXPECT_EQ(list.GetMode(), 0);
    // The checked and by-index setters refuse values outside the table and leave the format as it
    // was. Plain SetFormat takes any number, after which GetFormatIndex reports -1.
    EXPECT_FALSE(list.SetFormatChecked(5));
    EXPECT_FALSE(list.SetFormatByIndex(-1));
    EXPECT_EQ(list.GetFormat(), 1);
    EXPECT_TRUE(list.SetFormatFromDisplayText("WebCT Quiz"));
    EXPECT_EQ(list.GetFormat(), 4);
    // Display text must match exactly, capitals included, or the format is left unchanged.
    EXPECT_FALSE(list.SetFormatFromDisplayText("webct quiz"));
    list.SetFormatHtml();
    EXPECT_EQ(list.GetFormatIndex(), 3);
    list.SetFormatToBlackboardXml();
    EXPECT_EQ(list.GetFormat(), 2);
    EXPECT_TRUE(list.SetFormat(42));
    EXPECT_EQ(list.GetFormatIndex(), -1);

    EXPECT_TRUE(list.SetModeFromDisplayText("Continuous"));
    EXPECT_EQ(list.GetMode(), 1);
    EXPECT_FALSE(list.SetModeChecked(2));
    list.SetModeToManual();
    EXPECT_EQ(list.GetModeIndex(), 0);

    EXPECT_TRUE(list.SetLabel("Week 3"));
    EXPECT_TRUE(list.SetComment("draft"));
    EXPECT_TRUE(list.SetDefaultTime(90));
    EXPECT_EQ(list.GetLabel(), "Week 3");
    EXPECT_EQ(list.GetComment(), "draft");
    EXPECT_EQ(list.GetDefaultTime(), 90);
}

}  // namespace
