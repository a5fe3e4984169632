// Enumeration tables, their converters and the generated accessor kinds.
#include <gtest/gtest.h>

#include <vector>

#include "accessors.h"
#include "enums.h"

namespace {

// The converters of one enumeration, gathered so that one table of cases can
// run over every enumeration.
struct Converters {
    const char* name;
    int (*index)(int32_t);
    std::string (*display)(int32_t);
    int32_t (*fromKey)(const std::string&);
    std::string (*toKey)(int32_t);
    int (*names)(std::vector<std::string>*);
    std::vector<int32_t> values;
    std::vector<std::string> keys;
    std::vector<std::string> displays;
};

// Fills the first six members in declaration order by token pasting: QuestionType gives the text
// "QuestionType", then QuestionTypeIndex, QuestionTypeDisplayText, QuestionTypeFromKey,
// QuestionTypeToKey and QuestionTypeNames. The three lists follow in the same braces.
#define QX_TEST_CONVERTERS(E) #E, E##Index, E##DisplayText, E##FromKey, E##ToKey, E##Names

// A function-local static, so the table is built on the first call and every later call returns
// the same vector.
const std::vector<Converters>& AllEnumerations() {
    static const std::vector<Converters> all = {
        {QX_TEST_CONVERTERS(QuestionType),
         {0, 1, 2, 3, 4},
         {"QT_MULTIPLE_CHOICE", "QT_TRUE_FALSE", "QT_YES_NO_ABSTAIN", "QT_FILL_IN_THE_BLANK",
          "QT_FILL_IN_THE_BLANK_NUMERIC"},
         {"Multiple Choice", "True False", "Yes No Abstain", "Fill in the blank",
          "Fill in the blank - Numeric"}},
        {QX_TEST_CONVERTERS(ResponseType),
         {0, 1},
         {"RT_LETTERS", "RT_NUMBERS"},
         {"Letters (A,B,...)", "Numbers (1,2,...)"}},
        {QX_TEST_CONVERTERS(MaxChanges),
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 9999},
         {"MCA_1", "MCA_2", "MCA_3", "MCA_4", "MCA_5", "MCA_6", "MCA_7", "MCA_8", "MCA_9",
          "MCA_UNLIMITED"},
         {"1", "2", "3", "4", "5", "6", "7", "8", "9", "Unlimited"}},
        {QX_TEST_CONVERTERS(CsvLayout),
         {0, 1},
         {"CSV1", "CSV2"},
         {"ID, Key, Time", "Quest. #, ID, Key, Time"}},
        {QX_TEST_CONVERTERS(Confidence),
         {0, 1, 2, 3},
         {"LOW", "MEDIUM", "HIGH", "NA"},
         {"Low", "Medium", "High", "NA"}},
    };
    return all;
}

TEST(Enumerations, EveryValueRoundTripsAndUnknownInputFallsBack) {
    for (const Converters& e : AllEnumerations()) {
        SCOPED_TRACE(e.name);
        // Stops this enumeration before keys[i] could be read past its end.
        ASSERT_EQ(e.values.size(), e.keys.size());
        for (std::size_t i = 0; i < e.values.size(); ++i) {
            // Positions follow table order, not values: MaxChanges' 9999 sits at position 9.
            EXPECT_EQ(e.index(e.values[i]), static_cast<int>(i));
            EXPECT_EQ(e.toKey(e.values[i]), e.keys[i]);
            EXPECT_EQ(e.fromKey(e.keys[i]), e.values[i]);
            EXPECT_EQ(e.display(e.values[i]), e.displays[i]);
        }
        // Outside the enumeration: index -1, no display text, the first key;
        // an unknown key (also in other case, or a display text) the first value.
        for (int32_t outside : {-1, 10, 10000, INT32_MIN, INT32_MAX}) {
            // None of these values is in any table here, and INT32_MIN and INT32_MAX probe the
            // extremes of the argument type.
            EXPECT_EQ(e.index(outside), -1) << outside;
            EXPECT_EQ(e.display(outside), "") << outside;
            EXPECT_EQ(e.toKey(outside), e.keys[0]) << outside;
        }
        // "Unlimited" is a display text and " RT_NUMBERS" has a leading space, so both show that
        // fromKey matches keys exactly and nothing else.
        for (const char* unknown : {"", "qt_true_false", " RT_NUMBERS", "Unlimited", "nope"})
            EXPECT_EQ(e.fromKey(unknown), e.values[0]) << unknown;

        // The list starts non-empty to show that names appends the display texts after what is
        // there instead of replacing it.
        std::vector<std::string> list = {"kept"};
        EXPECT_EQ(e.names(&list), static_cast<int>(e.values.size()));
        std::vector<std::string> expected = {"kept"};
        expected.insert(expected.end(), e.displays.begin(), e.displays.end());
        EXPECT_EQ(list, expected);
        // With no list, names still returns the count of values.
        EXPECT_EQ(e.names(nullptr), static_cast<int>(e.values.size()));
    }
}

