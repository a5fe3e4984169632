// XML forms of the answer key: the written document, round trips with
// screen-shot attachments, the version chain and the reading rules.
#include <gtest/gtest.h>

#include <string>

#include "answer.h"
#include "answer_samples.h"
#include "records/xml_doc.h"
#include "xmlvalue.h"

namespace {

using testxml::ToXml;

// A document written by a form's writer, with the attachments it stored.
struct Written {
    // The document text as written.
    std::string text;
    // Screen-shot bytes stored by the writers, keyed by the attachment name written in the
    // document.
    XmlAttachmentTable attachments;
};

// Opens a string output stream, writes the key, and returns the text with the attachments the
// stream collected.
template <class F>
Written Write(const F& key) {
    XmlOutputStream out;
    XmlOpenOutputString(out);
    WriteXml(out, key);
    return {XmlOutputText(out), XmlAttachments(out)};
}

// Reads `doc` into `key` with the attachments given; returns whether the
// stream is still good.
template <class F>
bool Read(const std::string& doc, F& key, const XmlAttachmentTable& attachments = {}) {
    // The attachments are set before ReadXml, so ScreenShot elements can look their names up in
    // them.
    XmlInputStream in;
    XmlOpenInputString(in, doc);
    XmlAttachments(in) = attachments;
    ReadXml(in, key);
    return !in.fail();
}

// An "Answer" document of the given attribute text and children.
std::string Doc(const std::string& attribute, const std::string& children) {
    // attribute must start with a space, as kV8 and kV7 do.
    return "<Answer" + attribute + ">" + children + "</Answer>";
}
// Version attribute written by the current form and expected by its reader.
const std::string kV8 = " __XML_FORMAT_VERSION__=\"8\"";
const std::string kV7 = " __XML_FORMAT_VERSION__=\"7\"";

TEST(AnswerXml, DefaultCurrentKeyDocument) {
    const Written w = Write(_Answer());
    const std::string own =
        "<Coupled>1</Coupled><Graded>0</Graded><CorrectPoints>3</CorrectPoints>"
        "<IncorrectPoints>1</IncorrectPoints><Ignore>0</Ignore><Points></Points>"
        "<CorrectFlags></CorrectFlags><NumericTolerances></NumericTolerances><ClassKey>0</ClassKey>"
        "<QuestionNumber>0</QuestionNumber><OutputStyle>OS_CORRECTNOPOINTS</OutputStyle>"
        "<IgnoreConfidence>1</IgnoreConfidence>"
        "<CorrectGains><item key=\"LOW\">1</item><item key=\"MEDIUM\">1.5</item><item key=\"HIGH\">2</item></CorrectGains>"
        "<IncorrectGains><item key=\"LOW\">2</item><item key=\"MEDIUM\">1.5</item><item key=\"HIGH\">1</item></IncorrectGains>"
        "<ScreenShot>00000000.jpg</ScreenShot>";
    // Version attribute, then the options and histogram documents, then the own elements in stored
    // order.
    EXPECT_EQ(w.text, Doc(kV8, ToXml(_OptQuestion()) + ToXml(_Histogram()) + own));
    ASSERT_EQ(w.attachments.size(), 1u);
    // The empty ScreenShot is still stored as an attachment, with no bytes.
    EXPECT_TRUE(w.attachments.begin()->second.empty());
}

TEST(AnswerXml, WhatEachFormWrites) {
    struct FormCase {
        const char* name;
        Written written;
        const char* attribute;  // "" for none
        std::vector<const char*> present, absent;
        std::size_t attachments;
    };
    // Forms 4 to 6 write no version attribute; form 6 puts NumericTolerance after CorrectFlags,
    // and form 8 drops form 7's DefaultTolerance.
    const std::vector<FormCase> cases = {
        {"4", Write(_AnswerV4()), "", {"<CorrectFlags></CorrectFlags><ClassKey>"}, {"ScreenShot"}, 0},
        {"5", Write(_AnswerV5()), "", {"<CorrectFlags></CorrectFlags><ClassKey>", "<ScreenShot>00000000.jpg</ScreenShot></Answer>"}, {"NumericTolerance"}, 1},
        {"6", Write(_AnswerV6()), "", {"<CorrectFlags></CorrectFlags><NumericTolerance>0.02</NumericTolerance><ClassKey>"}, {"NumericTolerances"}, 1},
        {"7", Write(_AnswerV7()), kV7.c_str(),
         {"<CorrectFlags></CorrectFlags><NumericTolerances></NumericTolerances><DefaultTolerance>0.02</DefaultTolerance><ClassKey>"}, {}, 1},
        {"8", Write(_Answer()), kV8.c_str(), {"<NumericTolerances></NumericTolerances><ClassKey>"}, {"</DefaultTolerance><ClassKey>"}, 1},
    };
    for (const FormCase& c : cases) {
        const std::string& text = c.written.text;
        // rfind at position 0 checks that the text starts with this tag.
        EXPECT_EQ(text.rfind("<Answer" + std::string(c.attribute) + "><OptQuestion>", 0), 0u) << c.name;
        for (const char* piece : c.present) EXPECT_NE(text.find(piece), std::string::npos) << c.name << piece;
        for (const char* piece : c.absent) EXPECT_EQ(text.find(piece), std::string::npos) << c.name << piece;
        EXPECT_EQ(c.written.attachments.size(), c.attachments) << c.name;
    }
    // Form 4 knows three output styles: the debug style is written as OS_FULL.
    _AnswerV4 debug;
    debug.OutputStyle = OS_DEBUG;
    // Form 4 writes a style it does not know as OS_FULL.
    EXPECT_NE(ToXml(debug).find("<OutputStyle>OS_FULL</OutputStyle>"), std::string::npos);
}

TEST(AnswerXml, ScreenShotsAreNumberedByTheStream) {
    XmlOutputStream out;
    XmlOpenOutputString(out);
    _Answer withBytes = samples::Filled<_Answer>();
    // Each writer that stores a screen shot takes the next number from the stream, so the filled
    // key gets 00000001.jpg.
    WriteXml(out, _Answer());
    WriteXml(out, withBytes);
    WriteXml(out, _AnswerV4());  // stores nothing
    WriteXml(out, _AnswerV5());
    const std::string text = XmlOutputText(out);
    EXPECT_NE(text.find("<ScreenShot>00000000.jpg</ScreenShot>"), std::string::npos);
    EXPECT_NE(text.find("<ScreenShot>00000001.jpg</ScreenShot>"), std::string::npos);
    EXPECT_NE(text.find("<ScreenShot>00000002.jpg</ScreenShot>"), std::string::npos);
    const XmlAttachmentTable& table = XmlAttachments(out);
    // Three attachments from four writes, since form 4 stores no screen shot.
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table.at(XmlWiden("00000001.jpg")), withBytes.ScreenShot);
}

