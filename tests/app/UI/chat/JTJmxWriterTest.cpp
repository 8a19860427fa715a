// The letter writer against the letter reader: what a sender writes is what every reader takes
// back, with the server's values in the kind they came in.
#include "app/UI/chat/model/JTJmxWriter.h"

#include "app/UI/chat/model/JTJmxObject.h"

#include "platform/foundation/Json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

// Builds the letter the tests below start from, with three unread members and a short text; only
// jid and createTime are left to the caller. Both are taken as foundation::Value so that a test
// can pass a number or a text and see that kind come back.
JTJmxWriter::Letter letter(foundation::Value jid, foundation::Value createTime)
{
    JTJmxWriter::Letter l;
    l.jid = std::move(jid);
    l.createTime = std::move(createTime);
    l.corpID = "1001";
    l.creatorID = "10001";
    l.members = { "10002", "10003", "10004" };
    // The content is written to JSON here and then put into the letter as one text, so a reader
    // parses twice: first the letter, then this record.
    l.content = JTJmxWriter::contentJson("今晚八点前提交材料[微笑]", "text");
    return l;
}

TEST(JTJmxWriterTest, TheLetterHasExactlyTheEightKeys)
{
    foundation::Value body = foundation::Json::parse(JTJmxWriter::letterJson(
        letter(foundation::Value(std::int64_t(100001)), foundation::Value(std::int64_t(1)))));
    ASSERT_TRUE(body.isDictionary());
    auto keys = body.dictionary().keys();
    // Sorted so that the order in which the dictionary hands out its keys does not matter. The
    // whole lists are compared, so an extra key fails the test just as a missing one does.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys,
        (std::vector<std::string> { "content", "corp_id", "create_time", "creator_id", "jid",
            "module", "read_members", "unread_members" }));
    EXPECT_EQ(body["module"].string(), "im_jimao");
    EXPECT_EQ(body["corp_id"].string(), "1001");
    EXPECT_EQ(body["creator_id"].string(), "10001");
    ASSERT_TRUE(body["read_members"].isArray());
    EXPECT_TRUE(body["read_members"].array().empty());
    ASSERT_EQ(body["unread_members"].array().size(), 3u);
    EXPECT_EQ(body["unread_members"].array()[2].string(), "10004");
    ASSERT_TRUE(body["content"].isString()) << "the content record travels as a text";
    EXPECT_EQ(foundation::Json::parse(body["content"].string())["type"].string(), "text");
}

