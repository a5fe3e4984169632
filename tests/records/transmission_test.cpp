// Transmitted responses: the three binary forms, reading every older form
// through the chain, the conversions and the comparisons.
#include <gtest/gtest.h>

#include "record_bytes.h"
#include "transmission.h"
#include "xml_doc.h"

using namespace testbytes;
using testxml::FromXml;
using testxml::ToXml;

namespace {

// Correct is set here so the tests can see which paths keep it and which drop it.
_TransmissionV0 SampleV0() {
    _TransmissionV0 t;
    t.Data = "B";
    t.Time = 12;
    t.Points = 2.5f;
    t.Correct = true;
    return t;
}

// The negative Time is written as its 32-bit two's complement, as the byte test spells out with
// uint32_t(-4).
_TransmissionV1 SampleV1() {
    _TransmissionV1 t;
    t.Data = "C";
    t.Time = -4;
    t.Points = 1.0f;
    t.Confidence = 2;
    return t;
}

// By the byte and XML tests, the constructor takes Data, Time, Confidence and AssignmentNumber, so
// this record has Confidence 1 (MEDIUM) and AssignmentNumber 5.
_Transmission Sample() {
    _Transmission t("DE", 77, 1, 5);
    t.Points = 0.5f;
    return t;
}

// Each form is a version byte, then Data as a little-endian 32-bit length and its bytes, then
// 32-bit Time, then the later fields. The current default is 1 + 4 + 4 + 4 + 4 + 4 = 21 bytes,
// ending in Confidence 3, while Correct is not written.
TEST(Transmissions, BinaryFormsOfEveryVersionAreByteExact) {
    EXPECT_EQ(Written(_Transmission()),
              Bytes({2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0}));
    EXPECT_EQ(Written(Sample()), Bytes({2}) + Str("DE") + U32(77) + U32(5) + F32(0.5f) + U32(1));
    EXPECT_EQ(Written(SampleV1()), Bytes({1}) + Str("C") + U32(uint32_t(-4)) + F32(1.0f) + U32(2));
    EXPECT_EQ(Written(SampleV0()), Bytes({0}) + Str("B") + U32(12) + F32(2.5f));
}

// Correct is not in the bytes, so the target's true survives a read of the record's own form.
TEST(Transmissions, OwnFormReadsBackAndKeepsCorrect) {
    _Transmission start;
    start.Correct = true;
    auto r = ReadBoth(Written(Sample()), start);
    EXPECT_TRUE(r.streamOk && r.fileOk);
    _Transmission expected = Sample();
    expected.Correct = true;
    EXPECT_EQ(r.viaStream, expected);
    EXPECT_EQ(r.viaFile, expected);
}

// Reading an older form replaces every field, not just the stored ones. AssignmentNumber becomes
// 0, Correct becomes false and Confidence becomes 3 when the form has none, so nothing from
// `start` remains.
TEST(Transmissions, OlderFormsAreReadThroughTheChain) {
    _Transmission start("old", 1, 0, 99);
    start.Correct = true;

    auto fromV0 = ReadBoth(Written(SampleV0()), start);
    EXPECT_TRUE(fromV0.streamOk && fromV0.fileOk);
    _Transmission expected("B", 12, 3, 0);
    expected.Points = 2.5f;
    EXPECT_EQ(fromV0.viaStream, expected);  // Correct is never stored: false
    EXPECT_EQ(fromV0.viaFile, expected);

    auto fromV1 = ReadBoth(Written(SampleV1()), start);
    EXPECT_TRUE(fromV1.streamOk && fromV1.fileOk);
    expected = _Transmission("C", -4, 2, 0);
    expected.Points = 1.0f;
    EXPECT_EQ(fromV1.viaStream, expected);
    EXPECT_EQ(fromV1.viaFile, expected);

    // Reading the first form into a version 1 record likewise drops the start's Confidence 2 in
    // favour of 3 and clears Correct.
    _TransmissionV1 v1Start = SampleV1();
    auto v1FromV0 = ReadBoth(Written(SampleV0()), v1Start);
    EXPECT_TRUE(v1FromV0.streamOk && v1FromV0.fileOk);
    EXPECT_EQ(v1FromV0.viaFile.Data, "B");
    EXPECT_EQ(v1FromV0.viaFile.Confidence, 3);
    EXPECT_FALSE(v1FromV0.viaFile.Correct);
    EXPECT_EQ(v1FromV0.viaStream, v1FromV0.viaFile);
}

// An unknown version, a form cut short and empty input all fail on both paths. Each leaves the
// record exactly as it was, never half-filled.
TEST(Transmissions, NewerOrCutShortOlderFormsLeaveTheRecordUnchanged) {
    const std::string v0 = Written(SampleV0());
    const std::string v1 = Written(SampleV1());
    std::string v3 = Written(Sample());
    // Sets the version byte to 3, one past the newest form these records read.
    v3[0] = 3;
    const _Transmission start = Sample();
    // Six bytes of the version 1 form hold the version byte, the length and "C", so the cut falls
    // just before Time.
    for (const std::string& bytes : {v3, v0.substr(0, v0.size() - 1), v1.substr(0, 6), std::string()}) {
        SCOPED_TRACE(bytes.size());
        auto r = ReadBoth(bytes, start);
        EXPECT_FALSE(r.streamOk);
        EXPECT_FALSE(r.fileOk);
        EXPECT_EQ(r.viaStream, start);
        EXPECT_EQ(r.viaFile, start);
    }
    // Each older form refuses the forms after it.
    auto v1Refuses = ReadBoth(Written(Sample()), SampleV1());
    EXPECT_FALSE(v1Refuses.streamOk || v1Refuses.fileOk);
    EXPECT_EQ(v1Refuses.viaStream, SampleV1());
    auto v0Refuses = ReadBoth(v1, SampleV0());
    EXPECT_FALSE(v0Refuses.streamOk || v0Refuses.fileOk);
    EXPECT_EQ(v0Refuses.viaFile, SampleV0());
}

// Upgrade copies only the fields both forms share. Going to version 1 keeps Correct and leaves
// Confidence alone, while going to the current form also resets AssignmentNumber 42 to 0.
TEST(Transmissions, ConversionsCarryTheSharedFields) {
    _TransmissionV1 v1;
    v1.Confidence = 0;
    Upgrade(SampleV0(), v1);
    EXPECT_EQ(v1.Data, "B");
    EXPECT_EQ(v1.Time, 12);
    EXPECT_EQ(v1.Points, 2.5f);
    EXPECT_TRUE(v1.Correct);
    EXPECT_EQ(v1.Confidence, 0);  // not touched

    _Transmission current("x", 0, 3, 42);
    Upgrade(SampleV1(), current);
    _Transmission expected("C", -4, 2, 0);
    expected.Points = 1.0f;
    EXPECT_EQ(current, expected);

    // Downgrade drops what the older form lacks: AssignmentNumber going to version 1, and
    // Confidence going to the first form.
    _TransmissionV1 down;
    Downgrade(Sample(), down);
    EXPECT_EQ(down.Data, "DE");
    EXPECT_EQ(down.Time, 77);
    EXPECT_EQ(down.Points, 0.5f);
    EXPECT_EQ(down.Confidence, 1);
    _TransmissionV0 down0;
    Downgrade(SampleV1(), down0);
    EXPECT_EQ(down0.Data, "C");
    EXPECT_EQ(down0.Time, -4);
    EXPECT_EQ(down0.Points, 1.0f);
}

// Equality compares every field, including Correct. IsSameAnswer ignores Correct, Time and Points,
// but Data with its case, AssignmentNumber and Confidence all count. The time orderings are
// strict, so a record is not less than itself.
TEST(Transmissions, ComparisonsAndOrderings) {
    const _Transmission a = Sample();
    _Transmission b = a;
    EXPECT_EQ(a, b);
    b.Correct = true;
    EXPECT_NE(a, b);  // Correct takes part in the comparison
    EXPECT_TRUE(a.IsSameAnswer(b));
    b.Time = 1;
    b.Points = 9;
    EXPECT_TRUE(a.IsSameAnswer(b));
    EXPECT_TRUE(_Transmission::LessByTime(b, a));
    EXPECT_FALSE(_Transmission::LessByTime(a, a));
    EXPECT_TRUE(_Transmission::GreaterByTime(a, b));
    // The unary plus turns each lambda without captures into a plain function pointer, so the
    // braced list has one element type.
    for (auto change : {+[](_Transmission& t) { t.Data = "de"; }, +[](_Transmission& t) { t.AssignmentNumber = 6; },
                        +[](_Transmission& t) { t.Confidence = 3; }}) {
        _Transmission c = a;
        change(c);
        EXPECT_FALSE(a.IsSameAnswer(c));
        EXPECT_NE(a, c);
    }
    EXPECT_EQ(SampleV0(), SampleV0());
    _TransmissionV0 v0 = SampleV0();
    v0.Correct = false;
    EXPECT_NE(v0, SampleV0());
    _TransmissionV1 v1 = SampleV1();
    v1.Confidence = 1;
    EXPECT_NE(v1, SampleV1());
}

// Values outside 0 to 3 get index -1, map to 3 through ConfidenceOrNA, and have empty display text
// and the key LOW. Keys are read with case, and an unknown key gives 0. The version 1 copies agree
// on every row.
TEST(Confidences, ConversionsAndTheOlderFormsCopies) {
    struct ValueCase {
        int32_t value;
        int index;
        int32_t orNA;
        const char* display;
        const char* key;
    };
    for (const ValueCase& c :
         {ValueCase{0, 0, 0, "Low", "LOW"}, ValueCase{1, 1, 1, "Medium", "MEDIUM"},
          ValueCase{2, 2, 2, "High", "HIGH"}, ValueCase{3, 3, 3, "NA", "NA"}, ValueCase{4, -1, 3, "", "LOW"},
          ValueCase{7, -1, 3, "", "LOW"}, ValueCase{-1, -1, 3, "", "LOW"}}) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(ConfidenceIndex(c.value), c.index);
        EXPECT_EQ(ConfidenceOrNA(c.value), c.orNA);
        EXPECT_EQ(ConfidenceDisplayText(c.value), c.display);
        EXPECT_EQ(ConfidenceToKey(c.value), c.key);
        EXPECT_EQ(_TransmissionV1::ConfidenceToKey(c.value), c.key);
    }
    struct KeyCase {
        const char* key;
        int32_t value;
    };
    for (const KeyCase& c : {KeyCase{"LOW", 0}, KeyCase{"MEDIUM", 1}, KeyCase{"HIGH", 2}, KeyCase{"NA", 3},
                             KeyCase{"Low", 0}, KeyCase{"High", 0}, KeyCase{"", 0}}) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(ConfidenceFromKey(c.key), c.value);
        EXPECT_EQ(_TransmissionV1::ConfidenceFromKey(c.key), c.value);
    }
    // The count 4 is returned even when no vector is given to fill.
    std::vector<std::string> names;
    EXPECT_EQ(ConfidenceNames(nullptr), 4);
    EXPECT_EQ(ConfidenceNames(&names), 4);
    EXPECT_EQ(names, (std::vector<std::string>{"Low", "Medium", "High", "NA"}));
}