// Every form reads back what it wrote, screen shot included.
template <class F>
void CheckRoundTrip() {
    // Braces copy the static constant into an int for the trace message.
    SCOPED_TRACE(int{F::kBinaryVersion});
    F filled = samples::Filled<F>();
    // A form whose key for OS_DEBUG is not "OS_DEBUG" cannot store that style, so a style it knows
    // is set and the comparison can hold.
    if (F::OutputStyleToKey(OS_DEBUG) != "OS_DEBUG") filled.OutputStyle = OS_CORRECTONLY;
    const Written w = Write(filled);
    F back;
    EXPECT_TRUE(Read(w.text, back, w.attachments));
    EXPECT_TRUE(back == filled);
}

TEST(AnswerXml, EveryFormRoundTrips) {
    CheckRoundTrip<_AnswerV4>();
    CheckRoundTrip<_AnswerV5>();
    CheckRoundTrip<_AnswerV6>();
    CheckRoundTrip<_AnswerV7>();
    CheckRoundTrip<_Answer>();

    // Six significant digits.
    _Answer third;
    third.CorrectPoints = 1.0f / 3.0f;
    _Answer back;
    Written w = Write(third);
    Read(w.text, back, w.attachments);
    // Written with six significant digits, 1/3 reads back as 0.333333f, not as the original float.
    EXPECT_EQ(back.CorrectPoints, 0.333333f);
}

