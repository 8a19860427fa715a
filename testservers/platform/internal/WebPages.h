// The web site's pages the app opens in its web view (frequently asked questions, privacy, the
// operator's business hall), as small static Chinese pages, so that a run against the stand-in
// never reaches out for them.
#pragma once

#include "testservers/platform/internal/State.h"

#include <optional>
#include <string_view>

namespace platformserver::internal {

// The page at `path` (a GET), or nothing when the stand-in has no page there.
[[nodiscard]] std::optional<Reply> webPage(std::string_view path);

}  // namespace platformserver::internal
