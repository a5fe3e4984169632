#include "xmlstream.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace xml {
namespace {

// Bytes handed to the parser per call.
constexpr std::size_t kChunkSize = 16 * 1024;
// Upper bound on the bytes of parsed but unread tokens. One chunk of input
// cannot legitimately expand this far; a document that does (entity bombs,
// or character data this long between two tags while a reader looks past it)
// stops with an error instead of exhausting memory.
constexpr std::size_t kMaxQueuedBytes = 64u * 1024 * 1024;

struct Attr8 {
    std::string ns, prefix, name, value;  // UTF-8
};

struct Token {
    enum Kind : uint8_t { Start, End, Text } kind = Text;
    bool selfClosing = false;  // End: written as <X/> in the document
    std::string name;          // Start/End: local name (UTF-8)
    std::string prefix;        // Start/End: namespace prefix
    std::string ns;            // Start/End: namespace URI
    std::string text;          // Text: character data (UTF-8)
    std::vector<Attr8> attrs;  // Start
    std::vector<std::pair<std::string, std::string>> nsDecls;  // Start: prefix, URI

    std::size_t Bytes() const {
        std::size_t n = sizeof(Token) + name.size() + prefix.size() + ns.size() + text.size();
        for (const Attr8& a : attrs) n += sizeof(Attr8) + a.ns.size() + a.prefix.size() + a.name.size() + a.value.size();
        return n;
    }
};

// Receives the SAX events of one parser as tokens.
struct Sink {
    xmlParserCtxtPtr ctxt = nullptr;
    std::deque<Token>* tokens = nullptr;
    std::size_t* queuedBytes = nullptr;
    bool error = false;
    int errorLine = 0;
    std::string errorMessage;

    void Fail(int line, const std::string& message) {
        if (error) return;
        error = true;
        errorLine = line;
        errorMessage = message;
    }
    void Push(Token&& t) {
        *queuedBytes += t.Bytes();
        tokens->push_back(std::move(t));
        CheckSize();
    }
    void CheckSize() {
        if (*queuedBytes > kMaxQueuedBytes && !error) {
            Fail(xmlSAX2GetLineNumber(ctxt), "document expands beyond the size limit");
            xmlStopParser(ctxt);
        }
    }
};

Sink* SinkOf(void* ctx) {
    auto ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    return ctxt ? static_cast<Sink*>(ctxt->_private) : nullptr;
}

std::string Str(const xmlChar* s) { return s ? std::string(reinterpret_cast<const char*>(s)) : std::string(); }

void OnStart(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri,
             int nbNamespaces, const xmlChar** namespaces, int nbAttributes, int /*nbDefaulted*/,
             const xmlChar** attributes) {
    Sink* sink = SinkOf(ctx);
    if (!sink || sink->error) return;
    Token t;
    t.kind = Token::Start;
    t.name = Str(localname);
    t.prefix = Str(prefix);
    t.ns = Str(uri);
    for (int i = 0; i < nbNamespaces; ++i) t.nsDecls.emplace_back(Str(namespaces[2 * i]), Str(namespaces[2 * i + 1]));
    t.attrs.reserve(static_cast<std::size_t>(nbAttributes));
    for (int i = 0; i < nbAttributes; ++i) {
        const xmlChar** a = attributes + 5 * i;  // localname, prefix, URI, value, end
        Attr8 attr;
        attr.name = Str(a[0]);
        attr.prefix = Str(a[1]);
        attr.ns = Str(a[2]);
        attr.value.assign(reinterpret_cast<const char*>(a[3]), static_cast<std::size_t>(a[4] - a[3]));
        t.attrs.push_back(std::move(attr));
    }
    sink->Push(std::move(t));
}

void OnEnd(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri) {
    Sink* sink = SinkOf(ctx);
    if (!sink || sink->error) return;
    Token t;
    t.kind = Token::End;
    t.name = Str(localname);
    t.prefix = Str(prefix);
    t.ns = Str(uri);
    // The parser reports an empty-element tag right after stepping over its
    // "/>"; an ordinary end tag ends in a name character or a blank before
    // its '>'.
    auto ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    if (ctxt && ctxt->input && ctxt->input->cur && ctxt->input->base &&
        ctxt->input->cur - ctxt->input->base >= 2)
        t.selfClosing = ctxt->input->cur[-2] == '/' && ctxt->input->cur[-1] == '>';
    sink->Push(std::move(t));
}

void OnChars(void* ctx, const xmlChar* ch, int len) {
    Sink* sink = SinkOf(ctx);
    if (!sink || sink->error || len <= 0) return;
    if (!sink->tokens->empty() && sink->tokens->back().kind == Token::Text) {
        sink->tokens->back().text.append(reinterpret_cast<const char*>(ch), static_cast<std::size_t>(len));
        *sink->queuedBytes += static_cast<std::size_t>(len);
        sink->CheckSize();
        return;
    }
    Token t;
    t.kind = Token::Text;
    t.text.assign(reinterpret_cast<const char*>(ch), static_cast<std::size_t>(len));
    sink->Push(std::move(t));
}

void OnError(void* userData, xmlErrorPtr err) {
    // userData is the parser context (the parser's own user data).
    Sink* sink = SinkOf(userData);
    if (!sink || !err || err->level != XML_ERR_FATAL) return;
    std::string msg = err->message ? err->message : "malformed document";
    while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ')) msg.pop_back();
    sink->Fail(err->line, msg);
}

// External entities and DTDs are never loaded, from anywhere.
xmlParserInputPtr RefuseExternalEntity(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }

void InitLibrary() {
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        xmlSetExternalEntityLoader(RefuseExternalEntity);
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
    sax.serror = OnError;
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
        if (ctxt_->myDoc) xmlFreeDoc(ctxt_->myDoc);
        ctxt_->myDoc = nullptr;
        xmlFreeParserCtxt(ctxt_);
    }
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    bool ok() const { return ctxt_ != nullptr; }

