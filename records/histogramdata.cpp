#include "histogramdata.h"

#include <sstream>

#include "strutil.h"

namespace {

// Inserts a figure with the formatting state of `compose`; an exponent is
// written with its sign and at least three digits (1e-005), whatever the C
// library's own width of exponents.
void PutFigure(std::ostringstream& compose, double value) {
    std::ostringstream figure;
    figure.copyfmt(compose);
    figure << value;
    std::string text = figure.str();
    // Hexadecimal floats carry a binary exponent of their own.
    if ((figure.flags() & std::ios::floatfield) != (std::ios::fixed | std::ios::scientific))
        strutil::WidenExponent(text);
    compose << text;
}

}  // namespace

std::ostream& _HistogramData::WriteRow(std::ostream& out, const _HistogramData& row) {
    std::ostringstream compose;
    compose.copyfmt(out);  // flags, precision, width, fill, tie and locale
    char separator;
    switch (TextFormat) {
        case CSV: separator = ','; break;
        case TDT: separator = '\t'; break;
        default: out << std::string(); return out;
    }
    compose << row.Response << separator << row.Number << separator;
    PutFigure(compose, row.Percentage);
    compose << separator << (row.Correct ? "correct" : "incorrect") << separator;
    PutFigure(compose, row.MeanResponseTime);
    compose << separator;
    PutFigure(compose, row.MaxResponseTime);
    compose << separator;
    PutFigure(compose, row.MinResponseTime);
    out << compose.str();
    return out;
}

namespace {

// The figures both row forms have.
template <class From, class To>
void CopyFigures(const From& from, To& to) {
    to.Number = from.Number;
    to.Percentage = from.Percentage;
    to.Correct = from.Correct;
    to.MeanResponseTime = from.MeanResponseTime;
    to.MaxResponseTime = from.MaxResponseTime;
    to.MinResponseTime = from.MinResponseTime;
}

}  // namespace

// LongName is left alone: the attribute carries the response only.
void _HistogramData::ReadAttributes(const XmlAttributeSet& attributes) {
    Response = XmlNarrow(XmlGetAttribute(attributes, "Response"));
}

namespace {

// The children both row forms have, in their written order.
template <class R>
xml::RecordForm<R>& WithFigures(xml::RecordForm<R>& form) {
    return form.Field("Number", &R::Number)
        .Field("Percentage", &R::Percentage)
        .Field("Correct", &R::Correct)
        .Field("MeanResponseTime", &R::MeanResponseTime)
        .Field("MaxResponseTime", &R::MaxResponseTime)
        .Field("MinResponseTime", &R::MinResponseTime);
}

const xml::RecordForm<_HistogramData>& RowForm() {
    static const xml::RecordForm<_HistogramData> form = [] {
        xml::RecordForm<_HistogramData> f("HistogramData");
        f.OwnTag(
            [](XmlInputStream&, _HistogramData& row, const XmlAttributeSet& attributes) {
                row.ReadAttributes(attributes);
                return true;
            },
            [](XmlAttributeSet& attributes, const _HistogramData& row) {
                XmlAddAttribute(attributes, "", "Response", row.Response);
            });
        f.Field("LongName", &_HistogramData::LongName);
        return WithFigures(f);
    }();
    return form;
}

const xml::RecordForm<_HistogramDataV0>& RowFormV0() {
    static const xml::RecordForm<_HistogramDataV0> form = [] {
        xml::RecordForm<_HistogramDataV0> f("HistogramData");
        f.Field("Answer", &_HistogramDataV0::Answer);
        return WithFigures(f).Field("SDevResponseTime", &_HistogramDataV0::SDevResponseTime);
    }();
    return form;
}

}  // namespace

XmlOutputStream& WriteXml(XmlOutputStream& out, const _HistogramData& row) { return RowForm().Write(out, row); }
XmlInputStream& ReadXml(XmlInputStream& in, _HistogramData& row) { return RowForm().Read(in, row); }
XmlOutputStream& WriteXml(XmlOutputStream& out, const _HistogramDataV0& row) {
    return RowFormV0().Write(out, row);
}
XmlInputStream& ReadXml(XmlInputStream& in, _HistogramDataV0& row) { return RowFormV0().Read(in, row); }

// LongName is not touched (a row read from the first form has none);
// SDevResponseTime is dropped.
void Upgrade(const _HistogramDataV0& from, _HistogramData& to) {
    to.Response = from.Answer;
    CopyFigures(from, to);
    _HistogramData::TextFormat = _HistogramDataV0::TextFormat;
}

// LongName is lost; the target's SDevResponseTime is left as it was.
void Downgrade(const _HistogramData& from, _HistogramDataV0& to) {
    to.Answer = from.Response;
    CopyFigures(from, to);
    _HistogramDataV0::TextFormat = _HistogramData::TextFormat;
}
