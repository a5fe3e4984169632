// Element encodings, strings and failure behaviour of the binary forms, on
// small record forms of their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <sstream>
#include <utility>
#include <tuple>

#include "alloc_probe.h"
#include "binio.h"
#include "record_bytes.h"

// Containers that report more elements than a uint32 count can hold while
// holding none, so the writers' size check is reached without allocating
// gigabytes. One is written as a sequence, the other as a map.
struct HugeRun {
    using value_type = int32_t;
    std::size_t size() const { return std::size_t{std::numeric_limits<uint32_t>::max()} + 1; }
    const int32_t* begin() const { return nullptr; }
    const int32_t* end() const { return nullptr; }
};
struct HugeTable {
    using value_type = std::pair<const int32_t, float>;
    std::size_t size() const { return std::numeric_limits<std::size_t>::max(); }
    const value_type* begin() const { return nullptr; }
    const value_type* end() const { return nullptr; }
};
template <>
struct bin::IsSequence<HugeRun> : std::true_type {};
template <>
struct bin::IsMap<HugeTable> : std::true_type {};

namespace {

using testbytes::Bytes;
using testbytes::FileContents;
using testbytes::ReadBoth;
using testbytes::TempFileWith;

// Far below any stored length used here, far above one read chunk.
constexpr std::size_t kSmallAllocation = 1 << 20;

struct Item {
    static constexpr uint8_t kBinaryVersion = 0;
    std::string Key;
    int32_t Order = 0;
    bool operator<(const Item& o) const { return Key < o.Key; }
    bool operator==(const Item& o) const { return Key == o.Key && Order == o.Order; }
    template <class Self, class Ar>
    static void BinaryFields(Self& s, Ar& ar) { ar(s.Key)(s.Order); }
    QX_BINARY_FORM()
};

// Every element kind; its containers are emptied before the first field.
struct Bag {
    static constexpr uint8_t kBinaryVersion = 3;
    bool Flag = false;
    int32_t I = 0;
    uint32_t U = 0;
    float F = 0;
    double D = 0;
    std::string Name;
    std::vector<char> Blob;
    std::set<Item> Items;
    std::map<std::string, float> Scores;
    std::map<int32_t, float> Gains;
    std::map<std::string, bool> Flags;
    std::map<std::string, Item> ByName;
    auto Tie() const { return std::tie(Flag, I, U, F, D, Name, Blob, Items, Scores, Gains, Flags, ByName); }
    bool operator==(const Bag& o) const { return Tie() == o.Tie(); }
    template <class Self, class Ar>
    static void BinaryFields(Self& s, Ar& ar) {
        ar.EmptyFirst(s.Items, s.Scores, s.Gains, s.Flags, s.ByName);
        ar(s.Flag)(s.I)(s.U)(s.F)(s.D)(s.Name)(s.Blob)(s.Items)(s.Scores)(s.Gains)(s.Flags)(s.ByName);
    }
    QX_BINARY_FORM()
};

// Containers emptied only when their turn comes, as the answer-key forms do.
struct Late {
    static constexpr uint8_t kBinaryVersion = 0;
    int32_t A = 0;
    std::map<std::string, float> Scores;
    std::set<Item> Items;
    std::string Tail;
    std::vector<char> Blob;
    auto Tie() const { return std::tie(A, Scores, Items, Tail, Blob); }
    bool operator==(const Late& o) const { return Tie() == o.Tie(); }
    template <class Self, class Ar>
    static void BinaryFields(Self& s, Ar& ar) { ar(s.A)(s.Scores)(s.Items)(s.Tail)(s.Blob); }
    QX_BINARY_FORM()
};

// A record whose last element is a string.
struct Note {
    static constexpr uint8_t kBinaryVersion = 0;
    std::string Text;
    template <class Self, class Ar>
    static void BinaryFields(Self& s, Ar& ar) { ar(s.Text); }
    QX_BINARY_FORM()
};

// A record with no fields: only its version byte is written.
struct Marker {
    static constexpr uint8_t kBinaryVersion = 0;
    template <class Self, class Ar>
    static void BinaryFields(Self&, Ar&) {}
    QX_BINARY_FORM()
};

Bag SampleBag() {
    Bag b;
    b.Flag = true;
    b.I = -2;
    b.U = 0x01020304;
    b.F = 1.5f;
    b.D = 1.0;
    b.Name = "ab";
    b.Blob = {1, 2, 3};
    b.Items = {{"k", 7}};
    b.Scores = {{"A", 3.0f}, {"B", 1.0f}};
    b.Gains = {{1, 1.5f}};
    b.Flags = {{"x", true}};
    b.ByName = {{"n", {"m", 2}}};
    return b;
}

const std::string kSampleBagBytes = Bytes({
    0x03,                                            // version
    0x01,                                            // Flag
    0xFE, 0xFF, 0xFF, 0xFF,                          // I
    0x04, 0x03, 0x02, 0x01,                          // U
    0x00, 0x00, 0xC0, 0x3F,                          // F
    0, 0, 0, 0, 0, 0, 0xF0, 0x3F,                    // D
    2, 0, 0, 0, 'a', 'b',                            // Name
    3, 0, 0, 0, 1, 2, 3,                             // Blob
    1, 0, 0, 0, 0, 1, 0, 0, 0, 'k', 7, 0, 0, 0,      // Items
    2, 0, 0, 0, 1, 0, 0, 0, 'A', 0, 0, 0x40, 0x40,   // Scores
    1, 0, 0, 0, 'B', 0, 0, 0x80, 0x3F,               //
    1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0xC0, 0x3F,        // Gains
    1, 0, 0, 0, 1, 0, 0, 0, 'x', 1,                  // Flags
    1, 0, 0, 0, 1, 0, 0, 0, 'n', 0, 1, 0, 0, 0, 'm', 2, 0, 0, 0,  // ByName
});

// --- strings ---------------------------------------------------------------------

TEST(BinaryString, EncodingsRoundTripInBothFlavours) {
    struct Case {
        std::string text, bytes, readBack;
        int fileResult;
    } cases[] = {
        {"abc", Bytes({3, 0, 0, 0, 'a', 'b', 'c'}), "abc", 3},
        {"", Bytes({0, 0, 0, 0}), "", 1},
        // All bytes are written and consumed; the text ends at the NUL.
        {std::string("a\0b", 3), Bytes({3, 0, 0, 0, 'a', 0, 'b'}), "a", 3},
        {std::string("\0b", 2), Bytes({2, 0, 0, 0, 0, 'b'}), "", 2},
        {std::string(300, 'x'), Bytes({0x2C, 1, 0, 0}) + std::string(300, 'x'),
         std::string(300, 'x'), 300},
        // Longer than one read chunk.
        {std::string(200000, 'y'), Bytes({0x40, 0x0D, 3, 0}) + std::string(200000, 'y'),
         std::string(200000, 'y'), 200000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.size());
        std::ostringstream out;
        EXPECT_TRUE(WriteString(c.text, out).good());
        EXPECT_EQ(out.str(), c.bytes);
        testbytes::FilePtr file(std::tmpfile(), std::fclose);
        EXPECT_EQ(WriteString(c.text, file.get()), c.fileResult);
        EXPECT_EQ(FileContents(file.get()), c.bytes);

        // A trailing marker byte shows that the read consumed exactly the string.
        std::istringstream in(c.bytes + "Z");
        std::string text = "old";
        EXPECT_TRUE(ReadString(text, in).good());
        EXPECT_EQ(text, c.readBack);
        EXPECT_EQ(in.get(), 'Z');
        file = TempFileWith(c.bytes + "Z");
        text = "old";
        EXPECT_EQ(ReadString(text, file.get()), c.fileResult);
        EXPECT_EQ(text, c.readBack);
        EXPECT_EQ(std::fgetc(file.get()), 'Z');
    }
}

TEST(BinaryString, TruncatedOrHugeLengthFailsWithoutLargeAllocation) {
    struct Case {
        const char* what;
        std::string bytes;
        int fileResult;            // ReadString on a FILE*
        std::string fileText;      // keeps the bytes that arrived
    } cases[] = {
        {"bytes cut short", Bytes({5, 0, 0, 0, 'a', 'b', 'c'}), 3, "abc"},
        {"huge length", Bytes({0xF0, 0xFF, 0xFF, 0xFF, 'a', 'b', 'c'}), 3, "abc"},
        {"largest length, no bytes", Bytes({0xFF, 0xFF, 0xFF, 0xFF}), 0, ""},
        {"no bytes", Bytes({5, 0, 0, 0}), 0, ""},
        {"length cut short", Bytes({3, 0}), 0, ""},
        {"empty input", "", 0, ""},
    };
    // The probe sees allocations of this size.
    testutil::ResetLargestAllocation();
    EXPECT_EQ(std::string(kSmallAllocation, 'x').size(), kSmallAllocation);
    ASSERT_GT(testutil::LargestAllocation(), kSmallAllocation);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testutil::ResetLargestAllocation();
        std::istringstream in(c.bytes);
        std::string text = "old";
        EXPECT_TRUE(ReadString(text, in).fail());
        EXPECT_EQ(text, "");

        testbytes::FilePtr file = TempFileWith(c.bytes);
        text = "old";
        EXPECT_EQ(ReadString(text, file.get()), c.fileResult);
        EXPECT_EQ(text, c.fileText);
        EXPECT_LT(testutil::LargestAllocation(), kSmallAllocation);
    }
}

