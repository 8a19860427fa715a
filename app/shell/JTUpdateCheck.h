// What the platform's versions answer offers: versions compared numerically, component by
// component with missing components read as 0, so only a strictly greater server version is an
// update; and the download address, opened only when it is a plain http(s) URL. Pure functions,
// any thread.
#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The numbers of a dotted version ("3.2.9" → 3, 2, 9; "3" → 3). nullopt for an empty text, an
// empty component ("3..1", "3.") or a component that is not all ASCII digits or too big.
[[nodiscard]] std::optional<std::vector<std::uint64_t>> parseDottedVersion(std::string_view text);

// <0, 0, >0 as `a` is older than, the same as or newer than `b`; a missing component counts
// as 0 (3.2 == 3.2.0).
[[nodiscard]] int compareDottedVersions(
    const std::vector<std::uint64_t>& a, const std::vector<std::uint64_t>& b);

struct JTUpdateOffer {
    std::string version;  // the server's "version" as sent
    std::string message;  // the alert's message
    std::string fileUrl;  // "" when the answer has none
};

// The offer in a versions answer for an app of `appVersion`; nullopt when the answer is no
// dictionary, either version does not parse, or the server's version is not greater.
[[nodiscard]] std::optional<JTUpdateOffer> updateOfferFrom(
    const foundation::Value& answer, std::string_view appVersion);

// True for an absolute http or https URL with a host and no blanks or control characters: the
// only kind of download address the app hands to the system.
[[nodiscard]] bool isOpenableDownloadUrl(std::string_view url);
