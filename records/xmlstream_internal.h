// Internals of the XML streams (xmlstream.h), shared by their source files:
// the token queue holding parsed events, the libxml2 push parser that fills
// it, and the conversions between the parser's UTF-8, 16-bit text and 8-bit
// text.
#pragma once

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "xmlstream.h"

namespace xml {

// Upper bound on the bytes held for parsed but unread tokens. One chunk of
// input cannot legitimately expand this far; a document that does (entity
// bombs, or character data this long between two tags while a reader looks
// past it) stops with an error instead of exhausting memory.
constexpr std::size_t kMaxQueuedBytes = 64u * 1024 * 1024;
// Upper bound on the text a document may deliver: character data and
// attribute values only shrink in a plain document (references are longer
// than their characters), so growth far beyond the input comes from entity
// expansion and is refused.
constexpr uint64_t kMaxExpansionRatio = 16;
constexpr uint64_t kExpansionAllowance = 16u * 1024 * 1024;

// A piece of the token arena.
struct Span {
    uint32_t off = 0, len = 0;
};

struct Token {
    enum Kind : uint8_t { Start, End, Text } kind = Text;
    bool selfClosing = false;  // End: written as <X/> in the document
    Span name, prefix, ns;     // Start/End: local name, prefix, namespace URI
    Span text;                 // Text: character data (UTF-8)
    uint32_t attrFirst = 0, attrCount = 0;  // Start: its attributes
    uint32_t declFirst = 0, declCount = 0;  // Start: its namespace declarations
};

struct AttrRec {
    Span name, prefix, ns, value;
};

struct DeclRec {
    Span prefix, uri;
};

// Parsed tokens not yet read, in order. Their texts live in one byte arena
// and their attributes in one array, so queuing a token allocates nothing
// once the buffers have grown; space of read tokens is reclaimed when the
// queue runs empty, or compacted when it dominates.
class TokenQueue {
public:
    std::size_t size() const { return toks_.size() - head_; }
    bool empty() const { return size() == 0; }
    const Token& operator[](std::size_t i) const { return toks_[head_ + i]; }
    Token& back() { return toks_.back(); }

    std::string_view View(Span s) const { return std::string_view(arena_.data() + s.off, s.len); }
    const AttrRec& Attr(const Token& t, uint32_t i) const { return attrs_[t.attrFirst + i]; }
    const DeclRec& Decl(const Token& t, uint32_t i) const { return decls_[t.declFirst + i]; }

    Span Add(const char* p, std::size_t n) {
        Span s{static_cast<uint32_t>(arena_.size()), static_cast<uint32_t>(n)};
        if (n) arena_.append(p, n);
        return s;
    }
    Span Add(std::string_view v) { return Add(v.data(), v.size()); }
    // Extends the text of the last token, whose bytes end the arena.
    void AppendToBack(const char* p, std::size_t n) {
        arena_.append(p, n);
        toks_.back().text.len += static_cast<uint32_t>(n);
    }
    void Push(const Token& t) { toks_.push_back(t); }
    uint32_t AddAttr(const AttrRec& a) {
        attrs_.push_back(a);
        return static_cast<uint32_t>(attrs_.size() - 1);
    }
    uint32_t AddDecl(const DeclRec& d) {
        decls_.push_back(d);
        return static_cast<uint32_t>(decls_.size() - 1);
    }
    uint32_t AttrCount() const { return static_cast<uint32_t>(attrs_.size()); }
    uint32_t DeclCount() const { return static_cast<uint32_t>(decls_.size()); }

    void Pop() {
        if (++head_ == toks_.size()) Clear();
    }
    void Clear() {
        toks_.clear();
        attrs_.clear();
        decls_.clear();
        arena_.clear();
        head_ = 0;
    }
    std::size_t HeldBytes() const {
        return arena_.size() + toks_.size() * sizeof(Token) + attrs_.size() * sizeof(AttrRec) +
               decls_.size() * sizeof(DeclRec);
    }

    // Copies token t of `from` (with its texts and attributes) to the end.
    void CopyFrom(const TokenQueue& from, const Token& t) {
        Token c = t;
        c.name = Add(from.View(t.name));
        c.prefix = Add(from.View(t.prefix));
        c.ns = Add(from.View(t.ns));
        c.text = Add(from.View(t.text));
        c.attrFirst = AttrCount();
        for (uint32_t i = 0; i < t.attrCount; ++i) {
            const AttrRec& a = from.Attr(t, i);
            AddAttr(AttrRec{Add(from.View(a.name)), Add(from.View(a.prefix)), Add(from.View(a.ns)), Add(from.View(a.value))});
        }
        c.declFirst = DeclCount();
        for (uint32_t i = 0; i < t.declCount; ++i) {
            const DeclRec& d = from.Decl(t, i);
            AddDecl(DeclRec{Add(from.View(d.prefix)), Add(from.View(d.uri))});
        }
        toks_.push_back(c);
    }

    // Puts the tokens of `front` before the unread ones.
    void Prepend(const TokenQueue& front) {
        TokenQueue merged;
        for (std::size_t i = 0; i < front.size(); ++i) merged.CopyFrom(front, front[i]);
        for (std::size_t i = 0; i < size(); ++i) merged.CopyFrom(*this, (*this)[i]);
        *this = std::move(merged);
    }

