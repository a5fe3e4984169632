// Loading a question list: the per-question walk over an own-format file and
// the loaders of every file format built on the walks.
#include <algorithm>
#include <cerrno>
#include <iostream>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "questionlist.h"
#include "readers.h"
#include "strutil.h"
#include "xmlstream.h"
#include "xmltext.h"
#include "xmlvalue.h"

namespace {

// Reads the content of a text element, whose start tag has been read, and its
// end tag. Content holding child elements (HTML written as elements) is taken
// whole, the child markup written back as text, so the walk stays in step.
std::string ReadTextElement(XmlInputStream& in) {
    std::string text = xml::ElementContentText(in);
    XmlSkipEndTag(in);
    return text;
}

// A freshly constructed options record, built once and copied from.
const _OptQuestion& FreshOptions() {
    static const _OptQuestion fresh;
    return fresh;
}

// A question as every question of a list starts: a new question with the
// list's default options (freshly constructed ones) and multiple choice.
const Question& FreshQuestion() {
    static const Question fresh = [] {
        Question question;
        question.answer.SetOptQuestion(FreshOptions());
        question.SetType("MULTIPLE_CHOICE");
        return question;
    }();
    return fresh;
}

// The walk of one own-format document. One question is open at a time; its
// storage is reused for the next question once the receiver has had it.
class OwnFormatWalk {
public:
    OwnFormatWalk(QuestionList& list, QuestionReceiver& receiver) : list_(list), receiver_(receiver) {}

    // Applies the rule of one element whose start tag has just been read.
    void Element(XmlInputStream& in, const XmlTag8& tag);
    // An end tag met by the walk: a question's end tag completes it.
    void EndTag(const std::string& name);

private:
    using Rule = void (OwnFormatWalk::*)(XmlInputStream&, const XmlTag8&);
    static Rule RuleFor(const std::string& name);

    void List(XmlInputStream& in, const XmlTag8& tag);
    void StartQuestion(XmlInputStream& in, const XmlTag8& tag);
    void Body(XmlInputStream& in, const XmlTag8& tag);
    void Image(XmlInputStream& in, const XmlTag8& tag);
    void Solution(XmlInputStream& in, const XmlTag8& tag);
    void Label(XmlInputStream& in, const XmlTag8& tag);
    void Comment(XmlInputStream& in, const XmlTag8& tag);
    void Answer(XmlInputStream& in, const XmlTag8& tag);
    void Letter(XmlInputStream& in, const XmlTag8& tag);
    void Skip(XmlInputStream& in, const XmlTag8& tag);

    bool TakesLetter(const std::string& name) const;
    bool TakesAnswer() const;
    // The points of a new choice: the key's points for a correct or an
    // incorrect response, unless the "points" attribute gives them.
    void SetPoints(AnswerChoice& choice, const XmlTag8& tag) const;

    QuestionList& list_;
    QuestionReceiver& receiver_;
    Question question_;
    bool open_ = false;
    bool defaultsReset_ = false;
};

OwnFormatWalk::Rule OwnFormatWalk::RuleFor(const std::string& name) {
    static const std::unordered_map<std::string_view, Rule> rules = {
        {"QUESTIONLIST", &OwnFormatWalk::List}, {"QUESTION", &OwnFormatWalk::StartQuestion},
        {"BODY", &OwnFormatWalk::Body},         {"IMAGE", &OwnFormatWalk::Image},
        {"SOLUTION", &OwnFormatWalk::Solution}, {"LABEL", &OwnFormatWalk::Label},
        {"COMMENT", &OwnFormatWalk::Comment},   {"ANSWER", &OwnFormatWalk::Answer},
    };
    if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'J') return &OwnFormatWalk::Letter;
    const auto found = rules.find(name);
    return found == rules.end() ? &OwnFormatWalk::Skip : found->second;
}

void OwnFormatWalk::Element(XmlInputStream& in, const XmlTag8& tag) { (this->*RuleFor(tag.name))(in, tag); }

void OwnFormatWalk::List(XmlInputStream&, const XmlTag8& tag) {
    receiver_.Emptied();
    list_.label = tag.Text("label");
    list_.comment = tag.Text("comment");
    list_.mode = ToUpperCopy(tag.Text("mode")) == "CONTINUOUS" ? CONTINUOUS : MANUAL;
}

void OwnFormatWalk::StartQuestion(XmlInputStream&, const XmlTag8& tag) {
    // Every question starts from fresh default options; the list keeps them.
    if (!defaultsReset_) {
        list_.defaultOptions = FreshOptions();
        defaultsReset_ = true;
    }
    question_ = FreshQuestion();
    open_ = true;
    question_.SetTimeSeconds(list_.defaultTime);
    struct Setting {
        const char* attribute;
        void (*apply)(Question&, std::string);
    };
    static const Setting settings[] = {
        {"type", [](Question& q, std::string v) { q.SetType(std::move(v)); }},
        {"layout", [](Question& q, std::string v) { q.layout = std::move(v); }},
        {"time", [](Question& q, std::string v) { q.SetTime(std::move(v)); }},
        {"chances", [](Question& q, std::string v) { q.SetMaxChanges(std::move(v)); }},
        {"response_type", [](Question& q, std::string v) { q.SetResponseType(std::move(v)); }},
    };
    for (const Setting& setting : settings) {
        const std::string* value = tag.Find(setting.attribute);
        if (value && !value->empty()) setting.apply(question_, ToUpperCopy(*value));
    }
}

