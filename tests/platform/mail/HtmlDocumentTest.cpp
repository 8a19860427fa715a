// The lenient parse under hostile shapes: what it keeps of a tag with very many attributes and
// of one text run longer than the parser's own limit.
#include "platform/mail/internal/HtmlDocument.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace mail::internal {
namespace {

xmlNode* firstElementNamed(xmlNode* node, std::string_view name)
{
    for (; node; node = node->next) {
        if (node->type == XML_ELEMENT_NODE && node->name
            && name == reinterpret_cast<const char*>(node->name))
            return node;
        if (xmlNode* inner = firstElementNamed(node->children, name))
            return inner;
    }
    return nullptr;
}

std::size_t attributeCount(xmlNode* element)
{
    std::size_t count = 0;
    for (xmlAttr* attribute = element->properties; attribute; attribute = attribute->next)
        ++count;
    return count;
}

std::string textOf(xmlNode* element)
{
    xmlChar* text = xmlNodeGetContent(element);
    std::string out = text ? reinterpret_cast<const char*>(text) : "";
    xmlFree(text);
    return out;
}

// The parser checks each attribute of a tag against all those before it, so a tag of n distinct
// attributes costs n² (400 KB of them: 9 s, uncancellable). Past kMaxAttributesPerTag the rest of
// the tag is left out; the tag's end, what follows it and a quoted '>' are read as before.
TEST(HtmlDocumentTest, ATagKeepsAtMostItsBoundOfAttributesAndEverythingAfterIt)
{
    // Quotes the parser never reads as a value's (in a comment, a script, a style) do not hide
    // the tag after them.
    const std::vector<std::string> before = { "", "<!-- <x a=\" -->",
        "<script>var s = '<x a=\"';</script>", "<style>/* <x a=\" */</style>" };
    for (const int count : { 1, kMaxAttributesPerTag, kMaxAttributesPerTag + 1, 20'000 })
        for (const std::string& prefix : before) {
            SCOPED_TRACE(count);
            SCOPED_TRACE(prefix);
            std::string html = prefix + "<div><p";
            for (int i = 0; i < count; ++i)
                html += " a" + std::to_string(i) + "=\"v>" + std::to_string(i) + "\"";
            html += ">after</p><b x=1 y='2'>bold</b></div>\"";
            const std::function<bool()> never = [] { return false; };
            for (const bool stoppable : { false, true }) {
                SCOPED_TRACE(stoppable);
                HtmlDocument doc = stoppable ? std::move(*parseHtmlDocument(html, never))
                                             : parseHtmlDocument(html);
                xmlNode* p = firstElementNamed(htmlRoot(doc), "p");
                ASSERT_TRUE(p);
                EXPECT_EQ(attributeCount(p),
                    static_cast<std::size_t>(std::min(count, kMaxAttributesPerTag)));
                EXPECT_EQ(textOf(p), "after");
                xmlNode* b = firstElementNamed(htmlRoot(doc), "b");
                ASSERT_TRUE(b);
                EXPECT_EQ(attributeCount(b), 2u);
                EXPECT_EQ(textOf(b), "bold");
                // The first attributes as written, '>' of their values included.
                xmlChar* first = xmlGetProp(p, reinterpret_cast<const xmlChar*>("a0"));
                ASSERT_TRUE(first);
                EXPECT_STREQ(reinterpret_cast<const char*>(first), "v>0");
                xmlFree(first);
            }
        }
}

// libxml2 stops the whole document at 10 MB of text in one run; a mail's text of any length
// is read whole, in both forms of the parse.
TEST(HtmlDocumentTest, ATextRunPastTenMegabytesIsReadWhole)
{
    std::string text;
    while (text.size() < 12'000'000)
        text += "0123456789abcdefghijklmnopqrstuvwxyz ";
    text += "THE END";
    const std::string html = "<pre>" + text + "</pre><p>after</p>";
    const std::function<bool()> never = [] { return false; };
    for (const bool stoppable : { false, true }) {
        SCOPED_TRACE(stoppable);
        HtmlDocument doc
            = stoppable ? std::move(*parseHtmlDocument(html, never)) : parseHtmlDocument(html);
        xmlNode* pre = firstElementNamed(htmlRoot(doc), "pre");
        ASSERT_TRUE(pre);
        const std::string read = textOf(pre);
        EXPECT_EQ(read.size(), text.size());
        EXPECT_TRUE(read == text);
        xmlNode* p = firstElementNamed(htmlRoot(doc), "p");
        ASSERT_TRUE(p);
        EXPECT_EQ(textOf(p), "after");
    }
}

}  // namespace
}  // namespace mail::internal
