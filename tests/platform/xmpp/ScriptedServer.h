// A one-connection XMPP server on a raw socket that follows a script, for the TLS refusal
// tests: it offers STARTTLS or not, may inject plaintext after <proceed/>, serves a chosen
// certificate, and records every byte the client sent (plaintext, and decrypted after TLS).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace xmpptest {

class ScriptedServer {
public:
    enum class Script {
        StartTls,  // STARTTLS, then PLAIN offered over TLS
        NoStartTls,  // PLAIN offered in the clear
        InjectAfterProceed,  // <proceed/> and fake features in the same segment
    };

    ScriptedServer(Script script, std::string certFile, std::string keyFile);
    ~ScriptedServer();

    [[nodiscard]] std::uint16_t port() const { return port_; }
    // Everything the client sent so far.
    [[nodiscard]] std::string received() const;
    [[nodiscard]] bool handshakeSucceeded() const { return handshakeOk_.load(); }

private:
    void run();
    void record(const char* data, std::size_t size);

    Script script_;
    std::string certFile_;
    std::string keyFile_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<bool> stopping_ { false };
    std::atomic<bool> handshakeOk_ { false };
    mutable std::mutex mutex_;
    std::string received_;
};

}  // namespace xmpptest