// --- element encodings and containers ------------------------------------------------

TEST(BinaryRecord, EveryElementKindByteExactInBothFlavours) {
    Bag bag = SampleBag();
    EXPECT_EQ(testbytes::Written(bag), kSampleBagBytes);

    Bag start;
    start.Items = {{"old", 1}};
    start.Scores = {{"old", 1}};
    auto r = ReadBoth(kSampleBagBytes, start);
    EXPECT_TRUE(r.streamOk);
    EXPECT_TRUE(r.fileOk);
    EXPECT_TRUE(r.viaStream == bag);
    EXPECT_TRUE(r.viaFile == bag);
}

TEST(BinaryRecord, BoolByteAndVersionByteReadAsUnsigned) {
    // Any nonzero bool byte is true; a version byte of 255 is newer than 3.
    std::string bytes = kSampleBagBytes;
    bytes[1] = static_cast<char>(0x80);
    auto r = ReadBoth(bytes, Bag());
    EXPECT_TRUE(r.viaStream.Flag);
    EXPECT_TRUE(r.viaFile.Flag);

    bytes[0] = static_cast<char>(0xFF);
    Bag start = SampleBag();
    start.Name = "kept";
    r = ReadBoth(bytes, start);
    EXPECT_FALSE(r.streamOk);
    EXPECT_FALSE(r.fileOk);
    EXPECT_TRUE(r.viaStream == start);
    EXPECT_TRUE(r.viaFile == start);
}

