/*
 * Checks which log lines reach the sink and how confidential values are masked before they are
 * printed. The fixture installs a sink that collects lines as "tag:message". Masking is tested
 * three ways: on nested containers, on free text, and on the key test itself.
 */
#include "platform/foundation/Log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace foundation {
namespace {

class LogTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Tag and message arrive as views, so they are copied into the stored line.
        setLogSink([this](LogLevel, std::string_view tag, std::string_view message) {
            lines_.push_back(std::string(tag) + ":" + std::string(message));
        });
    }
    void TearDown() override
    {
        // The sink holds this, so it must go before the fixture is destroyed.
        setLogSink(nullptr);
        setLogLevel(LogLevel::Info);
    }
    std::vector<std::string> lines_;
};

TEST_F(LogTest, LinesBelowTheLevelAreDropped)
{
    setLogLevel(LogLevel::Warning);
    logInfo("t", "quiet");
    logWarning("t", "loud");
    logError("t", "louder");
    EXPECT_EQ(lines_, (std::vector<std::string> { "t:loud", "t:louder" }));
}

TEST_F(LogTest, ContainersPrintWithSecretsMasked)
{
    // Masking goes by key and reaches a dictionary inside an array; the phone number must stay
    // readable.
    Value v(Dictionary { { "phone", Value("13800000001") },
        { "access_token", Value("canary-token") },
        { "nested", Value(Array { Value(Dictionary { { "password", Value("canary-pw") } }) }) } });
    std::string text = redactedDescription(v);
    EXPECT_NE(text.find("13800000001"), std::string::npos);
    EXPECT_EQ(text.find("canary"), std::string::npos) << text;
}

struct RedactCase {
    const char* input;
    const char* expected;
};

class RedactTextTest : public testing::TestWithParam<RedactCase> { };

TEST_P(RedactTextTest, MasksSecretValuesInFreeText)
{
    EXPECT_EQ(redactText(GetParam().input), GetParam().expected);
}

// The word password as a value, as in grant_type=password, or without a separator after it, is
// left alone. A header is masked to the end of its line, so the following Accept line survives.
INSTANTIATE_TEST_SUITE_P(, RedactTextTest,
    testing::Values(RedactCase { "grant_type=password&username=138&password=s3cret&x=1",
                        "grant_type=password&username=138&password=***&x=1" },
        RedactCase { "{\"access_token\":\"abc\",\"name\":\"n\"}",
            "{\"access_token\":\"***\",\"name\":\"n\"}" },
        RedactCase { "Authorization: Bearer abc.def\nAccept: x", "Authorization: ***\nAccept: x" },
        RedactCase { "Cookie: JSESSIONID=abc", "Cookie: ***" },
        RedactCase { "refresh_token=r1", "refresh_token=***" },
        RedactCase { "nothing secret here", "nothing secret here" },
        RedactCase { "the password is", "the password is" }));

TEST(SecretKeyTest, KnownKeysAreSecretWhateverTheirCase)
{
    // "myPassWord" shows that a key need only contain a known word, in any case.
    for (const char* key : { "password", "save_login_passwd", "access_token", "REFRESH_TOKEN",
             "jssionid", "Authorization", "myPassWord" })
        EXPECT_TRUE(isSecretKey(key)) << key;
    for (const char* key : { "phone", "name", "corpId", "user_id" })
        EXPECT_FALSE(isSecretKey(key)) << key;
}

}  // namespace
}  // namespace foundation
