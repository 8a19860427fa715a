// The cloud disk's file server: the download and preview addresses that the API's
// corps/<corp>/files/<file> and corps/<corp>/preview_files hand out. Downloads carry ETag,
// Accept-Ranges and Content-Disposition and answer a Range with 206 unless If-Range names
// another version, so clients can pause and resume.
#pragma once

#include "testservers/platform/internal/State.h"

#include <optional>
#include <string>

namespace platformserver::internal {

// GET /download/<corp>/<file>/<version> and GET /preview/<corp>/<file>; nothing for other
// paths. Takes the state's lock itself.
[[nodiscard]] std::optional<Reply> handleCloudPages(State& state, const Request& r);

// A seed's file fixture (relative to the seed file's folder) as a path.
[[nodiscard]] std::string cloudFixturePath(const State& state, const std::string& relative);

// The bytes a file serves: its fixture's, else `size` deterministic bytes of its id.
[[nodiscard]] std::string cloudFileBytes(int64_t fileId, int64_t size, const std::string& fixture);

}  // namespace platformserver::internal
