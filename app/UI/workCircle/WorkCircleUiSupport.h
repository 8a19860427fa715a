// Small helpers the work circle's views share: skin pictures and colours, the addresses in a
// moment's text and which of them may be opened, and who a tapped person is. Main thread.
#pragma once

#include "platform/foundation/TextUnits.h"
#include "platform/ui/Color.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class Image;
}

namespace workcircle {

// The current skin's picture of `name` (the plain one when the skin has none).
[[nodiscard]] std::shared_ptr<ui::Image> skinImage(const std::string& name);
// The current skin's colour of `key` ("bgcor6" is the work circle's accent).
[[nodiscard]] ui::Color skinColor(const std::string& key);

// The emoticon table's picture of `token` (the chat's lookup), remembered per token: the feed
// asks for the same few codes thousands of times while it lays out.
[[nodiscard]] std::shared_ptr<ui::Image> emoticonPicture(const std::string& token);

// The web addresses in `shownText` (UTF-16 ranges), found by the feed's address pattern
// ("http(s)://" or "ftp://" hosts, dotted IPv4 addresses, "www." hosts), case-insensitively.
// Runs longer than any address are skipped rather than searched.
[[nodiscard]] std::vector<foundation::TextRange> webAddressRanges(const std::string& shownText);
// The URL a tapped address opens: "http://" in front when it holds no "//"; nullopt for any
// scheme but http and https (ftp, javascript, tel and the like open nothing).
[[nodiscard]] std::optional<std::string> openableAddress(const std::string& address);

// The user id a person is opened by: the contact whose phone is `phone` in the local contacts
// store, else `ownerId` before its "_"; empty when neither names anybody.
[[nodiscard]] std::string bloggerForPhone(const std::string& phone, const std::string& ownerId);

}  // namespace workcircle
