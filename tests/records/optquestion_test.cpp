// The question options record: defaults, normalisation and translation of
// responses, validity, the allowed-response operations, type changes,
// descriptions, comparison, copying and the current binary form.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <sstream>

#include "alloc_probe.h"
#include "optquestion.h"
#include "record_bytes.h"
#include "record_moves.h"

namespace {

using testbytes::Bytes;

// Collects each element's Response in the set's iteration order.
std::vector<std::string> Keys(const _OptQuestion& q) {
    std::vector<std::string> keys;
    for (const auto& r : q.AllowedResponses) keys.push_back(r.Response);
    return keys;
}

// Collects each element's Order in the set's iteration order.
std::vector<int32_t> Orders(const _OptQuestion& q) {
    std::vector<int32_t> orders;
    for (const auto& r : q.AllowedResponses) orders.push_back(r.Order);
    return orders;
}

// The fields are assigned directly, with no rebuild, so the set stays at the five default letters
// until a test rebuilds it.
_OptQuestion OfType(int32_t type, int32_t responseType = RT_LETTERS) {
    _OptQuestion q;
    q.Type = type;
    q.ResponseType = responseType;
    return q;
}

TEST(OptQuestion, Defaults) {
    _OptQuestion q;
    EXPECT_EQ(q.Type, QT_MULTIPLE_CHOICE);
    EXPECT_EQ(q.MaxChanges, 3);
    EXPECT_EQ(q.ResponseType, RT_LETTERS);
    EXPECT_EQ(q.NumChoices, 5);
    EXPECT_EQ(q.CsvLayout, CSV1);
    EXPECT_FALSE(q.IncludeIRHisto);
    EXPECT_FALSE(q.UseConfidence);
    EXPECT_TRUE(q.Label.empty() && q.Comment.empty());
    uint64_t bits;
    // DefaultTolerance is compared by bit pattern, so only the exact double passes.
    std::memcpy(&bits, &q.DefaultTolerance, 8);
    EXPECT_EQ(bits, 0x3F947AE147AE147BULL);
    // The default set holds letters A to E, each its own long name, with Orders 0 to 4.
    rec::AllowedResponseSet expected = {{"A", "A", 0}, {"B", "B", 1}, {"C", "C", 2},
                                        {"D", "D", 3}, {"E", "E", 4}};
    EXPECT_EQ(q.AllowedResponses, expected);
}

struct ResponseCase {
    int32_t type;
    int32_t responseType;
    std::string input;
    std::string normalized;
    std::string translated;
};

TEST(OptQuestion, NormalizeAndTranslateByType) {
    const int32_t MC = QT_MULTIPLE_CHOICE, TF = QT_TRUE_FALSE, YNA = QT_YES_NO_ABSTAIN,
                  FIB = QT_FILL_IN_THE_BLANK, NUM = QT_FILL_IN_THE_BLANK_NUMERIC;
    const ResponseCase cases[] = {
        // multiple choice, letter keys
        {MC, RT_LETTERS, "3", "C", "C"},
        {MC, RT_LETTERS, "c", "C", "c"},
        {MC, RT_LETTERS, "C", "C", "C"},
        {MC, RT_LETTERS, "0", "J", "J"},
        {MC, RT_LETTERS, "j", "J", "j"},
        {MC, RT_LETTERS, "1", "A", "A"},
        {MC, RT_LETTERS, "k", "", "k"},
        {MC, RT_LETTERS, "10", "", "10"},
        {MC, RT_LETTERS, "", "", ""},
        {MC, RT_LETTERS, "aa", "", "aa"},
        // multiple choice, number keys
        {MC, RT_NUMBERS, "j", "0", "0"},
        {MC, RT_NUMBERS, "A", "1", "1"},
        {MC, RT_NUMBERS, "5", "5", "5"},
        {MC, RT_NUMBERS, "i", "9", "9"},
        {MC, RT_NUMBERS, "K", "", "K"},
        // an unknown response type keys nothing and translates nothing
        {MC, 2, "A", "", "A"},
        {MC, 2, "1", "", "1"},
        // true/false: normalised by digit or key letter, translated by position
        {TF, RT_LETTERS, "1", "T", "T"},
        {TF, RT_NUMBERS, "t", "T", "t"},
        {TF, RT_LETTERS, "F", "F", "F"},
        {TF, RT_LETTERS, "2", "F", "F"},
        {TF, RT_LETTERS, "a", "", "T"},
        {TF, RT_LETTERS, "B", "", "F"},
        {TF, RT_LETTERS, "3", "", "3"},
        {TF, RT_LETTERS, "c", "", "c"},
        // yes/no/abstain
        {YNA, RT_LETTERS, "y", "Y", "y"},
        {YNA, RT_LETTERS, "1", "Y", "Y"},
        {YNA, RT_LETTERS, "n", "N", "n"},
        {YNA, RT_LETTERS, "a", "A", "Y"},
        {YNA, RT_LETTERS, "3", "A", "A"},
        {YNA, RT_LETTERS, "C", "", "A"},
        {YNA, RT_LETTERS, "b", "", "N"},
        {YNA, RT_LETTERS, "4", "", "4"},
        // fill in the blank: upper-cased; the numeric kind loses its blanks
        {FIB, RT_LETTERS, "abc", "ABC", "abc"},
        {FIB, RT_LETTERS, "a b", "A B", "a b"},
        {NUM, RT_NUMBERS, " 1 2.5 ", " 1 2.5 ", "12.5"},
        {NUM, RT_LETTERS, "x\xe9y", "X\xe9Y", "x\xe9y"},
        // unknown types
        {5, RT_LETTERS, "A", "", "A"},
        {-1, RT_LETTERS, "1", "", "1"},
    };
    // Translation turns digits into keys but leaves a typed letter in its case ("c" stays "c") and
    // returns unmatched input unchanged; true/false translates a and b by position even though
    // they do not normalise, and the numeric fill-in type drops its blanks, " 1 2.5 " becoming
    // "12.5".
    for (const ResponseCase& c : cases) {
        _OptQuestion q = OfType(c.type, c.responseType);
        EXPECT_EQ(q.NormalizeResponse(c.input), c.normalized)
            << "type " << c.type << " rt " << c.responseType << " input '" << c.input << "'";
        EXPECT_EQ(q.TranslateResponse(c.input), c.translated)
            << "type " << c.type << " rt " << c.responseType << " input '" << c.input << "'";
    }
}

// Allowed means the normalised text matches a key, so "b" and "2" both find B;
// RemoveAllowedResponse compares the raw text with the keys.
TEST(OptQuestion, AllowedAndValidResponses) {
    _OptQuestion q;
    EXPECT_TRUE(q.IsAllowedResponse("b"));
    EXPECT_TRUE(q.IsAllowedResponse("2"));
    EXPECT_FALSE(q.IsAllowedResponse("f"));
    EXPECT_FALSE(q.IsAllowedResponse(""));
    EXPECT_FALSE(q.RemoveAllowedResponse("b"));  // the text is not normalised
    EXPECT_EQ(q.AllowedResponses.size(), 5u);
    EXPECT_TRUE(q.RemoveAllowedResponse("B"));
    EXPECT_FALSE(q.IsAllowedResponse("b"));
    EXPECT_FALSE(q.IsValidResponse("b"));
    EXPECT_EQ(Keys(q), (std::vector<std::string>{"A", "C", "D", "E"}));

    // A text fill-in question accepts any non-empty text.
    _OptQuestion text = OfType(QT_FILL_IN_THE_BLANK);
    EXPECT_TRUE(text.IsValidResponse("anything at all"));
    EXPECT_FALSE(text.IsValidResponse(""));

    // A numeric fill-in question needs a number at the start after blanks; text after it is
    // ignored, as "12abc" shows, while "-" alone fails.
    _OptQuestion numeric = OfType(QT_FILL_IN_THE_BLANK_NUMERIC);
    for (const char* valid : {"12abc", " 3.5", "-1e3", "0"})
        EXPECT_TRUE(numeric.IsValidResponse(valid)) << valid;
    for (const char* invalid : {"abc", "", " ", "-"})
        EXPECT_FALSE(numeric.IsValidResponse(invalid)) << invalid;

    // Correct answers also take the control letters R, Z and X in either case.
    for (const char* valid : {"A", "e", "r5", "Z", "x 1"})
        EXPECT_TRUE(q.IsValidCorrectAnswer(valid)) << valid;
    for (const char* invalid : {"", "B", "k", "Q"})
        EXPECT_FALSE(q.IsValidCorrectAnswer(invalid)) << invalid;
}

// A text that does not normalise gives the empty key, and the empty key is
// never allowed or valid, even when the set holds a response with an empty
// key.
TEST(OptQuestion, EmptyKeyIsNeverAllowed) {
    _OptQuestion q;
    // "k" normalises to the empty key, yet the add still succeeds and takes the next Order, 5.
    EXPECT_TRUE(q.AddAllowedResponse("k"));
    EXPECT_EQ(q.AllowedResponses.rbegin()->Response, "");
    EXPECT_EQ(q.AllowedResponses.rbegin()->Order, 5);
    EXPECT_FALSE(q.IsAllowedResponse("k"));
    EXPECT_FALSE(q.IsValidResponse("k"));
    EXPECT_FALSE(q.IsValidCorrectAnswer("k"));

    _OptQuestion odd;
    odd.SetResponseType(2);  // every response key becomes empty
    ASSERT_EQ(odd.AllowedResponses.size(), 5u);
    EXPECT_FALSE(odd.IsAllowedResponse("A"));
    EXPECT_FALSE(odd.IsValidResponse("1"));
}

// The added text is normalised, becomes its own long name and takes the Order one past the
// largest, 5; an equal key can be added again because elements differ by Order.
TEST(OptQuestion, AddAllowedResponse) {
    _OptQuestion q;
    EXPECT_TRUE(q.AddAllowedResponse("f"));
    EXPECT_EQ(*q.AllowedResponses.rbegin(), _AllowedResponse("F", "F", 5));
    EXPECT_TRUE(q.AddAllowedResponse("a"));  // an equal key may come again
    EXPECT_EQ(*q.AllowedResponses.rbegin(), _AllowedResponse("A", "A", 6));

    // In an empty set the first Order is 0.
    q.AllowedResponses.clear();
    EXPECT_TRUE(q.AddAllowedResponse("c"));
    EXPECT_EQ(*q.AllowedResponses.begin(), _AllowedResponse("C", "C", 0));

    // No Order is left after INT32_MAX: nothing is added and the add fails.
    q.AllowedResponses = {{"Z", "Z", std::numeric_limits<int32_t>::max()}};
    EXPECT_FALSE(q.AddAllowedResponse("a"));
    EXPECT_EQ(q.AllowedResponses.size(), 1u);
}

// With numbers, the first ten keys are 1 to 9 then 0, and positions past ten use their decimal
// number, so 11 and 12 follow.
TEST(OptQuestion, BuildDefaultResponses) {
    _OptQuestion q;
    q.ResponseType = RT_NUMBERS;
    q.BuildDefaultResponses(12);
    EXPECT_EQ(Keys(q), (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9", "0",
                                                 "11", "12"}));
    // With letters, the keys continue past J to K and L.
    q.ResponseType = RT_LETTERS;
    q.BuildDefaultResponses(12);
    EXPECT_EQ(Keys(q), (std::vector<std::string>{"A", "B", "C", "D", "E", "F", "G", "H", "I", "J",
                                                 "K", "L"}));
    EXPECT_EQ(q.AllowedResponses.begin()->LongName, "A");
    // An unknown response type still builds three elements with Orders 0 to 2, but every key is
    // empty.
    q.ResponseType = 7;
    q.BuildDefaultResponses(3);
    EXPECT_EQ(Keys(q), (std::vector<std::string>{"", "", ""}));
    EXPECT_EQ(Orders(q), (std::vector<int32_t>{0, 1, 2}));

