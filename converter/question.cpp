#include "question.h"

#include <iterator>
#include <limits>
#include <type_traits>
#include <utility>

#include "enums.h"
#include "numbers.h"
#include "strutil.h"

namespace {

// --- keywords of the question file ---------------------------------------------

struct Keyword {
    const char* text;
    int32_t value;
};

template <std::size_t N>
bool FindKeyword(const Keyword (&table)[N], const std::string& text, int32_t& value) {
    for (const Keyword& k : table) {
        if (text == k.text) {
            value = k.value;
            return true;
        }
    }
    return false;
}

const Keyword kTypeKeywords[] = {
    {"MC", QT_MULTIPLE_CHOICE},
    {"MULTIPLECHOICE", QT_MULTIPLE_CHOICE},
    {"MULTIPLE_CHOICE", QT_MULTIPLE_CHOICE},
    {"TF", QT_TRUE_FALSE},
    {"TRUEFALSE", QT_TRUE_FALSE},
    {"TRUE_FALSE", QT_TRUE_FALSE},
    {"YNA", QT_YES_NO_ABSTAIN},
    {"YESNOABSTAIN", QT_YES_NO_ABSTAIN},
    {"YES_NO_ABSTAIN", QT_YES_NO_ABSTAIN},
    {"FITB", QT_FILL_IN_THE_BLANK},
    {"FILL_IN_THE_BLANK", QT_FILL_IN_THE_BLANK},
    {"FITB_NUMERIC", QT_FILL_IN_THE_BLANK_NUMERIC},
    {"NUMERIC", QT_FILL_IN_THE_BLANK_NUMERIC},
    {"FILL_IN_THE_BLANK_NUMERIC", QT_FILL_IN_THE_BLANK_NUMERIC},
};

const Keyword kResponseTypeKeywords[] = {
    {"LETTERS", RT_LETTERS}, {"L", RT_LETTERS}, {"NUMBERS", RT_NUMBERS}, {"N", RT_NUMBERS},
};

// atoi of a part of a time text, widened so that the sums below cannot overflow.
int64_t TimePart(const std::string& text, std::size_t from, std::size_t count) {
    if (from > text.size()) return 0;
    return strutil::ParseLeadingInt(text.substr(from, count));
}

int32_t SaturateToInt32(int64_t v) {
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// --- default choices and response keys by question type -------------------------

struct KeyText {
    const char* key;
    const char* text;
};

const KeyText kNumericDefaults[] = {
    {"1", "1"}, {"2", "2"}, {"3", "3"}, {"4", "4"}, {"5", "5"},
    {"6", "6"}, {"7", "7"}, {"8", "8"}, {"9", "9"}, {"0", "10"},
};
const KeyText kTrueFalseDefaults[] = {{"A", "True"}, {"B", "False"}};
const KeyText kYesNoAbstainDefaults[] = {{"A", "Yes"}, {"B", "No"}, {"C", "Abstain"}};

// Choice key -> response key (the same pairs: the defaults' texts begin with it).
const KeyText kTrueFalseResponses[] = {{"A", "T"}, {"B", "F"}};
const KeyText kYesNoAbstainResponses[] = {{"A", "Y"}, {"B", "N"}, {"C", "A"}};

struct KeyTextList {
    const KeyText* begin;
    const KeyText* end;
};

template <std::size_t N>
constexpr KeyTextList ListOf(const KeyText (&table)[N]) {
    return {table, table + N};
}

// --- page layouts ------------------------------------------------------------------

// A header is written piece by piece: "{T}" stands for the question text and
// "{I}" for the image tag; everything else is copied as it stands. Texts from
// the question are inserted whole, so braces in them are never read as marks.
struct Layout {
    const char* name;
    const char* header;              // with an image (and without one when the next is null)
    const char* headerWithoutImage;  // null: the same header, with an empty image tag
    unsigned perRow;                 // 1: one choice after another; else rows of this many
    const char* closing;             // on both pages
};

constexpr const char* kStackedCell = "<table><tr><td><h3>{T}</h3><br>{I}</td><td>";
constexpr const char* kSideBySideCells = "<table><tr><td><h3>{T}</h3></td><td>{I}</td><td>";
constexpr const char* kStackedCellTable = "<table><tr><td><h3>{T}</h3><br>{I}</td><td><table>";
constexpr const char* kSideBySideCellsTable =
    "<table><tr><td><h3>{T}</h3></td><td>{I}</td><td><table>";
constexpr const char* kCellClosing = "</td></tr></table>";
constexpr const char* kInnerTableClosing = "</table></td></tr></table>";

const Layout kLayouts[] = {
    {"LAYOUT1", "<table width=\"100%\"><tr><td>{I}</td><td valign=\"top\" ><h3>{T}</h3>",
     "<table width=\"100%\"><tr><td><h3>{T}</h3>", 1, kCellClosing},
    {"LAYOUT2", "<h3>{T}</h3><br>{I}", nullptr, 1, ""},
    {"LAYOUT3",
     "<table width=\"100%\"><tr><td width=\"40%\">{I}</td><td valign=top width=\"60%\">"
     "<h3>{T}</h3></td></tr></table><table>",
     "<table width=\"100%\"><tr><td><h3>{T}</h3></td></tr></table><table>", 2, "</table>"},
    {"LAYOUT4", "<h3>{T}</h3><br>{I}<table>", nullptr, 2, "</table>"},
    {"LAYOUT5", kStackedCell, nullptr, 1, kCellClosing},
    {"LAYOUT6", kSideBySideCells, nullptr, 1, kCellClosing},
    {"LAYOUT7", kStackedCellTable, nullptr, 2, kInnerTableClosing},
    {"LAYOUT8", kSideBySideCellsTable, nullptr, 2, kInnerTableClosing},
    {"LAYOUT9", kStackedCellTable, nullptr, 3, kInnerTableClosing},
    {"LAYOUT10", kSideBySideCellsTable, nullptr, 3, kInnerTableClosing},
};

const Layout* FindLayout(const std::string& name) {
    const std::string& wanted = name.empty() ? std::string("LAYOUT1") : name;
    for (const Layout& layout : kLayouts)
        if (wanted == layout.name) return &layout;
    return nullptr;
}

void WriteHeader(std::string& page, const char* header, const std::string& text,
                 const std::string& imageTag) {
    for (const char* p = header; *p != '\0';) {
        if (p[0] == '{' && (p[1] == 'T' || p[1] == 'I') && p[2] == '}') {
            page += p[1] == 'T' ? text : imageTag;
            p += 3;
        } else {
            const char* end = p + 1;  // copied up to the next possible mark
            while (*end != '\0' && *end != '{') ++end;
            page.append(p, end);
            p = end;
        }
    }
}

// Places the choices' cells in key order on the solution page, and on the
// question page when one is given (null: only the solution page is built).
void PlaceChoices(const std::map<std::string, AnswerChoice>& choices, unsigned perRow,
                  std::string* questionPage, std::string& solutionPage) {
    auto write = [&](const char* before, const AnswerChoice* choice, const char* after) {
        if (questionPage) {
            *questionPage += before;
            if (choice) choice->AppendCell(*questionPage, false);
            *questionPage += after;
        }
        solutionPage += before;
        if (choice) choice->AppendCell(solutionPage, true);
        solutionPage += after;
    };
    std::size_t index = 0;
    for (const auto& entry : choices) {
        const AnswerChoice& choice = entry.second;
        if (perRow <= 1) {
            write("", &choice, "");
        } else {
            const std::size_t column = index % perRow;
            write(column == 0 ? "<tr><td>" : "<td>", &choice, "</td>");
            if (column + 1 == perRow || index + 1 == choices.size()) write("", nullptr, "</tr>");
        }
        ++index;
    }
}

}  // namespace

// The list grows by moving its questions, never by copying them.
static_assert(std::is_nothrow_move_constructible_v<Question>);
static_assert(std::is_nothrow_move_assignable_v<Question>);

Question::Question() { SetType("MULTIPLE_CHOICE"); }

void Question::SetTime(std::string text) {
    const std::size_t firstColon = text.find(':');
    const std::size_t lastColon = text.rfind(':');
    // Two-character parts after a colon, or from the start without one.
    const std::size_t afterFirst = firstColon == std::string::npos ? 0 : firstColon + 1;
    const std::size_t afterLast = lastColon == std::string::npos ? 0 : lastColon + 1;
    const int64_t lead = TimePart(text, 0, firstColon);
    int64_t seconds;
    if (text.size() <= 5) {  // m:ss
        seconds = lead * 60 + TimePart(text, afterLast, 2);
    } else {                 // h:mm:ss
        seconds = (lead * 60 + TimePart(text, afterFirst, 2)) * 60 + TimePart(text, afterLast, 2);
    }
    time = SaturateToInt32(seconds);
}

void Question::SetType(std::string keyword) {
    int32_t type;
    if (FindKeyword(kTypeKeywords, keyword, type)) answer.SetType(type);
}

void Question::SetMaxChanges(std::string text) {
    const int32_t n = strutil::ParseLeadingInt(text);
    answer.SetMaxChangesUnlimited();
    answer.SetMaxChangesChecked(n);
}

void Question::SetLabel(std::string text) { answer.SetLabel(text); }

void Question::SetComment(std::string text) { answer.SetComment(text); }

void Question::SetResponseType(std::string text) {
    int32_t responseType;
    if (FindKeyword(kResponseTypeKeywords, text, responseType))
        answer.SetResponseType(responseType);
}

void Question::AddChoice(AnswerChoice choice) {
    AnswerChoice& slot = choices[choice.key];
    slot = std::move(choice);
}

void Question::RegisterChoices() {
    // Default choices for a question without its own.
    if (choices.empty()) {
        KeyTextList defaults{nullptr, nullptr};
        switch (answer.GetType()) {
            case QT_MULTIPLE_CHOICE: {
                // Registered under ten numbered responses, as ten blank
                // choices would be, but shown with none: the responses go to
                // the answer key without becoming choices.
                SetResponseType("NUMBERS");
                const AnswerChoice blank;
                answer.BuildDefaultResponses(std::size(kNumericDefaults));
                for (const KeyText& d : kNumericDefaults)
                    answer.AddAnswer(d.key, ak::NarrowToFloat(blank.GetPoints()), blank.IsCorrect(),
                                     blank.GetTolerance());
                return;
            }
            case QT_TRUE_FALSE: defaults = ListOf(kTrueFalseDefaults); break;
            case QT_YES_NO_ABSTAIN: defaults = ListOf(kYesNoAbstainDefaults); break;
            default: break;
        }
        for (const KeyText* d = defaults.begin; d != defaults.end; ++d)
            AddChoice(AnswerChoice(d->key, d->text, "", "", "", "", ""));
    }

    answer.BuildDefaultResponses(static_cast<uint32_t>(choices.size()));
    for (const auto& entry : choices) {
        const AnswerChoice& choice = entry.second;
        answer.AddAnswer(ToResponseKey(entry.first), ak::NarrowToFloat(choice.GetPoints()),
                         choice.IsCorrect(), choice.GetTolerance());
    }
}

void Question::BuildPages(std::string* questionPage, std::string& solutionPage) const {
    // The pages in the question's layout; an unknown layout leaves both empty
    // but for the solution block.
    if (const Layout* layout = FindLayout(this->layout)) {
        const char* header = image.empty() && layout->headerWithoutImage
                                 ? layout->headerWithoutImage
                                 : layout->header;
        WriteHeader(solutionPage, header, text, ImageTag());
        if (questionPage) *questionPage = solutionPage;
        // A fill-in question shows its answers on the solution page only.
        PlaceChoices(choices, layout->perRow, answer.IsFillInTheBlank() ? nullptr : questionPage,
                     solutionPage);
        if (questionPage) *questionPage += layout->closing;
        solutionPage += layout->closing;
    }

    // The solution block.
    solutionPage += "<p><U><B>SOLUTION</B></U><BR>";
    solutionPage += solutionText;
    if (!solutionImage.empty()) {
        solutionPage += "<br><image src=\"";
        solutionPage += solutionImage;
        solutionPage += "\">";
    }
    if (!solutionFile.empty()) {
        solutionPage += "<br><a href=\"";
        solutionPage += solutionFile;
        solutionPage += "\">Click here to download solution (";
        solutionPage += solutionFile;
        solutionPage += ")</a>";
    }
}

void Question::RenderHtml() {
    RegisterChoices();
    std::string questionPage;
    std::string solutionPage;
    BuildPages(&questionPage, solutionPage);
    // Copied out at their exact size: a list holds the pages of all its
    // questions, and the built strings carry up to twice their length.
    questionHtml.assign(questionPage);
    solutionHtml.assign(solutionPage);
}

void Question::RenderSolutionHtml() {
    RegisterChoices();
    questionHtml.clear();
    // Built in place: a question whose storage is reused keeps the capacity
    // of its earlier page.
    solutionHtml.clear();
    BuildPages(nullptr, solutionHtml);
}

std::string Question::ImageTag() const {
    if (image.empty()) return std::string();
    std::string tag = "<img ";
    if (imageWidth > 10 && imageWidth < 800)
        tag += " width=\"" + std::to_string(imageWidth) + "\" ";
    tag += "src=\"" + image + "\">";
    return tag;
}

std::string Question::ToResponseKey(std::string key) const {
    KeyTextList responses{nullptr, nullptr};
    switch (answer.GetType()) {
        case QT_TRUE_FALSE: responses = ListOf(kTrueFalseResponses); break;
        case QT_YES_NO_ABSTAIN: responses = ListOf(kYesNoAbstainResponses); break;
        default: break;
    }
    for (const KeyText* r = responses.begin; r != responses.end; ++r)
        if (key == r->key) return r->text;
    return key;
}
