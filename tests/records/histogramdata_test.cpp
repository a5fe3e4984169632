// Histogram rows: binary forms of both versions, the upgrade path, the
// class-wide text format and the comma- and tab-separated rows.
#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>
#include <sstream>

#include "histogram.h"
#include "histogramdata.h"
#include "histogram_fixtures.h"
#include "record_bytes.h"

using namespace testbytes;

namespace {

// The reset of class-wide formats matters here because several tests switch the row and first-form
// formats.
class HistogramRows : public ClassWideFormats {};

_HistogramData SampleRow() {
    _HistogramData row = MakeRow("A", 3, true, 37.5f, 2.5f, 4.0f, 1.0f);
    row.LongName = "Alpha";
    return row;
}

_HistogramDataV0 SampleRowV0() {
    _HistogramDataV0 row;
    row.Answer = "B";
    row.Number = 7;
    row.Percentage = 12.5f;
    row.Correct = true;
    row.MeanResponseTime = 3.0f;
    row.MaxResponseTime = 6.0f;
    row.MinResponseTime = 0.5f;
    row.SDevResponseTime = 1.5f;
    return row;
}

// Writes one row with the current class-wide format into a fresh stream, after the optional
// callback has set that stream's flags; the stream must still be good afterwards.
std::string Row(const _HistogramData& row, void (*format)(std::ostream&) = nullptr) {
    std::ostringstream out;
    if (format) format(out);
    _HistogramData::WriteRow(out, row);
    EXPECT_TRUE(out.good());
    return out.str();
}

// The current form is version byte 1, Response and LongName as strings, Number as four bytes,
// Percentage as a float, Correct as one byte, then mean, max and min; both read flavours replace
// every field of the start row.
TEST_F(HistogramRows, CurrentFormIsByteExactAndReadsBack) {
    const std::string bytes = Written(SampleRow());
    EXPECT_EQ(bytes, Bytes({1}) + Str("A") + Str("Alpha") + U32(3) + F32(37.5f) + Bytes({1}) +
                         F32(2.5f) + F32(4.0f) + F32(1.0f));
    auto r = ReadBoth(bytes, _HistogramData("old", "old"));
    EXPECT_TRUE(r.streamOk);
    EXPECT_TRUE(r.fileOk);
    EXPECT_EQ(r.viaStream, SampleRow());
    EXPECT_EQ(r.viaFile, SampleRow());
}

// Version 0 has only Answer, no LongName, and ends with the deviation.
TEST_F(HistogramRows, FirstFormIsReadAndUpgraded) {
    const std::string bytes = Written(SampleRowV0());
    EXPECT_EQ(bytes, Bytes({0}) + Str("B") + U32(7) + F32(12.5f) + Bytes({1}) + F32(3.0f) +
                         F32(6.0f) + F32(0.5f) + F32(1.5f));

    _HistogramDataV0::TextFormat = TDT;
    // Reading it into a current row upgrades it: LongName becomes empty instead of keeping "Old
    // long name", and the deviation is dropped.
    auto r = ReadBoth(bytes, _HistogramData("old", "Old long name"));
    EXPECT_TRUE(r.streamOk);
    EXPECT_TRUE(r.fileOk);
    _HistogramData expected = MakeRow("B", 7, true, 12.5f, 3.0f, 6.0f, 0.5f);
    expected.LongName = "";
    EXPECT_EQ(r.viaStream, expected);
    EXPECT_EQ(r.viaFile, expected);
    // The upgrade hands the first form's class-wide format over.
    EXPECT_EQ(_HistogramData::TextFormat, TDT);
}

// The three inputs are a version byte of 2, the first form missing its last byte, and empty input;
// each fails in both flavours and changes no field of the row.
TEST_F(HistogramRows, NewerOrCutShortFormsLeaveTheRowUnchanged) {
    const std::string v0 = Written(SampleRowV0());
    const std::string v1 = Written(SampleRow());
    std::string newer = v1;
    newer[0] = 2;
    for (const std::string& bytes : {newer, v0.substr(0, v0.size() - 1), std::string()}) {
        SCOPED_TRACE(bytes.size());
        const _HistogramData start("keep", "me");
        auto r = ReadBoth(bytes, start);
        EXPECT_FALSE(r.streamOk);
        EXPECT_FALSE(r.fileOk);
        EXPECT_EQ(r.viaStream, start);
        EXPECT_EQ(r.viaFile, start);
    }
    // The own form cut short inside its last figure keeps what arrived before.
    auto cut = ReadBoth(v1.substr(0, v1.size() - 2), _HistogramData("keep", "me"));
    EXPECT_FALSE(cut.streamOk);
    EXPECT_FALSE(cut.fileOk);
    EXPECT_EQ(cut.viaStream.LongName, "Alpha");
    EXPECT_EQ(cut.viaFile.MaxResponseTime, 4.0f);
    EXPECT_EQ(cut.viaFile.MinResponseTime, 0.0f);
    // The first form's own reader refuses the current form.
    auto r = ReadBoth(v1, SampleRowV0());
    EXPECT_FALSE(r.streamOk);
    EXPECT_FALSE(r.fileOk);
    EXPECT_EQ(r.viaStream, SampleRowV0());
    EXPECT_EQ(r.viaFile, SampleRowV0());
}

// Downgrade copies Response into Answer along with the shared figures, keeps the target's own
// deviation of 9, and copies the row format CSV into the first form's class-wide value.
TEST_F(HistogramRows, DowngradeKeepsTargetDeviationAndHandsFormatBack) {
    _HistogramData::TextFormat = CSV;
    _HistogramDataV0 old;
    old.SDevResponseTime = 9.0f;
    Downgrade(SampleRow(), old);
    EXPECT_EQ(old.Answer, "A");
    EXPECT_EQ(old.Number, 3u);
    EXPECT_EQ(old.Percentage, 37.5f);
    EXPECT_TRUE(old.Correct);
    EXPECT_EQ(old.MinResponseTime, 1.0f);
    EXPECT_EQ(old.SDevResponseTime, 9.0f);
    EXPECT_EQ(_HistogramDataV0::TextFormat, CSV);

    // Upgrading back keeps the target's LongName "kept", because the first form has none.
    _HistogramData back("x", "kept");
    Upgrade(old, back);
    EXPECT_EQ(back.Response, "A");
    EXPECT_EQ(back.LongName, "kept");
    EXPECT_EQ(back.MaxResponseTime, 4.0f);
}

// Each copy differs in one field; a change of a few millionths in Percentage still counts, so
// figures are compared exactly, and a NaN row is unequal even to itself.
TEST_F(HistogramRows, EqualityComparesEveryFieldExactly) {
    const _HistogramData a = SampleRow();
    std::vector<_HistogramData> changed(8, a);
    changed[0].Response = "a";
    changed[1].LongName = "";
    changed[2].Number = 4;
    changed[3].Percentage = 37.500004f;
    changed[4].Correct = false;
    changed[5].MeanResponseTime = 2.4f;
    changed[6].MaxResponseTime = 4.1f;
    changed[7].MinResponseTime = 0.0f;
    EXPECT_EQ(a, SampleRow());
    for (const auto& row : changed) EXPECT_NE(a, row);
    _HistogramData nan = a;
    nan.Percentage = std::numeric_limits<float>::quiet_NaN();
    EXPECT_NE(nan, nan);
}

// Only CSV and TDT give text; XML, 7 and -1 write nothing at all.
TEST_F(HistogramRows, RowTextFollowsTheClassWideFormat) {
    struct Case {
        int32_t format;
        std::string text;
    };
    for (const Case& c : {Case{CSV, "A,3,37.5,correct,2.5,4,1"}, Case{TDT, "A\t3\t37.5\tcorrect\t2.5\t4\t1"},
                          Case{XML, ""}, Case{7, ""}, Case{-1, ""}}) {
        _HistogramData::TextFormat = c.format;
        EXPECT_EQ(Row(SampleRow()), c.text) << c.format;
    }
    // LongName is never part of a row, and a default row writes zeros and "incorrect".
    _HistogramData::TextFormat = CSV;
    _HistogramData incorrect("", "long names are not part of a row");
    EXPECT_EQ(Row(incorrect), ",0,0,incorrect,0,0,0");
}

// Figures take the target stream's flags: fixed with precision 2 turns 37.5 into 37.50 and the
// whole numbers into 4.00 and 1.00.
TEST_F(HistogramRows, RowFiguresTakeTheTargetStreamsFormatting) {
    _HistogramData::TextFormat = CSV;
    EXPECT_EQ(Row(SampleRow(), [](std::ostream& o) { o << std::fixed << std::setprecision(2); }),
              "A,3,37.50,correct,2.50,4.00,1.00");

    _HistogramData row("R", "");
    row.Percentage = 0.00001f;
    row.MeanResponseTime = 1234567.0f;
    row.MaxResponseTime = 1e30f;
    row.MinResponseTime = 0.02f;
    // Exponents carry a sign and three digits.
    EXPECT_EQ(Row(row), "R,0,1e-005,incorrect,1.23457e+006,1e+030,0.02");
    EXPECT_EQ(Row(row, [](std::ostream& o) { o << std::scientific << std::uppercase << std::setprecision(1); }),
              "R,0,1.0E-005,incorrect,1.2E+006,1.0E+030,2.0E-002");
    EXPECT_EQ(Row(row, [](std::ostream& o) { o << std::hexfloat; }),
              "R,0,0x1.4f8b58p-17,incorrect,0x1.2d687p+20,0x1.93e594p+99,0x1.47ae14p-6");
    // Infinity and NaN are written as inf and nan.
    row.Percentage = std::numeric_limits<float>::infinity();
    row.MeanResponseTime = std::nanf("");
    row.MaxResponseTime = 1e38f;
    EXPECT_EQ(Row(row), "R,0,inf,incorrect,nan,1e+038,0.02");

    // The row is composed with a copy of the target's whole formatting state,
    // so a width set on the target pads the first field.
    _HistogramData::TextFormat = TDT;
    EXPECT_EQ(Row(_HistogramData("C", ""), [](std::ostream& o) { o << std::setw(4) << std::setfill('.'); }),
              "...C\t0\t0\tincorrect\t0\t0\t0");
}

// The free functions and each class's static copies give the same results: values 0 to 2 map to
// their index, display text and key, and any other value gives index -1, empty text and key "XML".
TEST(ExportFormats, ConversionsAndTheClassCopiesAgree) {
    struct ValueCase {
        int32_t value;
        int index;
        const char* display;
        const char* key;
    };
    for (const ValueCase& c : {ValueCase{0, 0, "XML", "XML"}, ValueCase{1, 1, "CSV", "CSV"},
                               ValueCase{2, 2, "Tab Delimeted", "TDT"}, ValueCase{3, -1, "", "XML"},
                               ValueCase{-1, -1, "", "XML"}}) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(ExportFormatIndex(c.value), c.index);
        EXPECT_EQ(ExportFormatDisplayText(c.value), c.display);
        EXPECT_EQ(ExportFormatToKey(c.value), c.key);
        EXPECT_EQ(_Histogram::ExportFormatIndex(c.value), c.index);
        EXPECT_EQ(_Histogram::ExportFormatDisplayText(c.value), c.display);
        EXPECT_EQ(_Histogram::ExportFormatToKey(c.value), c.key);
        EXPECT_EQ(_HistogramDataV0::ExportFormatToKey(c.value), c.key);
    }
    struct KeyCase {
        const char* key;
        int32_t value;
    };
    // Key lookup is exact: "csv" and the display text "Tab Delimeted" are not keys, so both give
    // 0, as does the empty text.
    for (const KeyCase& c : {KeyCase{"XML", 0}, KeyCase{"CSV", 1}, KeyCase{"TDT", 2},
                             KeyCase{"Tab Delimeted", 0}, KeyCase{"csv", 0}, KeyCase{"", 0}}) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(ExportFormatFromKey(c.key), c.value);
        EXPECT_EQ(_Histogram::ExportFormatFromKey(c.key), c.value);
        EXPECT_EQ(_HistogramDataV0::ExportFormatFromKey(c.key), c.value);
    }
    // ExportFormatNames appends the three display texts after what the list holds and returns 3,
    // even with nullptr.
    std::vector<std::string> names{"kept"};
    EXPECT_EQ(ExportFormatNames(nullptr), 3);
    EXPECT_EQ(_Histogram::ExportFormatNames(&names), 3);
    EXPECT_EQ(names, (std::vector<std::string>{"kept", "XML", "CSV", "Tab Delimeted"}));
}

