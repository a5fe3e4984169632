// The response histogram: binary form, per-key queries and marks, the text
// table and the merging of incorrect rows.
#include <gtest/gtest.h>

#include <limits>

#include "histogram.h"
#include "histogram_fixtures.h"
#include "record_bytes.h"
#include "record_moves.h"

using namespace testbytes;

namespace {

// Deriving from ClassWideFormats resets all three class-wide TextFormat values around every test,
// so tests below may change them freely without affecting later tests.
class Histograms : public ClassWideFormats {};

// Each row is stored under its own Response; operator[] assigns, so a later row with the same
// Response replaces an earlier one.
_Histogram MakeHistogram(std::initializer_list<_HistogramData> rows) {
    _Histogram h;
    for (const auto& row : rows) h.Data[row.Response] = row;
    return h;
}

// An empty histogram writes a version byte and a four-byte count of zero; reading those five bytes
// into a histogram that holds a row leaves Data empty, so a read replaces the map rather than
// adding to it.
TEST_F(Histograms, BinaryFormIsCountedKeysAndRows) {
    EXPECT_EQ(Written(_Histogram()), Bytes({0, 0, 0, 0, 0}));
    auto empty = ReadBoth(Bytes({0, 0, 0, 0, 0}), MakeHistogram({MakeRow("A", 1, true)}));
    EXPECT_TRUE(empty.streamOk && empty.fileOk);
    EXPECT_TRUE(empty.viaStream.Data.empty());
    EXPECT_TRUE(empty.viaFile.Data.empty());

    // B is inserted before A, yet A is written first: entries follow the map's key order, each key
    // string followed by that row's own binary form.
    const _Histogram h = MakeHistogram({MakeRow("B", 2, false, 40, 3, 7, 1), MakeRow("A", 3, true, 60)});
    const std::string bytes = Written(h);
    EXPECT_EQ(bytes, Bytes({0}) + U32(2) + Str("A") + Written(h.Data.at("A")) + Str("B") +
                         Written(h.Data.at("B")));
    auto r = ReadBoth(bytes, _Histogram());
    EXPECT_TRUE(r.streamOk && r.fileOk);
    EXPECT_EQ(r.viaStream, h);
    EXPECT_EQ(r.viaFile, h);
}

// The entry's row is in version 0, so it is upgraded on the way in: Answer becomes Response,
// LongName is empty and the deviation of 2 is dropped, as the expected row shows.
TEST_F(Histograms, RowsInTheFirstRowFormAreUpgraded) {
    _HistogramDataV0 old;
    old.Answer = "C";
    old.Number = 4;
    old.SDevResponseTime = 2;
    auto r = ReadBoth(Bytes({0}) + U32(1) + Str("C") + Written(old), _Histogram());
    EXPECT_TRUE(r.streamOk && r.fileOk);
    _HistogramData expected("C", "");
    expected.Number = 4;
    EXPECT_EQ(r.viaStream, MakeHistogram({expected}));
    EXPECT_EQ(r.viaFile, MakeHistogram({expected}));
}

TEST_F(Histograms, FailedReadsKeepOrStopAsStored) {
    // A non-empty start value shows, case by case, whether Data was kept, replaced or emptied.
    const _Histogram start = MakeHistogram({MakeRow("Z", 9, true)});
    // Another version: Data unchanged.
    auto newer = ReadBoth(Bytes({1, 0, 0, 0, 0}), start);
    EXPECT_FALSE(newer.streamOk || newer.fileOk);
    EXPECT_EQ(newer.viaStream, start);
    EXPECT_EQ(newer.viaFile, start);

    // A count of 3 with only two entries: the two rows stay, the read fails.
    const _Histogram two = MakeHistogram({MakeRow("A", 1, true), MakeRow("B", 2, false)});
    std::string bytes = Written(two);
    // Bytes 1 to 4 follow the version byte and hold the entry count; overwriting them with 3
    // claims one entry more than the input carries.
    bytes.replace(1, 4, U32(3));
    auto cut = ReadBoth(bytes, start);
    EXPECT_FALSE(cut.streamOk || cut.fileOk);
    EXPECT_EQ(cut.viaStream, two);
    EXPECT_EQ(cut.viaFile, two);

    // A huge count on a short input fails without a huge allocation; an entry
    // whose row is cut short is not stored.
    bytes = Bytes({0}) + U32(0xFFFFFFFFu) + Str("A") + Written(MakeRow("A", 1, true)).substr(0, 5);
    // The start row Z is gone and the cut-short A is absent, so Data is cleared before entries are
    // read and an entry is stored only once its row reads fully.
    auto huge = ReadBoth(bytes, start);
    EXPECT_FALSE(huge.streamOk || huge.fileOk);
    EXPECT_TRUE(huge.viaStream.Data.empty());
    EXPECT_TRUE(huge.viaFile.Data.empty());
}

// Lookups are case-sensitive, so "a" misses "A"; missing keys give zero or false, and marks on
// missing keys, the empty key included, leave the histogram equal to its copy.
TEST_F(Histograms, QueriesAndMarksNeverAddRows) {
    _Histogram h = MakeHistogram({MakeRow("A", 5, false, 50, 2, 3, 1)});
    const _Histogram before = h;
    EXPECT_EQ(h.GetNumber("a"), 0u);
    EXPECT_EQ(h.GetPercentage("B"), 0.0f);
    EXPECT_EQ(h.GetMeanResponseTime("B"), 0.0f);
    EXPECT_EQ(h.GetMaxResponseTime("B"), 0.0f);
    EXPECT_EQ(h.GetMinResponseTime("B"), 0.0f);
    EXPECT_FALSE(h.GetCorrect("B"));
    h.MarkCorrect("B");
    h.MarkIncorrect("");
    EXPECT_EQ(h, before);

    EXPECT_EQ(h.GetNumber("A"), 5u);
    EXPECT_EQ(h.GetPercentage("A"), 50.0f);
    EXPECT_EQ(h.GetMeanResponseTime("A"), 2.0f);
    EXPECT_EQ(h.GetMaxResponseTime("A"), 3.0f);
    EXPECT_EQ(h.GetMinResponseTime("A"), 1.0f);
    // A mark flips only the Correct flag of an existing row; the figures stay as read above.
    h.MarkCorrect("A");
    EXPECT_TRUE(h.GetCorrect("A"));
    h.MarkIncorrect("A");
    EXPECT_FALSE(h.GetCorrect("A"));
}

TEST_F(Histograms, CopiesAreDeepAndEqualityIgnoresClassWideFormats) {
    _Histogram a = MakeHistogram({MakeRow("A", 1, true), MakeRow("B", 2, false)});
    // The copy constructor and Assign both produce equal histograms, and Assign(c) onto itself
    // keeps c's value.
    _Histogram b(a);
    _Histogram c;
    c.Assign(a);
    c.Assign(c);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, c);
    // Changing b's row leaves a's LongName at "A", so the copy holds rows of its own.
    b.Data["A"].LongName = "other";
    EXPECT_NE(a, b);
    EXPECT_EQ(a.Data["A"].LongName, "A");
    // Equality looks at Data alone: even the unknown row format 9 leaves a equal to c.
    _Histogram::TextFormat = TDT;
    _HistogramData::TextFormat = 9;
    EXPECT_EQ(a, c);
    c.Data.erase("B");
    EXPECT_NE(a, c);
    testmoves::ExpectMovesKeepValue(a);
}

