// Makes a mail's HTML safe to show: libxml2 with the network off and an allow-list of
// elements and attributes. Removes scripts, event attributes, javascript:/vbscript: links,
// style url() and @import, meta refresh, base, frames, objects and forms; remote pictures
// lose their src (alt text kept); links stay for http, https and mailto.
#pragma once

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

}  // namespace mail
