// The foreign question-file readers: Text RQ, HTML, Blackboard pools, WebCT
// quizzes and IMS manifests.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "question.h"
#include "questionlist.h"
#include "readers.h"
#include "temp_file.h"
#include "xmltext.h"
#include "xmlstream.h"

namespace {

// Fixture directory: the build supplies QX_TEST_DATA, and file names are appended straight after
// the trailing slash.
const std::string kData = std::string(QX_TEST_DATA) + "/converter/";

// Head, Tail and Line rebuild the exact page markup the readers emit, and pages are compared
// whole. Any change to the reader's template must be mirrored here, down to the four non-breaking
// spaces and the bold letter with its period.
std::string Head() { return "<html><body><table width=\"100%\"><tr><td><h3>"; }
std::string Tail() { return "</td></tr></table></body></html>"; }
std::string Line(char letter, const std::string& text) {
    return std::string("<br>&nbsp;&nbsp;&nbsp;&nbsp;<font size=+1><b>") + letter + ".</b> " + text +
           "</font>";
}

// The pages a walk over `document` collects, with the console output.
struct Walked {
    std::vector<std::string> pages;
    std::string console;
};

// Mirrors a top-level read loop. Each start tag at this level is read and handed to one reader,
// which then reads that element's children itself. The Blackboard reader gets the tag name
// upper-cased; the WebCT reader gets no name but writes progress to `console`.
Walked Walk(const std::string& document, bool webct) {
    Walked w;
    // The sink stores each page and answers with the count including it, so the first page a
    // reader hands over is answered with 1, the second with 2.
    readers::PageSink sink = [&w](std::string page) {
        w.pages.push_back(std::move(page));
        return w.pages.size();
    };
    std::ostringstream console;
    XmlInputStream in;
    EXPECT_TRUE(XmlOpenInputString(in, document));
    XmlSkipProlog(in);
    while (XmlNextIsStartTag(in)) {
        XmlString name;
        XmlAttributeSet attributes;
        XmlReadStartTag(in, name, attributes);
        if (webct)
            readers::ReadWebctElement(in, sink, console);
        else
            readers::ReadBlackboardElement(in, xml::UpperName(name), sink);
    }
    // Consumes the end tag still pending once no further start tag follows at this level.
    XmlSkipEndTag(in);
    w.console = console.str();
    return w;
}

// Reads in binary so carriage returns reach the readers untouched; the line-end cases depend on
// that.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// Only the exact lowercase "&amp;" is replaced, and the result is not rescanned. So "&amp;amp;"
// loses one level to "&amp;", while "&AMP;", a broken "&am;p" and a bare "&" stay as they are.
TEST(Ampersands, OnePassReplacement) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"a &amp; b", "a & b"},      {"&amp;amp;", "&amp;"},  {"&amp;&amp;", "&&"},
        {"&am;p &AMP;", "&am;p &AMP;"}, {"", ""},              {"&", "&"},
    };
    for (const auto& c : cases) {
        std::string text = c.in;
        UnescapeAmpersands(text);
        EXPECT_EQ(text, c.out) << c.in;
    }
}

TEST(TextRqReader, SplitsAtEachSeparatorAndDropsTheRest) {
    std::ifstream three(kData + "three_parts.txt", std::ios::binary);
    const std::vector<std::string> pages = readers::TextRqPages(three);
    // Asserted before indexing so a wrong count stops the test instead of reading past the vector.
    ASSERT_EQ(pages.size(), 2u);
    // Line ends of any kind become line feeds inside a part.
    EXPECT_EQ(pages[0], "<pre>First question\nline two</pre>");
    EXPECT_EQ(pages[1], "<pre>Second\n</pre>");

    // A file with no separator yields no page at all, not one page holding the whole text.
    std::ifstream none(kData + "no_split.txt", std::ios::binary);
    EXPECT_TRUE(readers::TextRqPages(none).empty());

    // A part ends at ">" immediately followed by "<", and text after the last separator is
    // dropped. For example, "a><b\r><c" gives "a", then "b\r" (shown as "b\n"), and "c" is lost.
    // ">\n<" is no separator, and ">>><<<" gives ">>" and drops "<<".
    const struct {
        const char* text;
        std::vector<std::string> pages;
    } cases[] = {
        {"", {}},
        {"><", {"<pre></pre>"}},
        {"a><b\r><c", {"<pre>a</pre>", "<pre>b\n</pre>"}},
        {"a>\n<b><", {"<pre>a>\n<b</pre>"}},
        {">>><<<", {"<pre>>></pre>"}},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.text);
        EXPECT_EQ(readers::TextRqPages(in), c.pages) << c.text;
    }
}

