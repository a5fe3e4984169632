// Allowed responses: ordering, equality and the binary form; the set of them
// and its lookup by response text under every change.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "allowedresponse.h"
#include "allowedresponseset.h"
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

// --- the set's lookup by response text ----------------------------------------

using Set = rec::AllowedResponseSet;
constexpr int32_t kLarge = static_cast<int32_t>(Set::kIndexFrom);

// Response n of the tests carries the text "R<n>", so every erasure takes a
// text away unless a test gives it to another response too.
std::string TextOf(int32_t order) { return "R" + std::to_string(order); }

// Responses for Orders first, first + 1, ... (count of them).
std::vector<_AllowedResponse> Responses(int32_t first, int32_t count) {
    std::vector<_AllowedResponse> run;
    for (int32_t order = first; order < first + count; ++order)
        run.emplace_back(TextOf(order), "long", order);
    return run;
}

// Every text the tests below give a response, and some no response has.
const std::vector<std::string>& ProbeTexts() {
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> all = {"", "DUP", "MOVED", "TAKEN", "r1", "absent"};
        for (int32_t order = -5; order < 4 * kLarge; ++order) all.push_back(TextOf(order));
        return all;
    }();
    return texts;
}

// The lookup answers as a scan with Matches does, for every probe text.
void ExpectLookupsMatchScan(const Set& set, const char* which) {
    for (const std::string& text : ProbeTexts()) {
        const bool scanned = std::any_of(
            set.begin(), set.end(), [&](const _AllowedResponse& r) { return r.Matches(text); });
        EXPECT_EQ(set.ContainsResponse(text), scanned)
            << which << " set of " << set.size() << ", text '" << text << "'";
    }
}

