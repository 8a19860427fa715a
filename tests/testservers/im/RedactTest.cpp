// Masking of secrets in what the IM stand-in records: request bodies and stanzas.
#include "testservers/im/internal/Redact.h"

#include <gtest/gtest.h>

#include <string>

namespace imserver::internal {
namespace {

// Two tables compare masked output with exact expected text, in which a masked value reads as
// three asterisks. Bodies are passed as raw strings together with their content type, while
// stanzas are parsed first and compared in the form they are written out again.
struct BodyCase {
    const char* name;
    std::string body;
    // JSON is recognised even when this is empty, but form text needs its type: password=b is
    // masked as a form and left alone without one.
    std::string contentType;
    std::string expected;
};

class RedactBodyTest : public ::testing::TestWithParam<BodyCase> { };

TEST_P(RedactBodyTest, SecretValuesAreMaskedAndTheRestKept)
{
    EXPECT_EQ(redactedBody(GetParam().body, GetParam().contentType), GetParam().expected);
}

// Keys match in any case and at any depth, and a masked value becomes a string whatever it was, so
// "pwd":1 turns into "pwd":"***", while null stays null. A body without secrets must keep its own
// spacing, so it cannot simply be parsed and written again. Form keys are decoded for the match
// but kept as sent: %77 is "w", which makes pass%77ord a password key.
INSTANTIATE_TEST_SUITE_P(, RedactBodyTest,
    ::testing::Values(BodyCase { "JsonPassword", R"({"from":"a#k","password":"pw"})", "",
                          R"({"from":"a#k","password":"***"})" },
        BodyCase { "JsonKeysOfAnyCaseAndDepth",
            R"({"user":{"passWord":"x","pwd":1},"list":[{"access_token":"t"}],"token":"u"})",
            "application/json",
            R"({"user":{"passWord":"***","pwd":"***"},"list":[{"access_token":"***"}],"token":"***"})" },
        BodyCase { "JsonWithoutSecretsIsKeptAsWritten",
            "{\n  \"from\" : \"a#k\",\n  \"limit\" : 20\n}", "",
            "{\n  \"from\" : \"a#k\",\n  \"limit\" : 20\n}" },
        BodyCase { "JsonNullSecretStaysNull", R"({"password":null})", "", R"({"password":null})" },
        BodyCase { "Form", "user=a&password=b&pwd=c&x=", "application/x-www-form-urlencoded",
            "user=a&password=***&pwd=***&x=" },
        BodyCase { "FormEncodedKey", "pass%77ord=b", "application/x-www-form-urlencoded",
            "pass%77ord=***" },
        BodyCase {
            "FormWithoutSecrets", "a=1&b=2", "application/x-www-form-urlencoded", "a=1&b=2" },
        BodyCase { "FormTextIsNotReadAsJsonOrFormWithoutItsType", "password=b", "", "password=b" },
        BodyCase { "NotJson", "{password: pw", "", "{password: pw" },
        BodyCase { "Multipart", "--b\r\nContent-Disposition: form-data; name=\"password\"", "",
            "--b\r\nContent-Disposition: form-data; name=\"password\"" }),
    [](const auto& info) { return std::string(info.param.name); });

struct StanzaCase {
    const char* name;
    std::string xml;
    // Attributes appear in double quotes even where the input has single ones, because the text is
    // written anew from the parsed element.
    std::string expected;
};

class RedactStanzaTest : public ::testing::TestWithParam<StanzaCase> { };

TEST_P(RedactStanzaTest, SecretElementsAreMaskedAndTheRestKept)
{
    auto stanza = parseElement(GetParam().xml);
    // Stops the test here, since the next line dereferences the result.
    ASSERT_TRUE(stanza);
    EXPECT_EQ(redactedStanza(*stanza), GetParam().expected);
}

// The element decides, not the words in it: a message body that mentions a password is untouched.
// For the form field it is the var attribute "phonecode" that gets the nested value masked, while
// the phone element beside it stays readable.
INSTANTIATE_TEST_SUITE_P(, RedactStanzaTest,
    ::testing::Values(
        StanzaCase { "SaslPlain",
            "<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='PLAIN'>AGEjawBwdw==</auth>",
            R"(<auth xmlns="urn:ietf:params:xml:ns:xmpp-sasl" mechanism="PLAIN">***</auth>)" },
        StanzaCase { "Registration",
            "<iq type='set' id='r'><query xmlns='jabber:iq:register'><username>u#k</username>"
            "<password>pw</password></query></iq>",
            R"(<iq type="set" id="r"><query xmlns="jabber:iq:register"><username>u#k</username><password>***</password></query></iq>)" },
        StanzaCase { "PasswordChange",
            "<iq type='set' id='c'><query xmlns='jabber:iq:changepassword'><oldPassword>o"
            "</oldPassword><newPassword>n</newPassword></query></iq>",
            R"(<iq type="set" id="c"><query xmlns="jabber:iq:changepassword"><oldPassword>***</oldPassword><newPassword>***</newPassword></query></iq>)" },
        StanzaCase { "VerificationCodeField",
            "<iq type='set' id='p'><query xmlns='jabber:iq:userphone'><phone>1</phone>"
            "<p xmlns='jabber:x:data' type='submit'><field var='phonecode'><value>1234</value>"
            "</field></p></query></iq>",
            R"(<iq type="set" id="p"><query xmlns="jabber:iq:userphone"><phone>1</phone><p xmlns="jabber:x:data" type="submit"><field var="phonecode"><value>***</value></field></p></query></iq>)" },
        StanzaCase { "MessageUntouched",
            "<message to='b#k@d' id='m'><body>my password is pw</body></message>",
            R"(<message to="b#k@d" id="m"><body>my password is pw</body></message>)" }),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace imserver::internal
