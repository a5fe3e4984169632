// The string utilities that read outside text: ParseCsvLine, the number
// scanners ParseLeadingInt and ParseLeadingDouble, the splitters and the file
// name ordering. The first byte picks the routine (kRoutines below).
//
// The number scanners must agree with the C library (strtoll, strtod) as
// their contract describes it: an int saturates at the int32 range, hex
// forms, "inf" and "nan" are not numbers, and `used` counts what the C
// library consumed.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "strutil.h"

namespace {

void LeadingInt(const std::string& text) {
    std::size_t used = 99;
    const int32_t value = strutil::ParseLeadingInt(text, &used);
    const std::string c = text.substr(0, text.find('\0'));
    char* end = nullptr;
    errno = 0;
    long long expected = std::strtoll(c.c_str(), &end, 10);
    if (expected > INT32_MAX) expected = INT32_MAX;
    if (expected < INT32_MIN) expected = INT32_MIN;
    QX_FUZZ_CHECK(value == expected);
    QX_FUZZ_CHECK(used == static_cast<std::size_t>(end - c.c_str()));
}

void LeadingDouble(const std::string& text) {
    std::size_t used = 99;
    const double value = strutil::ParseLeadingDouble(text, &used);
    const std::string c = fuzz::DecimalCharacters(text);
    char* end = nullptr;
    const double expected = std::strtod(c.c_str(), &end);
    QX_FUZZ_CHECK(std::memcmp(&value, &expected, sizeof value) == 0);
    QX_FUZZ_CHECK(used == static_cast<std::size_t>(end - c.c_str()));
    const strutil::DecimalSpan span = strutil::FindLeadingDecimal(text);
    QX_FUZZ_CHECK(span.empty() ? used == 0 : used == span.end);
}

// The byte after the selector picks the separator (one a caller would use)
// and the two switches.
void CsvLine(const std::string& input) {
    if (input.empty()) return;
    static const char kSeparators[] = ",;\t| ";
    const unsigned char options = static_cast<unsigned char>(input[0]);
    const char separator = kSeparators[(options & 0x3F) % (sizeof kSeparators - 1)];
    const bool trim = options & 0x40, keepQuotes = options & 0x80;
    const std::string line = input.substr(1);
    std::vector<std::string> list{"before"};
    const int result = ParseCsvLine(line, list, separator, trim, keepQuotes);
    QX_FUZZ_CHECK(result >= -3 && !list.empty() && list[0] == "before");
    if (result >= 0) QX_FUZZ_CHECK(static_cast<std::size_t>(result) == list.size());
    if (result == -2) QX_FUZZ_CHECK(list.size() == 1);
    for (std::size_t i = 1; i < list.size(); ++i) {
        QX_FUZZ_CHECK(list[i].find_first_of("\r\n") == std::string::npos);
        if (trim && !list[i].empty()) QX_FUZZ_CHECK(list[i].front() != ' ' && list[i].back() != ' ');
    }
}

// The byte after the selector splits the rest into two names.
void Splitters(const std::string& input) {
    if (input.empty()) return;
    const std::string text = input.substr(1);
    std::vector<std::string> tokens{"before"}, fields{"before"};
    Tokenize(text, tokens, ",;", '"');
    QX_FUZZ_CHECK(tokens[0] == "before");
    const int empty = SplitAny(text, fields, ",;");
    QX_FUZZ_CHECK(fields[0] == "before");
    QX_FUZZ_CHECK(empty == (text.empty() ? 1 : 0));
    if (!text.empty()) {
        std::size_t separators = 0;
        for (char c : text) separators += c == ',' || c == ';';
        QX_FUZZ_CHECK(fields.size() == separators + 2);
    }
    std::istringstream in(text);
    std::string line;
    while (GetLineAnyEnding(in, line)) QX_FUZZ_CHECK(line.find_first_of("\r\n") == std::string::npos);

    const std::size_t cut = static_cast<unsigned char>(input[0]) % (text.size() + 1);
    const std::string a = text.substr(0, cut), b = text.substr(cut);
    QX_FUZZ_CHECK(!FileNameLess(a, a));
    QX_FUZZ_CHECK(!(FileNameLess(a, b) && FileNameLess(b, a)));
}

// Seeds: the short pieces of the source tree's text files under every entry.
const fuzz::Entry kRoutines[] = {
    {LeadingInt, fuzz::SeedWithPieces},
    {LeadingDouble, fuzz::SeedWithPieces},
    {CsvLine, fuzz::SeedWithPieces},
    {Splitters, fuzz::SeedWithPieces},
};

}  // namespace

QX_FUZZ_SELECTOR_TARGET(kRoutines)
