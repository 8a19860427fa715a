// orbalt-imserver: runs the IM stand-in server as its own process for tests of the app.
// Prints one JSON line {"xmpp":port,"http":port,"domain":"..."} on stdout once it serves, writes
// that line with "controlToken" added to --port-file when given (mode 0600, so only the owner
// can drive the server), and runs until SIGINT or SIGTERM.
#include "testservers/common/SecretFile.h"
#include "testservers/common/StopSignals.h"
#include "testservers/im/ImServer.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

int usage()
{
    std::cerr << "usage: orbalt-imserver [--domain D] [--tls-cert PEM --tls-key PEM]\n"
                 "                       [--allow-plain] [--seed FILE] [--state FILE] [--port-file "
                 "FILE]\n"
                 "                       [--max-connections N] [--login-timeout-ms N]\n";
    return 2;
}

bool parseCount(const char* text, long long& out)
{
    const char* end = text + std::strlen(text);
    auto [used, ec] = std::from_chars(text, end, out);
    return ec == std::errc() && used == end && out > 0;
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
        long long count = 0;
        if (arg == "--domain")
            options.domain = v;
        else if (arg == "--max-connections" && parseCount(v, count))
            options.maxXmppConnections = static_cast<int>(std::min<long long>(count, 1 << 20));
        else if (arg == "--login-timeout-ms" && parseCount(v, count))
            options.loginTimeout = std::chrono::milliseconds(count);
        else if (arg == "--tls-cert")
            options.tlsCertFile = v;
        else if (arg == "--tls-key")
            options.tlsKeyFile = v;
        else if (arg == "--seed")
            options.seedFile = v;
        else if (arg == "--state")
            options.stateFile = v;
        else if (arg == "--port-file")
            portFile = v;
        else
            return usage();
    }
    if (options.tlsCertFile.empty() != options.tlsKeyFile.empty())
        return usage();

    testservers::StopSignals stopSignals;

    imserver::ImServer server(options);
    std::string error;
    if (!server.start(&error)) {
        std::cerr << "orbalt-imserver: " << error << "\n";
        return 1;
    }
    if (!portFile.empty()
        && !testservers::writeSecretFile(portFile, server.portsJson(true) + "\n", &error)) {
        std::cerr << "orbalt-imserver: " << error << "\n";
        return 1;
    }
    // The token stays out of stdout, which scripts copy into logs.
    std::cout << server.portsJson() << std::endl;
    stopSignals.wait();
    server.stop();
    return 0;
}
