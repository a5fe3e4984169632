// Test helper: moving a record keeps its value.
#pragma once

#include <gtest/gtest.h>

#include <utility>

namespace testmoves {

// Moving a copy of `value` into a new record and onto an existing one gives
// records equal to `value`. Records whose moves guard against self-moves
// (`guardsSelfMove`) also keep their value when moved onto themselves.
template <class Record>
void ExpectMovesKeepValue(const Record& value, bool guardsSelfMove = true) {
    Record donor(value);
    const Record constructed(std::move(donor));
    EXPECT_TRUE(constructed == value);

    Record target;
    Record other(value);
    target = std::move(other);
    EXPECT_TRUE(target == value);
    if (!guardsSelfMove) return;
    Record& self = target;
    target = std::move(self);
    EXPECT_TRUE(target == value);
}

}  // namespace testmoves