// A default record has confidence NA. SetConfidenceChecked with 4 leaves NA, which was already the
// value, and then takes HIGH. SetConfidence stores any value unchecked.
// SetConfidenceFromDisplayText matches display text only, so "MEDIUM" fails and keeps the value 4.
TEST(Transmissions, Accessors) {
    _Transmission t;
    EXPECT_EQ(t.GetConfidence(), NA);
    EXPECT_TRUE(t.SetData("X"));
    EXPECT_TRUE(t.SetTime(-3));
    EXPECT_TRUE(t.SetAssignmentNumber(8));
    t.SetPoints(1.5f);
    t.SetCorrect(true);
    EXPECT_EQ(t.GetData(), "X");
    EXPECT_EQ(t.GetTime(), -3);
    EXPECT_EQ(t.GetAssignmentNumber(), 8u);
    EXPECT_EQ(t.GetPoints(), 1.5f);
    EXPECT_TRUE(t.GetCorrect());

    t.SetConfidenceChecked(4);
    EXPECT_EQ(t.GetConfidence(), NA);
    t.SetConfidenceChecked(HIGH);
    EXPECT_EQ(t.GetConfidence(), HIGH);
    t.SetConfidence(4);  // any value is stored, and written as the first key
    EXPECT_EQ(t.GetConfidence(), 4);
    EXPECT_EQ(ConfidenceToKey(t.GetConfidence()), "LOW");
    EXPECT_FALSE(t.SetConfidenceFromDisplayText("MEDIUM"));
    EXPECT_EQ(t.GetConfidence(), 4);
    EXPECT_TRUE(t.SetConfidenceFromDisplayText("Medium"));
    EXPECT_EQ(t.GetConfidence(), MEDIUM);

    _TransmissionV0 v0;
    EXPECT_TRUE(v0.SetData("d"));
    EXPECT_TRUE(v0.SetTime(5));
    v0.SetCorrectTrue();
    EXPECT_TRUE(v0.GetCorrect());
    v0.SetCorrectFalse();
    EXPECT_FALSE(v0.GetCorrect());
    EXPECT_EQ(v0.GetTime(), 5);
    _TransmissionV1 v1;
    EXPECT_TRUE(v1.SetData("e"));
    EXPECT_TRUE(v1.SetTime(6));
    EXPECT_EQ(v1.GetData(), "e");
    EXPECT_EQ(v1.GetTime(), 6);
}

