// Test fixture for the histogram classes: every test starts from the
// class-wide text formats of program start and leaves them so.
#pragma once

#include <gtest/gtest.h>

#include "histogram.h"

class ClassWideFormats : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset() {
        _HistogramData::TextFormat = XML;
        _HistogramDataV0::TextFormat = XML;
        _Histogram::TextFormat = CSV;
    }
};
