// orbalt-platformserver: runs the stand-in platform server until SIGINT or SIGTERM.
//   --seed PATH        JSON fixture (default: tests/fixtures/platform/seed.json of the source tree)
//   --schema PATH      wire schema (default: resources/wire/models.json of the source tree)
//   --port N           port on 127.0.0.1 (default 0: any free port)
//   --port-file PATH   once listening, writes {"port":N,"controlToken":"T"} there (mode 0600)
//   --tls-cert PATH --tls-key PATH   serve HTTPS
//   --token-lifetime S access token lifetime in seconds (default 3600)
//   --db PATH          SQLite file for the state (default: in memory)
//   --large-corp ID    adds a corp of 50,000 contacts in 500 departments, administered by the
//                      first seeded user
//   --notice-url URL   posts membership notices to the IM stand-in's control call there
//                      (http://127.0.0.1:PORT/control/notice), with the control token of
//   --notice-token-file PATH  the IM stand-in's port file, to the IM account "<uid>_<corp>"
//   --notice-app-key KEY      followed by "#KEY" when given
// Prints one JSON line when listening: {"port":N,"scheme":"http","base":"http://127.0.0.1:N/"}.
// The line holds no secret: the control token is in the port file only, which other users of
// the machine cannot read.
#include "testservers/common/SecretFile.h"
#include "testservers/common/StopSignals.h"
#include "testservers/platform/NoticeLink.h"
#include "testservers/platform/PlatformServer.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int usage()
{
    std::fprintf(stderr,
        "usage: orbalt-platformserver [--seed PATH] [--schema PATH] [--port N] "
        "[--port-file PATH] [--tls-cert PATH --tls-key PATH] "
        "[--token-lifetime SECONDS] [--db PATH] [--large-corp CORP_ID] "
        "[--notice-url URL --notice-token-file PATH [--notice-app-key KEY]]\n");
    return 2;
}

// A whole decimal number in [minimum, maximum], or nothing.
std::optional<int64_t> number(std::string_view text, int64_t minimum, int64_t maximum)
{
    int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < minimum
        || value > maximum)
        return std::nullopt;
    return value;
}

}  // namespace

int main(int argc, char** argv)
{
    platformserver::ServerOptions options;
    options.seedPath = std::string(ORBALT_SOURCE_DIR) + "/tests/fixtures/platform/seed.json";
    options.schemaPath = std::string(ORBALT_SOURCE_DIR) + "/resources/wire/models.json";
    std::string portFile;
    int64_t largeCorp = 0;
    std::string noticeUrl;
    std::string noticeTokenFile;
    std::string noticeAppKey;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (i + 1 >= argc)
            return usage();
        std::string value = argv[++i];
        if (arg == "--seed") {
            options.seedPath = value;
        } else if (arg == "--schema") {
            options.schemaPath = value;
        } else if (arg == "--port") {
            auto port = number(value, 0, 65535);
            if (!port)
                return usage();
            options.port = int(*port);
        } else if (arg == "--port-file") {
            portFile = value;
        } else if (arg == "--tls-cert") {
            options.tlsCertPath = value;
        } else if (arg == "--tls-key") {
            options.tlsKeyPath = value;
        } else if (arg == "--token-lifetime") {
            auto seconds = number(value, 1, int64_t(10) * 365 * 24 * 3600);
            if (!seconds)
                return usage();
            options.accessTokenLifetimeSeconds = *seconds;
        } else if (arg == "--db") {
            options.databasePath = value;
        } else if (arg == "--large-corp") {
            auto corp = number(value, 1, int64_t(1) << 53);
            if (!corp)
                return usage();
            largeCorp = *corp;
        } else if (arg == "--notice-url") {
            noticeUrl = value;
        } else if (arg == "--notice-token-file") {
            noticeTokenFile = value;
        } else if (arg == "--notice-app-key") {
            noticeAppKey = value;
        } else {
            return usage();
        }
    }
    if (options.tlsCertPath.empty() != options.tlsKeyPath.empty())
        return usage();
    if (noticeUrl.empty() != noticeTokenFile.empty())
        return usage();

    testservers::StopSignals stopSignals;

    platformserver::PlatformServer server(options);
    std::string error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "orbalt-platformserver: %s\n", error.c_str());
        return 1;
    }
    if (!noticeUrl.empty()) {
        auto token = platformserver::readControlToken(noticeTokenFile, &error);
        auto sink = token ? platformserver::httpNoticeSink(noticeUrl, *token, noticeAppKey, &error)
                          : std::nullopt;
        if (!sink) {
            std::fprintf(stderr, "orbalt-platformserver: %s\n", error.c_str());
            return 1;
        }
        server.setNoticeSink(std::move(*sink));
    }
    if (largeCorp > 0 && !server.generateLargeCorp(largeCorp, 50000, 500, 10001, &error)) {
        std::fprintf(stderr, "orbalt-platformserver: %s\n", error.c_str());
        return 1;
    }
    if (!portFile.empty()) {
        std::string line = "{\"port\":" + std::to_string(server.port()) + ",\"controlToken\":\""
            + server.controlToken() + "\"}\n";
        if (!testservers::writeSecretFile(portFile, line, &error)) {
            std::fprintf(stderr, "orbalt-platformserver: %s\n", error.c_str());
            return 1;
        }
    }
    std::printf("{\"port\":%d,\"scheme\":\"%s\",\"base\":\"%s\"}\n", server.port(),
        server.isTls() ? "https" : "http", server.baseUrl().c_str());
    std::fflush(stdout);

    stopSignals.wait();
    server.stop();
    return 0;
}
