// The histogram of the responses a question received: one row per response
// key, in ascending key order.
#pragma once

#include <map>
#include <string>

#include "accessors.h"
#include "histogramdata.h"
#include "recordcopy.h"

class _Histogram {
public:
    // One row per response key. The row's own Response need not equal its key.
    std::map<std::string, _HistogramData> Data;

    // Class-wide format that WriteTable imposes on the rows; never stored.
    inline static int32_t TextFormat = CSV;
    QX_STATIC_ENUM_FIELD(TextFormat, ExportFormat)
    QX_ENUM_CONVERTERS(static, ExportFormat, ExportFormat)

    // Copies, comparison (same keys, equal rows) and the binary form: a count,
    // then per row its key and the row in its own form.
    QX_STORED_RECORD(_Histogram, 0, Data)

    // Figures of the row under `key`; 0, 0.0 or false when there is none.
    // None of these adds a row.
    uint32_t GetNumber(const std::string& key) const;
    float GetPercentage(const std::string& key) const;
    float GetMeanResponseTime(const std::string& key) const;
    float GetMaxResponseTime(const std::string& key) const;
    float GetMinResponseTime(const std::string& key) const;
    bool GetCorrect(const std::string& key) const;

    // Sets the Correct flag of the row under `key`; no row, no change.
    void MarkCorrect(const std::string& key);
    void MarkIncorrect(const std::string& key);

    // Every row as a text line in the class-wide format (which is handed to
    // the rows' class-wide format first, and stays there).
    std::string WriteTable() const;

    // Replaces every incorrect row by one row under the key "Incorrect".
    void MergeIncorrect();

    // The element carries no attributes.
    void ReadAttributes(const XmlAttributeSet&) {}
};

// <Histogram><Data><item key="...">(row)</item>...</Data></Histogram>, rows in
// ascending key order. Reading empties Data when it meets "Data"; an item
// without a row stores a default row under its key. The reader also works
// when the caller has already read the "Histogram" start tag.
XmlOutputStream& WriteXml(XmlOutputStream& out, const _Histogram& histogram);
XmlInputStream& ReadXml(XmlInputStream& in, _Histogram& histogram);