    // A negative count builds nothing; one beyond int32 changes nothing.
    q.ResponseType = RT_LETTERS;
    q.BuildDefaultResponses(-3);
    EXPECT_TRUE(q.AllowedResponses.empty());
    q.BuildDefaultResponses(2);
    q.BuildDefaultResponses(int64_t{std::numeric_limits<int32_t>::max()} + 1);
    q.BuildDefaultResponses(std::numeric_limits<uint32_t>::max());
    EXPECT_EQ(Keys(q), (std::vector<std::string>{"A", "B"}));

    // The count means nothing to the fixed sets; fill-in types get none.
    _OptQuestion tf = OfType(QT_TRUE_FALSE);
    tf.BuildDefaultResponses(9);
    EXPECT_EQ(tf.AllowedResponses,
              (rec::AllowedResponseSet{{"T", "True", 0}, {"F", "False", 1}}));
    _OptQuestion yna = OfType(QT_YES_NO_ABSTAIN);
    yna.BuildDefaultResponses(-1);
    EXPECT_EQ(yna.AllowedResponses,
              (rec::AllowedResponseSet{{"Y", "Yes", 0}, {"N", "No", 1}, {"A", "Abstain", 2}}));
    _OptQuestion fib = OfType(QT_FILL_IN_THE_BLANK_NUMERIC);
    fib.BuildDefaultResponses(4);
    EXPECT_TRUE(fib.AllowedResponses.empty());
}