TEST(JTJmxWriterTest, ServerValuesKeepTheirJsonKind)
{
    struct Case {
        const char* name;
        foundation::Value jid;
        foundation::Value createTime;
        // The written text is checked besides the values read back, because the quotes are what
        // tell the two kinds apart: 100001 is a number, "100001" a text.
        const char* jidText;  // as written
        const char* timeText;
    };
    // The largest signed 64-bit number catches a detour through a double, which would round
    // 9223372036854775807 up to 9223372036854775808.
    const Case cases[] = {
        { "Numbers", foundation::Value(std::int64_t(100001)),
            foundation::Value(std::int64_t(1'800'000'000'123)), "\"jid\":100001",
            "\"create_time\":1800000000123" },
        { "Texts", foundation::Value("100001"), foundation::Value("1800000000123"),
            "\"jid\":\"100001\"", "\"create_time\":\"1800000000123\"" },
        { "Largest", foundation::Value(std::int64_t(9'223'372'036'854'775'807)),
            foundation::Value(std::int64_t(0)), "\"jid\":9223372036854775807",
            "\"create_time\":0" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = JTJmxWriter::letterJson(letter(c.jid, c.createTime));
        EXPECT_NE(text.find(c.jidText), std::string::npos) << text;
        EXPECT_NE(text.find(c.timeText), std::string::npos) << text;
        JTJmxObject back(text);
        EXPECT_EQ(back.jid, c.jid);
        EXPECT_EQ(back.createTime, c.createTime);
    }
}

TEST(JTJmxWriterTest, WhatIsWrittenReadsBack)
{
    struct Case {
        const char* name;
        std::string content;
        const char* type;
        std::optional<std::string> duration;
        // The file's name without folders, extension or query: ".../ab12.amr?l=5.400000" gives
        // "ab12". A text message gives an empty name.
        const char* voiceName;
        // What the reader makes of the duration: whole seconds as a text, so "5.400000" reads back
        // as "5", and an empty value when none was written.
        foundation::Value readDuration;
    };
    const Case cases[] = {
        { "Text", "今晚八点前提交材料[微笑]", "text", std::nullopt, "", foundation::Value() },
        { "QuotesAndLines", "他说\"好\"\n第二行\\完", "text", std::nullopt, "",
            foundation::Value() },
        { "Voice", "http://127.0.0.1:9/pafs/files/ab/ab12.amr?l=5.400000", "audio",
            std::string("5.400000"), "ab12", foundation::Value("5") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto l = letter(foundation::Value(std::int64_t(7)), foundation::Value(std::int64_t(8)));
        l.content = JTJmxWriter::contentJson(c.content, c.type, c.duration);
        JTJmxObject back(JTJmxWriter::letterJson(l));
        EXPECT_EQ(back.type, foundation::Value(c.type));
        EXPECT_EQ(back.content, foundation::Value(c.content));
        EXPECT_EQ(back.voiceName, c.voiceName);
        EXPECT_EQ(back.duration, c.readDuration);
        EXPECT_EQ(back.creatorID, foundation::Value("10001"));
        ASSERT_TRUE(back.unReadMembers.isArray());
        EXPECT_EQ(back.unReadMembers.array().size(), 3u);
        ASSERT_TRUE(back.readMembers.isArray());
        EXPECT_TRUE(back.readMembers.array().empty());
        auto record = foundation::Json::parse(l.content);
        // Without a duration the record holds two keys; the third is left out, not written empty.
        EXPECT_EQ(record.dictionary().size(), c.duration ? 3u : 2u) << l.content;
    }
}

TEST(JTJmxWriterTest, LengthsBecomeWholeSecondsCutTowardZero)
{
    struct Case {
        const char* length;
        const char* seconds;
    };
    // 59.999999 and -3.7 tell cutting from rounding and from flooring, which would give 60 and -4.
    // 1e9 still fits a signed 32-bit integer and 1e10 does not; the latter gives 0, as do texts
    // that hold no finite number.
    const Case cases[] = { { "5.400000", "5" }, { "0.800000", "0" }, { "60.000000", "60" },
        { "59.999999", "59" }, { "1e9", "1000000000" }, { "-3.7", "-3" }, { "abc", "0" },
        { "", "0" }, { "1e10", "0" }, { "nan", "0" }, { "inf", "0" } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        EXPECT_EQ(JTJmxWriter::durationText(c.length), c.seconds);
    }
}

TEST(JTJmxWriterTest, WhatJsonCannotHoldWritesNothing)
{
    foundation::Dictionary d;
    // Raw bytes have no JSON form, and one such value turns the whole result into an empty text
    // instead of a dictionary with that key missing.
    d.set("content", foundation::Value(foundation::Data { 1, 2 }));
    EXPECT_EQ(JTJmxWriter::dictionaryToJson(d), "");
    foundation::Dictionary ok;
    ok.set("a", foundation::Value("b c"));
    EXPECT_EQ(JTJmxWriter::dictionaryToJson(ok), "{\"a\":\"b c\"}") << "compact, no blanks added";
}

}  // namespace

// The shared parse: one record per body, and a reader report's new body is read afresh.
TEST(JTJmxObjectTest, SharedParseIsKeyedByTheWholeBody)
{
    JTJmxWriter::Letter sent = letter(foundation::Value(std::int64_t(7)), foundation::Value(1));
    const std::string before = JTJmxWriter::letterJson(sent);
    auto first = JTJmxObject::parsed(before);
    EXPECT_EQ(JTJmxObject::parsed(before), first) << "the same body is parsed once";
    EXPECT_EQ(first->unReadMembers.array().size(), 3u);

    // 10003 read it: the body the report writes differs only in the member lists.
    sent.members = { "10002", "10004" };
    // The jid and the time are the same as before, so a store keyed by either would hand back the
    // old record with three unread members.
    const std::string after = JTJmxWriter::letterJson(sent);
    auto report = JTJmxObject::parsed(after);
    EXPECT_NE(report, first);
    EXPECT_EQ(report->unReadMembers.array().size(), 2u);
    EXPECT_EQ(first->unReadMembers.array().size(), 3u) << "a record handed out never changes";

    // Pushed out by other bodies, a body is parsed again, to the same fields.
    for (int i = 0; i < 8; ++i)
        (void)JTJmxObject::parsed("{\"jid\":" + std::to_string(i) + "}");
    // Eight other bodies are enough to push this one out. The first record is still read below, so
    // being pushed out must not end its life for whoever holds it.
    auto again = JTJmxObject::parsed(before);
    EXPECT_NE(again, first);
    EXPECT_EQ(again->unReadMembers.array().size(), 3u);
    EXPECT_EQ(again->content.string(), first->content.string());
}