void OwnFormatWalk::Body(XmlInputStream& in, const XmlTag8&) {
    std::string text = ReadTextElement(in);
    if (open_) question_.text = std::move(text);
}

void OwnFormatWalk::Image(XmlInputStream& in, const XmlTag8& tag) {
    std::string image = ReadTextElement(in);
    RemoveChar(image, '\n');
    RemoveChar(image, '\r');
    StripAny(image, " ");
    if (!open_) return;
    question_.image = std::move(image);
    uint32_t width = 0;
    if (const std::string* given = tag.Find("width")) XmlParseValue(XmlWiden(*given), width);
    question_.imageWidth = width;
}

void OwnFormatWalk::Solution(XmlInputStream& in, const XmlTag8& tag) {
    if (open_) {
        question_.solutionFile = tag.Text("file");
        question_.solutionImage = tag.Text("image");
    }
    std::string text = ReadTextElement(in);
    if (open_) question_.solutionText = std::move(text);
}

void OwnFormatWalk::Label(XmlInputStream& in, const XmlTag8&) {
    std::string text = ReadTextElement(in);
    if (open_) question_.SetLabel(std::move(text));
}

void OwnFormatWalk::Comment(XmlInputStream& in, const XmlTag8&) {
    std::string text = ReadTextElement(in);
    if (open_) question_.SetComment(std::move(text));
}

bool OwnFormatWalk::TakesLetter(const std::string& name) const {
    if (!open_) return false;
    switch (question_.answer.GetType()) {
        case QT_MULTIPLE_CHOICE: return true;
        case QT_TRUE_FALSE: return name[0] <= 'B';
        case QT_YES_NO_ABSTAIN: return name[0] <= 'C';
        default: return false;
    }
}

bool OwnFormatWalk::TakesAnswer() const {
    if (!open_) return false;
    const int32_t type = question_.answer.GetType();
    return type == QT_FILL_IN_THE_BLANK || type == QT_FILL_IN_THE_BLANK_NUMERIC;
}

void OwnFormatWalk::SetPoints(AnswerChoice& choice, const XmlTag8& tag) const {
    const _Answer& key = question_.answer;
    choice.SetPoints(choice.IsCorrect() ? key.GetCorrectPoints() : key.GetIncorrectPoints());
    const std::string* points = tag.Find("points");
    if (points && !points->empty()) choice.SetPoints(strutil::ParseLeadingDouble(*points));
}

void OwnFormatWalk::Letter(XmlInputStream& in, const XmlTag8& tag) {
    if (!TakesLetter(tag.name)) return Skip(in, tag);
    std::string text = ReadTextElement(in);
    AnswerChoice choice(tag.name, std::move(text), ToUpperCopy(tag.Text("correct")),
                        ToUpperCopy(tag.Text("image")), ToUpperCopy(tag.Text("font")),
                        ToUpperCopy(tag.Text("font_size")), tag.Text("label"));
    SetPoints(choice, tag);
    question_.AddChoice(std::move(choice));
}

void OwnFormatWalk::Answer(XmlInputStream& in, const XmlTag8& tag) {
    if (!TakesAnswer()) return Skip(in, tag);
    const std::string* given = tag.Find("correct");
    const std::string correct = given && !given->empty() ? *given : std::string("TRUE");
    const std::string text = ReadTextElement(in);
    if (text.empty()) return;
    const std::string key = ToUpperCopy(text);
    AnswerChoice choice(key, key, ToUpperCopy(correct), "", "", "", "");
    SetPoints(choice, tag);
    if (question_.answer.GetType() == QT_FILL_IN_THE_BLANK_NUMERIC) {
        choice.SetTolerance(question_.answer.GetNumericTolerance());
        const std::string* tolerance = tag.Find("tolerance");
        if (tolerance && !tolerance->empty()) choice.SetTolerance(strutil::ParseLeadingDouble(*tolerance));
    }
    question_.AddChoice(std::move(choice));
}

void OwnFormatWalk::Skip(XmlInputStream& in, const XmlTag8&) { xml::FinishElement(in); }

void OwnFormatWalk::EndTag(const std::string& name) {
    if (name != "QUESTION" || !open_) return;
    open_ = false;
    receiver_.Take(question_);
}

// Reads what is left of the document, so that a malformed spot after the
// point where the walk ended is found whatever the parser had looked at.
void ReadToEnd(XmlInputStream& in) {
    while (in.good()) {
        XmlSkipContent(in);
        if (!XmlSkipEndTag(in)) break;
    }
}

