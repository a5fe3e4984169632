/*
 * Pins the string helpers through table tests. It covers reading lines and tokens from streams,
 * together with the stream state each read leaves. It also covers splitting and CSV parsing with
 * their return codes, stripping and removing characters, case folding and comparison limited to
 * ASCII, number formatting, lenient parsing of leading numbers, exponent widening, word wrapping
 * and numeric ordering of file names. Several tables seed the output vector with an "old" entry to
 * show that the functions append rather than replace. Each failing row prints its input so it
 * names itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "strutil.h"

namespace {

using Strings = std::vector<std::string>;

// --- reading lines and tokens -------------------------------------------------

// Reads lines the way callers do: until eofbit is set, using the line of the
// last round too.
Strings ReadAllLines(const std::string& input) {
    // The do/while always runs one round, so empty input still yields one empty line. The loop
    // ends on eofbit rather than on failure, so the line read in the round that hits the end is
    // kept.
    std::istringstream in(input);
    Strings lines;
    std::string line;
    do {
        GetLineAnyEnding(in, line);
        lines.push_back(line);
    } while (!in.eof());
    return lines;
}

// In "a\r\r\nb" the first CR is a lone line ending and the following CRLF ends an empty line: CRLF
// counts once, while a lone CR counts on its own.
TEST(GetLineAnyEnding, SplitsAtEveryLineEnding) {
    struct Case {
        std::string input;
        Strings lines;
    } cases[] = {
        {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
        {"a\r\r\nb", {"a", "", "b"}},
        {"a\n", {"a", ""}},   // the round that meets the end reads an empty line
        {"a\r", {"a"}},       // the lone CR's look-ahead meets the end
        {"", {""}},
        {"x\n\ny", {"x", "", "y"}},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadAllLines(c.input), c.lines) << c.input;
}

// The first read returns a good stream. The read that reaches the end without a line ending sets
// both eofbit and failbit.
TEST(GetLineAnyEnding, StreamStates) {
    std::istringstream in("a\nd");
    std::string line;
    EXPECT_TRUE(GetLineAnyEnding(in, line).good());
    EXPECT_EQ(line, "a");
    GetLineAnyEnding(in, line);
    EXPECT_EQ(line, "d");
    EXPECT_TRUE(in.eof());
    EXPECT_TRUE(in.fail());

    // A failed stream, or one at its end, leaves the line as it is.
    line = "kept";
    GetLineAnyEnding(in, line);
    EXPECT_EQ(line, "kept");
    // peek on an empty stream sets only eofbit, as the assert checks. A read from that state then
    // adds failbit without touching the line.
    std::istringstream atEnd("");
    atEnd.peek();
    ASSERT_EQ(atEnd.rdstate(), std::ios::eofbit);
    GetLineAnyEnding(atEnd, line);
    EXPECT_EQ(line, "kept");
    EXPECT_TRUE(atEnd.fail());
}

// Unlike GetLineAnyEnding, the last token leaves only eofbit set. Only the call after it fails,
// and that call leaves the token as it was.
TEST(GetToken, LastTokenLeavesOnlyEofbit) {
    std::istringstream in("ab;c");
    std::string token;
    EXPECT_TRUE(GetToken(in, token, ";", '"').good());
    EXPECT_EQ(token, "ab");
    GetToken(in, token, ";", '"');
    EXPECT_EQ(token, "c");
    EXPECT_EQ(in.rdstate(), std::ios::eofbit);
    token = "kept";
    GetToken(in, token, ";", '"');
    EXPECT_EQ(token, "kept");
    EXPECT_TRUE(in.fail());
}

// A trailing delimiter adds no empty token, yet a lone delimiter gives one empty token. Empty text
// adds nothing, and a set of delimiters splits at any of its characters.
TEST(Tokenize, Table) {
    struct Case {
        std::string text, delimiters;
        Strings tokens;
    } cases[] = {
        {"a,,b", ",", {"a", "", "b"}},
        {"a,b,", ",", {"a", "b"}},
        {"", ",", {}},
        {",", ",", {""}},
        {"a b;c", " ;", {"a", "b", "c"}},
        {"\"a,b\",c", ",", {"\"a,b\"", "c"}},  // quotes keep delimiters and stay
        // A doubled quote does not toggle at its first character, so here
        // the second quote opens a quoted run that reaches the end.
        {"x\"\"y,z", ",", {"x\"\"y,z"}},
    };
    for (const Case& c : cases) {
        Strings tokens{"old"};
        Tokenize(c.text, tokens, c.delimiters, '"');
        Strings expected{"old"};
        expected.insert(expected.end(), c.tokens.begin(), c.tokens.end());
        EXPECT_EQ(tokens, expected) << c.text;
    }
}

// --- splitting ------------------------------------------------------------------

TEST(SplitAny, Table) {
    // SplitAny returns 1 only for empty text and then adds nothing. Otherwise it returns 0 and
    // every separator yields a field, so "," gives two empty fields. An empty separator set gives
    // the whole text as one field.
    struct Case {
        std::string text, separators;
        int result;
        Strings fields;
    } cases[] = {
        {"", ",", 1, {}},
        {"a,b", ",", 0, {"a", "b"}},
        {",", ",", 0, {"", ""}},
        {"a;b,,c", ",;", 0, {"a", "b", "", "c"}},
        {"\"a,b\"", ",", 0, {"\"a", "b\""}},  // no quoting
        {"abc", "", 0, {"abc"}},
    };
    for (const Case& c : cases) {
        Strings fields{"old"};
        EXPECT_EQ(SplitAny(c.text, fields, c.separators), c.result) << c.text;
        Strings expected{"old"};
        expected.insert(expected.end(), c.fields.begin(), c.fields.end());
        EXPECT_EQ(fields, expected) << c.text;
    }
}

// The result is the field count on success. It is -1 for an unclosed quote, keeping any text read
// so far, and -2 for a line with no content, including an empty quoted field. It is -3 for lines
// made only of separators and blanks. Parsing stops at CR or LF, and keepQuotes turns off quote
// handling, so the comma inside splits the field.
TEST(ParseCsvLine, Table) {
    struct Case {
        std::string line;
        char separator;
        bool trim, keepQuotes;
        int result;
        Strings fields;
    } cases[] = {
        {"a, b ,c", ',', true, false, 3, {"a", "b", "c"}},
        {"a, b ,c", ',', false, false, 3, {"a", " b ", "c"}},
        {",,", ',', true, false, -3, {"", ""}},
        {"  ,  ", ',', true, false, -3, {""}},
        {"", ',', true, false, -2, {}},
        {"   ", ',', true, false, -2, {}},
        {"\"abc", ',', true, false, -1, {"abc"}},
        {"\"", ',', true, false, -1, {}},
        {"\"\"", ',', true, false, -2, {}},
        {"\"a,b\",c", ',', true, false, 2, {"a,b", "c"}},
        {"\"say \"\"hi\"\"\"", ',', true, false, 1, {"say \"hi\""}},
        {"\"  x\"", ',', true, false, 1, {"x"}},  // leading blanks go inside quotes too
        {"\"a,b\"", ',', true, true, 2, {"\"a", "b\""}},
        {"a,", ',', true, false, 2, {"a", ""}},
        {"a,b\r\nc", ',', true, false, 2, {"a", "b"}},
        {"a\nb,c", ',', true, false, 1, {"a"}},
        {"a\t b \tc", '\t', true, false, 3, {"a", "b", "c"}},
        {"\ta,b\t", ',', true, false, 2, {"a", "b"}},
        {"a;b,c", ';', true, false, 2, {"a", "b,c"}},
    };
    for (const Case& c : cases) {
        Strings fields;
        EXPECT_EQ(ParseCsvLine(c.line, fields, c.separator, c.trim, c.keepQuotes), c.result)
            << c.line;
        EXPECT_EQ(fields, c.fields) << c.line;
    }
}

// The count covers the whole list: one earlier entry plus two parsed fields gives 3.
TEST(ParseCsvLine, AppendsAndCountsTheWholeList) {
    Strings fields{"earlier"};
    EXPECT_EQ(ParseCsvLine("x,y", fields, ',', true, false), 3);
    EXPECT_EQ(fields, (Strings{"earlier", "x", "y"}));
}

// --- stripping and removing -----------------------------------------------------

TEST(Strip, SingleCharacter) {
    // Each single-character strip returns how many characters it removed: "xxabx" loses 2 at the
    // front, 1 at the back and 3 from both ends.
    struct Case {
        int (*strip)(std::string&, char);
        std::string text;
        std::string result;
        int removed;
    } cases[] = {
        {StripLeading, "xxabx", "abx", 2},  {StripTrailing, "xxabx", "xxab", 1},
        {StripBoth, "xxabx", "ab", 3},      {StripBoth, "xxx", "", 3},
        {StripLeading, "", "", 0},          {StripTrailing, "abc", "abc", 0},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(c.strip(text, 'x'), c.removed) << c.text;
        EXPECT_EQ(text, c.result) << c.text;
    }
}

// The set versions always return 0, whatever they remove. Characters of the set inside the text
// stay ("a+-b"), and an empty set removes nothing.
TEST(Strip, AnyOfASet) {
    struct Case {
        int (*strip)(std::string&, const std::string&);
        std::string text, set, result;
    } cases[] = {
        {StripAny, "--ab--", "-", "ab"},
        {StripAny, "-", "-", ""},
        {StripAny, "-+a+-b-+", "+-", "a+-b"},
        {StripAny, "abc", "", "abc"},
        {StripLeadingAny, "+-+a-", "+-", "a-"},
        {StripTrailingAny, "-a-+-", "+-", "-a"},
        {StripTrailingAny, " \t x \t\t ", " \t", " \t x"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(c.strip(text, c.set), 0) << c.text;
        EXPECT_EQ(text, c.result) << c.text;
    }
}

// RemoveChar returns 1 only for empty text, and 0 otherwise even when nothing matched. It also
// removes NUL bytes, because the string carries its own length.
TEST(RemoveChar, Table) {
    struct Case {
        std::string text;
        char c;
        int result;
        std::string after;
    } cases[] = {
        {"", ' ', 1, ""},
        {"a b c", ' ', 0, "abc"},
        {"aaa", 'a', 0, ""},
        {"abc", 'x', 0, "abc"},
        {std::string("a\0b", 3), '\0', 0, "ab"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(RemoveChar(text, c.c), c.result) << c.text;
        EXPECT_EQ(text, c.after) << c.text;
    }
}

// --- case -------------------------------------------------------------------------

TEST(Case, OnlyAsciiLettersChange) {
    // Bytes from 0x80 up pass through both conversions unchanged.
    EXPECT_EQ(ToUpperCopy("abc XYZ 09_\xe9\xff"), "ABC XYZ 09_\xe9\xff");
    EXPECT_EQ(ToLowerCopy("ABC xyz 09_\xc9\x80"), "abc xyz 09_\xc9\x80");
    EXPECT_EQ(ToUpperCopy(""), "");
}

TEST(Case, Comparisons) {
    EXPECT_TRUE(CharEqualNoCase('a', 'A'));
    // Bytes above ASCII are not folded, so 0xE9 and 0xC9 count as different letters.
    EXPECT_FALSE(CharEqualNoCase('\xe9', '\xc9'));
    EXPECT_TRUE(CharLessNoCase('a', 'B'));
    EXPECT_FALSE(CharLessNoCase('B', 'a'));
    EXPECT_FALSE(CharLessNoCase('a', 'A'));
    // Bytes of 0x80 and up compare as the unsigned values toupper returns.
    EXPECT_TRUE(CharLessNoCase('z', '\xe9'));
    EXPECT_FALSE(CharLessNoCase('\xe9', 'z'));

    // LessNoCase orders text letter by letter without regard to case. The first differing letter
    // decides regardless of length ("b" is not less than "Aaa"), and a prefix sorts first ("abc"
    // before "abcd").
    struct Case {
        std::string a, b;
        bool equal, less;
    } cases[] = {
        {"Abc", "aBC", true, false},  {"abc", "abcd", false, true},
        {"abcd", "ABC", false, false}, {"abc", "ABD", false, true},
        {"b", "Aaa", false, false},    {"", "", true, false},
        {"", "a", false, true},        {"a\xe9", "A\xe9", true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EqualNoCase(c.a, c.b), c.equal) << c.a << " " << c.b;
        EXPECT_EQ(LessNoCase(c.a, c.b), c.less) << c.a << " " << c.b;
    }
}

// --- numbers ------------------------------------------------------------------------

TEST(FormatNumber, Table) {
    // Fixed form shows `digits` decimals. Exponent form is chosen when the magnitude reaches
    // 10^power or when it is nonzero and at most 10^-digits. It then shows `digits` significant
    // digits, cut rather than rounded, with an exponent of at least two digits. For example,
    // 123456 with digits 3 and power 5 is at least 1e5, so 1.23456 is cut to 1.23 and written
    // 1.23e05.
    struct Case {
        double value;
        int digits;
        double power;
        std::string text;
    } cases[] = {
        {123456.0, 3, 5, "1.23e05"},
        {0.0001, 2, 5, "1.0e-04"},
        {3.14159, 2, 5, "3.14"},
        {0.0, 2, 5, "0.00"},
        {-123456.0, 3, 5, "-1.23e05"},
        {199900.0, 3, 5, "1.99e05"},  // the mantissa is cut, not rounded
        {100000.0, 2, 5, "1.0e05"},
        {99999.99, 2, 5, "99999.99"},
        {0.01, 2, 5, "1.0e-02"},      // at 10^-digits
        {0.011, 2, 5, "0.01"},
        {1.5e10, 3, 5, "1.50e10"},
        {1e300, 3, 5, "1.00e300"},
        {1e-300, 2, 5, "1.0e-300"},
        {123456.0, 0, 5, "1e05"},     // precision 6, then no fraction
        {123456.0, 1, 5, "1e05"},
        {3.0, 0, 5, "3"},
        {-0.5, 2, 5, "-0.50"},
        {2.5, 2, 0, "2.5e00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatNumber(c.value, c.digits, c.power), c.text)
            << c.value << " " << c.digits << " " << c.power;
}

// Only the C whitespace characters are skipped, not byte 0xA0. An optional sign must be followed
// directly by a digit, or the result is 0 with nothing used. Values out of range saturate to the
// int32_t limits, while every digit still counts as used.
TEST(ParseLeadingInt, ReadsAsAtoiAndSaturates) {
    const int32_t max = std::numeric_limits<int32_t>::max();
    const int32_t min = std::numeric_limits<int32_t>::min();
    struct Case {
        std::string text;
        int32_t value;
        std::size_t used;
    } cases[] = {
        {"", 0, 0},
        {"42", 42, 2},
        {"  42abc", 42, 4},
        {"\t\n\v\f\r 7", 7, 7},
        {"-17", -17, 3},
        {"+5", 5, 2},
        {"3east", 3, 1},
        {"0", 0, 1},
        {"abc", 0, 0},
        {"-", 0, 0},
        {" - 5", 0, 0},
        {"\xa0" "7", 0, 0},
        {"2147483647", max, 10},
        {"2147483648", max, 10},
        {"-2147483648", min, 11},
        {"-2147483649", min, 11},
        {"99999999999999999999999", max, 23},
        {"-99999999999999999999999", min, 24},
        {"0000000000000000000012", 12, 22},
    };
    for (const Case& c : cases) {
        // `used` starts at 99, so a call that never writes it fails even on the rows that expect
        // 0.
        std::size_t used = 99;
        EXPECT_EQ(strutil::ParseLeadingInt(c.text, &used), c.value) << c.text;
        EXPECT_EQ(used, c.used) << c.text;
    }
}

// Only decimal text is read: "0x1A" stops after the 0, and "inf" and "nan" read nothing. An
// exponent counts only if digits follow the 'e' and its optional sign. Overflow gives an infinity
// and underflow gives 0, and in both cases the whole number counts as used. Mantissa and exponent
// are combined, so 1e-7 times 1e310 gives 1e303 rather than an infinity.
TEST(ParseLeadingDouble, ReadsAsAtof) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::string text;
        double value;
        std::size_t used;
    } cases[] = {
        {"", 0, 0},
        {"1.5", 1.5, 3},
        {"  -2.5e3x", -2500, 8},
        {"3east", 3, 1},
        {".5", 0.5, 2},
        {"5.", 5, 2},
        {".", 0, 0},
        {"-.e5", 0, 0},
        {"1e", 1, 1},
        {"1e+", 1, 1},
        {"1e 5", 1, 1},
        {"1e-2", 0.01, 4},
        {"1E2", 100, 3},
        {"+7", 7, 2},
        {"0.1", 0.1, 3},
        {"0x1A", 0, 1},
        {"inf", 0, 0},
        {"nan", 0, 0},
        {"1e999", inf, 5},
        {"-1e999", -inf, 6},
        {"1e99999999999", inf, 13},
        {"1e-999", 0, 6},
        {"100000e-999", 0, 11},
        {"0.0000001e310", 1e303, 13},
        {"0.0001e-330", 0, 11},
    };
    for (const Case& c : cases) {
        std::size_t used = 99;
        EXPECT_EQ(strutil::ParseLeadingDouble(c.text, &used), c.value) << c.text;
        EXPECT_EQ(used, c.used) << c.text;
    }
    // The sign of zero survives, both for "-0" and for a negative value that underflows.
    EXPECT_TRUE(std::signbit(strutil::ParseLeadingDouble("-0")));
    EXPECT_TRUE(std::signbit(strutil::ParseLeadingDouble("-1e-999")));
}

// Exponents shorter than three digits are padded with zeros after any sign, and 'E' works like
// 'e'. Three-digit exponents and text without an exponent are left unchanged.
TEST(WidenExponent, Table) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"1.5e+05", "1.5e+005"}, {"2e-7", "2e-007"}, {"1e+123", "1e+123"},
        {"3.14", "3.14"},        {"1E5", "1E005"},  {"-1.23457e+06", "-1.23457e+006"},
    };
    for (const Case& c : cases) {
        std::string text = c.in;
        strutil::WidenExponent(text);
        EXPECT_EQ(text, c.out);
    }
}

// --- wrapping and file names ------------------------------------------------------------

TEST(WrapText, Table) {
    // Width 0 turns wrapping off. A line broken at a space keeps that space at its end, and a
    // newline already in the text starts a new count, so "cdef" after it is cut after three
    // characters.
    struct Case {
        std::string text;
        unsigned width;
        std::string wrapped;
    } cases[] = {
        {"hello world", 0, "hello world"},
        {"hello world", 5, "hello\nworld"},
        {"ab cd ef", 4, "ab \ncd \nef"},
        {"short", 10, "short"},
        {"abcdefgh", 3, "abc\ndefg\nh"},  // a word without a space before it
        {"ab\ncdef", 3, "ab\ncde\nf"},
        // The space that ended a full line stays the break point of the next
        // one, so the next overlong word goes back to it.
        {"ab c defgh", 4, "ab \nc \ndefg\nh"},
    };
    for (const Case& c : cases) EXPECT_EQ(WrapText(c.text, c.width), c.wrapped) << c.text;
}

// When both names share an extension, case ignored, the numbers before it decide, so q2 comes
// before q10. With different extensions the names compare as plain strings. Names without digits
// are never less than one another, and a very long number still sorts after 1.
TEST(FileNameLess, Table) {
    struct Case {
        std::string a, b;
        bool less;
    } cases[] = {
        {"q2.xml", "q10.xml", true},
        {"q10.xml", "q2.xml", false},
        {"Q2.XML", "q10.xml", true},
        {"b2.xml", "a10.xml", true},     // same extension: by number
        {"a10.txt", "b2.xml", true},     // nothing shared: as plain strings
        {"b2.xml", "a10.txt", false},
        {"q2a.xml", "q10b.xml", true},   // after the last digits is ignored
        {"q2.tar.gz", "q10.tar.gz", true},
        {"q2", "q10", true},             // no '.'
        {"abc", "abd", false},
        {"abd", "abc", false},
        {"q99999999999.xml", "q1.xml", false},
        {"q1.xml", "q99999999999.xml", true},
    };
    for (const Case& c : cases) EXPECT_EQ(FileNameLess(c.a, c.b), c.less) << c.a << " " << c.b;
}

}  // namespace
