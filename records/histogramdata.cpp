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
