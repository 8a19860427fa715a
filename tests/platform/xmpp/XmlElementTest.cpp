// The element tree: attribute order, child lookup by name and namespace, text, serialising.
#include "platform/xmpp/XmlElement.h"

#include <gtest/gtest.h>

namespace xmpp {
namespace {

TEST(XmlElementTest, AttributesKeepTheirOrderAndReplaceInPlace)
{
    XmlElement e("iq");
    e.setAttribute("type", "get").setAttribute("id", "1").setAttribute("to", "a@b");
    e.setAttribute("id", "2");
    ASSERT_EQ(e.attributes().size(), 3u);
    EXPECT_EQ(e.attributes()[1], (XmlElement::Attribute { "id", "2" }));
    EXPECT_EQ(e.attribute("missing"), "");
    EXPECT_FALSE(e.attributeIfPresent("missing").has_value());
    EXPECT_EQ(e.attributeIfPresent("to"), "a@b");
    e.removeAttribute("type");
    EXPECT_EQ(e.xmlString(), "<iq id=\"2\" to=\"a@b\"/>");
}

TEST(XmlElementTest, FindsChildrenByNameAndByNamespace)
{
    auto e = XmlElement::parse("<iq xmlns='jabber:client'><query xmlns='urn:a'>x</query>"
                               "<query xmlns='urn:b'><item/><item/></query><error/></iq>");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->child("query")->xmlns(), "urn:a");
    ASSERT_NE(e->child("query", "urn:b"), nullptr);
    EXPECT_EQ(e->child("query", "urn:b")->childrenNamed("item").size(), 2u);
    EXPECT_EQ(e->child("query", "urn:c"), nullptr);
    EXPECT_EQ(e->child("error")->xmlns(), "jabber:client") << "inherits the default namespace";
    EXPECT_EQ(e->child("nothing"), nullptr);

    // An element built with a plain xmlns attribute is found the same way.
    XmlElement built("message");
    built.addChild(XmlElement("request")).setAttribute("xmlns", "urn:xmpp:receipts");
    EXPECT_NE(built.child("request", "urn:xmpp:receipts"), nullptr);
    EXPECT_EQ(built.xmlString(), "<message><request xmlns=\"urn:xmpp:receipts\"/></message>");
}

TEST(XmlElementTest, TextAndWholeSubtreeStringValue)
{
    auto e = XmlElement::parse("<a>one<b>two<c>three</c></b><d>&lt;four&gt;</d></a>");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->text(), "one");
    EXPECT_EQ(e->childText("d"), "<four>");
    EXPECT_EQ(e->stringValue(), "onetwothree<four>");
}

TEST(XmlElementTest, SerialisesEscapedAndParsesBackEqual)
{
    XmlElement message("message", "jabber:client");
    message.setAttribute("to", "a&b\"<'>@x");
    message.addChild(XmlElement("body")).setText("1 < 2 & 3 > \"q\" 'a' 中文 😀\r\n");
    message.addChild(XmlElement("request", "urn:xmpp:receipts"));
    XmlElement& nested = message.addChild(XmlElement("x", "urn:a"));
    nested.addChild(XmlElement("y"));  // inherits urn:a
    const std::string text = message.xmlString();
    EXPECT_EQ(text.find("<y xmlns"), std::string::npos);
    const auto back = XmlElement::parse(text);
    ASSERT_TRUE(back) << text;
    EXPECT_EQ(back->attribute("to"), message.attribute("to"));
    EXPECT_EQ(back->childText("body"), message.childText("body"));
    EXPECT_EQ(back->child("x", "urn:a")->child("y")->xmlns(), "urn:a");
    EXPECT_EQ(back->xmlString(), text);
}

TEST(XmlElementTest, ParseAcceptsADeclarationAndKeepsPrefixedAttributes)
{
    auto e = XmlElement::parse("<?xml version='1.0' encoding='UTF-8'?><m xml:lang='zh'/>");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->attribute("xml:lang"), "zh");
}

}  // namespace
}  // namespace xmpp
