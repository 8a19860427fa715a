// HTTP services of the IM stand-in server: configuration, upload, history pages, read receipts,
// the password plug-in and the control endpoints; and the standalone executable's port report.
#include "tests/testservers/im/ImServerProcess.h"
#include "tests/testservers/im/ImServerTestEnv.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <optional>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace imserver::testing {
namespace {

using testsupport::XmlNode;

// Asks a running server over HTTP and checks the answers against what XMPP clients did to it just
// before. A history test makes new users, has converse() send messages between them, posts a query
// with page() and takes the JSON answer apart with strings(). The fixture's tests reach the server
// through env, so they draw new names and numbers from it and look for their own entries in its
// log. The tests at the end do without the fixture: two run the executable as a child process, and
// one starts a server object inside the test process.
class ImServerHttpTest : public ::testing::Test {
protected:
    // Must stay declared before the two clients: members are initialised in declaration order, and
    // both clients take their port from env.
    ImServerEnv& env = ImServerEnv::get();
    httplib::Client http { "127.0.0.1", env.server().httpPort() };
    // A client that carries the control token.
    httplib::Client control { "127.0.0.1", env.server().httpPort() };

    void SetUp() override
    {
        // A default header goes out with each later request of this client, so the tests need not
        // pass the token themselves. The plain http client is left without it.
        control.set_default_headers({ { "X-Control-Token", env.server().controlToken() } });
    }

    // A JSON array of strings, as the history service answers.
    static std::vector<std::string> strings(const std::string& json)
    {
        // A scanner with one state, inside or outside quotes. Whatever lies outside quotes is
        // skipped, so an object would yield its keys as well as its string values, and [] yields
        // an empty vector. ["a","b\"c"] gives a and b"c.
        std::vector<std::string> out;
        std::string cur;
        bool in = false;
        for (std::size_t i = 0; i < json.size(); ++i) {
            char c = json[i];
            if (!in) {
                if (c == '"') {
                    in = true;
                    cur.clear();
                }
                continue;
            }
            if (c == '\\' && i + 1 < json.size()) {
                char e = json[++i];
                cur += e == 'n' ? '\n' : e;
            } else if (c == '"') {
                in = false;
                out.push_back(cur);
            } else {
                cur += c;
            }
        }
        return out;
    }

    // Sends `n` messages a -> b (b online) and returns their guids in order.
    std::vector<std::string> converse(const std::string& a, const std::string& b, int n)
    {
        // Both clients live until the return, so b is connected for the whole exchange. The stanza
        // ids are h0, h1 and so on, which lets a history row be matched to its index later.
        auto ca = env.connect(a);
        auto cb = env.connect(b);
        std::vector<std::string> guids;
        for (int i = 0; i < n; ++i) {
            ca->send("<message type='chat' id='h" + std::to_string(i) + "' to='" + env.full(b)
                + "'><body>h" + std::to_string(i) + "</body></message>");
            // Waiting for each message before sending the next keeps the guids in sending order.
            auto m = cb->waitFor([](const XmlNode& x) { return x.child("body") != nullptr; });
            EXPECT_TRUE(m);
            // A missing message still adds an empty entry, so that guids[i] keeps belonging to
            // message h<i>.
            guids.push_back(m ? m->attr("guid") : "");
        }
        return guids;
    }
    std::string page(const std::string& path, const std::string& body)
    {
        // Hands back the body whatever the status, so error answers can be examined too. A test
        // that needs the status calls http.Post itself. A failed request is reported and gives an
        // empty string.
        auto res = http.Post(path, body, "");
        EXPECT_TRUE(res);
        return res ? res->body : "";
    }
};

TEST_F(ImServerHttpTest, ConfigurationNamesTheServersPorts)
{
    auto res = http.Get("/imadapter/client/params?appkey=appk");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200);
    std::string xmpp
        = "\"ravo-im-service-mrs\":\"127.0.0.1:" + std::to_string(env.server().xmppPort()) + "\"";
    std::string hms
        = "\"ravo-im-service-hms\":\"127.0.0.1:" + std::to_string(env.server().httpPort()) + "\"";
    EXPECT_NE(res->body.find(xmpp), std::string::npos) << res->body;
    EXPECT_NE(res->body.find(hms), std::string::npos);
    for (const char* key : { "ravo-im-service-pafs", "ravo-im-service-conference",
             "ravo-im-service-voip", "\"version\":" })
        EXPECT_NE(res->body.find(key), std::string::npos) << key;

