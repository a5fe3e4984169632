// QuestionList: loading the own XML format, the page writer, copy and
// comparison.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>

#include "questionlist.h"
#include "temp_file.h"

namespace fs = std::filesystem;

namespace {

// A question-list file with the given text, removed with the object.
using ListFile = testfiles::TempFile;

// Writes the text to a temporary file and loads it as Q-ARN XML. The file is removed when LoadText
// returns, after Load has read it.
QuestionList LoadText(const std::string& text, int* errorLine = nullptr) {
    ListFile file(text);
    QuestionList list;
    list.Load(file.path(), QARN_XML, errorLine);
    return list;
}

// Captures what is written to standard output while it lives.
class StdoutCapture {
public:
    // text_ is declared before old_, so the stream is built before rdbuf swaps std::cout onto it.
    // The old buffer is kept for the destructor, or cout would go on writing into a destroyed
    // stream.
    StdoutCapture() : old_(std::cout.rdbuf(text_.rdbuf())) {}
    ~StdoutCapture() { std::cout.rdbuf(old_); }
    std::string text() const { return text_.str(); }

private:
    std::ostringstream text_;
    std::streambuf* old_;
};

TEST(QuestionListLoad, ListAttributesAndQuestionDefaults) {
    // Element names match in any case, so Question counts like QUESTION, but attribute names do
    // not. Attribute values are upper-cased before use, so type='tf' and layout='layout4' act like
    // TF and LAYOUT4.
    const QuestionList list = LoadText(
        "<?xml version='1.0'?>\n<questionList label='Week 3' comment='draft' mode='continuous'>"
        "<Question/><QUESTION type='tf' layout='layout4' time='1:30' chances='5' response_type='n'/>"
        "<QUESTION TYPE='TF' Layout='LAYOUT2' chances='12' response_type='x'/></questionList>");
    EXPECT_EQ(list.label, "Week 3");
    EXPECT_EQ(list.comment, "draft");
    EXPECT_EQ(list.mode, CONTINUOUS);
    EXPECT_EQ(list.format, QARN_XML);
    // Load leaves defaultOptions equal to a freshly built _OptQuestion.
    EXPECT_EQ(list.defaultOptions, _OptQuestion());
    ASSERT_EQ(list.questions.size(), 3u);
    // A bare element gives multiple choice, no layout and time 0.
    const Question& plain = list.questions[0];
    EXPECT_EQ(plain.answer.Type, QT_MULTIPLE_CHOICE);
    EXPECT_EQ(plain.layout, "");
    EXPECT_EQ(plain.time, 0);
    const Question& set = list.questions[1];
    EXPECT_EQ(set.answer.Type, QT_TRUE_FALSE);
    EXPECT_EQ(set.layout, "LAYOUT4");
    // time='1:30' goes through the SetTime rules: 60 + 30 = 90 seconds.
    EXPECT_EQ(set.time, 90);
    EXPECT_EQ(set.answer.MaxChanges, 5);
    EXPECT_EQ(set.answer.ResponseType, RT_NUMBERS);
    // Attribute names are exact: TYPE and Layout are not seen.
    const Question& unseen = list.questions[2];
    EXPECT_EQ(unseen.answer.Type, QT_MULTIPLE_CHOICE);
    EXPECT_EQ(unseen.layout, "");
    EXPECT_EQ(unseen.answer.MaxChanges, MCA_UNLIMITED);
    // Every question is rendered when the load returns.
    for (const Question& question : list.questions) EXPECT_FALSE(question.solutionHtml.empty());
}

TEST(QuestionListLoad, ModeOtherThanContinuousIsManual) {
    // Only CONTINUOUS, in any case, sets continuous mode. A misspelling, empty text or a leading
    // blank gives manual, and Load writes the mode even over a list that was continuous before.
    for (const char* mode : {"manual", "", "continous", " CONTINUOUS"}) {
        SCOPED_TRACE(mode);
        QuestionList list;
        list.mode = CONTINUOUS;
        ListFile file(std::string("<QUESTIONLIST mode='") + mode + "'/>");
        list.Load(file.path(), QARN_XML);
        EXPECT_EQ(list.mode, MANUAL);
    }
}

TEST(QuestionListLoad, TextsOfAQuestion) {
    // Whitespace is removed from the image name, the line break inside included, so "\n
    // pic\r\nture.png  \n" becomes "picture.png". A width that is not a number gives 0. Of the two
    // body elements, the later one ends up as the text.
    const QuestionList list = LoadText(
        "<QUESTIONLIST><QUESTION><Body>first body</Body><BODY>What is <b class=\"x\">2+2</b> &amp; 3&lt;4?</BODY>"
        "<IMAGE width='abc'>\n  pic\r\nture.png  \n</IMAGE>"
        "<SOLUTION file='s.pdf' image='s.png'>Because &lt;i&gt;</SOLUTION>"
        "<LABEL>L</LABEL><comment>C</comment></QUESTION>"
        "<QUESTION><IMAGE width='120'>a.png</IMAGE><SOLUTION>plain</SOLUTION></QUESTION></QUESTIONLIST>");
    ASSERT_EQ(list.questions.size(), 2u);
    const Question& q = list.questions[0];
    // Child elements of a text element are written back as markup, and the
    // text around them comes with its references resolved, as plain text does.
    EXPECT_EQ(q.text, "What is <b class=\"x\">2+2</b> & 3<4?");
    EXPECT_EQ(q.image, "picture.png");
    EXPECT_EQ(q.imageWidth, 0u);
    EXPECT_EQ(q.solutionFile, "s.pdf");
    EXPECT_EQ(q.solutionImage, "s.png");
    EXPECT_EQ(q.solutionText, "Because <i>");
    EXPECT_EQ(q.answer.Label, "L");
    EXPECT_EQ(q.answer.Comment, "C");
    const Question& r = list.questions[1];
    // A numeric width is kept as given, and a SOLUTION without attributes leaves solutionFile and
    // solutionImage empty.
    EXPECT_EQ(r.imageWidth, 120u);
    EXPECT_EQ(r.solutionFile, "");
    EXPECT_EQ(r.solutionImage, "");
    EXPECT_EQ(r.solutionText, "plain");
}

TEST(QuestionListLoad, LetteredChoicesByQuestionType) {
    // In a multiple-choice question the letters A to J become choices, while K and ANSWER elements
    // are not read. correct='Yes' marks a choice correct, and points take their leading number, so
    // '2.5x' gives 2.5.
    const QuestionList list = LoadText(
        "<QUESTIONLIST>"
        "<QUESTION><a>one</a><j correct='Yes' points='2.5x'>ten</j><K>never</K><ANSWER>no</ANSWER>"
        "<B correct='1' font='arial' font_size='+2' image='p.png' label='(b)'>two</B><B>two again</B></QUESTION>"
        "<QUESTION type='TF'><A correct='t'>yes</A><C>skipped</C><B>no</B></QUESTION>"
        "<QUESTION type='YNA'><C>abstain</C><D>skipped</D></QUESTION>"
        "</QUESTIONLIST>");
    ASSERT_EQ(list.questions.size(), 3u);
    const auto& mc = list.questions[0].choices;
    ASSERT_EQ(mc.size(), 3u);
    EXPECT_EQ(mc.at("A").text, "one");
    EXPECT_FALSE(mc.at("A").correct);
    EXPECT_EQ(mc.at("A").points, 1.0);  // the key's incorrect points
    EXPECT_EQ(mc.at("J").text, "ten");
    EXPECT_TRUE(mc.at("J").correct);
    EXPECT_EQ(mc.at("J").points, 2.5);
    EXPECT_EQ(mc.at("B").text, "two again");  // a later choice of the same letter replaces the earlier
    EXPECT_EQ(mc.at("B").label, "B");
    // correct='1' does not count as correct. font and image come out upper-cased, while label is
    // kept as written. A choice marked correct without points gets 3.
    const QuestionList attrs = LoadText("<QUESTIONLIST><QUESTION>"
                                        "<B correct='1' font='arial' font_size='+2' image='p.png' label='(b)'>two</B>"
                                        "<C correct='yes'/></QUESTION></QUESTIONLIST>");
    ASSERT_EQ(attrs.questions.size(), 1u);
    const AnswerChoice& b = attrs.questions[0].choices.at("B");
    EXPECT_FALSE(b.correct);
    EXPECT_EQ(b.font, "ARIAL");
    EXPECT_EQ(b.fontSize, "+2");
    EXPECT_EQ(b.image, "P.PNG");
    EXPECT_EQ(b.label, "(b)");
    EXPECT_EQ(attrs.questions[0].choices.at("C").points, 3.0);  // the key's correct points

    const auto& tf = list.questions[1].choices;
    // A true-false question takes only A and B, and a yes-no-abstain question only A to C. Letters
    // beyond those are dropped.
    ASSERT_EQ(tf.size(), 2u);
    EXPECT_TRUE(tf.at("A").correct);
    EXPECT_EQ(tf.count("C"), 0u);
    const auto& yna = list.questions[2].choices;
    ASSERT_EQ(yna.size(), 1u);
    EXPECT_EQ(yna.at("C").text, "abstain");
}

TEST(QuestionListLoad, TypedAnswersOfFillInQuestions) {
    // Fill-in answers come from ANSWER elements, keyed and stored upper-cased. An empty ANSWER and
    // any lettered element are dropped. A text answer gets tolerance 0.02 by default, a numeric
    // one 0.0 unless a tolerance attribute gives one.
    const QuestionList list = LoadText(
        "<QUESTIONLIST>"
        "<QUESTION type='fitb'><ANSWER>word</ANSWER><ANSWER correct='no' points='-1'>Other</ANSWER>"
        "<ANSWER></ANSWER><A>not a letter here</A></QUESTION>"
        "<QUESTION type='numeric'><ANSWER>42</ANSWER><ANSWER tolerance='0.5'>3.14</ANSWER></QUESTION>"
        "</QUESTIONLIST>");
    ASSERT_EQ(list.questions.size(), 2u);
    const auto& text = list.questions[0].choices;
    ASSERT_EQ(text.size(), 2u);
    EXPECT_EQ(text.at("WORD").text, "WORD");
    EXPECT_TRUE(text.at("WORD").correct);
    EXPECT_EQ(text.at("WORD").tolerance, 0.02);
    EXPECT_FALSE(text.at("OTHER").correct);
    EXPECT_EQ(text.at("OTHER").points, -1.0);
    const auto& numeric = list.questions[1].choices;
    ASSERT_EQ(numeric.size(), 2u);
    EXPECT_EQ(numeric.at("42").tolerance, 0.0);
    EXPECT_EQ(numeric.at("3.14").tolerance, 0.5);
    EXPECT_EQ(numeric.at("42").points, 3.0);
}

TEST(QuestionListLoad, ElementsOutsideQuestionsAndASecondListElement) {
    // A second QUESTIONLIST element starts the list afresh: its attributes replace the first's,
    // and the questions read so far are dropped. Text and choice elements outside a QUESTION are
    // ignored, and so is a QUESTION nested in an unknown element.
    const QuestionList list = LoadText(
        "<QUESTIONLIST label='first'><BODY>b</BODY><A>a</A><ANSWER>x</ANSWER><IMAGE>i</IMAGE>"
        "<QUESTION><BODY>dropped with the list</BODY></QUESTION>"
        "<QUESTIONLIST label='second'/>"
        "<QUESTION><BODY>kept</BODY></QUESTION><LABEL>after the question</LABEL><SOLUTION>s</SOLUTION>"
        "<UNKNOWN><QUESTION><BODY>inside an unknown element</BODY></QUESTION></UNKNOWN>"
        "<QUESTION><BODY>last</BODY></QUESTION>"
        "</QUESTIONLIST>");
    EXPECT_EQ(list.label, "second");
    ASSERT_EQ(list.questions.size(), 2u);
    EXPECT_EQ(list.questions[0].text, "kept");
    // LABEL and SOLUTION after the question has closed are not given to it.
    EXPECT_EQ(list.questions[0].answer.Label, "");
    EXPECT_EQ(list.questions[0].solutionText, "");
    EXPECT_EQ(list.questions[1].text, "last");
}

TEST(QuestionListLoad, DefaultTimeGoesToEveryQuestion) {
    // A question without a time attribute takes defaultTime, and one with its own time keeps it.
    // Load returns the number of questions and resets the changed defaultOptions.
    ListFile file("<QUESTIONLIST><QUESTION/><QUESTION time='0:05'/></QUESTIONLIST>");
    QuestionList list;
    list.defaultTime = 30;
    list.defaultOptions.Label = "changed";
    EXPECT_EQ(list.Load(file.path(), QARN_XML), 2u);
    EXPECT_EQ(list.questions[0].time, 30);
    EXPECT_EQ(list.questions[1].time, 5);
    EXPECT_EQ(list.defaultOptions, _OptQuestion());
}

TEST(QuestionListLoad, MalformedAndCutShortDocumentsKeepCompletedQuestions) {
    // errorLine is the line where parsing failed, counted from 1, or 0 when the document parses.
    // Questions completed before the failure stay in the list. A root other than QUESTIONLIST
    // parses without error but yields no questions, and a second root after the first fails on its
    // own line.
    struct Case {
        const char* text;
        size_t questions;
        int errorLine;
    } cases[] = {
        {"<QUESTIONLIST>\n<QUESTION><BODY>1</BODY></QUESTION>\n<QUESTION><BODY>2</BODY>", 1, 3},
        {"<QUESTIONLIST>\n<QUESTION/>\n<QUESTION><BODY>2</BOD></QUESTION>\n<QUESTION/></QUESTIONLIST>", 1, 3},
        {"<QUESTIONLIST><QUESTION/></QUESTIONLIST>\n<QUESTIONLIST/>", 1, 2},
        {"not xml", 0, 1},
        {"", 0, 1},
        {"<html><body><QUESTION/></body></html>", 0, 0},
        {"<QUESTIONLIST>\n<QUESTION/></QUESTIONLIST>", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starting at -1 shows that Load writes errorLine in every case, 0 included.
        int errorLine = -1;
        const QuestionList list = LoadText(c.text, &errorLine);
        EXPECT_EQ(list.questions.size(), c.questions);
        EXPECT_EQ(errorLine, c.errorLine);
    }
}

TEST(QuestionListLoad, OtherFormatsAndMissingFiles) {
    ListFile file("<QUESTIONLIST><QUESTION/></QUESTIONLIST>");
    // The own format read as another one: Text RQ splits it at each "><",
    // HTML takes it whole, the foreign XML readers find nothing they know,
    // and an unknown format reads nothing.
    const struct {
        int format;
        unsigned questions;
    } formats[] = {{RQ_TEXT, 2}, {BLACKBOARD_XML, 0}, {HTML, 1}, {WEBCT_QUIZ, 0}, {7, 0}};
    for (const auto& f : formats) {
        SCOPED_TRACE(f.format);
        QuestionList list;
        // Whatever the readers print goes into the capture, not into the test's own output.
        StdoutCapture console;
        EXPECT_EQ(list.Load(file.path(), f.format), f.questions);
        EXPECT_EQ(list.format, f.format);
    }
    QuestionList list;
    ASSERT_EQ(list.Load(file.path(), QARN_XML), 1u);
    int errorLine = -1;
    // An unopenable path keeps the questions already loaded, so the count is still 1, and
    // errorLine reports 0.
    EXPECT_EQ(list.Load(file.path() + ".missing", QARN_XML, &errorLine), 1u);
    EXPECT_EQ(errorLine, 0);
}

TEST(QuestionListLoad, PathsThatCannotBeReadLeaveTheListAsItWas) {
    // Each unreadable path is tried in every format on a list that already holds one question. A
    // directory fails on reading with EISDIR, /proc/self/mem on Linux with EIO, and a missing file
    // fails on opening with ENOENT.
    ListFile held("<QUESTIONLIST label='held'><QUESTION><BODY>held</BODY></QUESTION></QUESTIONLIST>");
    const std::string directory = fs::temp_directory_path().string();
    const struct {
        std::string path;
        LoadProblem::Kind kind;
        int error;
    } paths[] = {
        {directory, LoadProblem::READ_FAILED, EISDIR},
        {"/proc/self/mem", LoadProblem::READ_FAILED, EIO},
        {held.path() + ".missing", LoadProblem::CANNOT_OPEN, ENOENT},
    };
    for (const auto& p : paths) {
        for (int format : {RQ_TEXT, QARN_XML, BLACKBOARD_XML, HTML, WEBCT_QUIZ}) {
            SCOPED_TRACE(p.path + " as format " + std::to_string(format));
            QuestionList list;
            ASSERT_EQ(list.Load(held.path(), QARN_XML), 1u);
            const QuestionList before = list;
            LoadProblem problem;
            StdoutCapture console;
            EXPECT_EQ(list.Load(p.path, format, problem), 1u);
            EXPECT_EQ(problem.kind, p.kind);
            EXPECT_EQ(problem.error, p.error);
            // The failed load still records the requested format, so the format is restored before
            // comparing. Every other field must be exactly as before.
            list.format = before.format;
            EXPECT_TRUE(list == before);
            int errorLine = -1;
            // The errorLine overload gives 0 for these failures too; only the LoadProblem overload
            // tells what went wrong.
            EXPECT_EQ(list.Load(p.path, format, &errorLine), 1u);
            EXPECT_EQ(errorLine, 0);
        }
    }
}

TEST(QuestionListLoad, ProblemsSayWhatStoppedTheLoad) {
    std::string bomb = "<!DOCTYPE QUESTIONLIST [<!ENTITY e \"" + std::string(10000, 'x') + "\">]>"
                       "<QUESTIONLIST><QUESTION/>\n";
    for (int i = 0; i < 20000; ++i) bomb += "<X>&e;</X>";
    const struct {
        std::string text;
        LoadProblem::Kind kind;
        int line;
        unsigned questions;
    } cases[] = {
        {"<QUESTIONLIST><QUESTION/></QUESTIONLIST>", LoadProblem::NONE, 0, 1},
        {"<QUESTIONLIST><QUESTION/>\n<QUESTION></QUESTIONLIST>", LoadProblem::MALFORMED, 2, 1},
        {bomb + "</QUESTIONLIST>", LoadProblem::TOO_LARGE, 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 60));
        ListFile file(c.text);
        QuestionList list;
        LoadProblem problem;
        EXPECT_EQ(list.Load(file.path(), QARN_XML, problem), c.questions);
        EXPECT_EQ(problem.kind, c.kind);
        EXPECT_EQ(problem.line, c.line);
    }
}

// Records what the walk hands on.
class Recorder : public QuestionReceiver {
public:
    // Take appends the question's text in brackets and Emptied appends a bar, so the order of
    // calls can be compared as one string.
    void Take(Question& question) override { events += "[" + question.text + "]"; }
    void Emptied() override { events += "|"; }
    std::string events;
};

TEST(QuestionListWalk, HandsOnEachQuestionAndEachFreshStart) {
    ListFile file(
        "<QUESTIONLIST label='outer'><QUESTION><BODY>1</BODY></QUESTION><QUESTION><BODY>2</BODY></QUESTION>"
        "<QUESTIONLIST label='inner' mode='continuous'/><QUESTION type='TF'><BODY>3</BODY></QUESTION>"
        "</QUESTIONLIST>");
    QuestionList list;
    list.defaultOptions.Label = "changed";
    Recorder recorder;
    // WalkFile hands each question to the receiver instead of storing it, and calls Emptied at the
    // start of each QUESTIONLIST element. "|[1][2]|[3]" shows the inner list starting afresh after
    // two questions. The list's attributes come from the last list element, and defaultOptions is
    // reset as Load does.
    const LoadProblem problem = QuestionList::WalkFile(file.path(), list, recorder);
    EXPECT_EQ(problem.kind, LoadProblem::NONE);
    EXPECT_EQ(recorder.events, "|[1][2]|[3]");
    EXPECT_TRUE(list.questions.empty());
    EXPECT_EQ(list.label, "inner");
    EXPECT_EQ(list.mode, CONTINUOUS);
    EXPECT_EQ(list.defaultOptions, _OptQuestion());

    // The questions handed on are those that Load keeps, before rendering.
    QuestionList loaded;
    loaded.Load(file.path(), QARN_XML);
    ASSERT_EQ(loaded.questions.size(), 1u);
    // Keeper copies the last question taken. Here that is the one with body 3, the only one Load
    // keeps after the inner list drops the first two.
    struct Keeper : QuestionReceiver {
        void Take(Question& question) override { kept = question; }
        void Emptied() override {}
        Question kept;
    } keeper;
    QuestionList::WalkFile(file.path(), list, keeper);
    // Walked questions are handed on unrendered, so RenderHtml must run before comparing with the
    // loaded question.
    keeper.kept.RenderHtml();
    EXPECT_TRUE(keeper.kept == loaded.questions[0]);
    // Rendering the solution page alone gives the same solution page.
    QuestionList::WalkFile(file.path(), list, keeper);
    // The second walk gives a fresh, unrendered copy. RenderSolutionHtml then fills only
    // solutionHtml and leaves questionHtml empty.
    keeper.kept.RenderSolutionHtml();
    EXPECT_EQ(keeper.kept.solutionHtml, loaded.questions[0].solutionHtml);
    EXPECT_EQ(keeper.kept.questionHtml, "");
}

TEST(QuestionListPage, FrameNumbersAndPageChoice) {
    QuestionList list;
    {
        StdoutCapture console;
        std::ostringstream page;
        // With no questions, the page is only the opening and closing tags, and nothing goes to
        // standard output.
        list.WriteHtml(page, SOLUTION);
        EXPECT_EQ(page.str(), "<html><body>\n</body></html>\n");
        EXPECT_EQ(console.text(), "");
    }
    for (int i = 1; i <= 3; ++i) {
        Question q;
        q.questionHtml = "Q" + std::to_string(i);
        q.solutionHtml = "S" + std::to_string(i);
        list.questions.push_back(q);
    }
    // Each question gets a bold heading numbered from 1, its page text and a rule. %n marks where
    // question n's text goes.
    const char* const frame =
        "<html><body>\n<b>Question 1</b><p>\n%1<p><hr><p>\n<b>Question 2</b><p>\n%2<p><hr><p>\n"
        "<b>Question 3</b><p>\n%3<p><hr><p>\n</body></html>\n";
    // Only 1, the value QuestionOrSolutionFromKey gives for SOLUTION, picks solution pages; 0, 2
    // and -1 all give question pages. WriteHtml also prints each question's number in brackets to
    // standard output.
    for (int which : {1, 0, 2, -1}) {
        SCOPED_TRACE(which);
        StdoutCapture console;
        std::ostringstream page;
        list.WriteHtml(page, which);
        std::string expected = frame;
        const std::string letter = which == 1 ? "S" : "Q";
        // Each two-character marker is replaced by S or Q followed by its digit; for example, %2
        // becomes S2 when solution pages are chosen.
        for (char n : {'1', '2', '3'}) expected.replace(expected.find(std::string("%") + n), 2, letter + n);
        EXPECT_EQ(page.str(), expected);
        EXPECT_EQ(console.text(), "[1][2][3]");
    }
}

TEST(QuestionListValue, CopyComparisonAndCount) {
    const QuestionList loaded = LoadText("<QUESTIONLIST label='x'><QUESTION><A>a</A></QUESTION><QUESTION/></QUESTIONLIST>");
    QuestionList copy = loaded;
    EXPECT_EQ(copy, loaded);
    // Self-assignment must leave the list equal to the loaded one.
    copy = copy;
    EXPECT_EQ(copy, loaded);
    std::ostringstream count;
    // Streaming a list writes its question count: 2 here, and 0 for an empty list.
    count << loaded;
    EXPECT_EQ(count.str(), "2");
    std::ostringstream none;
    none << QuestionList();
    EXPECT_EQ(none.str(), "0");

    // Each change touches one field of a fresh copy. Both != and == are checked, so each operator
    // must notice every field, the question count included.
    struct Change {
        const char* what;
        void (*apply)(QuestionList&);
    } changes[] = {
        {"question", [](QuestionList& l) { l.questions[1].text = "changed"; }},
        {"count", [](QuestionList& l) { l.questions.pop_back(); }},
        {"format", [](QuestionList& l) { l.format = HTML; }},
        {"label", [](QuestionList& l) { l.label = "y"; }},
        {"options", [](QuestionList& l) { l.defaultOptions.Comment = "c"; }},
        {"time", [](QuestionList& l) { l.defaultTime = 1; }},
        {"comment", [](QuestionList& l) { l.comment = "c"; }},
        {"mode", [](QuestionList& l) { l.mode = CONTINUOUS; }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        QuestionList changed = loaded;
        change.apply(changed);
        EXPECT_NE(changed, loaded);
        EXPECT_FALSE(changed == loaded);
    }
}

}  // namespace
