// The scripted server's thread: blocking I/O with poll time-outs so a test that fails never
// leaves it hanging.
#include "tests/platform/xmpp/ScriptedServer.h"

#include "tests/support/LoopbackSocket.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace xmpptest {
namespace {

constexpr const char* kHeader
    = "<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
      "xmlns:stream='http://etherx.jabber.org/streams' from='orbalt.test' id='s1' version='1.0'>";
constexpr const char* kStartTlsFeatures
    = "<stream:features><starttls xmlns='urn:ietf:params:xml:ns:xmpp-tls'><required/></starttls>"
      "</stream:features>";
constexpr const char* kPlainFeatures
    = "<stream:features><mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>"
      "<mechanism>PLAIN</mechanism></mechanisms></stream:features>";

}  // namespace

ScriptedServer::ScriptedServer(Script script, std::string certFile, std::string keyFile)
    : script_(script)
    , certFile_(std::move(certFile))
    , keyFile_(std::move(keyFile))
{
    listener_ = testsupport::listenOnLoopback(&port_, 4);
    thread_ = std::thread([this] { run(); });
}

ScriptedServer::~ScriptedServer()
{
    stopping_ = true;
    thread_.join();
    ::close(listener_);
}

std::string ScriptedServer::received() const
{
    std::lock_guard lock(mutex_);
    return received_;
}

void ScriptedServer::record(const char* data, std::size_t size)
{
    std::lock_guard lock(mutex_);
    received_.append(data, size);
}

void ScriptedServer::run()
{
    pollfd p { listener_, POLLIN, 0 };
    while (!stopping_ && ::poll(&p, 1, 100) == 0) { }
    if (stopping_)
        return;
    const int fd = ::accept(listener_, nullptr, nullptr);
    if (fd < 0)
        return;
    std::string seen;
    // Reads in the clear until `marker` has been seen (or the client went away).
    auto readUntil = [&](const std::string& marker) {
        char buffer[4096];
        while (seen.find(marker) == std::string::npos && !stopping_) {
            pollfd q { fd, POLLIN, 0 };
            if (::poll(&q, 1, 100) <= 0)
                continue;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return false;
            record(buffer, static_cast<std::size_t>(n));
            seen.append(buffer, static_cast<std::size_t>(n));
        }
        return !stopping_;
    };

    if (readUntil("<stream:stream") && readUntil("'>")) {
        if (script_ == Script::NoStartTls) {
            testsupport::sendAll(fd, std::string(kHeader) + kPlainFeatures);
            readUntil("</stream:stream>");
        } else {
            testsupport::sendAll(fd, std::string(kHeader) + kStartTlsFeatures);
            if (readUntil("<starttls")) {
                std::string proceed = "<proceed xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>";
                if (script_ == Script::InjectAfterProceed)
                    proceed += kPlainFeatures;
                testsupport::sendAll(fd, proceed);
                SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
                SSL_CTX_use_certificate_chain_file(ctx, certFile_.c_str());
                SSL_CTX_use_PrivateKey_file(ctx, keyFile_.c_str(), SSL_FILETYPE_PEM);
                SSL* ssl = SSL_new(ctx);
                SSL_set_fd(ssl, fd);
                if (SSL_accept(ssl) == 1) {
                    handshakeOk_ = true;
                    char buffer[4096];
                    std::string header;
                    bool sentFeatures = false;
                    int n;
                    while (!stopping_ && (n = SSL_read(ssl, buffer, sizeof buffer)) > 0) {
                        record(buffer, static_cast<std::size_t>(n));
                        header.append(buffer, static_cast<std::size_t>(n));
                        if (!sentFeatures && header.find("'>") != std::string::npos) {
                            const std::string reply = std::string(kHeader) + kPlainFeatures;
                            SSL_write(ssl, reply.data(), static_cast<int>(reply.size()));
                            sentFeatures = true;
                        }
                        if (header.find("<auth") != std::string::npos)
                            break;
                    }
                }
                SSL_free(ssl);
                SSL_CTX_free(ctx);
                ERR_clear_error();
            }
        }
    }
    ::close(fd);
}

}  // namespace xmpptest
