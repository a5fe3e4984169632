// Texts of question files read through the XML streams, shared by the
// question-list readers.
#pragma once

#include <string>

#include "xmlstream.h"

namespace xml {

// An attribute's value narrowed to 8-bit text; "" when absent.
std::string AttributeText(const XmlAttributeSet& attributes, const char* name);

// The content of the element whose start tag has been read, up to its end
// tag (not read). Plain character content comes with its references resolved
// (escaped HTML arrives as markup); content holding child elements (HTML
// written as elements) is taken whole, the children written back as markup
// text, so the reader stays in step with the document.
std::string ElementContentText(XmlInputStream& in);

}  // namespace xml
