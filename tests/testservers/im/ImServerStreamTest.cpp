// Stream life cycle and the account IQs of the IM stand-in server, over real TCP and TLS.
#include "tests/testservers/im/ImServerTestEnv.h"

#include <openssl/evp.h>

#include <chrono>
#include <functional>
#include <thread>

namespace imserver::testing {
namespace {

using testsupport::RawXmppClient;
using testsupport::XmlNode;

// All tests here talk to the one server of the shared environment, so each makes its own accounts
// with newUser() or next() instead of relying on an empty store. raw() gives a TCP connection on
// which no stream is open yet, for tests that walk through the steps by hand; env.connect() gives
// a stream that is already logged in.
class ImServerStreamTest : public ::testing::Test {
protected:
    ImServerEnv& env = ImServerEnv::get();
    std::unique_ptr<RawXmppClient> raw()
    {
        auto c = std::make_unique<RawXmppClient>(env.ca());
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function
        // returning void.
        EXPECT_TRUE(c->connect(env.server().xmppPort()));
        return c;
    }
};

TEST_F(ImServerStreamTest, HeaderWithoutDomainIsAcceptedAndTheDomainAnnounced)
{
    auto c = raw();
    // openStream() hands back the first element after the server's stream header, here the
    // features. The header itself is read through header().
    auto features = c->openStream("alice#appk/Smack");
    ASSERT_TRUE(features);
    EXPECT_EQ(c->header().attr("from"), kDomain);
    EXPECT_FALSE(c->header().attr("id").empty());
    ASSERT_TRUE(features->child("starttls"));
    EXPECT_TRUE(features->child("starttls")->child("required"));
    // No mechanisms before TLS: the password never crosses in the clear.
    EXPECT_FALSE(features->child("mechanisms"));
}

// The same call as for a good header, but what comes back first is a stream error in place of the
// features.
TEST_F(ImServerStreamTest, HeaderForAnotherDomainIsRefused)
{
    auto c = raw();
    auto answer = c->openStream("other.example");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->name, "error");
    // front() on an empty list is undefined, so the test must stop here if the error has no
    // condition.
    ASSERT_FALSE(answer->children.empty());
    EXPECT_EQ(answer->children.front().name, "host-unknown");
}

// The account exists and the password is right, which leaves the missing TLS as the only reason
// for the refusal.
TEST_F(ImServerStreamTest, AuthenticationBeforeTlsIsRefused)
{
    std::string node = env.newUser("early");
    auto c = raw();
    ASSERT_TRUE(c->openStream(""));
    auto answer = c->authenticate(node, kPassword);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->name, "failure");
    EXPECT_TRUE(answer->child("encryption-required"));
}

// After the TLS handshake the client has to open a new stream, and only the features of that
// second stream carry the mechanisms. The first ones, sent in the clear, do not.
TEST_F(ImServerStreamTest, TlsRunsOnTheTestCaCertificateAndOffersPlain)
{
    auto c = raw();
    ASSERT_TRUE(c->openStream(""));
    ASSERT_TRUE(c->startTls());
    auto features = c->openStream(kDomain);
    ASSERT_TRUE(features);
    const XmlNode* mechs = features->child("mechanisms");
    ASSERT_TRUE(mechs);
    ASSERT_TRUE(mechs->child("mechanism"));
    EXPECT_EQ(mechs->child("mechanism")->text, "PLAIN");
}

// One row of the password table. The name becomes the last part of the test's name, so it must be
// unique and made of letters, digits or underscores.
struct AuthCase {
    const char* name;
    bool knownUser;
    const char* password;
    const char* condition;  // "" for success
};

class ImServerAuthTest : public ImServerStreamTest,
                         public ::testing::WithParamInterface<AuthCase> { };

