#include "xmlstream.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string_view>

namespace xml {
namespace {

// Bytes handed to the parser per call.
constexpr std::size_t kChunkSize = 16 * 1024;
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

// "what: the system's reason" (just `what` without an error number).
std::string SystemMessage(const char* what, int errnum) {
    std::string out = what;
    if (errnum != 0) {
        out += ": ";
        out += std::strerror(errnum);
    }
    return out;
}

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

Sink* SinkOf(void* ctx) {
    auto ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    return ctxt ? static_cast<Sink*>(ctxt->_private) : nullptr;
}

std::string_view Str(const xmlChar* s) {
    return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view();
}

// A start or end tag token with its qualified name stored.
Token TagToken(TokenQueue& q, Token::Kind kind, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri) {
    Token t;
    t.kind = kind;
    t.name = q.Add(Str(localname));
    t.prefix = q.Add(Str(prefix));
    t.ns = q.Add(Str(uri));
    return t;
}

void OnStart(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri,
             int nbNamespaces, const xmlChar** namespaces, int nbAttributes, int /*nbDefaulted*/,
             const xmlChar** attributes) {
    Sink* sink = SinkOf(ctx);
    if (!sink || sink->error) return;
    TokenQueue& q = *sink->tokens;
    Token t = TagToken(q, Token::Start, localname, prefix, uri);
    t.declFirst = q.DeclCount();
    for (int i = 0; i < nbNamespaces; ++i)
        q.AddDecl(DeclRec{q.Add(Str(namespaces[2 * i])), q.Add(Str(namespaces[2 * i + 1]))});
    t.declCount = static_cast<uint32_t>(std::max(nbNamespaces, 0));
    t.attrFirst = q.AttrCount();
    for (int i = 0; i < nbAttributes; ++i) {
        const xmlChar** a = attributes + 5 * i;  // localname, prefix, URI, value, end
        const std::size_t valueSize = static_cast<std::size_t>(a[4] - a[3]);
        q.AddAttr(AttrRec{q.Add(Str(a[0])), q.Add(Str(a[1])), q.Add(Str(a[2])),
                          q.Add(reinterpret_cast<const char*>(a[3]), valueSize)});
        sink->delivered += valueSize;
    }
    t.attrCount = static_cast<uint32_t>(std::max(nbAttributes, 0));
    q.Push(t);
    sink->CheckSize();
}

void OnEnd(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri) {
    Sink* sink = SinkOf(ctx);
    if (!sink || sink->error) return;
    TokenQueue& q = *sink->tokens;
    Token t = TagToken(q, Token::End, localname, prefix, uri);
    // The parser reports an empty-element tag right after stepping over its
    // "/>"; an ordinary end tag ends in a name character or a blank before
    // its '>'.
    auto ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    if (ctxt && ctxt->input && ctxt->input->cur && ctxt->input->base &&
        ctxt->input->cur - ctxt->input->base >= 2)
        t.selfClosing = ctxt->input->cur[-2] == '/' && ctxt->input->cur[-1] == '>';
    q.Push(t);
    sink->CheckSize();
}

void OnChars(void* ctx, const xmlChar* ch, int len) {
    Sink* sink = SinkOf(ctx);
    if (!sink || sink->error || len <= 0) return;
    TokenQueue& q = *sink->tokens;
    const char* p = reinterpret_cast<const char*>(ch);
    sink->delivered += static_cast<uint64_t>(len);
    if (!q.empty() && q.back().kind == Token::Text) {
        q.AppendToBack(p, static_cast<std::size_t>(len));
    } else {
        Token t;
        t.kind = Token::Text;
        t.text = q.Add(p, static_cast<std::size_t>(len));
        q.Push(t);
    }
    sink->CheckSize();
}

std::string MessageOf(const xmlError* err) {
    std::string msg = err && err->message ? err->message : "malformed document";
    while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ')) msg.pop_back();
    return msg;
}

void OnError(void* userData, xmlErrorPtr err) {
    // userData is the parser context (the parser's own user data).
    Sink* sink = SinkOf(userData);
    if (!sink || !err || err->level != XML_ERR_FATAL) return;
    sink->Fail(err->line, MessageOf(err));
}

// Errors that libxml2 raises without a parser context (encoding conversion,
// its input layer) go to the thread's structured handler; userData is the
// Sink of the parser at work.
void OnStrayError(void* userData, xmlErrorPtr err) {
    auto sink = static_cast<Sink*>(userData);
    if (!sink || !err || err->level < XML_ERR_ERROR || !sink->strayMessage.empty()) return;
    sink->strayMessage = MessageOf(err);
}

// libxml2 also prints some faults straight through the generic handler.
void IgnoreGenericError(void*, const char*, ...) {}

// While a parser of ours runs, nothing libxml2 reports reaches the terminal:
// the calling thread's handlers are ours and are put back afterwards.
class QuietErrors {
public:
    explicit QuietErrors(Sink* sink)
        : generic_(xmlGenericError),
          genericContext_(xmlGenericErrorContext),
          structured_(xmlStructuredError),
          structuredContext_(xmlStructuredErrorContext) {
        xmlSetGenericErrorFunc(nullptr, IgnoreGenericError);
        xmlSetStructuredErrorFunc(sink, OnStrayError);
    }
    ~QuietErrors() {
        xmlSetGenericErrorFunc(genericContext_, generic_);
        xmlSetStructuredErrorFunc(structuredContext_, structured_);
    }
    QuietErrors(const QuietErrors&) = delete;
    QuietErrors& operator=(const QuietErrors&) = delete;

private:
    xmlGenericErrorFunc generic_;
    void* genericContext_;
    xmlStructuredErrorFunc structured_;
    void* structuredContext_;
};

// External entities and DTDs are never loaded, from anywhere.
xmlParserInputPtr RefuseExternalEntity(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }

void InitLibrary() {
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        xmlSetExternalEntityLoader(RefuseExternalEntity);
        // Silent by default as well, on this thread and on threads started
        // later, for anything reported outside our own calls.
        xmlSetGenericErrorFunc(nullptr, IgnoreGenericError);
        xmlThrDefSetGenericErrorFunc(nullptr, IgnoreGenericError);
    });
}

