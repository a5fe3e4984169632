/*
 * Answers per-key figure queries, flips Correct flags, exports rows as text and folds incorrect
 * rows together, for a histogram whose rows sit in a key-ordered map. Lookups go through FindRow
 * and so never insert rows. MergeIncorrect rebuilds Data by combining each unflagged row into one
 * row with MergeRow. The XML reader and writer share one record form, built on first use.
 */
#include "histogram.h"

#include <limits>
#include <sstream>

namespace {

// The row under `key`, or null; never adds a row.
const _HistogramData* FindRow(const std::map<std::string, _HistogramData>& data,
                              const std::string& key) {
    auto it = data.find(key);
    return it == data.end() ? nullptr : &it->second;
}

// Reads one field through a member pointer such as &_HistogramData::Number. With no row it gives a
// value-initialised T: 0, 0.0f or false.
template <class T>
T FigureOf(const std::map<std::string, _HistogramData>& data, const std::string& key,
           T _HistogramData::*figure) {
    const _HistogramData* row = FindRow(data, key);
    return row ? row->*figure : T();
}

// Merges `row` into `merged`: answers are added (saturating at the largest
// count), shares are added, the mean is weighted by the answer counts, the
// smallest time is taken over rows that have answers and the largest over all.
void MergeRow(_HistogramData& merged, const _HistogramData& row) {
    // Widening to 64 bits lets two counts near the 32-bit limit add without wrapping before the
    // clamp below.
    const uint64_t before = merged.Number;
    const uint64_t total = before + row.Number;
    // A row without answers leaves the minimum alone, and a merged row without answers never wins
    // the comparison. Example: merged {Number 0, Min 0} with row {Number 2, Min 1.5} gives Min
    // 1.5.
    if (row.Number > 0) {
        merged.MinResponseTime =
            before > 0 && merged.MinResponseTime < row.MinResponseTime ? merged.MinResponseTime
                                                                       : row.MinResponseTime;
    }
    // Because the test is negated, equal values and a NaN on either side take the row's maximum.
    if (!(row.MaxResponseTime < merged.MaxResponseTime)) merged.MaxResponseTime = row.MaxResponseTime;
    // Weighted by the counts from before the merge, which is why Number is updated only
    // afterwards. Example: mean 2.0 over 3 answers with mean 4.0 over 1 gives (6 + 4) / 4 = 2.5.
    merged.MeanResponseTime =
        total == 0 ? 0.0f
                   : static_cast<float>((double(merged.MeanResponseTime) * double(before) +
                                         double(row.MeanResponseTime) * double(row.Number)) /
                                        double(total));
    merged.Percentage += row.Percentage;
    merged.Number = total > std::numeric_limits<uint32_t>::max()
                        ? std::numeric_limits<uint32_t>::max()
                        : static_cast<uint32_t>(total);
    merged.Correct = false;
}

}  // namespace

uint32_t _Histogram::GetNumber(const std::string& key) const {
    return FigureOf(Data, key, &_HistogramData::Number);
}
float _Histogram::GetPercentage(const std::string& key) const {
    return FigureOf(Data, key, &_HistogramData::Percentage);
}
float _Histogram::GetMeanResponseTime(const std::string& key) const {
    return FigureOf(Data, key, &_HistogramData::MeanResponseTime);
}
float _Histogram::GetMaxResponseTime(const std::string& key) const {
    return FigureOf(Data, key, &_HistogramData::MaxResponseTime);
}
float _Histogram::GetMinResponseTime(const std::string& key) const {
    return FigureOf(Data, key, &_HistogramData::MinResponseTime);
}
bool _Histogram::GetCorrect(const std::string& key) const {
    return FigureOf(Data, key, &_HistogramData::Correct);
}

void _Histogram::MarkCorrect(const std::string& key) {
    auto it = Data.find(key);
    if (it != Data.end()) it->second.Correct = true;
}

void _Histogram::MarkIncorrect(const std::string& key) {
    auto it = Data.find(key);
    if (it != Data.end()) it->second.Correct = false;
}

std::string _Histogram::WriteTable() const {
    // Only CSV or TDT is handed over. Any other value leaves the rows' shared format as it was, so
    // WriteRow uses whatever that format last held.
    if (TextFormat == CSV || TextFormat == TDT) _HistogramData::TextFormat = TextFormat;
    std::ostringstream table;
    for (const auto& entry : Data) _HistogramData::WriteRow(table, entry.second) << std::endl;
    return table.str();
}

void _Histogram::MergeIncorrect() {
    static const std::string kIncorrect = "Incorrect";
    std::map<std::string, _HistogramData> rows;
    // The swap empties Data while keeping the old rows to walk. The Incorrect row is made first,
    // so it exists even when every row is correct.
    rows.swap(Data);
    Data[kIncorrect] = _HistogramData(kIncorrect, kIncorrect);
    for (const auto& entry : rows) {
        if (entry.second.Correct)
            Data[entry.first] = entry.second;
        else
            MergeRow(Data[kIncorrect], entry.second);
    }
}

namespace {

const xml::RecordForm<_Histogram>& HistogramForm() {
    static const xml::RecordForm<_Histogram> form = xml::RecordForm<_Histogram>("Histogram").Child(
        "Data",
        [](XmlInputStream& in, _Histogram& h, const XmlAttributeSet&) {
            // Clearing here keeps rows from an earlier read out of the new ones.
            h.Data.clear();
            xml::ReadItems(in, "item", [&h](XmlInputStream& s, const XmlAttributeSet& attributes) {
                // An item without a row element stores a default row; anything
                // after the row is passed over, so that exactly the item's end
                // tag remains for ReadItems.
                _HistogramData row;
                if (FindChildElement(s, "HistogramData")) ReadXml(s, row);
                XmlSkipContent(s);
                // The map key comes from the item's key attribute, not the row's Response. A later
                // item with the same key replaces an earlier one.
                h.Data[XmlNarrow(XmlGetAttribute(attributes, "key"))] = row;
            });
        },
        [](XmlOutputStream& out, const _Histogram& h) {
            XmlOpenElement(out, "Data");
            for (const auto& entry : h.Data) {
                XmlAttributeSet attributes;
                XmlAddAttribute(attributes, "", "key", entry.first);
                XmlOpenElement(out, "item", attributes);
                WriteXml(out, entry.second);
                XmlCloseElement(out);
            }
            XmlCloseElement(out);
        });
    return form;
}

}  // namespace

XmlOutputStream& WriteXml(XmlOutputStream& out, const _Histogram& histogram) {
    return HistogramForm().Write(out, histogram);
}

XmlInputStream& ReadXml(XmlInputStream& in, _Histogram& histogram) { return HistogramForm().Read(in, histogram); }
