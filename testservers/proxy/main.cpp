// faultproxy_server TARGET_HOST TARGET_PORT [LISTEN_PORT]: runs a pass-through fault proxy on
// 127.0.0.1 and reads commands from stdin, one per line: pass, blackhole, split, cut,
// delay SECONDS, reject on|off, quit.
#include "testservers/proxy/FaultProxy.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

// Starts one proxy from the arguments and turns each input line into a call on it, while the
// proxy's own thread moves the traffic. `quit` or the end of input leaves the loop, and the
// proxy's destructor then stops the worker and closes the connections.
int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s TARGET_HOST TARGET_PORT [LISTEN_PORT]\n", argv[0]);
        return 2;
    }
    faultproxy::FaultProxy proxy(argv[1], static_cast<std::uint16_t>(std::atoi(argv[2])));
    if (!proxy.start(argc > 3 ? static_cast<std::uint16_t>(std::atoi(argv[3])) : 0)) {
        std::perror("listen");
        return 1;
    }
    std::printf("listening on 127.0.0.1:%u\n", proxy.port());
    // Standard output to a pipe is buffered in full, so a script waiting for the port would not
    // see the line without this flush.
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string command;
        in >> command;
        if (command == "pass") {
            proxy.setMode(faultproxy::Mode::Pass);
        } else if (command == "blackhole") {
            proxy.setMode(faultproxy::Mode::BlackHole);
        } else if (command == "split") {
            proxy.setMode(faultproxy::Mode::SplitBytes);
        } else if (command == "cut") {
            proxy.cutAll();
        } else if (command == "delay") {
            // A missing or unreadable number leaves 0, which turns the delay off.
            double seconds = 0;
            in >> seconds;
            proxy.setDelay(seconds);
        } else if (command == "reject") {
            std::string on;
            in >> on;
            // Any word other than `on`, or none, switches rejecting off.
            proxy.setRejectNew(on == "on");
        } else if (command == "quit") {
            break;
        } else if (!command.empty()) {
            std::fprintf(stderr, "unknown command: %s\n", command.c_str());
        }
    }
    return 0;
}
