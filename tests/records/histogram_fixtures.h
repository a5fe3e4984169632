// Test fixtures for the histogram classes.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "histogram.h"

// Every test starts from the class-wide text formats of program start and
// leaves them so.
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

// A row whose Response and LongName are both `key`.
inline _HistogramData MakeRow(const std::string& key, uint32_t number, bool correct, float percentage = 0,
                              float mean = 0, float max = 0, float min = 0) {
    _HistogramData row(key, key);
    row.Number = number;
    row.Correct = correct;
    row.Percentage = percentage;
    row.MeanResponseTime = mean;
    row.MaxResponseTime = max;
    row.MinResponseTime = min;
    return row;
}
