// A restart of the stand-in's XMPP side: streams end, the port stays, what the server keeps
// stays. And a stop and start with a state file: the next server goes on where this one ended.
#include "tests/testservers/im/ImServerTestEnv.h"

#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <stdlib.h>
#include <sys/stat.h>

namespace imserver::testing {
namespace {

// The server here is the test's own, because a restart ends every stream and would cut off other
// tests on the shared one. The environment only lends the CA for the clients. User b never logs in
// before the restart, so the message from a has to wait in the server, and its id k1 shows
// afterwards that it is the same message.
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
    // b has no stream, so a message coming back to a is the server's answer to the send. Checking
    // the offline count without this wait would race with the server's handling of the stanza.
    ASSERT_TRUE(client.waitFor([](const testsupport::XmlNode& n) { return n.name == "message"; }));
    ASSERT_EQ(server.offlineCount(b), 1);

    const std::uint16_t port = server.xmppPort();
    ASSERT_TRUE(server.restartXmpp(&error)) << error;
    EXPECT_EQ(server.xmppPort(), port);
    // The client has not closed anything itself, so a can only be offline because the server ended
    // the stream.
    EXPECT_FALSE(server.isOnline(a));
    // The old stream has ended: nothing more comes on it.
    EXPECT_FALSE(client.next(std::chrono::milliseconds(500)));
    EXPECT_EQ(server.offlineCount(b), 1);

    testsupport::RawXmppClient again(env.ca());
    ASSERT_TRUE(again.connect(port));
    ASSERT_TRUE(again.login(b, kPassword));
    again.presence();
    // The message arrives only now, on b's first login, and over a connection made to the port
    // noted before the restart.
    auto stored = again.waitFor([](const testsupport::XmlNode& n) { return n.name == "message"; });
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->attr("id"), "k1");
    server.stop();
    // A restart needs a running server: after stop() it reports failure instead of starting one.
    EXPECT_FALSE(server.restartXmpp(&error));
}

