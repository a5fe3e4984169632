// Narrowing of doubles to the key's 32-bit floats.
#pragma once

namespace ak {

// A double narrowed to float, rounded to nearest; one that rounds beyond the
// float range becomes +-infinity (a plain conversion would be undefined
// there). NaN stays NaN.
float NarrowToFloat(double value);

}  // namespace ak