    // The same path without appkey must be refused, not answered with some default configuration.
    auto missing = http.Get("/imadapter/client/params");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 400);
}

TEST_F(ImServerHttpTest, UploadAnswersLinksAndServesBothLinkForms)
{
    // A 3x2 PNG header is enough for the measure.
    std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x03\0\0\0\x02\x08\x02\0\0\0", 29);
    // With these 4 bytes the file is 33 bytes long. The literal before it needs its explicit
    // length of 29 (8 signature, 4 length, 4 type, 13 header data) because it contains NUL bytes;
    // without the length the string would end at the first one, after 8 bytes.
    png += "rest";
    httplib::MultipartFormDataItems items = {
        { "newimagetype", "1", "", "" },
        { "fileName", "pic.jpg", "", "" },
        { "pic.jpg", png, "pic.jpg", "image/jpeg" },
    };
    auto res = http.Post("/pafs/rest/uploadservices/uploadbynewimagetype?newimagetype=4", items);
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200);
    for (const char* key : { "original_link", "middle_link", "small_link",
             "\"fileName\":\"pic.jpg\"", "\"size\":", "duration", "\"measure\":\"m_3_2|" })
        EXPECT_NE(res->body.find(key), std::string::npos) << key << " in " << res->body;

    // 15 is the 13 letters of original_link plus its closing quote and the colon, so the first
    // string found is the link. Starting at the closing quote instead would make strings() read
    // the colon as a string.
    auto link = strings(res->body.substr(res->body.find("original_link") + 15))[0];
    // Drops the scheme and host, since the http client already knows them and wants a path.
    std::string path = link.substr(link.find("/pafs/"));
    auto file = http.Get(path);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->status, 200);
    EXPECT_EQ(file->body, png);
    // The client rewrites picture links by splitting at "original" and joining with
    // "original/real".
    std::string real = path;
    // 8 is the length of "original", so /original/ becomes /original/real/ and the rest of the
    // path stays as it was.
    real.replace(real.find("original"), 8, "original/real");
    auto realFile = http.Get(real);
    ASSERT_TRUE(realFile);
    EXPECT_EQ(realFile->body, png);
}

// One history query and the page it must give. Direction 1 walks from new to old and 0 from old to
// new. The begin message is left out unless includeBegin is 1, and then it counts towards the
// limit: begin 3 with limit 2 gives 3 and 2.
struct PageCase {
    const char* name;
    int beginIndex;  // index of the guid used as begin; -1 for none
    int direction;
    int includeBegin;
    int limit;
    std::vector<int> expected;  // message indexes in answer order
};

// Adds the parameter to the existing fixture, so converse(), page() and strings() can be used
// here. TestWithParam would bring in a second ::testing::Test base.
class ImServerHistoryTest : public ImServerHttpTest,
                            public ::testing::WithParamInterface<PageCase> { };

TEST_P(ImServerHistoryTest, SelectChatPages)
{
    const PageCase& c = GetParam();
    std::string a = env.newUser("hista");
    std::string b = env.newUser("histb");
    auto guids = converse(a, b, 5);
    // The receiver b asks about its chat with a, so "from" is the one who asks and not the sender
    // of the messages.
    std::string body = "{\n  \"from\" : \"" + b + "\",\n  \"to\" : \"" + a + "\",\n";
    // For -1 the key is left out altogether, which asks for a page from the newest message on.
    if (c.beginIndex >= 0)
        body += "  \"begin\" : \"" + guids[static_cast<std::size_t>(c.beginIndex)] + "\",\n";
    body += "  \"limit\" : " + std::to_string(c.limit)
        + ",\n  \"direction\" : " + std::to_string(c.direction)
        + ",\n  \"includebegin\" : " + std::to_string(c.includeBegin) + "\n}";
    auto rows = strings(page("/hms/manage/selectchat", body));
    // Has to be an ASSERT: the loop indexes c.expected with the row number, so a longer answer
    // would read past its end.
    ASSERT_EQ(rows.size(), c.expected.size()) << body;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Each row is a whole stanza inside a JSON string. strings() has already removed the
        // escapes, without which the XML would not parse.
        auto stanza = testsupport::parseXml(rows[i]);
        ASSERT_TRUE(stanza) << rows[i];
        EXPECT_EQ(stanza->attr("id"), "h" + std::to_string(c.expected[i]));
        EXPECT_FALSE(stanza->attr("guid").empty()) << "stored as delivered";
    }
}

