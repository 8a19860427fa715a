// orbalt-platformserver: runs the stand-in platform server until SIGINT or SIGTERM.
//   --seed PATH        JSON fixture (default: tests/fixtures/platform/seed.json of the source tree)
//   --schema PATH      wire schema (default: resources/wire/models.json of the source tree)
//   --port N           port on 127.0.0.1 (default 0: any free port)
//   --port-file PATH   also writes the port there, once listening
//   --tls-cert PATH --tls-key PATH   serve HTTPS
//   --token-lifetime S access token lifetime in seconds (default 3600)
//   --db PATH          SQLite file for the state (default: in memory)
//   --large-corp ID    adds a corp of 50,000 contacts in 500 departments, administered by the
//                      first seeded user
// Prints one JSON line when listening: {"port":N,"scheme":"http","base":"http://127.0.0.1:N/"}.
#include "testservers/platform/PlatformServer.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <pthread.h>
#include <unistd.h>

namespace {

int usage()
{
    std::fprintf(stderr,
        "usage: orbalt-platformserver [--seed PATH] [--schema PATH] [--port N] "
        "[--port-file PATH] [--tls-cert PATH --tls-key PATH] "
        "[--token-lifetime SECONDS] [--db PATH] [--large-corp CORP_ID]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    platformserver::ServerOptions options;
    options.seedPath = std::string(ORBALT_SOURCE_DIR) + "/tests/fixtures/platform/seed.json";
    options.schemaPath = std::string(ORBALT_SOURCE_DIR) + "/resources/wire/models.json";
    std::string portFile;
    long long largeCorp = 0;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (i + 1 >= argc)
            return usage();
        std::string value = argv[++i];
        if (arg == "--seed")
            options.seedPath = value;
        else if (arg == "--schema")
            options.schemaPath = value;
        else if (arg == "--port")
            options.port = std::atoi(value.c_str());
        else if (arg == "--port-file")
            portFile = value;
        else if (arg == "--tls-cert")
            options.tlsCertPath = value;
        else if (arg == "--tls-key")
            options.tlsKeyPath = value;
        else if (arg == "--token-lifetime")
            options.accessTokenLifetimeSeconds = std::atoll(value.c_str());
        else if (arg == "--db")
            options.databasePath = value;
        else if (arg == "--large-corp")
            largeCorp = std::atoll(value.c_str());
        else
            return usage();
    }
    if (options.tlsCertPath.empty() != options.tlsKeyPath.empty())
        return usage();

    // Block the stop signals before any thread starts, so every server thread inherits the
    // mask and the signal can only be taken by sigwait() below; otherwise a worker thread
    // could take it and leave the main thread waiting.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    platformserver::PlatformServer server(options);
    std::string error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "orbalt-platformserver: %s\n", error.c_str());
        return 1;
    }
    if (largeCorp > 0 && !server.generateLargeCorp(largeCorp, 50000, 500, 10001, &error)) {
        std::fprintf(stderr, "orbalt-platformserver: %s\n", error.c_str());
        return 1;
    }
    if (!portFile.empty()) {
        // Written whole under another name first, so a reader never sees half a number.
        std::string temp = portFile + ".tmp";
        std::ofstream(temp) << server.port() << "\n";
        std::rename(temp.c_str(), portFile.c_str());
    }
    std::printf("{\"port\":%d,\"scheme\":\"%s\",\"base\":\"%s\"}\n", server.port(),
        server.isTls() ? "https" : "http", server.baseUrl().c_str());
    std::fflush(stdout);

    int received = 0;
    sigwait(&stopSignals, &received);
    server.stop();
    return 0;
}
