// Histogram rows: one row per response key of a response histogram, in the
// current form (_HistogramData) and the first stored form (_HistogramDataV0),
// and the text form of a row for comma- and tab-separated export.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include "accessors.h"
#include "binio.h"
#include "enums.h"
#include "fieldeq.h"
#include "xmlvalue.h"

// The text form of histogram rows: the rows' XML form (no text row), comma-
// or tab-separated values. Its key texts carry no type prefix.
#define QX_ENUM_ExportFormat(X, A)        \
    X(A, XML, Xml, 0, "XML")              \
    X(A, CSV, Csv, 1, "CSV")              \
    X(A, TDT, Tdt, 2, "Tab Delimeted")
QX_ENUMERATION(ExportFormat)

// The row as the first stored form had it. SDevResponseTime has no place in
// the current row.
class _HistogramDataV0 {
public:
    std::string Answer;
    uint32_t Number = 0;
    float Percentage = 0.0f;
    bool Correct = false;
    float MeanResponseTime = 0.0f;
    float MaxResponseTime = 0.0f;
    float MinResponseTime = 0.0f;
    float SDevResponseTime = 0.0f;

    // Class-wide text format of rows in this form; never stored.
    inline static int32_t TextFormat = XML;

    QX_FIELD(Answer)
    QX_FIELD(Number)
    QX_FIELD(Percentage)
    QX_BOOL_FIELD(Correct)
    QX_FIELD(MeanResponseTime)
    QX_FIELD(MaxResponseTime)
    QX_FIELD(MinResponseTime)
    QX_FIELD(SDevResponseTime)
    QX_STATIC_ENUM_FIELD(TextFormat, ExportFormat)
    QX_ENUM_KEY_CONVERTERS(static, ExportFormat, ExportFormat)

    // The element of this form carries no attributes that it reads.
    void ReadAttributes(const XmlAttributeSet&) {}

    static constexpr uint8_t kBinaryVersion = 0;
    template <class Self, class Ar>
    static void BinaryFields(Self& s, Ar& ar) {
        ar(s.Answer)(s.Number)(s.Percentage)(s.Correct)(s.MeanResponseTime)(s.MaxResponseTime)(
            s.MinResponseTime)(s.SDevResponseTime);
    }
    QX_BINARY_FORM()

    QX_EQUAL_BY_FIELDS(_HistogramDataV0, Answer, Number, Percentage, Correct, MeanResponseTime,
                       MaxResponseTime, MinResponseTime, SDevResponseTime)
};

// One row of a response histogram: the response, its long name, how many
// answers gave it, their share in percent, whether it is a correct answer,
// and the mean, largest and smallest response time of those answers.
class _HistogramData {
public:
    std::string Response;
    std::string LongName;
    uint32_t Number = 0;
    float Percentage = 0.0f;
    bool Correct = false;
    float MeanResponseTime = 0.0f;
    float MaxResponseTime = 0.0f;
    float MinResponseTime = 0.0f;

    // Class-wide format that WriteRow produces; never stored. It may hold any
    // int; a value outside the enumeration writes nothing, as XML.
    inline static int32_t TextFormat = XML;

    QX_FIELD(Response)
    QX_FIELD(LongName)
    QX_FIELD(Number)
    QX_FIELD(Percentage)
    QX_BOOL_FIELD(Correct)
    QX_FIELD(MeanResponseTime)
    QX_FIELD(MaxResponseTime)
    QX_FIELD(MinResponseTime)
    QX_STATIC_ENUM_FIELD(TextFormat, ExportFormat)

    _HistogramData() = default;
    _HistogramData(std::string response, std::string longName)
        : Response(std::move(response)), LongName(std::move(longName)) {}

    static constexpr uint8_t kBinaryVersion = 1;
    using OlderForm = _HistogramDataV0;
    template <class Self, class Ar>
    static void BinaryFields(Self& s, Ar& ar) {
        ar(s.Response)(s.LongName)(s.Number)(s.Percentage)(s.Correct)(s.MeanResponseTime)(
            s.MaxResponseTime)(s.MinResponseTime);
    }
    QX_BINARY_FORM()

    // Response from the attribute "Response" of the row's start tag ("" when
    // it is absent).
    void ReadAttributes(const XmlAttributeSet& attributes);

    // Writes the row as one comma- or tab-separated line (without line end)
    // as chosen by TextFormat; nothing for any other format.
    static std::ostream& WriteRow(std::ostream& out, const _HistogramData& row);

    QX_EQUAL_BY_FIELDS(_HistogramData, Response, LongName, Number, Percentage, Correct,
                       MeanResponseTime, MaxResponseTime, MinResponseTime)
};

// <HistogramData Response="..."><LongName>...</LongName><Number>...</Number>
// <Percentage/><Correct/><MeanResponseTime/><MaxResponseTime/><MinResponseTime/>
// </HistogramData>; fields the element does not mention keep their values.
XmlOutputStream& WriteXml(XmlOutputStream& out, const _HistogramData& row);
XmlInputStream& ReadXml(XmlInputStream& in, _HistogramData& row);
// The first form: the same element without attributes, with the response in
// "Answer" and a last child "SDevResponseTime". Nothing in a document tells
// the two forms apart.
XmlOutputStream& WriteXml(XmlOutputStream& out, const _HistogramDataV0& row);
XmlInputStream& ReadXml(XmlInputStream& in, _HistogramDataV0& row);

// Converts between the two row forms. Each also hands the class-wide text
// format over to the target form.
void Upgrade(const _HistogramDataV0& from, _HistogramData& to);
void Downgrade(const _HistogramData& from, _HistogramDataV0& to);
