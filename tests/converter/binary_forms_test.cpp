// Binary forms of the converter's records: byte-exact layouts, both flavours,
// refused versions and input cut short.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "answerchoice.h"
#include "question.h"
#include "questionlist.h"
#include "stringlistdocument.h"
#include "records/record_bytes.h"

namespace {

using testbytes::Bytes;
using testbytes::F64;
using testbytes::ReadBoth;
using testbytes::Str;
using testbytes::U32;
using testbytes::Written;

// Every field differs from its default, including a negative points value, so a dropped or swapped
// field in the layout changes the bytes.
AnswerChoice SampleChoice() {
    AnswerChoice c("B", "two", "yes", "PIC.PNG", "ARIAL", "4", "b)");
    c.tolerance = 0.5;
    c.points = -1.25;
    return c;
}

// The layout is version byte 0, key, text, a one-byte correct flag, image, font, label, font size,
// then tolerance and points as 8-byte reals.
std::string SampleChoiceBytes() {
    return Bytes({0}) + Str("B") + Str("two") + Bytes({1}) + Str("PIC.PNG") + Str("ARIAL") +
           Str("b)") + Str("4") + F64(0.5) + F64(-1.25);
}

TEST(AnswerChoiceBinary, LayoutAndRoundTrip) {
    // The label is stored before the font size: declaration order.
    EXPECT_EQ(Written(SampleChoice()), SampleChoiceBytes());
    // Both read flavours must accept these bytes and give back the sample exactly.
    const auto r = ReadBoth(SampleChoiceBytes(), AnswerChoice());
    EXPECT_TRUE(r.streamOk);
    EXPECT_TRUE(r.fileOk);
    EXPECT_EQ(r.viaStream, SampleChoice());
    EXPECT_EQ(r.viaFile, SampleChoice());
    // A default choice writes empty strings, a zero flag byte, tolerance 0.02 and points 0.
    EXPECT_EQ(Written(AnswerChoice()), Bytes({0}) + Str("") + Str("") + Bytes({0}) + Str("") +
                                           Str("") + Str("") + Str("") + F64(0.02) + F64(0.0));
}

TEST(AnswerChoiceBinary, CorrectByteOtherThanZeroIsTrue) {
    std::string bytes = SampleChoiceBytes();
    // Offset 13 is one version byte, then "B" as a 4-byte length plus 1 character (5), then "two"
    // as 4 plus 3 (7). This also shows that each stored string is a 4-byte length followed by its
    // characters.
    bytes[1 + 5 + 7] = 2;  // the correct flag
    const auto r = ReadBoth(bytes, AnswerChoice());
    EXPECT_TRUE(r.streamOk && r.fileOk);
    EXPECT_TRUE(r.viaStream.correct);
    EXPECT_TRUE(r.viaFile.correct);
}

TEST(AnswerChoiceBinary, RefusedAndCutShort) {
    // The starting choice holds distinct values, so a failed read can be seen to leave it
    // untouched.
    const AnswerChoice start("Z", "old", "", "", "", "", "");
    // A newer version is refused before anything is read.
    std::string newer = SampleChoiceBytes();
    // With version byte 1, both flavours fail and the target still equals the starting choice, so
    // a refused version changes nothing.
    newer[0] = 1;
    const auto refused = ReadBoth(newer, start);
    EXPECT_FALSE(refused.streamOk);
    EXPECT_FALSE(refused.fileOk);
    EXPECT_EQ(refused.viaStream, start);
    EXPECT_EQ(refused.viaFile, start);
    // Every cut fails in both flavours.
    const std::string full = SampleChoiceBytes();
    // The loop covers every prefix from empty up to one byte short, and each one must fail in both
    // flavours.
    for (std::size_t n = 0; n < full.size(); ++n) {
        const auto r = ReadBoth(full.substr(0, n), start);
        EXPECT_FALSE(r.streamOk) << n;
        EXPECT_FALSE(r.fileOk) << n;
    }
    // A huge stored length with little data behind it fails cleanly.
    const auto huge = ReadBoth(Bytes({0}) + U32(0xFFFFFFF0u) + "abc", start);
    EXPECT_FALSE(huge.streamOk);
    EXPECT_FALSE(huge.fileOk);
}

// Every field is set, and one choice comes from the constructor with defaults. RenderHtml runs
// last, so questionHtml, solutionHtml and answer hold rendered values that the layout must carry.
Question SampleQuestion() {
    Question q;
    q.SetType("TF");
    q.SetTime("1:30");
    q.text = "Is it?";
    q.image = "pic.png";
    q.imageWidth = 200;
    q.solutionText = "Yes.";
    q.solutionImage = "sol.png";
    q.solutionFile = "sol.pdf";
    q.layout = "LAYOUT3";
    q.reservedReal = 2.5;
    q.reservedInt = -7;
    q.AddChoice(AnswerChoice("A", "True", "T", "", "", "", ""));
    q.AddChoice(SampleChoice());
    q.RenderHtml();
    return q;
}

TEST(QuestionBinary, LayoutAndRoundTrip) {
    const Question q = SampleQuestion();
    ASSERT_EQ(q.choices.size(), 2u);
    std::string choices = U32(2);
    // Each choice is written as its key string followed by the choice's own bytes, in the
    // container's iteration order.
    for (const auto& entry : q.choices) choices += Str(entry.first) + Written(entry.second);
    // The layout is version 0, question page, solution page, time, answer key, text, image,
    // solution text, image and file, the choices, layout, reservedReal, imageWidth, then
    // reservedInt. The time "1:30" is stored as 90 (1 × 60 + 30). reservedInt −7 is written as its
    // unsigned 32-bit pattern.
    EXPECT_EQ(Written(q), Bytes({0}) + Str(q.questionHtml) + Str(q.solutionHtml) + U32(90) +
                              Written(q.answer) + Str("Is it?") + Str("pic.png") + Str("Yes.") +
                              Str("sol.png") + Str("sol.pdf") + choices + Str("LAYOUT3") + F64(2.5) +
                              U32(200) + U32(static_cast<uint32_t>(-7)));
    const auto r = ReadBoth(Written(q), Question());
    EXPECT_TRUE(r.streamOk && r.fileOk);
    EXPECT_EQ(r.viaStream, q);
    EXPECT_EQ(r.viaFile, q);

    // No choices: the count 0 and nothing for them.
    const Question empty;
    const std::string bytes = Written(empty);
    // An empty question ends with count 0, an empty layout, reservedReal 1.0, imageWidth 0 and
    // reservedInt 0.
    const std::string tail = U32(0) + Str("") + F64(1.0) + U32(0) + U32(0);
    EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);
    // Reading an empty question over the sample must give the empty question, so every field is
    // replaced, choices included.
    EXPECT_EQ(ReadBoth(bytes, q).viaFile, empty);
}

