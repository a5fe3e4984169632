// The older stored forms of the question options, versions 0 to 3. Each
// holds, writes and reads its own version only; reading an older version
// goes through the form before it and converts upward with Upgrade.
// Downgrade carries a record one form down.
#pragma once

#include <cstdint>
#include <string>

#include "accessors.h"
#include "allowedresponseset.h"
#include "binio.h"
#include "enums.h"
#include "recordcopy.h"
#include "xmlvalue.h"

// Accessors that every form of the options has.
#define QX_OPTIONS_COMMON_ACCESSORS       \
    QX_ENUM_FIELD(MaxChanges, MaxChanges) \
    QX_NUMBER_FIELD(MaxChanges, MaxChanges) \
    QX_FIELD(Label)                       \
    QX_FIELD(Comment)                     \
    QX_BOOL_FIELD(IncludeIRHisto)

// Each form's binary form stores its fields in declaration order.

// Version 0: five question types of its own (3 numeric and 4 text fill in),
// and the number of multiple-choice responses, 1 to 5, instead of a set.
class _OptQuestionV0 {
public:
    int32_t Type = 0;
    int32_t MaxChanges = 3;
    int32_t NumChoices = 5;
    std::string Label;
    std::string Comment;
    bool IncludeIRHisto = false;

    QX_STORED_RECORD(_OptQuestionV0, 0, Type, MaxChanges, NumChoices, Label, Comment,
                     IncludeIRHisto)

    QX_ENUM_KEY_CONVERTERS(static, QuestionType, QuestionTypeV0)
    QX_ENUM_KEY_CONVERTERS(static, MaxChanges, MaxChanges)
    QX_ENUM_KEY_CONVERTERS(static, NumChoices, NumChoicesV0)

    QX_ENUM_FIELD(Type, QuestionTypeV0)
    QX_ENUM_FIELD(NumChoices, NumChoicesV0)
    QX_NUMBER_FIELD(NumChoices, NumChoicesV0)
    QX_OPTIONS_COMMON_ACCESSORS
};

// Version 1: three question types and a set of allowed responses.
class _OptQuestionV1 {
public:
    int32_t Type = 0;
    int32_t MaxChanges = 3;
    rec::AllowedResponseSet AllowedResponses;
    std::string Label;
    std::string Comment;
    bool IncludeIRHisto = false;

    QX_STORED_RECORD(_OptQuestionV1, 1, Type, MaxChanges, AllowedResponses, Label, Comment,
                     IncludeIRHisto)
    using OlderForm = _OptQuestionV0;

    QX_ENUM_KEY_CONVERTERS(static, QuestionType, QuestionTypeV1)
    QX_ENUM_KEY_CONVERTERS(static, MaxChanges, MaxChanges)

    QX_OPTIONS_COMMON_ACCESSORS
};

// Version 2: version 1 and the layout of a comma-separated export.
class _OptQuestionV2 {
public:
    int32_t Type = 0;
    int32_t MaxChanges = 3;
    rec::AllowedResponseSet AllowedResponses;
    std::string Label;
    std::string Comment;
    bool IncludeIRHisto = false;
    int32_t CsvLayout = CSV1;

    QX_STORED_RECORD(_OptQuestionV2, 2, Type, MaxChanges, AllowedResponses, Label, Comment,
                     IncludeIRHisto, CsvLayout)
    using OlderForm = _OptQuestionV1;

    QX_ENUM_KEY_CONVERTERS(static, QuestionType, QuestionTypeV1)
    QX_ENUM_KEY_CONVERTERS(static, MaxChanges, MaxChanges)
    QX_ENUM_KEY_CONVERTERS(static, CsvLayout, CsvLayout)

    QX_OPTIONS_COMMON_ACCESSORS
    QX_ENUM_FIELD(CsvLayout, CsvLayout)

    // The element has no attributes.
    void ReadAttributes(const XmlAttributeSet&) {}
};

// Version 3: version 2 with the response keying and the confidence switch.
class _OptQuestionV3 {
public:
    int32_t Type = 0;
    int32_t MaxChanges = 3;
    int32_t ResponseType = RT_LETTERS;
    rec::AllowedResponseSet AllowedResponses;
    std::string Label;
    std::string Comment;
    bool IncludeIRHisto = false;
    bool UseConfidence = false;
    int32_t CsvLayout = CSV1;

    QX_STORED_RECORD(_OptQuestionV3, 3, Type, MaxChanges, ResponseType, AllowedResponses,
                     Label, Comment, IncludeIRHisto, UseConfidence, CsvLayout)
    using OlderForm = _OptQuestionV2;

    QX_ENUM_KEY_CONVERTERS(static, ResponseType, ResponseType)
    QX_ENUM_KEY_CONVERTERS(static, QuestionType, QuestionTypeV1)
    QX_ENUM_KEY_CONVERTERS(static, MaxChanges, MaxChanges)
    QX_ENUM_KEY_CONVERTERS(static, CsvLayout, CsvLayout)

    QX_OPTIONS_COMMON_ACCESSORS
    QX_BOOL_FIELD(UseConfidence)
    QX_ENUM_FIELD(CsvLayout, CsvLayout)

    // The element has no attributes.
    void ReadAttributes(const XmlAttributeSet&) {}
};

// XML forms of versions 3 and 2: the element "OptQuestion" with one child per
// field the form has (CsvLayout has none); the readers take the children in
// any order, skip unknown ones and keep the fields whose child is absent.
XmlOutputStream& WriteXml(XmlOutputStream& out, const _OptQuestionV3& options);
XmlInputStream& ReadXml(XmlInputStream& in, _OptQuestionV3& options);
XmlOutputStream& WriteXml(XmlOutputStream& out, const _OptQuestionV2& options);
XmlInputStream& ReadXml(XmlInputStream& in, _OptQuestionV2& options);

void Upgrade(const _OptQuestionV0& from, _OptQuestionV1& to);
void Upgrade(const _OptQuestionV1& from, _OptQuestionV2& to);
void Upgrade(const _OptQuestionV2& from, _OptQuestionV3& to);
void Downgrade(const _OptQuestionV3& from, _OptQuestionV2& to);
void Downgrade(const _OptQuestionV2& from, _OptQuestionV1& to);
void Downgrade(const _OptQuestionV1& from, _OptQuestionV0& to);