    void Feed(const char* data, int size, bool last) {
        if (!ctxt_ || sink_.error) return;
        int rc = xmlParseChunk(ctxt_, data, size, last ? 1 : 0);
        if (rc != 0 && !sink_.error && rc != XML_ERR_USER_STOP) {
            const xmlError* e = xmlCtxtGetLastError(ctxt_);
            sink_.Fail(e ? e->line : xmlSAX2GetLineNumber(ctxt_),
                       e && e->message ? e->message : "malformed document");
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
    bool bad = false;  // read error of the file
    bool finished = false;  // no further input goes to the parser
    FILE* file = nullptr;
    std::string source;   // in-memory document
    std::size_t sourcePos = 0;
    std::string encoding;
    std::deque<Token> tokens;
    std::size_t queuedBytes = 0;
    XmlString pushback;   // pushed-back text, read before the tokens
    Sink sink;
    std::unique_ptr<Parser> parser;
    XmlAttachmentTable attachments;

    ~InputState() {
        parser.reset();
        if (file) std::fclose(file);
    }

    // Reads up to `max` bytes of the document.
    std::size_t ReadSource(char* buf, std::size_t max) {
        if (file) {
            std::size_t n = std::fread(buf, 1, max, file);
            if (n < max && std::ferror(file)) {
                bad = true;
                sink.Fail(parser ? parser->Line() : 0, "read error");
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
        sink.queuedBytes = &queuedBytes;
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
        std::vector<char> buf;
        while (!finished) {
            if (sink.error) {
                finished = true;
                break;
            }
            std::size_t before = tokens.size();
            buf.resize(kChunkSize);
            std::size_t n = ReadSource(buf.data(), buf.size());
            bool last = n == 0 || bad;
            parser->Feed(buf.data(), static_cast<int>(n), last);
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

    void Pop() {
        queuedBytes -= std::min(queuedBytes, tokens.front().Bytes());
        tokens.pop_front();
    }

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
        while (!Failed() && Ensure(0) && tokens.front().kind == Token::Text) Pop();
    }
};

}  // namespace xml

using xml::InputState;
using xml::Token;

namespace {

// --- UTF-8 / UTF-16 / 8-bit conversions -----------------------------------------

// Decodes one character of well-formed UTF-8 (the parser's output) at s[i].
uint32_t DecodeUtf8(const std::string& s, std::size_t& i) {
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

XmlString Utf8ToXml(const std::string& s) {
    XmlString out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        uint32_t c = DecodeUtf8(s, i);
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<XmlChar>(0xD800 + (c >> 10));
            out += static_cast<XmlChar>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<XmlChar>(c);
        }
    }
    return out;
}

void AppendUtf8Narrowed(std::string& out, const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
        } else {
            AppendNarrow(out, DecodeUtf8(s, i));
        }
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

void AppendEscapedText(std::string& out, const std::string& utf8, bool attribute) {
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        char c = utf8[i];
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += attribute ? ">" : "&gt;"; break;
            case '"': out += attribute ? "&quot;" : "\""; break;
            case '\t': out += attribute ? "&#9;" : "\t"; break;
            case '\n': out += attribute ? "&#10;" : "\n"; break;
            case '\r': out += attribute ? "&#13;" : "\r"; break;
            default: out += c;
        }
    }
}

std::string QName(const std::string& prefix, const std::string& name) {
    return prefix.empty() ? name : prefix + ":" + name;
}

// A start tag as markup, in UTF-8.
std::string StartTagMarkup(const Token& t, bool selfClosing) {
    std::string out = "<" + QName(t.prefix, t.name);
    for (const auto& d : t.nsDecls) {
        out += d.first.empty() ? " xmlns=\"" : " xmlns:" + d.first + "=\"";
        AppendEscapedText(out, d.second, true);
        out += '"';
    }
    for (const xml::Attr8& a : t.attrs) {
        out += ' ' + QName(a.prefix, a.name) + "=\"";
        AppendEscapedText(out, a.value, true);
        out += '"';
    }
    out += selfClosing ? "/>" : ">";
    return out;
}

InputState* St(XmlInputStream& in) { return in.state.get(); }

bool Open(XmlInputStream& in, FILE* file, std::string document, const std::string& encoding) {
    in.state.reset(new InputState);
    InputState& s = *in.state;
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
    std::deque<Token> frag;
    std::size_t fragBytes = 0;
    Sink fsink;
    fsink.tokens = &frag;
    fsink.queuedBytes = &fragBytes;
    {
        Parser p(fsink, doc.data(), 0, std::string());
        p.Feed(doc.data(), static_cast<int>(doc.size()), true);
    }
    std::vector<Token> keep;
    int depth = 0;
    for (Token& t : frag) {
        if (t.kind == Token::Start) {
            if (depth++ == 0) continue;
        } else if (t.kind == Token::End) {
            if (--depth == 0) continue;
        }
        queuedBytes += t.Bytes();
        keep.push_back(std::move(t));
    }
    tokens.insert(tokens.begin(), std::make_move_iterator(keep.begin()), std::make_move_iterator(keep.end()));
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
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        in.state.reset();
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
    s.tokens.clear();
    s.pushback.clear();
    s.queuedBytes = 0;
    s.open = false;
    s.finished = true;
}

bool XmlHasError(const XmlInputStream& in) { return in.state && in.state->sink.error; }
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
    return &s->tokens.front();
}

void ToAttributeSet(const Token& t, XmlAttributeSet& set) {
    set.items.clear();
    for (const xml::Attr8& a : t.attrs) set.items.push_back(XmlAttribute{Utf8ToXml(a.ns), Utf8ToXml(a.name), Utf8ToXml(a.value)});
}

}  // namespace

