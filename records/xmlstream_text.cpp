// Text of the XML streams: UTF-8 as the parser gives it, 16-bit text as the
// streams carry it, 8-bit text as the readers take it, and attribute markup.
#include <string>

#include "xmlstream_internal.h"

namespace xml {

// Decodes one character of well-formed UTF-8 (the parser's output) at s[i].
uint32_t DecodeUtf8(std::string_view s, std::size_t& i) {
    // Reads past the end give 0, so a cut-off sequence yields zero bits rather than reading beyond
    // s; i still advances by the sequence's full length. The lead byte picks the length: "é" is C3
    // A9, giving (0x03 << 6) | 0x29 = 0xE9.
    auto b = [&](std::size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0u; };
    uint32_t c = b(i);
    if (c < 0x80) {
        i += 1;
        return c;
    }
    if (c < 0xE0) {
        uint32_t r = ((c & 0x1F) << 6) | (b(i + 1) & 0x3F);
        i += 2;
        return r;
    }
    if (c < 0xF0) {
        uint32_t r = ((c & 0x0F) << 12) | ((b(i + 1) & 0x3F) << 6) | (b(i + 2) & 0x3F);
        i += 3;
        return r;
    }
    uint32_t r = ((c & 0x07) << 18) | ((b(i + 1) & 0x3F) << 12) | ((b(i + 2) & 0x3F) << 6) | (b(i + 3) & 0x3F);
    i += 4;
    return r;
}

void AppendUtf8(std::string& out, uint32_t c) {
    // The byte count follows the value range: 0x1F600 takes four bytes, F0 9F 98 80.
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The code is written in decimal: 0x2603 gives "&#9731;".
void AppendCharRef(std::string& out, uint32_t c) {
    out += "&#";
    out += std::to_string(c);
    out += ';';
}

// One 8-bit character or its character reference.
void AppendNarrow(std::string& out, uint32_t c) {
    // Values up to 0xFF become one byte of that value; higher ones become references, so U+20AC
    // gives "&#8364;".
    if (c <= 0xFF)
        out += static_cast<char>(static_cast<unsigned char>(c));
    else
        AppendCharRef(out, c);
}

void AppendUtf8AsXml(XmlString& out, std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            out += static_cast<XmlChar>(s[i++]);
            continue;
        }
        uint32_t c = DecodeUtf8(s, i);
        // Characters beyond the 16-bit range are split into a surrogate pair: 0x1F600 gives 0xD83D
        // 0xDE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<XmlChar>(0xD800 + (c >> 10));
            out += static_cast<XmlChar>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<XmlChar>(c);
        }
    }
}

XmlString Utf8ToXml(std::string_view s) {
    XmlString out;
    // UTF-16 never needs more units than the UTF-8 has bytes.
    out.reserve(s.size());
    AppendUtf8AsXml(out, s);
    return out;
}

// The result equals XmlNarrow of Utf8ToXml, without building the 16-bit string in between.
void AppendUtf8Narrowed(std::string& out, std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        // Runs of ASCII are copied as they are.
        std::size_t j = i;
        while (j < s.size() && static_cast<unsigned char>(s[j]) < 0x80) ++j;
        out.append(s.data() + i, j - i);
        i = j;
        // The check stops the loop when the text ends in ASCII.
        if (i < s.size()) AppendNarrow(out, DecodeUtf8(s, i));
    }
}

bool IsHighSurrogate(uint32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(uint32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Characters that an XML 1.0 document can hold.
bool IsXmlChar(uint32_t c) {
    // Below the space character, only TAB, LF and CR are allowed.
    if (c < 0x20) return c == 0x9 || c == 0xA || c == 0xD;
    if (c >= 0xD800 && c <= 0xDFFF) return false;
    if (c == 0xFFFE || c == 0xFFFF) return false;
    return c <= 0x10FFFF;
}

std::string XmlToUtf8(const XmlString& text) {
    std::string out;
    out.reserve(text.size());
    // A lone surrogate passes through ForEachChar unchanged and is encoded as a three-byte
    // sequence.
    ForEachChar(text, [&](uint32_t c) { AppendUtf8(out, c); });
    return out;
}

// An attribute value between double quotes: '&', '<' and '"' as entity
// references, TAB, LF and CR as character references so that they survive
// attribute-value normalisation.
void AppendEscapedAttribute(std::string& out, std::string_view utf8) {
    // Working byte by byte on UTF-8 is enough, because these ASCII bytes never occur inside a
    // multi-byte sequence. '>' and '\'' stay as they are, since the value is between double
    // quotes.
    for (char c : utf8) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '"': out += "&quot;"; break;
            case '\t': out += "&#9;"; break;
            case '\n': out += "&#10;"; break;
            case '\r': out += "&#13;"; break;
            default: out += c;
        }
    }
}

void AppendQName(std::string& out, std::string_view prefix, std::string_view name) {
    if (!prefix.empty()) {
        out += prefix;
        out += ':';
    }
    out += name;
}

// Prefix "x", name "id" and value a"b give ` x:id="a&quot;b"`.
void AppendAttributeMarkup(std::string& out, std::string_view prefix, std::string_view name, std::string_view value) {
    out += ' ';
    AppendQName(out, prefix, name);
    out += "=\"";
    AppendEscapedAttribute(out, value);
    out += '"';
}

}  // namespace xml

using xml::AppendNarrow;
using xml::ForEachChar;

// --- text conversion -------------------------------------------------------------

XmlString XmlWiden(const std::string& text) {
    // Each byte becomes one unit of the same value, read as Latin-1 with no UTF-8 decoding, so "é"
    // given as UTF-8 becomes two units.
    XmlString out(text.size(), u'\0');
    for (std::size_t i = 0; i < text.size(); ++i) out[i] = static_cast<unsigned char>(text[i]);
    return out;
}

// This is the inverse of XmlWiden for units up to 0xFF. Anything higher becomes a reference after
// surrogate pairs are joined, so U+1F600 gives "&#128512;".
std::string XmlNarrow(const XmlString& text) {
    std::string out;
    out.reserve(text.size());
    ForEachChar(text, [&](uint32_t c) { AppendNarrow(out, c); });
    return out;
}