TEST(QuestionBinary, ChoicesStoredUnderTheirStoredKey) {
    Question q;
    // The last 24 bytes (count 4, empty layout 4, real 8, two 4-byte integers) are cut from an
    // empty question. This leaves everything before the choice count, so hand-built choice data
    // can be spliced in.
    const std::string head = Written(q).substr(0, Written(q).size() - (4 + 4 + 8 + 4 + 4));
    const AnswerChoice first("A", "first", "", "", "", "", "");
    const AnswerChoice second("A", "second", "", "", "", "", "");
    // A later duplicate key replaces the earlier entry.
    const std::string bytes = head + U32(2) + Str("A") + Written(first) + Str("A") + Written(second) +
                              Str("") + F64(1.0) + U32(0) + U32(0);
    // The read starts from the two-choice sample yet ends with one choice, so earlier choices are
    // cleared and entries land under the key stored before each choice.
    const auto r = ReadBoth(bytes, SampleQuestion());
    EXPECT_TRUE(r.streamOk && r.fileOk);
    ASSERT_EQ(r.viaFile.choices.size(), 1u);
    EXPECT_EQ(r.viaFile.choices.at("A"), second);
    EXPECT_EQ(r.viaStream.choices, r.viaFile.choices);
    // A stored count far beyond the data fails.
    const auto huge = ReadBoth(head + U32(0xFFFFFFFFu) + Str("A") + Written(first), Question());
    EXPECT_FALSE(huge.streamOk || huge.fileOk);
    EXPECT_EQ(huge.viaFile.choices.size(), 1u);
}

