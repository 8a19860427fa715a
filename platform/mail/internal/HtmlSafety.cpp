/*
 * Judges addresses and CSS by plain text matching, without parsing either. The address checks each
 * normalise a copy of their argument first, so they take it raw and return only a verdict. The CSS
 * filter works apart from them and returns the text that is left.
 */
#include "platform/mail/internal/HtmlSafety.h"

#include "platform/mail/internal/Charset.h"

#include <array>

namespace mail::internal {

std::string normalizedUrl(std::string_view url)
{
    std::string out;
    out.reserve(url.size());
    for (char c : url) {
        // Where char is signed, UTF-8 bytes would compare below 0x20 and be dropped.
        auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F)
            continue;
        out += c;
    }
    if (auto colon = out.find(':'); colon != std::string::npos)
        for (std::size_t i = 0; i < colon; ++i)
            out[i]
                = static_cast<char>(out[i] >= 'A' && out[i] <= 'Z' ? out[i] - 'A' + 'a' : out[i]);
    return out;
}

bool isAllowedLink(std::string_view url)
{
    std::string normal = normalizedUrl(url);
    return normal.starts_with("http://") || normal.starts_with("https://")
        || normal.starts_with("mailto:");
}

bool isInlinePictureUrl(std::string_view url)
{
    std::string normal = normalizedUrl(url);
    return normal.starts_with("cid:") || normal.starts_with("x-mailcore-image:");
}

bool isDataPicture(std::string_view url)
{
    // The media type follows the colon, where normalizedUrl() keeps the case; 32 characters cover
    // the longest prefix below, 15.
    std::string normal = lowerAscii(normalizedUrl(url).substr(0, 32));
    for (std::string_view type : { "data:image/png", "data:image/gif", "data:image/jpeg",
             "data:image/jpg", "data:image/webp" })
        if (normal.starts_with(type))
            return true;
    return false;
}

std::string safeCss(std::string_view css)
{
    // image() and image-set() take a plain string as a picture's address.
    static constexpr std::array<std::string_view, 9> kForbidden = { "url(", "@import",
        "expression(", "behavior", "-moz-binding", "javascript:", "image(", "image-set", "\\" };
    std::string out;
    out.reserve(css.size());
    std::size_t start = 0;
    auto flush = [&](std::size_t end, char separator) {
        std::string_view piece = css.substr(start, end - start);
        std::string lower = lowerAscii(piece);
        bool bad = lower.find("/*") != std::string::npos;
        for (std::string_view word : kForbidden)
            bad = bad || lower.find(word) != std::string::npos;
        if (!bad)
            out.append(piece);
        // Kept even when its piece is dropped, so braces still pair up:
        // "color:red;background:url(x);margin:0" gives "color:red;;margin:0".
        if (separator)
            out += separator;
        start = end + 1;
    };
    for (std::size_t i = 0; i < css.size(); ++i) {
        char c = css[i];
        if (c == ';' || c == '{' || c == '}')
            flush(i, c);
    }
    // The last piece has no separator after it, so 0 adds none.
    flush(css.size(), 0);
    return out;
}

}  // namespace mail::internal
