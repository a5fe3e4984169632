/*
 * String and stream helpers for text data: reading lines and quoted tokens, splitting plain and
 * comma-separated lines, stripping characters, comparing without case, ordering numbered file
 * names, wrapping text, and formatting and parsing numbers. The stream readers share ReadyToRead
 * as their entry test, so a call on an exhausted stream fails instead of returning an empty
 * result, and Tokenize stops on that failure. The Any strippers repeat the single-character
 * strippers through StripPasses. In strutil, FindLeadingDecimal marks the span that
 * ParseLeadingDouble converts, and FormatNumber widens exponents with WidenExponent before
 * trimming them again.
 */
#include "strutil.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <locale>
#include <sstream>

namespace {

bool InSet(const std::string& set, char c) { return set.find(c) != std::string::npos; }

// Entry test shared by the stream readers: a failed stream is left as it is;
// a stream at its end gets failbit. Returns whether reading may go on.
bool ReadyToRead(std::istream& stream) {
    if (stream.fail()) return false;
    if (stream.eof()) {
        stream.setstate(std::ios::failbit);
        return false;
    }
    return true;
}

// One pass of the Any strippers: for every character of `set`, from the last
// to the first, applies `strip` to the text; returns how many characters went.
template <class Strip>
void StripPasses(std::string& text, const std::string& set, Strip strip) {
    int removed;
    // Passes repeat until one removes nothing, so the order of the set doesn't matter: "xyyx" with
    // the leading strip and set "xy" loses 'x' in the first pass ('y' is tried first and removes
    // 0), "yy" and then 'x' in the second, and the third removes nothing.
    do {
        removed = 0;
        for (std::size_t i = set.size(); i-- > 0;) removed += strip(text, set[i]);
    } while (removed != 0);
}

template <class Map>
std::string MapCopy(const std::string& text, Map map) {
    std::string out(text);
    for (char& c : out) c = map(c);
    return out;
}

}  // namespace

// A line ends at "\n", at "\r" or at "\r\n", which counts as one ending; the ending is consumed
// and not stored. If the text ends without an ending, the last get sets failbit as well as eofbit,
// so the returned stream tests false although line holds that text.
std::istream& GetLineAnyEnding(std::istream& stream, std::string& line) {
    if (!ReadyToRead(stream)) return stream;
    line.clear();
    char c;
    while (stream.get(c)) {
        if (c == '\r') {
            if (stream.peek() == '\n') continue;
            break;
        }
        if (c == '\n') break;
        line.push_back(c);
    }
    return stream;
}

// Reads up to the next delimiter outside quotes and consumes that delimiter; quotes stay in the
// token. A quote directly followed by another quote doesn't flip the quoted state. Example with
// ',' and '"': the input a"b,c" is one token, since its comma lies inside quotes.
std::istream& GetToken(std::istream& stream, std::string& token, const std::string& delimiters,
                       char quote) {
    if (!ReadyToRead(stream)) return stream;
    token.clear();
    bool inQuotes = false;
    for (;;) {
        bool complete = false;
        char c;
        if (stream.get(c)) {
            if (c == quote && stream.peek() != std::char_traits<char>::to_int_type(quote))
                inQuotes = !inQuotes;
            if (inQuotes || !InSet(delimiters, c))
                token.push_back(c);
            else
                complete = true;
        }
        // Peeking sets eofbit when the text ends right after this character, so the end is noticed
        // in this turn.
        stream.peek();
        if (complete) return stream;
        if (stream.eof()) {
            // Only eofbit remains, so this token counts as read; the next call fails in
            // ReadyToRead.
            stream.clear(std::ios::eofbit);
            return stream;
        }
    }
}

// Appends without clearing list. A delimiter just before the end leaves eofbit set, so no empty
// token follows it: "a," gives only "a", while ",a" gives "" and "a".
void Tokenize(const std::string& text, std::vector<std::string>& list,
              const std::string& delimiters, char quote) {
    if (text.empty()) return;
    std::istringstream in(text);
    std::string token;
    while (!GetToken(in, token, delimiters, quote).fail()) list.push_back(token);
}

// Returns 1 and leaves list unchanged for empty text, else 0. Appends one field more than there
// are separators: "a,,b" with "," gives "a", "" and "b".
int SplitAny(const std::string& text, std::vector<std::string>& list,
             const std::string& separators) {
    if (text.empty()) return 1;
    list.emplace_back();
    for (char c : text) {
        if (InSet(separators, c))
            list.emplace_back();
        else
            list.back().push_back(c);
    }
    return 0;
}