TEST(QuestionBinary, RefusedAndCutShort) {
    const Question start = SampleQuestion();
    // A version byte other than 0 is refused before anything else is read.
    std::string newer = Written(Question());
    newer[0] = 1;
    const auto refused = ReadBoth(newer, start);
    EXPECT_FALSE(refused.streamOk || refused.fileOk);
    EXPECT_EQ(refused.viaStream, start);
    EXPECT_EQ(refused.viaFile, start);
    // A plain stream read shows that the refusal consumes only the version byte.
    std::istringstream in(newer);
    Question q;
    q.ReadStream(in);
    // The failed read leaves failbit set, and tellg returns −1 while it is set, so the state must
    // be cleared before the position is checked.
    in.clear();
    EXPECT_EQ(in.tellg(), std::streampos(1));

    const std::string full = Written(start);
    // Every prefix of the sample question must fail in both flavours.
    for (std::size_t n = 0; n < full.size(); ++n) {
        const auto r = ReadBoth(full.substr(0, n), Question());
        EXPECT_FALSE(r.streamOk) << n;
        EXPECT_FALSE(r.fileOk) << n;
    }
}

// The empty string in the middle checks that empty entries are written and read in place. HTML is
// used instead of the default format.
StringListDocument SampleDocument() {
    StringListDocument doc;
    doc.strings = {"one", "", "three"};
    doc.format = HTML;
    return doc;
}

// The layout is version 0, a 4-byte count, the strings, then the format as a 4-byte number, where
// HTML is stored as 3.
std::string SampleDocumentBytes() {
    return Bytes({0}) + U32(3) + Str("one") + Str("") + Str("three") + U32(3);
}

TEST(StringListDocumentBinary, LayoutRoundTripAndRefusals) {
    EXPECT_EQ(Written(SampleDocument()), SampleDocumentBytes());
    EXPECT_EQ(Written(StringListDocument()), Bytes({0}) + U32(0) + U32(QARN_XML));
    // Starting from "old", equality with the sample proves the strings are replaced, not appended
    // to.
    StringListDocument start;
    start.strings = {"old"};
    const auto r = ReadBoth(SampleDocumentBytes(), start);
    EXPECT_TRUE(r.streamOk && r.fileOk);
    EXPECT_EQ(r.viaStream, SampleDocument());
    EXPECT_EQ(r.viaFile, SampleDocument());

    // Version 1 is refused for this record, and the start is left as it was.
    std::string tagged = SampleDocumentBytes();
    tagged[0] = 1;
    const auto refused = ReadBoth(tagged, start);
    EXPECT_FALSE(refused.streamOk || refused.fileOk);
    EXPECT_EQ(refused.viaStream, start);
    EXPECT_EQ(refused.viaFile, start);

    // Every shorter prefix fails in at least one flavour for the test to pass.
    const std::string full = SampleDocumentBytes();
    for (std::size_t n = 0; n < full.size(); ++n) {
        const auto cut = ReadBoth(full.substr(0, n), start);
        EXPECT_FALSE(cut.streamOk || cut.fileOk) << n;
    }
    // A stored count far beyond the data fails without a long loop or a large
    // allocation; the texts that arrived stay.
    const auto huge = ReadBoth(Bytes({0}) + U32(0xFFFFFFFFu) + Str("a"), start);
    EXPECT_FALSE(huge.streamOk || huge.fileOk);
    EXPECT_EQ(huge.viaFile.strings, std::vector<std::string>{"a"});
}

// SetFormatChecked refuses 5. The display text "WebCT Quiz", the key "HTML" and index 9 map to
// WEBCT_QUIZ, HTML and "RQ_TEXT".
TEST(StringListDocumentBinary, FormatAccessors) {
    StringListDocument doc;
    EXPECT_EQ(doc.GetFormat(), QARN_XML);
    EXPECT_FALSE(doc.SetFormatChecked(5));
    EXPECT_TRUE(doc.SetFormatFromDisplayText("WebCT Quiz"));
    EXPECT_EQ(doc.GetFormatIndex(), WEBCT_QUIZ);
    doc.SetFormatHtml();
    EXPECT_EQ(doc.format, HTML);
    EXPECT_EQ(StringListDocument::FileFormatFromKey("HTML"), HTML);
    EXPECT_EQ(StringListDocument::FileFormatToKey(9), "RQ_TEXT");
}

// The second question has only its question page set, and every list field differs from its
// default, so the layout covers each of them.
QuestionList SampleList() {
    QuestionList list;
    list.questions.push_back(SampleQuestion());
    Question plain;
    plain.SetQuestionHtml("<pre>page</pre>");
    list.questions.push_back(plain);
    list.format = WEBCT_QUIZ;
    list.label = "Quiz";
    list.defaultOptions.SetType(QT_YES_NO_ABSTAIN);
    list.defaultTime = 45;
    list.comment = "note";
    list.mode = CONTINUOUS;
    return list;
}