// Walks the full order a client needs: stream, TLS, new stream, then authentication. A wrong
// password, an empty one and an unknown user all expect the same not-authorized, so the answer
// does not tell whether an account exists.
TEST_P(ImServerAuthTest, PlainAuthenticationChecksThePassword)
{
    const AuthCase& c = GetParam();
    // Nothing in this test creates nobody#appk; the known users get a fresh account for each row.
    std::string node = c.knownUser ? env.newUser("auth") : "nobody#appk";
    auto client = raw();
    ASSERT_TRUE(client->openStream(""));
    ASSERT_TRUE(client->startTls());
    ASSERT_TRUE(client->openStream(kDomain));
    auto answer = client->authenticate(node, c.password);
    ASSERT_TRUE(answer);
    // Converted to a string first, since comparing the bare pointers would compare addresses and
    // not the text.
    if (std::string(c.condition).empty()) {
        EXPECT_EQ(answer->name, "success");
    } else {
        EXPECT_EQ(answer->name, "failure");
        ASSERT_FALSE(answer->children.empty());
        EXPECT_EQ(answer->children.front().name, c.condition);
    }
}

// The empty prefix leaves the test names without a leading part, and the lambda ends them with the
// row's name, as in RightPassword.
INSTANTIATE_TEST_SUITE_P(, ImServerAuthTest,
    ::testing::Values(AuthCase { "RightPassword", true, kPassword, "" },
        AuthCase { "WrongPassword", true, "wrong", "not-authorized" },
        AuthCase { "EmptyPassword", true, "", "not-authorized" },
        AuthCase { "UnknownUser", false, kPassword, "not-authorized" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ImServerStreamTest, LoginBindsTheSmackResource)
{
    std::string node = env.newUser("bind");
    auto c = env.connect(node);
    EXPECT_EQ(c->jid(), env.full(node));
    // The bind answer goes out just before the hub counts the stream.
    for (int i = 0; i < 500 && !env.server().isOnline(node); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The loop above waits at most about 500 times 10 ms, that is 5 seconds, and also ends when
    // time runs out. This check is what decides.
    EXPECT_TRUE(env.server().isOnline(node));
}

// One account has one live stream: the later login wins and the earlier one is told why it ends.
// The request on the second stream shows that the conflict hit only the first.
TEST_F(ImServerStreamTest, SecondLoginEndsTheFirstWithConflict)
{
    std::string node = env.newUser("twice");
    auto first = env.connect(node);
    auto second = env.connect(node);
    EXPECT_EQ(first->waitForStreamError(), "conflict");
    // The newer stream keeps working.
    auto answer = second->request(
        "<iq id='9R4Fq-238' type='get'><query xmlns='jabber:iq:userinfo'/></iq>", "9R4Fq-238");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->attr("type"), "result");
}

// kickOff() tells by its result whether there was a stream to end. The second call comes after the
// client has seen its error, so by then nobody is left and it must return false.
TEST_F(ImServerStreamTest, KickOffSendsConflict)
{
    std::string node = env.newUser("kicked");
    auto c = env.connect(node);
    ASSERT_TRUE(env.server().kickOff(node));
    EXPECT_EQ(c->waitForStreamError(), "conflict");
    EXPECT_FALSE(env.server().kickOff(node)) << "nobody left to kick";
}

// The condition differs from the conflict of a kick: not-authorized says that the account itself
// is gone. The new connection then gets as far as TCP, but the login fails.
TEST_F(ImServerStreamTest, DeletedAccountGetsNotAuthorizedAndCannotLogInAgain)
{
    std::string node = env.newUser("deleted");
    auto c = env.connect(node);
    ASSERT_TRUE(env.server().deleteAccount(node));
    EXPECT_EQ(c->waitForStreamError(), "not-authorized");
    RawXmppClient again(env.ca());
    ASSERT_TRUE(again.connect(env.server().xmppPort()));
    EXPECT_FALSE(again.login(node, kPassword));
}

// Sends each kind of secret once, the password inside SASL PLAIN at login and the old and new
// password in a change request, and then searches the whole received log for them. The SASL form
// has to be rebuilt here, because the plain password would not be found inside base64 text.
TEST_F(ImServerStreamTest, ReceivedLogHoldsNoCredentials)
{
    std::string node = env.newUser("masked");
    auto c = env.connect(node);
    auto changed = c->request("<iq type='set' id='pw1'><query xmlns='jabber:iq:changepassword'>"
                              "<oldPassword>"
            + std::string(kPassword)
            + "</oldPassword><newPassword>Fresh-Secret-1</newPassword></query></iq>",
        "pw1");
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->attr("type"), "result");
    // What SASL PLAIN carried: base64 of NUL node NUL password.
    std::string plain = std::string(1, '\0') + node + std::string(1, '\0') + kPassword;
    // Base64 turns each started group of 3 bytes into 4 characters, and EVP_EncodeBlock writes a
    // NUL after them. For 10 bytes that is 4 * (12 / 3) + 1 = 17 bytes of room.
    std::string sasl(4 * ((plain.size() + 2) / 3) + 1, '\0');
    // The returned length leaves out the NUL. Kept in the string, that NUL would be part of the
    // text searched for, and the check below could not find a logged password.
    sasl.resize(
        static_cast<std::size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(sasl.data()),
            reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size()))));

    // Without these two flags an empty log would pass the test, as there would be nothing in it to
    // find.
    bool sawAuth = false;
    bool sawChange = false;
    for (const auto& r : env.server().received()) {
        EXPECT_EQ(r.text.find(sasl), std::string::npos) << r.text;
        EXPECT_EQ(r.text.find(kPassword), std::string::npos) << r.text;
        EXPECT_EQ(r.text.find("Fresh-Secret-1"), std::string::npos) << r.text;
        sawAuth = sawAuth || r.text.find("<auth") != std::string::npos;
        // The element stays in the log and only its content is replaced, so a reader can still see
        // that a change was asked for.
        sawChange = sawChange || r.text.find("<newPassword>***</newPassword>") != std::string::npos;
    }
    EXPECT_TRUE(sawAuth) << "the SASL exchange is logged, masked";
    EXPECT_TRUE(sawChange);
}

