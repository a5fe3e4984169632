#include "numbers.h"

#include <limits>

namespace ak {

float NarrowToFloat(double value) {
    const double top = std::numeric_limits<float>::max();
    if (value > top) return std::numeric_limits<float>::infinity();
    if (value < -top) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

}  // namespace ak