    // Drops the space of read tokens when it outweighs what is still unread.
    // The texts and attributes of the tokens lie in token order (tokens are
    // only appended, and Prepend rebuilds the queue), so the unread part is
    // one tail of each buffer.
    void Compact() {
        if (head_ == 0) return;
        const Token& first = toks_[head_];
        const uint32_t base = first.kind == Token::Text ? first.text.off : first.name.off;
        if (base < arena_.size() / 2) return;
        const uint32_t attrBase = first.attrFirst, declBase = first.declFirst;
        arena_.erase(0, base);
        attrs_.erase(attrs_.begin(), attrs_.begin() + attrBase);
        decls_.erase(decls_.begin(), decls_.begin() + declBase);
        toks_.erase(toks_.begin(), toks_.begin() + static_cast<std::ptrdiff_t>(head_));
        head_ = 0;
        for (Token& t : toks_) {
            for (Span* sp : {&t.name, &t.prefix, &t.ns, &t.text}) sp->off -= base;
            t.attrFirst -= attrBase;
            t.declFirst -= declBase;
        }
        for (AttrRec& a : attrs_)
            for (Span* sp : {&a.name, &a.prefix, &a.ns, &a.value}) sp->off -= base;
        for (DeclRec& d : decls_)
            for (Span* sp : {&d.prefix, &d.uri}) sp->off -= base;
    }

private:
    std::vector<Token> toks_;
    std::vector<AttrRec> attrs_;
    std::vector<DeclRec> decls_;
    std::string arena_;
    std::size_t head_ = 0;
};

// Receives the SAX events of one parser as tokens.
struct Sink {
    xmlParserCtxtPtr ctxt = nullptr;
    TokenQueue* tokens = nullptr;
    uint64_t fed = 0;        // bytes of the document handed to the parser
    uint64_t delivered = 0;  // bytes of text and attribute values received
    bool error = false;
    XmlFault fault = XmlFault::None;  // why, once error is set
    int faultErrno = 0;               // the system's reason of a file fault
    int errorLine = 0;
    std::string errorMessage;
    // The first error that libxml2 reported outside the parser context (an
    // encoding conversion, its input layer), kept to explain a stop.
    std::string strayMessage;

    // Keeps the first fault met; the later ones follow from it.
    void Fail(int line, const std::string& message, XmlFault kind = XmlFault::Malformed, int errnum = 0) {
        if (error) return;
        error = true;
        fault = kind;
        faultErrno = errnum;
        errorLine = line;
        errorMessage = message;
    }
    void CheckSize() {
        if (error) return;
        if (tokens->HeldBytes() > kMaxQueuedBytes || delivered > kMaxExpansionRatio * fed + kExpansionAllowance) {
            Fail(xmlSAX2GetLineNumber(ctxt), "document expands beyond the size limit", XmlFault::SizeLimit);
            xmlStopParser(ctxt);
        }
    }
};

// One libxml2 push parser feeding a Sink.
class Parser {
public:
    Parser(Sink& sink, const char* first, int firstSize, const std::string& defaultEncoding);
    ~Parser();
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    bool ok() const { return ctxt_ != nullptr; }

    void Feed(const char* data, int size, bool last);
    int Line() const { return ctxt_ ? xmlSAX2GetLineNumber(ctxt_) : 0; }

private:
    void ApplyDefaultEncoding(const char* first, int size, const std::string& name);

    Sink& sink_;
    xmlParserCtxtPtr ctxt_ = nullptr;
};

// --- UTF-8 / UTF-16 / 8-bit conversions (xmlstream_text.cpp) -----------------------

// Decodes one character of well-formed UTF-8 (the parser's output) at s[i].
uint32_t DecodeUtf8(std::string_view s, std::size_t& i);
void AppendUtf8(std::string& out, uint32_t c);
// "&#", the decimal code, ";".
void AppendCharRef(std::string& out, uint32_t c);
// One 8-bit character or its character reference.
void AppendNarrow(std::string& out, uint32_t c);
void AppendUtf8AsXml(XmlString& out, std::string_view s);
XmlString Utf8ToXml(std::string_view s);
// UTF-8 narrowed by XmlNarrow's rules.
void AppendUtf8Narrowed(std::string& out, std::string_view s);
bool IsHighSurrogate(uint32_t c);
bool IsLowSurrogate(uint32_t c);

// Walks 16-bit text by character, joining surrogate pairs; a lone surrogate
// comes out as itself.
template <class F>
void ForEachChar(const XmlString& text, F&& f) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
            ++i;
        }
        f(c);
    }
}

// Characters that an XML 1.0 document can hold.
bool IsXmlChar(uint32_t c);
std::string XmlToUtf8(const XmlString& text);
// An attribute value between double quotes, escaped so that it reads back
// as it is.
void AppendEscapedAttribute(std::string& out, std::string_view utf8);
void AppendQName(std::string& out, std::string_view prefix, std::string_view name);
// ` prefix:name="value"` (the value escaped).
void AppendAttributeMarkup(std::string& out, std::string_view prefix, std::string_view name, std::string_view value);

}  // namespace xml