// A rebuild refills the set's own nodes: the result equals a build into an
// empty set, and building the same responses again allocates nothing.
TEST(OptQuestion, RebuildReusesTheSetsNodes) {
    // The before and after counts cover an equal size, shrinking, growing, emptying, changes of
    // type and response type, and 200 letters that run the key byte past the letters.
    const struct {
        int32_t type, responseType;
        int64_t before, after;
    } rebuilds[] = {
        {QT_MULTIPLE_CHOICE, RT_LETTERS, 5, 5},
        {QT_MULTIPLE_CHOICE, RT_LETTERS, 5, 3},
        {QT_MULTIPLE_CHOICE, RT_NUMBERS, 3, 12},
        {QT_MULTIPLE_CHOICE, RT_LETTERS, 5, 200},  // a key byte that wraps to NUL
        {QT_MULTIPLE_CHOICE, 7, 4, 6},
        {QT_MULTIPLE_CHOICE, RT_LETTERS, 5, 0},
        {QT_TRUE_FALSE, RT_LETTERS, 5, 5},
        {QT_YES_NO_ABSTAIN, RT_NUMBERS, 1, 1},
        {QT_FILL_IN_THE_BLANK, RT_LETTERS, 5, 5},
    };
    for (const auto& c : rebuilds) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.responseType << " " << c.before << " " << c.after);
        _OptQuestion q;
        q.BuildDefaultResponses(c.before);
        q.Type = c.type;
        q.ResponseType = c.responseType;
        q.BuildDefaultResponses(c.after);
        // The fresh question starts from an empty set, so any element left over by the rebuild
        // would show as a difference.
        _OptQuestion fresh = OfType(c.type, c.responseType);
        fresh.AllowedResponses.clear();
        fresh.BuildDefaultResponses(c.after);
        EXPECT_EQ(q.AllowedResponses, fresh.AllowedResponses);
        // A multiple-choice key is its own long name, a NUL byte included.
        if (c.type == QT_MULTIPLE_CHOICE) {
            for (const _AllowedResponse& r : q.AllowedResponses) {
                EXPECT_EQ(r.LongName, r.Response);
            }
        }
    }

    // Shrinking from five to three, then switching to true/false and to number keys, must leave
    // the allocation count unchanged.
    _OptQuestion q;
    std::size_t before = testutil::AllocationCount();
    q.BuildDefaultResponses(5);
    q.BuildDefaultResponses(3);
    q.SetType(QT_TRUE_FALSE);
    q.SetResponseTypeNumbers();
    EXPECT_EQ(testutil::AllocationCount(), before);
    EXPECT_EQ(q.AllowedResponses, (rec::AllowedResponseSet{{"T", "True", 0}, {"F", "False", 1}}));
}

