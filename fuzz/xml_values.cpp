// The XML value parsers (XmlParseValue for every value type, the attribute
// readers) and the narrowing of text under them. The first byte picks the
// parser (kParsers below).
//
// Each parser must agree with the C library on the narrowed text, as the
// contract describes it: the target is set only when the text begins (after
// white space) with a decimal number of the type that fits it, integers by
// strtoll, floating values by strtof/strtod (no hex form, "inf" or "nan";
// an overflow, or an underflow to zero, does not fit); a bool takes only 0
// and 1, an unsigned no negative number.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>

#include "fuzz_support.h"
#include "strutil.h"
#include "xmlvalue.h"

namespace {

// What the C library makes of the text: whether it read a number that fits
// [min, max], and its value.
template <class T>
bool IntegerFits(const std::string& text, long long min, long long max, T& value) {
    const std::string c = fuzz::DecimalCharacters(text);
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(c.c_str(), &end, 10);
    if (end == c.c_str() || errno == ERANGE || v < min || v > max) return false;
    value = static_cast<T>(v);
    return true;
}

template <class T>
bool FloatingFits(const std::string& text, T& value) {
    const std::string c = fuzz::DecimalCharacters(text);
    char* end = nullptr;
    errno = 0;
    T v;
    if constexpr (std::is_same_v<T, float>)
        v = std::strtof(c.c_str(), &end);
    else
        v = std::strtod(c.c_str(), &end);
    if (end == c.c_str() || (errno == ERANGE && (std::isinf(v) || v == 0))) return false;
    value = v;
    return true;
}

template <class T>
bool SameBits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Parses into a target holding a marker value and compares with the C library.
template <class T>
void Parse(const XmlString& text) {
    const std::string narrow = XmlNarrow(text);
    const T marker = static_cast<T>(7);
    T target = marker, expected = marker;
    XmlParseValue(text, target);
    if constexpr (std::is_same_v<T, bool>) {
        long v = 0;
        if (IntegerFits(narrow, std::numeric_limits<long>::min(), std::numeric_limits<long>::max(), v) &&
            (v == 0 || v == 1))
            expected = v == 1;
    } else if constexpr (std::is_floating_point_v<T>) {
        FloatingFits(narrow, expected);
    } else if constexpr (std::is_unsigned_v<T>) {
        IntegerFits(narrow, 0, std::numeric_limits<T>::max(), expected);
        // "-0" is no negative number.
        T zero = 0;
        if (IntegerFits(narrow, -1, 0, zero) && zero == 0) expected = 0;
    } else {
        IntegerFits(narrow, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), expected);
    }
    QX_FUZZ_CHECK(SameBits(target, expected));
}

// The attribute readers over an attribute holding the text.
void Attributes(const XmlString& text) {
    XmlAttributeSet set;
    XmlSetAttribute(set, XmlString(), u"v", text);
    QX_FUZZ_CHECK(XmlGetAttribute(set, std::string("v")) == text);
    const std::string narrow = XmlNarrow(text);
    int i = 7, expectedInt = 7;
    const bool intFits =
        IntegerFits(narrow, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), expectedInt);
    QX_FUZZ_CHECK(XmlGetIntAttribute(set, "v", i) == intFits && i == expectedInt);
    unsigned u = 7, expectedUnsigned = 7;
    XmlParseValue(text, expectedUnsigned);
    XmlGetUnsignedAttribute(set, "v", u);
    QX_FUZZ_CHECK(u == expectedUnsigned);
}

// Text as UTF-16LE code units: narrowing keeps every byte-sized character,
// writes the others as references and drops nothing.
void Narrowing(const std::string& bytes) {
    XmlString text;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        text.push_back(static_cast<XmlChar>(static_cast<unsigned char>(bytes[i]) |
                                            (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    const std::string narrow = XmlNarrow(text);
    QX_FUZZ_CHECK(narrow.size() >= text.size());
    QX_FUZZ_CHECK(XmlNarrow(XmlWiden(narrow)) == narrow);
    Attributes(text);
}

template <void (*P)(const XmlString&)>
void Widened(const std::string& bytes) {
    P(XmlWiden(bytes));
}

// The value parsers and attribute readers take the bytes as characters 0
// to 255; Narrowing takes them as UTF-16LE. Seeds: the short pieces of the
// source tree's text files under every entry.
const fuzz::Entry kParsers[] = {
    {Widened<Parse<int>>, fuzz::SeedWithPieces},   {Widened<Parse<long>>, fuzz::SeedWithPieces},
    {Widened<Parse<unsigned int>>, fuzz::SeedWithPieces}, {Widened<Parse<float>>, fuzz::SeedWithPieces},
    {Widened<Parse<double>>, fuzz::SeedWithPieces}, {Widened<Parse<bool>>, fuzz::SeedWithPieces},
    {Widened<Attributes>, fuzz::SeedWithPieces},   {Narrowing, fuzz::SeedWithPieces},
};

}  // namespace

QX_FUZZ_SELECTOR_TARGET(kParsers)