TEST(Enumerations, ConstantsAndNumbers) {
    EXPECT_EQ(QT_FILL_IN_THE_BLANK_NUMERIC, 4);
    EXPECT_EQ(RT_NUMBERS, 1);
    EXPECT_EQ(MCA_UNLIMITED, 9999);
    EXPECT_EQ(CSV2, 1);
    EXPECT_EQ(NA, 3);
    // A key in the wrong case is unknown and falls back to MaxChanges' first value, 1.
    EXPECT_EQ(MaxChangesFromKey("mca_unlimited"), 1);
    EXPECT_EQ(MaxChangesNumber(9999), 9999);
    EXPECT_EQ(MaxChangesNumber(7), 7);
    // MaxChangesNumber returns the value only when the table holds it: neither 10 nor 0 is a
    // MaxChanges value, so both give 0.
    EXPECT_EQ(MaxChangesNumber(10), 0);
    EXPECT_EQ(MaxChangesNumber(0), 0);
}

// The older forms' variants, reached through the same generic functions that
// their classes' own converters use.
TEST(Enumerations, OlderFormTables) {
    // The older question table has its own keys for values 3 and 4. The current key
    // "QT_FILL_IN_THE_BLANK" is unknown there and gives 0.
    EXPECT_EQ(en::FromKey(en::QuestionTypeV0, "QT_FIB"), 3);
    EXPECT_EQ(en::FromKey(en::QuestionTypeV0, "QT_FIBTEXT"), 4);
    EXPECT_EQ(en::FromKey(en::QuestionTypeV0, "QT_FILL_IN_THE_BLANK"), 0);
    EXPECT_EQ(en::DisplayTextOf(en::QuestionTypeV0, 4), "Fill In The Blank Text");
    EXPECT_EQ(en::FromKey(en::QuestionTypeV1, "QT_FILL_IN_THE_BLANK"), 0);
    // Value 3 is outside this table, as IndexOf below confirms with -1, so ToKey returns the
    // table's first key.
    EXPECT_EQ(en::ToKey(en::QuestionTypeV1, 3), "QT_MULTIPLE_CHOICE");
    EXPECT_EQ(en::IndexOf(en::QuestionTypeV1, 2), 2);
    EXPECT_EQ(en::IndexOf(en::QuestionTypeV1, 3), -1);
    EXPECT_EQ(en::FromKey(en::NumChoicesV0, "MCO_6"), 1);
    EXPECT_EQ(en::ToKey(en::NumChoicesV0, 0), "MCO_1");
    EXPECT_EQ(en::ToKey(en::NumChoicesV0, 5), "MCO_5");
    // In this table value and position differ: value 5 is at position 4.
    EXPECT_EQ(en::IndexOf(en::NumChoicesV0, 5), 4);
    EXPECT_EQ(en::DisplayTextOf(en::NumChoicesV0, 3), "3 (A,B,C)");
}

// One small record exercising each kind of generated accessor once.
struct Sample {
    int32_t MaxChanges = 3;
    int32_t CsvLayout = 0;
    std::string Label;
    double DefaultTolerance = 0.5;
    bool IncludeIRHisto = false;
    // Static, so its value carries from one test to the next in the process. Only
    // StaticEnumerationField changes it, and that test expects to start from NA.
    static int32_t Shared;

    QX_ENUM_FIELD(MaxChanges, MaxChanges)
    QX_NUMBER_FIELD(MaxChanges, MaxChanges)
    QX_GETTER(CsvLayout)
    QX_ENUM_INDEX(CsvLayout, CsvLayout)
    QX_FIELD(Label)
    QX_FIELD(DefaultTolerance)
    QX_BOOL_FIELD(IncludeIRHisto)
    QX_STATIC_ENUM_FIELD(Shared, Confidence)
};
// Defined outside the class because a non-inline static data member needs one definition.
int32_t Sample::Shared = NA;

