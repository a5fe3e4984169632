// Answer choices: construction from the reader's seven texts, comparison and
// the two HTML cells.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "answerchoice.h"

namespace {

// Fills image, font, font size and label with empty strings so each case names only the texts it
// varies, then passes all seven to the constructor in its order: key, text, correct, image, font,
// font size, label.
AnswerChoice Choice(const std::string& key, const std::string& text, const std::string& correct,
                    const std::string& image = "", const std::string& font = "",
                    const std::string& fontSize = "", const std::string& label = "") {
    return AnswerChoice(key, text, correct, image, font, fontSize, label);
}

// Tolerance and points are not among the seven texts, so a constructed choice keeps their defaults
// of 0.02 and 0. The correct text "yes" becomes the flag true.
TEST(AnswerChoice, DefaultsAndSevenTextConstruction) {
    AnswerChoice d;
    EXPECT_EQ(d.key, "");
    EXPECT_FALSE(d.correct);
    EXPECT_EQ(d.tolerance, 0.02);
    EXPECT_EQ(d.points, 0.0);

    // The parameters run key, text, correct, image, font, font size, label.
    AnswerChoice c("B", "two", "yes", "PIC.PNG", "ARIAL", "4", "b)");
    EXPECT_EQ(c.key, "B");
    EXPECT_EQ(c.text, "two");
    EXPECT_TRUE(c.correct);
    EXPECT_EQ(c.image, "PIC.PNG");
    EXPECT_EQ(c.font, "ARIAL");
    EXPECT_EQ(c.fontSize, "4");
    EXPECT_EQ(c.label, "b)");
    EXPECT_EQ(c.tolerance, 0.02);
    EXPECT_EQ(c.points, 0.0);

    EXPECT_EQ(Choice("C", "x", "").label, "C");     // empty label shows the key
    // A label that is not empty is kept as given, even when it differs from the key.
    EXPECT_EQ(Choice("C", "x", "", "", "", "", "1)").label, "1)");
}

// Only the six spellings marked true set the flag, whatever their case. A leading or trailing
// space, a longer word such as "yess", "1", "no" and the empty text all leave it false.
TEST(AnswerChoice, CorrectWords) {
    struct Case {
        const char* text;
        bool correct;
    };
    const Case cases[] = {
        {"TRUE", true}, {"true", true}, {"Yes", true}, {"y", true}, {"t", true},   {"T", true},
        {"1", false},   {"X", false},   {"", false},   {" TRUE", false}, {"TRUE ", false},
        {"no", false},  {"F", false},   {"yess", false},
    };
    // Quoting the text in the failure message makes an empty or space-padded case readable.
    for (const Case& c : cases)
        EXPECT_EQ(Choice("A", "", c.text).correct, c.correct) << '"' << c.text << '"';
}

// Built with setters, every setter returning true, a choice must compare equal to one built from
// the seven texts. So MarkCorrect matches the correct text "T", and copying keeps every field.
TEST(AnswerChoice, EqualityCoversEveryField) {
    const AnswerChoice base("A", "text", "T", "IMG", "FONT", "3", "lab");
    AnswerChoice set;
    EXPECT_TRUE(set.SetKey("A"));
    EXPECT_TRUE(set.SetText("text"));
    set.MarkCorrect();
    EXPECT_TRUE(set.SetImage("IMG"));
    EXPECT_TRUE(set.SetFont("FONT"));
    EXPECT_TRUE(set.SetFontSize("3"));
    EXPECT_TRUE(set.SetLabel("lab"));
    EXPECT_EQ(base, set);
    EXPECT_EQ(set.GetKey(), "A");
    EXPECT_EQ(set.GetFontSize(), "3");
    EXPECT_EQ(set.GetLabel(), "lab");
    AnswerChoice copy(base);
    EXPECT_EQ(copy, base);
    // Assigning a value to itself through a reference must leave it unchanged.
    AnswerChoice& alias = copy;
    copy = alias;
    EXPECT_EQ(copy, base);

    // Each lambda changes exactly one field of a fresh copy, and every change must make the copy
    // unequal, so any field left out of operator== fails here. Captureless lambdas convert to
    // plain function pointers, which is what lets them share one array.
    void (*const changes[])(AnswerChoice&) = {
        [](AnswerChoice& c) { c.key = "B"; },        [](AnswerChoice& c) { c.text += "!"; },
        [](AnswerChoice& c) { c.correct = false; },  [](AnswerChoice& c) { c.image.clear(); },
        [](AnswerChoice& c) { c.font = "f"; },       [](AnswerChoice& c) { c.label = "A"; },
        [](AnswerChoice& c) { c.fontSize = "+1"; },  [](AnswerChoice& c) { c.tolerance = 0.5; },
        [](AnswerChoice& c) { c.points = 3; },
    };
    for (auto change : changes) {
        AnswerChoice other = base;
        change(other);
        EXPECT_NE(other, base);
    }
    // The correct flag's operations.
    AnswerChoice flag;
    // SetCorrectOn and MarkCorrect set the same flag, and SetCorrectOff and MarkIncorrect clear
    // it. Each later call overrides the earlier one.
    flag.SetCorrectOn();
    EXPECT_TRUE(flag.IsCorrect());
    flag.MarkIncorrect();
    EXPECT_FALSE(flag.IsCorrect());
    flag.MarkCorrect();
    flag.SetCorrectOff();
    EXPECT_FALSE(flag.IsCorrect());
    EXPECT_TRUE(flag.SetCorrect(true));
    EXPECT_TRUE(flag.IsCorrect());
    EXPECT_TRUE(flag.SetPoints(2.5));
    EXPECT_TRUE(flag.SetTolerance(0.1));
    EXPECT_EQ(flag.GetPoints(), 2.5);
    EXPECT_EQ(flag.GetTolerance(), 0.1);

    // With NaN points a choice is unequal to itself, which shows that points are compared as
    // doubles with ==.
    AnswerChoice nan = base;
    nan.points = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NE(nan, nan);
}

// Each cell is a line break, four non-breaking spaces, a font tag holding the bold label, a period
// and the text. With no font the tag is "size=+1". With a font and size it becomes "face=ARIAL
// size=4" followed by two spaces, and a font alone keeps +1. The solution cell adds the CORRECT
// mark only for a correct choice, after the text and before the image. The label, not the key, is
// shown.
TEST(AnswerChoice, HtmlCells) {
    struct Case {
        AnswerChoice choice;
        const char* question;
        const char* solution;
    };
    AnswerChoice pic = Choice("C", "Cat", "true", "pic.png");
    AnswerChoice marked = Choice("A", "<i>x</i> & y", "", "", "", "", "<u>a</u>");
    const Case cases[] = {
        {Choice("1", "1", ""),
         "<br>&nbsp;&nbsp;&nbsp;&nbsp;<font size=+1 ><b>1</font>.</b> &nbsp;&nbsp;1",
         "<br>&nbsp;&nbsp;&nbsp;&nbsp;<font size=+1 ><b>1</font>.</b> &nbsp;&nbsp;1"},
        {pic,
         "<br>&nbsp;&nbsp;&nbsp;&nbsp;<font size=+1 ><b>C</font>.</b> &nbsp;&nbsp;Cat"
         "<img src=\"pic.png\" align=\"top\">",
         "<br>&nbsp;&nbsp;&nbsp;&nbsp;<font size=+1 ><b>C</font>.</b> &nbsp;&nbsp;Cat"
         "<B><U>CORRECT</U></B><img src=\"pic.png\" align=\"top\">"},
        {Choice("B", "b", "no", "", "ARIAL", "4"),
         "<br>&nbsp;&nbsp;&nbsp;&nbsp;<font face=ARIAL size=4  ><b>B</font>.</b> &nbsp;&nbsp;b",
         "<br>&nbsp;&nbsp;&nbsp;&nbsp;<font face=ARIAL size=4  ><b>B</font>.</b> &nbsp;&nbsp;b"},
        {Choice("D", "d", "Y", "", "COURIER"),
         "<br>&nbsp;&nbsp;&nbsp;&nbsp;<font face=COURIER size=+1 ><b>D</font>.</b> &nbsp;&nbsp;d",
         "<br>&nbsp;&nbsp;&nbsp;&nbsp;<font face=COURIER size=+1 ><b>D</font>.</b> &nbsp;&nbsp;d"
         "<B><U>CORRECT</U></B>"},
        // Texts from question files carry markup on purpose: no escaping.
        {marked,
         "<br>&nbsp;&nbsp;&nbsp;&nbsp;<font size=+1 ><b><u>a</u></font>.</b> "
         "&nbsp;&nbsp;<i>x</i> & y",
         "<br>&nbsp;&nbsp;&nbsp;&nbsp;<font size=+1 ><b><u>a</u></font>.</b> "
         "&nbsp;&nbsp;<i>x</i> & y"},
    };
    // AppendCell with false or true must add exactly what RenderHtml or RenderSolutionHtml
    // returns, after whatever the page already holds.
    for (const Case& c : cases) {
        EXPECT_EQ(c.choice.RenderHtml(), c.question) << c.choice.key;
        EXPECT_EQ(c.choice.RenderSolutionHtml(), c.solution) << c.choice.key;
        // Appending to a page leaves what it holds and adds the same cell.
        std::string page = "<td>";
        c.choice.AppendCell(page, false);
        EXPECT_EQ(page, std::string("<td>") + c.question) << c.choice.key;
        page = "<td>";
        c.choice.AppendCell(page, true);
        EXPECT_EQ(page, std::string("<td>") + c.solution) << c.choice.key;
    }
}

}  // namespace