// The whole stream becomes one page, with every line end normalised to a line feed.
TEST(HtmlReader, JoinsLinesWithLineFeeds) {
    std::ifstream page(kData + "page.html", std::ios::binary);
    EXPECT_EQ(readers::HtmlPage(page), "<html>\n<body>Hi</body>\n</html>");
    std::ifstream empty(kData + "empty.html", std::ios::binary);
    // An empty file gives an empty string here, yet loading it through the list still adds one
    // (empty) question.
    EXPECT_EQ(readers::HtmlPage(empty), "");

    // A tag or two words split over lines stay apart; every kind of line end
    // becomes a line feed, and a final line end stays.
    const struct {
        const char* text;
        const char* page;
    } cases[] = {
        {"<img\nsrc=\"x.png\">", "<img\nsrc=\"x.png\">"},
        {"two\r\nwords\n", "two\nwords\n"},
        {"a\rb\r\n\nc", "a\nb\n\nc"},
        {"\n", "\n"},
        {"", ""},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.text);
        EXPECT_EQ(readers::HtmlPage(in), c.page) << c.text;
    }
}

// The ten-slot vector maps index 0 to A through index 9 to J. Empty slots produce no line, and
// body and choices are inserted without escaping, so "&" and tags pass through as written.
TEST(ChoicePage, BodyAndNonEmptyChoicesInLetterOrder) {
    std::vector<std::string> choices(10);
    choices[9] = "ten";
    choices[0] = "<i>one</i>";
    EXPECT_EQ(readers::ChoicePage("Q & <b>A</b>", choices),
              Head() + "Q & <b>A</b></h3>" + Line('A', "<i>one</i>") + Line('J', "ten") + Tail());
    EXPECT_EQ(readers::ChoicePage("", std::vector<std::string>(10)), Head() + "</h3>" + Tail());
}

TEST(BlackboardReader, PoolFile) {
    const Walked w = Walk(Slurp(kData + "pool.xml"), false);
    ASSERT_EQ(w.pages.size(), 3u);
    // Unnumbered answers take 1, 2, ... in order; numbered ones do not count;
    // the escaped HTML of the text arrives as markup and "&amp;" once more
    // unescaped.
    EXPECT_EQ(w.pages[0], Head() + "Salt & pepper: <b>which</b>?</h3>" + Line('A', "First") +
                              Line('B', "Second") + Line('C', "Third") + Tail());
    // True/false: the two fixed choices whatever the answer says; without an
    // answer no choice line.
    EXPECT_EQ(w.pages[1], Head() + "Sky is blue</h3>" + Line('A', "True") + Line('B', "False") + Tail());
    // A question whose answers give no text still yields a page with the body only.
    EXPECT_EQ(w.pages[2], Head() + "No answers</h3>" + Tail());
    EXPECT_EQ(w.console, "");
}

