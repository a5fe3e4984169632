// The older document form of a question list: a list of texts and a file
// format. Kept so that a stored document can still be read as a question list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "accessors.h"
#include "binio.h"
#include "fieldeq.h"
#include "questionlist.h"

class StringListDocument {
public:
    std::vector<std::string> strings;
    int32_t format = QARN_XML;

    QX_NAMED_ENUM_FIELD(Format, format, FileFormat)
    QX_ENUM_KEY_CONVERTERS(static, FileFormat, FileFormat)

    // Binary form: the tag 0, the texts as a count and length-prefixed
    // strings, the format.
    static constexpr uint8_t kBinaryVersion = 0;
    template <class Self, class Ar>
    static void BinaryFields(Self& self, Ar& ar) {
        ar(self.strings)(self.format);
    }
    QX_BINARY_FORM()
    QX_EQUAL_BY_FIELDS(StringListDocument, strings, format)
};

// A stored document read where a list is expected: a default list with the
// document's format.
void Upgrade(const StringListDocument& doc, QuestionList& list);
