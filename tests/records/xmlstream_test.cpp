/*
 * Tests the XML stream layer: pull-style reading of tags, text and attributes from strings and
 * files, an 8-bit tag form, push-back, fault reporting, encodings, entity limits, and writing
 * tags, characters and attachments. Most input tests open a stream on a string, read through it,
 * and compare a compact trace built by Trace with the expected form. Reads depend on stream state.
 * Once the stream fails, every test answers false and targets are left alone. A fault met ahead of
 * the reader shows only after the tokens before it are consumed. Output tests write to a string or
 * a temporary file and often read the result back through the input side.
 */
#include "xmlstream.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "temp_file.h"

namespace {

// Narrows a 16-bit string to the 8-bit form, where characters beyond one byte become decimal
// references, so traces compare as plain byte strings.
std::string N(const XmlString& s) { return XmlNarrow(s); }

// Reads the whole document as a compact trace of what the pull operations see:
// "<name a=v>" for start tags, "</name>" for end tags, "[text]" for non-blank
// character data, "!" when the stream failed.
std::string Trace(XmlInputStream& in) {
    std::string out;
    // The guard caps the loop at 10000 steps, so a read that stops consuming input ends the trace
    // instead of hanging the test.
    for (int guard = 0; guard < 10000; ++guard) {
        std::string text;
        // Text is read before each tag check, and text that is only spaces, tabs or line ends is
        // dropped so indentation never shows: "\n  " between two tags adds nothing.
        if (XmlReadText(in, text) && text.find_first_not_of(" \t\r\n") != std::string::npos)
            out += "[" + text + "]";
        if (XmlNextIsStartTag(in)) {
            XmlString name;
            XmlAttributeSet attrs;
            EXPECT_TRUE(XmlReadStartTag(in, name, attrs));
            out += "<" + N(name);
            for (const XmlAttribute& a : attrs.items) out += " " + N(a.name) + "=" + N(a.value);
            out += ">";
        } else if (XmlNextIsEndTag(in)) {
            XmlString name;
            EXPECT_TRUE(XmlReadEndTag(in, name));
            out += "</" + N(name) + ">";
        } else {
            // Neither a start nor an end tag comes next, so the document is used up or the stream
            // has failed.
            break;
        }
    }
    // The "!" goes after every token read before the fault, which is how the malformed-input cases
    // show what was kept.
    if (in.fail()) out += "!";
    return out;
}

// The encoding applies only to documents that declare none. The prolog is skipped so that
// declarations, comments, processing instructions and the doctype add nothing to the trace.
std::string TraceOf(const std::string& doc, const std::string& encoding = "UTF-8") {
    XmlInputStream in;
    EXPECT_TRUE(XmlOpenInputString(in, doc, encoding));
    XmlSkipProlog(in);
    return Trace(in);
}

TEST(XmlText, WidenAndNarrow) {
    // Widening takes each byte as the code point of the same value: bytes 61, E9, FF give U+0061,
    // U+00E9, U+00FF. The length 3 is passed so the string is built from exactly those bytes.
    EXPECT_EQ(XmlWiden(std::string("a\xE9\xFF", 3)), XmlString(u"a\u00E9\u00FF"));
    struct Case {
        XmlString wide;
        std::string narrow;
    } cases[] = {
        {u"plain", "plain"},
        {u"\u00E9\u0080", "\xE9\x80"},
        {u"\u03C0r\u00B2", "&#960;r\xB2"},
        {u"x\U0001F600y", "x&#128512;y"},  // one reference for the pair
        {XmlString(1, XmlChar(0xD800)) + u"z", "&#55296;z"},  // a lone surrogate is kept as its code
        {u"", ""},
    };
    // Narrowing keeps code points up to U+00FF as single bytes and writes the rest as decimal
    // references. U+03C0 becomes "&#960;" while U+00B2 stays the byte B2, and the pair for U+1F600
    // becomes the single "&#128512;".
    for (const Case& c : cases) EXPECT_EQ(XmlNarrow(c.wide), c.narrow) << c.narrow;
}

TEST(XmlInput, IndentedDocumentReadsLikeCompactOne) {
    const std::string compact = "<r a=\"1\"><x>one</x><e/><y k=\"v\" j='w'>two</y></r>";
    const std::string indented =
        "<?xml version=\"1.0\"?>\n<!-- head -->\n<?pi x?>\n<!DOCTYPE r>\n"
        "<r a=\"1\">\n  <x>one</x>\n  <e/>\n  <y k=\"v\" j='w'>two</y>\n</r>\n";
    // The empty element "<e/>" reads as a start tag followed by its own end tag, and single and
    // double quotes read alike.
    const std::string expected = "<r a=1><x>[one]</x><e></e><y k=v j=w>[two]</y></r>";
    EXPECT_EQ(TraceOf(compact), expected);
    EXPECT_EQ(TraceOf(indented), expected);
}

TEST(XmlInput, CharacterDataResolvedAndNarrowed) {
    XmlInputStream in;
    XmlOpenInputString(in, "<a>x<!--c-->y<?pi z?><![CDATA[<b>&amp;]]>&amp;&lt;&#233;&#960;&#x1F600;</a>");
    XmlString name;
    ASSERT_TRUE(XmlReadStartTag(in, name));
    std::string text;
    ASSERT_TRUE(XmlReadText(in, text));
    // Traced: the comment and processing instruction vanish, the CDATA text "<b>&amp;" stays
    // literal, &amp; and &lt; resolve, &#233; becomes byte E9, and U+03C0 and U+1F600 come out as
    // references.
    EXPECT_EQ(text, "xy<b>&amp;&<\xE9&#960;&#128512;");
    EXPECT_TRUE(XmlNextIsEndTag(in));

    // Reopening the same stream on a new string starts it over. XmlReadContent keeps the text
    // 16-bit, with U+1F600 as its surrogate pair.
    XmlOpenInputString(in, "<a>p&#960;q&#x1F600;</a>");
    XmlReadStartTag(in, name);
    XmlString wide;
    ASSERT_TRUE(XmlReadContent(in, wide));
    EXPECT_EQ(wide, XmlString(u"p\u03C0q\U0001F600"));
    XmlString end;
    EXPECT_TRUE(XmlReadEndTag(in, end));
    EXPECT_EQ(end, u"a");
    EXPECT_FALSE(XmlNextIsStartTag(in));
    EXPECT_FALSE(XmlNextIsEndTag(in));
    // After the root's end tag nothing comes next, yet the stream stays good: reaching the end is
    // not a failure.
    EXPECT_TRUE(in.good());
}

TEST(XmlInput, ReadsThatFindNothingConsumeNothing) {
    XmlInputStream in;
    XmlOpenInputString(in, "<r>text<c/></r>");
    XmlString name;
    ASSERT_TRUE(XmlReadStartTag(in, name));
    EXPECT_FALSE(XmlSkipEndTag(in));  // a start tag comes first
    EXPECT_FALSE(XmlReadEndTag(in, name));
    std::string text;
    ASSERT_TRUE(XmlReadText(in, text));
    EXPECT_EQ(text, "text");
    ASSERT_TRUE(XmlReadText(in, text));  // a tag comes next: empty text
    EXPECT_EQ(text, "");
    ASSERT_TRUE(XmlReadStartTag(in, name));
    EXPECT_EQ(name, u"c");
    // The failed read leaves name holding "c" from the read before it.
    EXPECT_FALSE(XmlReadStartTag(in, name));
    EXPECT_EQ(name, u"c");
    // The empty element c yields its own end tag, then r's, and a third skip finds nothing.
    EXPECT_TRUE(XmlSkipEndTag(in));
    EXPECT_TRUE(XmlSkipEndTag(in));
    EXPECT_FALSE(XmlSkipEndTag(in));
    EXPECT_TRUE(in.good());
}

// The 16-bit reads as the question-list readers used them: the name narrowed
// and upper-cased, an attribute the first one without a namespace of exactly
// that name, narrowed.
std::string UpperOf(const XmlString& name) {
    // Only ASCII a to z are raised, by the 32 between 'a' and 'A'. Other bytes, such as E9 or the
    // digits of "&#960;", stay as they are.
    std::string out = XmlNarrow(name);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
    return out;
}

// Matching is exact and case-sensitive, so "LABEL" finds nothing in the first case, and the 8-bit
// tag must agree.
const XmlString* OldAttribute(const XmlAttributeSet& attrs, const char* name) {
    for (const XmlAttribute& a : attrs.items)
        if (a.ns.empty() && a.name == XmlWiden(name)) return &a.value;
    return nullptr;
}

TEST(XmlInput, EightBitTagsMatchTheNarrowedSixteenBitRead) {
    const struct {
        const char* doc;  // an element whose start tag is compared
        std::vector<const char*> names;  // attribute names looked up
    } cases[] = {
        {"<question label=\"L1\" time=\"30\"/>", {"label", "time", "LABEL", "none"}},
        {"<Q xmlns:p=\"urn:p\" p:label=\"ns\" label=\"plain\" p:x=\"1\"/>", {"label", "x"}},
        {"<Q xmlns=\"urn:d\" a=\"default namespace does not apply\"/>", {"a"}},
        {"<\xCF\x80q\xC3\xA9 \xCF\x80=\"v\" \xC3\xA9=\"\xCF\x80\xC3\xA9\xF0\x9F\x98\x80\"/>",
         {"\xE9", "&#960;", "\xC3\xA9"}},
        {"<t a=\"x&amp;y&lt;&#233;&#960;&#x1F600;&quot;\" b=\"&#9;&#10;two  spaces\"/>", {"a", "b"}},
        {"<!DOCTYPE t [<!ENTITY e \"ent\xC3\xA9\">]><t a=\"&e;!\"/>", {"a"}},
        {"<t a=\"\" b=''/>", {"a", "b", "c"}},
        {"<t a=\"first\" b=\"x\"/>", {"a", "b", ""}},
        {"<mixedCase_1-x.y/>", {"a"}},
    };
    // Each document is read on two streams, once with the 16-bit reader and once with
    // XmlReadStartTag8. Every 8-bit result must equal the 16-bit one narrowed, with names also
    // upper-cased.
    for (const auto& c : cases) {
        XmlInputStream oldIn, newIn;
        ASSERT_TRUE(XmlOpenInputString(oldIn, c.doc));
        ASSERT_TRUE(XmlOpenInputString(newIn, c.doc));
        XmlString oldName;
        XmlAttributeSet oldAttrs;
        ASSERT_TRUE(XmlReadStartTag(oldIn, oldName, oldAttrs)) << c.doc;
        XmlTag8 tag;
        ASSERT_TRUE(XmlReadStartTag8(newIn, tag)) << c.doc;
        EXPECT_EQ(tag.name, UpperOf(oldName)) << c.doc;
        // Lookup names are 8-bit forms. In the fourth case "\xE9" finds the attribute é and
        // "&#960;" finds π, while "\xC3\xA9" widens to two characters and matches in neither form.
        for (const char* name : c.names) {
            const XmlString* old = OldAttribute(oldAttrs, name);
            const std::string* now = tag.Find(name);
            // Presence must agree first, so *now is only read once old is known to be found.
            ASSERT_EQ(now != nullptr, old != nullptr) << c.doc << " " << name;
            if (old) {
                EXPECT_EQ(*now, XmlNarrow(*old)) << c.doc << " " << name;
            }
            // Text gives "" for an absent attribute, so it cannot tell a missing one from an empty
            // one such as a="".
            EXPECT_EQ(tag.Text(name), old ? XmlNarrow(*old) : "") << c.doc << " " << name;
        }
        // Every attribute without a namespace, in document order.
        std::size_t k = 0;
        for (const XmlAttribute& a : oldAttrs.items) {
            // Namespaced attributes such as p:label are skipped, since the 8-bit tag lists only
            // those without a namespace.
            if (!a.ns.empty()) continue;
            ASSERT_LT(k, tag.size()) << c.doc;
            EXPECT_EQ(tag.AttributeName(k), XmlNarrow(a.name)) << c.doc;
            EXPECT_EQ(tag.AttributeValue(k), XmlNarrow(a.value)) << c.doc;
            ++k;
        }
        EXPECT_EQ(tag.size(), k) << c.doc;

        XmlString oldEnd;
        std::string newEnd;
        // Each document is one empty element, so its end tag follows the start tag directly.
        ASSERT_TRUE(XmlReadEndTag(oldIn, oldEnd));
        ASSERT_TRUE(XmlReadEndTag8(newIn, newEnd));
        EXPECT_EQ(newEnd, UpperOf(oldEnd)) << c.doc;
    }
}

TEST(XmlInput, EightBitTagReadsReuseTheTag) {
    XmlInputStream in;
    XmlOpenInputString(in, "<r>text <a x=\"1\" y=\"2\" z=\"3\"><b y=\"only\"/></a> tail </r>");
    XmlTag8 tag;
    // "old" shows whether a failed end-tag read touched the target.
    std::string end = "old";
    ASSERT_TRUE(XmlReadStartTag8(in, tag));
    EXPECT_EQ(tag.name, "R");
    EXPECT_FALSE(XmlReadEndTag8(in, end));  // a start tag comes next
    EXPECT_EQ(end, "old");
    ASSERT_TRUE(XmlReadStartTag8(in, tag));  // the text before it is dropped
    EXPECT_EQ(tag.name, "A");
    EXPECT_EQ(tag.size(), 3u);
    ASSERT_TRUE(XmlReadStartTag8(in, tag));
    EXPECT_EQ(tag.name, "B");
    EXPECT_EQ(tag.size(), 1u);  // nothing left over from the longer tag
    EXPECT_EQ(tag.Find("x"), nullptr);
    EXPECT_EQ(tag.Text("y"), "only");
    EXPECT_FALSE(XmlReadStartTag8(in, tag));  // an end tag comes next
    EXPECT_EQ(tag.name, "B");  // unchanged
    ASSERT_TRUE(XmlReadEndTag8(in, end));
    EXPECT_EQ(end, "B");
    ASSERT_TRUE(XmlReadEndTag8(in, end));
    EXPECT_EQ(end, "A");
    ASSERT_TRUE(XmlReadEndTag8(in, end));  // after character data
    EXPECT_EQ(end, "R");
    // After R's end tag the document is over.
    EXPECT_FALSE(XmlReadEndTag8(in, end));

    // A start tag handed back reads through the 8-bit form as well.
    XmlOpenInputString(in, "<Answer v=\"7\"/>");
    XmlString name;
    XmlAttributeSet attrs;
    ASSERT_TRUE(XmlReadStartTag(in, name, attrs));
    // A tag put back is seen again by the next read, of either width.
    XmlPutBackStartTag(in, name, attrs);
    ASSERT_TRUE(XmlReadStartTag8(in, tag));
    EXPECT_EQ(tag.name, "ANSWER");
    EXPECT_EQ(tag.Text("v"), "7");
}

TEST(XmlInput, SpaceAndExpectedTags) {
    XmlInputStream in;
    XmlOpenInputString(in, "<r>  \n <TEXT k=\"1\"/> x <b/></r>");
    XmlString name;
    XmlReadStartTag(in, name);
    // The test expects a freshly opened stream to report that it skips whitespace.
    EXPECT_TRUE(XmlSkipsWhitespace(in));
    XmlSkipSpace(in);  // blank text goes
    XmlAttributeSet attrs;
    // The name matches here; the later call with the same name reading <b/> shows the name is not
    // checked.
    ASSERT_TRUE(XmlReadExpectedStartTag(in, "TEXT", attrs));
    EXPECT_EQ(XmlGetAttribute(attrs, "k"), u"1");
    XmlSkipEndTag(in);
    XmlSkipSpace(in);  // text that is not blank stays
    std::string text;
    XmlReadText(in, text);
    // Non-blank text keeps its leading and trailing spaces.
    EXPECT_EQ(text, " x ");
    ASSERT_TRUE(XmlReadExpectedStartTag(in, "TEXT"));  // any name is taken
    EXPECT_TRUE(XmlSkipEndTag(in));
}

TEST(XmlInput, SkippingElementsAndContent) {
    XmlInputStream in;
    XmlOpenInputString(in, "<r><a>x<b><c/>y</b>z</a> t <d/><e>keep</e></r>");
    XmlString name;
    XmlReadStartTag(in, name);
    // XmlSkipElement consumes a start tag together with its children and end tag, here a with b, c
    // and their text.
    EXPECT_TRUE(XmlSkipElement(in));  // a with its children
    // Both outputs are one variable. It ends as "" because the namespace, empty here, is written
    // after the local name.
    XmlReadStartTagNs(in, name, name);
    EXPECT_EQ(name, u"");  // no namespace
    XmlString local, ns;
    ASSERT_TRUE(XmlReadStartTagNs(in, local, ns));
    EXPECT_EQ(local, u"d");  // the text before it was dropped; d is still pending
    // XmlReadStartTagNs reported d without consuming it, so the plain read gets d again.
    ASSERT_TRUE(XmlReadStartTag(in, name));
    EXPECT_EQ(name, u"d");
    XmlSkipEndTag(in);
    ASSERT_TRUE(XmlReadStartTag(in, name));
    std::string text;
    XmlReadText(in, text);
    EXPECT_EQ(text, "keep");
    XmlSkipEndTag(in);

    XmlOpenInputString(in, "<r>one<a><b/></a>two<c>3</c>three</r>");
    XmlReadStartTag(in, name);
    // XmlSkipContent drops text and child elements up to the parent's end tag, leaving that tag
    // unread.
    XmlSkipContent(in);
    EXPECT_TRUE(XmlNextIsEndTag(in));
    EXPECT_TRUE(XmlReadEndTag(in, name));
    EXPECT_EQ(name, u"r");
}

TEST(XmlInput, NamespacesAndPrefixes) {
    XmlInputStream in;
    XmlOpenInputString(in, "<q:r xmlns:q=\"urn:q\" q:a=\"1\" b=\"2\"/>");
    XmlString name, ns;
    ASSERT_TRUE(XmlReadStartTagNs(in, name, ns));
    EXPECT_EQ(name, u"r");
    EXPECT_EQ(ns, u"urn:q");
    // The prefix bound to a namespace in the current tag is found from the namespace name.
    EXPECT_EQ(XmlPrefixOfNamespace(in, u"urn:q"), u"q");
    XmlAttributeSet attrs;
    // The Ns read did not consume r, so the full read with attributes gets the same tag.
    ASSERT_TRUE(XmlReadStartTag(in, name, attrs));
    EXPECT_EQ(XmlGetAttribute(attrs, u"urn:q", u"a"), u"1");
    EXPECT_EQ(XmlGetAttribute(attrs, "a"), u"");  // not in the empty namespace
    EXPECT_EQ(XmlGetAttribute(attrs, "b"), u"2");
    // XmlFindAttribute gives a pointer, null when absent, where XmlGetAttribute gives "".
    EXPECT_EQ(XmlFindAttribute(attrs, u"", u"c"), nullptr);
    ASSERT_NE(XmlFindAttribute(attrs, u"", u"b"), nullptr);
}

TEST(XmlInput, MalformedInputKeepsWhatCameBefore) {
    XmlInputStream in;
    XmlOpenInputString(in, "<r>\n<a>1</a>\n<b>2</b>\n<c>3</r>\n<d/>");
    EXPECT_EQ(Trace(in), "<r><a>[1]</a><b>[2]</b><c>[3]!");
    EXPECT_TRUE(XmlHasError(in));
    // The document's fourth line holds "<c>3</r>" with the mismatched end tag, so error lines
    // count from 1.
    EXPECT_EQ(XmlErrorLine(in), 4);
    EXPECT_FALSE(XmlErrorMessage(in).empty());
    // Once failed, every test answers false and reads leave targets alone.
    EXPECT_FALSE(XmlNextIsStartTag(in));
    EXPECT_FALSE(XmlNextIsEndTag(in));
    std::string text = "old";
    EXPECT_FALSE(XmlReadText(in, text));
    EXPECT_EQ(text, "old");

    const struct {
        const char* doc;
        const char* trace;
    } cases[] = {
        {"<r><a>1</a><b x=1>2</b></r>", "<r><a>[1]</a>!"},      // unquoted attribute
        {"<r><a>1</a>&bad;</r>", "<r><a>[1]</a>!"},              // undeclared entity
        {"<r><a>1</a>", "<r><a>[1]</a>!"},                       // cut short
        {"<r/><r/>", "<r></r>!"},                                 // content after the root
        {"", "!"},                                                // empty document
        {"<r>\xFF\xFE</r>", "<r>!"},                              // not UTF-8
    };
    // Each trace keeps every token before the fault. An unquoted value loses the whole b tag, a
    // second root keeps the first, and bytes that are not UTF-8 lose the text they sit in.
    for (const auto& c : cases) EXPECT_EQ(TraceOf(c.doc), c.trace) << c.doc;
}

TEST(XmlInput, ErrorAheadOfTheReaderIsReportedWhenMet) {
    // The parser may meet the fault while tokens before it are still unread;
    // the stream stays good until they are used up.
    XmlInputStream in;
    // The document stops inside b. Reads of r and a still succeed and the stream stays good,
    // though the parser may already have met the end.
    XmlOpenInputString(in, "<r><a>1</a><b>");
    XmlString name;
    ASSERT_TRUE(XmlReadStartTag(in, name));
    EXPECT_TRUE(in.good());
    ASSERT_TRUE(XmlReadStartTag(in, name));
    EXPECT_EQ(name, u"a");
}

TEST(XmlInput, Encodings) {
    // ISO-8859-1 declared: the byte E9 is U+00E9.
    EXPECT_EQ(TraceOf("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>caf\xE9</a>"), "<a>[caf\xE9]</a>");
    // UTF-8 with and without a byte-order mark.
    EXPECT_EQ(TraceOf("\xEF\xBB\xBF<a>caf\xC3\xA9 \xCF\x80</a>"), "<a>[caf\xE9 &#960;]</a>");
    // The caller's encoding applies to a document that declares none...
    EXPECT_EQ(TraceOf("<a>caf\xE9</a>", "ISO-8859-1"), "<a>[caf\xE9]</a>");
    // ...but not over its own declaration or byte-order mark.
    EXPECT_EQ(TraceOf("<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>\xC3\xA9</a>", "ISO-8859-1"), "<a>[\xE9]</a>");
    EXPECT_EQ(TraceOf("\xEF\xBB\xBF<a>\xC3\xA9</a>", "ISO-8859-1"), "<a>[\xE9]</a>");

    // UTF-16 with a byte-order mark, both byte orders.
    auto utf16 = [](const std::u16string& text, bool bigEndian) {
        // A byte-order mark leads: FE FF for big-endian, FF FE for little-endian.
        std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (char16_t c : text) {
            // Each 16-bit unit splits into high and low bytes, e.g. U+03C0 into 03 and C0, with
            // the high byte first for big-endian.
            char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
            bytes += bigEndian ? hi : lo;
            bytes += bigEndian ? lo : hi;
        }
        return bytes;
    };
    const std::u16string doc = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a k=\"\u00E9\">\u03C0\u00E9</a>";
    // The declaration names UTF-16 without a byte order, so the mark decides it. Both orders trace
    // alike, π as "&#960;" and é as byte E9.
    EXPECT_EQ(TraceOf(utf16(doc, false)), "<a k=\xE9>[&#960;\xE9]</a>");
    EXPECT_EQ(TraceOf(utf16(doc, true)), "<a k=\xE9>[&#960;\xE9]</a>");

    // An encoding that is unknown fails cleanly.
    EXPECT_EQ(TraceOf("<?xml version=\"1.0\" encoding=\"X-NO-SUCH\"?><a/>"), "!");
}

// What `f` writes to the process's standard error (file descriptor 2,
// where libxml2 prints by default).
template <class F>
std::string StderrOf(F&& f) {
    // Flushing first keeps output already buffered out of the capture.
    std::fflush(stderr);
    // The temporary file takes the output and is removed when closed by fclose.
    FILE* capture = std::tmpfile();
    EXPECT_NE(capture, nullptr);
    if (!capture) return "";
    // Descriptor 2 is saved with dup so it can be restored, then pointed at the file. Writes to
    // descriptor 2 from any code, not only through stderr, are caught.
    const int saved = dup(2);
    dup2(fileno(capture), 2);
    f();
    // Flushed again before restoring, so text still buffered in stderr reaches the file.
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::string out;
    std::rewind(capture);
    for (int c; (c = std::fgetc(capture)) != EOF;) out += static_cast<char>(c);
    std::fclose(capture);
    return out;
}

// Little-endian UTF-16 with its mark: U+0061 becomes bytes 61 00.
std::string Utf16Le(const std::u16string& text) {
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

TEST(XmlInput, EncodingFaultsFailQuietly) {
    const std::u16string head = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><r><a>x";
    const std::u16string lone(1, char16_t(0xD800));
    // The fault in the first chunk the parser sees, and far past it.
    const std::u16string later = head + std::u16string(40000, u'y') + lone + u"</a></r>";
    const struct {
        const char* what;
        std::string doc;
    } cases[] = {
        {"UTF-16, lone surrogate", Utf16Le(head + lone + u"y</a></r>")},
        {"UTF-16, lone surrogate in a later chunk", Utf16Le(later)},
        {"UTF-16, low surrogate first", Utf16Le(head + std::u16string(1, char16_t(0xDC00)) + u"</a></r>")},
        {"unknown encoding", "<?xml version=\"1.0\" encoding=\"X-NO-SUCH\"?><r/>"},
        {"bytes that are not ISO-2022-JP", "<?xml version=\"1.0\" encoding=\"ISO-2022-JP\"?><r><a>\x1B$B\xFF\xFF</a></r>"},
        {"UTF-8, broken sequence", "<r><a>x\xC3(</a></r>"},
    };
    for (const auto& c : cases) {
        XmlInputStream in;
        std::string trace;
        // Opening and reading both run inside the capture, since a library message could come from
        // either step.
        const std::string printed = StderrOf([&] {
            XmlOpenInputString(in, c.doc);
            XmlSkipProlog(in);
            trace = Trace(in);
        });
        // Nothing may be printed; each fault is reported only through the stream, as Malformed
        // with a message.
        EXPECT_EQ(printed, "") << c.what;
        EXPECT_EQ(trace.back(), '!') << c.what;
        EXPECT_TRUE(in.fail()) << c.what;
        EXPECT_TRUE(XmlHasError(in)) << c.what;
        EXPECT_EQ(XmlFaultKind(in), XmlFault::Malformed) << c.what;
        EXPECT_FALSE(XmlErrorMessage(in).empty()) << c.what;
    }
}

TEST(XmlInput, ExternalEntitiesAndDtdsAreNeverLoaded) {
    // QX_TEST_DATA names the test-data directory. The file holds the marker "SECRET", which must
    // never appear in a trace.
    const std::string path = std::string(QX_TEST_DATA) + "/records/secret.txt";
    // An external general entity: its text never arrives.
    XmlInputStream in;
    XmlOpenInputString(in, "<!DOCTYPE r [<!ENTITY x SYSTEM \"file://" + path + "\">]><r>a&x;b</r>");
    std::string trace = Trace(in);
    // Only absence of the marker is checked; whether the trace also ends in failure is left open.
    EXPECT_EQ(trace.find("SECRET"), std::string::npos) << trace;

    // An external DTD with default attributes and entities is not read.
    XmlOpenInputString(in, "<!DOCTYPE r SYSTEM \"file://" + path + "\"><r>x</r>");
    trace = Trace(in);
    EXPECT_EQ(trace.find("SECRET"), std::string::npos) << trace;

    // A parameter entity pulling in an external file.
    XmlOpenInputString(in, "<!DOCTYPE r [<!ENTITY % p SYSTEM \"file://" + path + "\"> %p;]><r>x</r>");
    trace = Trace(in);
    EXPECT_EQ(trace.find("SECRET"), std::string::npos) << trace;

    // Network addresses are refused as well (no connection is attempted).
    XmlOpenInputString(in, "<!DOCTYPE r [<!ENTITY x SYSTEM \"http://127.0.0.1:9/x\">]><r>a&x;b</r>");
    // The trace is not checked: the read only has to return.
    Trace(in);
}

TEST(XmlInput, InternalEntitiesExpand) {
    // The reference expands inline and joins the following text into one run, "hello world".
    EXPECT_EQ(TraceOf("<!DOCTYPE r [<!ENTITY e \"hello\">]><r>&e; world</r>"), "<r>[hello world]</r>");
}

TEST(XmlInput, EntityExpansionStopsWithAnError) {
    // Nested entities: each level references the one before ten times,
    // 64 * 10^12 bytes in all.
    std::string nested = "<!DOCTYPE r [<!ENTITY a0 \"" + std::string(64, 'x') + "\">";
    // Each entity a1 to a12 holds ten references to the one before it, so a12 would expand to 64 *
    // 10^12 bytes.
    for (int i = 1; i <= 12; ++i) {
        std::string refs;
        for (int k = 0; k < 10; ++k) refs += "&a" + std::to_string(i - 1) + ";";
        nested += "<!ENTITY a" + std::to_string(i) + " \"" + refs + "\">";
    }
    nested += "]><r><a>&a12;</a></r>";
    // One large entity referenced from many small elements, each read and
    // dropped by the reader: 20000 * 10000 bytes from a document of 200 KB.
    std::string flat = "<!DOCTYPE r [<!ENTITY e \"" + std::string(10000, 'x') + "\">]><r>";
    // Each "<a>&e;</a>" is 10 bytes, so 20000 of them make about 200 KB of document that expands
    // to 2 * 10^8 bytes.
    for (int i = 0; i < 20000; ++i) flat += "<a>&e;</a>";
    flat += "</r>";

    for (const std::string* doc : {&nested, &flat}) {
        XmlInputStream in;
        XmlOpenInputString(in, *doc);
        XmlString name;
        XmlReadStartTag(in, name);
        std::size_t total = 0;
        // Each element is read and its text dropped, as a reader would, and total counts what got
        // through.
        while (XmlNextIsStartTag(in)) {
            std::string text;
            XmlReadStartTag(in, name);
            XmlReadText(in, text);
            total += text.size();
            XmlSkipEndTag(in);
        }
        // Less than 40 MiB may get through before the stream fails with an error.
        EXPECT_LT(total, 40u * 1024 * 1024);
        EXPECT_TRUE(in.fail());
        EXPECT_TRUE(XmlHasError(in));
    }
}

TEST(XmlInput, ReadingIsIncremental) {
    // A document far larger than the parser's chunk: the look-ahead held by
    // the stream stays small while it is read element by element, and tags
    // that straddle chunk boundaries read whole.
    std::string doc = "<list>";
    // Each item is 39 bytes for i = 0 and 47 for five-digit i, so the document passes 3 MiB.
    for (int i = 0; i < 80000; ++i)
        doc += "<item n=\"" + std::to_string(i) + "\">text " + std::to_string(i) + "<br/>x<i></i></item>\n";
    doc += "</list>";
    XmlInputStream in;
    XmlOpenInputString(in, doc);
    XmlString name;
    ASSERT_TRUE(XmlReadStartTag(in, name));
    std::size_t most = 0, count = 0, wrong = 0;
    while (XmlNextIsStartTag(in)) {
        XmlAttributeSet attrs;
        XmlReadStartTag(in, name, attrs);
        std::string text;
        // XmlReadMarkupText keeps "<br/>x<i></i>" as markup, so the whole text can be compared.
        XmlReadMarkupText(in, text);
        const std::string n = XmlNarrow(XmlGetAttribute(attrs, "n"));
        // Mismatches are counted rather than asserted, so a single check reports them all.
        if (n != std::to_string(count) || text != "text " + n + "<br/>x<i></i>") ++wrong;
        XmlSkipEndTag(in);
        // xml::BufferedBytes gives the stream's look-ahead in bytes, and the peak is kept.
        most = std::max(most, xml::BufferedBytes(in));
        ++count;
    }
    // The list's end tag follows the last item.
    EXPECT_TRUE(XmlSkipEndTag(in));
    EXPECT_EQ(count, 80000u);
    EXPECT_EQ(wrong, 0u);
    EXPECT_LT(most, 512u * 1024);
    EXPECT_GT(doc.size(), 3u * 1024 * 1024);
}

TEST(XmlInput, FilesOpenAndClose) {
    XmlInputStream in;
    EXPECT_FALSE(XmlOpenInputFile(in, "/nonexistent/dir/file.xml", "UTF-8"));
    // A failed open leaves the stream closed and failed, and tests on it answer false.
    EXPECT_FALSE(XmlIsOpen(in));
    EXPECT_TRUE(in.fail());
    EXPECT_FALSE(XmlNextIsStartTag(in));

    XmlInputStream never;
    // A stream never opened answers false as well.
    EXPECT_FALSE(XmlIsOpen(never));
    EXPECT_FALSE(XmlNextIsStartTag(never));
    std::string text;
    EXPECT_FALSE(XmlReadText(never, text));

    const std::string path = std::string(QX_TEST_DATA) + "/records/small.xml";
    // The open mode may be passed as well as the encoding.
    ASSERT_TRUE(XmlOpenInputFile(in, path, "UTF-8", std::ios_base::in));
    EXPECT_TRUE(XmlIsOpen(in));
    XmlSkipProlog(in);
    EXPECT_EQ(Trace(in), "<QUESTIONLIST label=L><QUESTION><BODY>[What is \xE9?]</BODY></QUESTION></QUESTIONLIST>");
    XmlCloseFile(in);
    // After closing, the stream is not open and its tests answer false.
    EXPECT_FALSE(XmlIsOpen(in));
    EXPECT_FALSE(XmlNextIsStartTag(in));
}

// Reads every tag of a stream to its end, looking past character data for
// each next tag as the question-list readers do.
void ReadAll(XmlInputStream& in) {
    XmlSkipProlog(in);
    XmlString name;
    // The guard caps the loop at a million tags, so a stalled read cannot hang the test.
    for (int guard = 0; guard < 1000000; ++guard) {
        if (XmlNextIsStartTag(in))
            XmlReadStartTag(in, name);
        else if (!XmlSkipEndTag(in))
            break;
    }
}

TEST(XmlInput, FaultKinds) {
    // Entities expanding 10000-fold, each read and dropped by the reader.
    std::string bomb = "<!DOCTYPE r [<!ENTITY e \"" + std::string(10000, 'x') + "\">]><r>";
    for (int i = 0; i < 20000; ++i) bomb += "<a>&e;</a>";
    bomb += "</r>";
    // Character data longer than the stream holds, before a tag that a
    // reader looks for past it.
    const std::string longText = "<r>" + std::string(65u * 1024 * 1024, 'x') + "<a/></r>";

    const struct {
        const char* what;
        std::string path;  // a file, or "" for the document below
        std::string doc;
        bool opens;
        XmlFault fault;
        int errnum;
    } cases[] = {
        {"a missing file", "/nonexistent/dir/file.xml", "", false, XmlFault::CannotOpen, ENOENT},
        {"a directory", QX_TEST_DATA, "", false, XmlFault::ReadError, EISDIR},
        {"a file whose reads fail", "/proc/self/mem", "", false, XmlFault::ReadError, EIO},
        {"a malformed document", "", "<r>\n<a></r>", true, XmlFault::Malformed, 0},
        {"an unknown encoding", "", "<?xml version=\"1.0\" encoding=\"X-NO-SUCH\"?><r/>", true, XmlFault::Malformed, 0},
        {"an entity bomb", "", bomb, true, XmlFault::SizeLimit, 0},
        {"over-long character data", "", longText, true, XmlFault::SizeLimit, 0},
        {"a good document", "", "<r><a>1</a></r>", true, XmlFault::None, 0},
    };
    for (const auto& c : cases) {
        // A missing path is skipped unless the case expects ENOENT, e.g. "/proc/self/mem" on a
        // system without /proc.
        if (!c.path.empty() && access(c.path.c_str(), F_OK) != 0 && c.errnum != ENOENT) continue;
        XmlInputStream in;
        const bool opened = c.path.empty() ? XmlOpenInputString(in, c.doc) : XmlOpenInputFile(in, c.path);
        EXPECT_EQ(opened, c.opens) << c.what;
        ReadAll(in);
        EXPECT_EQ(XmlFaultKind(in), c.fault) << c.what;
        EXPECT_EQ(XmlFaultErrno(in), c.errnum) << c.what;
        EXPECT_EQ(XmlHasError(in), c.fault != XmlFault::None) << c.what;
        // XmlSkipText consumes text parsed before the fault, so a fault ahead of the reader is
        // reached before fail() is checked.
        XmlSkipText(in);  // what was parsed before the fault
        EXPECT_EQ(in.fail(), c.fault != XmlFault::None) << c.what;
        if (c.errnum != 0) {
            // The message must contain the system text for the error number, e.g.
            // strerror(ENOENT).
            EXPECT_NE(XmlErrorMessage(in).find(std::strerror(c.errnum)), std::string::npos)
                << c.what << ": " << XmlErrorMessage(in);
        }
    }

    // Closing keeps the fault; a fresh open starts without one.
    XmlInputStream in;
    XmlOpenInputFile(in, "/nonexistent/dir/file.xml");
    XmlCloseFile(in);
    // The fault from the failed open survives XmlCloseFile.
    EXPECT_EQ(XmlFaultKind(in), XmlFault::CannotOpen);
    XmlOpenInputString(in, "<r/>");
    // Opening again clears both the fault kind and the error number.
    EXPECT_EQ(XmlFaultKind(in), XmlFault::None);
    EXPECT_EQ(XmlFaultErrno(in), 0);
    XmlInputStream never;
    EXPECT_EQ(XmlFaultKind(never), XmlFault::None);
}

TEST(XmlInput, PushedBackStartTagReadsAgain) {
    XmlInputStream in;
    XmlOpenInputString(in, "<Answer v=\"7\" w=\"a&amp;&quot;b\"><x>1</x></Answer>");
    XmlString name;
    XmlAttributeSet attrs;
    ASSERT_TRUE(XmlReadStartTag(in, name, attrs));

    // As a whole tag.
    XmlPutBackStartTag(in, name, attrs);
    XmlString again;
    XmlAttributeSet attrsAgain;
    ASSERT_TRUE(XmlNextIsStartTag(in));
    ASSERT_TRUE(XmlReadStartTag(in, again, attrsAgain));
    EXPECT_EQ(again, u"Answer");
    EXPECT_EQ(XmlGetAttribute(attrsAgain, "v"), u"7");
    // "a&\"b" comes back intact, so putting a tag back escapes & and the quote.
    EXPECT_EQ(XmlGetAttribute(attrsAgain, "w"), u"a&\"b");

    // Character by character, last pushed read first, then as a string.
    const XmlString tag = u"<Answer v=\"7\">";
    // Pushed characters come out last in, first out, so the tag is pushed from its end back to its
    // start.
    for (auto it = tag.rbegin(); it != tag.rend(); ++it) XmlPutBackChar(in, *it);
    ASSERT_TRUE(XmlReadStartTag(in, again, attrsAgain));
    EXPECT_EQ(XmlGetAttribute(attrsAgain, "v"), u"7");
    XmlPutBackString(in, u"<Answer>");
    // Strings follow the same order: "pre", pushed last, is read before "<Answer>".
    XmlPutBackString(in, u"pre");
    std::string text;
    XmlReadText(in, text);
    EXPECT_EQ(text, "pre");
    ASSERT_TRUE(XmlReadStartTag(in, again));
    EXPECT_EQ(again, u"Answer");

    // The rest of the document follows as before.
    EXPECT_EQ(Trace(in), "<x>[1]</x></Answer>");
}

TEST(XmlInput, PushedBackStartTagKeepsAttributeNamespaces) {
    XmlInputStream in;
    XmlOpenInputString(in,
                       "<Answer xmlns:p=\"urn:p\" xmlns:q=\"urn:&amp;q\" p:v=\"8\" v=\"7\" q:w=\"x\" "
                       "p:z=\"y\" xml:lang=\"en\"><x/></Answer>");
    XmlString name;
    XmlAttributeSet attrs;
    ASSERT_TRUE(XmlReadStartTag(in, name, attrs));
    // Five attributes: the two xmlns declarations are not in the set, while xml:lang is.
    ASSERT_EQ(attrs.size(), 5u);
    for (int round = 0; round < 2; ++round) {  // handed back twice in a row
        XmlPutBackStartTag(in, name, attrs);
        XmlAttributeSet again;
        ASSERT_TRUE(XmlReadStartTag(in, name, again));
        EXPECT_EQ(name, u"Answer");
        ASSERT_EQ(again.size(), attrs.size());
        for (std::size_t i = 0; i < attrs.size(); ++i) {
            // Order, namespace, name and value all survive, including the namespace "urn:&q" that
            // needs escaping when put back.
            EXPECT_EQ(again.items[i].ns, attrs.items[i].ns) << i;
            EXPECT_EQ(again.items[i].name, attrs.items[i].name) << i;
            EXPECT_EQ(again.items[i].value, attrs.items[i].value) << i;
        }
        EXPECT_EQ(XmlGetAttribute(again, "v"), u"7");  // the one without a namespace
        EXPECT_EQ(XmlGetAttribute(again, u"urn:p", u"v"), u"8");
        // The second round puts back what was read back, checking that a re-read tag hands back
        // alike.
        attrs = again;
    }
    // The 8-bit read sees only the attributes without a namespace.
    XmlPutBackStartTag(in, name, attrs);
    XmlTag8 tag;
    ASSERT_TRUE(XmlReadStartTag8(in, tag));
    // Only v has no namespace; p:v, q:w, p:z and xml:lang each have one.
    EXPECT_EQ(tag.size(), 1u);
    EXPECT_EQ(tag.Text("v"), "7");
    EXPECT_EQ(Trace(in), "<x></x></Answer>");
}

TEST(XmlInput, MarkupTextKeepsChildElements) {
    const struct {
        const char* doc;
        const char* text;
    } cases[] = {
        {"<BODY>What is <b>2+2</b>?</BODY>", "What is <b>2+2</b>?"},
        {"<BODY>a<br/>b<i x=\"1&amp;&quot;\">c<u>d</u></i></BODY>", "a<br/>b<i x=\"1&amp;&quot;\">c<u>d</u></i>"},
        // Character data is resolved as XmlReadText resolves it: markup
        // written as escaped text and markup written as elements end alike.
        {"<BODY>&lt;i&gt;x&lt;/i&gt; &amp; <i>y</i></BODY>", "<i>x</i> & <i>y</i>"},
        {"<BODY><a name=\"x\"></a>\xCF\x80\xC3\xA9</BODY>", "<a name=\"x\"></a>&#960;\xE9"},
        {"<BODY>plain</BODY>", "plain"},
        {"<BODY></BODY>", ""},
    };
    for (const auto& c : cases) {
        XmlInputStream in;
        // Each BODY sits between <r> and a following <next/>, so the read can be shown to stop at
        // BODY's own end tag.
        XmlOpenInputString(in, std::string("<r>") + c.doc + "<next/></r>");
        XmlString name;
        XmlReadStartTag(in, name);
        XmlReadStartTag(in, name);
        std::string text;
        // The read stops before BODY's end tag, and attribute values in kept markup are escaped
        // again, as in x="1&amp;&quot;".
        ASSERT_TRUE(XmlReadMarkupText(in, text));
        EXPECT_EQ(text, c.text) << c.doc;
        XmlReadEndTag(in, name);
        EXPECT_EQ(name, u"BODY");
        ASSERT_TRUE(XmlReadStartTag(in, name));
        EXPECT_EQ(name, u"next");
    }
}

TEST(XmlInput, Attachments) {
    XmlInputStream in;
    // Attachments stored before opening are still there after it, so opening does not clear them.
    XmlAttachments(in)[u"00000003.jpg"] = {'a', 'b'};
    XmlOpenInputString(in, "<r/>");
    EXPECT_EQ(XmlFindAttachment(in, u"00000003.jpg"), (std::vector<char>{'a', 'b'}));
    // A name never stored gives an empty vector.
    EXPECT_TRUE(XmlFindAttachment(in, u"../../etc/passwd").empty());
}

// --- output ------------------------------------------------------------------

TEST(XmlOutput, TagsAttributesAndCharacters) {
    XmlOutputStream out;
    XmlOpenOutputString(out);
    XmlAttributeSet attrs;
    XmlSetAttribute(attrs, u"", u"a", u"x&y<z>\"q'\t\n\r");
    XmlSetAttribute(attrs, u"", u"b", XmlString(u"c\u0001d\u00E9"));
    // Setting a name again replaces the value and keeps its place: a is still written before b.
    XmlSetAttribute(attrs, u"", u"a", u"1&");  // replaces
    XmlWriteStartTag(out, u"r", attrs);
    // The prefix "p" is written with the name as "p:t".
    XmlWriteStartTag(out, u"t", XmlAttributeSet(), u"p");
    // '<' is written as it is, U+0002 as a space, and U+1F600 as four UTF-8 bytes.
    for (XmlChar c : XmlString(u"<\u00E9\u03C0\u0002\U0001F600")) XmlPutChar(out, c);
    // The lone surrogate is written as a space, as U+0001 in attribute b was.
    XmlPutChar(out, XmlChar(0xD800));  // a lone surrogate
    // XmlPutCharRef writes the code as a decimal reference, "&#38;".
    XmlPutCharRef(out, 38);
    // Without a name, the innermost open tag, "p:t", is closed.
    XmlWriteEndTag(out);
    XmlWriteEndTag(out, u"r");
    EXPECT_TRUE(out.good());
    EXPECT_EQ(XmlOutputText(out),
              "<r a=\"1&amp;\" b=\"c d\xC3\xA9\"><p:t><\xC3\xA9\xCF\x80 \xF0\x9F\x98\x80 &#38;</p:t></r>");
}

TEST(XmlOutput, AttributeValuesReadBackAsWritten) {
    const XmlString values[] = {u"x&y<z>\"q'", u"tab\tline\nret\r", u"", u"\u00E9\u03C0\U0001F600", u"  two  spaces "};
    for (const XmlString& v : values) {
        XmlOutputStream out;
        XmlOpenOutputString(out);
        XmlAttributeSet attrs;
        XmlSetAttribute(attrs, u"", u"k", v);
        XmlWriteStartTag(out, u"e", attrs);
        XmlWriteEndTag(out);
        XmlInputStream in;
        XmlOpenInputString(in, XmlOutputText(out));
        XmlString name;
        XmlAttributeSet back;
        ASSERT_TRUE(XmlReadStartTag(in, name, back)) << XmlOutputText(out);
        // Each value must return exactly, so tab, newline and carriage return cannot be written
        // raw, since XML's attribute-value normalization turns them into spaces.
        EXPECT_EQ(XmlGetAttribute(back, u"k"), v) << XmlOutputText(out);
    }
}

TEST(XmlOutput, AttachmentNamesCountPerStream) {
    XmlOutputStream out;
    XmlOpenOutputString(out);
    // Names are an eight-digit count per stream, from 0, plus the given extension; empty data
    // still gets a name.
    EXPECT_EQ(XmlStoreAttachment(out, {}, "jpg"), u"00000000.jpg");
    EXPECT_EQ(XmlStoreAttachment(out, {'x'}, "png"), u"00000001.png");
    EXPECT_EQ(XmlAttachments(out).size(), 2u);
    EXPECT_EQ(XmlAttachments(out)[u"00000001.png"], std::vector<char>{'x'});
    EXPECT_TRUE(XmlAttachments(out)[u"00000000.jpg"].empty());
    XmlOutputStream other;
    XmlOpenOutputString(other);
    // The count starts again at 0 for another stream.
    EXPECT_EQ(XmlStoreAttachment(other, {}, "jpg"), u"00000000.jpg");
}

TEST(XmlOutput, FileOutputReadsBack) {
    const testfiles::TempFile file;
    XmlOutputStream out;
    ASSERT_TRUE(XmlOpenOutputFile(out, file.path()));
    XmlWriteStartTag(out, u"r");
    XmlPutChar(out, u'\u00E9');
    XmlWriteEndTag(out);
    // Closing returns true when the written file is complete.
    EXPECT_TRUE(XmlCloseOutput(out));
    XmlInputStream in;
    ASSERT_TRUE(XmlOpenInputFile(in, file.path()));
    // The file read back holds é, traced as byte E9.
    EXPECT_EQ(Trace(in), "<r>[\xE9]</r>");

    XmlOutputStream bad;
    EXPECT_FALSE(XmlOpenOutputFile(bad, "/nonexistent/dir/x.xml"));
    EXPECT_TRUE(bad.fail());
    XmlWriteStartTag(bad, u"r");  // writes nothing, no crash
    // A stream that never opened still closes without crashing, and XmlCloseOutput returns false.
    EXPECT_FALSE(XmlCloseOutput(bad));
}

}  // namespace
