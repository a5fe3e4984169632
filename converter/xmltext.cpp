#include "xmltext.h"

namespace xml {

std::string AttributeText(const XmlAttributeSet& attributes, const char* name) {
    return XmlNarrow(XmlGetAttribute(attributes, std::string(name)));
}

std::string ElementContentText(XmlInputStream& in) {
    std::string text;
    if (XmlNextIsStartTag(in))
        XmlReadMarkupText(in, text);
    else
        XmlReadText(in, text);
    return text;
}

}  // namespace xml
