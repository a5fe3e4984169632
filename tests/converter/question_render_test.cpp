// Question pages: the ten layouts, choice placement, default choices,
// registration with the answer key, the solution block and the image tag.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter/question_probe.h"
#include "question.h"

namespace {

using testquestion::AllowedResponseTexts;

// Every solution page in these tests ends with this head, followed by the solution text.
const char* const kSolutionHead = "<p><U><B>SOLUTION</B></U><BR>";

AnswerChoice Choice(const std::string& key, const std::string& text,
                    const std::string& correct = "") {
    // Image, font, font size and label are empty, so each cell shows the key.
    return AnswerChoice(key, text, correct, "", "", "", "");
}

// Expands a page pattern: "{A}" stands for the cell of choice A on the page
// being checked (question or solution cell); the rest is literal.
std::string Expand(const std::string& pattern, const Question& q, bool solutionPage) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size();) {
        // A closing brace is looked for only when the current character is an opening brace.
        // Otherwise, or when no close follows, the character is copied as is.
        const std::size_t close = pattern[i] == '{' ? pattern.find('}', i) : std::string::npos;
        if (close == std::string::npos) {
            out += pattern[i++];
            continue;
        }
        // at() throws std::out_of_range for a key the question lacks, so a bad pattern fails
        // loudly. For example, "<td>{A}</td>" becomes "<td>", A's cell, then "</td>".
        const AnswerChoice& c = q.choices.at(pattern.substr(i + 1, close - i - 1));
        out += solutionPage ? c.RenderSolutionHtml() : c.RenderHtml();
        i = close + 1;
    }
    return out;
}

// A multiple-choice question with text Q, solution S and choices A, B, C...
Question LetteredQuestion(const std::string& layout, bool withImage, int choiceCount) {
    Question q;
    q.text = "Q";
    q.solutionText = "S";
    q.layout = layout;
    if (withImage) q.image = "q.png";
    // Keys run A, B, C upward, each text is "t" plus the key, and only A is correct, so on
    // solution pages only A's cell carries the CORRECT mark.
    for (int i = 0; i < choiceCount; ++i) {
        const std::string key(1, static_cast<char>('A' + i));
        q.AddChoice(Choice(key, "t" + key, i == 0 ? "T" : ""));
    }
    return q;
}

