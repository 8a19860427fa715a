// The client side of TLS over memory buffers: cipher bytes in from the socket, plain bytes out
// to the parser, plain bytes in from the stream, cipher bytes out to the socket. The peer's
// certificate must chain to the trusted CAs and name the host (or IP address) connected to.
// One thread at a time (the stream's queue, or a mail session's thread).
#pragma once

#include "platform/foundation/Error.h"

#include <memory>
#include <string>
#include <string_view>

namespace foundation {

inline constexpr const char* kTlsErrorDomain = "tls";

class TlsSession {
public:
    // Which CAs a chain may end in.
    enum class Trust {
        CaFileOrSystem,  // `caFile` alone when given, else the system store
        SystemAndCaFile,  // the system store, plus `caFile` when given
    };
    // Failures carry kTlsErrorDomain.
    [[nodiscard]] static Result<std::unique_ptr<TlsSession>> create(
        const std::string& host, const std::string& caFile, Trust trust = Trust::CaFileOrSystem);
    ~TlsSession();
    TlsSession(const TlsSession&) = delete;
    TlsSession& operator=(const TlsSession&) = delete;

    // Starts the handshake; the first flight is in takeOutgoing().
    [[nodiscard]] bool start();
    // Takes cipher bytes from the peer; plain text that results is appended to `plain`.
    // False when the handshake or the record layer failed (see failure()).
    [[nodiscard]] bool receive(std::string_view cipher, std::string& plain);
    // Encrypts `plain`; the records are in takeOutgoing(). False on failure.
    [[nodiscard]] bool send(std::string_view plain);
    // Cipher bytes waiting for the socket.
    [[nodiscard]] std::string takeOutgoing();

    [[nodiscard]] bool isHandshakeDone() const { return handshakeDone_; }
    [[nodiscard]] const std::string& failure() const { return failure_; }
    // True when the failure was the peer's certificate (chain, dates or name).
    [[nodiscard]] bool isCertificateFailure() const { return certificateFailure_; }

private:
    TlsSession();
    bool advanceHandshake();
    void recordFailure(const char* what);

    struct Handles;
    std::unique_ptr<Handles> handles_;
    bool handshakeDone_ = false;
    std::string failure_;
    bool certificateFailure_ = false;
};

}  // namespace foundation
