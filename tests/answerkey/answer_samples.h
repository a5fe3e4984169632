// Test helpers: every form of the answer key filled with the same sample
// values, none of them a default, so that each stored field shows.
#pragma once

#include <string>

#include "answer.h"

namespace samples {

inline void Set(bool& v, const std::string& name) { v = name == "Graded" || name == "Ignore"; }
inline void Set(float& v, const std::string& name) { v = name == "CorrectPoints" ? 2.5f : 0.5f; }
inline void Set(double& v, const std::string& name) { v = name == "NumericTolerance" ? 0.05 : 0.125; }
inline void Set(int32_t& v, const std::string& name) { v = name == "ClassKey" ? -2 : OS_DEBUG; }
inline void Set(uint32_t& v, const std::string&) { v = 7; }
// Points, and NumericTolerances (the same map type).
inline void Set(ak::PointsMap& v, const std::string& name) {
    if (name == "Points")
        v = {{"A", 2.5f}, {"B", 0.5f}};
    else
        v = {{"A", 0.25f}};
}
inline void Set(ak::FlagsMap& v, const std::string&) { v = {{"A", true}, {"B", false}}; }
inline void Set(ak::GainMap& v, const std::string& name) {
    if (name == "CorrectGains")
        v = {{MEDIUM, 1.25f}};
    else
        v = {{HIGH, 0.75f}};
}
inline void Set(ak::Bytes& v, const std::string&) { v = {'\x01', '\x02', '\x03'}; }

// Options with a label; the histogram (when the form has one) with a row A.
inline _OptQuestion Options() {
    _OptQuestion options;
    options.Label = "q1";
    return options;
}
inline _Histogram Histogram() {
    _Histogram histogram;
    histogram.Data.emplace("A", _HistogramData("A", "Alpha"));
    return histogram;
}

template <class F>
F Filled() {
    F form;
    form._OptQuestion::Assign(Options());
    if constexpr (ak::kHasHistogram<F>) form._Histogram::Assign(Histogram());
    F::EachField([&form](const char* name, auto member, auto) { Set(form.*member, name); });
    return form;
}

}  // namespace samples
