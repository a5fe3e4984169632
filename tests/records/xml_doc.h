// Test helpers: a record's XML form as text, and a record read from a text.
#pragma once

#include <string>

#include "xmlvalue.h"

namespace testxml {

template <class R>
std::string ToXml(const R& rec) {
    XmlOutputStream out;
    XmlOpenOutputString(out);
    WriteXml(out, rec);
    return XmlOutputText(out);
}

// Reads `doc` into a copy of `start` (a default record unless given) with
// the record's own reader.
template <class R>
R FromXml(const std::string& doc, R start = R()) {
    XmlInputStream in;
    XmlOpenInputString(in, doc);
    ReadXml(in, start);
    return start;
}

}  // namespace testxml