// WriteTable sets _HistogramData::TextFormat from the histogram's CSV or TDT format and leaves it
// so; rows come in key order, one per line, as Response, Number, Percentage, correct or incorrect,
// mean, max, min.
TEST_F(Histograms, TableImposesTheHistogramFormatOnTheRows) {
    const _Histogram h = MakeHistogram({MakeRow("B", 2, false, 40, 3, 7, 1), MakeRow("A", 3, true, 60, 2, 4, 0.5f)});
    EXPECT_EQ(h.WriteTable(), "A,3,60,correct,2,4,0.5\nB,2,40,incorrect,3,7,1\n");
    EXPECT_EQ(_HistogramData::TextFormat, CSV);

    _Histogram::TextFormat = TDT;
    EXPECT_EQ(h.WriteTable(), "A\t3\t60\tcorrect\t2\t4\t0.5\nB\t2\t40\tincorrect\t3\t7\t1\n");
    EXPECT_EQ(_HistogramData::TextFormat, TDT);

    // Any other histogram format leaves the rows' format as it is.
    _Histogram::TextFormat = XML;
    // The XML histogram format does not touch the row format, so the TDT left by the previous call
    // still gives tab-separated rows.
    EXPECT_EQ(h.WriteTable(), "A\t3\t60\tcorrect\t2\t4\t0.5\nB\t2\t40\tincorrect\t3\t7\t1\n");
    _HistogramData::TextFormat = XML;
    // Rows in XML format write no text, leaving one newline per row; an empty histogram writes
    // nothing at all.
    EXPECT_EQ(MakeHistogram({MakeRow("A", 0, 0), MakeRow("B", 0, 0), MakeRow("C", 0, 0)}).WriteTable(), "\n\n\n");
    EXPECT_EQ(_Histogram().WriteTable(), "");
}

