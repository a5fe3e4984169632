// The binary form of the question list and its older document form.
#include "questionlist.h"
#include "stringlistdocument.h"

void QuestionList::FromStringListDocument(const StringListDocument& doc, QuestionList& list) {
    list.format = doc.format;
    list.defaultTime = 0;
}

void QuestionList::ToStringListDocument(const QuestionList& list, StringListDocument& doc) {
    doc.format = list.format;
}

void Upgrade(const StringListDocument& doc, QuestionList& list) {
    QuestionList::FromStringListDocument(doc, list);
}

QX_BINARY_FORM_DEFINE(QuestionList)