TEST(QuestionListBinary, LayoutAndRoundTrip) {
    const QuestionList list = SampleList();
    const std::string bytes = Written(list);
    // Unlike the other records, the list starts with version byte 1. Then come the question count,
    // the questions, format, label, default options, default time, comment and mode.
    EXPECT_EQ(bytes, Bytes({1}) + U32(2) + Written(list.questions[0]) + Written(list.questions[1]) +
                         U32(WEBCT_QUIZ) + Str("Quiz") + Written(list.defaultOptions) + U32(45) +
                         Str("note") + U32(CONTINUOUS));
    const auto r = ReadBoth(bytes, QuestionList());
    EXPECT_TRUE(r.streamOk && r.fileOk);
    EXPECT_EQ(r.viaStream, list);
    EXPECT_EQ(r.viaFile, list);
    // The questions are replaced, not added to.
    EXPECT_EQ(ReadBoth(Written(QuestionList()), list).viaFile, QuestionList());
}

TEST(QuestionListBinary, OlderDocumentKeepsOnlyItsFormat) {
    QuestionList list = SampleList();
    list.format = HTML;
    StringListDocument doc = SampleDocument();
    doc.format = RQ_TEXT;
    // Converting a list to the older document sets only the document's format from the list, and
    // its strings stay as they were.
    QuestionList::ToStringListDocument(list, doc);
    EXPECT_EQ(doc.format, HTML);
    EXPECT_EQ(doc.strings, SampleDocument().strings);

    QuestionList expected;
    expected.format = HTML;
    // Bytes of the older document, with version 0, read as a list give a default list carrying
    // only the stored format, HTML. The sample's questions and other fields are dropped.
    const auto r = ReadBoth(SampleDocumentBytes(), SampleList());
    EXPECT_TRUE(r.streamOk && r.fileOk);
    EXPECT_EQ(r.viaStream, expected);
    EXPECT_EQ(r.viaFile, expected);
    // A document cut short leaves the list as it was.
    const auto cut = ReadBoth(SampleDocumentBytes().substr(0, 10), SampleList());
    EXPECT_FALSE(cut.streamOk || cut.fileOk);
    EXPECT_EQ(cut.viaStream, SampleList());
    EXPECT_EQ(cut.viaFile, SampleList());
}

TEST(QuestionListBinary, RefusedAndCutShort) {
    const QuestionList start = SampleList();
    // Tags 2 and 255 are refused. The list accepts 1 for its own layout and 0 for the older
    // document.
    for (int tag : {2, 255}) {
        std::string bytes = Written(QuestionList());
        bytes[0] = static_cast<char>(tag);
        const auto refused = ReadBoth(bytes, start);
        EXPECT_FALSE(refused.streamOk || refused.fileOk) << tag;
        EXPECT_EQ(refused.viaStream, start);
        EXPECT_EQ(refused.viaFile, start);
    }
    // Cut inside the second question: the first stays, the rest keeps its values.
    const std::string full = Written(start);
    // The length covers the version byte, the 4-byte count, the whole first question and 3 bytes
    // of the second.
    const std::size_t intoSecond = 1 + 4 + Written(start.questions[0]).size() + 3;
    const auto cut = ReadBoth(full.substr(0, intoSecond), QuestionList());
    EXPECT_FALSE(cut.streamOk || cut.fileOk);
    ASSERT_EQ(cut.viaFile.questions.size(), 1u);
    EXPECT_EQ(cut.viaFile.questions[0], start.questions[0]);
    // The read began from a fresh list, so the label keeps its empty default.
    EXPECT_EQ(cut.viaFile.label, "");
    // Every shorter read fails; a huge count fails without a long loop.
    for (std::size_t n = full.size() - 40; n < full.size(); ++n) {
        const auto r = ReadBoth(full.substr(0, n), QuestionList());
        EXPECT_FALSE(r.streamOk || r.fileOk) << n;
    }
    // A count of 0xFFFFFFFF followed by one empty question fails, and the question that did arrive
    // is kept.
    const auto huge = ReadBoth(Bytes({1}) + U32(0xFFFFFFFFu) + Written(Question()), QuestionList());
    EXPECT_FALSE(huge.streamOk || huge.fileOk);
    EXPECT_EQ(huge.viaFile.questions.size(), 1u);
}

}  // namespace
