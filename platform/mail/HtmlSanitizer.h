// Makes a mail's HTML safe to show: libxml2 with the network off and an allow-list of
// elements and attributes. Removes scripts, event attributes, javascript:/vbscript: links,
// style url() and @import, meta refresh, base, frames, objects and forms; remote pictures
// lose their src (alt text kept); links stay for http, https and mailto.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mail {

struct SanitizedHtml {
    std::string html;
    // cid: and x-mailcore-image: picture addresses, in document order.
    std::vector<std::string> inlineImageUrls;
};

[[nodiscard]] SanitizedHtml sanitizeHtml(std::string_view html);

// Asked while a long text is cleaned; true gives up. Called on the cleaning thread.
using ShouldStop = std::function<bool()>;
// The same cleaning, asking `shouldStop` as it goes (at each element and comment the parser
// meets, at least every kilobyte of text, and every 64 nodes written): the first true ends it at
// once with nullopt, and nothing more is asked. Time and memory stay linear in the input.
[[nodiscard]] std::optional<SanitizedHtml> sanitizeHtml(
    std::string_view html, const ShouldStop& shouldStop);

}  // namespace mail
