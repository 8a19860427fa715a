#include "platform/mail/internal/HtmlDocument.h"

#include <libxml/HTMLparser.h>

#include <climits>

namespace mail::internal {

HtmlDocument parseHtmlDocument(std::string_view html, bool noImplied, bool onlyRead)
{
    if (html.size() > static_cast<std::size_t>(INT_MAX))
        html = html.substr(0, INT_MAX);
    int options = HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_RECOVER;
    if (noImplied)
        options |= HTML_PARSE_NOIMPLIED;
    if (onlyRead)
        options |= HTML_PARSE_COMPACT | HTML_PARSE_NODEFDTD;
    return HtmlDocument(
        htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "UTF-8", options));
}

}  // namespace mail::internal