bool XmlReadStartTag(XmlInputStream& in, XmlString& name, XmlAttributeSet& attributes) {
    const Token* t = NextTag(in, Token::Start);
    if (!t) return false;
    name = Utf8ToXml(t->name);
    ToAttributeSet(*t, attributes);
    in.state->Pop();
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
    name = Utf8ToXml(t->name);
    ns = Utf8ToXml(t->ns);
    return true;
}

XmlString XmlPrefixOfNamespace(XmlInputStream& in, const XmlString& ns) {
    const Token* t = NextTag(in, Token::Start);
    if (!t || Utf8ToXml(t->ns) != ns) return XmlString();
    return Utf8ToXml(t->prefix);
}

void XmlSkipSpace(XmlInputStream& in) {
    InputState* s = St(in);
    if (!s) return;
    while (!s->Failed() && s->Ensure(0) && s->tokens.front().kind == Token::Text &&
           s->tokens.front().text.find_first_not_of(" \t\r\n") == std::string::npos)
        s->Pop();
}

bool XmlSkipsWhitespace(const XmlInputStream&) { return true; }

bool XmlReadEndTag(XmlInputStream& in, XmlString& name) {
    const Token* t = NextTag(in, Token::End);
    if (!t) return false;
    name = Utf8ToXml(t->name);
    in.state->Pop();
    return true;
}