class StateFileTest : public ::testing::Test {
protected:
    // mkdtemp replaces the six X characters in place, so templ holds the real directory name only
    // after the call. Each test gets its own directory and so never meets the state of another.
    void SetUp() override
    {
        std::string templ = (std::filesystem::temp_directory_path() / "imstate-XXXXXX").string();
        ASSERT_TRUE(::mkdtemp(templ.data()));
        dir_ = templ;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Each call names the same state file, which is how two servers built one after the other in a
    // test come to share their state.
    Options options() const
    {
        Options o;
        o.domain = kDomain;
        o.tlsCertFile = std::string(IMSERVER_CERT_DIR) + "/server.pem";
        o.tlsKeyFile = std::string(IMSERVER_CERT_DIR) + "/server.key";
        o.stateFile = (dir_ / "state.json").string();
        return o;
    }
    // Gives the body whatever the HTTP status is, and an empty string when no response came at
    // all. An empty history is "[]", so the two can be told apart.
    static std::string page(ImServer& server, const std::string& path, const std::string& body)
    {
        httplib::Client http("127.0.0.1", server.httpPort());
        auto res = http.Post(path, body, "application/json");
        return res ? res->body : "";
    }
    // A file that cannot be opened reads as an empty string, in which no password would be found
    // either; the caller therefore checks with stat first that the file exists.
    static std::string read(const std::filesystem::path& path)
    {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::filesystem::path dir_;
};

TEST_F(StateFileTest, TheNextServerHasTheAccountsGroupsHistoryAndWhatWaits)
{
    const std::string a = "state_a#appk";
    const std::string b = "state_b#appk";
    std::string firstGuid;
    {
        // The block ends the first server and its client before the second server is built on the
        // same file. Only firstGuid, declared outside, is carried over.
        ImServer server(options());
        std::string error;
        ASSERT_TRUE(server.start(&error)) << error;
        ASSERT_TRUE(server.addUser({ a, kPassword, "A", "13800000001", "" }));
        ASSERT_TRUE(server.addUser({ b, "b-secret", "B", "13800000002", "" }));
        ASSERT_TRUE(server.addGroup({ "7001", kKey, "组", a, { b }, {} }));
        testsupport::RawXmppClient client(std::string(IMSERVER_CERT_DIR) + "/ca.pem");
        ASSERT_TRUE(client.connect(server.xmppPort()));
        ASSERT_TRUE(client.login(a, kPassword));
        client.presence();
        client.send("<message to='" + b + "@" + kDomain
            + "/Smack' type='chat' id='w1'><body>等你</body></message>");
        auto receipt = client.waitFor([](const testsupport::XmlNode& n) {
            return n.name == "message" && n.child("received", "urn:xmpp:receipts");
        });
        ASSERT_TRUE(receipt);
        firstGuid = receipt->child("received", "urn:xmpp:receipts")->attr("guid");
        ASSERT_EQ(server.offlineCount(b), 1);
        server.stop();
    }
    const auto file = dir_ / "state.json";
    struct stat st { };
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask drops the file type bits, leaving the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "it holds password hashes";
    const std::string text = read(file);
    // b has a password of its own so that it can be searched for here and used for the login
    // below.
    EXPECT_EQ(text.find("b-secret"), std::string::npos) << "passwords are kept as hashes";

    ImServer again(options());
    std::string error;
    ASSERT_TRUE(again.start(&error)) << error;
    EXPECT_EQ(again.offlineCount(b), 1);
    // The history of the conversation, as the history service pages it.
    auto rows = page(again, "/hms/manage/selectchat",
        "{\"from\":\"" + b + "\",\"to\":\"" + a + "\",\"limit\":5,\"direction\":1}");
    EXPECT_NE(rows.find("等你"), std::string::npos) << rows;
    // A member of the kept group may read its history; a stranger may not.
    EXPECT_EQ(page(again, "/hms/manage/selectgroup",
                  "{\"from\":\"" + b + "\",\"group\":\"7001#appk\",\"limit\":5,\"direction\":1}"),
        "[]");
    // The waiting message comes at b's login, with b's kept password.
    testsupport::RawXmppClient bob(std::string(IMSERVER_CERT_DIR) + "/ca.pem");
    // options() sets no port, so the new server is asked for its own.
    ASSERT_TRUE(bob.connect(again.xmppPort()));
    ASSERT_TRUE(bob.login(b, "b-secret"));
    bob.presence();
    // Asking for a body keeps receipts, which are message stanzas too, from matching.
    auto waiting = bob.waitFor(
        [](const testsupport::XmlNode& n) { return n.name == "message" && n.child("body"); });
    ASSERT_TRUE(waiting);
    EXPECT_EQ(waiting->attr("id"), "w1");
    EXPECT_EQ(waiting->attr("guid"), firstGuid);
    // New guids go on growing from the kept ones.
    bob.send("<message to='" + a + "@" + kDomain
        + "/Smack' type='chat' id='r1'><body>来了</body></message>");
    auto receipt = bob.waitFor([](const testsupport::XmlNode& n) {
        return n.name == "message" && n.child("received", "urn:xmpp:receipts");
    });
    ASSERT_TRUE(receipt);
    // Compared as numbers, because as text "10" would sort before "9".
    EXPECT_GT(std::stoll(receipt->child("received", "urn:xmpp:receipts")->attr("guid")),
        std::stoll(firstGuid));
    again.stop();
}

TEST_F(StateFileTest, AStateFileThatIsNoStateStopsTheStart)
{
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the server reads it.
    std::ofstream(dir_ / "state.json") << "{\"version\":9}";
    ImServer server(options());
    std::string error;
    EXPECT_FALSE(server.start(&error));
    EXPECT_NE(error.find("unknown version"), std::string::npos) << error;
}

}  // namespace
}  // namespace imserver::testing
