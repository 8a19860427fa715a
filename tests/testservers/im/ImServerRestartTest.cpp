// A restart of the stand-in's XMPP side: streams end, the port stays, what the server keeps
// stays.
#include "tests/testservers/im/ImServerTestEnv.h"

namespace imserver::testing {
namespace {

TEST(ImServerRestartTest, EndsEveryStreamAndKeepsPortAndStore)
{
    ImServerEnv& env = ImServerEnv::get();
    Options o;
    o.domain = kDomain;
    o.tlsCertFile = std::string(IMSERVER_CERT_DIR) + "/server.pem";
    o.tlsKeyFile = std::string(IMSERVER_CERT_DIR) + "/server.key";
    ImServer server(o);
    std::string error;
    ASSERT_TRUE(server.start(&error)) << error;
    const std::string a = "restart_a#appk";
    const std::string b = "restart_b#appk";
    ASSERT_TRUE(server.addUser({ a, kPassword, "A", "13800000001", "" }));
    ASSERT_TRUE(server.addUser({ b, kPassword, "B", "13800000002", "" }));

    testsupport::RawXmppClient client(env.ca());
    ASSERT_TRUE(client.connect(server.xmppPort()));
    ASSERT_TRUE(client.login(a, kPassword));
    client.presence();
    client.send("<message to='" + b + "@" + kDomain
        + "/Smack' type='chat' id='k1'><body>kept"
          "</body></message>");
    ASSERT_TRUE(client.waitFor([](const testsupport::XmlNode& n) { return n.name == "message"; }));
    ASSERT_EQ(server.offlineCount(b), 1);

    const std::uint16_t port = server.xmppPort();
    ASSERT_TRUE(server.restartXmpp(&error)) << error;
    EXPECT_EQ(server.xmppPort(), port);
    EXPECT_FALSE(server.isOnline(a));
    // The old stream has ended: nothing more comes on it.
    EXPECT_FALSE(client.next(std::chrono::milliseconds(500)));
    EXPECT_EQ(server.offlineCount(b), 1);

    testsupport::RawXmppClient again(env.ca());
    ASSERT_TRUE(again.connect(port));
    ASSERT_TRUE(again.login(b, kPassword));
    again.presence();
    auto stored = again.waitFor([](const testsupport::XmlNode& n) { return n.name == "message"; });
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->attr("id"), "k1");
    server.stop();
    EXPECT_FALSE(server.restartXmpp(&error));
}

}  // namespace
}  // namespace imserver::testing