TEST(QuestionPages, EveryLayoutWithAndWithoutImage) {
    struct Case {
        const char* layout;
        bool image;
        int choices;
        const char* page;  // both pages but for the cells; the solution adds its block
    };
    // An empty layout renders like LAYOUT1. LAYOUT3, 4, 7 and 8 put two choices per row, and
    // LAYOUT9 and 10 three, with the last row holding what remains. For example, five choices
    // under LAYOUT4 give the rows A B, C D, E. LAYOUT6, 8 and 10 keep an empty middle cell when
    // there is no image.
    const Case cases[] = {
        {"LAYOUT1", false, 3,
         "<table width=\"100%\"><tr><td><h3>Q</h3>{A}{B}{C}</td></tr></table>"},
        {"", false, 3, "<table width=\"100%\"><tr><td><h3>Q</h3>{A}{B}{C}</td></tr></table>"},
        {"LAYOUT1", true, 3,
         "<table width=\"100%\"><tr><td><img src=\"q.png\"></td><td valign=\"top\" ><h3>Q</h3>"
         "{A}{B}{C}</td></tr></table>"},
        {"", true, 1,
         "<table width=\"100%\"><tr><td><img src=\"q.png\"></td><td valign=\"top\" ><h3>Q</h3>"
         "{A}</td></tr></table>"},
        {"LAYOUT2", false, 3, "<h3>Q</h3><br>{A}{B}{C}"},
        {"LAYOUT2", true, 3, "<h3>Q</h3><br><img src=\"q.png\">{A}{B}{C}"},
        {"LAYOUT3", false, 3,
         "<table width=\"100%\"><tr><td><h3>Q</h3></td></tr></table>"
         "<table><tr><td>{A}</td><td>{B}</td></tr><tr><td>{C}</td></tr></table>"},
        {"LAYOUT3", true, 3,
         "<table width=\"100%\"><tr><td width=\"40%\"><img src=\"q.png\"></td>"
         "<td valign=top width=\"60%\"><h3>Q</h3></td></tr></table>"
         "<table><tr><td>{A}</td><td>{B}</td></tr><tr><td>{C}</td></tr></table>"},
        {"LAYOUT4", false, 5,
         "<h3>Q</h3><br><table><tr><td>{A}</td><td>{B}</td></tr><tr><td>{C}</td><td>{D}</td></tr>"
         "<tr><td>{E}</td></tr></table>"},
        {"LAYOUT4", true, 2,
         "<h3>Q</h3><br><img src=\"q.png\"><table><tr><td>{A}</td><td>{B}</td></tr></table>"},
        {"LAYOUT5", false, 3, "<table><tr><td><h3>Q</h3><br></td><td>{A}{B}{C}</td></tr></table>"},
        {"LAYOUT5", true, 3,
         "<table><tr><td><h3>Q</h3><br><img src=\"q.png\"></td><td>{A}{B}{C}</td></tr></table>"},
        {"LAYOUT6", false, 3,
         "<table><tr><td><h3>Q</h3></td><td></td><td>{A}{B}{C}</td></tr></table>"},
        {"LAYOUT6", true, 3,
         "<table><tr><td><h3>Q</h3></td><td><img src=\"q.png\"></td><td>{A}{B}{C}</td>"
         "</tr></table>"},
        {"LAYOUT7", false, 3,
         "<table><tr><td><h3>Q</h3><br></td><td><table><tr><td>{A}</td><td>{B}</td></tr>"
         "<tr><td>{C}</td></tr></table></td></tr></table>"},
        {"LAYOUT7", true, 4,
         "<table><tr><td><h3>Q</h3><br><img src=\"q.png\"></td><td><table><tr><td>{A}</td>"
         "<td>{B}</td></tr><tr><td>{C}</td><td>{D}</td></tr></table></td></tr></table>"},
        {"LAYOUT8", false, 3,
         "<table><tr><td><h3>Q</h3></td><td></td><td><table><tr><td>{A}</td><td>{B}</td></tr>"
         "<tr><td>{C}</td></tr></table></td></tr></table>"},
        {"LAYOUT8", true, 3,
         "<table><tr><td><h3>Q</h3></td><td><img src=\"q.png\"></td><td><table><tr><td>{A}</td>"
         "<td>{B}</td></tr><tr><td>{C}</td></tr></table></td></tr></table>"},
        {"LAYOUT9", false, 4,
         "<table><tr><td><h3>Q</h3><br></td><td><table><tr><td>{A}</td><td>{B}</td><td>{C}</td>"
         "</tr><tr><td>{D}</td></tr></table></td></tr></table>"},
        {"LAYOUT9", true, 3,
         "<table><tr><td><h3>Q</h3><br><img src=\"q.png\"></td><td><table><tr><td>{A}</td>"
         "<td>{B}</td><td>{C}</td></tr></table></td></tr></table>"},
        {"LAYOUT10", false, 7,
         "<table><tr><td><h3>Q</h3></td><td></td><td><table><tr><td>{A}</td><td>{B}</td>"
         "<td>{C}</td></tr><tr><td>{D}</td><td>{E}</td><td>{F}</td></tr><tr><td>{G}</td></tr>"
         "</table></td></tr></table>"},
        {"LAYOUT10", true, 3,
         "<table><tr><td><h3>Q</h3></td><td><img src=\"q.png\"></td><td><table><tr><td>{A}</td>"
         "<td>{B}</td><td>{C}</td></tr></table></td></tr></table>"},
        // Layout names are compared exactly; unknown ones give no page at all.
        {"LAYOUT11", true, 3, ""},
        {"layout1", false, 3, ""},
        {"LAYOUT0", false, 3, ""},
    };
    // The trace names the layout and image so a failing case can be told apart.
    for (const Case& c : cases) {
        Question q = LetteredQuestion(c.layout, c.image, c.choices);
        q.RenderHtml();
        SCOPED_TRACE(std::string(c.layout) + (c.image ? " with image" : " without image"));
        EXPECT_EQ(q.questionHtml, Expand(c.page, q, false));
        // The solution page is the same pattern filled with solution cells, then the head and the
        // text "S".
        EXPECT_EQ(q.solutionHtml, Expand(c.page, q, true) + kSolutionHead + "S");
    }
}

