#include "app/UI/urgent/JTJmxRules.h"

#include "app/UI/chat/model/JTJmxObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A letter body with these member lists (JSON texts) and content.
std::string body(const std::string& unread, const std::string& read,
    const std::string& content = R"({\"content\":\"hi\",\"type\":\"text\"})")
{
    std::string s
        = R"({"jid":7,"creator_id":"10001","module":"im_jimao","content":")" + content + "\"";
    if (!unread.empty())
        s += R"(,"unread_members":)" + unread;
    if (!read.empty())
        s += R"(,"read_members":)" + read;
    return s + "}";
}

struct CounterCase {
    const char* name;
    std::string unread;
    std::string read;
    std::int64_t age;  // seconds between the letter and the build
    std::int64_t correction;
    JTJmxRules::ReadCounter expected;
};

TEST(JTJmxRulesTest, CounterWhenBuilt)
{
    const std::int64_t sent = 1'700'000'000;
    const std::vector<CounterCase> cases {
        { "ThreeUnreadAfterTenSeconds", R"(["2","3","4"])", R"([])", 10, 0,
            { false, "3 人未读", true } },
        { "OneLeft", R"(["4"])", "", 10, 0, { false, "1 人未读", true } },
        { "AllRead", R"([])", R"([])", 10, 0, { false, "已读", false } },
        { "NoListsAtAll", "", "", 10, 0, { false, "已读", false } },
        { "ReportWithoutReader", R"([])", R"(["3","4"])", 10, 0, { false, "已送达", false } },
        { "At179SecondsStillCounts", R"(["2"])", "", 179, 0, { false, "1 人未读", true } },
        { "At180SecondsReached", R"(["2"])", "", 180, 0, { false, "已送达", false } },
        { "At180SecondsAllReadStaysRead", R"([])", "", 180, 0, { false, "已读", false } },
        { "CorrectionMovesTheClock", R"(["2"])", "", 179, -1, { false, "已送达", false } },
        { "MembersThatAreNoList", R"("2,3")", R"(5)", 10, 0, { false, "已读", false } },
        { "CloudHistoryHidesIt", R"(["2"])", "", 10, JTJmxRules::kNoCounterMarker,
            { true, "1 人未读", true } },
        { "CorrectionThatOverflows", R"(["2"])", "", 10, INT64_MIN, { false, "已送达", false } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JTJmxObject letter(body(c.unread, c.read));
        auto counter = JTJmxRules::builtCounter(letter, sent + c.age, c.correction, sent);
        EXPECT_EQ(counter.title, c.expected.title);
        EXPECT_EQ(counter.tappable, c.expected.tappable);
        EXPECT_EQ(counter.hidden, c.expected.hidden);
    }
}

TEST(JTJmxRulesTest, RefreshFollowsTheListsButNeverMakesItTappableAgain)
{
    const std::int64_t sent = 1'700'000'000;
    auto counter
        = JTJmxRules::builtCounter(JTJmxObject(body(R"(["2","3","4"])", "[]")), sent + 10, 0, sent);
    counter = JTJmxRules::refreshedCounter(counter, JTJmxObject(body(R"(["4"])", "[]")));
    EXPECT_EQ(counter.title, "1 人未读");
    EXPECT_TRUE(counter.tappable);
    counter = JTJmxRules::refreshedCounter(counter, JTJmxObject(body("[]", "[]")));
    EXPECT_EQ(counter.title, "已读");
    EXPECT_FALSE(counter.tappable);

    // Built after 180 s: "已送达"; a later report naming a reader shows a count, untappable.
    auto old = JTJmxRules::builtCounter(JTJmxObject(body(R"(["2","3"])", "")), sent + 200, 0, sent);
    ASSERT_EQ(old.title, "已送达");
    old = JTJmxRules::refreshedCounter(old, JTJmxObject(body(R"(["3"])", "")));
    EXPECT_EQ(old.title, "1 人未读");
    EXPECT_FALSE(old.tappable);

    auto hidden = JTJmxRules::builtCounter(
        JTJmxObject(body(R"(["2"])", "")), sent, JTJmxRules::kNoCounterMarker, sent);
    hidden = JTJmxRules::refreshedCounter(hidden, JTJmxObject(body("[]", "")));
    EXPECT_TRUE(hidden.hidden);
}

TEST(JTJmxRulesTest, RowHeights)
{
    using K = JTJmxRules::LetterKind;
    struct Case {
        const char* name;
        K kind;
        double text;
        bool group;
        bool stamp;
        double row;
    };
    const std::vector<Case> cases {
        { "EmptyText", K::Text, 0, false, false, 70 },
        { "EmptyTextInGroupWithTime", K::Text, 0, true, true, 102 },
        { "OneLine", K::Text, 15, false, false, 70 },
        { "TwoLines", K::Text, 36, false, false, 91 },
        { "TwoLinesGroupTime", K::Text, 36, true, true, 123 },
        { "Voice", K::Voice, 0, false, false, 68 },
        { "VoiceGroup", K::Voice, 0, true, false, 80 },
        { "VoiceGroupTime", K::Voice, 0, true, true, 100 },
        { "NeitherTypeIsEmpty", K::None, 40, true, true, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        double base = JTJmxRules::baseRowHeight(c.kind, c.text, c.group);
        EXPECT_DOUBLE_EQ(JTJmxRules::rowHeight(base, c.stamp), c.row);
    }
    EXPECT_DOUBLE_EQ(JTJmxRules::textLabelHeight(0), 15);
    EXPECT_DOUBLE_EQ(JTJmxRules::textLabelHeight(36), 36);
}

TEST(JTJmxRulesTest, KindOfTheLetter)
{
    using K = JTJmxRules::LetterKind;
    EXPECT_EQ(JTJmxRules::kindOf(JTJmxObject(body("", ""))), K::Text);
    EXPECT_EQ(JTJmxRules::kindOf(JTJmxObject(
                  body("", "", R"({\"content\":\"http://h/a.amr\",\"type\":\"audio\"})"))),
        K::Voice);
    EXPECT_EQ(JTJmxRules::kindOf(JTJmxObject(body("", "", R"({\"type\":\"video\"})"))), K::None);
    EXPECT_EQ(JTJmxRules::kindOf(JTJmxObject("not json")), K::None);
    EXPECT_EQ(JTJmxRules::kindOf(JTJmxObject(body("", "", "not json"))), K::None);
}

TEST(JTJmxRulesTest, VoiceLengthsAndWidths)
{
    struct Case {
        const char* duration;  // the content's "duration" as JSON, "" for none
        std::int64_t seconds;
        double bubble;
        double button;  // in a card 345 wide (a 375-point screen)
    };
    const double cap = 0.75 * (345 - 60);
    const std::vector<Case> cases {
        { R"(\"10\")", 10, 108, 120 },
        { R"(\"0\")", 0, 88, 80 },
        { R"(\"5\")", 5, 98, 100 },
        { "", -1, 88, 100 },
        { R"(\"abc\")", -1, 88, 100 },
        { R"(\"-3\")", 0, 88, 80 },
        { R"(\"1000000000\")", 3600, 208, cap },
        { R"(\"99999999999999999999999\")", 3600, 208, cap },
        { "60", 60, 208, cap },
        { R"(\"5.4\")", -1, 88, 100 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.duration);
        std::string content = R"({\"content\":\"http://h/a.amr\",\"type\":\"audio\")";
        if (*c.duration)
            content += std::string(R"(,\"duration\":)") + c.duration;
        JTJmxObject letter(body("", "", content + "}"));
        std::int64_t s = JTJmxRules::durationSeconds(letter);
        EXPECT_EQ(s, c.seconds);
        EXPECT_DOUBLE_EQ(JTJmxRules::voiceBubbleWidth(s), c.bubble);
        EXPECT_DOUBLE_EQ(JTJmxRules::popupVoiceButtonWidth(s, 345), c.button);
    }
}

TEST(JTJmxRulesTest, SafeVoiceNames)
{
    EXPECT_TRUE(JTJmxRules::isSafeVoiceName("ab12"));
    EXPECT_TRUE(JTJmxRules::isSafeVoiceName("0f8e-4c_1"));
    EXPECT_TRUE(JTJmxRules::isSafeVoiceName(std::string(64, 'a')));
    for (const char* bad : { "", "..", "../x", "a b", "x?l=5", "名字", "a/b" })
        EXPECT_FALSE(JTJmxRules::isSafeVoiceName(bad)) << bad;
    EXPECT_FALSE(JTJmxRules::isSafeVoiceName(std::string(65, 'a')));
}

}  // namespace