TEST(BlackboardReader, AnswerPositionsAndOddShapes) {
    // Each case puts its content in a multiple-choice question followed by a fixed true/false
    // question. The second page proves the reader stays in step after whatever odd content came
    // first.
    const auto q = [](const std::string& inside) {
        return "<POOL><QUESTION_MULTIPLECHOICE>" + inside + "</QUESTION_MULTIPLECHOICE>"
               "<QUESTION_TRUEFALSE><BODY><TEXT>next</TEXT></BODY></QUESTION_TRUEFALSE></POOL>";
    };
    std::string eleven;
    // Eleven unnumbered answers, one more than the ten letters A to J.
    for (int i = 1; i <= 11; ++i) eleven += "<ANSWER><TEXT>" + std::to_string(i) + "</TEXT></ANSWER>";
    const struct {
        std::string name;
        std::string document;
        std::string first;
    } cases[] = {
        {"later answer for a position replaces",
         q("<ANSWER position=\"2\"><TEXT>x</TEXT></ANSWER><ANSWER position=\"2\"><TEXT>y</TEXT></ANSWER>"),
         Head() + "</h3>" + Line('B', "y") + Tail()},
        {"eleventh unnumbered answer dropped", q(eleven),
         Head() + "</h3>" + Line('A', "1") + Line('B', "2") + Line('C', "3") + Line('D', "4") +
             Line('E', "5") + Line('F', "6") + Line('G', "7") + Line('H', "8") + Line('I', "9") +
             Line('J', "10") + Tail()},
        {"position text must be exact",
         q("<ANSWER position=\"01\"><TEXT>x</TEXT></ANSWER><ANSWER position=\" 2\"><TEXT>y</TEXT></ANSWER>"),
         Head() + "</h3>" + Tail()},
        {"text element of any name", q("<ANSWER><CONTENT>c</CONTENT><EXTRA/></ANSWER>"),
         Head() + "</h3>" + Line('A', "c") + Tail()},
        {"answer without text element gives its own text", q("<ANSWER>plain</ANSWER>"),
         Head() + "</h3>" + Line('A', "plain") + Tail()},
        {"names inside a question are exact", q("<body><TEXT>lower</TEXT></body><BODY><text>t</text></BODY>"),
         Head() + "</h3>" + Tail()},
        {"markup written as elements is kept", q("<BODY><TEXT>What is <b>2 &amp; 2</b>?</TEXT></BODY>"),
         Head() + "What is <b>2 & 2</b>?</h3>" + Tail()},
        {"unknown children skipped whole", q("<X><ANSWER><TEXT>no</TEXT></ANSWER></X><ANSWER><TEXT>a</TEXT></ANSWER>"),
         Head() + "</h3>" + Line('A', "a") + Tail()},
    };
    for (const auto& c : cases) {
        const Walked w = Walk(c.document, false);
        // Both questions must yield pages whatever the first contained.
        ASSERT_EQ(w.pages.size(), 2u) << c.name;
        EXPECT_EQ(w.pages[0], c.first) << c.name;
        EXPECT_EQ(w.pages[1], Head() + "next</h3>" + Tail()) << c.name;
    }
}

TEST(BlackboardReader, CutShortAndMalformed) {
    const std::string full = Slurp(kData + "pool.xml");
    // Cut inside the second question: the first stays, the open one is dropped.
    const std::string cut = full.substr(0, full.find("<ANSWER id=\"t\">"));
    EXPECT_EQ(Walk(cut, false).pages.size(), 1u);
    // A wrong end tag inside the third: the two before it stay.
    std::string broken = full;
    // 17 is the length of "</QUESTION_ESSAY>"; the replacement has the same length, so the rest of
    // the file stays in place.
    broken.replace(broken.find("</QUESTION_ESSAY>"), 17, "</QUESTION_ESSAI>");
    EXPECT_EQ(Walk(broken, false).pages.size(), 2u);
    // Text that is no XML, and an empty document, both yield no page.
    EXPECT_TRUE(Walk("not xml at all", false).pages.empty());
    EXPECT_TRUE(Walk("", false).pages.empty());
}

