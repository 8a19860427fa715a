// Corp names are accepted up to 50 UTF-16 units, as the client cuts them, on creation and on
// rename alike.
#include "tests/testservers/platform/ServerFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace platformserver::test {
namespace {

std::string repeat(const std::string& piece, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

struct NameCase {
    const char* name;
    std::string corpName;
    int status;
};

class PlatformServerCorpNameTest : public ServerTest,
                                   public testing::WithParamInterface<NameCase> { };

TEST_P(PlatformServerCorpNameTest, CreateAndRenameCountUtf16Units)
{
    const NameCase& c = GetParam();
    ApiClient newcomer = zhao();
    EXPECT_EQ(newcomer.post("user/corps", { { "corp_name", c.corpName } }).status, c.status);
    ApiClient admin = zhang();
    EXPECT_EQ(admin.put("corps/1001", { { "corp_name", c.corpName } }).status, c.status);
}

INSTANTIATE_TEST_SUITE_P(, PlatformServerCorpNameTest,
    testing::Values(NameCase { "ThirtyThreeChinese", repeat("橙", 33), 200 },
        NameCase { "FiftyChinese", repeat("橙", 50), 200 },
        NameCase { "FiftyOneChinese", repeat("橙", 51), 400 },
        NameCase { "FiftyLatin", repeat("a", 50), 200 },
        NameCase { "FiftyOneLatin", repeat("a", 51), 400 },
        // Outside the basic plane a character counts two units.
        NameCase { "TwentyFiveEmoji", repeat("\xF0\x9F\x98\x80", 25), 200 },
        NameCase { "TwentySixEmoji", repeat("\xF0\x9F\x98\x80", 26), 400 },
        NameCase { "Empty", "", 400 }),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace platformserver::test
