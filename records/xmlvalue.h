// Values of the model records as XML text: element writing, the text form of
// each value type, escaping of element content, attribute access, the search
// for a named child element, and the standard loops that read and write one
// record element (xml::RecordForm).
//
// Numbers are written and read in the C locale by our own code. A number
// written has the default six-significant-digit form, with a signed
// three-digit exponent when it has one (1.23457e+006, 1e-005). A reader takes
// the longest number that begins the text (after white space) and assigns it
// only when there is one and it fits the target's type ("12abc" reads 12,
// "abc" leaves the target as it was).
#pragma once

#include "xmlstream.h"

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

// --- writing -----------------------------------------------------------------------

void XmlOpenElement(XmlOutputStream& out, const std::string& name);
void XmlOpenElement(XmlOutputStream& out, const std::string& name, const XmlAttributeSet& attributes,
                    const std::string& prefix = std::string());
// Writes the end tag of the element opened last, or of the named element.
void XmlCloseElement(XmlOutputStream& out);
void XmlCloseElement(XmlOutputStream& out, const std::string& name, const std::string& prefix = std::string());

// Element content: every character as it is, except '&', '<', ']' and the
// carriage return, which are written as the references "&#38;", "&#60;",
// "&#93;" and "&#13;" (a literal carriage return would be read back as a
// line feed).
void XmlWriteValue(XmlOutputStream& out, const XmlString& value);
void XmlWriteValue(XmlOutputStream& out, const std::string& value);  // bytes widened
void XmlWriteValue(XmlOutputStream& out, const char* value);
void XmlWriteValue(XmlOutputStream& out, int value);
void XmlWriteValue(XmlOutputStream& out, long value);
void XmlWriteValue(XmlOutputStream& out, unsigned int value);
void XmlWriteValue(XmlOutputStream& out, float value);
void XmlWriteValue(XmlOutputStream& out, double value);
void XmlWriteValue(XmlOutputStream& out, bool value);

XmlString XmlFormatValue(int value);
XmlString XmlFormatValue(long value);
XmlString XmlFormatValue(unsigned int value);
XmlString XmlFormatValue(float value);  // as the double of the same value
XmlString XmlFormatValue(double value);
XmlString XmlFormatValue(bool value);   // "1" or "0"

// Puts an attribute (a string widened, or an int's text) into a set.
void XmlAddAttribute(XmlAttributeSet& set, const std::string& ns, const std::string& name, const std::string& value);
void XmlAddAttribute(XmlAttributeSet& set, const std::string& ns, const std::string& name, const char* value);
void XmlAddAttribute(XmlAttributeSet& set, const std::string& ns, const std::string& name, int value);

// --- reading -----------------------------------------------------------------------

// Sets the target only when the text begins (after white space) with a value
// of its type that fits it. A bool takes only the numbers 0 and 1; an unsigned
// target refuses negative numbers.
void XmlParseValue(const XmlString& text, int& target);
void XmlParseValue(const XmlString& text, long& target);
void XmlParseValue(const XmlString& text, unsigned int& target);
void XmlParseValue(const XmlString& text, float& target);
void XmlParseValue(const XmlString& text, double& target);
void XmlParseValue(const XmlString& text, bool& target);

// Reads the element's character content up to the next tag into the target
// (numbers and bools through XmlParseValue). A failed stream leaves the
// target unchanged.
void XmlReadValue(XmlInputStream& in, XmlString& target);
void XmlReadValue(XmlInputStream& in, std::string& target);  // XmlReadText
void XmlReadValue(XmlInputStream& in, int& target);
void XmlReadValue(XmlInputStream& in, long& target);
void XmlReadValue(XmlInputStream& in, unsigned int& target);
void XmlReadValue(XmlInputStream& in, float& target);
void XmlReadValue(XmlInputStream& in, double& target);
void XmlReadValue(XmlInputStream& in, bool& target);

// An attribute read as a number: false, target untouched, when it is absent,
// does not begin with a number of the type (after white space) or the number
// does not fit; text after the number is ignored.
bool XmlGetUnsignedAttribute(const XmlAttributeSet& set, const std::string& ns, const std::string& name,
                             unsigned int& target);
bool XmlGetUnsignedAttribute(const XmlAttributeSet& set, const std::string& name, unsigned int& target);
bool XmlGetIntAttribute(const XmlAttributeSet& set, const std::string& ns, const std::string& name, int& target);
bool XmlGetIntAttribute(const XmlAttributeSet& set, const std::string& name, int& target);