TEST(WebctReader, QuizFile) {
    const Walked w = Walk(Slurp(kData + "quiz.xml"), true);
    ASSERT_EQ(w.pages.size(), 2u);
    // "_A0" fills A, "_A2" C; an ident without "_A" loses its first character
    // ("91" reads 1, B); "_A12" is outside A to J.
    EXPECT_EQ(w.pages[0], Head() + "Capital of & France?</h3>" + Line('A', "Paris") +
                              Line('B', "Nice") + Line('C', "Lyon") + Tail());
    // A title containing "TF" qualifies; markup written as elements is kept.
    EXPECT_EQ(w.pages[1], Head() + "Second <b>bold</b></h3>" + Line('B', "B choice") + Tail());
    // The reader writes "WEBCT_QUIZ" without a line end, then "\nquestion size = N\n" for each
    // question, where N is the sink's count. Hence the blank line between the two questions here.
    EXPECT_EQ(w.console, "WEBCT_QUIZ\nquestion size = 1\n\nquestion size = 2\n");
}

// Each case wraps its items in a quiz element and one container child; only items directly in that
// container are looked at.
TEST(WebctReader, ItemsThatAreNoQuestions) {
    const auto quiz = [](const std::string& items) {
        return "<quiz><c>" + items + "</c></quiz>";
    };
    const std::string item =
        "<presentation><flow><material><mattext>Q</mattext></material></flow></presentation>";
    // Titles compare case-sensitively ("mc tf" fails), while element names and the item type
    // compare without case. A trailing space in the type refuses the item, and an item without
    // metadata is accepted. Where no item qualifies, the console holds only "WEBCT_QUIZ".
    const struct {
        std::string name;
        std::string document;
        std::size_t pages;
        std::string console;
    } cases[] = {
        {"no qualifying title", quiz("<item title=\"mc tf\">" + item + "</item>"), 0, "WEBCT_QUIZ"},
        {"item type in any case", quiz("<ITEM title=\"MR\"><itemmetadata><QMD_ITEMTYPE>logical IDENTIFIER"
                                       "</QMD_ITEMTYPE></itemmetadata>" + item + "</ITEM>"),
         1, "WEBCT_QUIZ\nquestion size = 1\n"},
        {"other item type", quiz("<item title=\"MC\"><itemmetadata><qmd_itemtype>Logical Identifier "
                                 "</qmd_itemtype></itemmetadata>" + item + "</item>"),
         0, "WEBCT_QUIZ"},
        {"other elements of the container", quiz("<section><item title=\"MC\">" + item + "</item></section>"),
         0, "WEBCT_QUIZ"},
        {"empty quiz", "<quiz/>", 0, "WEBCT_QUIZ"},
        {"cut short inside an item", "<quiz><c><item title=\"MC\">" + item, 0, "WEBCT_QUIZ"},
    };
    for (const auto& c : cases) {
        const Walked w = Walk(c.document, true);
        EXPECT_EQ(w.pages.size(), c.pages) << c.name;
        EXPECT_EQ(w.console, c.console) << c.name;
    }
}

TEST(WebctReader, ElementsOffThePathAreSkippedWhole) {
    // Only the first child of MATERIAL, RENDER_CHOICE, RESPONSE_LABEL ... is
    // looked at; whatever else stands there is passed over with its children
    // and the reading stays in step for the next item.
    const std::string odd =
        "<item title=\"MC\"><presentation><flow><other><material><mattext>no</mattext></material></other>"
        "<material><mattext>Q</mattext><mattext>second</mattext></material>"
        "<response_lid><render_choice><extra/><flow_label/></render_choice></response_lid>"
        "<response_lid><render_choice><flow_label>"
        "<response_label ident=\"_A0\"><material><matimage/><mattext>not first</mattext></material></response_label>"
        "<response_label ident=\"_A1\"><flow_mat><material><mattext>nested</mattext></material></flow_mat></response_label>"
        "<response_label ident=\"_A2\"><material><mattext>C</mattext><x>y</x></material><z/></response_label>"
        "</flow_label></render_choice></response_lid></flow><flow/></presentation></item>";
    // A plain true/false item after the odd one, showing that the skipped elements left the
    // reading in step.
    const std::string next =
        "<item title=\"TF\"><presentation><flow><material><mattext>Next</mattext></material></flow>"
        "</presentation></item>";
    const Walked w = Walk("<quiz><c>" + odd + next + "</c></quiz>", true);
    ASSERT_EQ(w.pages.size(), 2u);
    // Only the third label yields a choice: the first label's material starts with an image, and
    // the second label starts with flow_mat rather than material.
    EXPECT_EQ(w.pages[0], Head() + "Q</h3>" + Line('C', "C") + Tail());
    EXPECT_EQ(w.pages[1], Head() + "Next</h3>" + Tail());
}

