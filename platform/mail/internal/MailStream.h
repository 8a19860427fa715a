// One connection to a mail server, handed to libetpan as a stream of its own driver: a socket,
// TLS through foundation::TlsSession (chain and host checked inside the handshake), a wake pipe
// so another thread can cancel a blocked connect, read or write, and an inactivity time-out per
// command on foundation::Clock. One session thread drives it; cancel() and interruptWait() are
// safe from any thread. Protocol lines go to the debug log (tag "mail") and to the session's
// logger, credential lines never.
#pragma once

#include "platform/foundation/Clock.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/TlsSession.h"
#include "platform/mail/ImapSession.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

struct _mailstream;

namespace mail::internal {

enum class Protocol { Imap, Smtp };

// Why the stream stopped; decides the error code a session reports.
enum class StreamFailure {
    None,
    Connect,  // resolve or connect failed
    Certificate,  // chain, dates or name of the peer's certificate
    Tls,  // other TLS failure
    Closed,  // the peer closed or reset the connection
    Cancelled,  // the session was destroyed or disconnected
    TimedOut,  // no byte moved for the time-out
    Malformed,  // a response nested parentheses too deep, announced too large a literal or
                // carried a response code libetpan cannot read where it stands
};

// Parentheses deeper than this in one server response (outside quoted strings and literals)
// stop the stream before libetpan's recursive parser sees them.
inline constexpr int kMaxResponseNesting = 100;
// libetpan allocates a literal's announced size before reading it; larger ones stop the stream.
// Whole messages over 64 MB are not parsed anyway, and parts come in chunks.
inline constexpr std::uint64_t kMaxLiteralBytes = 128ull * 1024 * 1024;

class MailStream : public std::enable_shared_from_this<MailStream> {
public:
    struct Options {
        std::string host;
        int port = 0;
        std::string caFile;  // trusted beside the system store
        Protocol protocol = Protocol::Imap;
        double timeoutSeconds = 30;
        ConnectionLogger logger;
        // A connected socket to use instead of dialling host:port, in the clear (the fuzzer
        // feeds server answers through it). The stream owns it.
        int adoptedSocket = -1;
    };

    [[nodiscard]] static std::shared_ptr<MailStream> create(Options options);
    ~MailStream();
    MailStream(const MailStream&) = delete;
    MailStream& operator=(const MailStream&) = delete;

    // Connects the socket; with `tls`, also runs the handshake. False with failure() set.
    [[nodiscard]] bool connect(bool tls);
    // Switches an open plain connection to TLS (after the server's STARTTLS go-ahead). Refused
    // when the server sent anything past the go-ahead (`libetpanBuffered` counts what libetpan
    // already read ahead).
    [[nodiscard]] bool startTls(std::size_t libetpanBuffered);
    // A libetpan stream over this connection; the stream holds a reference until it is freed.
    [[nodiscard]] _mailstream* makeLibetpanStream();

    // Time-out for one command: armed before it, disarmed after. A byte read or written
    // restarts the count.
    void beginCommand();
    void endCommand();

    // IDLE: waits until the server sends something (true) or interruptWait() / cancel() /
    // the peer closing (false).
    [[nodiscard]] bool waitReadable();
    void interruptWait();
    // Makes every blocked and later call fail with Cancelled. Any thread.
    void cancel();

    [[nodiscard]] StreamFailure failure() const { return failure_.load(); }
    [[nodiscard]] std::string failureText() const;
    [[nodiscard]] bool isTls() const { return tls_ != nullptr; }
    // Read from the socket but not yet handed to libetpan.
    [[nodiscard]] bool hasBufferedInput() const { return plainOffset_ < plain_.size(); }
    [[nodiscard]] std::uint64_t bytesRead() const { return bytesRead_.load(); }

    // Driver entry points (called by libetpan on the session thread).
    long read(void* buffer, std::size_t size);
    long write(const void* buffer, std::size_t size);
    void closeSocket();
    [[nodiscard]] int fd() const { return fd_; }

private:
    explicit MailStream(Options options);
    enum class Wait { Ready, Woken, Failed };
    Wait waitFor(short events);
    bool writeRaw(std::string_view bytes);
    bool fillPlain();
    void fail(StreamFailure failure, std::string text);
    bool checkNesting(std::string_view plain);
    bool checkPermanentFlags(char c);
    bool checkGreetingCode(char c);
    void logBytes(bool sent, std::string_view bytes);
    void logLine(bool sent, std::string line, bool truncated);
    void onTimer(std::uint64_t generation);
    void markActivity();
    void markActivity(double at);

    Options options_;
    int fd_ = -1;
    int wake_[2] = { -1, -1 };
    std::unique_ptr<foundation::TlsSession> tls_;
    std::string plain_;  // read and decrypted, not yet handed to libetpan
    std::size_t plainOffset_ = 0;

    std::atomic<StreamFailure> failure_ { StreamFailure::None };
    mutable std::mutex mutex_;  // failureText_, timer state
    std::string failureText_;
    std::atomic<bool> cancelled_ { false };
    std::atomic<bool> interrupted_ { false };
    std::atomic<double> lastActivity_ { 0 };  // Clock monotonic time of the last byte moved
    std::atomic<std::uint64_t> bytesRead_ { 0 };
    // The clock the stream was made under: a timer is cancelled on the clock that armed it,
    // even when another has been installed since (tests swap clocks between cases).
    std::shared_ptr<foundation::Clock> clock_;
    std::uint64_t timerGeneration_ = 0;
    std::uint64_t timerID_ = 0;

    // Response nesting, across reads.
    enum class Scan { Normal, Quoted, QuotedEscape, LiteralCount, LiteralCr, LiteralLf, Literal };
    Scan scan_ = Scan::Normal;
    int depth_ = 0;
    std::uint64_t literalLeft_ = 0;
    // "[PERMANENTFLAGS (" and its first flag, across reads.
    enum class Perm { None, Name, Space, Open, First, Backslash };
    Perm perm_ = Perm::None;
    std::size_t permMatched_ = 0;
    // The greeting's line, and the name of a response code in it.
    bool greeting_ = true;
    bool inGreetingCode_ = false;
    std::string greetingCode_;

    // Logging: a line buffer per direction, and whether credentials are being exchanged.
    std::string sentLine_;
    std::string receivedLine_;
    bool sentTruncated_ = false;
    bool receivedTruncated_ = false;
    bool authInProgress_ = false;
};

}  // namespace mail::internal
