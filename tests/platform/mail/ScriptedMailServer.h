// A one-connection IMAP or SMTP server on loopback that follows a small script, for the TLS,
// injection, hostile-response and time-out cases: TLS from the first byte or STARTTLS (offered
// or not, refused, or with a response injected after the go-ahead), a chosen certificate, and
// every byte the client sent recorded (decrypted after TLS).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace mailtest {

class ScriptedMailServer {
public:
    enum class Protocol { Imap, Smtp };
    enum class StartTls { NotOffered, Refused, Accepted, AcceptedWithInjection };

    struct Config {
        Protocol protocol = Protocol::Imap;
        bool tlsFromStart = true;
        StartTls startTls = StartTls::Accepted;  // when not TLS from the start
        std::string certFile;
        std::string keyFile;
        std::string password = "secret-pw";
        // IMAP: untagged lines answered to FETCH and UID FETCH, before the tagged OK.
        std::string fetchResponse;
        // From the first command of this name on ("SELECT", "DATA"), read and never answer.
        std::string silentFrom;
        // SMTP replies.
        std::string mailReply = "250 2.1.0 ok";
        std::string rcptReply = "250 2.1.5 ok";
        std::string dataReply = "250 2.0.0 queued";
    };

    explicit ScriptedMailServer(Config config);
    ~ScriptedMailServer();
    ScriptedMailServer(const ScriptedMailServer&) = delete;
    ScriptedMailServer& operator=(const ScriptedMailServer&) = delete;

    [[nodiscard]] std::uint16_t port() const { return port_; }
    // Everything the client sent so far; in the clear, then decrypted.
    [[nodiscard]] std::string received() const;
    // What the client sent before TLS started (all of it when TLS never started).
    [[nodiscard]] std::string receivedInClear() const;
    [[nodiscard]] bool tlsEstablished() const { return tlsUp_.load(); }
    // SMTP: the message data of the last DATA, dot-unstuffed.
    [[nodiscard]] std::string lastData() const;

private:
    struct Connection;
    void run();
    void serveImap(Connection& c);
    void serveSmtp(Connection& c);

    Config config_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<bool> stopping_ { false };
    std::atomic<bool> tlsUp_ { false };
    std::atomic<int> clientFd_ { -1 };
    mutable std::mutex mutex_;
    std::string received_;
    std::string clear_;
    std::string lastData_;
};

}  // namespace mailtest
