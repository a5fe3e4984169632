// The XML-based foreign readers: Blackboard question pools, WebCT quizzes
// with QTI items, and IMS manifests.
//
// Every element these readers take is read to its end tag, and every element
// they do not take is skipped whole with its children, so the walk stays in
// step with the document whatever the files hold beyond the expected
// structure. A question whose end does not arrive (a file cut short or
// malformed inside it) is dropped, as the own format drops its open question.
#include "readers.h"

#include <boost/regex.hpp>

#include "strutil.h"
#include "xmltext.h"

void UnescapeAmpersands(std::string& text) {
    static const boost::regex kEscapedAmpersand("&amp;");
    text = boost::regex_replace(text, kEscapedAmpersand, "&");
}

namespace {

constexpr std::size_t kChoiceCount = 10;  // the letters A to J

using xml::AttributeText;
using xml::FinishElement;
using xml::UpperName;

std::string UnescapedContent(XmlInputStream& in) {
    std::string text = xml::ElementContentText(in);
    UnescapeAmpersands(text);
    return text;
}

// Reads the first child of the element whose start tag has been read; when
// its upper-cased name is `expected`, `inside` reads its content. The rest of
// the child and its end tag are read; the parent stays open.
template <class Inside>
void FirstChild(XmlInputStream& in, const char* expected, Inside inside) {
    XmlString name;
    if (!XmlReadStartTag(in, name)) return;
    if (UpperName(name) == expected) inside();
    FinishElement(in);
}

// --- Blackboard --------------------------------------------------------------

// "1" to "10" give 1 to 10; any other text 0.
std::size_t BlackboardPosition(const std::string& position) {
    for (std::size_t n = 1; n <= kChoiceCount; ++n)
        if (position == std::to_string(n)) return n;
    return 0;
}

// One question element whose start tag has been read, named `kind`.
void ReadBlackboardQuestion(XmlInputStream& in, const std::string& kind,
                            const readers::PageSink& sink) {
    std::string body;
    std::vector<std::string> choices(kChoiceCount);
    unsigned counter = 1;  // the next position of an answer without one
    while (XmlNextIsStartTag(in)) {
        XmlString tag;
        XmlAttributeSet attributes;
        XmlReadStartTag(in, tag, attributes);
        const std::string child = XmlNarrow(tag);
        if (child == "BODY") {
            while (XmlNextIsStartTag(in)) {
                XmlReadStartTag(in, tag);
                if (XmlNarrow(tag) == "TEXT") body = UnescapedContent(in);
                FinishElement(in);
            }
            XmlSkipEndTag(in);
        } else if (child == "ANSWER" && kind == "QUESTION_TRUEFALSE") {
            choices[0] = "True";
            choices[1] = "False";
            FinishElement(in);
        } else if (child == "ANSWER") {
            std::string position = AttributeText(attributes, "position");
            if (position.empty()) {
                position = std::to_string(counter);
                if (counter <= kChoiceCount) ++counter;  // past 10 every answer is dropped
            }
            if (const std::size_t n = BlackboardPosition(position)) {
                // The answer's text element, whatever its name; an answer
                // without one gives its own text.
                const bool wrapped = XmlReadStartTag(in, tag);
                choices[n - 1] = UnescapedContent(in);
                if (wrapped) FinishElement(in);
            }
            FinishElement(in);
        } else {
            FinishElement(in);
        }
    }
    if (XmlSkipEndTag(in)) sink(readers::ChoicePage(body, choices));
}

// --- WebCT -------------------------------------------------------------------

// The number after the last "_A" of an ident; without "_A" the number is read
// from the second character on.
int WebctChoiceNumber(const std::string& ident) {
    const std::size_t at = ident.rfind("_A");
    const std::size_t from = at == std::string::npos ? 1 : at + 2;
    return strutil::ParseLeadingInt(from < ident.size() ? ident.substr(from) : std::string());
}

bool WebctTitleQualifies(const std::string& title) {
    return title.find("MC") != std::string::npos || title.find("TF") != std::string::npos ||
           title.find("MR") != std::string::npos;
}

// The children of FLOW_LABEL, one choice each.
void ReadWebctChoices(XmlInputStream& in, std::vector<std::string>& choices) {
    while (XmlNextIsStartTag(in)) {
        XmlString tag;
        XmlAttributeSet attributes;
        XmlReadStartTag(in, tag, attributes);
        if (UpperName(tag) == "RESPONSE_LABEL") {
            const int n = WebctChoiceNumber(AttributeText(attributes, "ident"));
            FirstChild(in, "MATERIAL", [&] {
                FirstChild(in, "MATTEXT", [&] {
                    std::string text = UnescapedContent(in);
                    if (n >= 0 && n < static_cast<int>(kChoiceCount)) choices[n] = std::move(text);
                });
            });
        }
        FinishElement(in);
    }
}

// The children of FLOW: the question text and the choices.
void ReadWebctFlow(XmlInputStream& in, std::string& body, std::vector<std::string>& choices) {
    while (XmlNextIsStartTag(in)) {
        XmlString tag;
        XmlReadStartTag(in, tag);
        const std::string child = UpperName(tag);
        if (child == "MATERIAL") {
            FirstChild(in, "MATTEXT", [&] { body = UnescapedContent(in); });
        } else if (child == "RESPONSE_LID") {
            FirstChild(in, "RENDER_CHOICE", [&] {
                FirstChild(in, "FLOW_LABEL", [&] { ReadWebctChoices(in, choices); });
            });
        }
        FinishElement(in);
    }
}

// One qualifying ITEM whose start tag has been read.
void ReadWebctItem(XmlInputStream& in, const readers::PageSink& sink, std::ostream& console) {
    bool isQuestion = true;
    std::string body;
    std::vector<std::string> choices(kChoiceCount);
    while (XmlNextIsStartTag(in)) {
        XmlString tag;
        XmlReadStartTag(in, tag);
        const std::string child = UpperName(tag);
        if (child == "ITEMMETADATA") {
            FirstChild(in, "QMD_ITEMTYPE", [&] {
                isQuestion = ToUpperCopy(xml::ElementContentText(in)) == "LOGICAL IDENTIFIER";
            });
        } else if (child == "PRESENTATION" && isQuestion) {
            FirstChild(in, "FLOW", [&] { ReadWebctFlow(in, body, choices); });
        }
        FinishElement(in);
    }
    if (isQuestion && XmlNextIsEndTag(in)) {
        const std::size_t count = sink(readers::ChoicePage(body, choices));
        console << std::endl << "question size = " << count << std::endl;
    }
    XmlSkipEndTag(in);
}

}  // namespace

