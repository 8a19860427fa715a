/*
 * Checks the rules that text must meet before it is used as a user name, nickname, group name or
 * id, room id, recipient list or member list. The parameterized table feeds one text at a time to
 * a judging function and compares the numeric code, where 0 means accepted. Separate tests cover
 * the pattern matcher, the Chinese-character check and the room id shape without any fixture. The
 * list tests run on ImFixture, because dropping the user's own entry needs a signed-in user.
 */
#include "app/EIM_XMPP/JudgePara.h"

#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/EIM_XMPP/Model/UserModel.h"
#include "app/EIM_XMPP/SymbolMatch.h"
#include "tests/app/EIM_XMPP/ImTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using imtest::ImFixture;

// Here n counts copies of unit, not bytes: 50 copies of a three-byte Chinese character make 150
// bytes of UTF-8, yet still 50 characters for a length limit.
std::string repeat(std::string_view unit, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += unit;
    return s;
}

struct CheckCase {
    const char* name;
    std::int32_t (*check)(JudgePara::Text);
    // An empty optional stands for an absent text and "" for one that is present but empty; the
    // judges answer 4 and 5 for them.
    std::optional<std::string> text;
    std::int32_t code;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// CheckCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const CheckCase& c, std::ostream* os)
{
    *os << c.name;
}

class JudgeParaCheckTest : public testing::TestWithParam<CheckCase> { };

TEST_P(JudgeParaCheckTest, AnswersTheCode)
{
    const CheckCase& c = GetParam();
    JudgePara::Text text = c.text ? JudgePara::Text(*c.text) : std::nullopt;
    EXPECT_EQ(c.check(text), c.code);
}

// The nickname limit of 50 fits a count in UTF-16 units: 25 emoji take two units each and pass at
// 50, while 26 make 52 and give 61. User names accept letters, digits and underscores, and the
// trailing newline in "ab\n" is not overlooked. Group ids are tested only for being absent or
// empty, so "a b\n" passes. The case names become test name suffixes, so they must be unique and
// alphanumeric.
INSTANTIATE_TEST_SUITE_P(, JudgeParaCheckTest,
    testing::Values(CheckCase { "UserAbsent", JudgePara::judgeUser, std::nullopt, 4 },
        CheckCase { "UserEmpty", JudgePara::judgeUser, "", 5 },
        CheckCase { "User50", JudgePara::judgeUser, repeat("a", 50), 0 },
        CheckCase { "User51", JudgePara::judgeUser, repeat("a", 51), 26 },
        CheckCase { "UserHyphen", JudgePara::judgeUser, "a-b", 26 },
        CheckCase { "UserChinese", JudgePara::judgeUser, "张三", 26 },
        CheckCase { "UserDigitsUnderscore", JudgePara::judgeUser, "123_456", 0 },
        CheckCase { "UserUnderscore", JudgePara::judgeUser, "_", 0 },
        CheckCase { "UserNewline", JudgePara::judgeUser, "ab\n", 26 },
        CheckCase { "Nick50Chinese", JudgePara::judgeNickName, repeat("字", 50), 0 },
        CheckCase { "Nick51", JudgePara::judgeNickName, repeat("字", 51), 61 },
        CheckCase { "NickEmoji25", JudgePara::judgeNickName, repeat("😀", 25), 0 },
        CheckCase { "NickEmoji26", JudgePara::judgeNickName, repeat("😀", 26), 61 },
        CheckCase { "NickTab", JudgePara::judgeNickName, "a\tb", 61 },
        CheckCase { "NickLineFeed", JudgePara::judgeNickName, "a\nb", 61 },
        CheckCase { "NickBell", JudgePara::judgeNickName, "a\ab", 61 },
        CheckCase { "NickSpaces", JudgePara::judgeNickName, "   ", 0 },
        CheckCase { "NickAbsent", JudgePara::judgeNickName, std::nullopt, 4 },
        CheckCase { "GroupName51", JudgePara::judgeGroupName, repeat("g", 51), 29 },
        CheckCase { "GroupNameCr", JudgePara::judgeGroupName, "g\r", 29 },
        CheckCase { "GroupNameEmpty", JudgePara::judgeGroupName, "", 5 },
        CheckCase { "GroupIdAbsent", JudgePara::judgeGroupId, std::nullopt, 4 },
        CheckCase { "GroupIdEmpty", JudgePara::judgeGroupId, "", 5 },
        CheckCase { "GroupIdAnything", JudgePara::judgeGroupId, "a b\n", 0 },
        CheckCase { "RoomJidEmpty", JudgePara::judgeRoomJid, "", 5 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SymbolMatchTest, PatternsMatchTheWholeText)
{
    // The password minimum counts characters, not bytes: five Latin letters fail and six Chinese
    // ones pass. The last row is a malformed pattern, which must answer false instead of throwing.
    struct {
        const char* text;
        const char* pattern;
        bool match;
    } cases[] = {
        { "13800000000", ImPatterns::kMobile, true },
        { "138000000001", ImPatterns::kMobile, false },
        { "23800000000", ImPatterns::kMobile, false },
        { "1234", ImPatterns::kCaptcha, true },
        { "12345", ImPatterns::kCaptcha, false },
        { "abcdef", ImPatterns::kPassword, true },
        { "abc def", ImPatterns::kPassword, false },
        { "abcde", ImPatterns::kPassword, false },
        { "密码密码密码", ImPatterns::kPassword, true },
        { "x", "(", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SymbolMatch::SymbolIsMatch(c.text, c.pattern), c.match);
    }
}

// More patterns than are kept compiled, each asked again after the others: every answer is
// its own pattern's.
TEST(SymbolMatchTest, ManyPatternsInTurnEachAnswerForThemselves)
{
    for (int round = 0; round < 2; ++round) {
        for (int n = 1; n <= 12; ++n) {
            const std::string pattern = "a{" + std::to_string(n) + "}";
            SCOPED_TRACE(pattern);
            EXPECT_TRUE(SymbolMatch::SymbolIsMatch(std::string(n, 'a'), pattern));
            // With n = 3, a search inside the text would find "aaa" in "aaaa". The next pattern,
            // a{4}, would accept it too, so a mixed-up pattern shows here.
            EXPECT_FALSE(SymbolMatch::SymbolIsMatch(std::string(n + 1, 'a'), pattern));
            EXPECT_FALSE(SymbolMatch::SymbolIsMatch(std::string(n, 'b'), pattern));
        }
    }
}

TEST(SymbolMatchTest, ChineseTest)
{
    // Both tested ends of the ideograph range are excluded: U+4E00 does not count, but U+4E01
    // does. Among punctuation, the full-width comma and the middle dot count, while the ellipsis
    // and the long dash do not.
    EXPECT_FALSE(SymbolMatch::SymbolContainsChinese("\u4E00"));
    EXPECT_TRUE(SymbolMatch::SymbolContainsChinese("\u4E01"));
    EXPECT_FALSE(SymbolMatch::SymbolContainsChinese("\u9FFF"));
    EXPECT_TRUE(SymbolMatch::SymbolContainsChinese("abc，"));
    EXPECT_TRUE(SymbolMatch::SymbolContainsChinese("\u00B7"));
    EXPECT_FALSE(SymbolMatch::SymbolContainsChinese("……"));
    EXPECT_FALSE(SymbolMatch::SymbolContainsChinese("——"));
    EXPECT_FALSE(SymbolMatch::SymbolContainsChinese("plain, ascii."));
}

TEST(SymbolMatchTest, IsNullTellsEmptyFromAbsent)
{
    // True means present but empty; an absent text answers false, as does a single space.
    EXPECT_TRUE(isNULL(""));
    EXPECT_FALSE(isNULL(" "));
    EXPECT_FALSE(isNULL(std::nullopt));
}

TEST(JudgeParaTest, RoomJidShape)
{
    // The accepted shape is "i" or "c" followed by exactly 16 digits. The last two rejects have 15
    // digits, alone and with a letter in the sixteenth place.
    EXPECT_TRUE(JudgePara::isLegalForRoomJid("i1234567890123456"));
    EXPECT_TRUE(JudgePara::isLegalForRoomJid("c0000000000000000"));
    EXPECT_FALSE(JudgePara::isLegalForRoomJid("x1234567890123456"));
    EXPECT_FALSE(JudgePara::isLegalForRoomJid("i123456789012345"));
    EXPECT_FALSE(JudgePara::isLegalForRoomJid("i123456789012345a"));
}

class BccTest : public ImFixture { };

TEST_F(BccTest, CleanListDropsRecipientAndRepeats)
{
    auto m = std::make_shared<MessageModel>();
    m->to = "bob_c1";
    // Names compare without regard to case: "CAROL_c1" repeats the first entry and "Bob_C1" is the
    // recipient, so two names remain, in their original order and spelling.
    m->bcc = textList({ "carol_c1", "CAROL_c1", "Bob_C1", "dan_c1" });
    int calls = 0;
    auto list
        = JudgePara::generateBccWithModel(m, [&](bool, const NRIMError&, const auto&) { ++calls; });
    ASSERT_TRUE(list);
    EXPECT_EQ(*list, (std::vector<std::string> { "carol_c1", "dan_c1" }));
    EXPECT_EQ(calls, 0);
}

TEST_F(BccTest, InvalidEntryFailsWithFreshError48)
{
    auto m = std::make_shared<MessageModel>();
    // One bad entry, here a name with a space, fails the whole list: the valid names around it are
    // not returned, and the callback runs once.
    m->bcc = textList({ "carol_c1", "bad name", "dan_c1" });
    std::vector<NRIMError> reports;
    auto list = JudgePara::generateBccWithModel(
        m, [&](bool ok, const NRIMError& e, const std::shared_ptr<MessageModel>& model) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(model, m);
            reports.push_back(e);
        });
    EXPECT_FALSE(list);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].code(), 48);
    EXPECT_EQ(reports[0].detailDescription(), "Bcc信息非法");
}

