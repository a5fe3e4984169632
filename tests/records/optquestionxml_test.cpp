// XML forms of the question options: the current form and versions 3 and 2.
#include <gtest/gtest.h>

#include "optquestion.h"
#include "xml_doc.h"

using testxml::FromXml;
using testxml::ToXml;

namespace {

// Wraps the given child elements in the OptQuestion root element, so each expected document can be
// written as its children alone.
std::string Element(const std::string& children) {
    return "<OptQuestion>" + children + "</OptQuestion>";
}

// Builds one AllowedResponse per character of `keys`, using the character as both Response and
// LongName and its position as Order; for example "AB" gives A with Order 0 and B with Order 1.
std::string ResponsesXml(const std::string& keys) {
    std::string xml;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        std::string k(1, keys[i]);
        xml += "<AllowedResponse Response=\"" + k + "\" Order=\"" + std::to_string(i) +
               "\"><LongName>" + k + "</LongName></AllowedResponse>";
    }
    return "<AllowedResponses>" + xml + "</AllowedResponses>";
}

// The default record writes every field in this fixed order, with five letter responses A to E,
// and reads back equal to a default record.
TEST(OptQuestionXml, DefaultRecordWrittenAndReadBack) {
    const std::string xml = ToXml(_OptQuestion());
    EXPECT_EQ(xml, Element("<Type>QT_MULTIPLE_CHOICE</Type><MaxChanges>3</MaxChanges>"
                           "<ResponseType>RT_LETTERS</ResponseType>" +
                           ResponsesXml("ABCDE") +
                           "<Label></Label><Comment></Comment>"
                           "<DefaultTolerance>0.02</DefaultTolerance>"
                           "<IncludeIRHisto>0</IncludeIRHisto><UseConfidence>0</UseConfidence>"));
    EXPECT_TRUE(FromXml<_OptQuestion>(xml) == _OptQuestion());

    _OptQuestion q;
    q.SetType(QT_YES_NO_ABSTAIN);
    q.MaxChanges = 9999;
    q.ResponseType = RT_NUMBERS;
    // The ampersand and the "]]>" text have meaning in XML, and the round trip below must still
    // return both strings unchanged.
    q.Label = "a & b";
    q.Comment = "]]>";
    q.DefaultTolerance = 1e-5;
    q.IncludeIRHisto = true;
    q.UseConfidence = true;
    _OptQuestion back = FromXml<_OptQuestion>(ToXml(q));
    EXPECT_TRUE(back == q);
    // Values outside the enumerations are written as the first key.
    q.Type = 7;
    q.ResponseType = 3;
    const std::string odd = ToXml(q);
    EXPECT_NE(odd.find("<Type>QT_MULTIPLE_CHOICE</Type>"), std::string::npos);
    EXPECT_NE(odd.find("<ResponseType>RT_LETTERS</ResponseType>"), std::string::npos);
}

// FromXml with a second argument reads into a copy of that record, so each case shows which inputs
// replace a field and which leave the starting value.
TEST(OptQuestionXml, ReadingRules) {
    // Type and ResponseType are stored without rebuilding the responses.
    _OptQuestion q = FromXml<_OptQuestion>(
        Element("<Type>QT_TRUE_FALSE</Type><ResponseType>RT_NUMBERS</ResponseType>"));
    EXPECT_EQ(q.Type, QT_TRUE_FALSE);
    EXPECT_EQ(q.ResponseType, RT_NUMBERS);
    EXPECT_EQ(q.AllowedResponses, _OptQuestion().AllowedResponses);

    // Keys are matched with case. Here q holds RT_NUMBERS, yet a lowercase key gives RT_LETTERS,
    // and for Type gives 0: a key that does not match resets the field to the first key rather
    // than keeping it.
    EXPECT_EQ(FromXml<_OptQuestion>(Element("<ResponseType>rt_numbers</ResponseType>"), q)
                  .ResponseType, RT_LETTERS);
    EXPECT_EQ(FromXml<_OptQuestion>(Element("<Type>qt_true_false</Type>"), q).Type, 0);
    // A document that breaks off inside an enumeration's element keeps the
    // field: nothing was read for it.
    for (const char* cut : {"<OptQuestion><Type", "<OptQuestion><ResponseType"}) {
        _OptQuestion kept = FromXml<_OptQuestion>(cut, q);
        EXPECT_EQ(kept.Type, QT_TRUE_FALSE) << cut;
        EXPECT_EQ(kept.ResponseType, RT_NUMBERS) << cut;
    }

    // Leading blanks are skipped and reading stops at the first non-digit, so "7x" gives 7 and "
    // 2" gives 2. Per this table, "10", "0", empty text and text without digits keep the starting
    // 4, while 9999 is taken.
    struct { const char* text; int32_t expected; } maxChanges[] = {
        {"10", 4}, {"abc", 4}, {"0", 4}, {"", 4}, {"9999", 9999}, {"7x", 7}, {" 2", 2}};
    for (const auto& c : maxChanges) {
        _OptQuestion start;
        start.MaxChanges = 4;
        EXPECT_EQ(FromXml<_OptQuestion>(
                      Element(std::string("<MaxChanges>") + c.text + "</MaxChanges>"), start)
                      .MaxChanges, c.expected) << c.text;
    }

    // A number that does not parse keeps the field.
    _OptQuestion start;
    start.DefaultTolerance = 0.5;
    start.IncludeIRHisto = true;
    // The read goes on past the bad tolerance: UseConfidence and Label are still taken.
    // IncludeIRHisto was already true, so the value 2 does not show whether 2 is taken or refused.
    q = FromXml<_OptQuestion>(Element("<DefaultTolerance>x</DefaultTolerance>"
                                      "<IncludeIRHisto>2</IncludeIRHisto>"
                                      "<UseConfidence>1</UseConfidence><Label>L</Label>"),
                              start);
    EXPECT_EQ(q.DefaultTolerance, 0.5);
    EXPECT_TRUE(q.IncludeIRHisto);
    EXPECT_TRUE(q.UseConfidence);
    EXPECT_EQ(q.Label, "L");

    // CsvLayout and unknown children are skipped; children come in any order.
    start.CsvLayout = CSV2;
    q = FromXml<_OptQuestion>(
        Element("<Comment>c</Comment><CsvLayout>CSV1</CsvLayout><Other><Label>no</Label></Other>"
                "<Label>yes</Label>"),
        start);
    EXPECT_EQ(q.CsvLayout, CSV2);
    EXPECT_EQ(q.Label, "yes");
    EXPECT_EQ(q.Comment, "c");

    // A caller that has read the start tag already.
    XmlInputStream in;
    XmlOpenInputString(in, "<Answer><OptQuestion><Label>inner</Label></OptQuestion>"
                           "<Label>outer</Label></Answer>");
    XmlString name;
    XmlAttributeSet attributes;
    XmlReadStartTag(in, name, attributes);
    XmlReadStartTag(in, name, attributes);
    _OptQuestion inner;
    ReadXml(in, inner);
    EXPECT_EQ(inner.Label, "inner");
    XmlReadStartTag(in, name, attributes);
    EXPECT_EQ(XmlNarrow(name), "Label");
}