// An earlier item's body and choices must not show up in later pages, and a refused item between
// them must not leave partial state behind.
TEST(WebctReader, NothingCarriesOverBetweenItems) {
    const std::string first =
        "<item title=\"MC\"><itemmetadata><qmd_itemtype>Other</qmd_itemtype></itemmetadata>"
        "<presentation/></item>";
    const std::string second =
        "<item title=\"MC\"><presentation><flow><response_lid><render_choice><flow_label>"
        "<response_label ident=\"_A1\"><material><mattext>b</mattext></material></response_label>"
        "<other ident=\"_A2\"><material><mattext>not a choice</mattext></material></other>"
        "</flow_label></render_choice></response_lid></flow></presentation></item>";
    const std::string earlier =
        "<item title=\"TF\"><presentation><flow><material><mattext>Old</mattext></material>"
        "<response_lid><render_choice><flow_label>"
        "<response_label ident=\"_A0\"><material><mattext>a</mattext></material></response_label>"
        "</flow_label></render_choice></response_lid></flow></presentation></item>";
    const Walked w = Walk("<quiz><c>" + earlier + first + second + "</c></quiz>", true);
    ASSERT_EQ(w.pages.size(), 2u);
    // The second page has neither "Old" nor choice A from the earlier item. The element with an
    // "_A2" ident is ignored because it is no response_label.
    EXPECT_EQ(w.pages[1], Head() + "</h3>" + Line('B', "b") + Tail());
}

TEST(Manifest, FirstResourceOfFirstResources) {
    // Every output starts as "x", so each expectation below shows the value was actually written.
    std::string file = "x", type = "x", baseurl = "x", identifier = "x", href = "x";
    ASSERT_TRUE(ReadManifest(kData + "imsmanifest.xml", &file, &type, &baseurl, &identifier, &href));
    EXPECT_EQ(file, "quiz.xml");
    EXPECT_EQ(type, "webct/quiz");
    EXPECT_EQ(baseurl, "base/");
    EXPECT_EQ(identifier, "res1");
    EXPECT_EQ(href, "quiz.xml");
    // A missing manifest file gives false.
    EXPECT_FALSE(ReadManifest(kData + "missing.xml", &file, &type, &baseurl, &identifier, &href));
}

TEST(Manifest, SearchEndsAtTheFirstResources) {
    const struct {
        const char* document;
        bool found;
        const char* href;
    } cases[] = {
        {"<manifest><resources/><resources><resource href=\"late\"/></resources></manifest>", false, ""},
        {"<MANIFEST><other><resource href=\"no\"/></other><Resources><x/><RESOURCE/></Resources></MANIFEST>",
         true, ""},
        {"<other/>", false, ""},
        {"<manifest><resources><resource href=\"a\"", false, ""},
    };
    for (const auto& c : cases) {
        // ReadManifest takes a path, so each document is written to a temporary file.
        const testfiles::TempFile file(c.document);
        std::string href = "unchanged";
        // Null pointers are accepted for outputs the caller does not want.
        EXPECT_EQ(ReadManifest(file.path(), nullptr, nullptr, nullptr, nullptr, &href), c.found) << c.document;
        // On failure href keeps its prior value.
        EXPECT_EQ(href, c.found ? c.href : "unchanged") << c.document;
    }
}