xmlSAXHandler MakeHandler() {
    xmlSAXHandler sax;
    std::memset(&sax, 0, sizeof sax);
    xmlSAXVersion(&sax, 2);  // keeps the document, DTD and entity callbacks
    sax.startElement = nullptr;
    sax.endElement = nullptr;
    sax.startElementNs = OnStart;
    sax.endElementNs = OnEnd;
    sax.characters = OnChars;
    sax.ignorableWhitespace = OnChars;
    sax.cdataBlock = OnChars;
    sax.comment = nullptr;
    sax.processingInstruction = nullptr;
    sax.reference = nullptr;
    sax.warning = nullptr;
    sax.error = nullptr;
    sax.fatalError = nullptr;
    sax.serror = OnError;  // every error of the context comes here, none is printed
    return sax;
}

// Entity references are replaced by their text (attribute values would keep
// them as references otherwise); external ones reach only the refusing loader.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOENT | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// One libxml2 push parser feeding a Sink.
class Parser {
public:
    Parser(Sink& sink, const char* first, int firstSize, const std::string& defaultEncoding) : sink_(sink) {
        InitLibrary();
        static const xmlSAXHandler handler = MakeHandler();
        QuietErrors quiet(&sink_);
        ctxt_ = xmlCreatePushParserCtxt(const_cast<xmlSAXHandler*>(&handler), nullptr, first, firstSize, nullptr);
        if (!ctxt_) {
            sink_.Fail(0, "cannot create the XML parser");
            return;
        }
        ctxt_->_private = &sink_;
        sink_.ctxt = ctxt_;
        xmlCtxtUseOptions(ctxt_, kParseOptions);
        ApplyDefaultEncoding(first, firstSize, defaultEncoding);
    }
    ~Parser() {
        if (!ctxt_) return;
        QuietErrors quiet(&sink_);
        if (ctxt_->myDoc) xmlFreeDoc(ctxt_->myDoc);
        ctxt_->myDoc = nullptr;
        xmlFreeParserCtxt(ctxt_);
    }
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    bool ok() const { return ctxt_ != nullptr; }

    void Feed(const char* data, int size, bool last) {
        if (!ctxt_ || sink_.error) return;
        sink_.fed += static_cast<uint64_t>(size);
        QuietErrors quiet(&sink_);
        int rc = xmlParseChunk(ctxt_, data, size, last ? 1 : 0);
        if (rc != 0 && !sink_.error && rc != XML_ERR_USER_STOP) {
            // An encoding fault stops the parser without an error of its
            // context; the stray report says what happened.
            const xmlError* e = xmlCtxtGetLastError(ctxt_);
            const bool own = e && e->message;
            sink_.Fail(e ? e->line : xmlSAX2GetLineNumber(ctxt_),
                       own ? e->message : !sink_.strayMessage.empty() ? sink_.strayMessage : "malformed document");
        }
    }
    int Line() const { return ctxt_ ? xmlSAX2GetLineNumber(ctxt_) : 0; }

private:
    // The caller's encoding is a default: used only when the first bytes
    // carry neither a byte-order mark nor an XML declaration.
    void ApplyDefaultEncoding(const char* first, int size, const std::string& name) {
        std::string upper;
        for (char c : name) upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        if (upper.empty() || upper == "UTF-8" || upper == "UTF8") return;
        // "<?xm" is detected as UTF-8 too: a declaration speaks for itself.
        if (size >= 4 && xmlDetectCharEncoding(reinterpret_cast<const xmlChar*>(first), size) != XML_CHAR_ENCODING_NONE)
            return;
        if (xmlCharEncodingHandlerPtr h = xmlFindCharEncodingHandler(name.c_str())) xmlSwitchToEncoding(ctxt_, h);
    }