TEST(Accessors, PlainAndBoolFields) {
    Sample s;
    EXPECT_TRUE(s.SetLabel("abc"));
    EXPECT_EQ(s.GetLabel(), "abc");
    EXPECT_TRUE(s.SetDefaultTolerance(0.25));
    EXPECT_EQ(s.GetDefaultTolerance(), 0.25);
    s.SetIncludeIRHistoTrue();
    EXPECT_TRUE(s.GetIncludeIRHisto());
    s.SetIncludeIRHistoFalse();
    EXPECT_FALSE(s.GetIncludeIRHisto());
    s.SetIncludeIRHistoToTrue();
    EXPECT_TRUE(s.IncludeIRHisto);
    s.SetIncludeIRHistoToFalse();
    EXPECT_FALSE(s.IncludeIRHisto);
    EXPECT_TRUE(s.SetIncludeIRHisto(true));
    EXPECT_TRUE(s.IncludeIRHisto);
}

TEST(Accessors, EnumerationField) {
    Sample s;
    // Checked setter: refusals keep the old value.
    for (int32_t refused : {0, 10, 10000, -1}) {
        EXPECT_FALSE(s.SetMaxChangesChecked(refused)) << refused;
        EXPECT_EQ(s.MaxChanges, 3);
    }
    EXPECT_TRUE(s.SetMaxChangesChecked(9999));
    EXPECT_EQ(s.GetMaxChanges(), 9999);
    EXPECT_EQ(s.GetMaxChangesIndex(), 9);

    // By index: positions 0..8 give 1..9 and 9 gives 9999.
    EXPECT_TRUE(s.SetMaxChangesByIndex(0));
    EXPECT_EQ(s.MaxChanges, 1);
    EXPECT_TRUE(s.SetMaxChangesByIndex(9));
    EXPECT_EQ(s.MaxChanges, 9999);
    EXPECT_FALSE(s.SetMaxChangesByIndex(10));
    // Indices run 0 to 9 for the ten values, so 10 and -1 are refused and 9999 stays.
    EXPECT_FALSE(s.SetMaxChangesByIndex(-1));
    EXPECT_EQ(s.MaxChanges, 9999);

    // From display text: exact match only.
    s.MaxChanges = 3;
    EXPECT_TRUE(s.SetMaxChangesFromDisplayText("Unlimited"));
    EXPECT_EQ(s.MaxChanges, 9999);
    // Matching is case-sensitive, and "MCA_2" is a key rather than a display text, so both are
    // refused.
    EXPECT_FALSE(s.SetMaxChangesFromDisplayText("unlimited"));
    EXPECT_FALSE(s.SetMaxChangesFromDisplayText("MCA_2"));
    EXPECT_EQ(s.MaxChanges, 9999);

    // Per-value setters, both forms.
    s.SetMaxChanges5();
    EXPECT_EQ(s.MaxChanges, 5);
    s.SetMaxChangesToUnlimited();
    EXPECT_EQ(s.MaxChanges, 9999);
    // Both setter spellings exist for each value; the next line moves away from 9999 so the
    // Unlimited setter's effect is not observed.
    s.SetMaxChangesUnlimited();
    s.SetMaxChangesTo1();
    EXPECT_EQ(s.MaxChanges, 1);

    // The plain setter stores anything; index and number then report it.
    EXPECT_TRUE(s.SetMaxChanges(42));
    EXPECT_EQ(s.GetMaxChangesIndex(), -1);
    EXPECT_EQ(s.GetMaxChangesNumber(), 0);
    // The number setter refuses 10 because it is not a value, leaving 42 in place.
    EXPECT_FALSE(s.SetMaxChangesNumber(10));
    EXPECT_EQ(s.MaxChanges, 42);
    EXPECT_TRUE(s.SetMaxChangesNumber(7));
    EXPECT_EQ(s.GetMaxChangesNumber(), 7);

    s.CsvLayout = 1;
    EXPECT_EQ(s.GetCsvLayoutIndex(), 1);
    // CsvLayout holds only 0 and 1, so 2 has no index.
    s.CsvLayout = 2;
    EXPECT_EQ(s.GetCsvLayoutIndex(), -1);
}

TEST(Accessors, StaticEnumerationField) {
    EXPECT_EQ(Sample::GetShared(), NA);
    // Confidence values run 0 to 3, so 4 is refused and the field stays NA.
    EXPECT_FALSE(Sample::SetSharedChecked(4));
    EXPECT_TRUE(Sample::SetSharedFromDisplayText("High"));
    // "High" is the third display text, so its index is 2.
    EXPECT_EQ(Sample::GetSharedIndex(), 2);
    Sample::SetSharedLow();
    EXPECT_EQ(Sample::Shared, LOW);
    Sample::SetSharedToNa();
    EXPECT_EQ(Sample::Shared, NA);
}

}  // namespace
