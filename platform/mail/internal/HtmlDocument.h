// The one lenient HTML parse of the mail layer (the sanitiser, the styled-text reader and the
// renderings): libxml2's HTML parser reading UTF-8, recovering, never reaching the network and
// printing nothing.
#pragma once

#include <libxml/tree.h>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace mail::internal {

struct HtmlDocumentFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using HtmlDocument = std::unique_ptr<xmlDoc, HtmlDocumentFree>;

// The attributes a start tag keeps; the rest of the tag is left out (the parser's duplicate
// check costs the square of a tag's attributes). Time and memory of a parse stay linear.
inline constexpr int kMaxAttributesPerTag = 128;

// nullptr when nothing could be read. Text past 2 GB is cut (the parser takes an int length);
// `noImplied` keeps the parser from adding the html and body elements it would imply. A tree
// that is `onlyRead` (walked, never changed or written out) is made with fewer allocations:
// short texts kept in their nodes, no default document type.
[[nodiscard]] HtmlDocument parseHtmlDocument(
    std::string_view html, bool noImplied = false, bool onlyRead = false);
// The same parse, asking `shouldStop` as it goes (at each element and comment, and at least every
// kilobyte of text): the first true ends it at once, with nullopt, and nothing more is asked.
// An empty `shouldStop` is never asked.
[[nodiscard]] std::optional<HtmlDocument> parseHtmlDocument(std::string_view html,
    const std::function<bool()>& shouldStop, bool noImplied = false, bool onlyRead = false);

// The document's root element, or nullptr.
[[nodiscard]] inline xmlNode* htmlRoot(const HtmlDocument& doc)
{
    return doc ? xmlDocGetRootElement(doc.get()) : nullptr;
}

}  // namespace mail::internal