TEST_F(BccTest, EmptyListCallsNothing)
{
    auto m = std::make_shared<MessageModel>();
    bool called = false;
    auto list = JudgePara::generateBccWithModel(
        m, [&](bool, const NRIMError&, const auto&) { called = true; });
    // An empty result is still a result; only a failure returns no list at all.
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->empty());
    EXPECT_FALSE(called);
}

std::shared_ptr<UserModel> member(std::string name)
{
    auto u = std::make_shared<UserModel>();
    u->userName = std::move(name);
    return u;
}

TEST_F(BccTest, MembersWithoutOwnUserAndRepeats)
{
    auto bob = member("bob_c1");
    // The signed-in user is alice_c1, so the first call drops "ALICE_C1", the repeat of bob, the
    // null pointer and the empty name. The second call drops only the repeat and the null pointer,
    // keeping the own user and the empty name.
    std::vector<std::shared_ptr<UserModel>> list
        = { member("ALICE_C1"), bob, member("BOB_C1"), nullptr, member("") };
    auto cleaned = JudgePara::judgeMembersContainCurrentUserOrSame(list);
    ASSERT_EQ(cleaned.size(), 1u);
    // Compares pointers: of two equal names the first object itself is kept.
    EXPECT_EQ(cleaned[0], bob);

    auto same = JudgePara::judgeMembersContainSame(list);
    ASSERT_EQ(same.size(), 3u);
    EXPECT_EQ(same[0]->userName, "ALICE_C1");
    EXPECT_EQ(same[1], bob);
    EXPECT_EQ(same[2]->userName, "");
}

}  // namespace
