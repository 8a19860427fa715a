// orbalt-imserver: runs the IM stand-in server as its own process for tests of the app.
// Prints one JSON line {"xmpp":port,"http":port,"domain":"..."} on stdout once it serves, writes
// that line with "controlToken" added to --port-file when given (mode 0600, so only the owner
// can drive the server), and runs until SIGINT or SIGTERM.
#include "testservers/im/ImServer.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int usage()
{
    std::cerr << "usage: orbalt-imserver [--domain D] [--tls-cert PEM --tls-key PEM]\n"
                 "                       [--allow-plain] [--seed FILE] [--port-file FILE]\n"
                 "                       [--max-connections N] [--login-timeout-ms N]\n";
    return 2;
}

bool parseCount(const char* text, long long& out)
{
    const char* end = text + std::strlen(text);
    auto [used, ec] = std::from_chars(text, end, out);
    return ec == std::errc() && used == end && out > 0;
}

// Writes `line` to `path` whole: a temporary file made with mode 0600 and O_EXCL in the same
// folder (so nobody else can have opened it), renamed into place, so a reader never sees half
// a line and nobody but the owner reads the token.
bool writePortFile(const std::string& path, const std::string& line, std::string& error)
{
    std::string tmp = path + ".XXXXXX";
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) {
        error = "cannot create " + tmp + ": " + std::strerror(errno);
        return false;
    }
    std::string text = line + "\n";
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    bool ok = done == text.size() && ::fchmod(fd, 0600) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        std::remove(tmp.c_str());
        return false;
    }
    return true;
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
        else if (arg == "--seed" || arg == "--state")
            options.seedFile = v;
        else if (arg == "--port-file")
            portFile = v;
        else
            return usage();
    }
    if (options.tlsCertFile.empty() != options.tlsKeyFile.empty())
        return usage();

    // Blocked before any thread starts, so every thread inherits the mask and only sigwait()
    // below takes the signal: a handler could run on a worker thread and leave main asleep.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    imserver::ImServer server(options);
    std::string error;
    if (!server.start(&error)) {
        std::cerr << "orbalt-imserver: " << error << "\n";
        return 1;
    }
    if (!portFile.empty() && !writePortFile(portFile, server.portsJson(true), error)) {
        std::cerr << "orbalt-imserver: " << error << "\n";
        return 1;
    }
    // The token stays out of stdout, which scripts copy into logs.
    std::cout << server.portsJson() << std::endl;
    int received = 0;
    sigwait(&stopSignals, &received);
    server.stop();
    return 0;
}