TEST(BinaryRecord, RepeatedKeysInSetAndMap) {
    // A set keeps the first element of a key, a map the last value.
    const std::string bytes = Bytes({
        0, 5, 0, 0, 0,                                         // version, A
        2, 0, 0, 0, 1, 0, 0, 0, 'A', 0, 0, 0x80, 0x3F,         // Scores: A=1,
        1, 0, 0, 0, 'A', 0, 0, 0, 0x40,                        //   A=2
        2, 0, 0, 0, 0, 1, 0, 0, 0, 'k', 1, 0, 0, 0,            // Items: (k,1),
        0, 1, 0, 0, 0, 'k', 2, 0, 0, 0,                        //   (k,2)
        0, 0, 0, 0, 0, 0, 0, 0,                                // Tail, Blob
    });
    auto r = ReadBoth(bytes, Late());
    for (const Late* l : {&r.viaStream, &r.viaFile}) {
        EXPECT_EQ(l->Scores, (std::map<std::string, float>{{"A", 2.0f}}));
        EXPECT_EQ(l->Items, (std::set<Item>{{"k", 1}}));
        EXPECT_EQ(l->Items.begin()->Order, 1);
    }
    EXPECT_TRUE(r.streamOk);
    EXPECT_TRUE(r.fileOk);
}

// --- input that ends early ------------------------------------------------------------------

Late LateStart() {
    Late l;
    l.A = 0x0A0B0C0D;
    l.Scores = {{"old", 1.0f}};
    l.Items = {{"old", 1}};
    l.Tail = "old";
    l.Blob = {9};
    return l;
}

