// XML streams of 16-bit text over files and in-memory documents.
//
// Input streams sit on libxml2's SAX2 push parser. The document is fed to the
// parser in small chunks only when the reader has used up every event already
// parsed, and each event (start tag, end tag, character data) is queued as a
// token for the pull-style operations below. Memory therefore stays bounded by
// what the caller holds, and everything parsed before a malformed spot is
// delivered before the stream fails.
//
// Untrusted input: no network access, no DTD loading, every external entity
// refused, no size limits lifted, libxml2's own error printing silenced; the
// first fatal error is kept with its line number (XmlErrorLine).
//
// Encoding: a byte-order mark or the document's own declaration decides; the
// encoding name given when opening applies only when the document says
// nothing ("UTF-8" is the usual and the default).
//
// Output streams are written by hand in UTF-8 to a file or to a string.
//
// Tag reads look past character data, so indented documents read as compact
// ones. An empty-element tag <X/> reads as a start tag followed by an end tag.
// A read that does not find what it looks for returns false and consumes
// nothing; a malformed document or a failed file makes the stream fail, after
// which every test answers false.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ios>
#include <map>
#include <memory>
#include <string>
#include <vector>

// 16-bit text as carried by the XML streams (UTF-16 code units).
using XmlChar = char16_t;
using XmlString = std::u16string;

// Bytes kept with a stream under attachment names such as "00000000.jpg".
// An attachment name is only ever a key in this table, never a file path.
using XmlAttachmentTable = std::map<XmlString, std::vector<char>>;

struct XmlAttribute {
    XmlString ns;    // namespace URI, empty for none
    XmlString name;  // local name
    XmlString value;
};

// The attributes of one start tag, in document (or insertion) order.
class XmlAttributeSet {
public:
    std::vector<XmlAttribute> items;

    const XmlString* Find(const XmlString& ns, const XmlString& name) const;
    // Replaces the value of an attribute of the same namespace and name, or
    // appends a new one.
    void Set(const XmlString& ns, const XmlString& name, const XmlString& value);
    bool empty() const { return items.empty(); }
    std::size_t size() const { return items.size(); }
};

// --- text conversion ---------------------------------------------------------

// Byte b becomes the character b (0 to 255).
XmlString XmlWiden(const std::string& text);
// Characters 0 to 255 become that byte. Any other character becomes its
// decimal character reference ("&#960;"); a surrogate pair gives one reference
// for the character it encodes. No character is dropped.
std::string XmlNarrow(const XmlString& text);

// --- input ---------------------------------------------------------------------

namespace xml {
struct InputState;
}

class XmlInputStream {
public:
    XmlInputStream();
    ~XmlInputStream();
    XmlInputStream(const XmlInputStream&) = delete;
    XmlInputStream& operator=(const XmlInputStream&) = delete;

    // False once the stream has failed (not open, closed, a malformed spot or
    // a read error reached) or went bad (read error).
    bool good() const;
    bool fail() const;
    bool bad() const;
    explicit operator bool() const { return !fail(); }
    bool operator!() const { return fail(); }

    std::unique_ptr<xml::InputState> state;
};

// Opens a document file. `encoding` applies only when the document declares
// no encoding and has no byte-order mark. The open mode is accepted for
// compatibility; the file is always read as bytes. Returns XmlIsOpen.
bool XmlOpenInputFile(XmlInputStream& in, const std::string& path,
                      const std::string& encoding = "UTF-8",
                      std::ios_base::openmode mode = std::ios_base::in);
// Opens an in-memory document (its bytes, in whatever encoding they are).
bool XmlOpenInputString(XmlInputStream& in, const std::string& document,
                        const std::string& encoding = "UTF-8");
bool XmlIsOpen(const XmlInputStream& in);
void XmlCloseFile(XmlInputStream& in);

// Whether a fault (a file that did not open or read, a malformed spot, a size
// limit) has been met so far, and the line (1-based, 0 before any parsing) and
// the message of the first one: libxml2's for a malformed spot, ours with the
// system's reason for a file. The parser may have met the fault ahead of what
// the caller has read.
bool XmlHasError(const XmlInputStream& in);
int XmlErrorLine(const XmlInputStream& in);
std::string XmlErrorMessage(const XmlInputStream& in);

// Why an input stream stopped short of its document's end: the file did not
// open, a read of it failed, the document is malformed (encoding faults
// included), or it grew past the stream's limits on queued text and entity
// expansion. Fixed when the first fault is met; None while there is none.
enum class XmlFault { None, CannotOpen, ReadError, Malformed, SizeLimit };
XmlFault XmlFaultKind(const XmlInputStream& in);
// The system's error number behind CannotOpen or ReadError (errno), else 0.
int XmlFaultErrno(const XmlInputStream& in);

