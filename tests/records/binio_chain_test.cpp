// The version-chain machinery, on two small record forms of its own.
#include <gtest/gtest.h>

#include <sstream>

#include "binio.h"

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

std::string Bytes(std::initializer_list<int> b) {
    std::string s;
    for (int c : b) s.push_back(static_cast<char>(c));
    return s;
}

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

}  // namespace
