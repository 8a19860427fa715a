/*
 * Feeds decodeBase64 a table of texts with the result each must give, then checks that what
 * encodeBase64 writes holds no spaces or line breaks and decodes back to its input. An empty
 * optional stands for a refused text, which the table keeps apart from the valid empty payload.
 */
#include "platform/xmpp/internal/SaslClient.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace xmpp::internal {
namespace {

TEST(SaslBase64Test, PayloadsReadOnlyFromCanonicalBase64)
{
    struct Case {
        std::string text;
        std::optional<std::string> payload;
    };
    // The explicit length 3 keeps the zero bytes; built from the literal alone, the string would
    // end at the first one. The text marked as cut short has nine characters, one past two full
    // groups of four.
    const std::vector<Case> cases = {
        { "", "" },
        { "=", "" },  // the empty response
        { "cj1meWtvK2QybGJiRmdPTlJ2OXFreGRhd0w=", "r=fyko+d2lbbFgONRv9qkxdawL" },
        { "AP8A", std::string("\0\xff\0", 3) },
        { "cj1meWtv\r\nK2QybGJi", std::nullopt },  // line breaks
        { " cj1meWtv", std::nullopt },
        { "cj1meWtv ", std::nullopt },
        { "cj1meWtvK", std::nullopt },  // cut short
        { "cj1m=WtvK2Qy", std::nullopt },  // padding inside
        { "==", std::nullopt },
        { "Zh==", std::nullopt },  // pad bits set
        { "cj1m*Wtv", std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(decodeBase64(c.text), c.payload);
    }
}

TEST(SaslBase64Test, EncodedPayloadsReadBack)
{
    for (const std::string& payload : { std::string("n,,n=user,r=fyko+d2lbbFgONRv9qkxdawL"),
             std::string("\0user\0pass", 10), std::string("\xff\xfe"), std::string() }) {
        SCOPED_TRACE(payload);
        std::string text = encodeBase64(payload);
        EXPECT_EQ(text.find_first_of(" \r\n"), std::string::npos);
        EXPECT_EQ(decodeBase64(text), payload);
    }
}

}  // namespace
}  // namespace xmpp::internal
