// Which navigations the in-app web page follows. Pages come from untrusted places (chat cards,
// mail links, downloaded files), so only web addresses are followed; a local file is shown in
// place only when its real path lies inside the app's documents folder, and app-install links
// are refused.
//
// Browser mode navigates inside the page; one-page mode shows one page per screen and opens
// every other web address as a new screen.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace webnavigation {

enum class Decision {
    LoadInPlace,
    OpenNewPage,  // refuse here; push a new one-page screen with the request
    Refuse,
};

struct FirstRequest {
    std::string url;
    std::string method = "GET";
};

// The decision for a navigation to `target` of a page whose first request was `first`.
// `documentsDir` is the app's documents folder.
[[nodiscard]] Decision decide(bool browserMode, const FirstRequest& first,
    const std::string& target, const std::string& documentsDir);

// "http" or "https", in any case.
[[nodiscard]] bool isWebAddress(std::string_view url);
// The lower-cased scheme of `url`; empty when it has none.
[[nodiscard]] std::string schemeOf(std::string_view url);
// True for a file: URL (empty or "localhost" host) whose path, with "." and ".." and symbolic
// links resolved, lies inside `folder`.
[[nodiscard]] bool isFileInFolder(std::string_view url, const std::string& folder);
// The percent-decoded path of a local file: URL; nullopt for other URLs or a NUL in the path.
[[nodiscard]] std::optional<std::string> filePathOfURL(std::string_view url);

}  // namespace webnavigation
