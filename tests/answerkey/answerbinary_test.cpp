// Binary forms of every form of the answer key: exact bytes, reading older
// forms into newer ones, refusal of newer forms, input cut short.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "answer.h"
#include "answer_samples.h"
#include "records/record_bytes.h"

namespace {

using testbytes::Bytes;
using testbytes::ReadBoth;
using testbytes::U32;
using testbytes::Written;

// "01 0a ff" -> the three bytes.
std::string Hex(const std::string& text) {
    // Splits on whitespace, so the table below may group bytes with single or double spaces; each
    // token is parsed as base 16 and stored as one char, in order.
    std::string bytes;
    std::istringstream in(text);
    std::string pair;
    while (in >> pair) bytes.push_back(static_cast<char>(std::stoi(pair, nullptr, 16)));
    return bytes;
}

// The stored bytes of each sample field (answer_samples.h).
const std::map<std::string, std::string>& FieldBytes() {
    // Built once, on the first call; the names are the ones Forms() lists, and ExpectedBytes looks
    // them up with at(), so a field name missing here throws instead of silently adding no bytes.
    static const std::map<std::string, std::string> bytes = {
        {"Coupled", "00"},
        {"Graded", "01"},
        {"CorrectPoints", "00 00 20 40"},
        {"IncorrectPoints", "00 00 00 3F"},
        {"Ignore", "01"},
        {"Points", "02 00 00 00  01 00 00 00 41  00 00 20 40  01 00 00 00 42  00 00 00 3F"},
        {"CorrectFlags", "02 00 00 00  01 00 00 00 41  01  01 00 00 00 42  00"},
        {"NumericTolerance", "9A 99 99 99 99 99 A9 3F"},
        {"NumericTolerances", "01 00 00 00  01 00 00 00 41  00 00 80 3E"},
        {"DefaultTolerance", "00 00 00 00 00 00 C0 3F"},
        {"ClassKey", "FE FF FF FF"},
        {"QuestionNumber", "07 00 00 00"},
        {"OutputStyle", "03 00 00 00"},
        {"IgnoreConfidence", "00"},
        {"CorrectGains", "01 00 00 00  01 00 00 00  00 00 A0 3F"},
        {"IncorrectGains", "01 00 00 00  02 00 00 00  00 00 40 3F"},
        {"ScreenShot", "03 00 00 00  01 02 03"},
    };
    return bytes;
}

// One row of the form table: version is the record's leading byte, histogram says whether the
// histogram record follows the options record, and fields lists the stored fields in stored order.
struct FormCase {
    int version;
    bool histogram;
    std::vector<std::string> fields;
};

// Which form stores which field, in stored order.
const std::vector<FormCase>& Forms() {
    // Runs of fields shared between forms: v0 opens every form, ids follow the answer fields, and
    // gains appear from form 4 onward.
    static const std::vector<std::string> v0 = {"Graded", "CorrectPoints", "IncorrectPoints", "Ignore", "Points"};
    static const std::vector<std::string> ids = {"ClassKey", "QuestionNumber", "OutputStyle"};
    static const std::vector<std::string> gains = {"IgnoreConfidence", "CorrectGains", "IncorrectGains"};
    // Concatenates the runs in the order given, so each row below reads directly as a stored field
    // order.
    auto join = [](std::vector<std::vector<std::string>> parts) {
        std::vector<std::string> all;
        for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    // From form 2 on, Coupled comes before the form-0 run and CorrectFlags after it.
    const std::vector<std::string> flagged = join({{"Coupled"}, v0, {"CorrectFlags"}});
    // Row index equals version, which CheckForm checks against kBinaryVersion; form 1 adds
    // CorrectFlags without Coupled, form 3 only adds the histogram, and forms 6 to 8 differ only
    // in their tolerance fields.
    static const std::vector<FormCase> forms = {
        {0, false, join({v0, ids})},
        {1, false, join({v0, {"CorrectFlags"}, ids})},
        {2, false, join({flagged, ids})},
        {3, true, join({flagged, ids})},
        {4, true, join({flagged, ids, gains})},
        {5, true, join({flagged, ids, gains, {"ScreenShot"}})},
        {6, true, join({flagged, {"NumericTolerance"}, ids, gains, {"ScreenShot"}})},
        {7, true, join({flagged, {"NumericTolerances", "DefaultTolerance"}, ids, gains, {"ScreenShot"}})},
        {8, true, join({flagged, {"NumericTolerances"}, ids, gains, {"ScreenShot"}})},
    };
    return forms;
}

// The expected record: version byte, options record, histogram record when the form has one, then
// each field's table bytes. For form 0 that is the version byte, options, then Graded through
// Points followed by ClassKey, QuestionNumber and OutputStyle.
std::string ExpectedBytes(const FormCase& form) {
    std::string bytes = Bytes({form.version}) + Written(samples::Options());
    if (form.histogram) bytes += Written(samples::Histogram());
    for (const std::string& field : form.fields) bytes += Hex(FieldBytes().at(field));
    return bytes;
}

// Writes the filled form, compares with the table, reads it back both ways.
template <class F>
void CheckForm(const FormCase& form) {
    SCOPED_TRACE("form " + std::to_string(form.version));
    // Stops a class being checked against another form's row.
    ASSERT_EQ(F::kBinaryVersion, form.version);
    const F filled = samples::Filled<F>();
    // The writer must produce exactly the bytes assembled from the table, field for field.
    EXPECT_EQ(Written(filled), ExpectedBytes(form));
    // ReadBoth reads the expected bytes into a default record once through a stream and once
    // through a FILE*, reporting success and result for each.
    auto back = ReadBoth(ExpectedBytes(form), F());
    EXPECT_TRUE(back.streamOk);
    EXPECT_TRUE(back.fileOk);
    EXPECT_TRUE(back.viaStream == filled);
    EXPECT_TRUE(back.viaFile == filled);
}

// Form 8 is the current _Answer class; every older class is checked against its own row.
TEST(AnswerBinary, EveryFormStoresItsFieldsInOrder) {
    CheckForm<_AnswerV0>(Forms()[0]);
    CheckForm<_AnswerV1>(Forms()[1]);
    CheckForm<_AnswerV2>(Forms()[2]);
    CheckForm<_AnswerV3>(Forms()[3]);
    CheckForm<_AnswerV4>(Forms()[4]);
    CheckForm<_AnswerV5>(Forms()[5]);
    CheckForm<_AnswerV6>(Forms()[6]);
    CheckForm<_AnswerV7>(Forms()[7]);
    CheckForm<_Answer>(Forms()[8]);
}

TEST(AnswerBinary, DefaultKeyBytes) {
    // The own fields of a default current key in form-8 order, ending with the empty ScreenShot's
    // zero count; HugeCountsFailCleanly relies on this 96-byte length.
    const std::string own = Hex(
        "01 00  00 00 40 40  00 00 80 3F  00  00 00 00 00  00 00 00 00  00 00 00 00"
        "  00 00 00 00  00 00 00 00  02 00 00 00  01"
        "  03 00 00 00 00 00 00 00 00 00 80 3F 01 00 00 00 00 00 C0 3F 02 00 00 00 00 00 00 40"
        "  03 00 00 00 00 00 00 00 00 00 00 40 01 00 00 00 00 00 C0 3F 02 00 00 00 00 00 80 3F"
        "  00 00 00 00");
    ASSERT_EQ(own.size(), 96u);
    // Version byte 8, then the default options and histogram records, then the own fields above.
    EXPECT_EQ(Written(_Answer()), Bytes({8}) + Written(_OptQuestion()) + Written(_Histogram()) + own);
}

// The whole key record travels through either base's operations.
TEST(AnswerBinary, EitherBaseReadsAndWritesTheWholeRecord) {
    const _Answer key = samples::Filled<_Answer>();
    // Writing through the options base still produces the whole key record, as the comparison with
    // Written(key) shows.
    const _OptQuestion& options = key;
    std::ostringstream out;
    options.WriteStream(out);
    EXPECT_EQ(out.str(), Written(key));

    _Answer back;
    // Reading through the histogram base fills every part of the key, not only the histogram.
    _Histogram& histogram = back;
    std::istringstream in(out.str());
    EXPECT_FALSE(histogram.ReadStream(in).fail());
    EXPECT_TRUE(back == key);

    // A form-3 key, the first form with a histogram, also writes its whole record through that
    // base.
    const _AnswerV3 old = samples::Filled<_AnswerV3>();
    const _Histogram& oldHistogram = old;
    std::ostringstream oldOut;
    oldHistogram.WriteStream(oldOut);
    EXPECT_EQ(oldOut.str(), Written(old));
}

// --- older forms read by newer ones ---------------------------------------------------

// What the current key holds after reading the filled form `version`.
_Answer ExpectedUpgrade(int version) {
    // Starts from the filled current key and undoes what each older form cannot store, giving the
    // values the current reader leaves for fields the older record lacks.
    _Answer key = samples::Filled<_Answer>();
    // Form 0 stores no CorrectFlags.
    if (version < 1) key.CorrectFlags.clear();
    // Before form 2 there is no Coupled field; after reading, it is expected to be true.
    if (version < 2) key.Coupled = true;
    // The histogram Data appears only from form 3.
    if (version < 3) key.Data.clear();
    // Gains arrive in form 4; before that, IgnoreConfidence is expected to be true and both gain
    // maps empty.
    if (version < 4) {
        key.IgnoreConfidence = true;
        key.CorrectGains.clear();
        key.IncorrectGains.clear();
    }
    // ScreenShot is stored from form 5 on.
    if (version < 5) key.ScreenShot.clear();
    // Form 7 stores NumericTolerances itself, so only versions below 7 rebuild them.
    if (version < 7) {
        // The single tolerance (0.02 before form 6) spreads over the flagged
        // responses.
        key.NumericTolerances.clear();
        // Every CorrectFlags key gets an entry, whatever its flag; for form 0 the flags were
        // cleared above, so no tolerances remain.
        for (const auto& entry : key.CorrectFlags)
            key.NumericTolerances[entry.first] = version == 6 ? 0.05f : 0.02f;
    }
    return key;
}

template <class F>
void CheckReadAsCurrent(int version) {
    SCOPED_TRACE("form " + std::to_string(version));
    // The bytes come from each older class's own writer, not from the table.
    const std::string bytes = Written(samples::Filled<F>());
    auto read = ReadBoth(bytes, _Answer());
    EXPECT_TRUE(read.streamOk);
    EXPECT_TRUE(read.fileOk);
    // The stream reader and the FILE* reader must both end with the same upgraded key.
    EXPECT_TRUE(read.viaStream == ExpectedUpgrade(version));
    EXPECT_TRUE(read.viaFile == ExpectedUpgrade(version));
}

TEST(AnswerBinary, CurrentKeyReadsEveryOlderForm) {
    CheckReadAsCurrent<_AnswerV0>(0);
    CheckReadAsCurrent<_AnswerV1>(1);
    CheckReadAsCurrent<_AnswerV2>(2);
    CheckReadAsCurrent<_AnswerV3>(3);
    CheckReadAsCurrent<_AnswerV4>(4);
    CheckReadAsCurrent<_AnswerV5>(5);
    CheckReadAsCurrent<_AnswerV6>(6);
    CheckReadAsCurrent<_AnswerV7>(7);
}

// Files written once by this library's writers of each form.
TEST(AnswerBinary, StoredFilesOfEveryFormReadAsCurrent) {
    // Includes form 8, for which ExpectedUpgrade returns the filled key unchanged.
    for (int version = 0; version <= 8; ++version) {
        SCOPED_TRACE(version);
        // One stored file per form, form0.bin to form8.bin, under the test data directory.
        const std::string path = std::string(QX_TEST_DATA) + "/answerkey/form" + std::to_string(version) + ".bin";
        FILE* file = std::fopen(path.c_str(), "rb");
        ASSERT_NE(file, nullptr) << path;
        _Answer key;
        EXPECT_TRUE(key.ReadFile(file));
        EXPECT_EQ(std::fgetc(file), EOF);  // the whole record, nothing more
        std::fclose(file);
        EXPECT_TRUE(key == ExpectedUpgrade(version));
    }
}

TEST(AnswerBinary, OlderFormsReadOlderStill) {
    // A form-2 record read by the form-5 class, and by the form-2 class
    // itself: the same chain, stopped earlier.
    const _AnswerV2 two = samples::Filled<_AnswerV2>();
    // The form-5 class reads form-2 bytes; fields added after form 2 take the reader's defaults,
    // here IgnoreConfidence true and ScreenShot empty.
    auto five = ReadBoth(Written(two), _AnswerV5());
    EXPECT_TRUE(five.streamOk && five.fileOk);
    // Both flavours must agree on the record they end with.
    EXPECT_TRUE(five.viaStream == five.viaFile);
    EXPECT_EQ(five.viaStream.Points, two.Points);
    EXPECT_TRUE(five.viaStream.IgnoreConfidence);
    EXPECT_TRUE(five.viaStream.ScreenShot.empty());

    // A form-6 key whose only flagged response is 2.5.
    _AnswerV6 six;
    // A single flagged key, so the spread tolerance map must have exactly one entry.
    six.CorrectFlags["2.5"] = true;
    six.NumericTolerance = 0.05;
    // The single form-6 tolerance becomes one entry per CorrectFlags key, narrowed to float.
    auto current = ReadBoth(Written(six), _Answer());
    EXPECT_EQ(current.viaStream.NumericTolerances, (ak::ToleranceMap{{"2.5", 0.05f}}));
    EXPECT_EQ(current.viaFile.NumericTolerances, (ak::ToleranceMap{{"2.5", 0.05f}}));
}

// Options parts of an older options version inside an old key record.
TEST(AnswerBinary, OldKeyWithOlderOptionsPart) {
    _OptQuestionV1 oldOptions;
    // A non-default label makes it visible whether the older options record was actually read.
    oldOptions.Label = "old";
    _AnswerV0 v0;
    v0.QuestionNumber = 5;
    std::string bytes = Written(v0);
    const std::string currentOptions = Written(_OptQuestion());
    // The options record starts at offset 1, right after the key's version byte; it is swapped for
    // the older options record, whose length may differ.
    bytes.replace(1, currentOptions.size(), Written(oldOptions));
    auto read = ReadBoth(bytes, _Answer());
    EXPECT_TRUE(read.streamOk && read.fileOk);
    EXPECT_EQ(read.viaStream.Label, "old");
    EXPECT_EQ(read.viaFile.Label, "old");
    // Fields after the swapped record are still found, so the older options record must have been
    // read to its exact end.
    EXPECT_EQ(read.viaStream.QuestionNumber, 5u);
    // Written today, every form carries the current options version.
    EXPECT_EQ(Written(v0)[1], static_cast<char>(_OptQuestion::kBinaryVersion));
}

// --- refusals and failures ------------------------------------------------------------

TEST(AnswerBinary, NewerFormsAreRefusedAndLeaveTheRecord) {
    const _Answer start = samples::Filled<_Answer>();
    // Every version above 8 is refused, including byte values with the top bit set.
    for (int version : {9, 128, 255}) {
        std::string bytes = Written(_Answer());
        bytes[0] = static_cast<char>(version);
        // Starting from the filled key makes any change by a refused read visible.
        auto read = ReadBoth(bytes, start);
        EXPECT_FALSE(read.streamOk) << version;
        EXPECT_FALSE(read.fileOk) << version;
        EXPECT_TRUE(read.viaStream == start) << version;
        EXPECT_TRUE(read.viaFile == start) << version;
    }
    // A form-1 record counts as newer for the form-0 class and is refused, leaving its filled
    // record as it was.
    auto zero = ReadBoth(Written(_AnswerV1()), samples::Filled<_AnswerV0>());
    EXPECT_FALSE(zero.streamOk || zero.fileOk);
    EXPECT_TRUE(zero.viaStream == samples::Filled<_AnswerV0>());
    // Likewise, form-6 bytes are refused by the form-5 class.
    auto five = ReadBoth(Written(_AnswerV6()), _AnswerV5());
    EXPECT_FALSE(five.streamOk || five.fileOk);
}

TEST(AnswerBinary, EmptyInput) {
    const _Answer start = samples::Filled<_Answer>();
    // With no version byte at all, the current form fails in both flavours without touching the
    // record.
    auto current = ReadBoth(std::string(), start);
    EXPECT_FALSE(current.streamOk || current.fileOk);
    EXPECT_TRUE(current.viaStream == start);
    EXPECT_TRUE(current.viaFile == start);

    // Form 0 has nothing older to fall back on: the missing version byte
    // reads as 0 and the stream flavour goes on into the fields.
    const _AnswerV0 old = samples::Filled<_AnswerV0>();
    auto v0 = ReadBoth(std::string(), old);
    EXPECT_FALSE(v0.streamOk || v0.fileOk);
    EXPECT_TRUE(v0.viaStream.Points.empty());
    // The stream read zeroes ClassKey and QuestionNumber and empties Points, yet OutputStyle keeps
    // its starting value, while the FILE* read leaves the whole record as it was.
    EXPECT_EQ(v0.viaStream.ClassKey, 0);
    EXPECT_EQ(v0.viaStream.QuestionNumber, 0u);
    EXPECT_EQ(v0.viaStream.OutputStyle, old.OutputStyle);
    EXPECT_TRUE(v0.viaFile == old);
}

// Every cut of a record fails in both flavours; a record read from an older
// form's cut is left as it was.
TEST(AnswerBinary, EveryCutFails) {
    const _Answer start = samples::Filled<_Answer>();
    // A form-8 record and a form-4 record, both read by the current class from the same starting
    // key.
    for (const std::string& bytes : {Written(samples::Filled<_Answer>()), Written(samples::Filled<_AnswerV4>())}) {
        // Every proper prefix, from empty up to one byte short of the whole record.
        for (std::size_t length = 0; length < bytes.size(); ++length) {
            auto read = ReadBoth(bytes.substr(0, length), start);
            EXPECT_FALSE(read.streamOk) << length;
            EXPECT_FALSE(read.fileOk) << length;
            // bytes[0] is the full record's version byte; only cuts of the form-4 record must
            // leave the key as it was, while cuts of the form-8 record may leave fields partly
            // read, as CutInsideAMap shows.
            if (bytes[0] != 8) {
                EXPECT_TRUE(read.viaStream == start) << length;
                EXPECT_TRUE(read.viaFile == start) << length;
            }
        }
    }
}

// Cut inside Points, after its first entry: what each flavour keeps.
TEST(AnswerBinary, CutInsideAMap) {
    // Start values differ from the filled sample, so fields kept from the start can be told apart
    // from fields read.
    _Answer start;
    start.Points = {{"Z", 9.0f}};
    start.CorrectFlags = {{"Z", true}};
    start.NumericTolerances = {{"Z", 0.5f}};
    start.ClassKey = 11;
    start.QuestionNumber = 12;
    start.OutputStyle = OS_FULL;
    start.ScreenShot = {'x'};
    const _Answer full = samples::Filled<_Answer>();
    const std::string bytes = Written(full);
    // Finds Points by its count and its first key's bytes, as listed for Points in FieldBytes.
    const std::size_t pointsAt = bytes.find(Hex("02 00 00 00  01 00 00 00 41"));
    ASSERT_NE(pointsAt, std::string::npos);
    // 4 bytes of count, 9 for entry A (4-byte key length, one key byte, 4-byte value), 4 for B's
    // key length, then 2 of B's 5 remaining bytes.
    const std::string cut = bytes.substr(0, pointsAt + 4 + 9 + 4 + 2);  // A whole, B cut

    auto read = ReadBoth(cut, start);
    EXPECT_FALSE(read.streamOk || read.fileOk);
    // Both flavours keep the options, the histogram, Ignore and Points' first whole entry.
    for (const _Answer* key : {&read.viaStream, &read.viaFile}) {
        EXPECT_EQ(key->Label, "q1");
        EXPECT_EQ(key->Data.size(), 1u);
        EXPECT_EQ(key->Ignore, full.Ignore);  // read before the cut
        EXPECT_EQ(key->Points, (ak::PointsMap{{"A", 2.5f}}));
    }
    // Stream: later maps empty, ClassKey and QuestionNumber 0, other fields kept.
    const _Answer& s = read.viaStream;
    EXPECT_TRUE(s.CorrectFlags.empty() && s.NumericTolerances.empty());
    EXPECT_TRUE(s.CorrectGains.empty() && s.IncorrectGains.empty() && s.ScreenShot.empty());
    EXPECT_EQ(s.ClassKey, 0);
    EXPECT_EQ(s.QuestionNumber, 0u);
    EXPECT_EQ(s.OutputStyle, OS_FULL);
    EXPECT_TRUE(s.IgnoreConfidence);
    // FILE*: every later field keeps its value.
    const _Answer& f = read.viaFile;
    EXPECT_EQ(f.CorrectFlags, start.CorrectFlags);
    EXPECT_EQ(f.NumericTolerances, start.NumericTolerances);
    EXPECT_EQ(f.ClassKey, 11);
    EXPECT_EQ(f.QuestionNumber, 12u);
    EXPECT_EQ(f.CorrectGains, start.CorrectGains);
    EXPECT_EQ(f.ScreenShot, start.ScreenShot);
}

// Counts beyond the data: a clean failure, no allocation of the count.
TEST(AnswerBinary, HugeCountsFailCleanly) {
    const _Answer key;
    const std::string bytes = Written(key);
    // Offset of the first own field: the record length minus the 96 own bytes checked in
    // DefaultKeyBytes.
    const std::size_t own = bytes.size() - 96;
    // The default ScreenShot is empty, so its 4-byte count is the last thing in the record.
    const std::size_t screenShotAt = bytes.size() - 4;
    std::string hugeMap = bytes;
    // The Points count sits after Coupled (1), Graded (1), CorrectPoints (4), IncorrectPoints (4)
    // and Ignore (1): 11 bytes into the own fields.
    hugeMap.replace(own + 11, 4, U32(0xFFFFFFFFu));  // Points
    // A ScreenShot count of 0xFFFFFFF0 with only 3 bytes behind it.
    std::string hugeShot = bytes.substr(0, screenShotAt) + U32(0xFFFFFFF0u) + "abc";
    for (const std::string& input : {hugeMap, hugeShot}) {
        auto read = ReadBoth(input, _Answer());
        EXPECT_FALSE(read.streamOk);
        EXPECT_FALSE(read.fileOk);
        // The stream read must not grow ScreenShot past the 3 bytes that are actually present.
        EXPECT_LE(read.viaStream.ScreenShot.size(), 3u);
    }
}

TEST(AnswerBinary, RepeatedMapKeyKeepsTheLastValue) {
    _Answer key;
    key.Points = {{"A", 1.0f}};
    std::string bytes = Written(key);
    // The single entry A as the writer stores it: count, key length, key byte, value.
    const std::string one = Hex("01 00 00 00  01 00 00 00 41  00 00 80 3F");
    const std::size_t at = bytes.find(one);
    ASSERT_NE(at, std::string::npos);
    // The same entry replaced by a count of 2 and key A twice, with a different second value.
    bytes.replace(at, one.size(), Hex("02 00 00 00  01 00 00 00 41  00 00 80 3F  01 00 00 00 41  00 00 40 40"));
    auto read = ReadBoth(bytes, _Answer());
    EXPECT_TRUE(read.streamOk && read.fileOk);
    EXPECT_EQ(read.viaStream.Points, (ak::PointsMap{{"A", 3.0f}}));
    EXPECT_EQ(read.viaFile.Points, (ak::PointsMap{{"A", 3.0f}}));
}

TEST(AnswerBinary, FailedFileWriteIsReported) {
    const std::string path = std::string(QX_TEST_DATA) + "/answerkey/form8.bin";
    // Opened read-only, so every write to it fails; both the current writer and the form-0 writer
    // must report that by returning false.
    FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(samples::Filled<_Answer>().WriteFile(file));
    EXPECT_FALSE(samples::Filled<_AnswerV0>().WriteFile(file));
    std::fclose(file);
}

}  // namespace
