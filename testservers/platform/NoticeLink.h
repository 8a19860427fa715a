// The notice link from the stand-in platform server to the IM stand-in: each notice is posted
// to the IM server's control call (POST /control/notice, kind "system") for the IM account of
// its user and corp. For orbalt-platformserver --notice-url; tests may wire the sink to an
// in-process IM server instead.
#pragma once

#include "testservers/platform/PlatformServer.h"

#include <optional>
#include <string>

namespace platformserver {

// "<userId>_<corpId>", with "#<appKey>" when a key is given: the IM account of the notice.
[[nodiscard]] std::string noticeNode(const Notice& notice, const std::string& appKey);

// A sink that posts every notice to `url` ("http://127.0.0.1:PORT/control/notice") with the
// control token; a notice the IM server does not take is reported on stderr and dropped.
// nullopt, with `error`, for a URL that is not plain http to a host and port.
[[nodiscard]] std::optional<NoticeSink> httpNoticeSink(const std::string& url,
    const std::string& controlToken, const std::string& appKey, std::string* error);

// The "controlToken" of an IM server's port file; nullopt, with `error`, when there is none.
[[nodiscard]] std::optional<std::string> readControlToken(
    const std::string& portFile, std::string* error);

}  // namespace platformserver