// Four ways to be malformed: a closing tag that does not match, a document type with an entity
// declaration, a prefix that was never declared, and a local name that starts with a digit.
TEST_F(ImServerStreamTest, MalformedXmlEndsTheStream)
{
    for (const char* bad :
        { "<message><body></message>", "<!DOCTYPE x [<!ENTITY a 'aaaa'>]><message/>",
            "<p:message xmlns='jabber:client'/>", "<message><x:3y xmlns:x='u'/></message>" }) {
        SCOPED_TRACE(bad);
        // Each input ends its stream, so each needs a connection of its own.
        auto c = raw();
        ASSERT_TRUE(c->openStream(""));
        c->send(bad);
        EXPECT_EQ(c->waitForStreamError(), "not-well-formed");
    }
}

// The stream is open but has neither TLS nor a login. The answer is an error for the whole stream,
// not one for the single stanza.
TEST_F(ImServerStreamTest, StanzasBeforeAuthenticationAreRefused)
{
    auto c = raw();
    ASSERT_TRUE(c->openStream(""));
    c->send("<message to='x#appk@orbalt.test'><body>hi</body></message>");
    EXPECT_EQ(c->waitForStreamError(), "not-authorized");
}

// Registers an account, then tries twice more with one clash at a time: the same name with another
// phone, then another name with the same phone. Changing only one value makes it certain which
// rule refused. The login at the end, on a connection of its own, shows that the account works and
// survived the refused attempts.
TEST_F(ImServerStreamTest, RegistrationOnAnUnauthenticatedStream)
{
    int n = env.next();
    // The number keeps the name and phone new on each pass: 12 gives reg12#appk here and 139000012
    // below.
    std::string node = "reg" + std::to_string(n) + "#appk";
    std::string phone = "1390000" + std::to_string(n);
    auto c = raw();
    ASSERT_TRUE(c->openStream(""));
    ASSERT_TRUE(c->startTls());
    ASSERT_TRUE(c->openStream(kDomain));
    // Here the caller passes the user name with its #appk part; the registration confirmed by
    // phone code sends the bare name and leaves that part to the appid.
    auto reg = [&](const std::string& user, const std::string& ph) {
        return c->request("<iq type='set' id='5pB20-0' to='orbalt.test'><query "
                          "xmlns='jabber:iq:register'><username>"
                + user
                + "</username><name>R</name><password>pw</password><appid>appk"
                  "</appid><phone>"
                + ph + "</phone></query></iq>",
            "5pB20-0");
    };
    auto first = reg(node, phone);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->attr("type"), "result");

    // The reason travels as the text of a child of <error>.
    auto childTexts = [](const XmlNode& iq) {
        std::string all;
        if (const XmlNode* e = iq.child("error"))
            for (const auto& ch : e->children)
                all += ch.text + ";";
        return all;
    };
    // A phone nobody has registered, so that only the name can be the reason for 1005.
    auto taken = reg(node, "1391111" + std::to_string(n));
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->attr("type"), "error");
    EXPECT_NE(childTexts(*taken).find("1005"), std::string::npos);
    // Now the name is new and the phone is the one registered above, which must give 1004.
    auto phoneTaken = reg("other" + std::to_string(n) + "#appk", phone);
    ASSERT_TRUE(phoneTaken);
    EXPECT_EQ(phoneTaken->attr("type"), "error");
    EXPECT_NE(childTexts(*phoneTaken).find("1004"), std::string::npos);

    RawXmppClient user(env.ca());
    ASSERT_TRUE(user.connect(env.server().xmppPort()));
    EXPECT_TRUE(user.login(node, "pw"));
}

