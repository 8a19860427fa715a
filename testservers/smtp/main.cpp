// orbalt-smtpserver: runs the SMTP stand-in as its own process for scripts/run. Prints one JSON
// line {"tls":port,"starttls":port} on stdout once it serves, writes the same line to
// --port-file when given (mode 0600), and runs until SIGINT or SIGTERM.
#include "testservers/common/SecretFile.h"
#include "testservers/common/StopSignals.h"
#include "testservers/smtp/SmtpServer.h"

#include <charconv>
#include <cstring>
#include <iostream>
#include <string>

namespace {

int usage()
{
    std::cerr << "usage: orbalt-smtpserver --tls-cert PEM --tls-key PEM --passwd-file FILE\n"
                 "                         [--lmtp-port N] [--tls-port N] [--starttls-port N]\n"
                 "                         [--domain D] [--port-file FILE]\n";
    return 2;
}

// Accepts the text only if the whole of it is a number that fits 16 bits: "8025" passes, while
// "80x" stops at the x, "70000" is out of range and an empty string has no digits. Zero passes
// too.
bool parsePort(const char* text, std::uint16_t& out)
{
    const char* end = text + std::strlen(text);
    auto [used, ec] = std::from_chars(text, end, out);
    return ec == std::errc() && used == end;
}

}  // namespace

int main(int argc, char** argv)
{
    smtpserver::Options options;
    std::string portFile;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Each option takes a value, so a name in last place ends in the usage text. A port that
        // does not parse also gets there, by failing its condition and falling through to the
        // final else.
        if (i + 1 >= argc)
            return usage();
        const char* v = argv[++i];
        if (arg == "--tls-cert")
            options.certFile = v;
        else if (arg == "--tls-key")
            options.keyFile = v;
        else if (arg == "--passwd-file")
            options.passwdFile = v;
        else if (arg == "--domain")
            options.domain = v;
        else if (arg == "--port-file")
            portFile = v;
        else if (arg == "--lmtp-port" && parsePort(v, options.lmtpPort))
            continue;
        else if (arg == "--tls-port" && parsePort(v, options.tlsPort))
            continue;
        else if (arg == "--starttls-port" && parsePort(v, options.starttlsPort))
            continue;
        else
            return usage();
    }
    if (options.certFile.empty() || options.keyFile.empty() || options.passwdFile.empty())
        return usage();

    // Constructed before the server, and so destroyed after it.
    testservers::StopSignals stopSignals;

    smtpserver::SmtpServer server(options);
    std::string error;
    if (!server.start(&error)) {
        std::cerr << "orbalt-smtpserver: " << error << "\n";
        return 1;
    }
    // The ports are read back from the server once start() has succeeded.
    const std::string ports = "{\"tls\":" + std::to_string(server.tlsPort())
        + ",\"starttls\":" + std::to_string(server.starttlsPort()) + "}";
    // The file is complete before the line goes to stdout, so a caller that has read the line can
    // open the file at once.
    if (!portFile.empty() && !testservers::writeSecretFile(portFile, ports + "\n", &error)) {
        std::cerr << "orbalt-smtpserver: " << error << "\n";
        return 1;
    }
    // std::endl flushes, which a reader on a pipe needs because the process now blocks in wait().
    std::cout << ports << std::endl;
    stopSignals.wait();
    server.stop();
    return 0;
}
