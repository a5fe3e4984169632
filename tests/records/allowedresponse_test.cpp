// Allowed responses: ordering, equality and the binary form.
#include <gtest/gtest.h>

#include "allowedresponse.h"
#include "record_bytes.h"

namespace {

using testbytes::Bytes;

TEST(AllowedResponse, ConstructionAndAccessors) {
    _AllowedResponse a('A', 'B', 7);
    EXPECT_EQ(a.GetResponse(), "A");
    EXPECT_EQ(a.GetLongName(), "B");
    EXPECT_EQ(a.GetOrder(), 7);
    EXPECT_TRUE(a.SetOrder(-3));
    EXPECT_TRUE(a.SetLongName("Long"));
    EXPECT_EQ(a, _AllowedResponse("A", "Long", -3));
    EXPECT_TRUE(a.Matches("A"));
    EXPECT_FALSE(a.Matches("a"));
    EXPECT_EQ(_AllowedResponse(), _AllowedResponse("", "", 0));
}

TEST(AllowedResponse, SetOrdersByOrderAloneAndKeepsTheFirst) {
    _AllowedResponse x("X", "x", 2), y("Y", "y", 2);
    EXPECT_NE(x, y);
    EXPECT_FALSE(_AllowedResponse::LessByOrder()(x, y));
    EXPECT_FALSE(_AllowedResponse::LessByOrder()(y, x));

    rec::AllowedResponseSet set;
    set.insert(x);
    EXPECT_FALSE(set.insert(y).second);
    set.insert(_AllowedResponse("T", "t", 10));
    set.insert(_AllowedResponse("M", "m", -1));
    set.insert(_AllowedResponse("Z", "z", 0));
    std::vector<int32_t> orders;
    for (const auto& r : set) orders.push_back(r.Order);
    EXPECT_EQ(orders, (std::vector<int32_t>{-1, 0, 2, 10}));
    EXPECT_EQ(set.find(_AllowedResponse("", "", 2))->Response, "X");

    EXPECT_TRUE(_AllowedResponse::GreaterByOrder()(_AllowedResponse("", "", 3), x));
    EXPECT_FALSE(_AllowedResponse::GreaterByOrder()(x, y));
}

TEST(AllowedResponse, BinaryFormBothFlavours) {
    const std::string bytes = Bytes({0, 1, 0, 0, 0, 'A', 1, 0, 0, 0, 'A', 0, 0, 0, 0});
    _AllowedResponse a("A", "A", 0);
    EXPECT_EQ(testbytes::StreamBytes(a), bytes);
    EXPECT_EQ(testbytes::FileBytes(a), bytes);

    _AllowedResponse b("Long key", "", -2);
    for (bool viaFile : {false, true}) {
        SCOPED_TRACE(viaFile);
        std::string stored = viaFile ? testbytes::FileBytes(b) : testbytes::StreamBytes(b);
        _AllowedResponse back("old", "old", 5);
        EXPECT_TRUE(viaFile ? testbytes::ReadFromFile(back, stored)
                            : testbytes::ReadFromStream(back, stored));
        EXPECT_EQ(back, b);
    }
}

TEST(AllowedResponse, ReadingRefusesOtherVersionsAndShortInput) {
    const _AllowedResponse before("K", "Keep", 9);
    std::string good = Bytes({0, 1, 0, 0, 0, 'A', 1, 0, 0, 0, 'A', 3, 0, 0, 0});
    std::string newer = good;
    newer[0] = 1;
    for (bool viaFile : {false, true}) {
        SCOPED_TRACE(viaFile);
        auto read = [&](_AllowedResponse& r, const std::string& bytes) {
            return viaFile ? testbytes::ReadFromFile(r, bytes) : testbytes::ReadFromStream(r, bytes);
        };
        _AllowedResponse r = before;
        EXPECT_FALSE(read(r, newer));
        EXPECT_EQ(r, before);
        // At the very end of the input the file flavour leaves the record
        // alone; the stream flavour takes the version as 0 and reads its
        // strings empty from the failed stream.
        r = before;
        EXPECT_FALSE(read(r, ""));
        EXPECT_EQ(r, viaFile ? before : _AllowedResponse("", "", 9));
        // Cut inside Order: the texts arrived, Order did not complete.
        r = before;
        EXPECT_FALSE(read(r, good.substr(0, 13)));
        EXPECT_EQ(r.Response, "A");
        EXPECT_EQ(r.LongName, "A");
        // A huge stored length is a clean failure.
        r = before;
        EXPECT_FALSE(read(r, Bytes({0, 0xFF, 0xFF, 0xFF, 0x7F, 'A'})));
    }
}

}  // namespace
