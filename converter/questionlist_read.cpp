// Loading a question list: the walk over an XML question-list file and the
// rules of the program's own format.
#include <algorithm>
#include <iostream>
#include <optional>
#include <utility>

#include "questionlist.h"
#include "readers.h"
#include "strutil.h"
#include "xmlstream.h"
#include "xmltext.h"
#include "xmlvalue.h"

namespace {

using xml::AttributeText;

// Reads the content of a text element, whose start tag has been read, and its
// end tag. Content holding child elements (HTML written as elements) is taken
// whole, the child markup written back as text, so the walk stays in step.
std::string ReadTextElement(XmlInputStream& in) {
    std::string text = xml::ElementContentText(in);
    XmlSkipEndTag(in);
    return text;
}

// The walk of one own-format document.
class OwnFormatReader {
public:
    explicit OwnFormatReader(QuestionList& list) : list_(list) {}

    // Applies the rule of one element whose start tag has just been read.
    void Element(XmlInputStream& in, const std::string& name, const XmlAttributeSet& attributes);
    // An end tag met by the walk: a question's end tag completes it.
    void EndTag(const std::string& name);

private:
    void StartQuestion(const XmlAttributeSet& attributes);
    bool TakesLetter(const std::string& name) const;
    bool TakesAnswer() const;
    void AddLetter(XmlInputStream& in, const std::string& name, const XmlAttributeSet& attributes);
    void AddAnswer(XmlInputStream& in, const XmlAttributeSet& attributes);
    // The points of a new choice: the key's points for a correct or an
    // incorrect response, unless the "points" attribute gives them.
    void SetPoints(AnswerChoice& choice, const XmlAttributeSet& attributes) const;

    QuestionList& list_;
    std::optional<Question> open_;
};

void OwnFormatReader::Element(XmlInputStream& in, const std::string& name, const XmlAttributeSet& attributes) {
    if (name == "QUESTIONLIST") {
        list_.questions.clear();
        list_.label = AttributeText(attributes, "label");
        list_.comment = AttributeText(attributes, "comment");
        list_.mode = ToUpperCopy(AttributeText(attributes, "mode")) == "CONTINUOUS" ? CONTINUOUS : MANUAL;
    } else if (name == "QUESTION") {
        StartQuestion(attributes);
    } else if (name == "BODY") {
        std::string text = ReadTextElement(in);
        if (open_) open_->SetText(text);
    } else if (name == "IMAGE") {
        std::string image = ReadTextElement(in);
        RemoveChar(image, '\n');
        RemoveChar(image, '\r');
        StripAny(image, " ");
        if (open_) {
            open_->SetImage(image);
            uint32_t width = 0;
            XmlGetUnsignedAttribute(attributes, "width", width);
            open_->SetImageWidth(width);
        }
    } else if (TakesLetter(name)) {
        AddLetter(in, name, attributes);
    } else if (name == "SOLUTION") {
        if (open_) {
            open_->SetSolutionFile(AttributeText(attributes, "file"));
            open_->SetSolutionImage(AttributeText(attributes, "image"));
        }
        std::string text = ReadTextElement(in);
        if (open_) open_->SetSolutionText(text);
    } else if (name == "LABEL") {
        std::string text = ReadTextElement(in);
        if (open_) open_->SetLabel(text);
    } else if (name == "COMMENT") {
        std::string text = ReadTextElement(in);
        if (open_) open_->SetComment(text);
    } else if (name == "ANSWER" && TakesAnswer()) {
        AddAnswer(in, attributes);
    } else {
        xml::FinishElement(in);
    }
}

// A freshly constructed options record, built once and copied from.
const _OptQuestion& FreshOptions() {
    static const _OptQuestion fresh;
    return fresh;
}

void OwnFormatReader::StartQuestion(const XmlAttributeSet& attributes) {
    open_.emplace();
    Question& question = *open_;
    list_.defaultOptions = FreshOptions();
    question.answer.SetOptQuestion(list_.defaultOptions);
    question.SetTimeSeconds(list_.defaultTime);
    question.SetType("MULTIPLE_CHOICE");
    struct Setting {
        const char* attribute;
        void (*apply)(Question&, const std::string&);
    };
    static const Setting settings[] = {
        {"type", [](Question& q, const std::string& v) { q.SetType(v); }},
        {"layout", [](Question& q, const std::string& v) { q.SetLayout(v); }},
        {"time", [](Question& q, const std::string& v) { q.SetTime(v); }},
        {"chances", [](Question& q, const std::string& v) { q.SetMaxChanges(v); }},
        {"response_type", [](Question& q, const std::string& v) { q.SetResponseType(v); }},
    };
    for (const Setting& setting : settings) {
        const std::string value = ToUpperCopy(AttributeText(attributes, setting.attribute));
        if (!value.empty()) setting.apply(question, value);
    }
}

bool OwnFormatReader::TakesLetter(const std::string& name) const {
    if (!open_ || name.size() != 1 || name[0] < 'A' || name[0] > 'J') return false;
    switch (open_->answer.GetType()) {
        case QT_MULTIPLE_CHOICE: return true;
        case QT_TRUE_FALSE: return name[0] <= 'B';
        case QT_YES_NO_ABSTAIN: return name[0] <= 'C';
        default: return false;
    }
}

bool OwnFormatReader::TakesAnswer() const {
    if (!open_) return false;
    const int32_t type = open_->answer.GetType();
    return type == QT_FILL_IN_THE_BLANK || type == QT_FILL_IN_THE_BLANK_NUMERIC;
}

void OwnFormatReader::SetPoints(AnswerChoice& choice, const XmlAttributeSet& attributes) const {
    const _Answer& key = open_->answer;
    choice.SetPoints(choice.IsCorrect() ? key.GetCorrectPoints() : key.GetIncorrectPoints());
    const std::string points = AttributeText(attributes, "points");
    if (!points.empty()) choice.SetPoints(strutil::ParseLeadingDouble(points));
}

void OwnFormatReader::AddLetter(XmlInputStream& in, const std::string& name, const XmlAttributeSet& attributes) {
    const std::string text = ReadTextElement(in);
    AnswerChoice choice(name, text, ToUpperCopy(AttributeText(attributes, "correct")),
                        ToUpperCopy(AttributeText(attributes, "image")), ToUpperCopy(AttributeText(attributes, "font")),
                        ToUpperCopy(AttributeText(attributes, "font_size")), AttributeText(attributes, "label"));
    SetPoints(choice, attributes);
    open_->AddChoice(std::move(choice));
}

void OwnFormatReader::AddAnswer(XmlInputStream& in, const XmlAttributeSet& attributes) {
    std::string correct = "TRUE";
    const std::string given = AttributeText(attributes, "correct");
    if (!given.empty()) correct = given;
    const std::string text = ReadTextElement(in);
    const std::string key = ToUpperCopy(text);
    AnswerChoice choice(key, key, ToUpperCopy(correct), "", "", "", "");
    SetPoints(choice, attributes);
    if (open_->answer.GetType() == QT_FILL_IN_THE_BLANK_NUMERIC) {
        choice.SetTolerance(open_->answer.GetNumericTolerance());
        const std::string tolerance = AttributeText(attributes, "tolerance");
        if (!tolerance.empty()) choice.SetTolerance(strutil::ParseLeadingDouble(tolerance));
    }
    if (!text.empty()) open_->AddChoice(std::move(choice));
}

void OwnFormatReader::EndTag(const std::string& name) {
    if (name != "QUESTION" || !open_) return;
    open_->RenderHtml();
    list_.questions.push_back(std::move(*open_));
    open_.reset();
}

// Reads what is left of the document, so that a malformed spot after the
// point where the walk ended is found whatever the parser had looked at.
void ReadToEnd(XmlInputStream& in) {
    while (in.good()) {
        XmlSkipContent(in);
        if (!XmlSkipEndTag(in)) break;
    }
}

}  // namespace

