// The client TLS session against an OpenSSL server in memory: which certificates it accepts
// under each trust setting, and that the failure says it was the certificate.
#include "platform/foundation/TlsSession.h"

#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <string>

namespace foundation {
namespace {

std::string certPath(const std::string& name)
{
    return std::string(FOUNDATION_TEST_CERTS) + "/" + name;
}

// A TLS server over memory buffers.
class MemoryServer {
public:
    explicit MemoryServer(const std::string& certificate)
    {
        ctx_ = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate_chain_file(ctx_, certPath(certificate + ".pem").c_str());
        SSL_CTX_use_PrivateKey_file(ctx_, certPath(certificate + ".key").c_str(), SSL_FILETYPE_PEM);
        ssl_ = SSL_new(ctx_);
        in_ = BIO_new(BIO_s_mem());
        out_ = BIO_new(BIO_s_mem());
        // SSL_set_bio hands both buffers over to ssl_, so the destructor frees just the session
        // and the context; freeing in_ or out_ there as well would be a double free.
        SSL_set_bio(ssl_, in_, out_);
        SSL_set_accept_state(ssl_);
    }
    ~MemoryServer()
    {
        SSL_free(ssl_);
        SSL_CTX_free(ctx_);
    }
    MemoryServer(const MemoryServer&) = delete;
    MemoryServer& operator=(const MemoryServer&) = delete;

    // Feeds client bytes, advances, and returns what the server sends back; plain text read is
    // appended to `plain`.
    std::string exchange(const std::string& fromClient, std::string& plain)
    {
        if (!fromClient.empty())
            BIO_write(in_, fromClient.data(), static_cast<int>(fromClient.size()));
        if (!SSL_is_init_finished(ssl_))
            SSL_do_handshake(ssl_);
        // Checked again because the handshake may have finished a moment ago, and the same client
        // bytes can already carry application data after it. SSL_read stops returning a positive
        // count once the memory buffer runs dry, which ends the loop.
        if (SSL_is_init_finished(ssl_)) {
            char buffer[4096];
            int n = 0;
            while ((n = SSL_read(ssl_, buffer, sizeof buffer)) > 0)
                plain.append(buffer, static_cast<std::size_t>(n));
        }
        std::string out;
        char* data = nullptr;
        // The pointer leads into the buffer's own storage, so the bytes are copied out before the
        // reset. Without the reset, the next call would send the same bytes to the client again.
        const long n = BIO_get_mem_data(out_, &data);
        if (n > 0)
            out.assign(data, static_cast<std::size_t>(n));
        (void)BIO_reset(out_);
        return out;
    }

private:
    SSL_CTX* ctx_ = nullptr;
    SSL* ssl_ = nullptr;
    BIO* in_ = nullptr;
    BIO* out_ = nullptr;
};

struct Case {
    const char* name;
    const char* certificate;
    const char* host;
    bool withCaFile;
    TlsSession::Trust trust;
    bool accepted;
};

class TlsSessionTest : public testing::TestWithParam<Case> { };

// Runs the whole handshake in one thread by passing byte strings between the two sides. A refused
// case must both leave the handshake undone and report the certificate as the cause, so a failure
// for another reason doesn't pass.
TEST_P(TlsSessionTest, AcceptsOnlyAChainToTrustedCasThatNamesTheHost)
{
    const Case& c = GetParam();
    MemoryServer server(c.certificate);
    auto created = TlsSession::create(c.host, c.withCaFile ? certPath("ca.pem") : "", c.trust);
    ASSERT_TRUE(created) << created.error().message;
    TlsSession& client = *created.value();
    ASSERT_TRUE(client.start());
    std::string serverPlain;
    std::string clientPlain;
    bool ok = true;
    // One round carries the client's bytes to the server and the answer back. The limit of ten
    // turns a stalled handshake into a failed expectation instead of an endless loop, and a false
    // result from receive ends it early.
    for (int round = 0; round < 10 && ok && !client.isHandshakeDone(); ++round)
        ok = client.receive(server.exchange(client.takeOutgoing(), serverPlain), clientPlain);
    EXPECT_EQ(client.isHandshakeDone(), c.accepted) << client.failure();
    EXPECT_EQ(client.isCertificateFailure(), !c.accepted) << client.failure();
    if (!c.accepted)
        return;
    // With TLS 1.3 the client is done before its last handshake message has been delivered, so
    // this exchange can bring the server both that message and "ping". The server then completes
    // its handshake and reads the text in one call.
    ASSERT_TRUE(client.send("ping"));
    const std::string reply = server.exchange(client.takeOutgoing(), serverPlain);
    EXPECT_EQ(serverPlain, "ping");
}

// Cases come in near pairs so that one setting explains the result: "SystemPlusTestCa" and
// "SystemStoreAloneRefusesTestCa" differ in whether ca.pem is given, and "OtherHost" changes the
// host alone.
INSTANTIATE_TEST_SUITE_P(, TlsSessionTest,
    testing::Values(
        Case { "TestCaByIp", "server", "127.0.0.1", true, TlsSession::Trust::CaFileOrSystem, true },
        Case {
            "TestCaByName", "server", "localhost", true, TlsSession::Trust::CaFileOrSystem, true },
        Case { "TestCaWildcard", "server", "mail.orbalt.test", true,
            TlsSession::Trust::CaFileOrSystem, true },
        Case { "SystemPlusTestCa", "server", "127.0.0.1", true, TlsSession::Trust::SystemAndCaFile,
            true },
        Case { "SystemStoreAloneRefusesTestCa", "server", "127.0.0.1", false,
            TlsSession::Trust::SystemAndCaFile, false },
        Case { "OtherHost", "server", "mail.example.com", true, TlsSession::Trust::SystemAndCaFile,
            false },
        Case { "Expired", "expired", "127.0.0.1", true, TlsSession::Trust::SystemAndCaFile, false },
        Case { "WrongHost", "wronghost", "127.0.0.1", true, TlsSession::Trust::SystemAndCaFile,
            false },
        Case { "UnknownCa", "untrusted", "127.0.0.1", true, TlsSession::Trust::SystemAndCaFile,
            false }),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace foundation