// With five messages h0 to h4, begin 3 going back leaves 2, 1, 0, and begin 1 going forward leaves
// 2, 3, 4. Limits of 20 and 100 exceed the five messages and so do not cut the page. The lambda
// turns the name into part of the test name, so it must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(, ImServerHistoryTest,
    ::testing::Values(PageCase { "NewestFirstWithoutBegin", -1, 1, 0, 100, { 4, 3, 2, 1, 0 } },
        PageCase { "OlderThanBegin", 3, 1, 0, 20, { 2, 1, 0 } },
        PageCase { "OlderIncludingBegin", 3, 1, 1, 2, { 3, 2 } },
        PageCase { "NewerThanBegin", 1, 0, 0, 20, { 2, 3, 4 } },
        PageCase { "LimitApplies", -1, 1, 0, 2, { 4, 3 } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ImServerHttpTest, HistoryRefusesIllegalGuidsAndStrangers)
{
    std::string a = env.newUser("guidbad");
    auto bad = page("/hms/manage/selectchat",
        "{\"from\":\"" + a
            + "\",\"to\":\"x#appk\",\"begin\":\"12ab\",\"limit\":5,"
              "\"direction\":1}");
    // The query differs from a valid one in its begin value, which has letters in it; the answer
    // must carry this error code.
    EXPECT_NE(bad.find("200002"), std::string::npos) << bad;

    std::string owner = env.newUser("gowner");
    std::string gid = "hg" + std::to_string(env.next());
    // The member list is empty, yet the owner's query further down is answered with an array: an
    // owner counts as a member.
    ASSERT_TRUE(env.server().addGroup({ gid, kKey, "h", owner, {}, {} }));
    auto stranger = page("/hms/manage/selectgroup",
        "{\"from\":\"" + a + "\",\"group\":\"" + gid
            + "#appk\",\"limit\":5,"
              "\"direction\":1}");
    // The user a exists but is not in the group, so the refusal rests on membership and not on an
    // unknown name. An object marks an error here, an array a page.
    EXPECT_EQ(stranger.front(), '{') << "no member, no history";
    auto mine = page("/hms/manage/selectgroup",
        "{\"from\":\"" + owner + "\",\"group\":\"" + gid
            + "#appk\",\"limit\":5,"
              "\"direction\":1}");
    EXPECT_EQ(mine, "[]");

    auto garbage = http.Post("/hms/manage/selectchat", "not json", "");
    ASSERT_TRUE(garbage);
    EXPECT_EQ(garbage->status, 400);
}

TEST_F(ImServerHttpTest, HistoryAnswersOnlyKnownUsers)
{
    std::string a = env.newUser("histowner");
    std::string b = env.newUser("histother");
    // Leaves one stored message, so the check for "<message" in a refused answer has something it
    // could find.
    converse(a, b, 1);
    std::string gid = "hk" + std::to_string(env.next());
    ASSERT_TRUE(env.server().addGroup({ gid, kKey, "h", a, { b }, {} }));
    struct Case {
        const char* path;
        std::string body;  // %FROM% stands for the caller
    };
    // The same body is sent twice with a different caller put in, so the caller alone decides
    // between 403 and 200.
    const std::vector<Case> cases = {
        { "/hms/manage/selectchat",
            "{\"from\":\"%FROM%\",\"to\":\"" + b + "\",\"limit\":5,\"direction\":1}" },
        { "/hms/manage/selectgroup",
            "{\"from\":\"%FROM%\",\"group\":\"" + gid + "#appk\",\"limit\":5,\"direction\":1}" },
        { "/hms/manage/selectreceived", "{\"from\":\"%FROM%\"}" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto with = [&](const std::string& from) {
            // Works on a copy, as the placeholder must still be there for the second call. 6 is
            // the length of %FROM%.
            std::string body = c.body;
            body.replace(body.find("%FROM%"), 6, from);
            return http.Post(c.path, body, "");
        };
        auto stranger = with("ghost" + std::to_string(env.next()) + "#appk");
        ASSERT_TRUE(stranger);
        EXPECT_EQ(stranger->status, 403);
        EXPECT_EQ(stranger->body.find("<message"), std::string::npos);
        auto known = with(a);
        ASSERT_TRUE(known);
        EXPECT_EQ(known->status, 200);
        // The status alone is not enough: the first character tells a page of rows from an error
        // object.
        EXPECT_EQ(known->body.front(), '[') << known->body;
    }
}

TEST_F(ImServerHttpTest, RecordedBodiesHoldNoSecrets)
{
    std::string a = env.newUser("bodymask");
    auto res = http.Post("/hms/manage/selectreceived",
        "{\"from\":\"" + a + "\",\"password\":\"Http-Secret-2\",\"token\":\"Tok-3\"}", "");
    ASSERT_TRUE(res);
    auto log = env.server().received();
    // Searches from the newest entry back, since the log also holds other requests. For HTTP
    // entries user holds the method and path, and the new user name in the text picks out this
    // request.
    auto entry = std::find_if(log.rbegin(), log.rend(), [&](const Received& r) {
        return r.user == "POST /hms/manage/selectreceived" && r.text.find(a) != std::string::npos;
    });
    ASSERT_NE(entry, log.rend());
    EXPECT_EQ(entry->status, 200);
    EXPECT_EQ(entry->text.find("Http-Secret-2"), std::string::npos) << entry->text;
    EXPECT_EQ(entry->text.find("Tok-3"), std::string::npos) << entry->text;
    // Shows that the key is kept and its value replaced. Without this check, an entry that had
    // lost its text would pass the two before it.
    EXPECT_NE(entry->text.find("\"password\":\"***\""), std::string::npos) << entry->text;
}

TEST_F(ImServerHttpTest, ReadReceiptsForAnOfflineUserWaitForSelectReceived)
{
    std::string reader = env.newUser("rreader");
    std::string writer = env.newUser("rwriter");
    {
        // The writer never connects in this test, so the receipt cannot be delivered and has to be
        // stored.
        auto c = env.connect(reader);
        c->send("<message id='rr' to='" + env.full(writer)
            + "' type='chat'><received "
              "xmlns='urn:xmpp:receipts' guid='123456' type='readed'/></message>");
        // The stanza was sent with single quotes but is looked up with double ones, because the
        // record holds it written out anew.
        ASSERT_TRUE(env.server().waitForReceived(
            [&](const Received& r) { return r.text.find("id=\"rr\"") != std::string::npos; },
            std::chrono::seconds(3)));
        // The record shows that the stanza arrived, not that its handling is finished. Stanzas of
        // one stream are handled in order, so the answer to this later request means the receipt
        // has been dealt with.
        auto ping = c->request(
            "<iq id='sync' type='get'><query xmlns='jabber:iq:userinfo'/></iq>", "sync");
        ASSERT_TRUE(ping);
    }
    auto rows = strings(page("/hms/manage/selectreceived", "{\"from\":\"" + writer + "\"}"));
    ASSERT_EQ(rows.size(), 1u);
    auto stanza = testsupport::parseXml(rows[0]);
    ASSERT_TRUE(stanza);
    EXPECT_EQ(stanza->attr("from"), env.bare(reader));
    const XmlNode* r = stanza->child("received", "urn:xmpp:receipts");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->attr("type"), "readed");
    EXPECT_EQ(r->attr("guid"), "123456");
    // The first query took the receipt out of the store, so the same query now finds nothing.
    EXPECT_EQ(page("/hms/manage/selectreceived", "{\"from\":\"" + writer + "\"}"), "[]")
        << "handed out once";
}

TEST_F(ImServerHttpTest, PasswordPluginAnswersSuccessForKnownUsersOnly)
{
    std::string u = env.newUser("pwd");
    // The service takes the user name and the appkey as separate parameters, so the part from # on
    // is cut off.
    std::string user = u.substr(0, u.find('#'));
    auto known
        = http.Get("/plugins/openservice/userv2?action=getPassword&appkey=appk&username=" + user);
    ASSERT_TRUE(known);
    EXPECT_EQ(known->body, "{\"msg\":\"success\"}");
    EXPECT_EQ(known->body.find("password"), std::string::npos);
    auto unknown = http.Get("/plugins/openservice/userv2?action=getPassword&appkey=appk&username="
                            "ghost");
    ASSERT_TRUE(unknown);
    EXPECT_NE(unknown->body, "{\"msg\":\"success\"}");
}

TEST_F(ImServerHttpTest, ControlEndpointsDriveTheServer)
{
    // A new number keeps the name free, as the first request must create the account and the
    // second must meet it.
    std::string node = "ctl" + std::to_string(env.next()) + "#appk";
    auto made = control.Post("/control/users",
        "{\"node\":\"" + node + "\",\"password\":\"" + std::string(kPassword)
            + "\",\"name\":\"C\"}",
        "application/json");
    ASSERT_TRUE(made);
    EXPECT_EQ(made->status, 200);
    // The password differs from the first request, so it is the node alone that makes the
    // conflict.
    auto again = control.Post(
        "/control/users", "{\"node\":\"" + node + "\",\"password\":\"x\"}", "application/json");
    EXPECT_EQ(again->status, 409);

    // Must come before the notice, the online query and the kick, which all act on this open
    // stream.
    auto c = env.connect(node);
    auto notice = control.Post("/control/notice",
        "{\"to\":\"" + node
            + "\",\"kind\":\"system\","
              "\"title\":\"t\",\"content\":\"c\"}",
        "application/json");
    EXPECT_EQ(notice->status, 200);
    EXPECT_TRUE(c->waitFor([](const XmlNode& n) {
        return n.child("x", "jabber:x:SystemMessageExtention") != nullptr;
    }));
    // The node contains #, which would start a URL fragment and cut the query short; encoded it
    // travels as %23.
    auto online = control.Get("/control/online?node=" + httplib::detail::encode_query_param(node));
    EXPECT_NE(online->body.find("\"online\":true"), std::string::npos);
    auto received = control.Get("/control/received");
    EXPECT_NE(received->body.find(node), std::string::npos);
    // Comes last because it ends the stream: the client sees the stream error "conflict".
    auto kick = control.Post("/control/kick", "{\"node\":\"" + node + "\"}", "application/json");
    EXPECT_EQ(kick->status, 200);
    EXPECT_EQ(c->waitForStreamError(), "conflict");
}

// An absent header and an empty one are different cases, so the value is optional: nullopt sends
// no header, "" sends one without content.
struct TokenCase {
    const char* name;
    std::optional<std::string> header;  // X-Control-Token value; none without the header
};

TEST_F(ImServerHttpTest, ControlRequestsWithoutTheTokenAreRefusedAndNotServed)
{
    const std::string token = env.server().controlToken();
    ASSERT_EQ(token.size(), 64u) << "32 random bytes as hex";
    std::string wrongLast = token;
    // Changes the last digit to one that surely differs, 0 to 1 and anything else to 0. Length and
    // the other 63 digits stay right, so a comparison that stops early would let it through.
    wrongLast.back() = wrongLast.back() == '0' ? '1' : '0';
    const std::vector<TokenCase> cases = {
        { "Missing", std::nullopt },
        { "Empty", "" },
        { "WrongLastDigit", wrongLast },
        { "Prefix", token.substr(0, token.size() - 1) },
        { "Longer", token + "0" },
        { "OtherCase",
            [&] {
                std::string upper = token;
                for (char& c : upper)
                    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                // A token made of digits alone has no other case and would still be the right one.
                // An x is added then, so that the case stays a wrong token.
                return upper == token ? token + "x" : upper;
            }() },
    };
    // Something a refused GET /control/received must not hand out.
    std::string secretNode = env.newUser("tokenwitness");
    auto witness = env.connect(secretNode);
    // The log must hold the witness before the refused requests are made, or not finding its name
    // in their answers would prove nothing.
    ASSERT_TRUE(env.server().waitForReceived(
        [&](const Received& r) { return r.user == secretNode; }, std::chrono::seconds(3)));

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new client for each case, so no header of an earlier case is carried along.
        httplib::Client client("127.0.0.1", env.server().httpPort());
        if (c.header)
            client.set_default_headers({ { "X-Control-Token", *c.header } });
        std::string node = "tok" + std::to_string(env.next()) + "#appk";
        // %63 is the letter c, so both paths name the same endpoint once decoded. The token must
        // be asked for in either spelling.
        for (const char* path : { "/control/users", "/%63ontrol/users" }) {
            SCOPED_TRACE(path);
            auto made = client.Post(
                path, "{\"node\":\"" + node + "\",\"password\":\"pw\"}", "application/json");
            ASSERT_TRUE(made);
            EXPECT_EQ(made->status, 403);
        }
        // Adding the node directly succeeds only while the name is free, so this shows that
        // neither refused request created it.
        EXPECT_TRUE(env.server().addUser({ node, "pw", "", "", "" })) << "no account was made";

        auto log = client.Get("/control/received");
        ASSERT_TRUE(log);
        EXPECT_EQ(log->status, 403);
        EXPECT_EQ(log->body.find(secretNode), std::string::npos);

        auto kick
            = client.Post("/control/kick", "{\"node\":\"" + secretNode + "\"}", "application/json");
        ASSERT_TRUE(kick);
        EXPECT_EQ(kick->status, 403);
    }
    EXPECT_TRUE(env.server().isOnline(secretNode)) << "no refused kick reached the stream";
    // The counterpart to the refusals: with the right token the same request does show the
    // witness, so its absence before was due to the 403.
    auto right = control.Get("/control/received");
    ASSERT_TRUE(right);
    EXPECT_EQ(right->status, 200);
    EXPECT_NE(right->body.find(secretNode), std::string::npos);
}