bool XmlSkipEndTag(XmlInputStream& in) {
    if (!NextTag(in, Token::End)) return false;
    in.state->Pop();
    return true;
}

namespace {

// Appends the character data up to the next tag, converted by `append`.
template <class F>
bool ReadCharacterData(XmlInputStream& in, F&& append) {
    InputState* s = St(in);
    if (!s || s->Failed()) return false;
    while (!s->Failed() && s->Ensure(0) && s->tokens.front().kind == Token::Text) {
        append(s->tokens.front().text);
        s->Pop();
    }
    return true;
}

}  // namespace

bool XmlReadText(XmlInputStream& in, std::string& text) {
    std::string out;
    if (!ReadCharacterData(in, [&](const std::string& t) { AppendUtf8Narrowed(out, t); })) return false;
    text = std::move(out);
    return true;
}

bool XmlReadContent(XmlInputStream& in, XmlString& text) {
    XmlString out;
    if (!ReadCharacterData(in, [&](const std::string& t) { out += Utf8ToXml(t); })) return false;
    text = std::move(out);
    return true;
}

void XmlSkipText(XmlInputStream& in) {
    if (in.state) in.state->DropText();
}

bool XmlSkipElement(XmlInputStream& in) {
    if (!NextTag(in, Token::Start)) return false;
    InputState& s = *in.state;
    int depth = 0;
    while (!s.Failed() && s.Ensure(0)) {
        Token::Kind k = s.tokens.front().kind;
        s.Pop();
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
    std::string out;
    int depth = 0;
    while (!s->Failed() && s->Ensure(0)) {
        const Token& t = s->tokens.front();
        if (t.kind == Token::Text) {
            std::string esc;
            AppendEscapedText(esc, t.text, false);
            AppendUtf8Narrowed(out, esc);
        } else if (t.kind == Token::Start) {
            // An empty-element tag comes back as one.
            bool empty = s->Ensure(1) && s->tokens[1].kind == Token::End && s->tokens[1].selfClosing;
            AppendUtf8Narrowed(out, StartTagMarkup(t, empty));
            if (empty) {
                s->Pop();
            } else {
                ++depth;
            }
        } else {
            if (depth == 0) break;  // the element's own end tag
            --depth;
            AppendUtf8Narrowed(out, "</" + QName(t.prefix, t.name) + ">");
        }
        s->Pop();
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
    Token t;
    t.kind = Token::Start;
    t.name = XmlToUtf8(name);
    for (const XmlAttribute& a : attributes.items) t.attrs.push_back(xml::Attr8{std::string(), std::string(), XmlToUtf8(a.name), XmlToUtf8(a.value)});
    XmlPutBackString(in, Utf8ToXml(StartTagMarkup(t, false)));
}

std::vector<char> XmlFindAttachment(const XmlInputStream& in, const XmlString& name) {
    if (!in.state) return {};
    auto it = in.state->attachments.find(name);
    return it == in.state->attachments.end() ? std::vector<char>() : it->second;
}

std::size_t xml::BufferedBytes(const XmlInputStream& in) { return in.state ? in.state->queuedBytes : 0; }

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
        tag += ' ' + QName(a.ns, a.name) + "=\"";
        std::string value;
        ForEachChar(a.value, [&](uint32_t c) { AppendUtf8(value, IsXmlChar(c) ? c : ' '); });
        AppendEscapedText(tag, value, true);
        tag += '"';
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
