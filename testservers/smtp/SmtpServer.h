// The SMTP stand-in for the mail tests and scripts/run: a submission server on 127.0.0.1 with a
// port that speaks TLS from the first byte and one that starts in the clear and offers STARTTLS.
// EHLO offers AUTH (PLAIN, LOGIN, CRAM-MD5, XOAUTH2) only inside TLS; users and passwords come
// from a Dovecot-style passwd-file, read again at every AUTH. Every transaction is recorded
// (envelope, DATA bytes, the AUTH mechanism and identity of its connection), refusals can be
// scripted, and accepted mail is handed to Dovecot over LMTP before the final 250, so a test
// that got its 250 finds the message in the mailbox.
// Thread-safe: connections run on threads of their own; tests call the rest from any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace smtpserver {

struct Options {
    std::string certFile;  // PEM server certificate (chain) and key, for both ports
    std::string keyFile;
    // Lines "user@domain:{PLAIN}password::::::" (or "user@domain:password"); others ignored.
    std::string passwdFile;
    std::string domain = "orbalt.test";  // the greeting's host name
    std::uint16_t tlsPort = 0;  // 0: a free port
    std::uint16_t starttlsPort = 0;
    // Dovecot's LMTP port on 127.0.0.1; 0 keeps accepted mail only in the record.
    std::uint16_t lmtpPort = 0;
    std::size_t maxMessageBytes = 64u << 20;
    // A connection idle this long is closed (real time).
    std::chrono::milliseconds idleTimeout { 60000 };
};

// Where a scripted 421 answers instead of the normal reply, after which the server closes.
enum class Step {
    Greeting,
    Ehlo,
    StartTls,
    Auth,
    MailFrom,
    RcptTo,
    Data,  // the DATA command
    DataEnd,  // the final "."
};

struct Transaction {
    bool tls = false;  // inside TLS (from the first byte or after STARTTLS)
    std::string authMechanism;  // "PLAIN", "LOGIN", "CRAM-MD5", "XOAUTH2"
    std::string authIdentity;  // the user the AUTH exchange named and proved
    std::string mailFrom;  // the address inside MAIL FROM:<...>
    std::vector<std::string> recipients;  // accepted RCPT TO addresses, in order
    std::vector<std::string> refusedRecipients;  // refused ones, in order
    std::string data;  // the message, dot-stuffing removed, CRLF line ends
    int reply = 0;  // the final reply code: 250 accepted, 421, 550, 552...
    // LMTP: recipients Dovecot took, and its words when a step failed.
    std::vector<std::string> delivered;
    std::string deliveryError;
};

// One connection as a whole, for tests of what happened before any transaction.
struct ConnectionRecord {
    bool tls = false;
    bool startedTls = false;  // STARTTLS succeeded on this connection
    std::string ehlo;  // the name the client gave in EHLO or HELO
    std::vector<std::string> authAttempts;  // mechanisms tried, in order
    std::string authMechanism;  // of the attempt that succeeded
    std::string authIdentity;
    std::vector<std::string> commands;  // verbs received in order ("EHLO", "AUTH", "MAIL"...)
};

class SmtpServer {
public:
    explicit SmtpServer(Options options);
    ~SmtpServer();  // stop()
    SmtpServer(const SmtpServer&) = delete;
    SmtpServer& operator=(const SmtpServer&) = delete;

    // Loads the certificate and listens on both ports. False with `error` set. Once only.
    [[nodiscard]] bool start(std::string* error);
    // Closes both ports and every connection, and joins their threads. Idempotent.
    void stop();
    [[nodiscard]] std::uint16_t tlsPort() const;
    [[nodiscard]] std::uint16_t starttlsPort() const;

    // Script ----
    // RCPT TO this address is answered "550 5.1.1".
    void refuseRecipient(const std::string& address);
    // MAIL FROM this address is answered "550 5.7.1" (sender not allowed for the user).
    void refuseSender(const std::string& address);
    // The server answers "421 4.3.2" at `step` and closes; nothing stops it again.
    void failAt(std::optional<Step> step);
    // XOAUTH2 with this bearer token proves `user` (the whole address); empty removes it.
    void setOAuthToken(const std::string& user, const std::string& token);
    // Forgets the script; records stay.
    void clearScript();

    // Records ----
    // Transactions that reached a final reply (or were cut at DATA), oldest first.
    [[nodiscard]] std::vector<Transaction> transactions() const;
    // Connections accepted so far, the open ones as they stand.
    [[nodiscard]] std::vector<ConnectionRecord> connections() const;
    // Waits (real time) until at least `count` transactions were recorded.
    [[nodiscard]] bool waitForTransactions(std::size_t count, std::chrono::milliseconds wait) const;
    void clearRecords();

    // What the connections share (internal/State.h); opaque outside the server.
    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace smtpserver
