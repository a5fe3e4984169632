// The older stored forms of the question options: their binary forms, the
// chain of upward conversions when reading, Downgrade, and their own
// converters and accessors.
#include <gtest/gtest.h>

#include "optquestion.h"
#include "record_bytes.h"

namespace {

using testbytes::Bytes;
using testbytes::Str;
using testbytes::U32;

_OptQuestionV3 SampleV3() {
    _OptQuestionV3 v3;
    v3.Type = QT_YES_NO_ABSTAIN;
    v3.MaxChanges = 9999;
    v3.ResponseType = RT_NUMBERS;
    v3.AllowedResponses = {{"Y", "Yes", 0}, {"N", "No", 1}};
    v3.Label = "label";
    v3.Comment = "comment";
    v3.IncludeIRHisto = true;
    v3.UseConfidence = true;
    v3.CsvLayout = CSV2;
    return v3;
}

// A target that differs from a fresh record in every field.
_OptQuestion UsedTarget() {
    _OptQuestion q;
    q.SetType(QT_FILL_IN_THE_BLANK);
    q.DefaultTolerance = 0.5;
    q.NumChoices = 7;
    q.Label = "old";
    return q;
}

TEST(OptQuestionVersions, Version3ReadsWithDefaultToleranceAndNumChoices) {
    const _OptQuestionV3 v3 = SampleV3();
    // Reading V3 bytes into a used target gives DefaultTolerance 0.02 and NumChoices 5, not the
    // target's 0.5 and 7, so fields V3 lacks are reset to defaults rather than kept from the
    // target.
    auto r = testbytes::ReadBoth(testbytes::Written(v3), UsedTarget());
    ASSERT_TRUE(r.streamOk && r.fileOk);
    // The stream read and the file read of the same bytes must produce equal records, and each
    // later test checks this too.
    EXPECT_TRUE(r.viaStream == r.viaFile);
    const _OptQuestion& q = r.viaStream;
    EXPECT_EQ(q.Type, QT_YES_NO_ABSTAIN);
    EXPECT_EQ(q.MaxChanges, 9999);
    EXPECT_EQ(q.ResponseType, RT_NUMBERS);
    EXPECT_EQ(q.AllowedResponses, v3.AllowedResponses);
    EXPECT_EQ(q.Label, "label");
    EXPECT_EQ(q.Comment, "comment");
    EXPECT_TRUE(q.IncludeIRHisto);
    EXPECT_TRUE(q.UseConfidence);
    EXPECT_EQ(q.CsvLayout, CSV2);
    EXPECT_EQ(q.DefaultTolerance, 0.02);
    EXPECT_EQ(q.NumChoices, 5);
}

// Downgrade to V2 keeps CsvLayout, but reading V2 back gives RT_LETTERS and UseConfidence false
// even though the sample set RT_NUMBERS and true, so those values come from the upward conversion.
TEST(OptQuestionVersions, Version2And1ReadThroughTheChain) {
    _OptQuestionV2 v2;
    Downgrade(SampleV3(), v2);
    EXPECT_EQ(v2.CsvLayout, CSV2);
    auto r = testbytes::ReadBoth(testbytes::Written(v2), UsedTarget());
    ASSERT_TRUE(r.streamOk && r.fileOk);
    EXPECT_TRUE(r.viaStream == r.viaFile);
    EXPECT_EQ(r.viaStream.ResponseType, RT_LETTERS);
    EXPECT_FALSE(r.viaStream.UseConfidence);
    EXPECT_EQ(r.viaStream.CsvLayout, CSV2);
    EXPECT_EQ(r.viaStream.AllowedResponses, SampleV3().AllowedResponses);

    _OptQuestionV1 v1;
    Downgrade(v2, v1);
    // The V1 read yields CSV1 although the V2 source held CSV2, while the label, type and
    // responses survive the extra step in the chain.
    r = testbytes::ReadBoth(testbytes::Written(v1), UsedTarget());
    ASSERT_TRUE(r.streamOk && r.fileOk);
    EXPECT_EQ(r.viaStream.CsvLayout, CSV1);
    EXPECT_EQ(r.viaStream.Label, "label");
    EXPECT_EQ(r.viaStream.Type, QT_YES_NO_ABSTAIN);
    // An empty stored set replaces the default responses.
    v1.AllowedResponses.clear();
    // The target here is a fresh record; the stored empty set must win over whatever responses
    // that record starts with, in both read paths.
    r = testbytes::ReadBoth(testbytes::Written(v1), _OptQuestion());
    EXPECT_TRUE(r.viaStream.AllowedResponses.empty());
    EXPECT_TRUE(r.viaFile.AllowedResponses.empty());
}

std::string Version0Bytes(int32_t type, int32_t numChoices) {
    return Bytes({0}) + U32(type) + U32(7) + U32(numChoices) + Str("lab") + Str("com") +
           Bytes({1});
}

TEST(OptQuestionVersions, Version0BecomesMultipleChoiceLetters) {
    _OptQuestionV0 v0;
    v0.Type = QT_TRUE_FALSE;
    v0.MaxChanges = 7;
    v0.NumChoices = 2;
    v0.Label = "lab";
    v0.Comment = "com";
    v0.IncludeIRHisto = true;
    ASSERT_EQ(testbytes::Written(v0), Version0Bytes(QT_TRUE_FALSE, 2));

    // A count of 2 gives A and B, and 9 is capped at the five letters A to E. Zero and negative
    // counts give no responses at all.
    struct { int32_t numChoices; std::vector<std::string> letters; } cases[] = {
        {2, {"A", "B"}},
        {5, {"A", "B", "C", "D", "E"}},
        {9, {"A", "B", "C", "D", "E"}},
        {0, {}},
        {-3, {}},
    };
    for (const auto& c : cases) {
        auto r = testbytes::ReadBoth(Version0Bytes(QT_TRUE_FALSE, c.numChoices), UsedTarget());
        ASSERT_TRUE(r.streamOk && r.fileOk) << c.numChoices;
        EXPECT_TRUE(r.viaStream == r.viaFile);
        const _OptQuestion& q = r.viaStream;
        std::vector<std::string> letters;
        int32_t order = 0;
        for (const auto& a : q.AllowedResponses) {
            // Each generated response uses its letter as both fields, with orders 0, 1, 2 and so
            // on in set order.
            EXPECT_EQ(a, _AllowedResponse(a.Response, a.Response, order++));
            letters.push_back(a.Response);
        }
        EXPECT_EQ(letters, c.letters) << c.numChoices;
        // A V0 true/false question comes out as multiple choice with letters, and NumChoices is 5
        // whatever count was stored, including 9, 0 and -3.
        EXPECT_EQ(q.Type, QT_MULTIPLE_CHOICE);
        EXPECT_EQ(q.ResponseType, RT_LETTERS);
        EXPECT_EQ(q.MaxChanges, 7);
        EXPECT_EQ(q.Label, "lab");
        EXPECT_EQ(q.Comment, "com");
        EXPECT_TRUE(q.IncludeIRHisto);
        EXPECT_EQ(q.NumChoices, 5);
    }
}

TEST(OptQuestionVersions, FailedOlderReadsLeaveTheTargetUnchanged) {
    const _OptQuestion target = UsedTarget();
    std::string v3 = testbytes::Written(SampleV3());
    std::string v0 = Version0Bytes(QT_MULTIPLE_CHOICE, 3);
    // The cut inputs are V3 missing its last byte, its first 20 bytes, V0 missing its last byte,
    // and V0's first byte alone. Each must fail on both paths.
    for (const std::string& cut : {v3.substr(0, v3.size() - 1), v3.substr(0, 20),
                                   v0.substr(0, v0.size() - 1), v0.substr(0, 1)}) {
        auto r = testbytes::ReadBoth(cut, target);
        EXPECT_FALSE(r.streamOk || r.fileOk) << cut.size();
        EXPECT_TRUE(r.viaStream == target) << cut.size();
        EXPECT_TRUE(r.viaFile == target) << cut.size();
    }
    // Each older form refuses the forms after it.
    _OptQuestionV0 v0Target;
    v0Target.Label = "keep";
    // A V0 target given V1 bytes fails and still holds its "keep" label, so a failed read leaves
    // older forms untouched as well.
    auto r0 = testbytes::ReadBoth(testbytes::Written(_OptQuestionV1()), v0Target);
    EXPECT_FALSE(r0.streamOk || r0.fileOk);
    EXPECT_EQ(r0.viaStream, v0Target);
    EXPECT_EQ(r0.viaFile, v0Target);
    auto r2 = testbytes::ReadBoth(testbytes::Written(SampleV3()), _OptQuestionV2());
    EXPECT_FALSE(r2.streamOk || r2.fileOk);
}

TEST(OptQuestionVersions, DowngradeCopiesWhatTheOlderFormHas) {
    _OptQuestion q;
    q.SetType(QT_TRUE_FALSE);
    q.MaxChanges = 4;
    q.ResponseType = RT_NUMBERS;
    q.Label = "l";
    q.Comment = "c";
    q.IncludeIRHisto = true;
    q.UseConfidence = true;
    q.CsvLayout = CSV2;
    q.DefaultTolerance = 0.5;

    _OptQuestionV3 v3;
    Downgrade(q, v3);
    EXPECT_EQ(v3.ResponseType, RT_NUMBERS);
    EXPECT_TRUE(v3.UseConfidence);
    EXPECT_EQ(v3.AllowedResponses, q.AllowedResponses);
    _OptQuestionV2 v2;
    Downgrade(v3, v2);
    _OptQuestionV1 v1;
    Downgrade(v2, v1);
    EXPECT_EQ(v1.AllowedResponses, q.AllowedResponses);
    _OptQuestionV0 v0;
    // NumChoices is set before this Downgrade and is still 3 afterwards, because the V1 source has
    // no such field to copy over it.
    v0.NumChoices = 3;
    Downgrade(v1, v0);
    EXPECT_EQ(v0.Type, QT_TRUE_FALSE);
    EXPECT_EQ(v0.MaxChanges, 4);
    EXPECT_EQ(v0.Label, "l");
    EXPECT_EQ(v0.Comment, "c");
    EXPECT_TRUE(v0.IncludeIRHisto);
    EXPECT_EQ(v0.NumChoices, 3);

    // Up again: the current fields the older forms lack take their defaults.
    _OptQuestion back;
    // Upgrade fills DefaultTolerance with 0.02. Once 0.5 is restored the record equals q, so V3
    // carries every other current field.
    Upgrade(v3, back);
    EXPECT_EQ(back.DefaultTolerance, 0.02);
    back.DefaultTolerance = 0.5;
    EXPECT_TRUE(back == q);
}

TEST(OptQuestionVersions, OwnConvertersAndAccessors) {
    // These pairs pin how keys and numbers map, including edge inputs: "MCO_0" gives 1,
    // NumChoicesToKey(9) gives "MCO_1", and the unknown key "x" gives MaxChanges 1.
    EXPECT_EQ(_OptQuestionV0::QuestionTypeFromKey("QT_FIB"), 3);
    EXPECT_EQ(_OptQuestionV0::QuestionTypeFromKey("QT_FILL_IN_THE_BLANK"), 0);
    EXPECT_EQ(_OptQuestionV0::QuestionTypeToKey(4), "QT_FIBTEXT");
    EXPECT_EQ(_OptQuestionV0::NumChoicesFromKey("MCO_3"), 3);
    EXPECT_EQ(_OptQuestionV0::NumChoicesFromKey("MCO_0"), 1);
    EXPECT_EQ(_OptQuestionV0::NumChoicesToKey(9), "MCO_1");
    EXPECT_EQ(_OptQuestionV0::MaxChangesFromKey("x"), 1);
    EXPECT_EQ(_OptQuestionV1::QuestionTypeFromKey("QT_FILL_IN_THE_BLANK"), 0);
    EXPECT_EQ(_OptQuestionV2::QuestionTypeToKey(3), "QT_MULTIPLE_CHOICE");
    EXPECT_EQ(_OptQuestionV2::CsvLayoutFromKey("CSV2"), 1);
    EXPECT_EQ(_OptQuestionV3::ResponseTypeFromKey("RT_NUMBERS"), 1);
    EXPECT_EQ(_OptQuestionV3::QuestionTypeFromKey("QT_YES_NO_ABSTAIN"), 2);

    _OptQuestionV0 v0;
    // Index 0 means one choice. Index 5 is refused and leaves the index at 0, so a failed setter
    // keeps the old value.
    EXPECT_TRUE(v0.SetNumChoicesByIndex(0));
    EXPECT_EQ(v0.NumChoices, 1);
    EXPECT_FALSE(v0.SetNumChoicesByIndex(5));
    EXPECT_EQ(v0.GetNumChoicesIndex(), 0);
    EXPECT_FALSE(v0.SetNumChoicesChecked(6));
    v0.SetNumChoices4();
    EXPECT_EQ(v0.GetNumChoicesNumber(), 4);
    // The display text includes the letter list, and it parses to a count of 5.
    EXPECT_TRUE(v0.SetNumChoicesFromDisplayText("5 (A,B,C,D,E)"));
    EXPECT_EQ(v0.NumChoices, 5);
    EXPECT_TRUE(v0.SetTypeFromDisplayText("Fill In The Blank Text"));
    EXPECT_EQ(v0.Type, 4);
    v0.SetTypeFib();
    EXPECT_EQ(v0.GetTypeIndex(), 3);
    EXPECT_FALSE(v0.SetTypeChecked(5));
    v0.SetMaxChangesUnlimited();
    // SetMaxChangesUnlimited stores 9999, the same value SampleV3 uses for MaxChanges.
    EXPECT_EQ(v0.GetMaxChanges(), 9999);

    _OptQuestionV3 v3;
    v3.SetUseConfidenceToTrue();
    v3.SetCsvLayoutCsv2();
    EXPECT_TRUE(v3.UseConfidence);
    EXPECT_EQ(v3.GetCsvLayoutIndex(), 1);
    _OptQuestionV1 v1;
    EXPECT_TRUE(v1.SetLabel("x"));
    // SetLabel reports success, while a MaxChanges of 0 is rejected by the checked setter.
    EXPECT_FALSE(v1.SetMaxChangesChecked(0));
}

TEST(OptQuestionVersions, CopyAndCompare) {
    _OptQuestionV3 a = SampleV3();
    _OptQuestionV3 b(a);
    EXPECT_EQ(a, b);
    b.CsvLayout = CSV1;
    EXPECT_NE(a, b);
    b.Assign(a);
    EXPECT_EQ(a, b);
    // Adding one response makes the records unequal, so comparison covers the response set as well
    // as the scalar fields.
    b.AllowedResponses.insert({"Q", "Q", 7});
    EXPECT_NE(a, b);
    _OptQuestionV0 v0;
    v0.NumChoices = 2;
    _OptQuestionV0 v0b;
    // A V0 record with NumChoices 2 differs from a default one, and assigning the first to the
    // second makes them equal.
    EXPECT_NE(v0, v0b);
    v0b = v0;
    EXPECT_EQ(v0, v0b);
}

}  // namespace
