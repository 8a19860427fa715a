// OpenSSL with memory BIOs so that TLS runs on the stream's queue like everything else.
// Verification: SSL_VERIFY_PEER against the given CA file and/or the system store, host-name or
// IP check through the verify parameters, TLS 1.2 at least.
#include "platform/foundation/TlsSession.h"

#include "platform/foundation/internal/TlsLibrary.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace foundation {

struct TlsSession::Handles {
    SSL_CTX* ctx = nullptr;
    SSL* ssl = nullptr;
    BIO* in = nullptr;  // owned by ssl
    BIO* out = nullptr;  // owned by ssl
    // SSL_free also frees both BIOs once SSL_set_bio has handed them over, so they are not freed
    // here. The null checks let create() return early at any step.
    ~Handles()
    {
        if (ssl)
            SSL_free(ssl);
        if (ctx)
            SSL_CTX_free(ctx);
    }
};

namespace {

Error tlsError(std::string message)
{
    return { kTlsErrorDomain, 1, std::move(message), RetryHint::Never };
}

// Empties this thread's OpenSSL error queue, oldest entry first, so a second call in a row returns
// an empty string.
std::string openSslErrors()
{
    std::string out;
    while (unsigned long e = ERR_get_error()) {
        char buffer[256];
        ERR_error_string_n(e, buffer, sizeof buffer);
        if (!out.empty())
            out += "; ";
        out += buffer;
    }
    return out;
}

bool isIpAddress(const std::string& host)
{
    unsigned char buffer[16];
    return inet_pton(AF_INET, host.c_str(), buffer) == 1
        || inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

}  // namespace

TlsSession::TlsSession()
    : handles_(std::make_unique<Handles>())
{
}
TlsSession::~TlsSession() = default;

Result<std::unique_ptr<TlsSession>> TlsSession::create(
    const std::string& host, const std::string& caFile, Trust trust)
{
    if (!internal::initTlsLibrary())
        return tlsError("OpenSSL did not start");
    std::unique_ptr<TlsSession> session(new TlsSession());
    Handles& h = *session->handles_;
    // Errors left by earlier OpenSSL work on this thread would otherwise appear in the messages
    // below.
    ERR_clear_error();
    h.ctx = SSL_CTX_new(TLS_client_method());
    if (!h.ctx)
        return tlsError("SSL_CTX_new: " + openSslErrors());
    SSL_CTX_set_min_proto_version(h.ctx, TLS1_2_VERSION);
    SSL_CTX_set_verify(h.ctx, SSL_VERIFY_PEER, nullptr);
    bool loaded = true;
    if (caFile.empty() || trust == Trust::SystemAndCaFile)
        loaded = SSL_CTX_set_default_verify_paths(h.ctx) == 1;
    // Skipped when the system store already failed, so the reported errors belong to that first
    // failure.
    if (loaded && !caFile.empty())
        loaded = SSL_CTX_load_verify_locations(h.ctx, caFile.c_str(), nullptr) == 1;
    if (!loaded)
        return tlsError("cannot load trusted CAs: " + openSslErrors());
    h.ssl = SSL_new(h.ctx);
    if (!h.ssl)
        return tlsError("SSL_new: " + openSslErrors());
    X509_VERIFY_PARAM* param = SSL_get0_param(h.ssl);
    // An IP address is matched against the certificate's IP entries, and no server name is sent
    // because that extension carries host names only.
    if (isIpAddress(host)) {
        if (X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) != 1)
            return tlsError("bad IP address for the certificate check");
    } else {
        // "*.example.com" still matches "foo.example.com", but "f*.example.com" no longer does.
        X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        if (SSL_set1_host(h.ssl, host.c_str()) != 1
            || SSL_set_tlsext_host_name(h.ssl, host.c_str()) != 1)
            return tlsError("bad host name for the certificate check");
    }
    h.in = BIO_new(BIO_s_mem());
    h.out = BIO_new(BIO_s_mem());
    // Until SSL_set_bio runs nothing owns the BIOs, so this path frees them itself; BIO_free
    // accepts null.
    if (!h.in || !h.out) {
        BIO_free(h.in);
        BIO_free(h.out);
        return tlsError("BIO_new failed");
    }
    SSL_set_bio(h.ssl, h.in, h.out);
    SSL_set_connect_state(h.ssl);
    return session;
}