// Skips white space, processing instructions, comments and declarations
// before the root element.
void XmlSkipProlog(XmlInputStream& in);

// The stream is good and, after any character data, a start tag (an end tag)
// comes next. Nothing is consumed.
bool XmlNextIsStartTag(XmlInputStream& in);
bool XmlNextIsEndTag(XmlInputStream& in);

// Discards character data, then reads the next start tag: its local name and
// its attributes. False (nothing consumed) when no start tag comes next.
bool XmlReadStartTag(XmlInputStream& in, XmlString& name, XmlAttributeSet& attributes);
bool XmlReadStartTag(XmlInputStream& in, XmlString& name);
// The same; any name is accepted (the expected one only documents the caller's
// intent).
bool XmlReadExpectedStartTag(XmlInputStream& in, const std::string& expected,
                             XmlAttributeSet& attributes);
bool XmlReadExpectedStartTag(XmlInputStream& in, const std::string& expected);

// A start tag as the question-list readers compare it: the local name
// narrowed (XmlNarrow's rules) and upper-cased (a-z only, C locale), and the
// attributes that have no namespace, narrowed, in document order. The
// object's strings are reused from one read to the next, so reading a tag
// allocates nothing once they have grown to the document's longest.
class XmlTag8 {
public:
    std::string name;  // upper-cased

    // The narrowed value of the first attribute without a namespace whose
    // name is exactly `name` (each byte standing for the character of the
    // same number), or null when there is none.
    const std::string* Find(const char* name) const;
    // The same as text, "" when absent.
    const std::string& Text(const char* name) const;

    // The attributes without a namespace, in document order: narrowed names
    // (not upper-cased) and values.
    std::size_t size() const { return count_; }
    const std::string& AttributeName(std::size_t i) const { return names_[i]; }
    const std::string& AttributeValue(std::size_t i) const { return values_[i]; }

private:
    friend bool XmlReadStartTag8(XmlInputStream& in, XmlTag8& tag);
    // Empties the tag, keeping the strings' storage.
    void Clear();
    // Takes the next attribute slot (name and value emptied), returns its name.
    std::string& AddName();
    std::string& LastValue() { return values_[count_ - 1]; }

    std::vector<std::string> names_, values_;  // the first count_ are in use
    std::size_t count_ = 0;
};

// Discards character data, then reads the next start tag into `tag`, straight
// from the parser's UTF-8 (no 16-bit strings are built). False (nothing
// consumed, `tag` unchanged) when no start tag comes next.
bool XmlReadStartTag8(XmlInputStream& in, XmlTag8& tag);
// Discards character data, then reads the next end tag; `upperName` receives
// its local name narrowed and upper-cased. False (nothing consumed) when no
// end tag comes next.
bool XmlReadEndTag8(XmlInputStream& in, std::string& upperName);

// Peeks at the next start tag: its local name and namespace URI. The tag stays
// pending for the next XmlReadStartTag.
bool XmlReadStartTagNs(XmlInputStream& in, XmlString& name, XmlString& ns);
// The prefix that the next start tag uses for the namespace `ns` ("" when it
// has none or uses another).
XmlString XmlPrefixOfNamespace(XmlInputStream& in, const XmlString& ns);
// Discards character data that is only white space before the next tag.
void XmlSkipSpace(XmlInputStream& in);
// Tag reads of these streams always look past character data.
bool XmlSkipsWhitespace(const XmlInputStream& in);

// Discards character data, then reads the next end tag (its local name). False
// (nothing consumed) when no end tag comes next. End tag names are not checked
// against their start tags (the parser has already matched them).
bool XmlReadEndTag(XmlInputStream& in, XmlString& name);
bool XmlSkipEndTag(XmlInputStream& in);

// Character content up to the next tag, references resolved, CDATA kept,
// comments and processing instructions dropped; "" when a tag comes next.
// XmlReadText narrows it (XmlNarrow). The target is left unchanged and false
// returned only when the stream has failed.
bool XmlReadText(XmlInputStream& in, std::string& text);
bool XmlReadContent(XmlInputStream& in, XmlString& text);
void XmlSkipText(XmlInputStream& in);
// Character data, then one whole element (start tag, content, end tag).
bool XmlSkipElement(XmlInputStream& in);
// Skips character data and child elements while they come, leaving the end
// tag of the enclosing element to be read.
void XmlSkipContent(XmlInputStream& in);