// The stream flavour reads on: fields after the failure end empty when they
// are strings, byte vectors or containers, and keep their values otherwise. The
// FILE* flavour stops: every field after the failure keeps its value.
TEST(BinaryRecord, CutShortInputInBothFlavours) {
    const Late start = LateStart();
    const std::string a5 = Bytes({0, 5, 0, 0, 0});
    const std::string none = Bytes({0, 0, 0, 0});
    struct Case {
        const char* what;
        std::string bytes;
        Late stream, file;
    } cases[] = {
        {"number cut short", Bytes({0, 0x01, 0x02}),
         // The bytes that arrived replace the number's first bytes.
         [] { Late l; l.A = 0x0A0B0201; return l; }(),
         [&] { Late l = start; l.A = 0x0A0B0201; return l; }()},
        {"map entry cut short",
         a5 + Bytes({3, 0, 0, 0, 1, 0, 0, 0, 'A', 0, 0, 0x80, 0x3F, 1, 0, 0, 0, 'B', 0, 0}),
         [] { Late l; l.A = 5; l.Scores = {{"A", 1.0f}}; return l; }(),
         [&] { Late l = start; l.A = 5; l.Scores = {{"A", 1.0f}}; return l; }()},
        {"huge set count", a5 + none + Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0, 1, 0, 0, 0, 'k', 1, 0, 0, 0}),
         [] { Late l; l.A = 5; l.Items = {{"k", 1}}; return l; }(),
         [&] { Late l = start; l.A = 5; l.Scores = {}; l.Items = {{"k", 1}}; return l; }()},
        {"string cut short", a5 + none + none + Bytes({5, 0, 0, 0, 'a', 'b'}),
         [] { Late l; l.A = 5; return l; }(),
         [&] { Late l = start; l.A = 5; l.Scores = {}; l.Items = {}; l.Tail = "ab"; return l; }()},
        {"huge byte count", a5 + none + none + none + Bytes({0xF0, 0xFF, 0xFF, 0xFF, 1, 2, 3}),
         [] { Late l; l.A = 5; l.Blob = {1, 2, 3}; return l; }(),
         [] { Late l; l.A = 5; l.Blob = {1, 2, 3}; return l; }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testutil::ResetLargestAllocation();
        auto r = ReadBoth(c.bytes, start);
        EXPECT_FALSE(r.streamOk);
        EXPECT_FALSE(r.fileOk);
        EXPECT_TRUE(r.viaStream == c.stream);
        EXPECT_TRUE(r.viaFile == c.file);
        EXPECT_LT(testutil::LargestAllocation(), kSmallAllocation);
    }
}

TEST(BinaryRecord, StringCutShortAtTheEndFailsInBothFlavours) {
    // Only the string's bytes end early: not a whole record in either flavour.
    Note start;
    start.Text = "old";
    auto r = ReadBoth(Bytes({0, 3, 0, 0, 0, 'x', 'y'}), start);
    EXPECT_FALSE(r.streamOk);
    EXPECT_FALSE(r.fileOk);
    EXPECT_EQ(r.viaStream.Text, "");
    EXPECT_EQ(r.viaFile.Text, "xy");  // the bytes that arrived
}

// --- write failures ----------------------------------------------------------------------

// An output buffer that takes at most `capacity` bytes.
class LimitedBuf : public std::streambuf {
public:
    explicit LimitedBuf(std::size_t capacity) : capacity_(capacity) {}
    std::string data;

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        if (data.size() >= capacity_) return traits_type::eof();
        data.push_back(traits_type::to_char_type(c));
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        std::size_t k = std::min(static_cast<std::size_t>(n), capacity_ - data.size());
        data.append(s, k);
        return static_cast<std::streamsize>(k);
    }

private:
    std::size_t capacity_;
};

TEST(BinaryWrite, FailingStreamStopsAfterTheLength) {
    struct Case {
        std::size_t capacity;
        std::string written;
    } cases[] = {
        {2, Bytes({3, 0})},             // the length fails: no bytes follow
        {5, Bytes({3, 0, 0, 0, 'a'})},  // the bytes fail
    };
    for (const Case& c : cases) {
        LimitedBuf buf(c.capacity);
        std::ostream out(&buf);
        EXPECT_TRUE(WriteString("abc", out).fail());
        EXPECT_EQ(buf.data, c.written);
    }
    LimitedBuf buf(12);
    std::ostream out(&buf);
    EXPECT_TRUE(SampleBag().WriteStream(out).fail());
    EXPECT_EQ(buf.data, kSampleBagBytes.substr(0, 12));
}

