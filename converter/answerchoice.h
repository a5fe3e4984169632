// One answer choice of a question: what it shows (label, text, image, font)
// and what it means for grading (correct flag, points, numeric tolerance).
// A plain value class, stored by value in Question::choices under its key.
#pragma once

#include <string>

#include "accessors.h"
#include "binio.h"
#include "fieldeq.h"

class AnswerChoice {
public:
    std::string key;       // "A".."J", "1".."9"/"0", or a fill-in answer upper-cased
    std::string text;      // shown after the label
    bool correct = false;
    std::string image;     // image file shown after the text
    std::string font;      // font face of the label
    std::string label;     // shown in bold before the text
    std::string fontSize;  // font size of the label
    double tolerance = 0.02;
    double points = 0.0;

    AnswerChoice() = default;
    // The label takes the key when it is given empty; the correct text counts
    // as true when, upper-cased, it is "TRUE", "YES", "Y" or "T". Note that
    // the font size comes before the label here.
    AnswerChoice(std::string key, std::string text, std::string correct, std::string image,
                 std::string font, std::string fontSize, std::string label);

    QX_NAMED_FIELD(Key, key)
    QX_NAMED_FIELD(Text, text)
    QX_NAMED_FIELD(Image, image)
    QX_NAMED_FIELD(Font, font)
    QX_NAMED_FIELD(Label, label)
    QX_NAMED_FIELD(FontSize, fontSize)
    QX_NAMED_FIELD(Tolerance, tolerance)
    QX_NAMED_FIELD(Points, points)

    bool IsCorrect() const { return correct; }
    bool SetCorrect(bool value) {
        correct = value;
        return true;
    }
    void MarkCorrect() { correct = true; }
    void SetCorrectOn() { correct = true; }
    void MarkIncorrect() { correct = false; }
    void SetCorrectOff() { correct = false; }

    // Binary form: a version byte, then every field in declaration order.
    static constexpr uint8_t kBinaryVersion = 0;
    template <class Self, class Ar>
    static void BinaryFields(Self& self, Ar& ar) {
        ar(self.key)(self.text)(self.correct)(self.image)(self.font)(self.label)(self.fontSize)(
            self.tolerance)(self.points);
    }
    QX_BINARY_FORM()
    QX_EQUAL_BY_FIELDS(AnswerChoice, key, text, correct, image, font, label, fontSize, tolerance, points)

    // The choice as a cell of the question page.
    std::string RenderHtml() const;
    // The choice as a cell of the solution page, with the correct mark.
    std::string RenderSolutionHtml() const;
    // Appends the cell to `page`: the solution page's cell when
    // `withCorrectMark` is set, else the question page's.
    void AppendCell(std::string& page, bool withCorrectMark) const;
};
