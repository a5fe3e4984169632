/*
 * Converts between typed values and the text of XML elements and attributes, built on the stream
 * functions. Writing formats numbers, widens the result byte by byte to 16-bit text and writes it
 * escaped. Reading narrows 16-bit text to 8-bit and scans it with scanners that do not depend on
 * the locale. A value that does not scan or does not fit leaves the target unchanged, so the
 * caller's prior value stands. Tag-name reading, child-element search and attachments named by
 * element content sit on the same calls.
 */
#include "xmlvalue.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <system_error>

#include "strutil.h"

namespace {

// --- C-locale number text ---------------------------------------------------------

using strutil::IsDigit;
using strutil::IsSpace;

// Reads an optionally signed decimal integer at the start of `text` (after
// white space). False when there is none or it lies outside [min, max].
bool ScanInteger(const std::string& text, long long min, long long max, long long& out) {
    // Only the leading digits count, and anything after them is ignored: " 42px" reads as 42.
    std::size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i >= text.size() || !IsDigit(text[i])) return false;
    // Accumulate the magnitude, refusing anything beyond the range.
    const unsigned long long limit =
        negative ? static_cast<unsigned long long>(-(min + 1)) + 1 : static_cast<unsigned long long>(max);
    unsigned long long magnitude = 0;
    bool overflow = false;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        unsigned digit = static_cast<unsigned>(text[i] - '0');
        // This tests magnitude * 10 + digit <= limit without overflowing. With a limit of 127,
        // "128" fails because 12 > (127 - 8) / 10 = 11, while "127" passes because 12 <= 12. The
        // digits after an overflow are still consumed.
        if (magnitude > (limit - digit) / 10)
            overflow = true;
        else
            magnitude = magnitude * 10 + digit;
    }
    if (overflow) return false;
    // Negating magnitude - 1 and then subtracting one reaches the minimum of long long without
    // overflow. Zero is handled apart because magnitude - 1 would wrap.
    if (negative)
        out = magnitude == 0 ? 0 : -static_cast<long long>(magnitude - 1) - 1;
    else
        out = static_cast<long long>(magnitude);
    return true;
}

// Reads a decimal number with optional sign, fraction and exponent at the
// start of `text` (after white space), in the grammar of the C-locale number
// scanner ("3east" is 3). False when there is none or it lies outside the
// range of F.
template <class F>
bool ScanFloating(const std::string& text, F& out) {
    const strutil::DecimalSpan span = strutil::FindLeadingDecimal(text);
    if (span.empty()) return false;
    std::size_t number = span.begin;
    bool negative = false;
    if (text[number] == '+' || text[number] == '-') negative = text[number++] == '-';
    F value{};
    // The span's sign is removed first because from_chars refuses a leading '+'. The conversion
    // must consume exactly the span. An out-of-range value is an error, so it returns false and
    // the caller's target is kept.
    auto result = std::from_chars(text.data() + number, text.data() + span.end, value, std::chars_format::general);
    if (result.ec != std::errc() || result.ptr != text.data() + span.end) return false;
    // The sign is applied after conversion, so "-0" gives negative zero.
    out = negative ? -value : value;
    return true;
}

template <class T>
void ParseInteger(const XmlString& text, T& target) {
    long long v = 0;
    if (ScanInteger(XmlNarrow(text), std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), v))
        target = static_cast<T>(v);
}

// An unsigned number: as an integer, but a negative one does not fit.
bool ScanUnsigned(const std::string& text, unsigned int& target) {
    long long v = 0;
    // The minimum keeps negative text scannable so it is refused here rather than as an overflow.
    // "-0" scans as 0 and is accepted, while "4294967296" exceeds the maximum and fails.
    if (!ScanInteger(text, std::numeric_limits<long long>::min() + 1, std::numeric_limits<unsigned int>::max(), v) ||
        v < 0)
        return false;
    target = static_cast<unsigned int>(v);
    return true;
}

// "%.6g" with the exponent written as a sign and at least three digits.
std::string FormatFloating(double value) {
    char buf[64];
    // to_chars writes at least two exponent digits. Padding makes 1000000, written as "1e+06",
    // into "1e+006", while 100000 stays "100000".
    auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6);
    std::string text(buf, result.ptr);
    std::size_t e = text.find('e');
    if (e != std::string::npos && e + 2 <= text.size()) {
        std::size_t digits = text.size() - (e + 2);
        if (digits < 3) text.insert(e + 2, 3 - digits, '0');
    }
    return text;
}

