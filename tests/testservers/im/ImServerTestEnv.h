// Shared set-up of the IM stand-in server's self-tests: one server per test binary on loopback
// with the test CA's certificate, fresh user names per test so tests do not see each other.
#pragma once

#include "tests/support/EndOfTests.h"
#include "tests/support/RawXmppClient.h"
#include "testservers/im/ImServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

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
        // Its threads end before main returns, not in the exit handlers.
        testsupport::atEndOfTests([server = server_.get()] { server->stop(); });
    }
    std::unique_ptr<ImServer> server_;
    std::atomic<int> counter_ { 0 };
};

// One line per stanza for failure messages: name, id, from, type and first child.
inline std::string describe(const std::vector<testsupport::XmlNode>& stanzas)
{
    std::string out;
    for (const auto& n : stanzas) {
        out += "<" + n.name + " id='" + n.attr("id") + "' from='" + n.attr("from") + "' type='"
            + n.attr("type") + "'>";
        if (!n.children.empty())
            out += " <" + n.children.front().name + " xmlns='" + n.children.front().ns + "'>";
        out += "\n";
    }
    return out;
}

// Passes when nothing reached `receiver` before its barrier. The `senders` complete their own
// round trips first, so whatever their earlier sends made the server route to `receiver` is
// queued there before the receiver's barrier is answered.
inline ::testing::AssertionResult nothingArrivesBeforeBarrier(testsupport::RawXmppClient& receiver,
    std::initializer_list<testsupport::RawXmppClient*> senders = {})
{
    for (auto* sender : senders)
        if (!sender->roundTrip())
            return ::testing::AssertionFailure() << "a sender's barrier got no answer";
    auto before = receiver.takeBeforeBarrier();
    if (!before)
        return ::testing::AssertionFailure() << "the barrier got no answer";
    if (!before->empty())
        return ::testing::AssertionFailure() << "arrived before the barrier:\n"
                                             << describe(*before);
    return ::testing::AssertionSuccess();
}

// Milliseconds of a server guid.
inline long long guidMillis(const std::string& guid)
{
    return (std::stoll(guid) >> 18) + 1361753741828LL;
}

}  // namespace imserver::testing
