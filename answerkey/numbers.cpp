#include "numbers.h"

#include <cmath>
#include <limits>

#include "strutil.h"

namespace ak {

double ReadDouble(const std::string& text, bool* found) {
    double value = 0.0;
    bool ok = qxstub::ScanDouble(text, value);
    if (found) *found = ok;
    return ok ? value : 0.0;
}

int32_t ReadInt(const std::string& text) {
    return static_cast<int32_t>(std::atoi(text.c_str()));
}

float NarrowToFloat(double value) {
    const double top = std::numeric_limits<float>::max();
    if (value > top) return std::numeric_limits<float>::infinity();
    if (value < -top) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

}  // namespace ak
