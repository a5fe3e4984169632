#include "numbers.h"

#include <limits>

namespace ak {

float NarrowToFloat(double value) {
    const double top = std::numeric_limits<float>::max();
    // Rounded to nearest, a double below halfway between the largest float
    // and 2^128 still gives the largest float; from halfway on it overflows.
    const double overflow = 0x1.ffffffp127;
    if (value >= overflow) return std::numeric_limits<float>::infinity();
    if (value <= -overflow) return -std::numeric_limits<float>::infinity();
    if (value > top) return std::numeric_limits<float>::max();
    if (value < -top) return -std::numeric_limits<float>::max();
    return static_cast<float>(value);
}

}  // namespace ak
