// The options of one question: its type, how its responses are keyed, how
// often a response may be changed, the responses it accepts, a label and a
// comment, the default numeric tolerance, two switches and the layout of a
// comma-separated export. Every answer key is first of all such a record.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ios>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "accessors.h"
#include "allowedresponseset.h"
#include "binio.h"
#include "enums.h"
#include "optquestionold.h"
#include "recordcopy.h"

class _OptQuestion {
public:
    int32_t Type = QT_MULTIPLE_CHOICE;
    int32_t MaxChanges = 3;
    int32_t ResponseType = RT_LETTERS;
    rec::AllowedResponseSet AllowedResponses;
    std::string Label;
    std::string Comment;
    double DefaultTolerance = 0.02;
    bool IncludeIRHisto = false;
    bool UseConfidence = false;
    int32_t CsvLayout = CSV1;
    // How many responses SetType builds for a multiple-choice question.
    // Copied and compared, never stored.
    int32_t NumChoices = 5;

    // Defaults, with the multiple-choice responses A to E.
    _OptQuestion();
    QX_VIRTUAL_RECORD(_OptQuestion, Type, MaxChanges, ResponseType, AllowedResponses, Label,
                      Comment, DefaultTolerance, IncludeIRHisto, UseConfidence, CsvLayout,
                      NumChoices)

    // NumChoices is not stored: reading keeps it, except that a record read
    // from an older version is a fresh record converted upward.
    static constexpr uint8_t kBinaryVersion = 4;
    using OlderForm = _OptQuestionV3;
    template <class Self, class Ar>
    static void BinaryFields(Self& self, Ar& ar) {
        ar(self.Type)(self.MaxChanges)(self.ResponseType)(self.AllowedResponses)(self.Label)(
            self.Comment)(self.DefaultTolerance)(self.IncludeIRHisto)(self.UseConfidence)(
            self.CsvLayout);
    }
    QX_BINARY_FORM(virtual)

    // --- generated accessors ---
    QX_GETTER(Type)
    int32_t GetTypeValue() const { return Type; }
    bool IsTypeFillInTheBlank() const { return IsFillInTheBlank(); }
    bool IsFillInTheBlankText() const { return Type == QT_FILL_IN_THE_BLANK; }
    QX_GETTER(ResponseType)
    QX_ENUM_INDEX(ResponseType, ResponseType)
    QX_OPTIONS_COMMON_ACCESSORS
    QX_FIELD(DefaultTolerance)
    QX_BOOL_FIELD(UseConfidence)
    QX_ENUM_FIELD(CsvLayout, CsvLayout)
    QX_FIELD(NumChoices)

    // The element has no attributes.
    void ReadAttributes(const XmlAttributeSet&) {}

    // --- queries ---
    bool IsFillInTheBlank() const;
    // The canonical key of a typed response; empty when not recognised.
    std::string NormalizeResponse(const std::string& text) const;
    // The text carried into this question's key scheme; unrecognised texts
    // come back unchanged.
    std::string TranslateResponse(const std::string& text) const;
    bool IsAllowedResponse(const std::string& text) const;
    bool IsValidResponse(const std::string& text) const;
    bool IsValidCorrectAnswer(const std::string& text) const;
    // The texts offered for choosing the number of choices; returns their
    // number (0 and nothing done for a null list).
    int GetChoiceDescriptions(std::vector<std::string>* list) const;
    int GetNumChoicesIndex() const;
    std::string GetNumChoicesDisplayText() const;
    // One line per response: "<Order> <Response>".
    std::string AllowedResponsesText() const;

    // --- changes ---
    // Adds the normalised text after the last response. False, and nothing
    // added, when the last Order leaves no room for another.
    bool AddAllowedResponse(const std::string& text);
    // Removes the first response whose key equals the text as given.
    bool RemoveAllowedResponse(std::string text);
    // Replaces the responses by the defaults of the question type. A negative
    // count builds no multiple-choice response; a count beyond the int32
    // range is refused and changes nothing.
    void BuildDefaultResponses(int64_t count);
    void SetType(int32_t type);
    void SetTypeByIndex(int index);
    bool SetResponseType(int32_t value);
    bool SetResponseTypeChecked(int32_t value);
    void SetResponseTypeLetters();
    void SetResponseTypeNumbers();
    // Builds index + 1 default responses; NumChoices stays as it was.
    void SetNumChoicesByIndex(int index);

private:
    void ChangeResponseType(int32_t value);
};

// The element "OptQuestion": Type, MaxChanges, ResponseType,
// AllowedResponses, Label, Comment, DefaultTolerance, IncludeIRHisto and
// UseConfidence (CsvLayout and NumChoices are not written). Reading takes the
// children in any order, skips unknown ones (CsvLayout too), keeps fields
// whose child is absent, and sets Type and ResponseType without rebuilding
// the responses; it serves a caller that has read the start tag already as
// well as one that has not.
XmlOutputStream& WriteXml(XmlOutputStream& out, const _OptQuestion& options);
XmlInputStream& ReadXml(XmlInputStream& in, _OptQuestion& options);

void Upgrade(const _OptQuestionV3& from, _OptQuestion& to);
void Downgrade(const _OptQuestion& from, _OptQuestionV3& to);

// Reads a double from the start of the text (leading blanks skipped,
// trailing characters ignored) after applying the base manipulator.
bool ParseNumber(double& value, const std::string& text,
                 std::ios_base& (*base)(std::ios_base&));

// Confidence levels as a letter and a word ("" outside LOW..HIGH), and the
// cyclic steps LOW -> MEDIUM -> HIGH -> LOW (other values stay).
std::string ConfidenceLetter(int32_t confidence);
std::string ConfidenceWord(int32_t confidence);
void NextConfidence(int32_t& confidence);
void PreviousConfidence(int32_t& confidence);