TEST(AnswerXml, ScreenShotComesFromTheInputStreamsTable) {
    const Written w = Write(samples::Filled<_Answer>());
    _Answer without = samples::Filled<_Answer>();
    // Without the attachment, the stored ScreenShot is replaced by an empty one, not kept.
    EXPECT_TRUE(Read(w.text, without));  // no attachments in the input stream
    EXPECT_TRUE(without.ScreenShot.empty());
    _Answer other;
    // The bytes come from whatever table the input stream holds under the name.
    EXPECT_TRUE(Read(w.text, other, {{XmlWiden("00000000.jpg"), {'z'}}}));
    EXPECT_EQ(other.ScreenShot, (ak::Bytes{'z'}));
}

// --- the version chain ---------------------------------------------------------------

TEST(AnswerXml, CurrentReaderReadsEveryOlderForm) {
    // Form 7: its tolerances reach the key, its default tolerance is dropped.
    const _AnswerV7 seven = samples::Filled<_AnswerV7>();
    Written w = Write(seven);
    _Answer fromSeven;
    EXPECT_TRUE(Read(w.text, fromSeven, w.attachments));
    // The stored tolerances come over as they are; form 8 has no DefaultTolerance to hold form
    // 7's.
    EXPECT_EQ(fromSeven.NumericTolerances, seven.NumericTolerances);
    EXPECT_EQ(fromSeven.CorrectGains, seven.CorrectGains);
    EXPECT_EQ(fromSeven.ScreenShot, seven.ScreenShot);
    EXPECT_EQ(fromSeven.Label, "q1");

    // Form 6: its single tolerance spreads over the flagged responses.
    w = Write(samples::Filled<_AnswerV6>());
    _Answer fromSix;
    EXPECT_TRUE(Read(w.text, fromSix, w.attachments));
    // Filled form 6 has CorrectFlags A and B, each taking its 0.05.
    EXPECT_EQ(fromSix.NumericTolerances, (ak::ToleranceMap{{"A", 0.05f}, {"B", 0.05f}}));

    // Forms 4 and 5 go through the form-6 reader; without a NumericTolerance
    // element the form-6 default applies.
    w = Write(samples::Filled<_AnswerV4>());
    // Starting from the filled current key shows which fields the conversion overwrites.
    _Answer fromFour = samples::Filled<_Answer>();
    EXPECT_TRUE(Read(w.text, fromFour, w.attachments));
    // Both CorrectFlags keys take form 6's default 0.02.
    EXPECT_EQ(fromFour.NumericTolerances, (ak::ToleranceMap{{"A", 0.02f}, {"B", 0.02f}}));
    EXPECT_TRUE(fromFour.ScreenShot.empty());  // replaced: form 4 has none
    EXPECT_EQ(fromFour.OutputStyle, OS_FULL);   // form 4 wrote its unknown style as OS_FULL
    w = Write(samples::Filled<_AnswerV5>());
    _Answer fromFive;
    EXPECT_TRUE(Read(w.text, fromFive, w.attachments));
    // Form 5 knows OS_DEBUG, so its style survives the conversion.
    EXPECT_EQ(fromFive.OutputStyle, OS_DEBUG);
    EXPECT_EQ(fromFive.ScreenShot, samples::Filled<_AnswerV5>().ScreenShot);
}

