/*
 * Checks the task model on its own, without a store. A task's category is a number held as text
 * whose bits decide which lists it belongs to, and setting the star must leave the other bits
 * alone. The remaining tests follow a task's data on its way in and across: members given as text
 * or list, server JSON turned into text fields and nested entries, one task copied into another,
 * and fields read by name through the model registry.
 */
#include "app/api/models/JTModels.h"

#include "platform/foundation/Json.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using foundation::Json;
using foundation::Value;

// One category text and the lists that a task carrying it must appear in.
struct CategoryCase {
    const char* name;
    const char* category;
    bool archived;
    bool star;
    bool ongoing;
};

class JTTaskInfoCategoryTest : public testing::TestWithParam<CategoryCase> { };

// Bit 4 means archived and bit 1 starred. Archived wins over both other lists, and ongoing is
// simply not archived, so a starred task is usually in two lists at once.
TEST_P(JTTaskInfoCategoryTest, ListsFollowTheBits)
{
    const CategoryCase& c = GetParam();
    JTTaskInfo task;
    task.category = c.category;
    EXPECT_EQ(task.isArchived(), c.archived);
    EXPECT_EQ(task.isStar(), c.star);
    EXPECT_EQ(task.isOngoin(), c.ongoing);
    // belongToType must agree with the three predicates, so a list filtered by type shows the same
    // tasks.
    EXPECT_EQ(task.belongToType(JTTaskInfo::kListArchived), c.archived);
    EXPECT_EQ(task.belongToType(JTTaskInfo::kListStarred), c.star);
    EXPECT_EQ(task.belongToType(JTTaskInfo::kListOngoing), c.ongoing);
    // Numbers that name no list answer false whatever the category is.
    for (unsigned other : { 2u, 3u, 5u, 100u })
        EXPECT_FALSE(task.belongToType(other)) << other;
}

// The text is read as a leading number: "  5abc" gives 5, that is 4 + 1, so only archived is true.
// Empty text and "abc" give 0, which is ongoing. "3" has bit 1 and an unrelated bit 2, so it still
// counts as starred.
INSTANTIATE_TEST_SUITE_P(, JTTaskInfoCategoryTest,
    testing::Values(CategoryCase { "Empty", "", false, false, true },
        CategoryCase { "Zero", "0", false, false, true },
        CategoryCase { "Starred", "1", false, true, true },
        CategoryCase { "Archived", "4", true, false, false },
        // An archived task is never in the starred list.
        CategoryCase { "StarredAndArchived", "5", true, false, false },
        CategoryCase { "OtherBitsKept", "3", false, true, true },
        CategoryCase { "LeadingBlanksAndDigitsFirst", "  5abc", true, false, false },
        CategoryCase { "NotANumber", "abc", false, false, true }),
    [](const auto& info) { return std::string(info.param.name); });

// Starring sets bit 1 and unstarring clears it: "6" becomes "7" and "5" becomes "4". Clearing must
// not toggle, so "0" stays "0", and an empty category starts from 0.
TEST(JTTaskInfoTest, SetMarkStatusChangesOnlyTheStarBit)
{
    struct Case {
        const char* before;
        bool star;
        const char* after;
    };
    for (const Case& c : { Case { "4", true, "5" }, Case { "5", false, "4" },
             Case { "0", false, "0" }, Case { "", true, "1" }, Case { "6", true, "7" } }) {
        SCOPED_TRACE(std::string(c.before) + (c.star ? " star" : " unstar"));
        JTTaskInfo task;
        task.category = c.before;
        task.setMarkStatus(c.star);
        EXPECT_EQ(task.category, c.after);
    }
}

TEST(JTTaskInfoTest, SetMembersIDDecodesTextAndKeepsTheListOnAbsence)
{
    JTTaskInfo task;
    // JSON text is decoded into a real list, so members can be counted and indexed.
    task.setMembersID(Value("[\"10001\", \"10002\"]"));
    ASSERT_TRUE(task.membersID.isArray());
    EXPECT_EQ(task.membersID.count(), 2u);
    EXPECT_EQ(task.membersID[1].string(), "10002");

    // Absence means "not sent" and not "no members", so the two members from above must survive
    // it.
    task.setMembersID(Value());  // absent
    EXPECT_EQ(task.membersID.count(), 2u);
    task.setMembersID(Value(7));  // neither list nor text
    EXPECT_EQ(task.membersID.count(), 2u);

    // A value that is already a list replaces the old one and does not add to it: the count goes
    // from 2 to 1.
    foundation::Array list { Value("10003") };
    task.setMembersID(Value(list));
    EXPECT_EQ(task.membersID.count(), 1u);
}