// '&', '<' and ']' as references so no markup or CDATA end can form; a
// carriage return too, because a parser reads a literal one as a line feed.
void WriteEscaped(XmlOutputStream& out, const XmlString& value) {
    for (XmlChar c : value) {
        // These four characters become references, so '&' is written as "&#38;". Every other
        // character goes through XmlPutChar, which joins surrogate pairs and turns characters XML
        // cannot hold into spaces.
        if (c == u'&' || c == u'<' || c == u']' || c == u'\r')
            XmlPutCharRef(out, c);
        else
            XmlPutChar(out, c);
    }
}

// Reads the content and hands it to XmlParseValue.
template <class T>
void ReadParsed(XmlInputStream& in, T& target) {
    XmlString text;
    // If the content cannot be read, the target keeps its value.
    if (XmlReadContent(in, text)) XmlParseValue(text, target);
}

}  // namespace

// --- writing -------------------------------------------------------------------------

void XmlOpenElement(XmlOutputStream& out, const std::string& name) { XmlWriteStartTag(out, XmlWiden(name)); }

void XmlOpenElement(XmlOutputStream& out, const std::string& name, const XmlAttributeSet& attributes,
                    const std::string& prefix) {
    // The names are widened byte by byte, so each byte becomes one character of the same value.
    XmlWriteStartTag(out, XmlWiden(name), attributes, XmlWiden(prefix));
}

void XmlCloseElement(XmlOutputStream& out) { XmlWriteEndTag(out); }

void XmlCloseElement(XmlOutputStream& out, const std::string& name, const std::string& prefix) {
    XmlWriteEndTag(out, XmlWiden(name), XmlWiden(prefix));
}

void XmlWriteValue(XmlOutputStream& out, const XmlString& value) { WriteEscaped(out, value); }
void XmlWriteValue(XmlOutputStream& out, const std::string& value) { WriteEscaped(out, XmlWiden(value)); }
void XmlWriteValue(XmlOutputStream& out, const char* value) { WriteEscaped(out, XmlWiden(value)); }
// Numbers are formatted first and then escaped like any text.
void XmlWriteValue(XmlOutputStream& out, int value) { WriteEscaped(out, XmlFormatValue(value)); }
void XmlWriteValue(XmlOutputStream& out, long value) { WriteEscaped(out, XmlFormatValue(value)); }
void XmlWriteValue(XmlOutputStream& out, unsigned int value) { WriteEscaped(out, XmlFormatValue(value)); }
void XmlWriteValue(XmlOutputStream& out, float value) { WriteEscaped(out, XmlFormatValue(value)); }
void XmlWriteValue(XmlOutputStream& out, double value) { WriteEscaped(out, XmlFormatValue(value)); }
void XmlWriteValue(XmlOutputStream& out, bool value) { WriteEscaped(out, XmlFormatValue(value)); }

XmlString XmlFormatValue(int value) { return XmlWiden(std::to_string(value)); }
XmlString XmlFormatValue(long value) { return XmlWiden(std::to_string(value)); }
XmlString XmlFormatValue(unsigned int value) { return XmlWiden(std::to_string(value)); }
XmlString XmlFormatValue(float value) { return XmlWiden(FormatFloating(static_cast<double>(value))); }
XmlString XmlFormatValue(double value) { return XmlWiden(FormatFloating(value)); }
// Written as "1" or "0", the only values XmlParseValue for bool accepts.
XmlString XmlFormatValue(bool value) { return value ? u"1" : u"0"; }

void XmlAddAttribute(XmlAttributeSet& set, const std::string& ns, const std::string& name, const std::string& value) {
    // ns goes in the attribute's namespace slot, which XmlWriteStartTag writes as the attribute's
    // prefix.
    XmlSetAttribute(set, XmlWiden(ns), XmlWiden(name), XmlWiden(value));
}
void XmlAddAttribute(XmlAttributeSet& set, const std::string& ns, const std::string& name, const char* value) {
    XmlAddAttribute(set, ns, name, std::string(value));
}
void XmlAddAttribute(XmlAttributeSet& set, const std::string& ns, const std::string& name, int value) {
    XmlSetAttribute(set, XmlWiden(ns), XmlWiden(name), XmlFormatValue(value));
}

// --- reading -------------------------------------------------------------------------

