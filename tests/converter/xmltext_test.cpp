// Attribute texts of question files as the readers take them.
#include <gtest/gtest.h>

#include <string>

#include "xmlstream.h"
#include "xmltext.h"

namespace {

TEST(AttributeText, FindsTheFirstAttributeOfTheNameWithoutNamespace) {
    XmlAttributeSet attributes;
    attributes.items = {
        {u"urn:x", u"font", u"namespaced"},
        {u"", u"font_size", u"3"},
        {u"", u"font", u"arial"},
        {u"", u"font", u"second"},
        {u"", u"label", u"\u03c0 \u00e9"},
        {u"", u"\u00e9t\u00e9", u"summer"},
    };
    struct Case {
        const char* name;
        std::string text;
    } const cases[] = {
        {"font", "arial"},           // not the namespaced one, not the later one
        {"font_size", "3"},          // a longer name is not its prefix
        {"fon", ""},                 // nor the other way round
        {"FONT", ""},                // names compare exactly
        {"", ""},
        {"label", "&#960; \xe9"},   // narrowed: Latin-1 as bytes, others as references
        {"\xe9t\xe9", "summer"},   // name bytes stand for Latin-1 characters
        {"missing", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(xml::AttributeText(attributes, c.name), c.text) << c.name;
    EXPECT_EQ(xml::AttributeText(XmlAttributeSet(), "font"), "");
}

}  // namespace