// Loading through the question list: each format's file adds its pages as
// question pages of default questions, without solutions.
std::vector<std::string> QuestionPages(const QuestionList& list) {
    std::vector<std::string> pages;
    for (const Question& q : list.questions) pages.push_back(q.questionHtml);
    return pages;
}

// The one question with "earlier" shows whether a load appends to the list or replaces it.
QuestionList ListWithOneQuestion() {
    QuestionList list;
    Question q;
    q.SetQuestionHtml("earlier");
    list.questions.push_back(q);
    return list;
}

// RQ text replaces the list's questions, while the other formats append after them. Load returns
// the count of questions the list then holds.
TEST(LoadForeignFormats, EachFormatFromItsFile) {
    const struct {
        const char* file;
        int format;
        std::size_t pagesOfFile;
        bool keepsEarlier;
    } cases[] = {
        {"three_parts.txt", RQ_TEXT, 2, false},
        {"no_split.txt", RQ_TEXT, 0, false},
        {"page.html", HTML, 1, true},
        {"empty.html", HTML, 1, true},
        {"pool.xml", BLACKBOARD_XML, 3, true},
        {"quiz.xml", WEBCT_QUIZ, 2, true},
    };
    for (const auto& c : cases) {
        QuestionList list = ListWithOneQuestion();
        // Captured only to keep the WebCT progress output off the test log.
        testing::internal::CaptureStdout();
        const unsigned count = list.Load(kData + c.file, c.format);
        testing::internal::GetCapturedStdout();
        const std::size_t expected = c.pagesOfFile + (c.keepsEarlier ? 1 : 0);
        EXPECT_EQ(count, expected) << c.file;
        ASSERT_EQ(list.questions.size(), expected) << c.file;
        EXPECT_EQ(list.format, c.format) << c.file;
        if (c.keepsEarlier) {
            EXPECT_EQ(list.questions[0].questionHtml, "earlier") << c.file;
        }
        for (const Question& q : list.questions) {
            EXPECT_EQ(q.solutionHtml, "") << c.file;
            // A default question given the same page must compare equal, so loading sets nothing
            // but the question page.
            Question plain;
            plain.SetQuestionHtml(q.questionHtml);
            EXPECT_EQ(q, plain) << c.file;
        }
    }
    QuestionList list;
    list.Load(kData + "three_parts.txt", RQ_TEXT);
    EXPECT_EQ(QuestionPages(list),
              (std::vector<std::string>{"<pre>First question\nline two</pre>", "<pre>Second\n</pre>"}));
    // HTML appends its single page after the two RQ pages already loaded.
    list.Load(kData + "page.html", HTML);
    EXPECT_EQ(list.questions.back().questionHtml, "<html>\n<body>Hi</body>\n</html>");
}

TEST(LoadForeignFormats, MissingFileLeavesTheList) {
    for (int format : {RQ_TEXT, BLACKBOARD_XML, HTML, WEBCT_QUIZ}) {
        QuestionList list = ListWithOneQuestion();
        // Even RQ text, which otherwise replaces, keeps the existing question when the file cannot
        // be opened. The returned count stays 1.
        EXPECT_EQ(list.Load(kData + "missing.file", format), 1u) << format;
        EXPECT_EQ(list.questions[0].questionHtml, "earlier");
    }
}

TEST(LoadForeignFormats, WebctProgressOnStandardOutput) {
    QuestionList list;
    testing::internal::CaptureStdout();
    list.Load(kData + "quiz.xml", WEBCT_QUIZ);
    // Load sends the WebCT progress to standard output, with the same text the reader wrote to
    // `console` in the Walk tests.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "WEBCT_QUIZ\nquestion size = 1\n\nquestion size = 2\n");
    // The own format reads nothing of a Blackboard pool.
    EXPECT_EQ(QuestionList().Load(kData + "pool.xml", QARN_XML), 0u);
}

}  // namespace
