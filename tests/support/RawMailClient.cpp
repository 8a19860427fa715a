/*
 * Talks to a mail server over one blocking loopback socket, plain or TLS, and returns its answers
 * as lines, byte runs or whole replies. fill() does the socket reads: it appends what arrived to
 * buffer_, from whose front readLine() and readBytes() cut, and to transcript_, which keeps it.
 * The IMAP and SMTP readers loop over those two. connect() must come first; once startTls() has
 * set ssl_, send() and fill() go through OpenSSL.
 */
#include "tests/support/RawMailClient.h"

#include "tests/support/LoopbackSocket.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {
namespace {

SSL* asSsl(void* ssl)
{
    return static_cast<SSL*>(ssl);
}

}  // namespace

std::string base64(std::string_view bytes)
{
    // EVP_EncodeBlock writes 4 characters per started group of 3 bytes plus a terminating NUL,
    // which the + 1 makes room for. 5 bytes give 4 * (7 / 3) + 1 = 9; the call returns 8, and the
    // resize drops the NUL.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

RawMailClient::RawMailClient(std::string caFile, std::string tlsHost)
    : caFile_(std::move(caFile))
    , tlsHost_(std::move(tlsHost))
{
}

RawMailClient::~RawMailClient()
{
    close();
}

bool RawMailClient::connect(std::uint16_t port)
{
    close();
    fd_ = connectToLoopback(port);
    closed_ = false;
    return fd_ >= 0;
}

bool RawMailClient::connectTls(std::uint16_t port)
{
    return connect(port) && startTls();
}

bool RawMailClient::startTls()
{
    if (fd_ < 0 || ssl_)
        return false;
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    ctx_ = ctx;
    if (!ctx) {
        tlsError_ = "SSL_CTX_new failed";
        return false;
    }
    // With SSL_VERIFY_PEER a chain that does not lead to caFile_ fails the handshake itself.
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    if (SSL_CTX_load_verify_locations(ctx, caFile_.c_str(), nullptr) != 1) {
        tlsError_ = "cannot load " + caFile_;
        return false;
    }
    SSL* ssl = SSL_new(ctx);
    ssl_ = ssl;
    SSL_set_fd(ssl, fd_);
    // This name lets the server pick a certificate but checks nothing; SSL_set1_host() adds the
    // comparison with the certificate.
    SSL_set_tlsext_host_name(ssl, tlsHost_.c_str());
    SSL_set1_host(ssl, tlsHost_.c_str());
    if (SSL_connect(ssl) != 1) {
        const long verify = SSL_get_verify_result(ssl);
        char text[256];
        ERR_error_string_n(ERR_get_error(), text, sizeof text);
        tlsError_ = std::string(text) + " (verify: " + X509_verify_cert_error_string(verify) + ")";
        SSL_free(ssl);
        ssl_ = nullptr;
        return false;
    }
    return true;
}

void RawMailClient::close()
{
    if (ssl_) {
        SSL_free(asSsl(ssl_));
        ssl_ = nullptr;
    }
    if (ctx_) {
        SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
        ctx_ = nullptr;
    }
    // SSL_set_fd() leaves the descriptor's ownership here, so SSL_free() has not closed it.
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    buffer_.clear();
}

bool RawMailClient::send(std::string_view bytes)
{
    if (fd_ < 0)
        return false;
    if (!ssl_)
        return sendAll(fd_, bytes);
    while (!bytes.empty()) {
        const int n = SSL_write(asSsl(ssl_), bytes.data(), static_cast<int>(bytes.size()));
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Makes one successful read, whatever its size, so callers loop until buffer_ holds enough. They
// share one absolute deadline, so a peer that trickles bytes cannot stretch the wait.
bool RawMailClient::fill(std::chrono::steady_clock::time_point deadline)
{
    char chunk[16384];
    for (;;) {
        if (fd_ < 0 || closed_)
            return false;
        // Bytes OpenSSL has already decrypted no longer show on the socket, so poll() could wait
        // for them in vain.
        if (!(ssl_ && SSL_pending(asSsl(ssl_)) > 0)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            // Also keeps a negative time from poll(), which would take it as no limit.
            if (left.count() <= 0)
                return false;
            pollfd p { fd_, POLLIN, 0 };
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return false;
        }
        const int n = ssl_ ? SSL_read(asSsl(ssl_), chunk, sizeof chunk)
                           : static_cast<int>(::recv(fd_, chunk, sizeof chunk, 0));
        if (n <= 0) {
            if (ssl_ && SSL_get_error(asSsl(ssl_), n) == SSL_ERROR_WANT_READ)
                continue;
            closed_ = true;
            return false;
        }
        buffer_.append(chunk, static_cast<std::size_t>(n));
        transcript_.append(chunk, static_cast<std::size_t>(n));
        return true;
    }
}

std::optional<std::string> RawMailClient::readLine(std::chrono::milliseconds wait)
{
    const auto deadline = std::chrono::steady_clock::now() + wait;
    std::size_t end;
    // A partial line stays in buffer_ on time-out, so a later call can still complete it.
    while ((end = buffer_.find("\r\n")) == std::string::npos)
        if (!fill(deadline))
            return std::nullopt;
    std::string line = buffer_.substr(0, end);
    buffer_.erase(0, end + 2);
    return line;
}

std::optional<std::string> RawMailClient::readBytes(
    std::size_t size, std::chrono::milliseconds wait)
{
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (buffer_.size() < size)
        if (!fill(deadline))
            return std::nullopt;
    std::string bytes = buffer_.substr(0, size);
    buffer_.erase(0, size);
    return bytes;
}

bool RawMailClient::waitForClose(std::chrono::milliseconds wait)
{
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (!closed_ && std::chrono::steady_clock::now() < deadline) {
        // Unread data is dropped here, though transcript_ keeps it; closed_, not the result of
        // fill(), tells a close from a time-out.
        buffer_.clear();
        fill(deadline);
    }
    return closed_;
}

std::optional<std::vector<std::string>> RawMailClient::imapCommand(
    const std::string& tag, const std::string& command, std::chrono::milliseconds wait)
{
    if (!send(tag + " " + command + "\r\n"))
        return std::nullopt;
    return readUntilTagged(tag, wait);
}

std::optional<std::vector<std::string>> RawMailClient::readUntilTagged(
    const std::string& tag, std::chrono::milliseconds wait)
{
    std::vector<std::string> got;
    for (;;) {
        std::optional<std::string> line = readLine(wait);
        if (!line)
            return std::nullopt;
        got.push_back(*line);
        // The space belongs to the comparison: with tag "a1", the line "a10 OK" must not end the
        // answer.
        if (line->compare(0, tag.size() + 1, tag + " ") == 0)
            return got;
        // A literal "{n}" at the end of a line: its bytes follow, whatever they hold.
        if (!line->empty() && line->back() == '}') {
            const std::size_t open = line->rfind('{');
            if (open != std::string::npos) {
                // For "{5}" open is 0 and the size 3, so one character, "5", is cut out; "{}"
                // gives an empty string and is skipped.
                const std::string digits = line->substr(open + 1, line->size() - open - 2);
                if (!digits.empty()
                    && digits.find_first_not_of("0123456789") == std::string::npos) {
                    // Reading by count keeps literal bytes that look like a tagged line from
                    // ending the loop.
                    std::optional<std::string> literal = readBytes(std::stoul(digits), wait);
                    if (!literal)
                        return std::nullopt;
                    got.push_back(*literal);
                }
            }
        }
    }
}

std::optional<std::vector<std::string>> RawMailClient::smtpReply(std::chrono::milliseconds wait)
{
    std::vector<std::string> got;
    for (;;) {
        std::optional<std::string> line = readLine(wait);
        if (!line)
            return std::nullopt;
        got.push_back(*line);
        // "250-SIZE" continues the reply and "250 OK" ends it; the size test guards the index and
        // lets a bare "250" end it too.
        if (line->size() < 4 || (*line)[3] != '-')
            return got;
    }
}

std::optional<std::vector<std::string>> RawMailClient::smtpCommand(
    const std::string& line, std::chrono::milliseconds wait)
{
    if (!send(line + "\r\n"))
        return std::nullopt;
    return smtpReply(wait);
}

}  // namespace testsupport
