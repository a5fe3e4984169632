/*
 * Maps three stored forms of a transmission to and from a <Transmission> element and converts
 * between neighbouring forms. Each form's field list is built once, on the first call, as a
 * function-local static, and the ReadXml and WriteXml overloads only hand the stream and record to
 * it. Upgrade and Downgrade step one version at a time, sharing CopyCommonFields.
 */
#include "transmission.h"

namespace {

// The fields every form of a transmission has.
template <class From, class To>
void CopyCommonFields(const From& from, To& to) {
    // Correct is copied too, though no form stores it, so a graded record keeps its grade across a
    // conversion in memory.
    to.Data = from.Data;
    to.Time = from.Time;
    to.Points = from.Points;
    to.Correct = from.Correct;
}

// The confidence travels as its key text.
template <class R>
xml::RecordForm<R>& WithConfidence(xml::RecordForm<R>& form) {
    return form.KeyField("Confidence", &R::Confidence, &ConfidenceFromKey, &ConfidenceToKey);
}

const xml::RecordForm<_Transmission>& Form() {
    // A static initialised by a lambda is built once, on first use; C++ makes that first
    // initialisation thread-safe.
    static const xml::RecordForm<_Transmission> form = [] {
        xml::RecordForm<_Transmission> f("Transmission");
        f.Field("Data", &_Transmission::Data)
            .Field("Time", &_Transmission::Time)
            .Field("AssignmentNumber", &_Transmission::AssignmentNumber)
            .Field("Points", &_Transmission::Points);
        // Confidence is added last, after Points, matching the child order given for this form.
        return WithConfidence(f);
    }();
    return form;
}

const xml::RecordForm<_TransmissionV1>& FormV1() {
    static const xml::RecordForm<_TransmissionV1> form = [] {
        xml::RecordForm<_TransmissionV1> f("Transmission");
        f.Field("Data", &_TransmissionV1::Data)
            .Field("Time", &_TransmissionV1::Time)
            .Field("Points", &_TransmissionV1::Points);
        return WithConfidence(f);
    }();
    return form;
}

const xml::RecordForm<_TransmissionV0>& FormV0() {
    // V0 knows no confidence, so its form ends at Points and needs no lambda.
    static const xml::RecordForm<_TransmissionV0> form = xml::RecordForm<_TransmissionV0>("Transmission")
                                                             .Field("Data", &_TransmissionV0::Data)
                                                             .Field("Time", &_TransmissionV0::Time)
                                                             .Field("Points", &_TransmissionV0::Points);
    return form;
}

}  // namespace

XmlOutputStream& WriteXml(XmlOutputStream& out, const _Transmission& t) { return Form().Write(out, t); }
XmlInputStream& ReadXml(XmlInputStream& in, _Transmission& t) { return Form().Read(in, t); }
XmlOutputStream& WriteXml(XmlOutputStream& out, const _TransmissionV1& t) { return FormV1().Write(out, t); }
XmlInputStream& ReadXml(XmlInputStream& in, _TransmissionV1& t) { return FormV1().Read(in, t); }
XmlOutputStream& WriteXml(XmlOutputStream& out, const _TransmissionV0& t) { return FormV0().Write(out, t); }
XmlInputStream& ReadXml(XmlInputStream& in, _TransmissionV0& t) { return FormV0().Read(in, t); }

// The target's Confidence is left alone: NA in a fresh record.
void Upgrade(const _TransmissionV0& from, _TransmissionV1& to) { CopyCommonFields(from, to); }

void Upgrade(const _TransmissionV1& from, _Transmission& to) {
    CopyCommonFields(from, to);
    to.Confidence = from.Confidence;
    // Set explicitly, so the target's previous AssignmentNumber never leaks into the upgraded
    // record.
    to.AssignmentNumber = 0;
}

// AssignmentNumber is lost.
void Downgrade(const _Transmission& from, _TransmissionV1& to) {
    CopyCommonFields(from, to);
    to.Confidence = from.Confidence;
}

// Confidence is lost.
void Downgrade(const _TransmissionV1& from, _TransmissionV0& to) { CopyCommonFields(from, to); }
