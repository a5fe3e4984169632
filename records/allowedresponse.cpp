#include "allowedresponse.h"

bool operator==(const _AllowedResponse& a, const _AllowedResponse& b) {
    return a.Response == b.Response && a.LongName == b.LongName && a.Order == b.Order;
}

bool operator!=(const _AllowedResponse& a, const _AllowedResponse& b) { return !(a == b); }
