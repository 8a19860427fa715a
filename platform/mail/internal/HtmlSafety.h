// Checks shared by the sanitiser and the styled-text reader: which addresses a link or a
// picture may keep, and which CSS declarations load nothing.
#pragma once

#include <string>
#include <string_view>

namespace mail::internal {

// The address with blanks and control characters removed and its scheme lower-cased, as a
// browser reads it ("java\tscript:" is "javascript:").
[[nodiscard]] std::string normalizedUrl(std::string_view url);
// http, https and mailto.
[[nodiscard]] bool isAllowedLink(std::string_view url);
// cid: and x-mailcore-image: (parts of the message itself).
[[nodiscard]] bool isInlinePictureUrl(std::string_view url);
// data: pictures in raster formats.
[[nodiscard]] bool isDataPicture(std::string_view url);
// CSS with every declaration that loads or runs something removed: url(), @import, image(),
// image-set(), expression(), behavior, -moz-binding, and anything with escapes or comments that
// could hide those.
[[nodiscard]] std::string safeCss(std::string_view css);

}  // namespace mail::internal