// Registration in two steps under two ids: the first request has no code, and the second repeats
// it with a form that carries the code. The account is then reached under the bare name plus
// #appk, put together from the username and the appid.
TEST_F(ImServerStreamTest, RegistrationWithAppidIsConfirmedByThePhoneCode)
{
    int n = env.next();
    std::string user = "rc" + std::to_string(n);
    // The last part is always four digits, from 1000 to 9999. With 12 it is 1012, so the phone is
    // 13800001012 and the expected code is 1012.
    std::string phone = "1380000" + std::to_string(1000 + n % 9000);
    auto c = raw();
    ASSERT_TRUE(c->openStream(""));
    ASSERT_TRUE(c->startTls());
    ASSERT_TRUE(c->openStream(kDomain));
    auto reg = [&](const std::string& id, const std::string& code) {
        // An empty code leaves the form out altogether, which is what makes the request the first
        // step.
        std::string form = code.empty() ? std::string()
                                        : "<p xmlns='jabber:x:data' type='submit'><field "
                                          "var='phonecode' type='text-single'><value>"
                + code + "</value></field></p>";
        return c->request("<iq type='set' id='" + id
                + "' to='orbalt.test'><query xmlns='jabber:iq:register'><username>" + user
                + "</username><name>R</name><password>pw1234</password><appid>appk</appid>"
                  "<phone>"
                + phone + "</phone>" + form + "</query></iq>",
            id);
    };
    auto first = reg("5pB20-0", "");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->attr("type"), "result");
    struct Case {
        std::string code;
        const char* type;
    };
    // The wrong code goes first, so the right one after it also shows that a failed try does not
    // end the registration. 0000 can never be right by chance, because the phone's last four
    // digits start at 1000.
    for (const Case& k :
        { Case { "0000", "error" }, Case { phone.substr(phone.size() - 4), "result" } }) {
        SCOPED_TRACE(k.code);
        auto answer = reg("5pB20-00", k.code);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->attr("type"), k.type);
    }
    RawXmppClient client(env.ca());
    ASSERT_TRUE(client.connect(env.server().xmppPort()));
    EXPECT_TRUE(client.login(user + "#appk", "pw1234"));
}

// Custom IQs under their fixed ids ------------------------------------------------------------

struct IqCase {
    const char* name;
    std::string request;  // %ME% and %PEER% stand for the two users' nodes
    // The id to wait for, which need not be the id of the request: PushSubscribeUsesFixedId sends
    // gen77 and is answered under wc3yN-45.
    const char* replyId;
    const char* type;
    // May be null when the id and type say enough. It runs after the test has checked the type
    // and, for errors, that an error child exists, so it may use that child without testing it
    // again.
    std::function<void(const XmlNode& reply, const std::string& peer)> check;
};

class ImServerIqTest : public ImServerStreamTest, public ::testing::WithParamInterface<IqCase> { };

