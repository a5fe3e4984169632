// Input streams of the XML layer: the input state over a file or a string,
// the pull-style reads of the token queue, pushed-back text and attribute sets.
#include "xmlstream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>

#include "xmlstream_internal.h"

namespace xml {
namespace {

// Bytes handed to the parser per call.
constexpr std::size_t kChunkSize = 16 * 1024;

// "what: the system's reason" (just `what` without an error number).
std::string SystemMessage(const char* what, int errnum) {
    std::string out = what;
    if (errnum != 0) {
        out += ": ";
        out += std::strerror(errnum);
    }
    return out;
}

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

    // Reads up to `max` bytes of the document. A file is read unbuffered,
    // straight into the caller's chunk, and not asked again once it ended.
    std::size_t ReadSource(char* buf, std::size_t max) {
        if (file) {
            if (std::feof(file)) return 0;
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

using xml::AppendAttributeMarkup;
using xml::AppendQName;
using xml::AppendUtf8AsXml;
using xml::AppendUtf8Narrowed;
using xml::InputState;
using xml::Parser;
using xml::Sink;
using xml::Span;
using xml::Token;
using xml::TokenQueue;
using xml::Utf8ToXml;
using xml::XmlToUtf8;

namespace {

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
    // The reads are chunks of their own; a stdio buffer would only copy them.
    std::setvbuf(f, nullptr, _IONBF, 0);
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
