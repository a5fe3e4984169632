// XML forms of histogram rows (both forms) and of the histogram.
#include <gtest/gtest.h>

#include "histogram.h"
#include "histogram_fixtures.h"
#include "xml_doc.h"

using testxml::FromXml;
using testxml::ToXml;

namespace {

class HistogramXml : public ClassWideFormats {};

// A tiny minimum and a seven-digit maximum exercise the exponent form of the XML figures; the
// LongName carries characters that XML must escape.
_HistogramData SampleRow() {
    _HistogramData row = MakeRow("A", 3, true, 37.5f, 2.5f, 1234567.0f, 0.00001f);
    row.LongName = "Alpha & <co>";
    return row;
}

// In the LongName, & and < become numeric character references while > stays as is; Correct is
// written as 1, and 1234567 is written as 1.23457e+006.
const char* const kSampleRowXml =
    "<HistogramData Response=\"A\"><LongName>Alpha &#38; &#60;co></LongName><Number>3</Number>"
    "<Percentage>37.5</Percentage><Correct>1</Correct><MeanResponseTime>2.5</MeanResponseTime>"
    "<MaxResponseTime>1.23457e+006</MaxResponseTime><MinResponseTime>1e-005</MinResponseTime></HistogramData>";

TEST_F(HistogramXml, RowIsWrittenAndReadBack) {
    EXPECT_EQ(ToXml(SampleRow()), kSampleRowXml);
    _HistogramData expected = SampleRow();
    expected.MaxResponseTime = 1234570.0f;  // six significant digits
    EXPECT_EQ(FromXml(kSampleRowXml, _HistogramData()), expected);
}

// Each case starts from the full sample row, and its lambda lists only the fields the document
// should change; an unknown child is skipped along with everything nested in it.
TEST_F(HistogramXml, RowReaderTakesWhatTheElementGives) {
    _HistogramData start = SampleRow();
    struct Case {
        const char* doc;
        void (*change)(_HistogramData&);
    };
    const Case cases[] = {
        // Another order, an unknown child, a repeated child: the last wins.
        {"<HistogramData Response=\"B\"><Number>9</Number><Odd><X>1</X></Odd><LongName>L</LongName>"
         "<Number>8</Number></HistogramData>",
         [](_HistogramData& r) {
             r.Response = "B";
             r.LongName = "L";
             r.Number = 8;
         }},
        // No Response attribute gives the empty response; absent children keep.
        {"<HistogramData><Correct>0</Correct></HistogramData>",
         [](_HistogramData& r) {
             r.Response = "";
             r.Correct = false;
         }},
        // Texts that are not numbers leave the figures; "2" is no bool.
        {"<HistogramData Response=\"A\"><Number>-1</Number><Percentage>x</Percentage><Correct>2</Correct>"
         "<MinResponseTime>7abc</MinResponseTime></HistogramData>",
         [](_HistogramData& r) { r.MinResponseTime = 7.0f; }},
    };
    // In the third case -1 is refused for the unsigned Number and "x" for Percentage, while "7abc"
    // still yields its leading 7.
    for (const Case& c : cases) {
        _HistogramData expected = start;
        c.change(expected);
        EXPECT_EQ(FromXml(c.doc, start), expected) << c.doc;
    }
}

// The version-0 element carries no Response attribute; Answer is a child, and every figure is
// written, zeros included.
TEST_F(HistogramXml, FirstRowFormHasAnswerAndDeviation) {
    _HistogramDataV0 old;
    old.Answer = "B";
    old.Number = 2;
    old.SDevResponseTime = 1.5f;
    const std::string doc = ToXml(old);
    EXPECT_EQ(doc,
              "<HistogramData><Answer>B</Answer><Number>2</Number><Percentage>0</Percentage><Correct>0</Correct>"
              "<MeanResponseTime>0</MeanResponseTime><MaxResponseTime>0</MaxResponseTime>"
              "<MinResponseTime>0</MinResponseTime><SDevResponseTime>1.5</SDevResponseTime></HistogramData>");
    EXPECT_EQ(FromXml(doc, _HistogramDataV0()), old);

    // Each reader takes the children of its own form from the other's element.
    _HistogramDataV0 fromCurrent = FromXml(kSampleRowXml, old);
    // Answer and SDevResponseTime are absent from the current element, so they keep old's values;
    // Number is taken from it.
    EXPECT_EQ(fromCurrent.Answer, "B");
    EXPECT_EQ(fromCurrent.Number, 3u);
    EXPECT_EQ(fromCurrent.SDevResponseTime, 1.5f);
    // With no Response attribute the response becomes empty, while LongName, which has no element
    // in the old form, keeps the sample's value.
    _HistogramData fromOld = FromXml(doc, SampleRow());
    EXPECT_EQ(fromOld.Response, "");
    EXPECT_EQ(fromOld.LongName, "Alpha & <co>");
    EXPECT_EQ(fromOld.Number, 2u);
}

// B is inserted before A so that the written document can show the key order.
_Histogram TwoRows() {
    _Histogram h;
    h.Data["B"] = _HistogramData("B", "Bee");
    h.Data["A"] = SampleRow();
    h.Data["A"].MaxResponseTime = 4.0f;
    return h;
}

TEST_F(HistogramXml, HistogramIsWrittenInKeyOrderAndReadBack) {
    const std::string doc = ToXml(TwoRows());
    const std::string rowA = ToXml(TwoRows().Data["A"]);
    const std::string rowB = ToXml(TwoRows().Data["B"]);
    EXPECT_EQ(doc, "<Histogram><Data><item key=\"A\">" + rowA + "</item><item key=\"B\">" + rowB +
                       "</item></Data></Histogram>");
    _Histogram start;
    start.Data["Z"] = _HistogramData("Z", "gone");
    // The Z entry of the start value is gone after the read, so Data is replaced, not added to.
    EXPECT_EQ(FromXml(doc, start), TwoRows());
    EXPECT_EQ(ToXml(_Histogram()), "<Histogram><Data></Data></Histogram>");

    // The answer key reads the "Histogram" start tag itself, then the rest.
    XmlInputStream in;
    XmlOpenInputString(in, doc);
    XmlReadExpectedStartTag(in, "Histogram");
    _Histogram h;
    ReadXml(in, h);
    EXPECT_EQ(h, TwoRows());
}

// Each item is read in turn: a key without a row stores a default row, a row without a key is
// stored under the empty key, and an item with two rows keeps the first (D2) and replaces D1 from
// the earlier D item.
TEST_F(HistogramXml, ItemsWithoutRowsOrKeysStayInStep) {
    const std::string doc =
        "<Root><Histogram><Data>"
        "<item key=\"E\"></item>"
        "<skipped/>"
        "<item><HistogramData Response=\"N\"><Number>1</Number></HistogramData></item>"
        "<item key=\"F\"><Other><Number>5</Number></Other></item>"
        "<item key=\"D\"><HistogramData Response=\"D1\"/></item>"
        "<item key=\"D\"><HistogramData Response=\"D2\"/><HistogramData Response=\"D3\"/>x</item>"
        "</Data><Unknown>x</Unknown></Histogram><After/></Root>";
    XmlInputStream in;
    XmlOpenInputString(in, doc);
    XmlReadExpectedStartTag(in, "Root");
    _Histogram h;
    ReadXml(in, h);

    _Histogram expected;
    expected.Data["E"] = _HistogramData();
    expected.Data["F"] = _HistogramData();
    expected.Data[""] = _HistogramData("N", "");
    expected.Data[""].Number = 1;
    expected.Data["D"] = _HistogramData("D2", "");
    // Text, skipped elements and the Unknown child after Data are passed over without shifting
    // later items.
    EXPECT_EQ(h, expected);

    // The reader consumed exactly its own element.
    XmlString name;
    EXPECT_TRUE(XmlReadStartTag(in, name));
    EXPECT_EQ(XmlNarrow(name), "After");
}

// An element other than Data leaves the rows as they were; an empty Data element clears them.
TEST_F(HistogramXml, DataIsEmptiedOnlyWhenItsElementComes) {
    _Histogram start = TwoRows();
    EXPECT_EQ(FromXml("<Histogram><Other/></Histogram>", start), TwoRows());
    EXPECT_TRUE(FromXml("<Histogram><Data/></Histogram>", start).Data.empty());
}

}  // namespace