// Each form writes only the fields it stores, with Points in their shortest form ("1", "0.5") and
// Confidence as its key. A Confidence outside the enumeration is written as LOW.
TEST(TransmissionXml, EachFormWritesItsStoredFields) {
    const std::string current = ToXml(Sample());
    EXPECT_EQ(current,
              "<Transmission><Data>DE</Data><Time>77</Time><AssignmentNumber>5</AssignmentNumber>"
              "<Points>0.5</Points><Confidence>MEDIUM</Confidence></Transmission>");
    EXPECT_EQ(ToXml(SampleV1()),
              "<Transmission><Data>C</Data><Time>-4</Time><Points>1</Points><Confidence>HIGH</Confidence>"
              "</Transmission>");
    EXPECT_EQ(ToXml(SampleV0()), "<Transmission><Data>B</Data><Time>12</Time><Points>2.5</Points></Transmission>");
    _Transmission odd = Sample();
    odd.Confidence = 7;
    EXPECT_NE(ToXml(odd).find("<Confidence>LOW</Confidence>"), std::string::npos);

    // Correct is not part of the form: reading keeps the target's.
    _Transmission start;
    start.Correct = true;
    _Transmission expected = Sample();
    expected.Correct = true;
    EXPECT_EQ(FromXml(current, start), expected);
    // SampleV1 never sets Correct, so its round trip is exact. The first form comes back with
    // Correct false, because the default target supplies it.
    EXPECT_EQ(FromXml(ToXml(SampleV1()), _TransmissionV1()), SampleV1());
    _TransmissionV0 v0 = SampleV0();
    v0.Correct = false;
    EXPECT_EQ(FromXml(ToXml(SampleV0()), _TransmissionV0()), v0);
}

