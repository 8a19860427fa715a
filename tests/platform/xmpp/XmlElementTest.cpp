// The element tree: attribute order, child lookup by name and namespace, text, serialising.
#include "platform/xmpp/XmlElement.h"
#include "platform/xmpp/internal/XmlStreamParser.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace xmpp {
namespace {

// Checks elements built by hand, elements parsed from text, and the way from one form to the other
// and back. Most tests compare the serialised text or single lookups, so a change in attribute
// order, escaping or namespace output shows up here. The last test calls XmlElement::parse many
// times in a row and compares each result with that of a parser used only once, which exposes
// state carried over from one document to the next.
TEST(XmlElementTest, AttributesKeepTheirOrderAndReplaceInPlace)
{
    XmlElement e("iq");
    e.setAttribute("type", "get").setAttribute("id", "1").setAttribute("to", "a@b");
    e.setAttribute("id", "2");
    ASSERT_EQ(e.attributes().size(), 3u);
    EXPECT_EQ(e.attributes()[1], (XmlElement::Attribute { "id", "2" }));
    // attribute gives an empty string for a missing name, so only attributeIfPresent can tell a
    // missing attribute from an empty one.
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
    // Without a namespace the first child of that name wins, here the one in urn:a. The second
    // query is reached only by naming urn:b.
    EXPECT_EQ(e->child("query")->xmlns(), "urn:a");
    ASSERT_NE(e->child("query", "urn:b"), nullptr);
    EXPECT_EQ(e->child("query", "urn:b")->childrenNamed("item").size(), 2u);
    EXPECT_EQ(e->child("query", "urn:c"), nullptr);
    EXPECT_EQ(e->child("error")->xmlns(), "jabber:client") << "inherits the default namespace";
    EXPECT_EQ(e->child("nothing"), nullptr);

    // An element built with a plain xmlns attribute is found the same way.
    XmlElement built("message");
    // addChild returns a reference to the child held by the parent, so the attribute lands in the
    // tree and not on the temporary.
    built.addChild(XmlElement("request")).setAttribute("xmlns", "urn:xmpp:receipts");
    EXPECT_NE(built.child("request", "urn:xmpp:receipts"), nullptr);
    EXPECT_EQ(built.xmlString(), "<message><request xmlns=\"urn:xmpp:receipts\"/></message>");
}

TEST(XmlElementTest, TextAndWholeSubtreeStringValue)
{
    auto e = XmlElement::parse("<a>one<b>two<c>three</c></b><d>&lt;four&gt;</d></a>");
    ASSERT_TRUE(e);
    // text covers the element's own text only, while stringValue below walks the whole subtree in
    // document order: one, two, three, then the unescaped <four>.
    EXPECT_EQ(e->text(), "one");
    EXPECT_EQ(e->childText("d"), "<four>");
    EXPECT_EQ(e->stringValue(), "onetwothree<four>");
}

TEST(XmlElementTest, SerialisesEscapedAndParsesBackEqual)
{
    XmlElement message("message", "jabber:client");
    message.setAttribute("to", "a&b\"<'>@x");
    // The carriage return has to be written as a character reference: an XML parser turns a raw CR
    // LF into a single LF, and the body would then not compare equal after parsing.
    message.addChild(XmlElement("body")).setText("1 < 2 & 3 > \"q\" 'a' 中文 😀\r\n");
    message.addChild(XmlElement("request", "urn:xmpp:receipts"));
    XmlElement& nested = message.addChild(XmlElement("x", "urn:a"));
    nested.addChild(XmlElement("y"));  // inherits urn:a
    const std::string text = message.xmlString();
    // The child y has the same namespace as its parent x, so no xmlns is written for it, and
    // parsing back must still give urn:a.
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

// The document through a parser made for it alone.
std::optional<XmlElement> parsedAlone(const std::string& text)
{
    std::optional<XmlElement> result;
    internal::XmlStreamParser::Handler handler;
    handler.elementParsed = [&](XmlElement&& e) { result = std::move(e); };
    internal::XmlStreamParser parser(std::move(handler), internal::XmlStreamParser::Mode::Document);
    // The handler may already have stored an element when a later part of the text proves bad, so
    // the result counts only if both calls succeed. finish is what catches text that merely stops
    // early, such as "<m".
    if (!parser.feed(text) || !parser.finish())
        return std::nullopt;
    return result;
}

TEST(XmlElementTest, EachDocumentParsesAsIfItWereTheFirst)
{
    // Documents that leave a parser failed, stopped mid-way, switched to another encoding, or
    // holding names; each must then parse as a parser made for it alone parses it.
    const std::vector<std::string> documents = {
        "<message id='1' type='chat'><body>第 1 条 &amp; &lt;b&gt;</body></message>",
        "\xEF\xBB\xBF<m a='1'/>",
        "<?xml version='1.0' encoding='ISO-8859-1'?><m>\xE9</m>",
        "<m>\xE9</m>",
        "<?xml version='1.0' encoding='UTF-16'?><m/>",
        "<!DOCTYPE m><m/>",
        "<?pi x?><m/>",
        "<m>&undefined;</m>",
        "<m><unclosed></m>",
        "<m/><second/>",
        "<m",
        "",
        std::string(70, '<'),
        "<p:m xmlns:p='urn:p' p:a='&#38;x'><p:c/></p:m>",
        "<m><![CDATA[x<y]]><!-- note --></m>",
    };
    // The expected results are computed before the first XmlElement::parse call of this test, each
    // by its own parser, so no earlier document can influence them.
    std::vector<std::optional<XmlElement>> alone;
    for (const std::string& d : documents)
        alone.push_back(parsedAlone(d));
    // Two failed parses compare equal, so without this check the loops would pass even if nothing
    // parsed at all. Index 13 is the document with the prefixed names.
    ASSERT_TRUE(alone[0] && alone[1] && alone[2] && alone[13]);
    for (const std::string& before : documents) {
        // Every ordered pair is tried, including a document after itself: 15 documents give 225
        // pairs.
        for (std::size_t i = 0; i < documents.size(); ++i) {
            SCOPED_TRACE("after " + before + " then " + documents[i]);
            (void)XmlElement::parse(before);
            // The comparison covers failures too: a document that fails alone must also fail here,
            // whatever was parsed before it.
            EXPECT_EQ(XmlElement::parse(documents[i]), alone[i]);
        }
    }
}

}  // namespace
}  // namespace xmpp