    Sink& sink_;
    xmlParserCtxtPtr ctxt_ = nullptr;
};

}  // namespace

struct InputState {
    bool open = false;
    bool bad = false;       // read error of the file
    bool finished = false;  // no further input goes to the parser
    FILE* file = nullptr;
    std::string source;  // in-memory document
    std::size_t sourcePos = 0;
    std::string encoding;
    TokenQueue tokens;
    XmlString pushback;  // pushed-back text, read before the tokens
    Sink sink;
    std::unique_ptr<Parser> parser;
    std::vector<char> chunk;
    XmlAttachmentTable attachments;

    ~InputState() {
        parser.reset();
        if (file) std::fclose(file);
    }

    // Reads up to `max` bytes of the document.
    std::size_t ReadSource(char* buf, std::size_t max) {
        if (file) {
            errno = 0;
            std::size_t n = std::fread(buf, 1, max, file);
            if (n < max && std::ferror(file)) {
                const int e = errno;
                bad = true;
                sink.Fail(parser ? parser->Line() : 0, SystemMessage("read error", e), XmlFault::ReadError, e);
            }
            return n;
        }
        std::size_t n = std::min(max, source.size() - sourcePos);
        std::memcpy(buf, source.data() + sourcePos, n);
        sourcePos += n;
        return n;
    }

    void Start() {
        sink.tokens = &tokens;
        // The first bytes let the parser detect the encoding.
        char first[4];
        std::size_t n = ReadSource(first, sizeof first);
        parser.reset(new Parser(sink, first, static_cast<int>(n), encoding));
        open = parser->ok() && !bad;
        if (!open) finished = true;
    }

    // Feeds input until at least one more token is queued; false when no
    // further token can come.
    bool FeedMore() {
        tokens.Compact();
        chunk.resize(kChunkSize);
        while (!finished) {
            if (sink.error) {
                finished = true;
                break;
            }
            std::size_t before = tokens.size();
            std::size_t n = ReadSource(chunk.data(), chunk.size());
            bool last = n == 0 || bad;
            parser->Feed(chunk.data(), static_cast<int>(n), last);
            if (last) finished = true;
            if (tokens.size() > before) return true;
        }
        return false;
    }

    void FlushPushback();

    // Makes token i available; false when the document holds no more.
    bool Ensure(std::size_t i) {
        if (!pushback.empty()) FlushPushback();
        while (tokens.size() <= i)
            if (!FeedMore()) return false;
        return true;
    }

    bool Failed() const { return !open || bad || (sink.error && tokens.empty() && pushback.empty()); }

    // The next token, if there is one and the stream has not failed.
    const Token* Next() { return !Failed() && Ensure(0) ? &tokens[0] : nullptr; }

    // Index of the first token that is not character data, or npos.
    std::size_t PeekTag() {
        if (Failed()) return std::string::npos;
        for (std::size_t i = 0;; ++i) {
            if (!Ensure(i)) return std::string::npos;
            if (tokens[i].kind != Token::Text) return i;
        }
    }
    // Discards character data before the next tag.
    void DropText() {
        while (const Token* t = Next()) {
            if (t->kind != Token::Text) break;
            tokens.Pop();
        }
    }
};

}  // namespace xml

using xml::InputState;
using xml::Span;
using xml::Token;
using xml::TokenQueue;