// %FREEPHONE% is a number no account holds yet: the server outlives one pass of the suite.
std::string fill(std::string text, const std::string& me, const std::string& peer,
    const std::string& peerPhone, const std::string& freePhone)
{
    // Each key is searched again from the start of the text after a replacement, so a value must
    // not contain its own key or the loop would not end. The closing percent sign keeps %PEER%
    // from matching inside %PEERPHONE%.
    for (auto [key, value] : { std::pair<std::string, std::string> { "%PEERPHONE%", peerPhone },
             { "%FREEPHONE%", freePhone }, { "%ME%", me }, { "%PEER%", peer } })
        for (auto at = text.find(key); at != std::string::npos; at = text.find(key))
            text.replace(at, key.size(), value);
    return text;
}

// Makes two new accounts for each row, logs in only the first, fills the placeholders and sends
// the request. As the accounts are new, a changed nickname or password in one row does not disturb
// another.
TEST_P(ImServerIqTest, AnswersWithTheExpectedIdAndType)
{
    const IqCase& c = GetParam();
    std::string me = env.newUser("iq");
    std::string peerPhone = "1500000" + std::to_string(env.next());
    std::string peer = env.newUser("peer", peerPhone);
    auto client = env.connect(me);
    // Taken from next(), so it changes with each row and pass. A fixed number would already belong
    // to an account after PhoneStepTwo had run once.
    std::string freePhone = "1880000" + std::to_string(env.next());
    // The wait is for the expected id, so a reply under any other id shows up as a missing one.
    auto reply = client->request(fill(c.request, me, peer, peerPhone, freePhone), c.replyId);
    ASSERT_TRUE(reply) << "no reply with id " << c.replyId;
    EXPECT_EQ(reply->attr("type"), c.type);
    if (std::string(c.type) == "error") {
        // Fatal, because the next line reads an attribute of this child.
        ASSERT_TRUE(reply->child("error"));
        EXPECT_FALSE(reply->child("error")->attr("code").empty()) << "legacy code attribute";
    }
    if (c.check)
        c.check(*reply, peer);
}

// Searches for the peer's whole node with the boolean fields Username and Name set to 1. A whole
// node belongs to one account, which is why the row can expect exactly one item.
const std::string kSearchForm
    = "<iq type='set' id='W9VL6-29' to='search.orbalt.test'><query xmlns='jabber:iq:search'>"
      "<x xmlns='jabber:x:data' type='submit'><field var='FORM_TYPE' type='hidden'><value>"
      "jabber:iq:search</value></field><field var='search' type='text-single'><value>%PEER%"
      "</value></field><field var='Username' type='boolean'><value>1</value></field>"
      "<field var='Name' type='boolean'><value>1</value></field></x></query></iq>";