TEST(ImServerExecutableTest, ReportsItsPortsAndServesItsSeed)
{
    // The process id keeps runs at the same time apart. No directory of this name is made; it is a
    // prefix for the file names.
    std::string dir = ::testing::TempDir() + "imserver-exe-" + std::to_string(getpid());
    std::string portFile = dir + "-ports";
    std::string seed = dir + "-seed.json";
    // A failed ASSERT returns before the clean-up at the end, so an old file may be left here and
    // could pass for this run's report.
    std::remove(portFile.c_str());
    // The stream is a temporary and closes at the end of the statement, so the seed is fully
    // written before the process starts.
    std::ofstream(seed) << R"({"users":[{"node":"sam#appk","password":"pw","name":"Sam"},
                                        {"node":"kim#appk","password":"pw2"}],
                               "roster":[{"owner":"sam#appk","contact":"kim#appk"}],
                               "groups":[{"id":"77","key":"appk","name":"Seeded",
                                          "owner":"sam#appk","members":["kim#appk"]}]})";
    ImServerProcess process;
    ASSERT_TRUE(process.start({ "--tls-cert", std::string(IMSERVER_CERT_DIR) + "/server.pem",
        "--tls-key", std::string(IMSERVER_CERT_DIR) + "/server.key", "--domain", "orbalt.test",
        "--seed", seed, "--port-file", portFile }));
    const std::string printed = process.stdoutLine();
    std::string line;
    // Read once and without waiting, so the server must have written the port file before it
    // reports on stdout.
    std::getline(std::ifstream(portFile), line);
    ASSERT_FALSE(line.empty()) << "no port file before the line on stdout";
    EXPECT_NE(line.find("\"domain\":\"orbalt.test\""), std::string::npos);
    int http = process.port("http");
    int xmpp = process.port("xmpp");
    EXPECT_NE(line.find("\"http\":" + std::to_string(http)), std::string::npos) << line;
    EXPECT_NE(line.find("\"xmpp\":" + std::to_string(xmpp)), std::string::npos) << line;
    httplib::Client client("127.0.0.1", http);
    auto res = client.Get("/imadapter/client/params?appkey=appk");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_NE(res->body.find("127.0.0.1:" + std::to_string(xmpp)), std::string::npos);

    // The control token is in the port file, which only its owner may read, and nowhere else.
    struct stat info { };
    ASSERT_EQ(stat(portFile.c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const std::string tokenKey = "\"controlToken\":\"";
    ASSERT_NE(line.find(tokenKey), std::string::npos) << line;
    // The key text ends with the opening quote, so the token starts right behind it. A token
    // shorter than 64 characters would pull in the closing quote and fail the hex check that
    // follows.
    std::string token = line.substr(line.find(tokenKey) + tokenKey.size(), 64);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
    EXPECT_EQ(printed.find(token), std::string::npos) << "stdout ends up in logs";
    EXPECT_EQ(printed.find("controlToken"), std::string::npos);
    const std::string newUser = "{\"node\":\"new#appk\",\"password\":\"pw\"}";
    auto refused = client.Post("/control/users", newUser, "application/json");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 403);
    client.set_default_headers({ { "X-Control-Token", token } });
    // The same body as the refused request. It gets 200 and not 409, which also shows that the
    // refusal left no account behind.
    auto made = client.Post("/control/users", newUser, "application/json");
    ASSERT_TRUE(made);
    EXPECT_EQ(made->status, 200);

    testsupport::RawXmppClient sam(std::string(IMSERVER_CERT_DIR) + "/ca.pem");
    ASSERT_TRUE(sam.connect(static_cast<std::uint16_t>(xmpp)));
    ASSERT_TRUE(sam.login("sam#appk", "pw"));
    auto roster = sam.request("<iq type='get' id='r'><query xmlns='jabber:iq:roster'/></iq>", "r");
    ASSERT_TRUE(roster && roster->at("query/item"));
    EXPECT_EQ(roster->at("query/item")->attr("jid"), "kim#appk@orbalt.test");
    auto groups = sam.request("<iq type='get' id='KNOoY-4' to='group.orbalt.test'><query "
                              "xmlns='getroomlist'/></iq>",
        "KNOoY-4");
    ASSERT_TRUE(groups && groups->at("query/item"));
    // The id 77 and the key appk from the seed are joined with # to form the room's address.
    EXPECT_EQ(groups->at("query/item")->attr("jid"), "77#appk@group.orbalt.test");

    int status = process.stop();
    // stop() gives a wait status, not an exit code, so it is taken apart with the macros; death by
    // a signal fails here too.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::remove(portFile.c_str());
    std::remove(seed.c_str());
}