TEST(BinaryWrite, CountsMustFitInThirtyTwoBits) {
    const struct {
        uint64_t size;
        bool fits;
    } sizes[] = {
        {0, true},
        {std::numeric_limits<uint32_t>::max(), true},
        {uint64_t{std::numeric_limits<uint32_t>::max()} + 1, false},
        {std::numeric_limits<uint64_t>::max(), false},
    };
    for (const auto& c : sizes) {
        if (c.size > std::numeric_limits<std::size_t>::max()) continue;  // a 32-bit size_t
        EXPECT_EQ(bin::FitsCount(static_cast<std::size_t>(c.size)), c.fits) << c.size;
    }
}

// A container too large for its count fails the write before its count: the
// stream flavour sets failbit, the FILE* flavour reports false, and only the
// elements before it are in the output.
template <class Huge>
struct Oversized {
    static constexpr uint8_t kBinaryVersion = 1;
    int32_t Before = 7;
    Huge Elements;
    int32_t After = 9;
    template <class Self, class Ar>
    static void BinaryFields(Self& s, Ar& ar) { ar(s.Before)(s.Elements)(s.After); }
    QX_BINARY_FORM()
};

template <class Huge>
void ExpectOversizedWriteFails() {
    const std::string before = Bytes({1, 7, 0, 0, 0});
    std::ostringstream out;
    EXPECT_TRUE(Oversized<Huge>().WriteStream(out).fail());
    EXPECT_EQ(out.str(), before);

    testbytes::FilePtr file(std::tmpfile(), std::fclose);
    ASSERT_TRUE(file);
    EXPECT_FALSE(Oversized<Huge>().WriteFile(file.get()));
    EXPECT_EQ(FileContents(file.get()), before);
}

TEST(BinaryWrite, OversizedContainerWritesNoCount) {
    {
        SCOPED_TRACE("sequence");
        ExpectOversizedWriteFails<HugeRun>();
    }
    {
        SCOPED_TRACE("map");
        ExpectOversizedWriteFails<HugeTable>();
    }
}

TEST(BinaryWrite, ReadOnlyFileReportsFailure) {
    testbytes::FilePtr writable(std::tmpfile(), std::fclose);
    ASSERT_TRUE(writable);
    // The same file, opened for reading only.
    std::string path = "/proc/self/fd/" + std::to_string(fileno(writable.get()));
    testbytes::FilePtr file(std::fopen(path.c_str(), "rb"), std::fclose);
    ASSERT_TRUE(file);
    EXPECT_EQ(WriteString("", file.get()), 0);
    EXPECT_EQ(WriteString("abc", file.get()), 0);
    EXPECT_FALSE(Marker().WriteFile(file.get()));  // only the version byte
    EXPECT_FALSE(SampleBag().WriteFile(file.get()));
}

TEST(BinaryWrite, FullFileReportsFailure) {
    // A FILE* that takes a fixed number of bytes, written through unbuffered
    // so every write meets the limit at once; the file keeps a partial record.
    const std::size_t capacities[] = {
        12,  // inside the float
        27,  // Name's length fits, one of its two bytes does
        34,  // two of Blob's three bytes
        kSampleBagBytes.size() - 1,  // inside the last element record
    };
    for (std::size_t capacity : capacities) {
        SCOPED_TRACE(capacity);
        std::string buffer(capacity, '\0');
        testbytes::FilePtr file(fmemopen(&buffer[0], capacity, "r+"), std::fclose);
        ASSERT_TRUE(file);
        std::setvbuf(file.get(), nullptr, _IONBF, 0);
        EXPECT_FALSE(SampleBag().WriteFile(file.get()));
        // The memory file ends its buffer with a NUL, over the last byte.
        EXPECT_EQ(buffer.substr(0, capacity - 1), kSampleBagBytes.substr(0, capacity - 1));
    }
    // A string whose bytes do not all go out: WriteString reports the bytes
    // written, and the record fails even though nothing follows the string.
    Note note;
    note.Text = "abc";
    std::string buffer(7, '\0');
    testbytes::FilePtr file(fmemopen(&buffer[0], buffer.size(), "r+"), std::fclose);
    std::setvbuf(file.get(), nullptr, _IONBF, 0);
    EXPECT_FALSE(note.WriteFile(file.get()));
    std::fseek(file.get(), 1, SEEK_SET);
    EXPECT_EQ(WriteString("abc", file.get()), 2);
}

}  // namespace