// The rows come mostly in pairs, one request that is granted and one close to it that is refused,
// so that a server which accepts everything fails too. Rows without a check function test only the
// reply's id and type and, for errors, the code attribute.
INSTANTIATE_TEST_SUITE_P(, ImServerIqTest,
    ::testing::Values(IqCase { "EnableReceipts",
                          "<iq id='B5kuz-2' to='orbalt.test' type='set'><request "
                          "xmlns='urn:ravo:xmpp:receipts'/></iq>",
                          "B5kuz-2", "result", nullptr },
        IqCase { "OwnRecord",
            "<iq id='9R4Fq-238' type='get'><query xmlns='jabber:iq:userinfo'/></iq>", "9R4Fq-238",
            "result",
            [](const XmlNode& r, const std::string&) {
                ASSERT_TRUE(r.at("query/username"));
                EXPECT_NE(r.at("query/username")->text.find("#appk"), std::string::npos);
                // newUser("iq") gives the account this name, as newUser("peer") gives "peer nick"
                // to the other one.
                EXPECT_EQ(r.at("query/name")->text, "iq nick");
                // Only the elements must be there; their text is not looked at, since this account
                // was made without a phone.
                EXPECT_TRUE(r.at("query/email"));
                EXPECT_TRUE(r.at("query/phone"));
            } },
        IqCase { "OtherRecord",
            "<iq id='9R4Fq-239' type='get'><query xmlns='jabber:iq:userinfo'>%PEER%</query></iq>",
            "9R4Fq-239", "result",
            [](const XmlNode& r, const std::string& peer) {
                ASSERT_TRUE(r.at("query/username"));
                // The record of the peer and not of the asker: the node in the request decides
                // whose it is.
                EXPECT_EQ(r.at("query/username")->text, peer);
                EXPECT_EQ(r.at("query/name")->text, "peer nick");
            } },
        IqCase { "UnknownRecord",
            "<iq id='9R4Fq-239' type='get'><query xmlns='jabber:iq:userinfo'>ghost#appk</query>"
            "</iq>",
            "9R4Fq-239", "error", nullptr },
        IqCase { "Nickname",
            "<iq type='set' id='9R4Fq-2391'><query xmlns='jabber:iq:name'><name>新名字"
            "</name></query></iq>",
            "9R4Fq-2391", "result", nullptr },
        IqCase { "EmptyNickname",
            "<iq type='set' id='9R4Fq-2391'><query xmlns='jabber:iq:name'><name/>"
            "</query></iq>",
            "9R4Fq-2391", "error", nullptr },
        IqCase { "PhoneStepOne",
            "<iq type='set' id='9R4Fq-2381'><query xmlns='jabber:iq:userphone'>"
            "<phone>18800000001</phone></query></iq>",
            "9R4Fq-2381", "result", nullptr },
        IqCase { "PhoneStepTwo",
            "<iq type='set' id='9R4Fq-2382'><query xmlns='jabber:iq:userphone'>"
            "<phone>%FREEPHONE%</phone><p xmlns='jabber:x:data' type='submit'><field "
            "var='phonecode' type='text-single' label='Phone Code'><value>1234</value></field>"
            "</p></query></iq>",
            "9R4Fq-2382", "result", nullptr },
        IqCase { "PhoneTakenByPeer",
            "<iq type='set' id='9R4Fq-2381'><query "
            "xmlns='jabber:iq:userphone'><phone>%PEERPHONE%</phone></query></iq>",
            "9R4Fq-2381", "error", nullptr },
        IqCase { "Password",
            "<iq type='set' id='9R4Fq-45'><query xmlns='jabber:iq:changepassword'>"
            "<oldPassword>app-password</oldPassword><newPassword>n</newPassword></query></iq>",
            "9R4Fq-45", "result", nullptr },
        IqCase { "PasswordWrongOld",
            "<iq type='set' id='9R4Fq-45'><query "
            "xmlns='jabber:iq:changepassword'><oldPassword>x</oldPassword><newPassword>n"
            "</newPassword></query></iq>",
            "9R4Fq-45", "error", nullptr },
        IqCase { "Search", kSearchForm, "W9VL6-29", "result",
            [](const XmlNode& r, const std::string& peer) {
                const XmlNode* x = r.at("query/x");
                ASSERT_TRUE(x);
                auto items = x->all("item");
                // Must hold before items[0] is used below.
                ASSERT_EQ(items.size(), 1u);
                // Collected by the var attribute, so the order of the fields in the reply does not
                // matter. A field without a value counts as empty.
                std::map<std::string, std::string> fields;
                for (const auto* f : items[0]->all("field"))
                    fields[f->attr("var")] = f->child("value") ? f->child("value")->text : "";
                EXPECT_EQ(fields["Username"], peer);
                EXPECT_EQ(fields["jid"], peer + "@orbalt.test");
                EXPECT_EQ(fields["Name"], "peer nick");
                // count() and not an index, because indexing a map would insert the missing key.
                // The address may be empty, but the field has to be there.
                EXPECT_TRUE(fields.count("Email"));
            } },
        IqCase { "FriendSilence",
            "<iq type='set' id='S3EW3-99' to='silentpush1@pushsilence.orbalt.test'>"
            "<query xmlns='http://jabber.org/protocol/pushsilence'><item silent='1' "
            "jid='%PEER%@orbalt.test'/></query></iq>",
            "S3EW3-99", "result", nullptr },
        IqCase { "FriendSilenceUnknownPeer",
            "<iq type='set' id='S3EW3-99' "
            "to='silentpush1@pushsilence.orbalt.test'><query "
            "xmlns='http://jabber.org/protocol/pushsilence'><item silent='1' "
            "jid='ghost#appk@orbalt.test'/></query></iq>",
            "S3EW3-99", "error", nullptr },
        IqCase { "SilenceListEmpty",
            "<iq type='get' id='QLqPh-16'><query xmlns='jabber:iq:silence'/>"
            "</iq>",
            "QLqPh-16", "result",
            [](const XmlNode& r, const std::string&) {
                ASSERT_TRUE(r.child("query"));
                // The account is new and has silenced nobody, and the answer to that is an empty
                // query and not an error.
                EXPECT_TRUE(r.child("query")->children.empty());
            } },
        IqCase { "PushSubscribeUsesFixedId",
            "<iq id='gen77' type='set' from='%ME%@orbalt.test/Smack' "
            "to='ravo.pushnotification.orbalt.test'><x xmlns='http://push.test/xep/ravo/"
            "pushnotification'><body><action>set-token</action><token>0A1B2C</token><os_type>iOS"
            "</os_type><ios_crt_type>dev</ios_crt_type></body></x></iq>",
            "wc3yN-45", "result", nullptr },
        IqCase { "PushSubscribeBadToken",
            "<iq id='gen78' type='set' "
            "to='ravo.pushnotification.orbalt.test'><x xmlns='http://push.test/xep/ravo/"
            "pushnotification'><body><action>set-token</action><token>not hex</token></body></x>"
            "</iq>",
            "wc3yN-45", "error", nullptr },
        IqCase { "PushQuit",
            "<iq id='gen79' type='set' to='ravo.pushnotification.orbalt.test'><x "
            "xmlns='http://push.test/xep/ravo/pushnotification'><body><action>quit</action></body>"
            "</x></iq>",
            "gen79", "result", nullptr },
        IqCase { "UnreadCount",
            "<iq type='set' to='orbalt.test' id='gen80'><request "
            "xmlns='urn:xmpp:receipts' opt='set' num='3'/></iq>",
            "gen80", "result", nullptr },
        IqCase { "UnknownNamespace", "<iq type='get' id='u1'><query xmlns='urn:nowhere'/></iq>",
            "u1", "error",
            [](const XmlNode& r, const std::string&) {
                // Both forms of the reason are expected, the legacy number and the named
                // condition.
                EXPECT_EQ(r.child("error")->attr("code"), "503");
                EXPECT_TRUE(r.child("error")->child("service-unavailable"));
            } }),
    [](const auto& info) { return std::string(info.param.name); });