TEST_F(HistogramRows, ClassWideFormatAccessors) {
    // The starting values are those set by the fixture: XML for both row forms, CSV for the
    // histogram.
    EXPECT_EQ(_HistogramData::GetTextFormat(), XML);
    EXPECT_EQ(_HistogramDataV0::GetTextFormat(), XML);
    EXPECT_EQ(_Histogram::GetTextFormat(), CSV);

    EXPECT_TRUE(_HistogramData::SetTextFormat(7));  // any value is stored
    EXPECT_EQ(_HistogramData::GetTextFormat(), 7);
    // A stored 7 is not one of the three formats, so its index is -1.
    EXPECT_EQ(_HistogramData::GetTextFormatIndex(), -1);
    // The Checked, ByIndex and FromDisplayText setters refuse anything outside the three formats
    // and keep 7; FromDisplayText matches display texts, so the key "TDT" is refused.
    EXPECT_FALSE(_HistogramData::SetTextFormatChecked(3));
    EXPECT_FALSE(_HistogramData::SetTextFormatByIndex(-1));
    EXPECT_FALSE(_HistogramData::SetTextFormatFromDisplayText("TDT"));
    EXPECT_EQ(_HistogramData::GetTextFormat(), 7);
    EXPECT_TRUE(_HistogramData::SetTextFormatFromDisplayText("Tab Delimeted"));
    EXPECT_EQ(_HistogramData::GetTextFormat(), TDT);
    EXPECT_TRUE(_HistogramData::SetTextFormatChecked(CSV));
    EXPECT_EQ(_HistogramData::GetTextFormatIndex(), 1);
    _HistogramData::SetTextFormatXml();
    EXPECT_EQ(_HistogramData::TextFormat, XML);
    _HistogramData::SetTextFormatTdt();
    EXPECT_EQ(_HistogramData::TextFormat, TDT);
    _HistogramData::SetTextFormatToCsv();
    EXPECT_EQ(_HistogramData::TextFormat, CSV);

    // The three class-wide values are independent of each other.
    _HistogramDataV0::SetTextFormatTdt();
    _Histogram::SetTextFormatXml();
    EXPECT_EQ(_HistogramData::TextFormat, CSV);
    EXPECT_EQ(_HistogramDataV0::TextFormat, TDT);
    EXPECT_EQ(_Histogram::TextFormat, XML);
}

