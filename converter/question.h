// One question of a question list: its texts, layout, time, answer choices,
// answer key and the two HTML pages rendered from them. A plain value class
// held by value in QuestionList::questions.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "accessors.h"
#include "answer.h"
#include "answerchoice.h"
#include "binio.h"
#include "fieldeq.h"

class Question {
public:
    std::string questionHtml;  // rendered question page (or a reader's ready-made page)
    std::string solutionHtml;  // rendered solution page
    int32_t time = 0;          // seconds allowed for the question
    _Answer answer;            // answer key; its options part holds type, changes, label...
    std::string text;          // question text
    std::string image;         // image file shown with the question
    std::string solutionText;
    std::string solutionImage;
    std::string solutionFile;  // downloadable solution file
    std::map<std::string, AnswerChoice> choices;  // keyed by AnswerChoice::key
    std::string layout;        // "LAYOUT1".."LAYOUT10"; empty renders as "LAYOUT1"
    double reservedReal = 1.0;
    uint32_t imageWidth = 0;   // used only from 11 to 799
    int32_t reservedInt = 0;

    QX_NAMED_FIELD(QuestionHtml, questionHtml)
    QX_NAMED_FIELD(SolutionHtml, solutionHtml)
    QX_NAMED_GETTER(Time, time)
    bool SetTimeSeconds(int32_t seconds) {
        time = seconds;
        return true;
    }
    QX_NAMED_FIELD(Answer, answer)
    QX_NAMED_FIELD(Text, text)
    QX_NAMED_FIELD(Image, image)
    QX_NAMED_FIELD(SolutionText, solutionText)
    QX_NAMED_FIELD(SolutionImage, solutionImage)
    QX_NAMED_FIELD(SolutionFile, solutionFile)
    QX_NAMED_FIELD(Layout, layout)
    QX_NAMED_FIELD(ReservedReal, reservedReal)
    QX_NAMED_FIELD(ImageWidth, imageWidth)
    QX_NAMED_FIELD(ReservedInt, reservedInt)

    // A new question is multiple choice.
    Question();

    // Setters from the texts of a question file; texts they do not accept
    // change nothing (or give the values described at each).
    // m:ss or h:mm:ss, read as atoi reads each part; saturates at the int32 range.
    void SetTime(std::string text);
    // "MC", "TF", "YNA", "FITB", "NUMERIC" and their long forms, compared exactly.
    void SetType(std::string keyword);
    // 1 to 9 or 9999; any other number leaves the question unlimited.
    void SetMaxChanges(std::string text);
    void SetLabel(std::string text);
    void SetComment(std::string text);
    // "LETTERS"/"L" or "NUMBERS"/"N".
    void SetResponseType(std::string text);

    // Stores the choice under its key, replacing one of the same key.
    void AddChoice(AnswerChoice choice);

    // Supplies default choices when there are none, registers every choice
    // with the answer key and rebuilds both pages in the question's layout.
    void RenderHtml();
    // The same, but builds only the solution page; the question page is left
    // empty. For a caller that writes solution pages and nothing else.
    void RenderSolutionHtml();
    // The image element for `image`, or an empty text without an image.
    std::string ImageTag() const;
    // The response key under which the answer key knows the choice `key`.
    std::string ToResponseKey(std::string key) const;

    // Binary form: a version byte, then every field in declaration order, the
    // answer key as its own record and each choice after its key.
    static constexpr uint8_t kBinaryVersion = 0;
    template <class Self, class Ar>
    static void BinaryFields(Self& self, Ar& ar) {
        ar(self.questionHtml)(self.solutionHtml)(self.time)(self.answer)(self.text)(self.image)(
            self.solutionText)(self.solutionImage)(self.solutionFile)(self.choices)(self.layout)(
            self.reservedReal)(self.imageWidth)(self.reservedInt);
    }
    QX_BINARY_FORM()
    QX_EQUAL_BY_FIELDS(Question, questionHtml, solutionHtml, time, answer, text, image, solutionText,
                       solutionImage, solutionFile, choices, layout, reservedReal, imageWidth, reservedInt)

private:
    // Supplies default choices when there are none and registers every
    // choice with the answer key.
    void RegisterChoices();
    // Appends the solution page, and writes the question page when one is
    // given, in the question's layout.
    void BuildPages(std::string* questionPage, std::string& solutionPage) const;
};
