#include "transmission.h"

namespace {

// The fields every form of a transmission has.
template <class From, class To>
void CopyCommonFields(const From& from, To& to) {
    to.Data = from.Data;
    to.Time = from.Time;
    to.Points = from.Points;
    to.Correct = from.Correct;
}

}  // namespace

// The target's Confidence is left alone: NA in a fresh record.
void Upgrade(const _TransmissionV0& from, _TransmissionV1& to) { CopyCommonFields(from, to); }

void Upgrade(const _TransmissionV1& from, _Transmission& to) {
    CopyCommonFields(from, to);
    to.Confidence = from.Confidence;
    to.AssignmentNumber = 0;
}

// AssignmentNumber is lost.
void Downgrade(const _Transmission& from, _TransmissionV1& to) {
    CopyCommonFields(from, to);
    to.Confidence = from.Confidence;
}

// Confidence is lost.
void Downgrade(const _TransmissionV1& from, _TransmissionV0& to) { CopyCommonFields(from, to); }