// Every row with Correct false is folded into one row under "Incorrect"; in the first case B (2
// answers, mean 4) and C (1, mean 1) give 3 answers, 20+10 = 30 percent, mean (2·4+1·1)/3 = 3, max
// 7 and min 0.75.
TEST_F(Histograms, MergeIncorrectFoldsIncorrectRowsIntoOne) {
    const uint32_t kMax = std::numeric_limits<uint32_t>::max();
    struct Case {
        const char* name;
        std::vector<_HistogramData> rows;
        std::vector<_HistogramData> expected;
    };
    const std::vector<Case> cases = {
        {"counts, shares, weighted mean, smallest and largest time",
         {MakeRow("A", 5, true, 50, 1, 2, 0.5f), MakeRow("B", 2, false, 20, 4, 7, 1.5f),
          MakeRow("C", 1, false, 10, 1, 3, 0.75f)},
         {MakeRow("A", 5, true, 50, 1, 2, 0.5f), MakeRow("Incorrect", 3, false, 30, 3, 7, 0.75f)}},
        {"no incorrect row still adds an empty merged row",
         {MakeRow("A", 5, true, 100, 1, 2, 1)},
         {MakeRow("A", 5, true, 100, 1, 2, 1), MakeRow("Incorrect", 0, false)}},
        {"rows without answers count for neither mean nor smallest time",
         {MakeRow("B", 0, false, 0, 0, 0, 0), MakeRow("C", 4, false, 40, 2.5f, 6, 2)},
         {MakeRow("Incorrect", 4, false, 40, 2.5f, 6, 2)}},
        {"only rows without answers: no division by zero",
         {MakeRow("B", 0, false, 0, 0, 0, 0), MakeRow("C", 0, false, 0, 0, 0, 0)},
         {MakeRow("Incorrect", 0, false)}},
        {"the answer count saturates",
         {MakeRow("B", kMax - 1, false, 0, 2, 2, 2), MakeRow("C", 5, false, 0, 2, 2, 2)},
         {MakeRow("Incorrect", kMax, false, 0, 2, 2, 2)}},
        {"a correct row under the merged key takes the place of the merged row",
         {MakeRow("B", 2, false, 20, 1, 1, 1), MakeRow("Incorrect", 2, true, 20, 4, 5, 3),
          MakeRow("X", 4, false, 40, 1, 2, 0.5f)},
         {MakeRow("Incorrect", 6, false, 60, 2, 5, 0.5f)}},
    };
    // The third case shows that a zero-answer row is left out of the minimum (2, not 0) and the
    // mean (4·2.5/4 = 2.5); in the last case the expected figures equal the correct "Incorrect"
    // row folded with X: 2+4 = 6 answers, (2·4+4·1)/6 = 2 mean, max 5, min 0.5, with Correct
    // false.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        _Histogram h;
        for (const auto& row : c.rows) h.Data[row.Response] = row;
        h.MergeIncorrect();
        _Histogram expected;
        for (const auto& row : c.expected) expected.Data[row.Response] = row;
        EXPECT_EQ(h, expected);
    }
}

}  // namespace