// Each setter stores its value and returns true, so the row built through setters equals one built
// field by field.
TEST_F(HistogramRows, FieldAccessors) {
    _HistogramData row;
    EXPECT_TRUE(row.SetResponse("R"));
    EXPECT_TRUE(row.SetLongName("Long"));
    EXPECT_TRUE(row.SetNumber(4));
    EXPECT_TRUE(row.SetPercentage(12.5f));
    EXPECT_TRUE(row.SetMeanResponseTime(1.5f));
    EXPECT_TRUE(row.SetMaxResponseTime(2.5f));
    EXPECT_TRUE(row.SetMinResponseTime(0.5f));
    row.SetCorrectTrue();
    _HistogramData expected("R", "Long");
    expected.Number = 4;
    expected.Percentage = 12.5f;
    expected.Correct = true;
    expected.MeanResponseTime = 1.5f;
    expected.MaxResponseTime = 2.5f;
    expected.MinResponseTime = 0.5f;
    EXPECT_EQ(row, expected);
    EXPECT_EQ(row.GetResponse(), "R");
    EXPECT_EQ(row.GetLongName(), "Long");
    EXPECT_EQ(row.GetNumber(), 4u);
    EXPECT_EQ(row.GetMinResponseTime(), 0.5f);
    row.SetCorrectToFalse();
    EXPECT_FALSE(row.GetCorrect());
    EXPECT_TRUE(row.SetCorrect(true));
    EXPECT_TRUE(row.GetCorrect());

    // The first form has its own accessors for Answer and the deviation.
    _HistogramDataV0 old;
    EXPECT_TRUE(old.SetAnswer("A"));
    EXPECT_TRUE(old.SetSDevResponseTime(2.0f));
    old.SetCorrectToTrue();
    EXPECT_EQ(old.GetAnswer(), "A");
    EXPECT_EQ(old.GetSDevResponseTime(), 2.0f);
    EXPECT_TRUE(old.GetCorrect());
}

}  // namespace