// An index of 6 builds seven responses and leaves NumChoices at 5, so the set size is index + 1.
TEST(OptQuestion, SetNumChoicesByIndex) {
    _OptQuestion q;
    q.SetNumChoicesByIndex(6);
    EXPECT_EQ(q.AllowedResponses.size(), 7u);
    EXPECT_EQ(q.NumChoices, 5);
    q.SetNumChoicesByIndex(std::numeric_limits<int>::max());  // beyond int32: refused
    EXPECT_EQ(q.AllowedResponses.size(), 7u);
    // Index -5 means a count of -4, which builds nothing, and -1 means a count of 0.
    q.SetNumChoicesByIndex(-5);
    EXPECT_TRUE(q.AllowedResponses.empty());
    q.SetNumChoicesByIndex(-1);
    EXPECT_TRUE(q.AllowedResponses.empty());
}

// Lookups follow every change of the responses, made through the record or
// to the set directly after lookups, in sets past the index size and small.
TEST(OptQuestion, AllowedResponsesFollowDirectChanges) {
    // Twice kIndexFrom elements make the set large enough to be past the index size.
    const int many = 2 * static_cast<int>(rec::AllowedResponseSet::kIndexFrom);
    auto answer = [](int n) { return "answer " + std::to_string(n); };
    _OptQuestion q;
    // Fill-in keys are upper-cased text, so "Answer 7" finds the key "ANSWER 7".
    q.SetType(QT_FILL_IN_THE_BLANK);  // no responses: answer n has Order n
    for (int n = 0; n < many; ++n) ASSERT_TRUE(q.AddAllowedResponse(answer(n)));
    EXPECT_TRUE(q.IsAllowedResponse("Answer 7"));
    EXPECT_FALSE(q.IsAllowedResponse(answer(many)));

    // Elements are found by Order alone: an element with empty texts and Order 7 finds answer 7.
    q.AllowedResponses.erase(q.AllowedResponses.find(_AllowedResponse("", "", 7)));
    EXPECT_FALSE(q.IsAllowedResponse(answer(7)));
    // An element inserted straight into the set, even with Order -1, is found by the next lookup.
    q.AllowedResponses.insert({"NEW", "new", -1});
    EXPECT_TRUE(q.IsAllowedResponse("new"));
    EXPECT_TRUE(q.RemoveAllowedResponse("ANSWER 8"));
    EXPECT_FALSE(q.IsAllowedResponse(answer(8)));
    // A second response with a text: the text stays allowed until both are gone.
    q.AllowedResponses.insert({"ANSWER 9", "again", many + 1});
    q.AllowedResponses.erase(q.AllowedResponses.find(_AllowedResponse("", "", 9)));
    EXPECT_TRUE(q.IsAllowedResponse(answer(9)));
    q.AllowedResponses.erase(std::prev(q.AllowedResponses.end()));
    EXPECT_FALSE(q.IsAllowedResponse(answer(9)));

    _OptQuestion small = OfType(QT_FILL_IN_THE_BLANK);
    small.AllowedResponses = {{"ONLY", "only", 0}};
    EXPECT_TRUE(small.IsAllowedResponse("only"));
    // After the swap, each question's lookups follow the contents it now holds.
    q.AllowedResponses.swap(small.AllowedResponses);
    EXPECT_TRUE(q.IsAllowedResponse("only"));
    EXPECT_FALSE(q.IsAllowedResponse(answer(1)));
    EXPECT_TRUE(small.IsAllowedResponse(answer(1)));
    EXPECT_FALSE(small.IsAllowedResponse("only"));

    // Assignment, clearing, copying and moving each carry the lookups along with the contents.
    q.AllowedResponses = small.AllowedResponses;
    small.AllowedResponses.clear();
    EXPECT_TRUE(q.IsAllowedResponse(answer(1)));
    EXPECT_FALSE(small.IsAllowedResponse(answer(1)));
    _OptQuestion copy(q);
    copy.AllowedResponses.erase(copy.AllowedResponses.find(_AllowedResponse("", "", 1)));
    EXPECT_FALSE(copy.IsAllowedResponse(answer(1)));
    EXPECT_TRUE(q.IsAllowedResponse(answer(1)));
    q = std::move(copy);
    EXPECT_FALSE(q.IsAllowedResponse(answer(1)));
    EXPECT_TRUE(q.IsAllowedResponse(answer(2)));

    // Rebuilds refill the set: a fill-in question's responses are dropped;
    // many multiple-choice responses under keys that never normalise, then
    // under letters.
    q.BuildDefaultResponses(many);
    EXPECT_TRUE(q.AllowedResponses.empty());
    EXPECT_FALSE(q.IsAllowedResponse(answer(2)));
    q.Type = QT_MULTIPLE_CHOICE;
    q.ResponseType = 7;
    q.BuildDefaultResponses(many);
    EXPECT_TRUE(q.AllowedResponses.ContainsResponse(""));
    EXPECT_FALSE(q.IsAllowedResponse("a"));
    q.SetResponseTypeLetters();
    EXPECT_TRUE(q.IsAllowedResponse("j"));
    EXPECT_FALSE(q.AllowedResponses.ContainsResponse(""));
    q.SetType(QT_TRUE_FALSE);
    EXPECT_TRUE(q.IsAllowedResponse("t"));
    EXPECT_FALSE(q.IsAllowedResponse("a"));
}