// Appends the fields to list. Returns -1 for an open quote, -2 for a line without text or
// separator, -3 for separators only (their empty fields still appended), else the size of the
// whole list. Example with ',' and trim on an empty list: a,"b,""c""" gives "a" and b,"c" and
// returns 2.
int ParseCsvLine(const std::string& line, std::vector<std::string>& list, char separator,
                 bool trim, bool keepQuotes) {
    auto isBlank = [separator](char c) { return c == ' ' || (c == '\t' && separator != '\t'); };
    auto dropTrailingBlanks = [&isBlank](std::string& s) {
        while (!s.empty() && isBlank(s.back())) s.pop_back();
    };
    std::string field;
    bool inQuotes = false, endedOnSeparator = false, sawSeparator = false, sawText = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == '"') {
            // With keepQuotes a quote is plain text and never opens quoting, so a separator
            // between quotes still splits.
            if (keepQuotes) {
                field.push_back(c);
                sawText = true;
            } else if (inQuotes) {
                // Inside quotes a doubled quote stands for one literal quote; a single one closes
                // the quoting.
                if (i + 1 < line.size() && line[i + 1] == '"') {
                    field.push_back('"');
                    sawText = true;
                    ++i;
                } else {
                    inQuotes = false;
                }
            } else {
                inQuotes = true;
            }
        } else if (isBlank(c)) {
            if (!(trim && field.empty())) field.push_back(c);
        } else if (c == separator) {
            endedOnSeparator = true;
            if (inQuotes) {
                field.push_back(c);
                sawText = true;
            } else {
                sawSeparator = true;
                if (trim) dropTrailingBlanks(field);
                list.push_back(field);
                field.clear();
            }
        } else if (c == '\r' || c == '\n') {
            break;
        } else {
            field.push_back(c);
            sawText = true;
            endedOnSeparator = false;
        }
    }
    // A field is kept when it has characters or the line ended on a separator, so "a," gives "a"
    // and "".
    if ((!field.empty() || endedOnSeparator) && sawText) {
        if (trim) dropTrailingBlanks(field);
        list.push_back(field);
    }
    if (inQuotes) return -1;
    if (sawText) return static_cast<int>(list.size());
    return sawSeparator ? -3 : -2;
}

// Each single-character strip returns how many characters it removed.
int StripLeading(std::string& text, char c) {
    std::size_t n = 0;
    while (n < text.size() && text[n] == c) ++n;
    text.erase(0, n);
    return static_cast<int>(n);
}

int StripTrailing(std::string& text, char c) {
    std::size_t n = 0;
    while (n < text.size() && text[text.size() - 1 - n] == c) ++n;
    text.resize(text.size() - n);
    return static_cast<int>(n);
}

// Trailing first: for a text made only of c, that strip takes everything and the count equals the
// length.
int StripBoth(std::string& text, char c) {
    int trailing = StripTrailing(text, c);
    return trailing + StripLeading(text, c);
}

// Each Any stripper returns 0 whatever was removed.
int StripLeadingAny(std::string& text, const std::string& set) {
    StripPasses(text, set, StripLeading);
    return 0;
}

int StripTrailingAny(std::string& text, const std::string& set) {
    StripPasses(text, set, StripTrailing);
    return 0;
}

int StripAny(std::string& text, const std::string& set) {
    StripPasses(text, set, StripBoth);
    return 0;
}

// Returns 1 for empty text, else 0 whether or not c occurred.
int RemoveChar(std::string& text, char c) {
    if (text.empty()) return 1;
    std::string kept;
    for (char x : text)
        if (x != c) kept.push_back(x);
    text.swap(kept);
    return 0;
}

std::string ToUpperCopy(const std::string& text) { return MapCopy(text, strutil::ToUpper); }

std::string ToLowerCopy(const std::string& text) { return MapCopy(text, strutil::ToLower); }

bool CharEqualNoCase(char a, char b) { return strutil::ToUpper(a) == strutil::ToUpper(b); }

bool CharLessNoCase(char a, char b) {
    // Compared as the byte values that toupper returns, so bytes of 0x80 and
    // up sort after ASCII.
    return static_cast<unsigned char>(strutil::ToUpper(a)) <
           static_cast<unsigned char>(strutil::ToUpper(b));
}

bool EqualNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!CharEqualNoCase(a[i], b[i])) return false;
    return true;
}

