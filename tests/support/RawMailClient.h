// A small line-oriented client for the mail peers' own tests and for tests that play a mail
// client by hand: plain TCP, TLS from the first byte or after STARTTLS (verified against the
// test CA and the host name), IMAP commands read up to their tagged answer, SMTP replies read
// up to their last line. It shares nothing with platform/mail, so that a fault there cannot
// hide the same fault here. Blocking, one thread; waits are real time, bounded by `wait`.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

class RawMailClient {
public:
    static constexpr std::chrono::milliseconds kWait { 5000 };

    explicit RawMailClient(std::string caFile, std::string tlsHost = "localhost");
    ~RawMailClient();
    RawMailClient(const RawMailClient&) = delete;
    RawMailClient& operator=(const RawMailClient&) = delete;

    // Plain TCP to 127.0.0.1:`port`.
    [[nodiscard]] bool connect(std::uint16_t port);
    // connect() and startTls() at once: TLS from the first byte.
    [[nodiscard]] bool connectTls(std::uint16_t port);
    // The TLS handshake on the open connection, verifying chain and host; false when it fails
    // (tlsError() says why). Bytes already read in the clear stay unread by TLS.
    [[nodiscard]] bool startTls();
    [[nodiscard]] bool isTls() const { return ssl_ != nullptr; }
    [[nodiscard]] const std::string& tlsError() const { return tlsError_; }
    void close();

    // Writes all of `bytes`; false when the connection is gone.
    bool send(std::string_view bytes);
    // The next line without its CRLF; nothing on time-out or when the peer closed.
    [[nodiscard]] std::optional<std::string> readLine(std::chrono::milliseconds wait = kWait);
    // Exactly `size` bytes (an IMAP literal); nothing on time-out or close.
    [[nodiscard]] std::optional<std::string> readBytes(
        std::size_t size, std::chrono::milliseconds wait = kWait);
    // True once the peer closed the connection (read returned 0 or failed) within `wait`.
    [[nodiscard]] bool waitForClose(std::chrono::milliseconds wait = kWait);

    // IMAP: sends "<tag> <command>\r\n" and returns every line up to and including the tagged
    // one; literals are inlined as they came ("{5}" line, then the bytes).
    [[nodiscard]] std::optional<std::vector<std::string>> imapCommand(
        const std::string& tag, const std::string& command, std::chrono::milliseconds wait = kWait);
    [[nodiscard]] std::optional<std::vector<std::string>> readUntilTagged(
        const std::string& tag, std::chrono::milliseconds wait = kWait);

    // SMTP: one reply, all its lines ("250-..." up to "250 ...").
    [[nodiscard]] std::optional<std::vector<std::string>> smtpReply(
        std::chrono::milliseconds wait = kWait);
    // Sends `line` + CRLF and reads the reply.
    [[nodiscard]] std::optional<std::vector<std::string>> smtpCommand(
        const std::string& line, std::chrono::milliseconds wait = kWait);

    // Everything read from the peer so far, decrypted.
    [[nodiscard]] const std::string& transcript() const { return transcript_; }

private:
    // Reads more into buffer_; false on time-out, close or error.
    bool fill(std::chrono::steady_clock::time_point deadline);

    std::string caFile_;
    std::string tlsHost_;
    int fd_ = -1;
    void* ctx_ = nullptr;  // SSL_CTX
    void* ssl_ = nullptr;  // SSL
    std::string buffer_;
    std::string transcript_;
    std::string tlsError_;
    bool closed_ = false;
};

// Base64 of `bytes` (no line breaks), for AUTH lines.
[[nodiscard]] std::string base64(std::string_view bytes);

}  // namespace testsupport
