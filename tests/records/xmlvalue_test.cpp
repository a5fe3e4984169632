/*
 * Tests the XML value layer: formatting numbers and bools as text, escaping content on write,
 * parsing text into a target, reading values and attributes from an input stream, skipping to a
 * named child, and moving attachments between streams. The parse checks show that a target the
 * text cannot fill keeps its start value. The second half builds one RecordForm for Rec with an
 * own-tag callback, plain fields and two maps. Write produces its text and Read reads it back from
 * inside an outer element followed by a sibling, so each read also checks that it stops right
 * after the record's end tag.
 */
#include "xmlvalue.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <string>
#include <vector>

namespace {

// Opens a string-backed output stream, writes one value with no element around it, and returns the
// text, so tests can compare the written form, escaping included, directly.
template <class T>
std::string Written(const T& value) {
    XmlOutputStream out;
    XmlOpenOutputString(out);
    XmlWriteValue(out, value);
    return XmlOutputText(out);
}

TEST(XmlValue, NumbersAndBoolsAsText) {
    const struct {
        double value;
        const char* text;
    } doubles[] = {
        {0.02, "0.02"},       {1234567.0, "1.23457e+006"}, {0.00001, "1e-005"}, {3.0, "3"},
        {-2.5, "-2.5"},       {123456.0, "123456"},        {1e100, "1e+100"},   {1.5e-300, "1.5e-300"},
        {0.0, "0"},           {0.1, "0.1"},                {2.0 / 3.0, "0.666667"}, {-1e-7, "-1e-007"},
    };
    // The expected texts show six significant digits and a three-digit exponent: 1234567.0 rounds
    // to 1.23457 and goes as "1.23457e+006", and 2/3 stops at "0.666667".
    for (const auto& c : doubles) EXPECT_EQ(XmlNarrow(XmlFormatValue(c.value)), c.text) << c.text;
    EXPECT_EQ(XmlNarrow(XmlFormatValue(1.5f)), "1.5");
    EXPECT_EQ(XmlNarrow(XmlFormatValue(0.1f)), "0.1");  // widened, then six digits
    EXPECT_EQ(XmlNarrow(XmlFormatValue(3.0f)), "3");
    EXPECT_EQ(XmlNarrow(XmlFormatValue(-42)), "-42");
    // INT_MIN checks that the full magnitude of the most negative int is written.
    EXPECT_EQ(XmlNarrow(XmlFormatValue(INT_MIN)), "-2147483648");
    EXPECT_EQ(XmlNarrow(XmlFormatValue(4294967295u)), "4294967295");
    EXPECT_EQ(XmlNarrow(XmlFormatValue(7L)), "7");
    EXPECT_EQ(XmlNarrow(XmlFormatValue(true)), "1");
    EXPECT_EQ(XmlNarrow(XmlFormatValue(false)), "0");
    EXPECT_EQ(Written(1234567.0), "1.23457e+006");
    EXPECT_EQ(Written(true), "1");
}

TEST(XmlValue, ContentEscaping) {
    // Only &, < and ] become numeric references; >, " and ' stay as they are, which is enough to
    // keep "]]>" out of content, as the next check shows.
    EXPECT_EQ(Written(std::string("a&b<c]d>e\"f'g")), "a&#38;b&#60;c&#93;d>e\"f'g");
    EXPECT_EQ(Written(XmlString(u"]]>")), "&#93;&#93;>");
    // Bytes are widened: 233 is written as U+00E9 in UTF-8.
    EXPECT_EQ(Written(std::string("caf\xE9")), "caf\xC3\xA9");
    EXPECT_EQ(Written("lit"), "lit");
    // A control character XML cannot hold becomes a space.
    EXPECT_EQ(Written(std::string("a\x01z")), "a z");
    // A parser reads a carriage return in content as a line feed: it goes as
    // a reference. Line feeds and tabs are read as they are.
    EXPECT_EQ(Written(std::string("a\r\nb\tc")), "a&#13;\nb\tc");
}

// Parses into a copy of start and returns it, so the result tells whether the parse touched the
// target at all.
template <class T>
T Parsed(const char* text, T start) {
    XmlParseValue(XmlWiden(text), start);
    return start;
}

TEST(XmlValue, ParsingLeavesTargetUnchangedOnFailure) {
    const struct {
        const char* text;
        int result;  // from a start of 99
    } ints[] = {
        {"12abc", 12}, {"abc", 99},        {"", 99},          {"  -7", -7},          {"+7", 7},
        {"- 7", 99},   {"0x10", 0},        {"007", 7},        {"2147483647", INT_MAX}, {"2147483648", 99},
        {"-2147483648", INT_MIN}, {"-2147483649", 99}, {"\t\n 5 6", 5}, {"3.9", 3},
    };
    // A leading number is taken and the rest ignored ("12abc" gives 12, "3.9" gives 3, "0x10"
    // gives 0). Leading whitespace is skipped, but the sign must touch the digits ("- 7" fails). A
    // value outside int, such as 2147483648, leaves 99.
    for (const auto& c : ints) EXPECT_EQ(Parsed<int>(c.text, 99), c.result) << c.text;

    const struct {
        const char* text;
        unsigned result;
    } uints[] = {{"4294967295", 4294967295u}, {"4294967296", 99}, {"-5", 99}, {"-0", 0}, {"+3", 3}, {"x", 99}};
    // Unsigned refuses a minus sign except on "-0", which gives 0, and 4294967296 is one past the
    // range, so it leaves 99.
    for (const auto& c : uints) EXPECT_EQ(Parsed<unsigned>(c.text, 99), c.result) << c.text;

    EXPECT_EQ(Parsed<long>("-12x", 99), -12L);

    const struct {
        const char* text;
        double result;
    } doubles[] = {
        {"3east", 3},   {"1e5", 1e5},     {"1e", 1},         {"1e+", 1},   {".5", 0.5},    {"5.", 5},
        {"-1.5E-3", -1.5e-3}, {" +2.25x", 2.25}, {"1e999", 99}, {"x", 99}, {"", 99}, {".", 99},
        {"-", 99},      {"inf", 99},      {"nan", 99},       {"1.23457e+006", 1234570}, {"1e-005", 1e-5},
    };
    // An exponent without digits is ignored ("1e" gives 1), and a lone dot or sign fails.
    // Overflow, inf and nan leave 99. "1.23457e+006" reads back as 1234570, so a formatted double
    // keeps only six digits.
    for (const auto& c : doubles) EXPECT_EQ(Parsed<double>(c.text, 99), c.result) << c.text;
    EXPECT_EQ(Parsed<float>("1.5", 99), 1.5f);
    // 1e39 is past the largest float, so the float target keeps 99.
    EXPECT_EQ(Parsed<float>("1e39", 99), 99.0f);  // beyond float

    const struct {
        const char* text;
        bool from;
        bool result;
    } bools[] = {
        {"1", false, true}, {"0", true, false}, {"2", false, false}, {"2", true, true}, {"yes", false, false},
        {"", true, true},   {" 1x", false, true}, {"01", false, true}, {"-1", true, true},
    };
    // A bool takes only a leading integer 0 or 1: "2", "-1", "yes" and "" keep the start value,
    // while "01" and " 1x" give true.
    for (const auto& c : bools) EXPECT_EQ(Parsed<bool>(c.text, c.from), c.result) << c.text;
}

TEST(XmlValue, NumberAttributes) {
    XmlAttributeSet attrs;
    // Attributes hold text; an int is formatted when added, as the later "plain" check shows.
    XmlAddAttribute(attrs, "", "plain", 7);
    XmlAddAttribute(attrs, "", "trail", " 7 and x");
    XmlAddAttribute(attrs, "", "lead", "x7");
    XmlAddAttribute(attrs, "", "neg", "-3");
    XmlAddAttribute(attrs, "", "huge", "99999999999");
    XmlAddAttribute(attrs, "", "text", std::string("v"));
    EXPECT_EQ(XmlGetAttribute(attrs, "plain"), u"7");
    EXPECT_EQ(XmlGetAttribute(attrs, "text"), u"v");

    const struct {
        const char* name;
        bool intOk;
        int intValue;
        bool unsignedOk;
        unsigned unsignedValue;
    } cases[] = {
        {"plain", true, 7, true, 7},  {"trail", true, 7, true, 7},   {"lead", false, 55, false, 55},
        {"neg", true, -3, false, 55}, {"huge", false, 55, false, 55}, {"absent", false, 55, false, 55},
    };
    // Each attribute is read as int and as unsigned from 55. The same leading-number rule as in
    // Parsed applies, a failed read leaves 55 and returns false, and an absent name fails in the
    // same way.
    for (const auto& c : cases) {
        int i = 55;
        unsigned u = 55;
        EXPECT_EQ(XmlGetIntAttribute(attrs, "", c.name, i), c.intOk) << c.name;
        EXPECT_EQ(i, c.intValue) << c.name;
        EXPECT_EQ(XmlGetUnsignedAttribute(attrs, "", c.name, u), c.unsignedOk) << c.name;
        EXPECT_EQ(u, c.unsignedValue) << c.name;
    }
    unsigned width = 0;
    // The overload without a prefix argument finds the same attribute as the call with an empty
    // prefix.
    EXPECT_TRUE(XmlGetUnsignedAttribute(attrs, "plain", width));
    EXPECT_EQ(width, 7u);
}

TEST(XmlValue, ReadValueFromContent) {
    XmlInputStream in;
    XmlOpenInputString(in, "<r><i>12abc</i><d>2.5</d><b>2</b><s>caf\xC3\xA9 \xCF\x80 &#38;</s><w>\xCF\x80</w></r>");
    XmlString name;
    XmlReadStartTag(in, name);
    int i = 0;
    double d = 0;
    bool b = true;
    std::string s;
    XmlString w;
    // Each child is read as start tag, value, end tag; the comma operator keeps the three steps of
    // one child on one line.
    XmlReadStartTag(in, name), XmlReadValue(in, i), XmlSkipEndTag(in);
    XmlReadStartTag(in, name), XmlReadValue(in, d), XmlSkipEndTag(in);
    XmlReadStartTag(in, name), XmlReadValue(in, b), XmlSkipEndTag(in);
    XmlReadStartTag(in, name), XmlReadValue(in, s), XmlSkipEndTag(in);
    XmlReadStartTag(in, name), XmlReadValue(in, w), XmlSkipEndTag(in);
    EXPECT_EQ(i, 12);
    EXPECT_EQ(d, 2.5);
    EXPECT_TRUE(b);
    // Reading into std::string narrows: é fits a byte and becomes 233, while π does not and comes
    // back as the text "&#960;"; the reference &#38; is decoded to &.
    EXPECT_EQ(s, "caf\xE9 &#960; &");
    EXPECT_EQ(w, u"\u03C0");
}

TEST(XmlValue, FindChildElementSkipsOtherSiblingsWhole) {
    XmlInputStream in;
    XmlOpenInputString(in,
                       "<AllowedResponses> x <Other><AllowedResponse/><Deep><AllowedResponse/></Deep></Other>"
                       "<AllowedResponse Order=\"2\"/></AllowedResponses>");
    XmlString name;
    XmlReadStartTag(in, name);
    // Skips the text and the whole Other subtree, AllowedResponse elements nested in it included,
    // and stops before the direct child's start tag, which the next XmlReadStartTag reads.
    ASSERT_TRUE(FindChildElement(in, "AllowedResponse"));
    XmlAttributeSet attrs;
    ASSERT_TRUE(XmlReadStartTag(in, name, attrs));
    EXPECT_EQ(name, u"AllowedResponse");
    EXPECT_EQ(XmlGetAttribute(attrs, "Order"), u"2");
    XmlSkipEndTag(in);
    // With no further match it returns false and leaves the stream before the parent's end tag.
    EXPECT_FALSE(FindChildElement(in, "AllowedResponse"));
    EXPECT_TRUE(XmlNextIsEndTag(in));

    XmlString prefix;
    XmlOpenInputString(in, "<p:a xmlns:p=\"urn:x\"/>");
    // Splits off the prefix but leaves the start tag unread, as the next check shows.
    ASSERT_TRUE(XmlReadTagName(in, name, prefix));
    EXPECT_EQ(name, u"a");
    EXPECT_EQ(prefix, u"p");
    EXPECT_TRUE(XmlNextIsStartTag(in));  // still pending
}

TEST(XmlValue, Attachments) {
    XmlOutputStream out;
    XmlOpenOutputString(out);
    XmlOpenElement(out, "S");
    // The element gets a generated name with the given extension, not the bytes themselves.
    XmlWriteAttachment(out, {'\0', '\xFF', 'j'}, "jpg");
    XmlCloseElement(out);
    ASSERT_EQ(XmlOutputText(out), "<S>00000000.jpg</S>");

    XmlInputStream in;
    XmlOpenInputString(in, "<r><S>00000000.jpg</S><S>unknown.jpg</S></r>");
    // Copying the output stream's attachment table lets this input stream resolve the names
    // written above.
    XmlAttachments(in) = XmlAttachments(out);
    XmlString name;
    XmlReadStartTag(in, name);
    std::vector<char> bytes = {'o', 'l', 'd'};
    XmlReadStartTag(in, name);
    // The read replaces the vector's contents: "old" is gone afterwards.
    XmlReadAttachment(in, XmlAttachmentRef(bytes));
    XmlSkipEndTag(in);
    EXPECT_EQ(bytes, (std::vector<char>{'\0', '\xFF', 'j'}));
    XmlReadStartTag(in, name);
    XmlReadAttachment(in, XmlAttachmentRef(bytes));
    EXPECT_TRUE(bytes.empty());  // a name the stream does not know
}

// --- the record loops -----------------------------------------------------------

struct Base {
    int Count = 0;
};

// The fields cover each value type tested above; Attr travels as an attribute of the record's
// start tag, and ownTags counts the runs of the own-tag reader.
struct Rec : Base {
    std::string Label;
    double Mean = 0;
    bool Flag = false;
    unsigned Number = 0;
    std::map<std::string, float> Points;
    std::map<int, float> Gains;
    std::string Attr;
    int ownTags = 0;
};

// Converters for Gains keys: any level but 1 writes as "LOW", and any key but "HIGH" reads as 0.
std::string LevelToKey(int level) { return level == 1 ? "HIGH" : "LOW"; }
int LevelFromKey(const std::string& key) { return key == "HIGH" ? 1 : 0; }

const xml::RecordForm<Rec>& Form() {
    // Built once as a function-local static. Field and Map add children in the order they are
    // written, and OwnTag pairs a reader and a writer for the start tag's attributes.
    static const xml::RecordForm<Rec> form =
        xml::RecordForm<Rec>("Rec")
            .OwnTag(
                [](XmlInputStream&, Rec& r, const XmlAttributeSet& a) {
                    ++r.ownTags;
                    r.Attr = XmlNarrow(XmlGetAttribute(a, "Attr"));
                    // Returning false makes Read stop right after the start tag, as
                    // OwnTagCanEndReadingAtOnce checks.
                    return r.Attr != "stop";
                },
                [](XmlAttributeSet& a, const Rec& r) { XmlAddAttribute(a, "", "Attr", r.Attr); })
            .Field("Count", &Rec::Count)
            .Field("Label", &Rec::Label)
            .Field("Mean", &Rec::Mean)
            .Field("Flag", &Rec::Flag)
            .Field("Number", &Rec::Number)
            .Map("Points", &Rec::Points)
            .Map("Gains", &Rec::Gains, &LevelFromKey, &LevelToKey);
    return form;
}

std::string Write(const Rec& r) {
    XmlOutputStream out;
    XmlOpenOutputString(out);
    Form().Write(out, r);
    return XmlOutputText(out);
}

// Takes the record by value, so a test can pass preset fields and see which ones reading leaves
// alone.
Rec Read(const std::string& doc, Rec r = Rec()) {
    XmlInputStream in;
    XmlOpenInputString(in, "<outer>" + doc + "<after/></outer>");
    XmlString name;
    XmlReadStartTag(in, name);
    Form().Read(in, r);
    EXPECT_TRUE(XmlReadStartTag(in, name)) << doc;  // the record's end tag, and only it, was read
    EXPECT_EQ(name, u"after") << doc;
    return r;
}

TEST(XmlRecordForm, WritesChildrenInOrderAndReadsThemBack) {
    Rec r;
    r.Count = -3;
    r.Label = "a<b&]";
    r.Mean = 0.02;
    r.Flag = true;
    r.Number = 9;
    r.Points = {{"B", 1.5f}, {"A", 2}};
    r.Gains = {{1, 2}, {0, 1}};
    r.Attr = "x\"y";
    const std::string xml = Write(r);
    // Map items come out in key order, not insertion order. Gains keys go through LevelToKey, so 0
    // before 1 gives LOW before HIGH. The quote in Attr becomes &quot;.
    EXPECT_EQ(xml,
              "<Rec Attr=\"x&quot;y\"><Count>-3</Count><Label>a&#60;b&#38;&#93;</Label><Mean>0.02</Mean>"
              "<Flag>1</Flag><Number>9</Number><Points><item key=\"A\">2</item><item key=\"B\">1.5</item></Points>"
              "<Gains><item key=\"LOW\">1</item><item key=\"HIGH\">2</item></Gains></Rec>");
    Rec back = Read(xml);
    EXPECT_EQ(back.Count, -3);
    EXPECT_EQ(back.Label, r.Label);
    EXPECT_EQ(back.Mean, 0.02);
    EXPECT_TRUE(back.Flag);
    EXPECT_EQ(back.Number, 9u);
    EXPECT_EQ(back.Points, r.Points);
    EXPECT_EQ(back.Gains, r.Gains);
    EXPECT_EQ(back.Attr, "x\"y");
}

TEST(XmlRecordForm, LineBreaksSurviveTheRoundTrip) {
    // Each label mixes CR, LF and tab. The lone CR in "a\rb" and "\r" only survives if it is
    // written as a reference.
    for (const char* label : {"a\r\nb", "a\rb", "a\nb", "\r", "\t\r\n\r\n"}) {
        Rec r;
        r.Label = label;
        EXPECT_EQ(Read(Write(r)).Label, label) << Write(r);
    }
}

TEST(XmlRecordForm, ReadingLoopRules) {
    // Another order, an unknown child with children, indentation: same result.
    Rec a = Read("<Rec>\n <Label>L</Label>\n <Unknown><Count>5</Count>t</Unknown>\n <Count>2</Count>\n</Rec>");
    // The Count inside Unknown is skipped with its parent, so only the direct child sets 2.
    EXPECT_EQ(a.Count, 2);
    EXPECT_EQ(a.Label, "L");
    // The own-tag reader runs once, for the Rec start tag only.
    EXPECT_EQ(a.ownTags, 1);

    // Absent children keep their fields; a repeated one overwrites; content
    // that does not parse leaves the field; names compare exactly.
    Rec start;
    start.Count = 8;
    start.Mean = 4;
    start.Points = {{"Z", 1}};
    Rec b = Read("<Rec><Mean>1</Mean><Mean>x</Mean><Flag>2</Flag><count>1</count><Label>p</Label><Label>q</Label></Rec>",
                 start);
    EXPECT_EQ(b.Count, 8);
    // The failed parse of "x" keeps the 1 from the first Mean, not the 4 from start.
    EXPECT_EQ(b.Mean, 1);
    EXPECT_FALSE(b.Flag);
    EXPECT_EQ(b.Label, "q");
    EXPECT_EQ(b.Points, start.Points);

    // A map holds only the entries of its last element; stray text and other
    // children inside are skipped; an item without key goes under ""; an
    // item whose content does not parse holds the default value, not that of
    // the item before it.
    Rec c = Read("<Rec><Points><item key=\"A\">1</item></Points>"
                 "<Points>s<junk><item key=\"J\">9</item></junk><item key=\"B\">2</item><item>3</item>"
                 "<item key=\"C\">bad</item></Points>"
                 "<Gains><item key=\"HIGH\">4</item><item key=\"LOW\"></item></Gains></Rec>",
                 start);
    EXPECT_EQ(c.Points, (std::map<std::string, float>{{"B", 2}, {"", 3}, {"C", 0}}));
    // The empty LOW item gives 0 under key 0, and the Z entry from start is gone.
    EXPECT_EQ(c.Gains, (std::map<int, float>{{1, 4}, {0, 0}}));

    // Entered just after the record's own start tag.
    XmlInputStream in;
    XmlOpenInputString(in, "<Rec><Count>4</Count></Rec><tail/>");
    XmlString name;
    XmlReadStartTag(in, name);
    Rec d;
    // Read also starts after a start tag the caller already consumed; then the own-tag reader does
    // not run, so ownTags stays 0.
    Form().Read(in, d);
    EXPECT_EQ(d.Count, 4);
    EXPECT_EQ(d.ownTags, 0);
}

TEST(XmlRecordForm, OwnTagCanEndReadingAtOnce) {
    XmlInputStream in;
    XmlOpenInputString(in, "<Rec Attr=\"stop\"><Count>4</Count></Rec>");
    Rec r;
    // Read begins before the start tag here. The reader returns false for "stop", so the stream
    // stays good and sits at the first child.
    Form().Read(in, r);
    EXPECT_EQ(r.Count, 0);
    EXPECT_TRUE(in.good());
    XmlString name;
    ASSERT_TRUE(XmlReadStartTag(in, name));
    EXPECT_EQ(name, u"Count");
}

TEST(XmlRecordForm, MalformedDocumentKeepsFieldsReadBefore) {
    XmlInputStream in;
    XmlOpenInputString(in, "<Rec><Count>4</Count><Label>x</Label><Mean>2</Oops></Rec>");
    Rec r;
    // The mismatched end tag fails the stream, yet Count and Label, read before it, stay set.
    Form().Read(in, r);
    EXPECT_EQ(r.Count, 4);
    EXPECT_EQ(r.Label, "x");
    EXPECT_TRUE(in.fail());
}

}  // namespace