// A change of type rebuilds the set, but the same type with a non-empty set keeps it, so the added
// F stays.
TEST(OptQuestion, SetType) {
    _OptQuestion q;
    q.AddAllowedResponse("f");
    q.SetType(QT_MULTIPLE_CHOICE);  // same type, set not empty: nothing changes
    EXPECT_EQ(q.AllowedResponses.size(), 6u);
    q.SetType(QT_TRUE_FALSE);
    EXPECT_EQ(q.AllowedResponses,
              (rec::AllowedResponseSet{{"T", "True", 0}, {"F", "False", 1}}));
    // SetTypeByIndex given the numeric fill-in value stores that same value and empties the set.
    q.SetTypeByIndex(QT_FILL_IN_THE_BLANK_NUMERIC);
    EXPECT_EQ(q.Type, QT_FILL_IN_THE_BLANK_NUMERIC);
    EXPECT_TRUE(q.AllowedResponses.empty());
    // Returning to multiple choice builds NumChoices responses, here 3.
    q.NumChoices = 3;
    q.SetType(QT_MULTIPLE_CHOICE);
    EXPECT_EQ(Keys(q), (std::vector<std::string>{"A", "B", "C"}));
    q.AllowedResponses.clear();
    q.SetType(QT_MULTIPLE_CHOICE);  // same type, empty set: rebuilt
    EXPECT_EQ(q.AllowedResponses.size(), 3u);
    // An unknown type 9 is stored and leaves no responses; a negative NumChoices builds none
    // either.
    q.SetType(9);
    EXPECT_EQ(q.Type, 9);
    EXPECT_TRUE(q.AllowedResponses.empty());
    q.NumChoices = -4;
    q.SetType(QT_MULTIPLE_CHOICE);
    EXPECT_TRUE(q.AllowedResponses.empty());
}

