// Posting notices to the IM stand-in. One HTTP client per sink, used under the sink's lock (the
// server calls its sink one notice at a time), with short time-outs: a dead IM server costs a
// notice, never the platform server's answers for long.
#include "testservers/platform/NoticeLink.h"

#include "tools/wire/Json.h"

#include <httplib.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

namespace platformserver {

// User 7 in corp 12 gives "7_12", and with the key "k" it gives "7_12#k". An empty key drops the
// "#" as well, so the node never ends in a bare "#".
std::string noticeNode(const Notice& notice, const std::string& appKey)
{
    std::string node = std::to_string(notice.userId) + "_" + std::to_string(notice.corpId);
    return appKey.empty() ? node : node + "#" + appKey;
}

// The checks run before a client exists, so a bad URL fails here and not at the first notice.
// `error` is written without a null check, so callers must pass one.
std::optional<NoticeSink> httpNoticeSink(const std::string& url, const std::string& controlToken,
    const std::string& appKey, std::string* error)
{
    const std::string scheme = "http://";
    const auto slash = url.find('/', scheme.size());
    if (url.compare(0, scheme.size(), scheme) != 0 || slash == std::string::npos
        || url.find(':', scheme.size()) > slash) {
        *error = "the notice URL must be http://HOST:PORT/PATH, not " + url;
        return std::nullopt;
    }
    auto client = std::make_shared<httplib::Client>(url.substr(0, slash));
    // Seconds, then microseconds. The limits apply to each phase separately, so one notice can
    // take longer than two seconds in all.
    client->set_connection_timeout(2, 0);
    client->set_read_timeout(2, 0);
    client->set_write_timeout(2, 0);
    const std::string path = url.substr(slash);
    return NoticeSink([client, path, controlToken, appKey](const Notice& notice) {
        wire::Json body(wire::Json::Object { { "to", noticeNode(notice, appKey) },
            { "kind", "system" }, { "title", notice.title }, { "content", notice.content } });
        auto result = client->Post(path, httplib::Headers { { "X-Control-Token", controlToken } },
            body.dump(), "application/json");
        // `result` is empty when no answer came, for example after a refused connection or a
        // time-out. An answer other than 200 counts as a failure too, even another 2xx. The caller
        // learns nothing of either.
        if (!result || result->status != 200)
            std::fprintf(stderr, "orbalt-platformserver: notice to %s not taken (%s)\n",
                noticeNode(notice, appKey).c_str(),
                result ? std::to_string(result->status).c_str()
                       : httplib::to_string(result.error()).c_str());
    });
}

std::optional<std::string> readControlToken(const std::string& portFile, std::string* error)
{
    // A file that cannot be opened needs no check of its own: the text stays empty, no token is
    // found in it, and the error below names the file.
    std::ifstream in(portFile);
    std::stringstream text;
    text << in.rdbuf();
    auto json = wire::Json::parse(text.str());
    const wire::Json* token = json ? json->find("controlToken") : nullptr;
    if (!token || !token->isString() || token->asString().empty()) {
        *error = "no controlToken in " + portFile;
        return std::nullopt;
    }
    return token->asString();
}

}  // namespace platformserver