// The first position differing without case decides; if one is a prefix of the other, the shorter
// is less, so "ab" comes before "ABC".
bool LessNoCase(const std::string& a, const std::string& b) {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (CharLessNoCase(a[i], b[i])) return true;
        if (CharLessNoCase(b[i], a[i])) return false;
    }
    return a.size() < b.size();
}

// Fixed notation unless a nonzero value's magnitude is at least 10^power or at most 10^-digits.
// Example: 1234567 with digits 3 and power 6 prints "1.235e+06", widens to "1.235e+006", loses
// "+0" to give "1.235e06", and is cut to "1.23e06".
std::string FormatNumber(double value, int digits, double power) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    double magnitude = std::fabs(value);
    bool exponent = value != 0 && (magnitude >= std::pow(10.0, power) ||
                                   magnitude <= std::pow(10.0, -static_cast<double>(digits)));
    if (!exponent) {
        out.precision(digits);
        out << std::fixed << value;
        return out.str();
    }
    out.precision(digits == 0 ? 6 : digits);
    out << std::scientific << value;
    std::string text = out.str();
    strutil::WidenExponent(text);
    // One leading zero of the exponent goes, and so does a '+'.
    auto replaceFirst = [&text](const char* from, const char* to) {
        std::size_t at = text.find(from);
        if (at != std::string::npos) text.replace(at, std::char_traits<char>::length(from), to);
    };
    replaceFirst("e+0", "e");
    replaceFirst("e+", "e");
    replaceFirst("e-0", "e-");
    // The mantissa keeps digits - 1 fraction digits, cut rather than rounded.
    std::size_t dot = text.find('.');
    std::size_t e = text.find('e');
    if (dot != std::string::npos && e != std::string::npos && dot < e) {
        // With digits 0 or 1 the point goes as well, leaving a mantissa such as "1e06".
        std::size_t from = digits <= 1 ? dot : dot + static_cast<std::size_t>(digits);
        if (from < e) text.erase(from, e - from);
    }
    return text;
}

// Breaks a line once width characters are on it, preferring the last space written, which stays at
// the line's end; width 0 returns the text unchanged. Example with width 4: "ab cd" fills "ab c",
// then 'd' moves the write position back after the space, writes '\n' and rereads from 'c', giving
// "ab \ncd".
std::string WrapText(const std::string& text, unsigned width) {
    if (width == 0) return text;
    // The output behaves as a stream whose write position can move back:
    // writing there overwrites, and the text is everything ever written.
    std::string out;
    std::size_t pos = 0;
    auto put = [&out, &pos](char c) {
        if (pos < out.size())
            out[pos] = c;
        else
            out.push_back(c);
        ++pos;
    };
    unsigned count = 0;
    bool haveBreak = false;
    std::size_t breakOut = 0;  // output position just after the break space
    std::size_t breakIn = 0;   // input index of the break space
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (count < width) {
            put(c);
            ++count;
            if (c == ' ') {
                haveBreak = true;
                breakOut = pos;
                breakIn = i;
            } else if (c == '\n') {
                count = 0;
                haveBreak = false;
            }
        } else if (c == ' ') {
            put('\n');
            count = 0;
        } else if (!haveBreak) {
            put('\n');
            put(c);
            count = 0;
        } else {
            pos = breakOut;
            put('\n');
            haveBreak = false;
            count = 0;
            i = breakIn;  // the loop goes on after the break space
        }
    }
    return out;
}

namespace {

// A file name taken apart for FileNameLess.
struct NumberedName {
    std::string text;       // the base up to its last run of digits
    int32_t number = 0;     // that run of digits; 0 when there is none
    std::string extension;  // from the first '.' to the end; empty without '.'
};

// Example: "scan12b.tif" gives text "scan", number 12 and extension ".tif"; "a1.tar.gz" has
// extension ".tar.gz". A base without digits leaves text empty and number 0.
NumberedName SplitFileName(const std::string& name) {
    NumberedName n;
    std::size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    if (dot != std::string::npos) n.extension = name.substr(dot);
    std::size_t end = base.size();
    while (end > 0 && !strutil::IsDigit(base[end - 1])) --end;
    std::size_t start = end;
    while (start > 0 && strutil::IsDigit(base[start - 1])) --start;
    if (end > 0) {
        n.text = base.substr(0, start);
        n.number = strutil::ParseLeadingInt(base.substr(start, end - start));
    }
    return n;
}

}  // namespace

