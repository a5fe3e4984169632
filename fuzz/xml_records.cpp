// The XML readers of the records: options (current form, 3 and 2), allowed
// response, histogram row (both forms), histogram, transmission (three
// forms) and the answer key (forms 4 to 8). The first byte picks the record
// (kReaders below); the rest is the document.
//
// Whatever the reader made of the document is written as XML: the text must
// be well-formed (checked by libxml2 itself), and read back (attachments
// handed over) it must give a record that writes the same text.
#include <libxml/parser.h>

#include <iterator>
#include <string>

#include "answer.h"
#include "fuzz_support.h"
#include "record_samples.h"
#include "xmlvalue.h"

namespace {

template <class R>
std::string ToXml(const R& rec, XmlAttachmentTable& attachments) {
    XmlOutputStream out;
    XmlOpenOutputString(out);
    WriteXml(out, rec);
    QX_FUZZ_CHECK(out.good());
    attachments = XmlAttachments(out);
    return XmlOutputText(out);
}

template <class R>
void FromXml(const std::string& document, const XmlAttachmentTable& attachments, R& rec) {
    XmlInputStream in;
    XmlAttachments(in) = attachments;
    XmlOpenInputString(in, document);
    ReadXml(in, rec);
}

bool WellFormed(const std::string& document) {
    xmlDocPtr doc = xmlReadMemory(document.data(), static_cast<int>(document.size()), nullptr, nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    xmlFreeDoc(doc);
    return doc != nullptr;
}

template <class R>
void Check(const std::string& document) {
    R rec;
    FromXml(document, XmlAttachmentTable(), rec);
    XmlAttachmentTable attachments, again;
    const std::string written = ToXml(rec, attachments);
    QX_FUZZ_CHECK(WellFormed(written));
    R back;
    FromXml(written, attachments, back);
    QX_FUZZ_CHECK(ToXml(back, again) == written);
}

// Seeds: every sample of the record as XML.
template <class R>
void Seed(fuzz::Seeds& seeds, std::size_t selector) {
    XmlAttachmentTable attachments;
    for (const R& rec : fuzz::Samples<R>()) seeds.Add(selector, ToXml(rec, attachments));
}

template <class R>
constexpr fuzz::Entry For() {
    return {Check<R>, Seed<R>};
}

// The first byte, modulo the table's size, picks the record.
const fuzz::Entry kReaders[] = {
    For<_OptQuestion>(),    For<_OptQuestionV3>(),   For<_OptQuestionV2>(), For<_AllowedResponse>(),
    For<_HistogramData>(),  For<_HistogramDataV0>(), For<_Histogram>(),     For<_Transmission>(),
    For<_TransmissionV1>(), For<_TransmissionV0>(),  For<_AnswerV4>(),      For<_AnswerV5>(),
    For<_AnswerV6>(),       For<_AnswerV7>(),        For<_Answer>(),
};

}  // namespace

QX_FUZZ_SELECTOR_TARGET(kReaders)
