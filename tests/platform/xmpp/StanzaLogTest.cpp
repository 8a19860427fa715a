// What reaches the log for an element: SASL payloads and secret-named values masked.
#include "platform/xmpp/internal/StanzaLog.h"

#include <gtest/gtest.h>

namespace xmpp::internal {
namespace {

// The cases place what must be hidden in three spots: the text of a SASL element, the text of a
// nested element and an attribute of a nested element.
TEST(StanzaLogTest, MasksSaslPayloadsAndSecretValues)
{
    const char* const cases[] = {
        "<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' "
        "mechanism='PLAIN'>AGFsaWNlAHNlY3JldA==</auth>",
        "<response xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>Yz1iaXdzLHI9c2VjcmV0</response>",
        "<iq type='set'><query xmlns='jabber:iq:register'><username>u</username>"
        "<password>secret</password></query></iq>",
        "<iq type='set'><query xmlns='urn:x'><item token='secret'/></query></iq>",
    };
    for (const char* xml : cases) {
        SCOPED_TRACE(xml);
        const auto element = XmlElement::parse(xml);
        ASSERT_TRUE(element);
        const std::string logged = describeForLog(*element);
        // Each search bites on the cases that contain its text: the plain word in the last two,
        // the encoded beginnings in the first two.
        EXPECT_EQ(logged.find("secret"), std::string::npos) << logged;
        EXPECT_EQ(logged.find("AGFsaWNl"), std::string::npos) << logged;
        EXPECT_EQ(logged.find("Yz1i"), std::string::npos) << logged;
        // Requiring the mask keeps a case from passing just because the element was left out of
        // the log.
        EXPECT_NE(logged.find("***"), std::string::npos) << logged;
    }
    // Ordinary stanzas are logged as they are.
    const auto message = XmlElement::parse("<message><body>hello</body></message>");
    // Guards the other side: masking everything would satisfy the loop above but fail here.
    EXPECT_NE(describeForLog(*message).find("hello"), std::string::npos);
}

}  // namespace
}  // namespace xmpp::internal