void XmlParseValue(const XmlString& text, int& target) { ParseInteger(text, target); }
void XmlParseValue(const XmlString& text, long& target) { ParseInteger(text, target); }
// The scan result is not passed on; a failed scan only leaves the target as it was.
void XmlParseValue(const XmlString& text, unsigned int& target) { ScanUnsigned(XmlNarrow(text), target); }
void XmlParseValue(const XmlString& text, float& target) { ScanFloating(XmlNarrow(text), target); }
void XmlParseValue(const XmlString& text, double& target) { ScanFloating(XmlNarrow(text), target); }
// Only the integers 0 and 1 are accepted. "2" or "true" leave the target unchanged, while " 1x"
// gives true because text after the digits is ignored.
void XmlParseValue(const XmlString& text, bool& target) {
    long long v = 0;
    if (ScanInteger(XmlNarrow(text), std::numeric_limits<long>::min(), std::numeric_limits<long>::max(), v) &&
        (v == 0 || v == 1))
        target = v == 1;
}

void XmlReadValue(XmlInputStream& in, XmlString& target) { XmlReadContent(in, target); }
void XmlReadValue(XmlInputStream& in, std::string& target) { XmlReadText(in, target); }
void XmlReadValue(XmlInputStream& in, int& target) { ReadParsed(in, target); }
void XmlReadValue(XmlInputStream& in, long& target) { ReadParsed(in, target); }
void XmlReadValue(XmlInputStream& in, unsigned int& target) { ReadParsed(in, target); }
void XmlReadValue(XmlInputStream& in, float& target) { ReadParsed(in, target); }
void XmlReadValue(XmlInputStream& in, double& target) { ReadParsed(in, target); }
void XmlReadValue(XmlInputStream& in, bool& target) { ReadParsed(in, target); }

// This returns false when the attribute is absent or is not an unsigned number in range; the
// target changes only when it returns true.
bool XmlGetUnsignedAttribute(const XmlAttributeSet& set, const std::string& ns, const std::string& name,
                             unsigned int& target) {
    const XmlString* value = XmlFindAttribute(set, XmlWiden(ns), XmlWiden(name));
    return value && ScanUnsigned(XmlNarrow(*value), target);
}

bool XmlGetUnsignedAttribute(const XmlAttributeSet& set, const std::string& name, unsigned int& target) {
    return XmlGetUnsignedAttribute(set, std::string(), name, target);
}

bool XmlGetIntAttribute(const XmlAttributeSet& set, const std::string& ns, const std::string& name, int& target) {
    const XmlString* value = XmlFindAttribute(set, XmlWiden(ns), XmlWiden(name));
    long long v = 0;
    // An absent attribute or a value outside the range of int returns false and leaves the target
    // as it was.
    if (!value || !ScanInteger(XmlNarrow(*value), std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), v))
        return false;
    target = static_cast<int>(v);
    return true;
}

bool XmlGetIntAttribute(const XmlAttributeSet& set, const std::string& name, int& target) {
    return XmlGetIntAttribute(set, std::string(), name, target);
}

bool XmlReadTagName(XmlInputStream& in, XmlString& name, XmlString& prefix) {
    XmlString ns;
    if (!XmlReadStartTagNs(in, name, ns)) return false;
    // The prefix is what XmlPrefixOfNamespace gives for the element's namespace.
    prefix = XmlPrefixOfNamespace(in, ns);
    return true;
}

// Text and elements with other names are skipped, and names are compared without their prefix. The
// search returns false at the first position that is not a start tag, or once the stream fails. On
// a match the child's start tag has already been read.
bool FindChildElement(XmlInputStream& in, const std::string& name) {
    const XmlString wanted = XmlWiden(name);
    for (;;) {
        XmlSkipText(in);
        if (in.fail() || !XmlNextIsStartTag(in)) return false;
        XmlString next, prefix;
        XmlReadTagName(in, next, prefix);
        if (next == wanted) return true;
        XmlSkipElement(in);
    }
}

void XmlReadAttachment(XmlInputStream& in, XmlAttachmentRef ref) {
    XmlString name;
    // The element content is the attachment's name, and the bytes become whatever
    // XmlFindAttachment returns for it. Nothing changes when the content cannot be read.
    if (XmlReadContent(in, name)) *ref.bytes = XmlFindAttachment(in, name);
}

void XmlWriteAttachment(XmlOutputStream& out, const std::vector<char>& bytes, const std::string& extension) {
    // The bytes are stored and only their generated name is written as content, which is what
    // XmlReadAttachment reads back.
    XmlWriteValue(out, XmlStoreAttachment(out, bytes, extension));
}
