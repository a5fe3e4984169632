#include "xmltext.h"

#include "strutil.h"

namespace xml {

namespace {
// Whether an attribute name equals the 8-bit name, each byte standing for
// the character of the same number.
bool SameName(const XmlString& attributeName, const char* name) {
    std::size_t i = 0;
    for (; name[i] != '\0'; ++i)
        if (i == attributeName.size() || attributeName[i] != static_cast<unsigned char>(name[i]))
            return false;
    return i == attributeName.size();
}
}  // namespace

std::string UpperName(const XmlString& name) { return ToUpperCopy(XmlNarrow(name)); }

std::string AttributeText(const XmlAttributeSet& attributes, const char* name) {
    // The name is compared in place rather than widened to a new string for
    // every look-up; the first attribute of that name without a namespace
    // counts, as XmlGetAttribute finds it.
    for (const XmlAttribute& attribute : attributes.items)
        if (attribute.ns.empty() && SameName(attribute.name, name)) return XmlNarrow(attribute.value);
    return std::string();
}

std::string ElementContentText(XmlInputStream& in) {
    std::string text;
    if (XmlNextIsStartTag(in))
        XmlReadMarkupText(in, text);
    else
        XmlReadText(in, text);
    return text;
}

bool FinishElement(XmlInputStream& in) {
    XmlSkipContent(in);
    return XmlSkipEndTag(in);
}

}  // namespace xml