// Sets one silence and reads the list back on the same stream. The peer never logs in: having an
// account is enough.
TEST_F(ImServerStreamTest, SilencedFriendsAreListed)
{
    std::string me = env.newUser("silencer");
    std::string peer = env.newUser("quiet");
    auto c = env.connect(me);
    auto set = c->request("<iq type='set' id='S3EW3-99' to='silentpush1@pushsilence.orbalt.test'>"
                          "<query xmlns='http://jabber.org/protocol/pushsilence'><item silent='1' "
                          "jid='"
            + env.bare(peer) + "'/></query></iq>",
        "S3EW3-99");
    // Waiting for the reply makes sure that the setting was handled before the list is asked for.
    ASSERT_TRUE(set);
    auto list = c->request(
        "<iq type='get' id='QLqPh-16'><query xmlns='jabber:iq:silence'/></iq>", "QLqPh-16");
    ASSERT_TRUE(list);
    ASSERT_TRUE(list->child("query"));
    ASSERT_EQ(list->child("query")->children.size(), 1u);
    EXPECT_EQ(list->child("query")->children[0].attr("jid"), env.bare(peer));
}

// Reads the roster, removes its one contact and reads it again. Each request has its own id, since
// the wait goes by id and the second roster must not be confused with the first.
TEST_F(ImServerStreamTest, RosterItemsCarryThePhone)
{
    std::string me = env.newUser("roster");
    std::string friendNode = env.newUser("friend", "13912345678");
    // Only the roster of me gets the entry, with the friend as its contact; the phone in the reply
    // comes from the friend's account, not from this call.
    ASSERT_TRUE(env.server().addRosterItem(me, friendNode, "both", "Friend"));
    auto c = env.connect(me);
    auto roster = c->request("<iq type='get' id='r1'><query xmlns='jabber:iq:roster'/></iq>", "r1");
    ASSERT_TRUE(roster);
    const XmlNode* item = roster->at("query/item");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->attr("jid"), env.bare(friendNode));
    EXPECT_EQ(item->attr("phone"), "13912345678");
    EXPECT_EQ(item->attr("subscription"), "both");

    auto removed = c->request("<iq type='set' id='r2'><query xmlns='jabber:iq:roster'><item jid='"
            + env.bare(friendNode) + "' subscription='remove'/></query></iq>",
        "r2");
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->attr("type"), "result");
    auto again = c->request("<iq type='get' id='r3'><query xmlns='jabber:iq:roster'/></iq>", "r3");
    ASSERT_TRUE(again);
    // The removed contact was the only one, so there must be no item at all and not just one
    // marked as removed.
    EXPECT_FALSE(again->at("query/item"));
}

