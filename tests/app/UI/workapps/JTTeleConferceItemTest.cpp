/*
 * Checks how the platform's JSON answers become conference records, without any server or screen.
 * Literal text is parsed by json() and handed to the list mapping or the detail mapping, and the
 * fields are compared. Both mappings turn on the same rule: a record needs a numeric start_time,
 * given in milliseconds and kept in seconds. Other fields of the wrong kind are converted or left
 * at their defaults, and do not cost the record.
 */
#include "app/UI/workapps/JTTeleConferceItem.h"

#include "app/UI/workapps/JTTeleConferenceInfo.h"

#include "platform/foundation/Json.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Also fed text that is not JSON, such as <html> or an empty string; the tests expect a value the
// mappings turn down, not an exception.
foundation::Value json(const std::string& text)
{
    return foundation::Json::parse(text);
}

// Three records go in and two come out: c2 is dropped because its start is a string, although the
// digits are the same as in c1.
TEST(JTTeleConferceItemTest, ListKeepsTheRecordsWithANumericStartInAnswerOrder)
{
    auto items = JTTeleConferceItem::listFromJSON(json(R"([
        {"conf_id":"c1","creator":"13800000001","name":"周会","number":5,"online_number":2,
         "start_time":1457485500000,"status":1,"type":0,"duration":3,"fee":4,"corp_id":"1001"},
        {"conf_id":"c2","name":"坏","start_time":"1457485500000","status":0},
        {"conf_id":"c3","name":"早会","start_time":1457485500789,"status":2,"type":2}])"));
    ASSERT_EQ(items.size(), 2u);
    const JTTeleConferceItem& first = items[0];
    EXPECT_EQ(first.conf_id, "c1");
    EXPECT_EQ(first.corp_id, "1001");
    EXPECT_EQ(first.creator, "13800000001");
    EXPECT_EQ(first.name, "周会");
    EXPECT_EQ(first.number, 5);
    EXPECT_EQ(first.online_number, 2);
    EXPECT_EQ(first.duration, 3);
    EXPECT_EQ(first.fee, 4);
    EXPECT_EQ(first.status, kConferenceRunning);
    EXPECT_EQ(first.type, 0);
    // A whole minute in milliseconds is exactly that minute in seconds.
    EXPECT_EQ(first.start_time, 1457485500.0);
    EXPECT_EQ(items[1].conf_id, "c3");
    // 1457485500.789 has no exact binary form, so it is compared within rounding, unlike the whole
    // second above.
    EXPECT_DOUBLE_EQ(items[1].start_time, 1457485500.789);
}

TEST(JTTeleConferceItemTest, MisshapenAnswersGiveNoRecords)
{
    struct Case {
        const char* name;
        const char* text;
        std::size_t count;
    };
    // In the last case 0 is a valid start, so the check is on the kind of the value and not on its
    // being nonzero. The boolean case makes sure true is not taken as 1.
    const Case cases[] = {
        { "Empty", "[]", 0 },
        { "NotAList", R"({"conf_id":"c1","start_time":1})", 0 },
        { "NotJson", "<html>", 0 },
        { "ElementsNotObjects", R"([1,"x",null,[]])", 0 },
        { "StartMissing", R"([{"conf_id":"c1"}])", 0 },
        { "StartBool", R"([{"conf_id":"c1","start_time":true}])", 0 },
        { "WrongTypesElsewhereStillMap", R"([{"conf_id":7,"number":"5","start_time":0}])", 1 },
    };
    for (const Case& c : cases) {
        // Names the case in a failure message, since all of them share one assertion line.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(JTTeleConferceItem::listFromJSON(json(c.text)).size(), c.count);
    }
    auto odd = JTTeleConferceItem::fromJSON(json(R"({"conf_id":7,"number":"5","start_time":0})"));
    ASSERT_TRUE(odd);
    // A numeric id is turned into text, while the count below is not converted the other way.
    EXPECT_EQ(odd->conf_id, "7");
    EXPECT_EQ(odd->number, 0) << "a count sent as text is no count";
}

// Units differ inside one record: length stays in milliseconds as sent, while start_time is
// divided by 1000, so 5400000 becomes 5400.
TEST(JTTeleConferenceInfoTest, DetailCarriesMembersAndWeekdays)
{
    auto info = JTTeleConferenceInfo::fromJSON(json(R"({"conf_id":"c9","creator":"13800000001",
        "creator_name":"张三","point":[1,3,5],"length":18000000,"name":"例会","status":0,"type":2,
        "members":[{"name":"张三","phone":"13800000001"},{"name":"李四","number":"13800000002"}],
        "start_time":5400000})"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->conf_id, "c9");
    EXPECT_EQ(info->creator_name, "张三");
    // Written back to JSON so that the whole weekday list, with its order, is compared at once.
    EXPECT_EQ(foundation::Json::write(foundation::Value(info->point)), "[1,3,5]");
    EXPECT_EQ(info->length, 18000000);
    ASSERT_EQ(info->members.size(), 2u);
    // Members stay as raw JSON objects: the second one came with number instead of phone, and that
    // key is still there.
    EXPECT_EQ(info->members[1]["number"].string(), "13800000002");
    EXPECT_EQ(info->start_time, 5400.0);
    EXPECT_EQ(info->type, 2);
}

TEST(JTTeleConferenceInfoTest, DetailWithoutANumericStartIsRefused)
{
    // A start sent as text, no start, a list, a bare string and empty text must all give no
    // record.
    for (const char* text : { R"({"conf_id":"c9","start_time":"5400000"})", R"({"conf_id":"c9"})",
             "[]", "\"x\"", "" }) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(JTTeleConferenceInfo::fromJSON(json(text)));
    }
    // Members and weekdays of the wrong kind are left empty, not refused.
    auto info = JTTeleConferenceInfo::fromJSON(
        json(R"({"start_time":0,"members":"all","point":{"1":1}})"));
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->members.empty());
    EXPECT_TRUE(info->point.empty());
}

}  // namespace
