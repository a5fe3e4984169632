// Numbers inside response texts and answer specifications, read the way the C
// library's atof and atoi read them, but in the C locale by our own scanner.
#pragma once

#include <cstdint>
#include <string>

namespace ak {

// Leading blanks skipped, the longest leading decimal number taken; 0 when
// the text holds none, and `found` (when given) tells whether it held one.
double ReadDouble(const std::string& text, bool* found = nullptr);
// The same for an integer, saturating at the int32 range.
int32_t ReadInt(const std::string& text);
// A double narrowed to float; beyond the float range it becomes +-infinity.
float NarrowToFloat(double value);

}  // namespace ak
