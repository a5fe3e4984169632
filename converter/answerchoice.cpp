/*
 * Builds an answer choice from its text fields and renders it as an HTML cell. Both render methods
 * start from an empty string and call AppendCell, differing only in whether it adds the correct
 * mark, so the question page never shows which choice is right.
 */
#include "answerchoice.h"

#include <utility>

#include "strutil.h"

AnswerChoice::AnswerChoice(std::string key_, std::string text_, std::string correct_,
                           std::string image_, std::string font_, std::string fontSize_,
                           std::string label_)
    : key(std::move(key_)),
      text(std::move(text_)),
      image(std::move(image_)),
      font(std::move(font_)),
      label(std::move(label_)),
      fontSize(std::move(fontSize_)) {
    if (label.empty()) label = key;
    const std::string word = ToUpperCopy(correct_);
    correct = word == "TRUE" || word == "YES" || word == "Y" || word == "T";
}

void AnswerChoice::AppendCell(std::string& html, bool withCorrectMark) const {
    // Each cell starts on a new line, indented by four non-breaking spaces, then shows the label,
    // a period and the text.
    html += "<br>&nbsp;&nbsp;&nbsp;&nbsp;";
    // The font tag: without a size the label is one step larger than the text.
    html += "<font";
    if (!font.empty()) {
        html += " face=";
        html += font;
    }
    if (!fontSize.empty()) {
        html += " size=";
        html += fontSize;
    }
    html += " ";
    if (fontSize.empty()) html += "size=+1";
    html += " >";
    html += "<b>";
    html += label;
    html += "</font>";
    html += ".</b> &nbsp;&nbsp;";
    html += text;
    // The mark appears only on the solution page, and only for a choice whose flag is set; any
    // image follows it.
    if (withCorrectMark && correct) html += "<B><U>CORRECT</U></B>";
    if (!image.empty()) {
        html += "<img src=\"";
        html += image;
        html += "\" align=\"top\">";
    }
}

std::string AnswerChoice::RenderHtml() const {
    std::string html;
    AppendCell(html, false);
    return html;
}

std::string AnswerChoice::RenderSolutionHtml() const {
    std::string html;
    AppendCell(html, true);
    return html;
}
