// String utilities over 8-bit std::string text: reading lines and tokens from
// narrow streams, splitting (with a CSV line parser), stripping characters
// from the ends of a text, case conversion and case-insensitive comparison, a
// number formatter, a word wrapper and an ordering of numbered file names.
//
// Case folding is that of the C locale whatever the process locale: only the
// letters a to z and A to Z change. Splitting functions append to the list
// they are given and never clear it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

// Reads one line ending at LF, CRLF or a lone CR; the ending is consumed and
// not stored. A failed stream is returned untouched; a stream at its end gets
// failbit. A last line without an ending comes with eofbit and failbit set.
std::istream& GetLineAnyEnding(std::istream& stream, std::string& line);

// Reads one token ending at a character of `delimiters` (consumed, not
// stored). Inside `quote` characters delimiters are kept; quote characters
// stay in the token. At the end of the input the stream is left with eofbit
// alone, so the last token counts.
std::istream& GetToken(std::istream& stream, std::string& token, const std::string& delimiters,
                       char quote);

// Appends every token of `text` read by GetToken. "a,,b" gives a, "" and b;
// "a,b," gives a and b.
void Tokenize(const std::string& text, std::vector<std::string>& list,
              const std::string& delimiters, char quote);

// Appends the fields of `text` between characters of `separators`, n
// separators giving n + 1 fields. Returns 1 for an empty text (nothing
// appended), otherwise 0.
int SplitAny(const std::string& text, std::vector<std::string>& list,
             const std::string& separators);

// Appends the fields of a CSV line: fields at `separator`, '"' quoting with
// doubled quotes inside quotes (unless `keepQuotes`, which makes quotes plain
// text), leading and trailing blanks dropped when `trim` (a blank is a space,
// and a tab unless the tab is the separator); CR or LF ends the line.
// Returns the size of `list` afterwards, or -1 for an unterminated quote, -2
// for a line with neither text nor separator, -3 for separators without text.
int ParseCsvLine(const std::string& line, std::vector<std::string>& list, char separator,
                 bool trim, bool keepQuotes);

// Remove runs of `c` at the start, at the end, or both; return how many
// characters were removed.
int StripLeading(std::string& text, char c);
int StripTrailing(std::string& text, char c);
int StripBoth(std::string& text, char c);

// Remove every leading, trailing, or leading and trailing character that
// belongs to `set`. Return 0.
int StripLeadingAny(std::string& text, const std::string& set);
int StripTrailingAny(std::string& text, const std::string& set);
int StripAny(std::string& text, const std::string& set);

// Removes every occurrence of `c`. Returns 1 for an empty text, otherwise 0.
int RemoveChar(std::string& text, char c);

std::string ToUpperCopy(const std::string& text);
std::string ToLowerCopy(const std::string& text);

// Comparisons after upper-casing each character.
bool CharEqualNoCase(char a, char b);
bool CharLessNoCase(char a, char b);
bool EqualNoCase(const std::string& a, const std::string& b);
bool LessNoCase(const std::string& a, const std::string& b);

// Formats `value` with `digits` decimals, or in exponent notation when the
// value is not 0 and |value| >= 10^power or |value| <= 10^-digits. The
// exponent form keeps digits - 1 fraction digits (truncated) and an exponent
// of at least two digits without '+': (123456.0, 3, 5) gives "1.23e05",
// (0.0001, 2, 5) "1.0e-04", (3.14159, 2, 5) "3.14", (0.0, 2, 5) "0.00".
std::string FormatNumber(double value, int digits, double power);

// Breaks lines of `text` longer than `width` characters at their last space,
// or within a word that has no space before it on the line. Width 0 returns
// the text unchanged.
std::string WrapText(const std::string& text, unsigned width);

// Orders numbered file names: when the text before the last run of digits of
// the names (the part before the first '.') is equal ignoring case, or their
// extensions are, by that number (q2.xml before q10.xml); otherwise as plain
// strings. A name without '.' has an empty extension.
bool FileNameLess(const std::string& a, const std::string& b);

namespace strutil {

// The C library's atoi in the C locale, saturating instead of overflowing:
// skips leading white space (space, TAB, LF, VT, FF, CR), takes an optional
// sign and the longest run of decimal digits, and returns the value clamped
// to the int32 range; 0 when no digit follows. When `used` is given it
// receives the number of characters consumed (0 when no number was read), so
// a caller can tell "0" from no number at all.
int32_t ParseLeadingInt(const std::string& text, std::size_t* used = nullptr);

// The C library's atof in the C locale: skips leading white space, then takes
// the longest leading decimal number (optional sign, digits with an optional
// '.', an optional exponent e/E with optional sign and at least one digit).
// Returns 0 when there is none; a value beyond the double range becomes
// +-infinity, one below it +-0. Hexadecimal forms, "inf" and "nan" are not
// numbers here. `used` as for ParseLeadingInt.
double ParseLeadingDouble(const std::string& text, std::size_t* used = nullptr);

// Where the leading decimal number of `text` lies, after white space, in the
// grammar ParseLeadingDouble reads: [begin, end) holds its optional sign,
// digits with an optional '.', and an exponent when 'e'/'E' and its optional
// sign are followed by a digit ("3east" ends before the 'e'). begin == end
// when the text holds no number.
struct DecimalSpan {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool empty() const { return begin == end; }
};
DecimalSpan FindLeadingDecimal(const std::string& text);

// Widens the exponent of a number text in exponent notation ("1.5e+05",
// "2e-7") to at least three digits ("1.5e+005", "2e-007"). Texts without an
// exponent are left as they are.
void WidenExponent(std::string& number);

// The C locale's character classes and case mapping, independent of the
// process locale.
inline bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline char ToUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
inline char ToLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace strutil