TEST(AnswerXml, NewerDocumentIsLeftUnread) {
    const _Answer start = samples::Filled<_Answer>();
    // 4294967295 is the largest 32-bit unsigned value.
    for (const char* version : {"9", "4294967295"}) {
        const std::string doc = Doc(" __XML_FORMAT_VERSION__=\"" + std::string(version) + "\"",
                                    "<Graded>0</Graded><ClassKey>5</ClassKey>");
        XmlInputStream in;
        XmlOpenInputString(in, doc);
        _Answer key = start;
        // The newer document is neither read nor consumed; the stream stays good just after the
        // Answer start tag.
        ReadXml(in, key);
        EXPECT_FALSE(in.fail()) << version;
        EXPECT_TRUE(key == start) << version;
        XmlString next;
        EXPECT_TRUE(XmlReadStartTag(in, next)) << version;  // just after the "Answer" tag
        EXPECT_EQ(XmlNarrow(next), "Graded") << version;
    }
    // The form-7 reader takes a form-8 document as newer.
    _AnswerV7 seven;
    // A form-8 document counts as newer for the form-7 reader, so its ClassKey 0 stays.
    EXPECT_TRUE(Read(Doc(kV8, "<ClassKey>5</ClassKey>"), seven));
    EXPECT_EQ(seven.ClassKey, 0);
}

// A version attribute in a namespace is not the version attribute, for the
// current reader or for the older ones it hands the document down to.
TEST(AnswerXml, VersionAttributeInANamespaceCountsAsAbsent) {
    _Answer key;
    // With the attribute in a namespace, the document is read as form 6: ClassKey is read and the
    // single tolerance spreads over CorrectFlags key "1".
    EXPECT_TRUE(Read(Doc(" xmlns:p=\"urn:p\" p:__XML_FORMAT_VERSION__=\"8\"",
                         "<ClassKey>5</ClassKey><NumericTolerance>0.5</NumericTolerance>"
                         "<CorrectFlags><item key=\"1\">1</item></CorrectFlags>"),
                     key));
    EXPECT_EQ(key.ClassKey, 5);
    EXPECT_EQ(key.NumericTolerances, (ak::ToleranceMap{{"1", 0.5f}}));  // read as form 6
}

TEST(AnswerXml, VersionAttributeThatIsNoNumberCountsAsAbsent) {
    _Answer key;
    // A version that does not parse as a number is treated as no attribute, so the document reads
    // as form 6.
    EXPECT_TRUE(Read(Doc(" __XML_FORMAT_VERSION__=\"x\"", "<NumericTolerance>0.5</NumericTolerance>"
                                                           "<CorrectFlags><item key=\"1\">1</item></CorrectFlags>"),
                     key));
    EXPECT_EQ(key.NumericTolerances, (ak::ToleranceMap{{"1", 0.5f}}));  // read as form 6
}

// A reader entered after the start tag reads the content as its own form.
TEST(AnswerXml, ReaderEnteredAfterTheStartTag) {
    XmlInputStream in;
    // Reading the start tag first means the reader never sees the version attribute.
    XmlOpenInputString(in, Doc("", "<ClassKey>4</ClassKey>") + "");
    ASSERT_TRUE(XmlReadExpectedStartTag(in, "Answer"));
    _Answer key;
    ReadXml(in, key);
    EXPECT_FALSE(in.fail());
    EXPECT_EQ(key.ClassKey, 4);
    EXPECT_EQ(key.CorrectGains.size(), 3u);  // not converted from an older form
}

// --- reading rules ----------------------------------------------------------------------

