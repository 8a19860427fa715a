// A one-connection server that follows a script, for the TLS matrix, injection and
// hostile-server tests of the protocol clients: it waits for what the client must send, answers
// with exact bytes (several responses in one write when a step holds them), switches to TLS
// with a chosen certificate at a chosen point (or from the first byte), and records every byte
// the client sent, in the clear and decrypted. Protocol-neutral: ScriptedMailServer.h holds the
// IMAP and SMTP scripts.
//
// The script runs on a thread of the peer's own from the first accepted connection; later
// connections are not accepted. Every read waits at most `stepTimeout` (real time), so a test
// that fails never leaves the thread hanging; the destructor stops it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

struct ScriptStep {
    enum class Kind {
        Expect,  // read until `bytes` arrives; the line it is on gives "{tag}"
        Send,  // write `bytes` in one write, "{tag}" replaced by the last expected line's tag
        StartTls,  // server side of the TLS handshake with the peer's certificate
        Close,  // close the connection now
        Hold,  // read and record until the client closes (or the peer stops), answering nothing
    };
    Kind kind;
    std::string bytes;

    static ScriptStep expect(std::string marker) { return { Kind::Expect, std::move(marker) }; }
    static ScriptStep send(std::string bytes) { return { Kind::Send, std::move(bytes) }; }
    static ScriptStep startTls() { return { Kind::StartTls, {} }; }
    static ScriptStep close() { return { Kind::Close, {} }; }
    static ScriptStep hold() { return { Kind::Hold, {} }; }
};

class ScriptedPeer {
public:
    struct Settings {
        std::vector<ScriptStep> script;
        std::string certFile;  // PEM chain and key for StartTls and tlsFromStart
        std::string keyFile;
        bool tlsFromStart = false;  // handshake before the first step
        std::chrono::milliseconds stepTimeout { 10000 };
    };

    explicit ScriptedPeer(Settings settings);
    ~ScriptedPeer();
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    [[nodiscard]] std::uint16_t port() const { return port_; }

    // Every byte the client sent so far: what came in the clear, then what TLS decrypted.
    [[nodiscard]] std::string received() const;
    // Only what came before the handshake (all of it when TLS never started).
    [[nodiscard]] std::string receivedInClear() const;
    [[nodiscard]] bool handshakeSucceeded() const { return handshakeOk_; }
    // Steps done so far; the script's size once it ran to its end.
    [[nodiscard]] std::size_t stepsDone() const { return stepsDone_; }
    // Waits (real time) until the script ended (ran out, failed a step or the client left);
    // true when every step was done.
    [[nodiscard]] bool waitUntilFinished(std::chrono::milliseconds wait);
    // Why the script stopped early, empty when it did not.
    [[nodiscard]] std::string failure() const;

private:
    void run();
    void runScript(int fd);
    void finish(std::string why);

    Settings settings_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<bool> stopping_ { false };
    std::atomic<bool> handshakeOk_ { false };
    std::atomic<std::size_t> stepsDone_ { 0 };
    mutable std::mutex mutex_;
    std::condition_variable finishedChanged_;
    bool finished_ = false;
    std::string failure_;
    std::string clear_;
    std::string decrypted_;
};

}  // namespace testsupport