// Readers skip children they do not know. A Confidence that is not an exact key, such as "High" or
// empty text, gives LOW instead of keeping MEDIUM. A bad AssignmentNumber keeps the starting 5,
// while the full unsigned 32-bit range is taken. Data stays "DE" because the documents carry no
// Data.
TEST(TransmissionXml, ReadersTakeTheChildrenTheyKnow) {
    const std::string current = ToXml(Sample());
    // The first form skips AssignmentNumber and Confidence.
    _TransmissionV0 v0 = FromXml(current, SampleV0());
    EXPECT_EQ(v0.Data, "DE");
    EXPECT_EQ(v0.Time, 77);
    EXPECT_EQ(v0.Points, 0.5f);
    _TransmissionV1 v1 = FromXml(current, _TransmissionV1());
    EXPECT_EQ(v1.Confidence, MEDIUM);
    EXPECT_EQ(v1.Data, "DE");

    struct Case {
        const char* doc;
        int32_t confidence;
        uint32_t assignment;
    };
    for (const Case& c : {Case{"<Transmission><Confidence>High</Confidence></Transmission>", LOW, 5},
                          Case{"<Transmission><Confidence></Confidence></Transmission>", LOW, 5},
                          Case{"<Transmission><Confidence>NA</Confidence></Transmission>", NA, 5},
                          Case{"<Transmission><AssignmentNumber>x</AssignmentNumber></Transmission>", MEDIUM, 5},
                          Case{"<Transmission><AssignmentNumber>4294967295</AssignmentNumber></Transmission>",
                               MEDIUM, 4294967295u}}) {
        _Transmission t = FromXml(c.doc, Sample());
        EXPECT_EQ(t.Confidence, c.confidence) << c.doc;
        EXPECT_EQ(t.AssignmentNumber, c.assignment) << c.doc;
        EXPECT_EQ(t.Data, "DE") << c.doc;
    }
    // Version 1 reads the exact key HIGH in place of the sample's stored value.
    EXPECT_EQ(FromXml("<Transmission><Confidence>HIGH</Confidence></Transmission>", SampleV1()).Confidence, HIGH);
}

}  // namespace