// Sets failure_, which then makes every later receive() and send() return false. A failed
// verification replaces the queued error text, giving for example "handshake: certificate: ...".
void TlsSession::recordFailure(const char* what)
{
    std::string detail = openSslErrors();
    const long verify = SSL_get_verify_result(handles_->ssl);
    if (verify != X509_V_OK) {
        certificateFailure_ = true;
        detail = std::string("certificate: ") + X509_verify_cert_error_string(verify);
    }
    failure_ = std::string(what) + (detail.empty() ? "" : ": " + detail);
}

// True means "not failed", not "finished": callers must look at handshakeDone_ as well.
bool TlsSession::advanceHandshake()
{
    // SSL_get_error also consults the thread's error queue, so a stale entry could turn a plain
    // "need more bytes" into a failure.
    ERR_clear_error();
    const int rc = SSL_do_handshake(handles_->ssl);
    if (rc == 1) {
        // SSL_VERIFY_PEER already failed the handshake on a bad chain; this is belt and braces.
        if (SSL_get_verify_result(handles_->ssl) != X509_V_OK
            || !SSL_get0_peer_certificate(handles_->ssl)) {
            recordFailure("handshake");
            return false;
        }
        handshakeDone_ = true;
        return true;
    }
    const int err = SSL_get_error(handles_->ssl, rc);
    if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE)
        return true;
    recordFailure("handshake");
    return false;
}

// With no peer bytes yet, the handshake writes its first message to the out BIO and stops at
// WANT_READ, which counts as success.
bool TlsSession::start()
{
    return advanceHandshake();
}

bool TlsSession::receive(std::string_view cipher, std::string& plain)
{
    if (!failure_.empty())
        return false;
    if (!cipher.empty()
        && BIO_write(handles_->in, cipher.data(), static_cast<int>(cipher.size()))
            != static_cast<int>(cipher.size())) {
        failure_ = "BIO_write failed";
        return false;
    }
    // Three outcomes: a failure has set failure_ and returns false, an unfinished handshake
    // returns true, and a finished one falls through, since the same bytes may already carry
    // application data.
    if (!handshakeDone_ && (!advanceHandshake() || !handshakeDone_))
        return failure_.empty();
    char buffer[16384];
    // One chunk may hold several records, so it reads until OpenSSL wants more input; a partial
    // record waits for the next call.
    for (;;) {
        ERR_clear_error();
        const int n = SSL_read(handles_->ssl, buffer, sizeof buffer);
        if (n > 0) {
            plain.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        const int err = SSL_get_error(handles_->ssl, n);
        if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE)
            return true;
        // An orderly close also ends the session, but text decrypted before it is already in
        // `plain`.
        if (err == SSL_ERROR_ZERO_RETURN) {
            failure_ = "closed by the peer";
            return false;
        }
        recordFailure("read");
        return false;
    }
}

// A call before the handshake is done returns false and leaves failure_ empty. Empty input returns
// true without reaching SSL_write.
bool TlsSession::send(std::string_view plain)
{
    if (!failure_.empty() || !handshakeDone_)
        return false;
    while (!plain.empty()) {
        ERR_clear_error();
        const int n = SSL_write(handles_->ssl, plain.data(), static_cast<int>(plain.size()));
        if (n <= 0) {
            recordFailure("write");
            return false;
        }
        plain.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string TlsSession::takeOutgoing()
{
    std::string out;
    char* data = nullptr;
    // `data` points into the BIO's own buffer, so the bytes are copied before the reset, which
    // keeps them from being handed out twice.
    const long n = BIO_get_mem_data(handles_->out, &data);
    if (n > 0) {
        out.assign(data, static_cast<std::size_t>(n));
        (void)BIO_reset(handles_->out);
    }
    return out;
}

}  // namespace foundation