TEST(ImServerExecutableTest, KeepsItsStateOverAStopAndAStart)
{
    const std::string base = ::testing::TempDir() + "imserver-state-" + std::to_string(getpid());
    const std::string seed = base + "-seed.json";
    const std::string state = base + "-state.json";
    // Without this, a state file left by an earlier run could supply the account, and the seed
    // would not be what is tested.
    std::remove(state.c_str());
    std::ofstream(seed) << R"({"users":[{"node":"ann#appk","password":"pw-ann"}]})";
    const std::vector<std::string> tls { "--tls-cert",
        std::string(IMSERVER_CERT_DIR) + "/server.pem", "--tls-key",
        std::string(IMSERVER_CERT_DIR) + "/server.key", "--domain", "orbalt.test" };
    {
        // The block ends the first process before the second one starts on the same state file.
        ImServerProcess first;
        auto args = tls;
        args.insert(args.end(), { "--seed", seed, "--state", state });
        ASSERT_TRUE(first.start(args));
        // A wait status of 0 means a normal exit with code 0.
        EXPECT_EQ(first.stop(), 0);
    }
    // Started again without the seed: the account comes from the kept state.
    std::remove(seed.c_str());
    ImServerProcess second;
    auto args = tls;
    args.insert(args.end(), { "--state", state });
    ASSERT_TRUE(second.start(args));
    testsupport::RawXmppClient client(std::string(IMSERVER_CERT_DIR) + "/ca.pem");
    // The port is asked of the second process, since no port is fixed in the arguments and it may
    // differ from the first one's.
    ASSERT_TRUE(client.connect(static_cast<std::uint16_t>(second.port("xmpp"))));
    EXPECT_TRUE(client.login("ann#appk", "pw-ann"));
    EXPECT_EQ(second.stop(), 0);
    std::remove(state.c_str());
}

// Runs the server object in the test process, so that the error text can be read directly. The
// seed names a#k twice.
TEST(ImServerExecutableTest, RefusesABadSeed)
{
    std::string seed = ::testing::TempDir() + "imserver-bad-seed-" + std::to_string(getpid());
    std::ofstream(seed) << R"({"users":[{"node":"a#k","password":"x"},{"node":"a#k"}]})";
    Options options;
    options.seedFile = seed;
    ImServer server(options);
    std::string error;
    EXPECT_FALSE(server.start(&error));
    // The text matters as much as the failure: start() could also fail for another reason, and
    // that must not count as finding the repeated user.
    EXPECT_NE(error.find("repeated user"), std::string::npos) << error;
    std::remove(seed.c_str());
}

}  // namespace
}  // namespace imserver::testing