TEST(JTTaskInfoTest, UpdateWithTaskCopiesEveryFieldInPlace)
{
    auto status = std::make_shared<JTTaskStatusInfo>();
    status->statusID = "9";
    // Each field gets a value, and the count and times run from 4 to 8, so a copy from the wrong
    // one of them shows. A new field of JTTaskInfo needs a line here and a check below, or a copy
    // that skips it goes unnoticed.
    JTTaskInfo other;
    other.taskID = "1";
    other.corpID = "2";
    other.creatorID = "3";
    other.name = "n";
    other.comment = "c";
    other.setMembersID(Value("[\"3\"]"));
    other.statusCount = "4";
    other.lastReadTime = "5";
    other.createTime = "6";
    other.updateTime = "7";
    other.deadLine = "8";
    other.category = "1";
    other.quoteType = "0";
    other.quote = "q";
    other.latestStatusList = { status };

    JTTaskInfo held;
    // A value from before, which the copy has to overwrite.
    held.name = "old";
    held.updateWithTask(other);
    EXPECT_EQ(held.taskID, "1");
    EXPECT_EQ(held.corpID, "2");
    EXPECT_EQ(held.creatorID, "3");
    EXPECT_EQ(held.name, "n");
    EXPECT_EQ(held.comment, "c");
    EXPECT_EQ(held.membersID.count(), 1u);
    EXPECT_EQ(held.statusCount, "4");
    EXPECT_EQ(held.lastReadTime, "5");
    EXPECT_EQ(held.createTime, "6");
    EXPECT_EQ(held.updateTime, "7");
    EXPECT_EQ(held.deadLine, "8");
    EXPECT_EQ(held.category, "1");
    EXPECT_EQ(held.quoteType, "0");
    EXPECT_EQ(held.quote, "q");
    ASSERT_EQ(held.latestStatusList.size(), 1u);
    // Compares pointers: the list is copied but its entries are shared, so a change to an entry is
    // seen through both tasks.
    EXPECT_EQ(held.latestStatusList[0], status);
}

TEST(JTTaskInfoTest, ServerJsonFillsTextFieldsAndTheLatestEntries)
{
    Value answer = Json::parse(R"({"task_id": 4001, "name": "季度总结", "status_count": 3,
        "deadline": null, "members": ["10001", "10002"], "category": "1",
        "latest_status": [{"status_id": "11", "content": "收到", "create_time": 1800000000001}]})");
    // Server keys differ from the field names, such as "task_id" for taskID and "latest_status"
    // for latestStatusList, and JSON numbers become text.
    auto task = JTDataObject::createWithNetDic<JTTaskInfo>(answer.dictionary());
    EXPECT_EQ(task->taskID, "4001");
    EXPECT_EQ(task->statusCount, "3");
    EXPECT_EQ(task->deadLine, "0");  // JSON null reads as 0
    EXPECT_TRUE(task->lastReadTime.empty());  // a missing key leaves the field absent
    EXPECT_EQ(task->membersID.count(), 2u);
    ASSERT_EQ(task->latestStatusList.size(), 1u);
    EXPECT_EQ(task->latestStatusList[0]->statusID, "11");
    // This number does not fit in 32 bits and must come out digit for digit.
    EXPECT_EQ(task->latestStatusList[0]->createTime, "1800000000001");
}

TEST(JTTaskInfoTest, RegistryReachesTheLatestEntriesAndTheLocalFields)
{
    // The models are registered first, since the lookups below go by class and key name.
    registerJTModels();
    auto status = std::make_shared<JTTaskStatusInfo>();
    status->statusID = "10002-taskStatus-text-1";
    status->localStatus = "1";
    status->isRead = "1";
    auto task = std::make_shared<JTTaskInfo>();
    task->taskID = "7";
    task->latestStatusList = { status };
    auto& registry = foundation::ModelRegistry::shared();
    // The list comes back as a generic value, and its element must still convert to the entry type
    // with the fields it had.
    Value list = registry.valueForKey(*task, "latestStatusList");
    ASSERT_EQ(list.count(), 1u);
    auto back = list[0].objectAs<JTTaskStatusInfo>();
    ASSERT_TRUE(back);
    // Neither field is set by the JSON in the test above; here they must be reachable by name all
    // the same.
    EXPECT_EQ(registry.valueForKey(*back, "localStatus").string(), "1");
    EXPECT_EQ(registry.valueForKey(*back, "isRead").string(), "1");
}

}  // namespace