// When either the texts or the extensions match without case, only the numbers decide, so "b2.txt"
// comes before "a10.txt"; otherwise whole names compare byte by byte.
bool FileNameLess(const std::string& a, const std::string& b) {
    NumberedName na = SplitFileName(a), nb = SplitFileName(b);
    if (EqualNoCase(na.text, nb.text) || EqualNoCase(na.extension, nb.extension))
        return na.number < nb.number;
    return a < b;
}

namespace strutil {

namespace {

std::size_t SkipSpace(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) ++i;
    return i;
}

std::size_t SkipDigits(const std::string& text, std::size_t i) {
    while (i < text.size() && IsDigit(text[i])) ++i;
    return i;
}

}  // namespace

// Reads an optional sign and digits after IsSpace characters and saturates: "3000000000" and
// "2147483648" give 2147483647, while "-2147483648" is exact. With no digits, used gets 0 and the
// result is 0.
int32_t ParseLeadingInt(const std::string& text, std::size_t* used) {
    std::size_t i = SkipSpace(text);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::size_t first = i;
    // Accumulated as a negative magnitude, which reaches INT32_MIN exactly.
    int64_t value = 0;
    const int64_t limit = int64_t(std::numeric_limits<int32_t>::min());
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        // A value at the limit is no longer multiplied, so the int64 can't overflow however many
        // digits follow.
        if (value > limit) value = value * 10 - (text[i] - '0');
        if (value < limit) value = limit;
    }
    if (used) *used = i > first ? i : 0;
    if (i == first) return 0;
    if (!negative) value = value == limit ? std::numeric_limits<int32_t>::max() : -value;
    return static_cast<int32_t>(value);
}

// A digit is needed before or after the point, else end stays at begin. An exponent counts only
// with a digit, so "2e" and "2e+" span just "2".
DecimalSpan FindLeadingDecimal(const std::string& text) {
    DecimalSpan span;
    span.begin = span.end = SkipSpace(text);
    std::size_t i = span.begin;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t digitsFrom = i;
    i = SkipDigits(text, i);
    std::size_t digits = i - digitsFrom;
    if (i < text.size() && text[i] == '.') {
        std::size_t after = SkipDigits(text, i + 1);
        digits += after - (i + 1);
        i = after;
    }
    if (digits == 0) return span;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        if (j < text.size() && IsDigit(text[j])) i = SkipDigits(text, j);
    }
    span.end = i;
    return span;
}

// The sign is handled here because from_chars takes none; used indexes into text, leading blanks
// included.
double ParseLeadingDouble(const std::string& text, std::size_t* used) {
    const DecimalSpan span = FindLeadingDecimal(text);
    if (used) *used = span.empty() ? 0 : span.end;
    if (span.empty()) return 0;
    std::size_t number = span.begin;
    bool negative = false;
    if (text[number] == '+' || text[number] == '-') negative = text[number++] == '-';
    double value = 0;
    auto result = std::from_chars(text.data() + number, text.data() + span.end, value,
                                  std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // Beyond the double range: infinity when the number is large, zero
        // when it is tiny. Its decimal magnitude tells which.
        const std::size_t intEnd = SkipDigits(text, number);
        // Example: "123e400" has magnitude 2, plus 400, giving infinity; "0.001e-400" has
        // magnitude -3, the '.' counted in place of a zero, giving 0.
        const std::size_t e = text.find_first_of("eE", number);
        const int64_t exponent =
            e < span.end ? ParseLeadingInt(text.substr(e + 1, span.end - e - 1)) : 0;
        std::size_t firstNonZero = text.find_first_not_of("0.", number);
        int64_t magnitude;
        if (firstNonZero < intEnd)
            magnitude = int64_t(intEnd - firstNonZero) - 1;
        else
            magnitude = -int64_t(firstNonZero - intEnd);  // counts the '.'
        value = magnitude + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return negative ? -value : value;
}

// Pads exponent digits to three after any sign: "1e5" becomes "1e005"; without exponent digits
// nothing changes.
void WidenExponent(std::string& number) {
    std::size_t e = number.find_first_of("eE");
    if (e == std::string::npos) return;
    std::size_t digits = e + 1;
    if (digits < number.size() && (number[digits] == '+' || number[digits] == '-')) ++digits;
    std::size_t count = 0;
    while (digits + count < number.size() && IsDigit(number[digits + count])) ++count;
    if (count > 0 && count < 3) number.insert(digits, 3 - count, '0');
}

}  // namespace strutil