XmlInputStream& QuestionList::ReadXml(XmlInputStream& in, QuestionList& list) {
    OwnFormatReader own(list);
    const bool ownFormat = list.format == QARN_XML;
    XmlString rawName;
    XmlAttributeSet attributes;
    const readers::PageSink append = readers::AppendTo(list);
    while (XmlNextIsStartTag(in)) {
        XmlReadStartTag(in, rawName, attributes);
        if (list.format == BLACKBOARD_XML)
            readers::ReadBlackboardElement(in, xml::UpperName(rawName), append);
        else if (list.format == WEBCT_QUIZ)
            readers::ReadWebctElement(in, append, std::cout);
        if (!ownFormat) continue;
        own.Element(in, xml::UpperName(rawName), attributes);
        if (XmlNextIsEndTag(in)) {
            XmlReadEndTag(in, rawName);
            own.EndTag(xml::UpperName(rawName));
        }
    }
    XmlSkipEndTag(in);
    return in;
}

unsigned QuestionList::Load(std::string path, int format, int* errorLine) {
    this->format = format;
    if (errorLine) *errorLine = 0;
    if (format == QARN_XML || format == BLACKBOARD_XML || format == WEBCT_QUIZ) {
        XmlInputStream in;
        if (XmlOpenInputFile(in, path, "UTF-8")) {
            XmlSkipProlog(in);
            ReadXml(in, *this);
            if (errorLine) {
                ReadToEnd(in);
                if (XmlHasError(in)) *errorLine = std::max(XmlErrorLine(in), 1);
            }
            XmlCloseFile(in);
        }
    } else if (format == RQ_TEXT) {
        readers::LoadTextRq(path, *this);
    } else if (format == HTML) {
        readers::LoadHtml(path, *this);
    }
    return static_cast<unsigned>(questions.size());
}