TEST(OptQuestionXml, AllowedResponsesElement) {
    // Empty element: the set is emptied.
    EXPECT_TRUE(FromXml<_OptQuestion>(Element("<AllowedResponses/>")).AllowedResponses.empty());
    EXPECT_TRUE(FromXml<_OptQuestion>(Element("<AllowedResponses></AllowedResponses>"))
                    .AllowedResponses.empty());

    // A repeated Order keeps the first; a missing LongName is carried over
    // from the element before; other children are skipped.
    _OptQuestion q = FromXml<_OptQuestion>(Element(
        "<AllowedResponses>"
        "<AllowedResponse Response=\"X\" Order=\"2\"><LongName>x</LongName></AllowedResponse>"
        "<AllowedResponse Response=\"Y\" Order=\"2\"><LongName>y</LongName></AllowedResponse>"
        "<Junk/>"
        "<AllowedResponse Response=\"Z\" Order=\"-1\"/>"
        "</AllowedResponses><Label>after</Label>"));
    EXPECT_EQ(q.AllowedResponses, (rec::AllowedResponseSet{{"Z", "y", -1}, {"X", "x", 2}}));
    EXPECT_EQ(q.Label, "after");
}

// Version 3 writes no DefaultTolerance and no CsvLayout. It writes QT_FILL_IN_THE_BLANK as the
// first key because that type is unknown to this form.
TEST(OptQuestionXml, OlderForms) {
    _OptQuestionV3 v3;
    v3.Type = QT_FILL_IN_THE_BLANK;  // unknown to version 3
    v3.ResponseType = RT_NUMBERS;
    v3.AllowedResponses = {{"1", "1", 0}};
    v3.UseConfidence = true;
    v3.CsvLayout = CSV2;
    EXPECT_EQ(ToXml(v3),
              Element("<Type>QT_MULTIPLE_CHOICE</Type><MaxChanges>3</MaxChanges>"
                      "<ResponseType>RT_NUMBERS</ResponseType>" + ResponsesXml("1") +
                      "<Label></Label><Comment></Comment>"
                      "<IncludeIRHisto>0</IncludeIRHisto><UseConfidence>1</UseConfidence>"));
    _OptQuestionV3 back3 = FromXml<_OptQuestionV3>(ToXml(v3));
    // Adjusts v3 to what the read gives: Type 0 from the key that was written, and the default
    // CSV1 because the form does not carry CsvLayout.
    v3.Type = 0;
    v3.CsvLayout = CSV1;
    EXPECT_EQ(back3, v3);
    // Each Type element is read in turn, so the last one decides the value. The DefaultTolerance
    // element between them is not part of this form.
    EXPECT_EQ(FromXml<_OptQuestionV3>(Element("<Type>QT_FILL_IN_THE_BLANK</Type>"
                                              "<DefaultTolerance>5</DefaultTolerance>"
                                              "<Type>QT_YES_NO_ABSTAIN</Type>")).Type, 2);

    // A default version 2 record has an empty response set. It writes no ResponseType,
    // DefaultTolerance or UseConfidence.
    _OptQuestionV2 v2;
    v2.Type = QT_TRUE_FALSE;
    v2.Label = "two";
    v2.MaxChanges = 5;
    EXPECT_EQ(ToXml(v2), Element("<Type>QT_TRUE_FALSE</Type><MaxChanges>5</MaxChanges>"
                                 "<AllowedResponses></AllowedResponses><Label>two</Label>"
                                 "<Comment></Comment><IncludeIRHisto>0</IncludeIRHisto>"));
    EXPECT_EQ(FromXml<_OptQuestionV2>(ToXml(v2)), v2);
    // What the current form writes reads into version 2 with the extra
    // children skipped.
    _OptQuestionV2 fromCurrent = FromXml<_OptQuestionV2>(ToXml(_OptQuestion()));
    // The five responses A to E of the current default come through, and so does MaxChanges 3.
    EXPECT_EQ(fromCurrent.AllowedResponses.size(), 5u);
    EXPECT_EQ(fromCurrent.MaxChanges, 3);
    // As in the current form, 12 is not taken for MaxChanges, so version 2 keeps its default 3.
    EXPECT_EQ(FromXml<_OptQuestionV2>(Element("<MaxChanges>12</MaxChanges>")).MaxChanges, 3);
}

}  // namespace
