// The version-chain machinery, on two small record forms of its own.
#include <gtest/gtest.h>

#include <sstream>

#include "binio.h"
#include "record_bytes.h"

namespace {

struct PointV0 {
    static constexpr uint8_t kBinaryVersion = 0;
    int32_t X = 0;
    std::string Name;
    template <class Self, class Ar>
    static void BinaryFields(Self& s, Ar& ar) { ar(s.X)(s.Name); }
    QX_BINARY_FORM()
};

struct Point {
    static constexpr uint8_t kBinaryVersion = 1;
    using OlderForm = PointV0;
    int32_t X = 0;
    std::string Name;
    double Weight = 2.5;
    template <class Self, class Ar>
    static void BinaryFields(Self& s, Ar& ar) { ar(s.X)(s.Name)(s.Weight); }
    QX_BINARY_FORM()
};

void Upgrade(const PointV0& from, Point& to) {
    to.X = from.X;
    to.Name = from.Name;
}

// A record with a base part: the base is written and read by its own form.
struct Tagged : Point {
    static constexpr uint8_t kBinaryVersion = 0;
    std::string Tag;
    template <class Self, class Ar>
    static void BinaryFields(Self& s, Ar& ar) { ar.template Base<Point>(s)(s.Tag); }
    QX_BINARY_FORM()
};

using testbytes::Bytes;
using testbytes::ReadBoth;

TEST(VersionChain, ReadsOwnAndOlderFormInBothFlavours) {
    PointV0 old;
    old.X = -2;
    old.Name = "ab";
    std::ostringstream out;
    old.WriteStream(out);
    EXPECT_EQ(out.str(), Bytes({0, 0xFE, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 'a', 'b'}));

    Point p;
    p.Weight = 9;
    std::istringstream in(out.str());
    p.ReadStream(in);
    EXPECT_FALSE(in.fail());
    EXPECT_EQ(p.X, -2);
    EXPECT_EQ(p.Name, "ab");
    EXPECT_EQ(p.Weight, 2.5);  // a fresh record's default, not the old value

    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    std::fwrite(out.str().data(), 1, out.str().size(), f);
    std::rewind(f);
    Point q;
    q.Weight = 9;
    EXPECT_TRUE(q.ReadFile(f));
    EXPECT_EQ(q.X, -2);
    EXPECT_EQ(q.Weight, 2.5);
    std::fclose(f);
}

TEST(VersionChain, RefusesNewerVersionAndCutShortOlderForm) {
    for (const std::string& bytes : {Bytes({2, 1, 0, 0, 0}), Bytes({0, 1, 0})}) {
        Point p;
        p.X = 7;
        std::istringstream in(bytes);
        p.ReadStream(in);
        EXPECT_TRUE(in.fail());
        EXPECT_EQ(p.X, 7);

        FILE* f = std::tmpfile();
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::rewind(f);
        EXPECT_FALSE(p.ReadFile(f));
        EXPECT_EQ(p.X, 7);
        std::fclose(f);
    }
}

TEST(VersionChain, NewerVersionsRefusedAsUnsignedBytes) {
    Point start;
    start.X = 7;
    start.Name = "kept";
    for (int v : {2, 0x80, 0xFF}) {
        auto r = ReadBoth(Bytes({v, 1, 0, 0, 0, 0, 0, 0, 0}), start);
        EXPECT_FALSE(r.streamOk) << v;
        EXPECT_FALSE(r.fileOk) << v;
        for (const Point* p : {&r.viaStream, &r.viaFile}) {
            EXPECT_EQ(p->X, 7);
            EXPECT_EQ(p->Name, "kept");
        }
    }
}

TEST(VersionChain, BasePartInAnOlderForm) {
    // Tagged form 0 holding its Point part in Point's form 0.
    const std::string bytes = Bytes({0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 'a', 'b', 1, 0, 0, 0, 't'});
    Tagged start;
    start.Weight = 9;
    auto r = ReadBoth(bytes, start);
    EXPECT_TRUE(r.streamOk);
    EXPECT_TRUE(r.fileOk);
    for (const Tagged* t : {&r.viaStream, &r.viaFile}) {
        EXPECT_EQ(t->X, -2);
        EXPECT_EQ(t->Name, "ab");
        EXPECT_EQ(t->Weight, 2.5);
        EXPECT_EQ(t->Tag, "t");
    }

    // A base part of a newer form fails the record; the stream flavour reads
    // on, so the string after it ends empty, while the FILE* flavour stops.
    start.Tag = "kept";
    r = ReadBoth(Bytes({0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 't'}), start);
    EXPECT_FALSE(r.streamOk);
    EXPECT_FALSE(r.fileOk);
    EXPECT_EQ(r.viaStream.Weight, 9);
    EXPECT_EQ(r.viaStream.Tag, "");
    EXPECT_EQ(r.viaFile.Weight, 9);
    EXPECT_EQ(r.viaFile.Tag, "kept");
}

TEST(VersionChain, ReadingAtTheEndOfTheInput) {
    // The missing version byte counts as 0 in the stream flavour: a class of
    // a later form passes the attempt to its older form and stays unchanged;
    // a class of form 0 reads its fields from the failed stream.
    Point p;
    p.X = 7;
    p.Name = "kept";
    auto rp = ReadBoth("", p);
    EXPECT_FALSE(rp.streamOk);
    EXPECT_FALSE(rp.fileOk);
    EXPECT_EQ(rp.viaStream.Name, "kept");
    EXPECT_EQ(rp.viaFile.Name, "kept");

    PointV0 v0;
    v0.X = 7;
    v0.Name = "gone";
    auto r0 = ReadBoth("", v0);
    EXPECT_FALSE(r0.streamOk);
    EXPECT_FALSE(r0.fileOk);
    EXPECT_EQ(r0.viaStream.X, 7);
    EXPECT_EQ(r0.viaStream.Name, "");
    EXPECT_EQ(r0.viaFile.X, 7);
    EXPECT_EQ(r0.viaFile.Name, "gone");
}

}  // namespace
