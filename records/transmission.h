// Transmitted responses: one response a respondent transmitted for a
// question, in the current form and the two earlier stored forms. Correct is
// set by grading and kept only in memory.
#pragma once

#include <cstdint>
#include <string>
#include "binio.h"
#include "fieldeq.h"

class _TransmissionV0 {
public:
    std::string Data;
    int32_t Time = 0;
    float Points = 0.0f;
    bool Correct = false;

    static constexpr uint8_t kBinaryVersion = 0;
    template <class Self, class Ar>
    static void BinaryFields(Self& s, Ar& ar) { ar(s.Data)(s.Time)(s.Points); }
    QX_BINARY_FORM()

    QX_EQUAL_BY_FIELDS(_TransmissionV0, Data, Time, Points, Correct)
};

class _TransmissionV1 {
public:
    std::string Data;
    int32_t Time = 0;
    float Points = 0.0f;
    bool Correct = false;
    int32_t Confidence = 3;

    static constexpr uint8_t kBinaryVersion = 1;
    using OlderForm = _TransmissionV0;
    template <class Self, class Ar>
    static void BinaryFields(Self& s, Ar& ar) { ar(s.Data)(s.Time)(s.Points)(s.Confidence); }
    QX_BINARY_FORM()

    QX_EQUAL_BY_FIELDS(_TransmissionV1, Data, Time, Points, Correct, Confidence)
};

class _Transmission {
public:
    std::string Data;
    int32_t Time = 0;
    uint32_t AssignmentNumber = 0;
    float Points = 0.0f;
    bool Correct = false;
    int32_t Confidence = 3;

    _Transmission() = default;
    // The confidence is taken as given, unchecked.
    _Transmission(std::string data, int32_t time, int32_t confidence, uint32_t assignmentNumber)
        : Data(std::move(data)), Time(time), AssignmentNumber(assignmentNumber), Confidence(confidence) {}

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

    // Whole-record comparison, Correct included.
    QX_EQUAL_BY_FIELDS(_Transmission, Data, Time, AssignmentNumber, Points, Correct, Confidence)
};

void Upgrade(const _TransmissionV0& from, _TransmissionV1& to);
void Upgrade(const _TransmissionV1& from, _Transmission& to);
void Downgrade(const _Transmission& from, _TransmissionV1& to);
void Downgrade(const _TransmissionV1& from, _TransmissionV0& to);