TEST(AnswerXml, ReadingRules) {
    // One row: a name for the trace, the children placed in a form-8 document, and a check of the
    // key read.
    struct RuleCase {
        const char* name;
        std::string children;
        std::function<void(const _Answer&)> check;
    };
    // Per the rows: a later element replaces an earlier one, unknown names and stray content are
    // skipped, unparsable content keeps the field, and key texts are kept as they stand after
    // entity decoding.
    const std::vector<RuleCase> cases = {
        {"second Points wins", "<Points><item key=\"A\">1</item></Points><Points><item key=\"B\">2</item></Points>",
         [](const _Answer& k) { EXPECT_EQ(k.Points, (ak::PointsMap{{"B", 2.0f}})); }},
        {"names compare exactly", "<points><item key=\"B\">2</item></points>",
         [](const _Answer& k) { EXPECT_EQ(k.Points, (ak::PointsMap{{"Z", 9.0f}})); }},
        {"absent elements keep their fields", "<Graded>1</Graded>",
         [](const _Answer& k) {
             EXPECT_TRUE(k.Graded);
             EXPECT_EQ(k.Points, (ak::PointsMap{{"Z", 9.0f}}));
             EXPECT_EQ(k.ClassKey, 11);
         }},
        {"gain keys", "<CorrectGains><item key=\"NA\">4</item><item key=\"Medium\">5</item></CorrectGains>",
         [](const _Answer& k) { EXPECT_EQ(k.CorrectGains, (ak::GainMap{{NA, 4.0f}, {LOW, 5.0f}})); }},
        {"stray content inside a map", "<Points>x<item key=\"A\">1</item><other><item key=\"Q\">7</item></other>y<item key=\"b\">2</item></Points>",
         [](const _Answer& k) { EXPECT_EQ(k.Points, (ak::PointsMap{{"A", 1.0f}, {"b", 2.0f}})); }},
        {"item without key", "<CorrectFlags><item>1</item></CorrectFlags><IncorrectGains><item>3</item></IncorrectGains>",
         [](const _Answer& k) {
             EXPECT_EQ(k.CorrectFlags, (ak::FlagsMap{{"", true}}));
             EXPECT_EQ(k.IncorrectGains, (ak::GainMap{{LOW, 3.0f}}));
         }},
        {"content that is no number", "<ClassKey>abc</ClassKey><CorrectPoints></CorrectPoints><Ignore>2</Ignore>",
         [](const _Answer& k) {
             EXPECT_EQ(k.ClassKey, 11);
             EXPECT_EQ(k.CorrectPoints, 3.0f);
             EXPECT_FALSE(k.Ignore);
         }},
        {"unknown output style", "<OutputStyle>os_debug</OutputStyle>",
         [](const _Answer& k) { EXPECT_EQ(k.OutputStyle, OS_FULL); }},
        {"unknown screen shot", "<ScreenShot>00000007.jpg</ScreenShot>",
         [](const _Answer& k) { EXPECT_TRUE(k.ScreenShot.empty()); }},
        {"unknown elements skipped whole", "<Extra><ClassKey>5</ClassKey></Extra><QuestionNumber>3</QuestionNumber>",
         [](const _Answer& k) {
             EXPECT_EQ(k.ClassKey, 11);
             EXPECT_EQ(k.QuestionNumber, 3u);
         }},
        {"parts read onto the key", "<OptQuestion><Label>L</Label></OptQuestion><Histogram><Data></Data></Histogram>",
         [](const _Answer& k) {
             EXPECT_EQ(k.Label, "L");
             EXPECT_TRUE(k.Data.empty());
         }},
        {"keys as they stand", "<Points><item key=\" a&amp;\">1</item></Points>",
         [](const _Answer& k) { EXPECT_EQ(k.Points, (ak::PointsMap{{" a&", 1.0f}})); }},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from the same key with Points, ClassKey and ScreenShot set, so kept
        // values are visible.
        _Answer key;
        key.Points = {{"Z", 9.0f}};
        key.ClassKey = 11;
        key.ScreenShot = {'s'};
        EXPECT_TRUE(Read(Doc(kV8, c.children), key));
        c.check(key);
    }
}

// A gain level outside LOW to NA has no key text of its own: it is left out
// of the document, so that reading it back cannot overwrite a real level.
TEST(AnswerXml, GainLevelsWithoutKeyTextAreNotWritten) {
    _Answer key;
    // Levels 7 and -1 lie outside LOW to NA and must be dropped from the document.
    key.CorrectGains = {{LOW, 1.0f}, {7, 9.0f}};
    key.IncorrectGains = {{-1, 5.0f}, {NA, 2.0f}};
    const Written w = Write(key);
    EXPECT_NE(w.text.find("<CorrectGains><item key=\"LOW\">1</item></CorrectGains>"
                          "<IncorrectGains><item key=\"NA\">2</item></IncorrectGains>"),
              std::string::npos)
        << w.text;
    _Answer back;
    EXPECT_TRUE(Read(w.text, back, w.attachments));
    // Only the written levels return.
    EXPECT_EQ(back.CorrectGains, (ak::GainMap{{LOW, 1.0f}}));
    EXPECT_EQ(back.IncorrectGains, (ak::GainMap{{NA, 2.0f}}));
}