// One change after another to two sets, through every member that changes a
// set, with lookups checked against a scan after each: small and large sets,
// growing past the index size and falling back under it, texts that several
// responses share, insertions refused for a taken Order, nodes taken out,
// changed and put back.
TEST(AllowedResponseSet, LookupsFollowEveryChange) {
    using Step = std::pair<const char*, std::function<void(Set&, Set&)>>;
    const Step steps[] = {
        {"insert one by one past the index size",
         [](Set& s, Set&) {
             for (const _AllowedResponse& r : Responses(0, kLarge + 8)) {
                 s.insert(r);
                 ASSERT_TRUE(s.ContainsResponse(r.Response)) << r.Order;
             }
         }},
        {"refused insertions for taken Orders",
         [](Set& s, Set&) {
             EXPECT_FALSE(s.insert(_AllowedResponse("TAKEN", "", 3)).second);
             EXPECT_FALSE(s.emplace("TAKEN", "", 4).second);
             s.insert(s.end(), _AllowedResponse("TAKEN", "", 5));
             s.emplace_hint(s.begin(), "TAKEN", "", 6);
             s.insert({_AllowedResponse("TAKEN", "", 7), _AllowedResponse("TAKEN", "", 8)});
         }},
        {"a text under two Orders",
         [](Set& s, Set&) {
             s.emplace("DUP", "", 100);
             s.emplace_hint(s.end(), "DUP", "", 101);
         }},
        {"one of two responses with a text erased",
         [](Set& s, Set&) { s.erase(s.find(_AllowedResponse("", "", 100))); }},
        {"the other erased by Order",
         [](Set& s, Set&) { EXPECT_EQ(s.erase(_AllowedResponse("", "", 101)), 1u); }},
        {"insertions with a hint, from a range and from a list",
         [](Set& s, Set&) {
             const std::vector<_AllowedResponse> more = Responses(kLarge + 8, 4);
             s.insert(s.end(), more[0]);
             s.insert(s.end(), _AllowedResponse(more[1]));
             s.insert(more.begin() + 2, more.end());
             s.insert({_AllowedResponse("", "", -1), _AllowedResponse("", "", -2)});
         }},
        {"a node taken out, renamed and put back",
         [](Set& s, Set&) {
             Set::node_type node = s.extract(s.begin());
             node.value().Response = "MOVED";
             EXPECT_TRUE(s.insert(std::move(node)).inserted);
             node = s.extract(_AllowedResponse("", "", 1));
             node.value().Response = "DUP";
             s.insert(s.end(), std::move(node));
         }},
        {"nodes refused for a taken Order, and an empty node",
         [](Set& s, Set&) {
             Set::node_type node = s.extract(_AllowedResponse("", "", 2));
             node.value().Order = 3;
             Set::insert_return_type refused = s.insert(std::move(node));
             EXPECT_FALSE(refused.inserted);
             refused.node.value().Order = 4;
             s.insert(s.begin(), std::move(refused.node));  // also taken
             EXPECT_TRUE(s.insert(Set::node_type()).position == s.end());
             EXPECT_TRUE(s.extract(_AllowedResponse("", "", 999)).empty());
         }},
        {"a range erased, under the index size",
         [](Set& s, Set&) {
             s.erase(s.begin(), std::next(s.begin(), static_cast<std::ptrdiff_t>(s.size()) - 5));
         }},
        {"grown again, then copied both ways",
         [](Set& s, Set& o) {
             const std::vector<_AllowedResponse> more = Responses(2 * kLarge, kLarge);
             s.insert(more.begin(), more.end());
             o = s;
             Set copy(s);
             copy.erase(copy.begin());
             o.erase(std::prev(o.end()));
             s = copy;
             const Set& self = s;
             s = self;
         }},
        {"swapped with a small set and back",
         [](Set& s, Set& o) {
             Set small{{"DUP", "", 0}};
             s.swap(small);
             ExpectLookupsMatchScan(small, "swapped out");
             swap(s, small);
             swap(o, small);
         }},
        {"moved both ways",
         [](Set& s, Set& o) {
             Set moved(std::move(s));
             ExpectLookupsMatchScan(s, "moved-from");
             EXPECT_TRUE(s.empty());
             o = std::move(moved);
             ExpectLookupsMatchScan(moved, "moved-from");
             s = Set(o.begin(), std::next(o.begin(), 3));
             Set& self = s;
             s = std::move(self);
         }},
        {"assigned from lists, large and small",
         [](Set& s, Set& o) {
             const std::vector<_AllowedResponse> run = Responses(0, kLarge);
             o = Set(run.begin(), run.end());
             s = {{"R1", "", 0}, {"R2", "", 1}};
             o = {{"R3", "", 0}};
         }},
        {"refilled large, then small",
         [](Set& s, Set& o) {
             for (Set* set : {&s, &o}) {
                 set->Refill([](auto& add) {
                     for (int32_t order = 0; order < kLarge + 1; ++order)
                         add(TextOf(order + 1), "long", order);
                 });
             }
             ExpectLookupsMatchScan(o, "other");
             o.Refill([](auto& add) { add("DUP", "", 0); });
         }},
        {"cleared, and grown again",
         [](Set& s, Set& o) {
             s.clear();
             ExpectLookupsMatchScan(s, "cleared");
             o.clear();
             const std::vector<_AllowedResponse> more = Responses(1, 2 * kLarge);
             o.insert(more.begin(), more.end());
         }},
    };
    Set set;
    Set other;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.first);
        step.second(set, other);
        ExpectLookupsMatchScan(set, "first");
        ExpectLookupsMatchScan(other, "second");
    }
}

// Response equality, as Matches: exact bytes, the empty text included, in
// small and large sets alike; comparison of sets looks at the responses only.
TEST(AllowedResponseSet, LookupIsResponseEquality) {
    for (const int32_t size : {3, kLarge, 3 * kLarge}) {
        SCOPED_TRACE(size);
        const std::vector<_AllowedResponse> run = Responses(0, size);
        Set set(run.begin(), run.end());
        set.emplace("", "", -1);
        set.emplace(std::string("x\0y", 3), "", -2);
        EXPECT_TRUE(set.ContainsResponse(""));
        EXPECT_TRUE(set.ContainsResponse("R2"));
        EXPECT_TRUE(set.ContainsResponse(std::string("x\0y", 3)));
        for (const char* other : {"r2", "R2 ", " R2", "R", "x"})
            EXPECT_FALSE(set.ContainsResponse(other)) << other;

        std::vector<_AllowedResponse> same(set.begin(), set.end());
        Set built;
        for (auto it = same.rbegin(); it != same.rend(); ++it) built.insert(*it);
        EXPECT_TRUE(built == set);
        built.erase(built.begin());
        EXPECT_TRUE(built != set);
    }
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