// Whole pages, written out byte for byte.
TEST(QuestionPages, ExactPages) {
    // Multiple choice without choices: header and closing only.
    Question mc;
    // A question without a type here renders only the header and closing, with no choice cells,
    // although RenderHtml registers ten numbered responses.
    mc.text = "Q";
    mc.solutionText = "S";
    mc.layout = "LAYOUT1";
    mc.RenderHtml();
    EXPECT_EQ(mc.questionHtml, "<table width=\"100%\"><tr><td><h3>Q</h3></td></tr></table>");
    EXPECT_EQ(mc.solutionHtml,
              "<table width=\"100%\"><tr><td><h3>Q</h3></td></tr></table>"
              "<p><U><B>SOLUTION</B></U><BR>S");

    // True/false with its default choices, a sized image and markup in the texts.
    Question tf;
    // Rendering a true/false question with no choices adds A "True" and B "False". Neither is
    // correct, so no CORRECT mark appears. A width of 200 lies inside the range that adds a width
    // attribute.
    tf.SetType("TF");
    tf.text = "Is <i>water</i> wet?";
    tf.image = "w.png";
    tf.imageWidth = 200;
    tf.layout = "LAYOUT4";
    tf.solutionText = "<b>Yes</b>";
    tf.solutionImage = "sol.png";
    tf.RenderHtml();
    const std::string header =
        "<h3>Is <i>water</i> wet?</h3><br><img  width=\"200\" src=\"w.png\"><table>";
    EXPECT_EQ(tf.questionHtml,
              header +
                  "<tr><td><br>&nbsp;&nbsp;&nbsp;&nbsp;<font size=+1 ><b>A</font>.</b> "
                  "&nbsp;&nbsp;True</td><td><br>&nbsp;&nbsp;&nbsp;&nbsp;<font size=+1 ><b>B"
                  "</font>.</b> &nbsp;&nbsp;False</td></tr></table>");
    // The solution image uses an image tag, not img, after a line break that follows the solution
    // text.
    EXPECT_EQ(tf.solutionHtml,
              header +
                  "<tr><td><br>&nbsp;&nbsp;&nbsp;&nbsp;<font size=+1 ><b>A</font>.</b> "
                  "&nbsp;&nbsp;True</td><td><br>&nbsp;&nbsp;&nbsp;&nbsp;<font size=+1 ><b>B"
                  "</font>.</b> &nbsp;&nbsp;False</td></tr></table>"
                  "<p><U><B>SOLUTION</B></U><BR><b>Yes</b><br><image src=\"sol.png\">");
}

TEST(QuestionPages, FillInAnswersAppearOnTheSolutionPageOnly) {
    struct Case {
        const char* layout;
        const char* question;
        const char* solution;  // before the solution block
    };
    const Case cases[] = {
        {"LAYOUT3", "<table width=\"100%\"><tr><td><h3>Q</h3></td></tr></table><table></table>",
         "<table width=\"100%\"><tr><td><h3>Q</h3></td></tr></table><table>"
         "<tr><td>{ONE}</td><td>{THREE}</td></tr><tr><td>{TWO}</td></tr></table>"},
        {"LAYOUT7", "<table><tr><td><h3>Q</h3><br></td><td><table></table></td></tr></table>",
         "<table><tr><td><h3>Q</h3><br></td><td><table><tr><td>{ONE}</td><td>{THREE}</td></tr>"
         "<tr><td>{TWO}</td></tr></table></td></tr></table>"},
        {"LAYOUT2", "<h3>Q</h3><br>", "<h3>Q</h3><br>{ONE}{THREE}{TWO}"},
    };
    // Fill-in and numeric questions get an empty choice table on the question page. The answers,
    // all correct, show only on the solution page, in sorted key order ONE, THREE, TWO. The
    // solution text is empty, so the head ends the page.
    for (const char* type : {"FITB", "NUMERIC"}) {
        for (const Case& c : cases) {
            Question q;
            q.SetType(type);
            q.text = "Q";
            q.layout = c.layout;
            for (const char* answer : {"ONE", "TWO", "THREE"})
                q.AddChoice(Choice(answer, answer, "T"));
            q.RenderHtml();
            SCOPED_TRACE(std::string(type) + " " + c.layout);
            EXPECT_EQ(q.questionHtml, c.question);
            EXPECT_EQ(q.solutionHtml, Expand(c.solution, q, true) + kSolutionHead);
        }
    }
}

