// Texts of question files read through the XML streams, shared by the
// question-list readers.
#pragma once

#include <string>

#include "xmlstream.h"

namespace xml {

// An element's name narrowed to 8-bit text and upper-cased, the form in which
// the readers compare names.
std::string UpperName(const XmlString& name);

// An attribute's value narrowed to 8-bit text; "" when absent.
std::string AttributeText(const XmlAttributeSet& attributes, const char* name);

// The content of the element whose start tag has been read, up to its end
// tag (not read). Plain character content comes with its references resolved
// (escaped HTML arrives as markup); content holding child elements (HTML
// written as elements) is taken whole, the children written back as markup
// text, so the reader stays in step with the document.
std::string ElementContentText(XmlInputStream& in);

// Skips what is left of the element whose start tag has been read, children
// included, and reads its end tag; false when that end tag did not come.
bool FinishElement(XmlInputStream& in);

}  // namespace xml