// A change of response type rebuilds with the current set size, seven here, not NumChoices, which
// is still 5.
TEST(OptQuestion, ResponseTypeChangesRebuild) {
    _OptQuestion q;
    q.BuildDefaultResponses(7);
    q.SetResponseTypeNumbers();
    EXPECT_EQ(Keys(q), (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7"}));
    // The Checked setter refuses 2 and changes neither the type nor the set; the plain setter
    // stores 2 and rebuilds with seven empty keys.
    EXPECT_FALSE(q.SetResponseTypeChecked(2));
    EXPECT_EQ(q.ResponseType, RT_NUMBERS);
    EXPECT_EQ(q.AllowedResponses.size(), 7u);
    EXPECT_TRUE(q.SetResponseTypeChecked(RT_LETTERS));
    EXPECT_EQ(q.AllowedResponses.rbegin()->Response, "G");
    EXPECT_TRUE(q.SetResponseType(2));
    EXPECT_EQ(Keys(q), std::vector<std::string>(7, ""));
    EXPECT_EQ(q.GetResponseTypeIndex(), -1);
    // Back to letters, the rebuild again counts seven, ending at G.
    q.SetResponseTypeLetters();
    EXPECT_EQ(q.AllowedResponses.rbegin()->Response, "G");
    EXPECT_EQ(q.GetResponseTypeIndex(), 0);

    _OptQuestion tf;
    tf.SetType(QT_TRUE_FALSE);
    tf.AllowedResponses.clear();
    tf.SetResponseTypeNumbers();  // the fixed set comes back
    EXPECT_EQ(tf.AllowedResponses.size(), 2u);
    _OptQuestion fib;
    fib.Type = QT_FILL_IN_THE_BLANK;
    fib.SetResponseTypeLetters();  // a fill-in question loses its set
    EXPECT_TRUE(fib.AllowedResponses.empty());
}

// With nullptr there is no list and the result is 0; otherwise the list is replaced with ten
// descriptions, "n: (keys)" for n from 1 to 10.
TEST(OptQuestion, ChoiceDescriptionsAndTexts) {
    _OptQuestion q;
    EXPECT_EQ(q.GetChoiceDescriptions(nullptr), 0);
    std::vector<std::string> list = {"old"};
    EXPECT_EQ(q.GetChoiceDescriptions(&list), 10);
    EXPECT_EQ(list.front(), "1: (A)");
    EXPECT_EQ(list.back(), "10: (A,B,C,D,E,F,G,H,I,J)");
    // The index is the set size minus one, 4 for five responses, and the display text is that
    // description.
    EXPECT_EQ(q.GetNumChoicesIndex(), 4);
    EXPECT_EQ(q.GetNumChoicesDisplayText(), "5: (A,B,C,D,E)");
    // Each line holds an element's Order and key.
    EXPECT_EQ(q.AllowedResponsesText(), "0 A\n1 B\n2 C\n3 D\n4 E\n");

    q.SetResponseTypeNumbers();
    q.GetChoiceDescriptions(&list);
    EXPECT_EQ(list.back(), "10: (1,2,3,4,5,6,7,8,9,0)");
    q.ResponseType = 5;
    // With an unknown response type the keys are empty, leaving only the commas.
    q.GetChoiceDescriptions(&list);
    EXPECT_EQ(list[2], "3: (,,)");

    q.BuildDefaultResponses(11);
    // Eleven responses give index 10, which has no description, hence empty text; an empty set
    // gives index 0.
    EXPECT_EQ(q.GetNumChoicesIndex(), 10);
    EXPECT_EQ(q.GetNumChoicesDisplayText(), "");
    q.AllowedResponses.clear();
    EXPECT_EQ(q.GetNumChoicesIndex(), 0);
    EXPECT_EQ(q.AllowedResponsesText(), "");

    // The fixed sets have a single description each and index 0; fill-in questions get an empty
    // list.
    _OptQuestion tf;
    tf.SetType(QT_TRUE_FALSE);
    EXPECT_EQ(tf.GetChoiceDescriptions(&list), 1);
    EXPECT_EQ(list, std::vector<std::string>{"2:  A = True   B = False"});
    EXPECT_EQ(tf.GetNumChoicesIndex(), 0);
    EXPECT_EQ(tf.GetNumChoicesDisplayText(), "2:  A = True   B = False");
    _OptQuestion yna;
    yna.SetType(QT_YES_NO_ABSTAIN);
    yna.GetChoiceDescriptions(&list);
    EXPECT_EQ(list, std::vector<std::string>{"3:  A = Yes    B = No   C = Abstain"});
    _OptQuestion fib;
    fib.SetType(QT_FILL_IN_THE_BLANK);
    EXPECT_EQ(fib.GetChoiceDescriptions(&list), 0);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(fib.GetNumChoicesDisplayText(), "");
}

// The Checked setter refuses 10000, while index 9 gives MCA_UNLIMITED.
TEST(OptQuestion, GeneratedAccessors) {
    _OptQuestion q;
    EXPECT_FALSE(q.SetMaxChangesChecked(10000));
    EXPECT_TRUE(q.SetMaxChangesByIndex(9));
    EXPECT_EQ(q.GetMaxChanges(), MCA_UNLIMITED);
    q.SetMaxChanges2();
    EXPECT_EQ(q.GetMaxChangesNumber(), 2);
    // The plain setter stores 42, which is no listed choice, so the index is -1 and the number 0.
    EXPECT_TRUE(q.SetMaxChanges(42));
    EXPECT_EQ(q.GetMaxChangesIndex(), -1);
    EXPECT_EQ(q.GetMaxChangesNumber(), 0);
    // The CSV layout is matched by its display text; CSV2 follows.
    EXPECT_TRUE(q.SetCsvLayoutFromDisplayText("Quest. #, ID, Key, Time"));
    EXPECT_EQ(q.GetCsvLayout(), CSV2);
    EXPECT_FALSE(q.SetCsvLayoutChecked(2));
    q.SetCsvLayoutCsv1();
    EXPECT_EQ(q.GetCsvLayoutIndex(), 0);
    q.SetUseConfidenceTrue();
    EXPECT_TRUE(q.GetUseConfidence());
    EXPECT_TRUE(q.SetLabel("L"));
    EXPECT_EQ(q.GetLabel(), "L");
    EXPECT_TRUE(q.SetNumChoices(7));
    EXPECT_EQ(q.GetNumChoices(), 7);
    EXPECT_EQ(q.AllowedResponses.size(), 5u);  // plain setters never rebuild
    // IsFillInTheBlank holds for both fill-in types, IsFillInTheBlankText only for the text kind.
    q.Type = QT_FILL_IN_THE_BLANK;
    EXPECT_EQ(q.GetType(), q.GetTypeValue());
    EXPECT_TRUE(q.IsTypeFillInTheBlank());
    EXPECT_TRUE(q.IsFillInTheBlankText());
    q.Type = QT_FILL_IN_THE_BLANK_NUMERIC;
    EXPECT_TRUE(q.IsFillInTheBlank());
    EXPECT_FALSE(q.IsFillInTheBlankText());
}

// Equality covers every field, the long names inside the set included; DefaultTolerance is
// compared with ==, so NaN makes a record unequal to itself.
TEST(OptQuestion, EqualityCopyAndAssign) {
    _OptQuestion a;
    _OptQuestion b;
    EXPECT_TRUE(a == b);
    b.NumChoices = 6;
    EXPECT_FALSE(a == b);
    b = a;
    b.CsvLayout = CSV2;
    EXPECT_FALSE(a == b);
    b = a;
    b.AllowedResponses = {{"A", "A", 0}, {"B", "B", 1}, {"C", "C", 2}, {"D", "D", 3},
                          {"E", "x", 4}};
    EXPECT_FALSE(a == b);
    a.DefaultTolerance = std::nan("");
    EXPECT_FALSE(a == a);

    _OptQuestion source;
    source.SetType(QT_YES_NO_ABSTAIN);
    source.Label = "label";
    source.NumChoices = 9;
    source.DefaultTolerance = 0.5;
    _OptQuestion copy(source);
    EXPECT_TRUE(copy == source);
    _OptQuestion target;
    _OptQuestion& base = target;
    // Assign returns the target through a reference, and assigning a record to itself keeps its
    // value.
    EXPECT_EQ(&base.Assign(source), &target);
    EXPECT_TRUE(target == source);
    EXPECT_EQ(&target.Assign(target), &target);
    EXPECT_TRUE(target == source);
}

// Fields changed from their defaults make a move that drops any of them show up as a changed
// value.
TEST(OptQuestion, MoveTakesEveryField) {
    _OptQuestion source;
    source.SetType(QT_YES_NO_ABSTAIN);
    source.Label = "label";
    source.Comment = "comment";
    source.NumChoices = 9;
    source.CsvLayout = CSV2;
    testmoves::ExpectMovesKeepValue(source);
}

TEST(OptQuestion, FreeFunctions) {
    double v = -1;
    // The number is read after leading blanks, and trailing text is ignored, so " 2.5e1xyz" gives
    // 25.
    EXPECT_TRUE(ParseNumber(v, " 2.5e1xyz", std::dec));
    EXPECT_EQ(v, 25.0);
    EXPECT_FALSE(ParseNumber(v, "x1", std::dec));
    EXPECT_FALSE(ParseNumber(v, "", std::dec));

    // Every call reads as a new C-locale stream would, whatever the calls
    // before it read or which manipulator they applied: the same result and
    // the same stored value (0 after a failure, the largest double after an
    // overflow).
    using Manipulator = std::ios_base& (*)(std::ios_base&);
    const struct {
        const char* text;
        Manipulator base;
    } calls[] = {
        {" 2.5e1xyz", std::dec}, {"12", std::noskipws}, {" 12", std::dec},   {"x1", std::dec},
        {"1e400", std::dec},     {"-1e400", std::dec},  {"1,5", std::dec},   {"1A", std::hex},
        {"17", std::oct},        {" 0x10", std::dec},   {"+.5", std::dec},   {".e1", std::dec},
        {"inf", std::dec},       {"-", std::dec},       {"", std::dec},      {"3.25", std::fixed},
        {"4", std::scientific},  {"\t6 ", std::dec},
    };
    // A new classic-locale stream reads each text as the reference; the result must equal its
    // success, and the stored doubles must match byte for byte.
    for (const auto& c : calls) {
        std::istringstream fresh(c.text);
        fresh.imbue(std::locale::classic());
        double expected = -7;
        fresh >> c.base >> expected;
        double got = -7;
        EXPECT_EQ(ParseNumber(got, c.text, c.base), !fresh.fail() && !fresh.bad()) << c.text;
        EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << c.text << ": " << got << " " << expected;
    }

    // LOW, MEDIUM and HIGH form a cycle in both directions; NA and any other value stay as they
    // are and have no letter or word.
    struct { int32_t level; const char* letter; const char* word; int32_t next, previous; } levels[] = {
        {LOW, "L", "Low", MEDIUM, HIGH},
        {MEDIUM, "M", "Medium", HIGH, LOW},
        {HIGH, "H", "High", LOW, MEDIUM},
        {NA, "", "", NA, NA},
        {-1, "", "", -1, -1},
        {7, "", "", 7, 7},
    };
    for (const auto& l : levels) {
        EXPECT_EQ(ConfidenceLetter(l.level), l.letter) << l.level;
        EXPECT_EQ(ConfidenceWord(l.level), l.word) << l.level;
        int32_t c = l.level;
        NextConfidence(c);
        EXPECT_EQ(c, l.next) << l.level;
        c = l.level;
        PreviousConfidence(c);
        EXPECT_EQ(c, l.previous) << l.level;
    }
}

// The bytes of a default record in the current form.
const std::string kDefaultRecord = Bytes({
    4, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0,
    0, 1, 0, 0, 0, 'A', 1, 0, 0, 0, 'A', 0, 0, 0, 0,
    0, 1, 0, 0, 0, 'B', 1, 0, 0, 0, 'B', 1, 0, 0, 0,
    0, 1, 0, 0, 0, 'C', 1, 0, 0, 0, 'C', 2, 0, 0, 0,
    0, 1, 0, 0, 0, 'D', 1, 0, 0, 0, 'D', 3, 0, 0, 0,
    0, 1, 0, 0, 0, 'E', 1, 0, 0, 0, 'E', 4, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0,
    0x7B, 0x14, 0xAE, 0x47, 0xE1, 0x7A, 0x94, 0x3F,
    0, 0, 0, 0, 0, 0});

TEST(OptQuestionBinary, DefaultRecordBytes) {
    ASSERT_EQ(kDefaultRecord.size(), 114u);
    EXPECT_EQ(testbytes::Written(_OptQuestion()), kDefaultRecord);
}

// The source differs from the defaults in every stored field and carries an extra response with
// Order 10.
TEST(OptQuestionBinary, RoundTripKeepsNumChoicesAndRefusesNewer) {
    _OptQuestion source;
    source.SetType(QT_YES_NO_ABSTAIN);
    source.MaxChanges = 9999;
    source.Label = "label";
    source.Comment = "comment";
    source.DefaultTolerance = 0.125;
    source.IncludeIRHisto = true;
    source.CsvLayout = CSV2;
    source.AllowedResponses.insert({"Q", "q", 10});
    const std::string stored = testbytes::Written(source);

    _OptQuestion start;
    start.NumChoices = 7;
    auto r = testbytes::ReadBoth(stored, start);
    ASSERT_TRUE(r.streamOk && r.fileOk);
    for (_OptQuestion* back : {&r.viaStream, &r.viaFile}) {
        // NumChoices is not stored, so the read keeps the target's 7; once it is copied over,
        // every other field equals the source.
        EXPECT_EQ(back->NumChoices, 7);  // not stored
        back->NumChoices = source.NumChoices;
        EXPECT_TRUE(*back == source);
    }

    std::string newer = stored;
    // A version byte of 5 is refused by both flavours, and the target keeps its value.
    newer[0] = 5;
    r = testbytes::ReadBoth(newer, source);
    EXPECT_FALSE(r.streamOk || r.fileOk);
    EXPECT_TRUE(r.viaStream == source);
    EXPECT_TRUE(r.viaFile == source);

    // Repeated Orders in a stored set keep the first element.
    std::string repeated = kDefaultRecord;
    repeated[13] = 2;            // count 2: elements A (Order 0) and B (Order 1)
    repeated[17 + 15 + 11] = 0;  // B's Order becomes 0
    repeated.erase(17 + 30, 45);
    r = testbytes::ReadBoth(repeated, source);
    // The stored set repeats Order 0, and only A, the first element, is kept.
    ASSERT_TRUE(r.streamOk && r.fileOk);
    EXPECT_EQ(r.viaStream.AllowedResponses, (rec::AllowedResponseSet{{"A", "A", 0}}));
    EXPECT_EQ(r.viaFile.AllowedResponses, (rec::AllowedResponseSet{{"A", "A", 0}}));
}

// The set is emptied only when its own element comes: a C file that ends
// among the scalars before it leaves the set as it was, while the stream
// flavour reads an empty set after the failure.
TEST(OptQuestionBinary, CutShortBeforeTheSetKeepsItInFileFlavour) {
    _OptQuestion start;
    // The true/false set is built, then Type is changed without a rebuild, so a set that was kept
    // shows as the true/false set, not a rebuilt one.
    start.SetType(QT_TRUE_FALSE);
    start.Type = QT_YES_NO_ABSTAIN;
    // Seven bytes are enough for Type, read as multiple choice, but end before the set.
    auto r = testbytes::ReadBoth(kDefaultRecord.substr(0, 7), start);
    EXPECT_FALSE(r.streamOk || r.fileOk);
    EXPECT_EQ(r.viaFile.Type, QT_MULTIPLE_CHOICE);
    EXPECT_EQ(r.viaFile.AllowedResponses, start.AllowedResponses);
    EXPECT_EQ(r.viaStream.Type, QT_MULTIPLE_CHOICE);
    EXPECT_TRUE(r.viaStream.AllowedResponses.empty());
}

}  // namespace