// The block is the head and the text. An image adds a line break and an image tag, and a file adds
// a line break and a closed link. The file name goes into both the link and its text unchanged,
// spaces included.
TEST(QuestionPages, SolutionBlock) {
    struct Case {
        const char* text;
        const char* image;
        const char* file;
        const char* block;
    };
    const Case cases[] = {
        {"S", "", "", "<p><U><B>SOLUTION</B></U><BR>S"},
        {"", "", "", "<p><U><B>SOLUTION</B></U><BR>"},
        {"S", "s.gif", "", "<p><U><B>SOLUTION</B></U><BR>S<br><image src=\"s.gif\">"},
        // The download link is closed, so it does not swallow what follows.
        {"S", "", "sol.pdf",
         "<p><U><B>SOLUTION</B></U><BR>S<br><a href=\"sol.pdf\">"
         "Click here to download solution (sol.pdf)</a>"},
        {"", "s.gif", "a b.doc",
         "<p><U><B>SOLUTION</B></U><BR><br><image src=\"s.gif\"><br><a href=\"a b.doc\">"
         "Click here to download solution (a b.doc)</a>"},
    };
    for (const Case& c : cases) {
        Question q;
        q.layout = "NONE";  // unknown layout: the solution page is the block alone
        q.solutionText = c.text;
        q.solutionImage = c.image;
        q.solutionFile = c.file;
        q.RenderHtml();
        EXPECT_EQ(q.questionHtml, "");
        EXPECT_EQ(q.solutionHtml, c.block);
    }
}

TEST(QuestionPages, ImageTag) {
    struct Case {
        const char* image;
        uint32_t width;
        const char* tag;
    };
    // Without an image there is no tag, whatever the width. The width attribute appears only for
    // 11 to 799 inclusive, while 0, 10, 800 and the largest 32-bit value give the plain tag.
    const Case cases[] = {
        {"", 0, ""},
        {"", 200, ""},
        {"a.png", 0, "<img src=\"a.png\">"},
        {"a.png", 10, "<img src=\"a.png\">"},
        {"a.png", 11, "<img  width=\"11\" src=\"a.png\">"},
        {"a.png", 799, "<img  width=\"799\" src=\"a.png\">"},
        {"a.png", 800, "<img src=\"a.png\">"},
        {"a.png", 4294967295u, "<img src=\"a.png\">"},
    };
    for (const Case& c : cases) {
        Question q;
        q.image = c.image;
        q.imageWidth = c.width;
        EXPECT_EQ(q.ImageTag(), c.tag) << c.image << ' ' << c.width;
    }
}

// A second render must leave the question equal to the first, so default choices and responses are
// not added twice.
TEST(QuestionPages, RepeatedRenderingGivesTheSamePages) {
    Question q = LetteredQuestion("LAYOUT9", true, 4);
    q.RenderHtml();
    const Question first = q;
    q.RenderHtml();
    EXPECT_EQ(q, first);
}

// --- registration with the answer key ------------------------------------------------

std::vector<std::string> Keys(const std::map<std::string, float>& m) {
    std::vector<std::string> keys;
    for (const auto& e : m) keys.push_back(e.first);
    return keys;
}

