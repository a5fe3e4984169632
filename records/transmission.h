// Transmitted responses: one response a respondent transmitted for a
// question, in the current form and the two earlier stored forms. Correct is
// set by grading and kept only in memory.
#pragma once

#include <cstdint>
#include <string>
#include "accessors.h"
#include "binio.h"
#include "enums.h"
#include "fieldeq.h"
#include "xmlvalue.h"

// The confidence when it is LOW, MEDIUM or HIGH, otherwise NA.
inline int32_t ConfidenceOrNA(int32_t value) { return value >= LOW && value <= HIGH ? value : NA; }

class _TransmissionV0 {
public:
    std::string Data;
    int32_t Time = 0;
    float Points = 0.0f;
    bool Correct = false;

    QX_FIELD(Data)
    QX_FIELD(Time)
    QX_BOOL_FIELD(Correct)

    static constexpr uint8_t kBinaryVersion = 0;
    template <class Self, class Ar>
    static void BinaryFields(Self& s, Ar& ar) { ar(s.Data)(s.Time)(s.Points); }
    QX_BINARY_FORM()

    // The element carries no attributes.
    void ReadAttributes(const XmlAttributeSet&) {}

    QX_EQUAL_BY_FIELDS(_TransmissionV0, Data, Time, Points, Correct)
};

class _TransmissionV1 {
public:
    std::string Data;
    int32_t Time = 0;
    float Points = 0.0f;
    bool Correct = false;
    int32_t Confidence = NA;

    QX_FIELD(Data)
    QX_FIELD(Time)
    QX_ENUM_KEY_CONVERTERS(static, Confidence, Confidence)

    static constexpr uint8_t kBinaryVersion = 1;
    using OlderForm = _TransmissionV0;
    template <class Self, class Ar>
    static void BinaryFields(Self& s, Ar& ar) { ar(s.Data)(s.Time)(s.Points)(s.Confidence); }
    QX_BINARY_FORM()

    void ReadAttributes(const XmlAttributeSet&) {}

    QX_EQUAL_BY_FIELDS(_TransmissionV1, Data, Time, Points, Correct, Confidence)
};

class _Transmission {
public:
    std::string Data;
    int32_t Time = 0;
    uint32_t AssignmentNumber = 0;
    float Points = 0.0f;
    bool Correct = false;
    int32_t Confidence = NA;

    _Transmission() = default;
    // The confidence is taken as given, unchecked.
    _Transmission(std::string data, int32_t time, int32_t confidence, uint32_t assignmentNumber)
        : Data(std::move(data)), Time(time), AssignmentNumber(assignmentNumber), Confidence(confidence) {}

    QX_FIELD(Data)
    QX_FIELD(Time)
    QX_FIELD(AssignmentNumber)
    QX_GETTER(Points)
    QX_GETTER(Correct)
    QX_GETTER(Confidence)
    // Grading's setters return nothing; the confidence setters take any value
    // (SetConfidence) or only a confidence level (the other two).
    void SetPoints(float points) { Points = points; }
    void SetCorrect(bool correct) { Correct = correct; }
    void SetConfidence(int32_t confidence) { Confidence = confidence; }
    void SetConfidenceChecked(int32_t confidence) {
        if (ConfidenceIndex(confidence) >= 0) Confidence = confidence;
    }
    QX_DISPLAY_TEXT_SETTER(Confidence, Confidence)

    static constexpr uint8_t kBinaryVersion = 2;
    using OlderForm = _TransmissionV1;
    template <class Self, class Ar>
    static void BinaryFields(Self& s, Ar& ar) {
        ar(s.Data)(s.Time)(s.AssignmentNumber)(s.Points)(s.Confidence);
    }
    QX_BINARY_FORM()

    // The same response: Data, AssignmentNumber and Confidence are equal.
    bool IsSameAnswer(const _Transmission& other) const {
        return Data == other.Data && AssignmentNumber == other.AssignmentNumber &&
               Confidence == other.Confidence;
    }
    static bool LessByTime(const _Transmission& a, const _Transmission& b) { return a.Time < b.Time; }
    static bool GreaterByTime(const _Transmission& a, const _Transmission& b) { return a.Time > b.Time; }

    void ReadAttributes(const XmlAttributeSet&) {}

    // Whole-record comparison, Correct included.
    QX_EQUAL_BY_FIELDS(_Transmission, Data, Time, AssignmentNumber, Points, Correct, Confidence)
};

// <Transmission> with one child per stored field, in stored order: "Data",
// "Time", "AssignmentNumber" (current form), "Points", "Confidence" as its key
// text (current form and V1; an unknown key reads as LOW). Each reader takes
// the children its form knows and skips the others; fields the element does
// not mention keep their values.
XmlOutputStream& WriteXml(XmlOutputStream& out, const _Transmission& t);
XmlInputStream& ReadXml(XmlInputStream& in, _Transmission& t);
XmlOutputStream& WriteXml(XmlOutputStream& out, const _TransmissionV1& t);
XmlInputStream& ReadXml(XmlInputStream& in, _TransmissionV1& t);
XmlOutputStream& WriteXml(XmlOutputStream& out, const _TransmissionV0& t);
XmlInputStream& ReadXml(XmlInputStream& in, _TransmissionV0& t);

void Upgrade(const _TransmissionV0& from, _TransmissionV1& to);
void Upgrade(const _TransmissionV1& from, _Transmission& to);
void Downgrade(const _Transmission& from, _TransmissionV1& to);
void Downgrade(const _TransmissionV1& from, _TransmissionV0& to);