// Name and prefix of the next start tag, which stays pending.
bool XmlReadTagName(XmlInputStream& in, XmlString& name, XmlString& prefix);

// Skips character data and whole elements of other names until a start tag
// named `name` comes next (true; the tag stays pending) or no start tag
// follows (false).
bool FindChildElement(XmlInputStream& in, const std::string& name);

// The target of a byte-vector field: its bytes travel as a stream attachment
// whose name is the element's content.
struct XmlAttachmentRef {
    std::vector<char>* bytes;
    std::string extension;
    explicit XmlAttachmentRef(std::vector<char>& target, std::string ext = std::string())
        : bytes(&target), extension(std::move(ext)) {}
};

// Reads the content as an attachment name and replaces the target's bytes by
// those the stream holds under it (none when it holds none).
void XmlReadAttachment(XmlInputStream& in, XmlAttachmentRef ref);
// Stores a copy of the bytes as an attachment and writes its name as content.
void XmlWriteAttachment(XmlOutputStream& out, const std::vector<char>& bytes, const std::string& extension);

// --- record elements ------------------------------------------------------------------

namespace xml {

// <name>value</name>
template <class T>
void WriteElement(XmlOutputStream& out, const std::string& name, const T& value) {
    XmlOpenElement(out, name);
    XmlWriteValue(out, value);
    XmlCloseElement(out);
}

// Reads the children of an element whose start tag has been read: for each
// child named `name` (other children are skipped whole, character data is
// dropped) `readOne(in)` is called with that child's start tag still to be
// read, and must read the whole child. Then the element's end tag is read.
template <class F>
void ReadEachChild(XmlInputStream& in, const std::string& name, F&& readOne) {
    while (FindChildElement(in, name)) readOne(in);
    XmlSkipEndTag(in);
}

// The same for children whose content `readContent(in, attributes)` reads;
// their start and end tags are read here.
template <class F>
void ReadItems(XmlInputStream& in, const std::string& name, F&& readContent) {
    ReadEachChild(in, name, [&](XmlInputStream& s) {
        XmlAttributeSet attributes;
        XmlReadExpectedStartTag(s, name, attributes);
        readContent(s, attributes);
        XmlSkipEndTag(s);
    });
}

inline std::string SameKey(const std::string& key) { return key; }

// Every key of a map has a text of its own.
struct EveryKey {
    template <class K>
    bool operator()(const K&) const {
        return true;
    }
};

// The XML form of one record: its element name and its children in the order
// they are written. Reading follows the standard loop: children in any order,
// unknown ones skipped whole, absent ones leave their fields, a repeated one
// overwrites, names compared exactly.
//
//   static const xml::RecordForm<_Transmission> form = xml::RecordForm<_Transmission>("Transmission")
//       .Field("Data", &_Transmission::Data)
//       .Field("Time", &_Transmission::Time);
//   XmlOutputStream& WriteXml(XmlOutputStream& out, const _Transmission& t) { return form.Write(out, t); }
//   XmlInputStream& ReadXml(XmlInputStream& in, _Transmission& t) { return form.Read(in, t); }
template <class R>
class RecordForm {
public:
    // Reads a child's content and its end tag (its start tag has been read).
    using Reader = std::function<void(XmlInputStream&, R&, const XmlAttributeSet&)>;
    // Writes a whole child element.
    using Writer = std::function<void(XmlOutputStream&, const R&)>;
    // Met at the record's own start tag; returning false ends the reading at
    // once, leaving the rest of the element unread.
    using OwnTagReader = std::function<bool(XmlInputStream&, R&, const XmlAttributeSet&)>;
    // Fills the attributes of the record's own start tag.
    using OwnTagWriter = std::function<void(XmlAttributeSet&, const R&)>;

    explicit RecordForm(std::string element) : element_(std::move(element)) {}

    RecordForm& OwnTag(OwnTagReader read, OwnTagWriter write = OwnTagWriter()) {
        ownRead_ = std::move(read);
        ownWrite_ = std::move(write);
        return *this;
    }

    // A child holding one value, read into and written from a data member
    // (a member of a base class works too).
    template <class P>
    RecordForm& Field(const std::string& name, P member) {
        return Child(
            name,
            [member](XmlInputStream& in, R& r, const XmlAttributeSet&) {
                XmlReadValue(in, r.*member);
                XmlSkipEndTag(in);
            },
            [member, name](XmlOutputStream& out, const R& r) { WriteElement(out, name, r.*member); });
    }

