// The libxml2 push parser of the XML input streams and the SAX handlers that
// queue its events as tokens.
#include <cstring>
#include <mutex>

#include "xmlstream_internal.h"

namespace xml {
namespace {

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

}  // namespace

Parser::Parser(Sink& sink, const char* first, int firstSize, const std::string& defaultEncoding) : sink_(sink) {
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

Parser::~Parser() {
    if (!ctxt_) return;
    QuietErrors quiet(&sink_);
    if (ctxt_->myDoc) xmlFreeDoc(ctxt_->myDoc);
    ctxt_->myDoc = nullptr;
    xmlFreeParserCtxt(ctxt_);
}

void Parser::Feed(const char* data, int size, bool last) {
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

// The caller's encoding is a default: used only when the first bytes
// carry neither a byte-order mark nor an XML declaration.
void Parser::ApplyDefaultEncoding(const char* first, int size, const std::string& name) {
    std::string upper;
    for (char c : name) upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    if (upper.empty() || upper == "UTF-8" || upper == "UTF8") return;
    // "<?xm" is detected as UTF-8 too: a declaration speaks for itself.
    if (size >= 4 && xmlDetectCharEncoding(reinterpret_cast<const xmlChar*>(first), size) != XML_CHAR_ENCODING_NONE)
        return;
    if (xmlCharEncodingHandlerPtr h = xmlFindCharEncodingHandler(name.c_str())) xmlSwitchToEncoding(ctxt_, h);
}

}  // namespace xml