// What kept a document from being read to its end, once it has been.
LoadProblem ProblemOf(const XmlInputStream& in) {
    LoadProblem problem;
    switch (XmlFaultKind(in)) {
        case XmlFault::None: return problem;
        case XmlFault::CannotOpen: problem.kind = LoadProblem::CANNOT_OPEN; break;
        case XmlFault::ReadError: problem.kind = LoadProblem::READ_FAILED; break;
        case XmlFault::Malformed: problem.kind = LoadProblem::MALFORMED; break;
        case XmlFault::SizeLimit: problem.kind = LoadProblem::TOO_LARGE; break;
    }
    if (problem.kind == LoadProblem::MALFORMED || problem.kind == LoadProblem::TOO_LARGE)
        problem.line = std::max(XmlErrorLine(in), 1);
    else
        problem.error = XmlFaultErrno(in);
    return problem;
}

// The receiver of a list that is read whole: every question renders both of
// its pages and is kept in order.
class Collector : public QuestionReceiver {
public:
    explicit Collector(std::vector<Question>& questions) : questions_(questions) {}
    void Take(Question& question) override {
        question.RenderHtml();
        questions_.push_back(std::move(question));
    }
    void Emptied() override {
        questions_.clear();
        emptied = true;
    }
    bool emptied = false;

private:
    std::vector<Question>& questions_;
};

}  // namespace

XmlInputStream& QuestionList::WalkXml(XmlInputStream& in, QuestionList& list, QuestionReceiver& receiver) {
    OwnFormatWalk walk(list, receiver);
    XmlTag8 tag;
    std::string endName;
    while (XmlNextIsStartTag(in)) {
        XmlReadStartTag8(in, tag);
        walk.Element(in, tag);
        if (XmlNextIsEndTag(in)) {
            XmlReadEndTag8(in, endName);
            walk.EndTag(endName);
        }
    }
    XmlSkipEndTag(in);
    return in;
}

XmlInputStream& QuestionList::ReadXml(XmlInputStream& in, QuestionList& list) {
    if (list.format == QARN_XML) {
        Collector collector(list.questions);
        return WalkXml(in, list, collector);
    }
    XmlTag8 tag;
    const readers::PageSink append = readers::AppendTo(list);
    while (XmlNextIsStartTag(in)) {
        XmlReadStartTag8(in, tag);
        if (list.format == BLACKBOARD_XML)
            readers::ReadBlackboardElement(in, tag.name, append);
        else if (list.format == WEBCT_QUIZ)
            readers::ReadWebctElement(in, append, std::cout);
    }
    XmlSkipEndTag(in);
    return in;
}

LoadProblem QuestionList::WalkFile(const std::string& path, QuestionList& list, QuestionReceiver& receiver) {
    XmlInputStream in;
    if (XmlOpenInputFile(in, path, "UTF-8")) {
        XmlSkipProlog(in);
        WalkXml(in, list, receiver);
        ReadToEnd(in);
    }
    return ProblemOf(in);
}

unsigned QuestionList::Load(std::string path, int format, int* errorLine) {
    LoadProblem problem;
    const unsigned count = Load(std::move(path), format, problem);
    if (errorLine) *errorLine = problem.kind == LoadProblem::MALFORMED || problem.kind == LoadProblem::TOO_LARGE
                                    ? problem.line
                                    : 0;
    return count;
}

unsigned QuestionList::Load(std::string path, int format, LoadProblem& problem) {
    this->format = format;
    LoadProblem found;
    // A file that cannot be read leaves the list as it was: what the load
    // changes is kept aside until the file has been read.
    const auto settings = std::make_tuple(label, comment, mode, defaultOptions);
    const std::size_t before = questions.size();
    if (format == QARN_XML) {
        std::vector<Question> read;
        Collector collector(read);
        found = WalkFile(path, *this, collector);
        if (found.kind != LoadProblem::CANNOT_OPEN && found.kind != LoadProblem::READ_FAILED) {
            if (collector.emptied) questions.clear();
            std::move(read.begin(), read.end(), std::back_inserter(questions));
        }
    } else if (format == BLACKBOARD_XML || format == WEBCT_QUIZ) {
        XmlInputStream in;
        if (XmlOpenInputFile(in, path, "UTF-8")) {
            XmlSkipProlog(in);
            ReadXml(in, *this);
            ReadToEnd(in);
        }
        found = ProblemOf(in);
    } else if (format == RQ_TEXT) {
        found = readers::LoadTextRq(path, *this);
    } else if (format == HTML) {
        found = readers::LoadHtml(path, *this);
    }
    if (found.kind == LoadProblem::CANNOT_OPEN || found.kind == LoadProblem::READ_FAILED) {
        std::tie(label, comment, mode, defaultOptions) = settings;
        questions.erase(questions.begin() + static_cast<std::ptrdiff_t>(before), questions.end());
    }
    problem = found;
    return static_cast<unsigned>(questions.size());
}