namespace {

// --- UTF-8 / UTF-16 / 8-bit conversions -----------------------------------------

// Decodes one character of well-formed UTF-8 (the parser's output) at s[i].
uint32_t DecodeUtf8(std::string_view s, std::size_t& i) {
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

void AppendCharRef(std::string& out, uint32_t c) {
    out += "&#";
    out += std::to_string(c);
    out += ';';
}

// One 8-bit character or its character reference.
void AppendNarrow(std::string& out, uint32_t c) {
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
    out.reserve(s.size());
    AppendUtf8AsXml(out, s);
    return out;
}

void AppendUtf8Narrowed(std::string& out, std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        // Runs of ASCII are copied as they are.
        std::size_t j = i;
        while (j < s.size() && static_cast<unsigned char>(s[j]) < 0x80) ++j;
        out.append(s.data() + i, j - i);
        i = j;
        if (i < s.size()) AppendNarrow(out, DecodeUtf8(s, i));
    }
}

bool IsHighSurrogate(uint32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(uint32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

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
bool IsXmlChar(uint32_t c) {
    if (c < 0x20) return c == 0x9 || c == 0xA || c == 0xD;
    if (c >= 0xD800 && c <= 0xDFFF) return false;
    if (c == 0xFFFE || c == 0xFFFF) return false;
    return c <= 0x10FFFF;
}

std::string XmlToUtf8(const XmlString& text) {
    std::string out;
    out.reserve(text.size());
    ForEachChar(text, [&](uint32_t c) { AppendUtf8(out, c); });
    return out;
}

// An attribute value between double quotes: '&', '<' and '"' as entity
// references, TAB, LF and CR as character references so that they survive
// attribute-value normalisation.
void AppendEscapedAttribute(std::string& out, std::string_view utf8) {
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

void AppendAttributeMarkup(std::string& out, std::string_view prefix, std::string_view name, std::string_view value) {
    out += ' ';
    AppendQName(out, prefix, name);
    out += "=\"";
    AppendEscapedAttribute(out, value);
    out += '"';
}

// A start tag of the queue as markup in UTF-8, without its closing '>'.
std::string StartTagMarkup(const TokenQueue& q, const Token& t) {
    std::string out = "<";
    AppendQName(out, q.View(t.prefix), q.View(t.name));
    for (uint32_t i = 0; i < t.declCount; ++i) {
        const xml::DeclRec& d = q.Decl(t, i);
        AppendAttributeMarkup(out, q.View(d.prefix).empty() ? "" : "xmlns",
                              q.View(d.prefix).empty() ? "xmlns" : q.View(d.prefix), q.View(d.uri));
    }
    for (uint32_t i = 0; i < t.attrCount; ++i) {
        const xml::AttrRec& a = q.Attr(t, i);
        AppendAttributeMarkup(out, q.View(a.prefix), q.View(a.name), q.View(a.value));
    }
    return out;
}

InputState* St(XmlInputStream& in) { return in.state.get(); }

// A fresh, closed state for the stream; its attachments stay.
InputState& ResetState(XmlInputStream& in) {
    XmlAttachmentTable attachments;
    if (in.state) attachments = std::move(in.state->attachments);
    in.state.reset(new InputState);
    in.state->attachments = std::move(attachments);
    return *in.state;
}

bool Open(XmlInputStream& in, FILE* file, std::string document, const std::string& encoding) {
    InputState& s = ResetState(in);
    s.file = file;
    s.source = std::move(document);
    s.encoding = encoding;
    s.Start();
    return s.open;
}

}  // namespace

// Pushed-back text is parsed as a fragment inside a wrapper element; the
// wrapper's own tags are dropped and the rest goes before the queued tokens.
void xml::InputState::FlushPushback() {
    std::string doc = "<w>" + XmlToUtf8(pushback) + "</w>";
    pushback.clear();
    TokenQueue frag;
    Sink fsink;
    fsink.tokens = &frag;
    {
        Parser p(fsink, doc.data(), 0, std::string());
        p.Feed(doc.data(), static_cast<int>(doc.size()), true);
    }
    TokenQueue keep;
    int depth = 0;
    for (std::size_t i = 0; i < frag.size(); ++i) {
        const Token& t = frag[i];
        if (t.kind == Token::Start && depth++ == 0) continue;
        if (t.kind == Token::End && --depth == 0) continue;
        keep.CopyFrom(frag, t);
    }
    tokens.Prepend(keep);
}

// --- attribute sets ------------------------------------------------------------

const XmlString* XmlAttributeSet::Find(const XmlString& ns, const XmlString& name) const {
    for (const XmlAttribute& a : items)
        if (a.name == name && a.ns == ns) return &a.value;
    return nullptr;
}

void XmlAttributeSet::Set(const XmlString& ns, const XmlString& name, const XmlString& value) {
    for (XmlAttribute& a : items)
        if (a.name == name && a.ns == ns) {
            a.value = value;
            return;
        }
    items.push_back(XmlAttribute{ns, name, value});
}

// --- text conversion -------------------------------------------------------------

XmlString XmlWiden(const std::string& text) {
    XmlString out(text.size(), u'\0');
    for (std::size_t i = 0; i < text.size(); ++i) out[i] = static_cast<unsigned char>(text[i]);
    return out;
}

std::string XmlNarrow(const XmlString& text) {
    std::string out;
    out.reserve(text.size());
    ForEachChar(text, [&](uint32_t c) { AppendNarrow(out, c); });
    return out;
}

// --- input ------------------------------------------------------------------------

XmlInputStream::XmlInputStream() = default;
XmlInputStream::~XmlInputStream() = default;
bool XmlInputStream::good() const { return !fail(); }
bool XmlInputStream::fail() const { return !state || state->Failed(); }
bool XmlInputStream::bad() const { return state && state->bad; }

bool XmlOpenInputFile(XmlInputStream& in, const std::string& path, const std::string& encoding,
                      std::ios_base::openmode) {
    errno = 0;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        const int e = errno;
        ResetState(in).sink.Fail(0, xml::SystemMessage("cannot open the file", e), XmlFault::CannotOpen, e);
        return false;
    }
    return Open(in, f, std::string(), encoding);
}

bool XmlOpenInputString(XmlInputStream& in, const std::string& document, const std::string& encoding) {
    return Open(in, nullptr, document, encoding);
}

bool XmlIsOpen(const XmlInputStream& in) { return in.state && in.state->open; }

void XmlCloseFile(XmlInputStream& in) {
    if (!in.state) return;
    InputState& s = *in.state;
    s.parser.reset();
    if (s.file) std::fclose(s.file);
    s.file = nullptr;
    s.tokens.Clear();
    s.pushback.clear();
    s.open = false;
    s.finished = true;
}

bool XmlHasError(const XmlInputStream& in) { return in.state && in.state->sink.error; }
XmlFault XmlFaultKind(const XmlInputStream& in) { return in.state ? in.state->sink.fault : XmlFault::None; }
int XmlFaultErrno(const XmlInputStream& in) { return in.state ? in.state->sink.faultErrno : 0; }
int XmlErrorLine(const XmlInputStream& in) { return in.state ? in.state->sink.errorLine : 0; }
std::string XmlErrorMessage(const XmlInputStream& in) {
    return in.state ? in.state->sink.errorMessage : std::string();
}

void XmlSkipProlog(XmlInputStream& in) {
    if (in.state) in.state->DropText();
}

bool XmlNextIsStartTag(XmlInputStream& in) {
    InputState* s = St(in);
    if (!s) return false;
    std::size_t i = s->PeekTag();
    return i != std::string::npos && s->tokens[i].kind == Token::Start;
}

bool XmlNextIsEndTag(XmlInputStream& in) {
    InputState* s = St(in);
    if (!s) return false;
    std::size_t i = s->PeekTag();
    return i != std::string::npos && s->tokens[i].kind == Token::End;
}

namespace {

// Drops the character data before the next tag and returns that tag when it
// is of the given kind.
const Token* NextTag(XmlInputStream& in, Token::Kind kind) {
    InputState* s = St(in);
    if (!s) return nullptr;
    std::size_t i = s->PeekTag();
    if (i == std::string::npos || s->tokens[i].kind != kind) return nullptr;
    s->DropText();
    return &s->tokens[0];
}

XmlString NameOf(XmlInputStream& in, Span span) { return Utf8ToXml(in.state->tokens.View(span)); }

void ToAttributeSet(const TokenQueue& q, const Token& t, XmlAttributeSet& set) {
    set.items.resize(t.attrCount);
    for (uint32_t i = 0; i < t.attrCount; ++i) {
        const xml::AttrRec& a = q.Attr(t, i);
        XmlAttribute& out = set.items[i];
        out.ns.clear();
        AppendUtf8AsXml(out.ns, q.View(a.ns));
        out.name.clear();
        AppendUtf8AsXml(out.name, q.View(a.name));
        out.value.clear();
        AppendUtf8AsXml(out.value, q.View(a.value));
    }
}

}  // namespace

bool XmlReadStartTag(XmlInputStream& in, XmlString& name, XmlAttributeSet& attributes) {
    const Token* t = NextTag(in, Token::Start);
    if (!t) return false;
    name = NameOf(in, t->name);
    ToAttributeSet(in.state->tokens, *t, attributes);
    in.state->tokens.Pop();
    return true;
}

namespace {

// The local name as the 8-bit readers compare it: narrowed, a-z upper-cased.
void UpperNarrowed(std::string& out, std::string_view utf8) {
    out.clear();
    AppendUtf8Narrowed(out, utf8);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

const std::string kNoText;

}  // namespace

void XmlTag8::Clear() {
    name.clear();
    count_ = 0;
}

std::string& XmlTag8::AddName() {
    if (count_ == names_.size()) {
        names_.emplace_back();
        values_.emplace_back();
    }
    names_[count_].clear();
    values_[count_].clear();
    return names_[count_++];
}

const std::string* XmlTag8::Find(const char* wanted) const {
    for (std::size_t i = 0; i < count_; ++i)
        // A narrowed name holds '&' only where it holds a character reference
        // for a character above 255 ('&' cannot be part of a name), which no
        // byte of `wanted` stands for.
        if (names_[i] == wanted && names_[i].find('&') == std::string::npos) return &values_[i];
    return nullptr;
}

const std::string& XmlTag8::Text(const char* wanted) const {
    const std::string* v = Find(wanted);
    return v ? *v : kNoText;
}

bool XmlReadStartTag8(XmlInputStream& in, XmlTag8& tag) {
    const Token* t = NextTag(in, Token::Start);
    if (!t) return false;
    const TokenQueue& q = in.state->tokens;
    tag.Clear();
    UpperNarrowed(tag.name, q.View(t->name));
    for (uint32_t i = 0; i < t->attrCount; ++i) {
        const xml::AttrRec& a = q.Attr(*t, i);
        if (a.ns.len != 0) continue;
        AppendUtf8Narrowed(tag.AddName(), q.View(a.name));
        AppendUtf8Narrowed(tag.LastValue(), q.View(a.value));
    }
    in.state->tokens.Pop();
    return true;
}

bool XmlReadEndTag8(XmlInputStream& in, std::string& upperName) {
    const Token* t = NextTag(in, Token::End);
    if (!t) return false;
    UpperNarrowed(upperName, in.state->tokens.View(t->name));
    in.state->tokens.Pop();
    return true;
}

bool XmlReadStartTag(XmlInputStream& in, XmlString& name) {
    XmlAttributeSet ignored;
    return XmlReadStartTag(in, name, ignored);
}

bool XmlReadExpectedStartTag(XmlInputStream& in, const std::string&, XmlAttributeSet& attributes) {
    XmlString name;
    return XmlReadStartTag(in, name, attributes);
}

bool XmlReadExpectedStartTag(XmlInputStream& in, const std::string& expected) {
    XmlAttributeSet ignored;
    return XmlReadExpectedStartTag(in, expected, ignored);
}

bool XmlReadStartTagNs(XmlInputStream& in, XmlString& name, XmlString& ns) {
    const Token* t = NextTag(in, Token::Start);
    if (!t) return false;
    name = NameOf(in, t->name);
    ns = NameOf(in, t->ns);
    return true;
}

XmlString XmlPrefixOfNamespace(XmlInputStream& in, const XmlString& ns) {
    const Token* t = NextTag(in, Token::Start);
    if (!t || NameOf(in, t->ns) != ns) return XmlString();
    return NameOf(in, t->prefix);
}

void XmlSkipSpace(XmlInputStream& in) {
    InputState* s = St(in);
    if (!s) return;
    while (const Token* t = s->Next()) {
        if (t->kind != Token::Text || s->tokens.View(t->text).find_first_not_of(" \t\r\n") != std::string::npos)
            break;
        s->tokens.Pop();
    }
}

bool XmlSkipsWhitespace(const XmlInputStream&) { return true; }

bool XmlReadEndTag(XmlInputStream& in, XmlString& name) {
    const Token* t = NextTag(in, Token::End);
    if (!t) return false;
    name = NameOf(in, t->name);
    in.state->tokens.Pop();
    return true;
}

bool XmlSkipEndTag(XmlInputStream& in) {
    if (!NextTag(in, Token::End)) return false;
    in.state->tokens.Pop();
    return true;
}

namespace {

// Replaces `text` by the character data up to the next tag, each piece
// converted by `append`; a failed stream leaves it unchanged.
template <class S, class F>
bool ReadCharacterData(XmlInputStream& in, S& text, F&& append) {
    InputState* s = St(in);
    if (!s || s->Failed()) return false;
    text.clear();
    while (const Token* t = s->Next()) {
        if (t->kind != Token::Text) break;
        append(text, s->tokens.View(t->text));
        s->tokens.Pop();
    }
    return true;
}

}  // namespace

bool XmlReadText(XmlInputStream& in, std::string& text) { return ReadCharacterData(in, text, AppendUtf8Narrowed); }

bool XmlReadContent(XmlInputStream& in, XmlString& text) { return ReadCharacterData(in, text, AppendUtf8AsXml); }

void XmlSkipText(XmlInputStream& in) {
    if (in.state) in.state->DropText();
}

bool XmlSkipElement(XmlInputStream& in) {
    if (!NextTag(in, Token::Start)) return false;
    InputState& s = *in.state;
    int depth = 0;
    while (const Token* t = s.Next()) {
        Token::Kind k = t->kind;
        s.tokens.Pop();
        if (k == Token::Start) ++depth;
        if (k == Token::End && --depth == 0) return true;
    }
    return false;
}

void XmlSkipContent(XmlInputStream& in) {
    do XmlSkipText(in);
    while (XmlSkipElement(in));
}

bool XmlReadMarkupText(XmlInputStream& in, std::string& text) {
    InputState* s = St(in);
    if (!s || s->Failed()) return false;
    const TokenQueue& q = s->tokens;
    std::string out, markup;
    int depth = 0;
    while (const Token* t = s->Next()) {
        markup.clear();
        if (t->kind == Token::Text) {
            markup = q.View(t->text);
        } else if (t->kind == Token::Start) {
            markup = StartTagMarkup(q, *t);
            // An empty-element tag comes back as one. (Looking ahead may
            // move the queue: t is not used after this.)
            bool empty = s->Ensure(1) && q[1].kind == Token::End && q[1].selfClosing;
            markup += empty ? "/>" : ">";
            if (empty)
                s->tokens.Pop();
            else
                ++depth;
        } else {
            if (depth == 0) break;  // the element's own end tag
            --depth;
            markup = "</";
            AppendQName(markup, q.View(t->prefix), q.View(t->name));
            markup += '>';
        }
        AppendUtf8Narrowed(out, markup);
        s->tokens.Pop();
    }
    text = std::move(out);
    return true;
}

XmlString XmlGetAttribute(const XmlAttributeSet& set, const XmlString& name) {
    return XmlGetAttribute(set, XmlString(), name);
}

XmlString XmlGetAttribute(const XmlAttributeSet& set, const XmlString& ns, const XmlString& name) {
    const XmlString* v = set.Find(ns, name);
    return v ? *v : XmlString();
}

XmlString XmlGetAttribute(const XmlAttributeSet& set, const std::string& name) {
    return XmlGetAttribute(set, XmlString(), XmlWiden(name));
}

XmlString XmlGetAttribute(const XmlAttributeSet& set, const std::string& ns, const std::string& name) {
    return XmlGetAttribute(set, XmlWiden(ns), XmlWiden(name));
}

const XmlString* XmlFindAttribute(const XmlAttributeSet& set, const XmlString& ns, const XmlString& name) {
    return set.Find(ns, name);
}

void XmlPutBackChar(XmlInputStream& in, XmlChar c) {
    if (in.state) in.state->pushback.insert(in.state->pushback.begin(), c);
}

void XmlPutBackString(XmlInputStream& in, const XmlString& text) {
    if (in.state) in.state->pushback.insert(0, text);
}

void XmlPutBackStartTag(XmlInputStream& in, const XmlString& name, const XmlAttributeSet& attributes) {
    // An attribute keeps its namespace: each namespace URI gets a prefix of
    // its own, declared on the tag itself, so that the tag read again binds
    // the same URIs (the "xml" namespace is bound without a declaration).
    static const XmlString kXmlNamespace = u"http://www.w3.org/XML/1998/namespace";
    std::vector<const XmlString*> namespaces;  // the one of prefix "n<index>"
    std::string markup = "<" + XmlToUtf8(name), attributeMarkup;
    for (const XmlAttribute& a : attributes.items) {
        std::string prefix;
        if (a.ns == kXmlNamespace) {
            prefix = "xml";
        } else if (!a.ns.empty()) {
            std::size_t k = 0;
            while (k < namespaces.size() && *namespaces[k] != a.ns) ++k;
            if (k == namespaces.size()) namespaces.push_back(&a.ns);
            prefix = "n" + std::to_string(k);
        }
        AppendAttributeMarkup(attributeMarkup, prefix, XmlToUtf8(a.name), XmlToUtf8(a.value));
    }
    for (std::size_t k = 0; k < namespaces.size(); ++k)
        AppendAttributeMarkup(markup, "xmlns", "n" + std::to_string(k), XmlToUtf8(*namespaces[k]));
    markup += attributeMarkup;
    markup += '>';
    XmlPutBackString(in, Utf8ToXml(markup));
}

std::vector<char> XmlFindAttachment(const XmlInputStream& in, const XmlString& name) {
    if (!in.state) return {};
    auto it = in.state->attachments.find(name);
    return it == in.state->attachments.end() ? std::vector<char>() : it->second;
}

std::size_t xml::BufferedBytes(const XmlInputStream& in) { return in.state ? in.state->tokens.HeldBytes() : 0; }

XmlAttachmentTable& XmlAttachments(XmlInputStream& in) {
    if (!in.state) in.state.reset(new InputState);
    return in.state->attachments;
}

// --- output ---------------------------------------------------------------------

namespace xml {

struct OutputState {
    FILE* file = nullptr;
    bool failed = false;
    std::string text;     // in-memory output
    std::string buffer;   // pending bytes for the file
    uint32_t pendingHigh = 0;  // a high surrogate waiting for its partner
    std::vector<XmlString> open;  // qualified names of the open elements
    unsigned long attachmentCounter = 0;
    XmlAttachmentTable attachments;

    ~OutputState() { Close(); }

    void Write(const std::string& bytes) {
        if (failed) return;
        if (!file) {
            text += bytes;
            return;
        }
        buffer += bytes;
        if (buffer.size() >= 64 * 1024) Flush();
    }
    void Flush() {
        if (!file || failed || buffer.empty()) return;
        if (std::fwrite(buffer.data(), 1, buffer.size(), file) != buffer.size()) failed = true;
        buffer.clear();
    }
    bool Close() {
        if (!file) return !failed;
        FlushSurrogate();
        Flush();
        if (std::fclose(file) != 0) failed = true;
        file = nullptr;
        return !failed;
    }
    void PutCode(uint32_t c) {
        std::string s;
        AppendUtf8(s, IsXmlChar(c) ? c : ' ');
        Write(s);
    }
    void FlushSurrogate() {
        if (pendingHigh) {
            pendingHigh = 0;
            Write(" ");
        }
    }
};

}  // namespace xml

XmlOutputStream::XmlOutputStream() : state(new xml::OutputState) {}
XmlOutputStream::~XmlOutputStream() = default;
bool XmlOutputStream::good() const { return !fail(); }
bool XmlOutputStream::fail() const { return state->failed; }

bool XmlOpenOutputFile(XmlOutputStream& out, const std::string& path) {
    out.state.reset(new xml::OutputState);
    out.state->file = std::fopen(path.c_str(), "wb");
    if (!out.state->file) out.state->failed = true;
    return !out.state->failed;
}

void XmlOpenOutputString(XmlOutputStream& out) { out.state.reset(new xml::OutputState); }

const std::string& XmlOutputText(const XmlOutputStream& out) { return out.state->text; }

bool XmlCloseOutput(XmlOutputStream& out) { return out.state->Close(); }

namespace {

std::string QName(const XmlString& prefix, const XmlString& name) {
    return XmlToUtf8(prefix.empty() ? name : prefix + u":" + name);
}

}  // namespace

void XmlWriteStartTag(XmlOutputStream& out, const XmlString& name, const XmlAttributeSet& attributes,
                      const XmlString& prefix) {
    xml::OutputState& s = *out.state;
    s.FlushSurrogate();
    std::string tag = "<" + QName(prefix, name);
    for (const XmlAttribute& a : attributes.items) {
        std::string value;
        ForEachChar(a.value, [&](uint32_t c) { AppendUtf8(value, IsXmlChar(c) ? c : ' '); });
        AppendAttributeMarkup(tag, XmlToUtf8(a.ns), XmlToUtf8(a.name), value);
    }
    tag += '>';
    s.Write(tag);
    s.open.push_back(prefix.empty() ? name : prefix + u":" + name);
}

void XmlWriteEndTag(XmlOutputStream& out) {
    xml::OutputState& s = *out.state;
    if (s.open.empty()) return;
    s.FlushSurrogate();
    s.Write("</" + XmlToUtf8(s.open.back()) + ">");
    s.open.pop_back();
}

void XmlWriteEndTag(XmlOutputStream& out, const XmlString& name, const XmlString& prefix) {
    xml::OutputState& s = *out.state;
    s.FlushSurrogate();
    s.Write("</" + QName(prefix, name) + ">");
    if (!s.open.empty()) s.open.pop_back();
}

void XmlPutChar(XmlOutputStream& out, XmlChar c) {
    xml::OutputState& s = *out.state;
    if (s.pendingHigh && IsLowSurrogate(c)) {
        uint32_t code = 0x10000 + ((s.pendingHigh - 0xD800) << 10) + (c - 0xDC00u);
        s.pendingHigh = 0;
        s.PutCode(code);
        return;
    }
    s.FlushSurrogate();
    if (IsHighSurrogate(c))
        s.pendingHigh = c;
    else
        s.PutCode(c);
}

void XmlPutCharRef(XmlOutputStream& out, uint32_t code) {
    xml::OutputState& s = *out.state;
    s.FlushSurrogate();
    std::string ref;
    AppendCharRef(ref, code);
    s.Write(ref);
}

void XmlSetAttribute(XmlAttributeSet& set, const XmlString& ns, const XmlString& name, const XmlString& value) {
    set.Set(ns, name, value);
}

XmlString XmlStoreAttachment(XmlOutputStream& out, const std::vector<char>& bytes, const std::string& extension) {
    xml::OutputState& s = *out.state;
    char digits[32];
    std::snprintf(digits, sizeof digits, "%08lu", s.attachmentCounter++);
    XmlString name = XmlWiden(std::string(digits) + "." + extension);
    s.attachments[name] = bytes;
    return name;
}

XmlAttachmentTable& XmlAttachments(XmlOutputStream& out) { return out.state->attachments; }
