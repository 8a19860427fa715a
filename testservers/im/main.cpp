// orbalt-imserver: runs the IM stand-in server as its own process for tests of the app.
// Prints one JSON line {"xmpp":port,"http":port,"domain":"..."} on stdout once it serves, writes
// the same line to --port-file when given, and runs until SIGINT or SIGTERM.
#include "testservers/im/ImServer.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include <unistd.h>

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void onSignal(int)
{
    stopRequested = 1;
}

int usage()
{
    std::cerr << "usage: orbalt-imserver [--domain D] [--tls-cert PEM --tls-key PEM]\n"
                 "                       [--allow-plain] [--seed FILE] [--port-file FILE]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    imserver::Options options;
    std::string portFile;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* v = nullptr;
        if (arg == "--allow-plain") {
            options.requireTls = false;
            continue;
        }
        if (!(v = value()))
            return usage();
        if (arg == "--domain")
            options.domain = v;
        else if (arg == "--tls-cert")
            options.tlsCertFile = v;
        else if (arg == "--tls-key")
            options.tlsKeyFile = v;
        else if (arg == "--seed" || arg == "--state")
            options.seedFile = v;
        else if (arg == "--port-file")
            portFile = v;
        else
            return usage();
    }
    if (options.tlsCertFile.empty() != options.tlsKeyFile.empty())
        return usage();

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGPIPE, SIG_IGN);

    imserver::ImServer server(options);
    std::string error;
    if (!server.start(&error)) {
        std::cerr << "orbalt-imserver: " << error << "\n";
        return 1;
    }
    std::string line = server.portsJson();
    if (!portFile.empty()) {
        // Written whole under a temporary name so a reader never sees half a line.
        std::string tmp = portFile + ".tmp";
        std::ofstream(tmp) << line << "\n";
        std::rename(tmp.c_str(), portFile.c_str());
    }
    std::cout << line << std::endl;
    while (!stopRequested)
        pause();
    server.stop();
    return 0;
}
