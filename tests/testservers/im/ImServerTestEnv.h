// Shared set-up of the IM stand-in server's self-tests: one server per test binary on loopback
// with the test CA's certificate, fresh user names per test so tests do not see each other.
#pragma once

#include "tests/support/RawXmppClient.h"
#include "testservers/im/ImServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

namespace imserver::testing {

inline constexpr const char* kKey = "appk";
inline constexpr const char* kPassword = "app-password";
inline constexpr const char* kDomain = "orbalt.test";

class ImServerEnv {
public:
    static ImServerEnv& get()
    {
        static ImServerEnv env;
        return env;
    }
    ImServer& server() { return *server_; }
    std::string ca() const { return std::string(IMSERVER_CERT_DIR) + "/ca.pem"; }

    // A new user "name<N>#appk" with a name and a phone number.
    std::string newUser(const std::string& name, const std::string& phone = {})
    {
        std::string node = name + std::to_string(++counter_) + "#" + kKey;
        UserAccount setup { node, kPassword, name + " nick",
            phone.empty() ? "1380000" + std::to_string(counter_) : phone, name + "@mail.test" };
        EXPECT_TRUE(server_->addUser(setup));
        return node;
    }
    // Logs in on a new raw client; sends initial presence unless told not to.
    std::unique_ptr<testsupport::RawXmppClient> connect(
        const std::string& node, bool withPresence = true)
    {
        auto c = std::make_unique<testsupport::RawXmppClient>(ca());
        EXPECT_TRUE(c->connect(server_->xmppPort()));
        EXPECT_TRUE(c->login(node, kPassword)) << node;
        if (withPresence)
            c->presence();
        return c;
    }
    std::string bare(const std::string& node) const { return node + "@" + kDomain; }
    std::string full(const std::string& node) const { return bare(node) + "/Smack"; }
    int next() { return ++counter_; }

private:
    ImServerEnv()
    {
        Options o;
        o.domain = kDomain;
        o.tlsCertFile = std::string(IMSERVER_CERT_DIR) + "/server.pem";
        o.tlsKeyFile = std::string(IMSERVER_CERT_DIR) + "/server.key";
        server_ = std::make_unique<ImServer>(o);
        std::string error;
        if (!server_->start(&error))
            ADD_FAILURE() << "server did not start: " << error;
    }
    std::unique_ptr<ImServer> server_;
    std::atomic<int> counter_ { 0 };
};

// Milliseconds of a server guid.
inline long long guidMillis(const std::string& guid)
{
    return (std::stoll(guid) >> 18) + 1361753741828LL;
}

}  // namespace imserver::testing