namespace readers {

std::string ChoicePage(const std::string& body, const std::vector<std::string>& choices) {
    std::string page = "<html><body><table width=\"100%\"><tr><td><h3>";
    page += body;
    page += "</h3>";
    for (std::size_t i = 0; i < choices.size() && i < kChoiceCount; ++i) {
        if (choices[i].empty()) continue;
        page += "<br>&nbsp;&nbsp;&nbsp;&nbsp;<font size=+1><b>";
        page += static_cast<char>('A' + i);
        page += ".</b> ";
        page += choices[i];
        page += "</font>";
    }
    page += "</td></tr></table></body></html>";
    return page;
}

void ReadBlackboardElement(XmlInputStream& in, const std::string& name, const PageSink& sink) {
    if (name == "POOL") return;  // its children come in the following turns of the walk
    if (name == "QUESTION_MULTIPLECHOICE" || name == "QUESTION_TRUEFALSE")
        ReadBlackboardQuestion(in, name, sink);
    else
        FinishElement(in);
}

void ReadWebctElement(XmlInputStream& in, const PageSink& sink, std::ostream& console) {
    console << "WEBCT_QUIZ";
    XmlString container;
    if (!XmlReadStartTag(in, container)) return;  // nothing inside: the walk reads the end tag
    while (XmlNextIsStartTag(in)) {
        XmlString tag;
        XmlAttributeSet attributes;
        XmlReadStartTag(in, tag, attributes);
        if (UpperName(tag) == "ITEM" && WebctTitleQualifies(AttributeText(attributes, "title")))
            ReadWebctItem(in, sink, console);
        else
            FinishElement(in);
    }
    XmlSkipEndTag(in);
}

}  // namespace readers

bool ReadManifest(std::string path, std::string* file, std::string* type, std::string* baseurl,
                  std::string* identifier, std::string* href) {
    XmlInputStream in;
    if (!XmlOpenInputFile(in, path, "UTF-8")) return false;
    XmlSkipProlog(in);
    XmlString tag;
    while (XmlNextIsStartTag(in)) {
        XmlReadStartTag(in, tag);
        if (UpperName(tag) != "MANIFEST") {
            FinishElement(in);
            continue;
        }
        while (XmlNextIsStartTag(in)) {
            XmlReadStartTag(in, tag);
            if (UpperName(tag) != "RESOURCES") {
                FinishElement(in);
                continue;
            }
            // Only the first resources element is searched.
            while (XmlNextIsStartTag(in)) {
                XmlAttributeSet attributes;
                XmlReadStartTag(in, tag, attributes);
                if (UpperName(tag) == "RESOURCE") {
                    const std::pair<std::string*, const char*> targets[] = {
                        {file, "file"}, {type, "type"}, {baseurl, "baseurl"},
                        {identifier, "identifier"}, {href, "href"}};
                    for (const auto& t : targets)
                        if (t.first) *t.first = AttributeText(attributes, t.second);
                    XmlCloseFile(in);
                    return true;
                }
                FinishElement(in);
            }
            XmlCloseFile(in);
            return false;
        }
        XmlSkipEndTag(in);
    }
    XmlCloseFile(in);
    return false;
}