// Reads an element's whole content, whose start tag has been read, as 8-bit
// text: character data as XmlReadText gives it (references resolved), child
// elements written back as markup (tags with their attributes, '&', '<', '"'
// and TAB/LF/CR in attribute values written as references; an empty-element
// tag as one). Stops before the element's own end tag. Without child
// elements the result equals XmlReadText's.
bool XmlReadMarkupText(XmlInputStream& in, std::string& text);

// The value of an attribute, "" when absent; the forms without a namespace
// use the empty one.
XmlString XmlGetAttribute(const XmlAttributeSet& set, const XmlString& name);
XmlString XmlGetAttribute(const XmlAttributeSet& set, const XmlString& ns, const XmlString& name);
XmlString XmlGetAttribute(const XmlAttributeSet& set, const std::string& name);
XmlString XmlGetAttribute(const XmlAttributeSet& set, const std::string& ns, const std::string& name);
// The attribute's value, or null when absent.
const XmlString* XmlFindAttribute(const XmlAttributeSet& set, const XmlString& ns,
                                  const XmlString& name);

// Hands text back to the stream: the next reads see it before anything not
// yet read, as markup (a start tag pushed back reads as that start tag again).
// What is pushed back last is read first.
void XmlPutBackChar(XmlInputStream& in, XmlChar c);
void XmlPutBackString(XmlInputStream& in, const XmlString& text);
// Pushes back a start tag with these attributes (written as markup). Each
// attribute keeps its namespace URI (written with a prefix declared on the
// tag); the element itself goes back without a namespace.
void XmlPutBackStartTag(XmlInputStream& in, const XmlString& name, const XmlAttributeSet& attributes);

// Bytes kept with the stream under `name`; empty when there are none.
std::vector<char> XmlFindAttachment(const XmlInputStream& in, const XmlString& name);
// The stream's attachment table, for putting bytes in before reading. The
// table stays with the stream object when it opens a document.
XmlAttachmentTable& XmlAttachments(XmlInputStream& in);

namespace xml {
// Bytes held by parsed tokens that have not been read yet (the stream's
// look-ahead), for checking that reading stays incremental.
std::size_t BufferedBytes(const XmlInputStream& in);
}  // namespace xml

// --- output --------------------------------------------------------------------

namespace xml {
struct OutputState;
}

class XmlOutputStream {
public:
    XmlOutputStream();
    ~XmlOutputStream();
    XmlOutputStream(const XmlOutputStream&) = delete;
    XmlOutputStream& operator=(const XmlOutputStream&) = delete;

    bool good() const;
    bool fail() const;
    explicit operator bool() const { return !fail(); }
    bool operator!() const { return fail(); }

    std::unique_ptr<xml::OutputState> state;
};

// Opens (replacing) a file for writing. Returns false and leaves the stream
// failed when it cannot be opened.
bool XmlOpenOutputFile(XmlOutputStream& out, const std::string& path);
// Makes the stream write into memory, starting empty (XmlOutputText).
void XmlOpenOutputString(XmlOutputStream& out);
// The bytes (UTF-8) written so far to an in-memory stream.
const std::string& XmlOutputText(const XmlOutputStream& out);
// Flushes and closes a file stream; false when a write failed.
bool XmlCloseOutput(XmlOutputStream& out);

// Writes a start tag ("prefix:name" with a prefix) with its attributes and
// opens the element. An attribute's namespace, when not empty, is written as
// its prefix.
void XmlWriteStartTag(XmlOutputStream& out, const XmlString& name,
                      const XmlAttributeSet& attributes = XmlAttributeSet(),
                      const XmlString& prefix = XmlString());
// Writes the end tag of the element opened last.
void XmlWriteEndTag(XmlOutputStream& out);
// Writes the end tag of the named element, closing the element opened last.
void XmlWriteEndTag(XmlOutputStream& out, const XmlString& name, const XmlString& prefix = XmlString());
// Writes one character as it is (a surrogate pair as the one character it
// encodes). A character that XML cannot hold is written as a space.
void XmlPutChar(XmlOutputStream& out, XmlChar c);
// Writes "&#", the decimal code and ";".
void XmlPutCharRef(XmlOutputStream& out, uint32_t code);
// Puts an attribute into a set; written values read back as given.
void XmlSetAttribute(XmlAttributeSet& set, const XmlString& ns, const XmlString& name,
                     const XmlString& value);
// Keeps a copy of the bytes with the stream under a new name: the stream's
// counter (0 first) in eight digits, ".", the extension.
XmlString XmlStoreAttachment(XmlOutputStream& out, const std::vector<char>& bytes,
                             const std::string& extension);
XmlAttachmentTable& XmlAttachments(XmlOutputStream& out);