// An item whose content does not parse holds the value type's default, never
// the value of the item before it.
TEST(AnswerXml, MapItemThatDoesNotParseTakesTheDefault) {
    _Answer key;
    // In each map, item A parses and item B does not.
    EXPECT_TRUE(Read(Doc(kV8,
                         "<Points><item key=\"A\">5</item><item key=\"B\">x</item></Points>"
                         "<CorrectFlags><item key=\"A\">1</item><item key=\"B\">yes</item></CorrectFlags>"
                         "<NumericTolerances><item key=\"A\">0.5</item><item key=\"B\"></item></NumericTolerances>"
                         "<CorrectGains><item key=\"LOW\">4</item><item key=\"HIGH\">-</item></CorrectGains>"),
                     key));
    // B takes the value type's default, not A's value.
    EXPECT_EQ(key.Points, (ak::PointsMap{{"A", 5.0f}, {"B", 0.0f}}));
    EXPECT_EQ(key.CorrectFlags, (ak::FlagsMap{{"A", true}, {"B", false}}));
    EXPECT_EQ(key.NumericTolerances, (ak::ToleranceMap{{"A", 0.5f}, {"B", 0.0f}}));
    EXPECT_EQ(key.CorrectGains, (ak::GainMap{{LOW, 4.0f}, {HIGH, 0.0f}}));
}

TEST(AnswerXml, OlderFormsReadTheirOwnStyles) {
    // No version attribute, so every reader takes the document as its own form.
    const std::string doc = Doc("", "<OutputStyle>OS_DEBUG</OutputStyle><ScreenShot>00000000.jpg</ScreenShot>");
    _AnswerV5 five;
    EXPECT_TRUE(Read(doc, five, {{XmlWiden("00000000.jpg"), {'x'}}}));
    EXPECT_EQ(five.OutputStyle, OS_DEBUG);
    EXPECT_EQ(five.ScreenShot, (ak::Bytes{'x'}));
    _AnswerV4 four;
    four.OutputStyle = OS_CORRECTONLY;
    EXPECT_TRUE(Read(doc, four));
    // Form 4 reads a style it does not know as OS_FULL, replacing its previous value.
    EXPECT_EQ(four.OutputStyle, OS_FULL);
}

// Malformed XML ends the reading; what was read stays.
TEST(AnswerXml, MalformedDocumentKeepsWhatWasRead) {
    _Answer key;
    XmlInputStream in;
    // The end tag </Grad> does not match <Graded>, which breaks the document after ClassKey.
    XmlOpenInputString(in, "<Answer __XML_FORMAT_VERSION__=\"8\"><ClassKey>3</ClassKey><Graded>1</Grad></Answer>");
    ReadXml(in, key);
    EXPECT_TRUE(in.fail());
    EXPECT_EQ(key.ClassKey, 3);

    // An older document that breaks off is converted all the same.
    _Answer converted = samples::Filled<_Answer>();
    XmlInputStream old;
    XmlOpenInputString(old, "<Answer><ClassKey>3</ClassKey><Graded>1</Grad></Answer>");
    // A document without a version attribute is read through the older reader and converted even
    // though the stream failed.
    ReadXml(old, converted);
    EXPECT_TRUE(old.fail());
    EXPECT_EQ(converted.ClassKey, 3);
    // The current key's other fields come from a fresh form 6, so the filled Points are gone.
    EXPECT_TRUE(converted.Points.empty());  // the rest from a fresh form 6
}

}  // namespace