TEST(QuestionRegistration, DefaultChoicesByType) {
    // Multiple choice without choices: ten numbered responses, no visible choices.
    Question mc;
    // With no choices and no type, a question registers response type 1 and ten allowed responses
    // "1" to "9", then "0". Its points are keyed the same way but listed in sorted order, and
    // every flag is false.
    mc.RenderHtml();
    EXPECT_TRUE(mc.choices.empty());
    EXPECT_EQ(mc.answer.ResponseType, 1);
    EXPECT_EQ(AllowedResponseTexts(mc),
              (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"}));
    EXPECT_EQ(Keys(mc.answer.Points),
              (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}));
    for (const auto& e : mc.answer.CorrectFlags) EXPECT_FALSE(e.second) << e.first;
    // The answer key is the one that ten blank numbered choices give.
    Question numbered;
    numbered.SetResponseType("NUMBERS");
    // Ten blank numbered choices under the NUMBERS response type must give an identical answer
    // key.
    for (const char* key : {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"})
        numbered.AddChoice(AnswerChoice(key, key, "", "", "", "", ""));
    numbered.RenderHtml();
    EXPECT_TRUE(numbered.answer == mc.answer);

    // True/false and yes/no/abstain get visible default choices.
    struct Case {
        const char* type;
        std::vector<std::string> texts;       // choice texts in key order A, B, ...
        std::vector<std::string> responses;   // keys the answer key received
    };
    // True/false registers its default choices under T and F, and yes/no/abstain under Y, N and A,
    // listed here in sorted order. Fill-in and numeric questions get no default choices.
    const Case cases[] = {
        {"TF", {"True", "False"}, {"F", "T"}},
        {"YNA", {"Yes", "No", "Abstain"}, {"A", "N", "Y"}},
        {"FITB", {}, {}},
        {"NUMERIC", {}, {}},
    };
    for (const Case& c : cases) {
        Question q;
        q.SetType(c.type);
        q.RenderHtml();
        std::vector<std::string> texts;
        for (const auto& e : q.choices) {
            // Each default choice equals a blank one built from its key and text, so it is not
            // correct and has default font, tolerance and points.
            EXPECT_EQ(e.second, AnswerChoice(e.first, e.second.text, "", "", "", "", ""));
            texts.push_back(e.second.text);
        }
        EXPECT_EQ(texts, c.texts) << c.type;
        EXPECT_EQ(Keys(q.answer.Points), c.responses) << c.type;
    }

    // A yes/no/abstain question with its own A and B gets no C.
    Question own;
    own.SetType("YNA");
    own.AddChoice(Choice("A", "Agree"));
    own.AddChoice(Choice("B", "Disagree", "T"));
    own.RenderHtml();
    EXPECT_EQ(own.choices.size(), 2u);
    EXPECT_EQ(Keys(own.answer.Points), (std::vector<std::string>{"N", "Y"}));
    EXPECT_TRUE(own.answer.CorrectFlags.at("N"));
    EXPECT_FALSE(own.answer.CorrectFlags.at("Y"));
}

TEST(QuestionRegistration, ChoicesCarryPointsFlagsAndTolerances) {
    Question mc;
    AnswerChoice a = Choice("A", "a", "T");
    a.points = 3;
    AnswerChoice b = Choice("B", "b");
    b.points = 1.5;
    mc.AddChoice(a);
    mc.AddChoice(b);
    mc.RenderHtml();
    // For multiple choice, responses, points and flags are keyed by the choice key, and points are
    // narrowed to float.
    EXPECT_EQ(AllowedResponseTexts(mc), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(mc.answer.Points, (std::map<std::string, float>{{"A", 3.0f}, {"B", 1.5f}}));
    EXPECT_EQ(mc.answer.CorrectFlags, (std::map<std::string, bool>{{"A", true}, {"B", false}}));

    Question numeric;
    numeric.SetType("NUMERIC");
    AnswerChoice answer = Choice("42", "42", "TRUE");
    answer.points = 5;
    answer.tolerance = 0.25;
    numeric.AddChoice(answer);
    numeric.RenderHtml();
    // A numeric answer's tolerance goes into NumericTolerances under its key.
    EXPECT_EQ(numeric.answer.NumericTolerances, (std::map<std::string, float>{{"42", 0.25f}}));
    EXPECT_EQ(numeric.answer.CorrectFlags, (std::map<std::string, bool>{{"42", true}}));

    // A fill-in answer becomes an allowed response of its own.
    Question fill;
    fill.SetType("FITB");
    fill.AddChoice(Choice("PARIS", "PARIS", "TRUE"));
    fill.AddChoice(Choice("LYON", "LYON", "FALSE"));
    fill.RenderHtml();
    // Fill-in answers are listed in sorted key order, LYON before PARIS.
    EXPECT_EQ(AllowedResponseTexts(fill), (std::vector<std::string>{"LYON", "PARIS"}));
    EXPECT_EQ(fill.answer.CorrectFlags,
              (std::map<std::string, bool>{{"LYON", false}, {"PARIS", true}}));

    // Points beyond the float range reach the key as an infinity, not as an
    // undefined narrowing.
    Question huge;
    AnswerChoice big = Choice("A", "a", "T");
    // 1e300 is far above the largest float, about 3.4e38.
    big.points = 1e300;
    huge.AddChoice(big);
    huge.RenderHtml();
    EXPECT_EQ(huge.answer.Points.at("A"), std::numeric_limits<float>::infinity());
}

TEST(QuestionRegistration, ToResponseKey) {
    struct Case {
        const char* type;
        const char* key;
        const char* response;
    };
    // True/false turns A into T and B into F, and yes/no/abstain turns A, B and C into Y, N and A.
    // Any other key, including a lower-case "a", and any key under another type comes back
    // unchanged.
    const Case cases[] = {
        {"TF", "A", "T"},  {"TF", "B", "F"},  {"TF", "C", "C"},  {"TF", "a", "a"},
        {"YNA", "A", "Y"}, {"YNA", "B", "N"}, {"YNA", "C", "A"}, {"YNA", "D", "D"},
        {"MC", "A", "A"},  {"MC", "1", "1"},  {"FITB", "B", "B"}, {"NUMERIC", "C", "C"},
    };
    for (const Case& c : cases) {
        Question q;
        q.SetType(c.type);
        EXPECT_EQ(q.ToResponseKey(c.key), c.response) << c.type << ' ' << c.key;
    }
}

}  // namespace
