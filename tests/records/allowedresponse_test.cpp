// Allowed responses: ordering, equality and the binary form.
#include <gtest/gtest.h>

#include "allowedresponse.h"
#include "record_bytes.h"
#include "xml_doc.h"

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
    _AllowedResponse a("A", "A", 0);
    EXPECT_EQ(testbytes::Written(a), Bytes({0, 1, 0, 0, 0, 'A', 1, 0, 0, 0, 'A', 0, 0, 0, 0}));

    _AllowedResponse b("Long key", "", -2);
    auto r = testbytes::ReadBoth(testbytes::Written(b), _AllowedResponse("old", "old", 5));
    EXPECT_TRUE(r.streamOk);
    EXPECT_TRUE(r.fileOk);
    EXPECT_EQ(r.viaStream, b);
    EXPECT_EQ(r.viaFile, b);
}

TEST(AllowedResponse, ReadingRefusesOtherVersionsAndShortInput) {
    const _AllowedResponse before("K", "Keep", 9);
    const std::string good = Bytes({0, 1, 0, 0, 0, 'A', 1, 0, 0, 0, 'A', 3, 0, 0, 0});

    std::string newer = good;
    newer[0] = 1;
    auto r = testbytes::ReadBoth(newer, before);
    EXPECT_FALSE(r.streamOk || r.fileOk);
    EXPECT_EQ(r.viaStream, before);
    EXPECT_EQ(r.viaFile, before);

    // At the very end of the input the file flavour leaves the record alone;
    // the stream flavour takes the version as 0 and reads its strings empty
    // from the failed stream.
    r = testbytes::ReadBoth("", before);
    EXPECT_FALSE(r.streamOk || r.fileOk);
    EXPECT_EQ(r.viaFile, before);
    EXPECT_EQ(r.viaStream, _AllowedResponse("", "", 9));

    // Cut inside Order: the texts arrived, Order did not complete.
    r = testbytes::ReadBoth(good.substr(0, 13), before);
    EXPECT_FALSE(r.streamOk || r.fileOk);
    EXPECT_EQ(r.viaStream.LongName, "A");
    EXPECT_EQ(r.viaFile.LongName, "A");

    // A huge stored length is a clean failure.
    r = testbytes::ReadBoth(Bytes({0, 0xFF, 0xFF, 0xFF, 0x7F, 'A'}), before);
    EXPECT_FALSE(r.streamOk || r.fileOk);
}

}  // namespace

namespace {

using testxml::FromXml;
using testxml::ToXml;

TEST(AllowedResponseXml, WritesAttributesAndLongName) {
    const std::string xml = ToXml(_AllowedResponse("A", "x & <y> ]", -3));
    EXPECT_EQ(xml,
              "<AllowedResponse Response=\"A\" Order=\"-3\">"
              "<LongName>x &#38; &#60;y> &#93;</LongName></AllowedResponse>");
    EXPECT_EQ(FromXml<_AllowedResponse>(xml), _AllowedResponse("A", "x & <y> ]", -3));
}

TEST(AllowedResponseXml, ReadsWhatTheElementGivesAndKeepsTheRest) {
    struct {
        const char* doc;
        _AllowedResponse expected;
    } cases[] = {
        {"<AllowedResponse Response=\"B\" Order=\"7x\"><LongName>b</LongName></AllowedResponse>",
         {"B", "b", 7}},
        {"<AllowedResponse Response=\"C\" Order=\" 3\"/>", {"C", "old", 3}},
        // An Order that does not begin with a number keeps the old Order.
        {"<AllowedResponse Response=\"D\" Order=\"x7\"/>", {"D", "old", 9}},
        {"<AllowedResponse><LongName>n</LongName></AllowedResponse>", {"", "n", 9}},
        // Unknown children are skipped whole.
        {"<AllowedResponse Response=\"E\" Order=\"1\"><Comment><LongName>no</LongName></Comment>"
         "<LongName>yes</LongName></AllowedResponse>",
         {"E", "yes", 1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FromXml(c.doc, _AllowedResponse("old", "old", 9)), c.expected) << c.doc;
}

}  // namespace
