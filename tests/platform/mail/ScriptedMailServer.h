// An IMAP or SMTP server on loopback that follows a small script, for the TLS,
// injection, hostile-response and time-out cases: TLS from the first byte or STARTTLS (offered
// or not, refused, or with a response injected after the go-ahead), a chosen certificate, and
// every byte the client sent recorded (decrypted after TLS). Connections are served one after
// another; faults (a cut after some bytes, a cut on a command) hit the first one only, so a
// client that reconnects finds a working server. IMAP commands are held to RFC 3501's grammar
// as a strict server holds them: a blank after the last argument, or an argument the command
// does not take, is answered BAD.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mailtest {

// Why a strict IMAP server refuses `line` (a command without its CRLF, each literal as its
// "{n}" marker), or "" when it takes it.
[[nodiscard]] std::string imapCommandFault(const std::string& line);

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
        std::string imapGreeting = "* OK scripted IMAP ready\r\n";
        // IMAP: untagged lines answered to FETCH and UID FETCH, before the tagged status.
        std::string fetchResponse;
        std::string fetchStatus = "OK fetched";
        // From the first command of this name on ("SELECT", "DATA"), read and never answer.
        std::string silentFrom;
        // IMAP: the content of part "2" of UID 3, served in the pieces asked for
        // (BODY.PEEK[2]<offset.length>); a BODYSTRUCTURE request gets `structureResponse`.
        std::string partData;
        std::string structureResponse;
        // First connection only: close after sending this many bytes of FETCH answers (0: never),
        // or on receiving this command (before answering it).
        std::size_t cutFetchAfterBytes = 0;
        std::string cutOnCommand;
        // IMAP, first connection only: every SELECT answered with this status instead ("NO …"
        // tagged; "BYE …" untagged, after which the connection closes).
        std::string selectRefusal;
        // With selectRefusal: every connection is refused, not only the first.
        bool selectRefusedOnEveryLogin = false;
        // IMAP: whole sections served to BODY.PEEK[section] of any UID, by section ("1.2").
        std::map<std::string, std::string> sections;
        // IMAP: sent right after the IDLE continuation ("* 4 EXISTS\r\n"); empty: wait for DONE.
        std::string idleEvent;
        // IMAP: false answers CAPABILITY with a bare OK, listing nothing.
        bool listCapabilities = true;
        // IMAP: the UIDVALIDITY a SELECT names; empty names none.
        std::string selectUidValidity = "7";
        // IMAP: whether UIDPLUS is offered, and the UIDs UID SEARCH answers ("2 3").
        bool uidplus = true;
        // IMAP: more capabilities offered after login (" XLIST SPECIAL-USE"), and untagged
        // lines answered to a command by its name ("LIST", "XLIST", "SELECT" after its own,
        // "CAPABILITY" instead of its own) before the tagged OK.
        std::string extraCapabilities;
        std::map<std::string, std::string> untagged;
        std::string searchResult;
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
    // IMAP: the command lines answered BAD, in order (literals as their "{n}" markers).
    [[nodiscard]] std::vector<std::string> refused() const;
    // SMTP: the message data of the last DATA, dot-unstuffed.
    [[nodiscard]] std::string lastData() const;
    [[nodiscard]] int connections() const { return connections_.load(); }
    // Bytes of FETCH answers sent, over all connections.
    [[nodiscard]] std::size_t fetchBytesSent() const { return fetchBytes_.load(); }

private:
    struct Connection;
    void run();
    void serveImap(Connection& c, bool first);
    void serveSmtp(Connection& c, bool first);

    Config config_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<bool> stopping_ { false };
    std::atomic<bool> tlsUp_ { false };
    std::atomic<int> clientFd_ { -1 };
    std::atomic<int> connections_ { 0 };
    std::atomic<std::size_t> fetchBytes_ { 0 };
    mutable std::mutex mutex_;
    std::string received_;
    std::string clear_;
    std::string lastData_;
    std::vector<std::string> refused_;
};

}  // namespace mailtest