// Presence is tested in both directions and at the end of a stream. Each roster needs its entry
// for the other, because a is to be seen by b and also has to learn about b.
TEST_F(ImServerStreamTest, PresenceReachesSubscribedContactsAndADroppedStreamGoesOffline)
{
    std::string a = env.newUser("present");
    std::string b = env.newUser("watcher");
    ASSERT_TRUE(env.server().addRosterItem(a, b, "both"));
    ASSERT_TRUE(env.server().addRosterItem(b, a, "both"));
    // b comes first, so that it is already online when a arrives and gets the news as it happens.
    auto cb = env.connect(b);
    auto ca = env.connect(a);
    auto online = cb->waitFor(
        [&](const XmlNode& n) { return n.name == "presence" && n.attr("from") == env.full(a); });
    ASSERT_TRUE(online);
    // A presence without a type means available; going offline is what carries a type.
    EXPECT_EQ(online->attr("type"), "");
    EXPECT_EQ(online->child("priority")->text, "8");
    EXPECT_TRUE(ca->waitFor([&](const XmlNode& n) {
        return n.name == "presence" && n.attr("from") == env.full(b);
    })) << "the newcomer learns who is online";

    ca.reset();  // the socket closes without an unavailable presence
    auto offline = cb->waitFor(
        [&](const XmlNode& n) { return n.name == "presence" && n.attr("type") == "unavailable"; });
    ASSERT_TRUE(offline);
    // The full address, with the resource, even though a sent no farewell and the server had to
    // make this presence itself.
    EXPECT_EQ(offline->attr("from"), env.full(a));
}

// Follows a friend request through both ends: the asker's subscribe reaches the peer, the peer
// accepts, and the asker gets a roster push as well as the acceptance. The two start without any
// roster entries, so the first presence b receives is the request.
TEST_F(ImServerStreamTest, FriendRequestReachesThePeerWithGuidAndAcceptanceUpdatesRosters)
{
    std::string a = env.newUser("asker");
    std::string b = env.newUser("asked");
    auto ca = env.connect(a);
    auto cb = env.connect(b);
    ca->send("<presence type='subscribe' id='AvdRr-13' to='" + env.full(b)
        + "'><status>加个好友吧</status></presence>");
    auto request = cb->waitFor([](const XmlNode& n) { return n.name == "presence"; });
    ASSERT_TRUE(request);
    EXPECT_EQ(request->attr("type"), "subscribe");
    // The request was addressed to a full address, but it arrives from the asker's bare one: it
    // concerns the account and not a single stream.
    EXPECT_EQ(request->attr("from"), env.bare(a));
    EXPECT_FALSE(request->attr("guid").empty());
    EXPECT_EQ(request->child("status")->text, "加个好友吧");

    cb->send("<presence type='subscribed' id='AvdRr-24' to='" + env.full(a)
        + "'><status>接受好友请求</status></presence>");
    // The subscription "to" is one-sided: the asker now sees the peer, but not the other way
    // round. The item is looked up before the name is tested, so it is null for other stanzas and
    // is checked before use.
    auto push = ca->waitFor([](const XmlNode& n) {
        const XmlNode* item = n.at("query/item");
        return n.name == "iq" && item && item->attr("subscription") == "to";
    });
    ASSERT_TRUE(push) << "roster push to the asker";
    auto accepted = ca->waitFor(
        [](const XmlNode& n) { return n.name == "presence" && n.attr("type") == "subscribed"; });
    ASSERT_TRUE(accepted);
}

}  // namespace
}  // namespace imserver::testing