    // A child holding an enumeration by its key text: `fromKey` turns the
    // text read into the member's value, `toKey` the value into the text
    // written.
    template <class P, class FromKey, class ToKey>
    RecordForm& KeyField(const std::string& name, P member, FromKey fromKey, ToKey toKey) {
        return Child(
            name,
            [member, fromKey](XmlInputStream& in, R& r, const XmlAttributeSet&) {
                // A stream that fails here read nothing: the field keeps
                // its value.
                std::string text;
                if (XmlReadText(in, text)) r.*member = fromKey(text);
                XmlSkipEndTag(in);
            },
            [member, name, toKey](XmlOutputStream& out, const R& r) {
                WriteElement(out, name, toKey(r.*member));
            });
    }

    // A map field: one "item" child per entry in key order, the key text in
    // the attribute "key", the value as content. An entry whose key has no
    // text of its own (`hasKeyText` false) is not written: `keyToText` would
    // give it another key's text, and reading the document back would put
    // its value under that key. Reading empties the map first; an item whose
    // content does not parse stores the value type's default (0, false),
    // never the value of another item.
    template <class P, class KeyFromText = std::string (*)(const std::string&),
              class KeyToText = std::string (*)(const std::string&), class HasKeyText = EveryKey>
    RecordForm& Map(const std::string& name, P member, KeyFromText keyFromText = &SameKey,
                    KeyToText keyToText = &SameKey, HasKeyText hasKeyText = HasKeyText()) {
        return Child(
            name,
            [member, keyFromText](XmlInputStream& in, R& r, const XmlAttributeSet&) {
                auto& map = r.*member;
                map.clear();
                ReadItems(in, "item", [&](XmlInputStream& s, const XmlAttributeSet& attributes) {
                    typename std::decay_t<decltype(map)>::mapped_type value{};
                    XmlReadValue(s, value);
                    map[keyFromText(XmlNarrow(XmlGetAttribute(attributes, "key")))] = value;
                });
            },
            [member, name, keyToText, hasKeyText](XmlOutputStream& out, const R& r) {
                XmlOpenElement(out, name);
                for (const auto& entry : r.*member) {
                    if (!hasKeyText(entry.first)) continue;
                    XmlAttributeSet attributes;
                    XmlAddAttribute(attributes, "", "key", std::string(keyToText(entry.first)));
                    XmlOpenElement(out, "item", attributes);
                    XmlWriteValue(out, entry.second);
                    XmlCloseElement(out);
                }
                XmlCloseElement(out);
            });
    }

    // Any other child. Without a writer the child is only read (a name that
    // older documents use).
    RecordForm& Child(const std::string& name, Reader read, Writer write = Writer()) {
        children_.push_back(Entry{name, std::move(read), std::move(write)});
        return *this;
    }

    XmlOutputStream& Write(XmlOutputStream& out, const R& r) const {
        XmlAttributeSet attributes;
        if (ownWrite_) ownWrite_(attributes, r);
        XmlOpenElement(out, element_, attributes);
        for (const Entry& c : children_)
            if (c.write) c.write(out, r);
        XmlCloseElement(out);
        return out;
    }

    // The stream stands before the record's start tag or just after it.
    XmlInputStream& Read(XmlInputStream& in, R& r) const {
        while (XmlNextIsStartTag(in)) {
            XmlString wideName;
            XmlAttributeSet attributes;
            XmlReadStartTag(in, wideName, attributes);
            const std::string name = XmlNarrow(wideName);
            if (name == element_) {
                if (ownRead_ && !ownRead_(in, r, attributes)) return in;
                continue;
            }
            const Entry* child = Find(name);
            if (child) {
                child->read(in, r, attributes);
            } else {
                XmlSkipContent(in);
                XmlSkipEndTag(in);
            }
        }
        XmlSkipEndTag(in);
        return in;
    }

    const std::string& Element() const { return element_; }

private:
    struct Entry {
        std::string name;
        Reader read;
        Writer write;
    };
    const Entry* Find(const std::string& name) const {
        for (const Entry& c : children_)
            if (c.name == name) return &c;
        return nullptr;
    }

    std::string element_;
    OwnTagReader ownRead_;
    OwnTagWriter ownWrite_;
    std::vector<Entry> children_;
};

}  // namespace xml
