// Output streams of the XML layer, written by hand in UTF-8.
#include <cstdio>

#include "xmlstream_internal.h"

using xml::AppendAttributeMarkup;
using xml::AppendCharRef;
using xml::AppendUtf8;
using xml::ForEachChar;
using xml::IsHighSurrogate;
using xml::IsLowSurrogate;
using xml::IsXmlChar;
using xml::XmlToUtf8;

// --- output ---------------------------------------------------------------------

namespace xml {

// Backs one XmlOutputStream. Without a file, every write collects in text; with a file, bytes wait
// in buffer. open records the qualified name of each started element so a close without a name
// knows what to write, and pendingHigh carries a high surrogate from one XmlPutChar call to the
// next.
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

    // Once failed is set, every later write is dropped. File output is passed on in 64 KiB batches
    // rather than one fwrite per call.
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
        // A short write marks the stream failed, and the buffer is cleared anyway, so its bytes
        // are lost rather than retried.
        if (std::fwrite(buffer.data(), 1, buffer.size(), file) != buffer.size()) failed = true;
        buffer.clear();
    }
    // For a file, a waiting high surrogate becomes a space before the final flush. file is null
    // afterwards, so a second call, including the one from the destructor, only reports the
    // failure flag.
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
        // XML 1.0 cannot hold this character, so it is written as a space; U+0001 becomes " ".
        AppendUtf8(s, IsXmlChar(c) ? c : ' ');
        Write(s);
    }
    // A high surrogate that is not followed by its low partner cannot be written; it becomes a
    // single space. Every writer except a low-surrogate XmlPutChar calls this first, so the space
    // lands before the new output.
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
    // The state is replaced as a whole: open elements, the attachment table and its counter start
    // over, and the old state's destructor closes any previous file.
    out.state.reset(new xml::OutputState);
    out.state->file = std::fopen(path.c_str(), "wb");
    // A stream whose file did not open stays failed, so all its later writes are dropped.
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

// Attribute values have characters XML cannot hold replaced by spaces before escaping. The
// attribute's ns is written as the prefix of its name.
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
    // With no element open this writes nothing.
    if (s.open.empty()) return;
    s.FlushSurrogate();
    s.Write("</" + XmlToUtf8(s.open.back()) + ">");
    s.open.pop_back();
}

void XmlWriteEndTag(XmlOutputStream& out, const XmlString& name, const XmlString& prefix) {
    xml::OutputState& s = *out.state;
    s.FlushSurrogate();
    // The given name is written whatever the innermost open element is, and one entry is popped.
    s.Write("</" + QName(prefix, name) + ">");
    if (!s.open.empty()) s.open.pop_back();
}

void XmlPutChar(XmlOutputStream& out, XmlChar c) {
    xml::OutputState& s = *out.state;
    // The low half joins the waiting high half: 0xD83D then 0xDE00 give 0x10000 + (0x3D << 10) +
    // 0x200 = 0x1F600, written as four UTF-8 bytes. A low surrogate with nothing waiting goes to
    // PutCode and becomes a space.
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

// The code is written as a reference without checking it: 38 gives "&#38;".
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
    // Names are the counter padded to eight digits plus the extension; the first attachment with
    // "png" is "00000000.png". The counter only grows within one state.
    std::snprintf(digits, sizeof digits, "%08lu", s.attachmentCounter++);
    XmlString name = XmlWiden(std::string(digits) + "." + extension);
    s.attachments[name] = bytes;
    return name;
}

XmlAttachmentTable& XmlAttachments(XmlOutputStream& out) { return out.state->attachments; }
