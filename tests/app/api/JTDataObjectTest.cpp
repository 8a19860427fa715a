/*
 * Checks how server JSON becomes model objects, without any network. JTDataObject fills one object
 * from a dictionary by its class's key mapping, while JTDataTranslator follows a JSON description
 * that can nest containers, classes and plain numbers. A further test sends a model through the
 * keyed archiver and back. Much of the checking is about odd input: missing keys, nulls, numbers
 * where text is expected and broken descriptions.
 */
#include "app/api/JTDataObject.h"
#include "app/api/JTDataTranslator.h"
#include "app/api/JTPlatformUrlObject.h"
#include "app/api/models/JTModels.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/KeyedArchiver.h"

#include <gtest/gtest.h>

namespace {

using foundation::Json;
using foundation::Value;

// The JSON must have an object at its top level, since the result is read as a dictionary.
foundation::Dictionary dict(std::string_view json)
{
    return Json::parse(json).dictionary();
}

// Covers renamed keys such as user_id to contacterID, a nested list whose entries become objects
// of their own, and a list of mixed kinds that keeps both its entries.
TEST(JTDataObjectTest, MapsServerKeysToProperties)
{
    auto c = JTDataObject::createWithNetDic<JTContacter>(dict(R"({
        "user_id": 15, "name": "张伟", "phone": "13800000001", "pinyin": "ZhangWei",
        "avatar_update_time": 1700000000123, "is_admin": true,
        "user_dept_info": [{"belong_dept_id": 3, "position": "工程师", "visible_by_code": 1}],
        "orgs": ["a", 2]})"));
    EXPECT_EQ(c->contacterID, "15");  // a number into a text property loses nothing but its kind
    EXPECT_EQ(c->name, "张伟");
    EXPECT_EQ(c->pinYin, "ZhangWei");
    // Needs 64 bits; the final 123 would be lost if the value were cut to whole seconds.
    EXPECT_EQ(c->avatarUpdateTime, 1700000000123);
    EXPECT_TRUE(c->isAdmin);
    // Stops the test here if the list is empty, as the next lines index into it.
    ASSERT_EQ(c->contacterDeptInfoArray.size(), 1u);
    EXPECT_EQ(c->contacterDeptInfoArray[0]->belongDeptID, 3);
    EXPECT_EQ(c->contacterDeptInfoArray[0]->position, "工程师");
    EXPECT_EQ(c->orgs.count(), 2u);
}

struct TextCase {
    const char* json;
    const char* expected;
};

class JTDataObjectTextTest : public testing::TestWithParam<TextCase> { };

TEST_P(JTDataObjectTextTest, TextPropertiesTakeWholeNumbers)
{
    auto c = JTDataObject::createWithNetDic<JTCorpInfo>(dict(GetParam().json));
    EXPECT_EQ(c->corpID, GetParam().expected);
}

// A fraction is cut, not rounded: 2.9 gives "2". A null and a missing key differ: null is
// converted like a zero and gives "0", while a missing key leaves the property's default, the
// empty text.
INSTANTIATE_TEST_SUITE_P(, JTDataObjectTextTest,
    testing::Values(TextCase { R"({"corp_id": 15})", "15" },
        TextCase { R"({"corp_id": 2.9})", "2" }, TextCase { R"({"corp_id": null})", "0" },
        TextCase { R"({"corp_id": "c7"})", "c7" }, TextCase { R"({})", "" }));

TEST(JTDataObjectTest, MissingListGivesAnEmptyListAndUnmappedClassesStayDefault)
{
    auto c = JTDataObject::createWithNetDic<JTContacter>(dict(R"({"name": "x"})"));
    EXPECT_TRUE(c->contacterDeptInfoArray.empty());
    // Creating by class name gives a pointer to a base type, so the cast also proves that the
    // right class was made.
    auto set = std::dynamic_pointer_cast<JTPlatformUrlObject>(
        JTDataObject::createWithNetDic("JTPlatformUrlObject", dict(R"({"title": "t"})")));
    ASSERT_TRUE(set);  // a class without rows: every property keeps its default
    EXPECT_EQ(set->title, "");
}

// Checks the stored key names first and then the full trip through bytes. The names matter on
// their own: a change to them on both the writing and the reading side would still pass the round
// trip.
TEST(JTDataObjectTest, ArchiveRoundTripUsesUnderscoredNames)
{
    // Comes before any archiving, as the registry is what lists a model's properties and finds its
    // class again.
    registerJTModels();
    auto s = std::make_shared<JTTaskStatusInfo>();
    s->statusID = "42";
    s->taskID = "9";
    s->content = "完成了";
    s->createTime = "1700000000000";
    auto archived = foundation::ModelRegistry::shared().archiveDictionary(*s);
    EXPECT_TRUE(archived.contains("_statusID"));
    auto data = foundation::KeyedArchiver::archivedData(Value(s));
    ASSERT_TRUE(data);
    auto back = foundation::KeyedArchiver::unarchive(*data);
    ASSERT_TRUE(back);
    auto restored = back->objectAs<JTTaskStatusInfo>();
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->statusID, "42");
    EXPECT_EQ(restored->content, "完成了");
    EXPECT_EQ(restored->createTime, "1700000000000");
}

// Both mappings have an empty originKeyPath, so each reads the whole answer, and one array is
// walked twice to give two lists. The container names are spelled in three different cases on
// purpose. An element may be a nested description or just a type name, as with JTTaskStatusInfo.
constexpr const char* kTaskListDescription = R"({
  "contentType": "container-dict",
  "decoratorMappings": [
    {"originKeyPath": "", "destinationKeyPath": "taskList",
     "dataDescribe": {"contentType": "container-array",
       "element": {"contentType": "JTTaskInfo",
         "decoratorMappings": [{"originKeyPath": "latest_status", "destinationKeyPath": "latestStatusList",
           "dataDescribe": {"contentType": "Container-Array", "element": "JTTaskStatusInfo"}}]}}},
    {"originKeyPath": "", "destinationKeyPath": "actionTypes",
     "dataDescribe": {"contentType": "CONTAINER-ARRAY",
       "element": {"sourceKeyPath": "action_type", "contentType": "standard-int"}}}
  ]})";

// The two lists are matched by index. The action types 1, missing and 2 must give 1, null and 2;
// if the missing one were dropped, task "c" would no longer line up with its type.
TEST(JTDataTranslatorTest, TaskListDescriptionBuildsParallelLists)
{
    Value answer = Json::parse(R"([
        {"task_id": "1", "name": "a", "action_type": 1, "latest_status": [{"status_id": "11"}]},
        {"task_id": "2", "name": "b"},
        {"task_id": "3", "name": "c", "action_type": 2}])");
    Value result = JTDataTranslator::translateData(answer, kTaskListDescription, 0);
    ASSERT_TRUE(result.isDictionary());
    const Value& tasks = result["taskList"];
    const Value& types = result["actionTypes"];
    ASSERT_EQ(tasks.count(), 3u);
    ASSERT_EQ(types.count(), 3u);  // the task without action_type keeps its place
    EXPECT_EQ(types[0].intValue(), 1);
    EXPECT_TRUE(types[1].isNull());
    EXPECT_EQ(types[2].intValue(), 2);
    auto first = tasks[0].objectAs<JTTaskInfo>();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->name, "a");
}

// passes tells whether a value comes back at all; what the value is goes unchecked.
struct SummaryCase {
    const char* name;
    const char* type;
    Value source;
    bool passes;
};

class JTSummaryDescribeTest : public testing::TestWithParam<SummaryCase> { };

TEST_P(JTSummaryDescribeTest, StandardTypesPassNumbersOnly)
{
    const auto& c = GetParam();
    Value v = JTDataTranslator::analysizeSummaryDescribe(Value(c.type), c.source, 0);
    EXPECT_EQ(!v.isAbsent(), c.passes);
}

// The text "3" is refused for standard-int although it reads as a number, while a bool counts as
// one. Case is ignored for the standard names but not for class names: STANDARD-DOUBLE works and
// jttaskinfo does not. An empty dictionary is enough to make an object, an absent source is not.
INSTANTIATE_TEST_SUITE_P(, JTSummaryDescribeTest,
    testing::Values(SummaryCase { "IntNumber", "standard-int", Value(3), true },
        SummaryCase { "IntText", "standard-int", Value("3"), false },
        SummaryCase { "BoolNumber", "standard-bool", Value(true), true },
        SummaryCase { "UpperCase", "STANDARD-DOUBLE", Value(1.5), true },
        SummaryCase { "UnknownKind", "standard-thing", Value(1), false },
        SummaryCase { "WrongCaseClass", "jttaskinfo", Value(foundation::Dictionary {}), false },
        SummaryCase { "Class", "JTTaskInfo", Value(foundation::Dictionary {}), true },
        SummaryCase { "AbsentSource", "JTTaskInfo", Value(), false }),
    [](const auto& info) { return std::string(info.param.name); });

// The path "a.b" leads through two dictionaries to [1, 2], hence a count of 2. In the second
// description the mapping with an empty destination is dropped, which leaves "num" as the one
// entry.
TEST(JTDataTranslatorTest, SourceKeyPathAndEmptyDestination)
{
    Value input = Json::parse(R"({"a": {"b": [1, 2]}, "n": 5})");
    Value list = JTDataTranslator::translateData(input,
        R"({"contentType": "container-array", "sourceKeyPath": "a.b", "element": "standard-long"})",
        0);
    EXPECT_EQ(list.count(), 2u);
    Value dict = JTDataTranslator::translateData(input, R"({"contentType": "container-dict",
        "sourceKeyPath": "a",
        "decoratorMappings": [{"originKeyPath": "n", "destinationKeyPath": "", "dataDescribe": "standard-int"},
                              {"originKeyPath": "n", "destinationKeyPath": "num", "dataDescribe": "standard-int"}]})",
        0);
    EXPECT_EQ(dict.count(), 1u);  // mappings read the whole input, not the source key path
    EXPECT_EQ(dict["num"].intValue(), 5);
    // A description that does not parse, or has no contentType, gives an absent value. An array
    // description over a source that is not a list gives an empty list instead.
    EXPECT_TRUE(JTDataTranslator::translateData(input, "not json", 0).isAbsent());
    EXPECT_TRUE(JTDataTranslator::translateData(input, R"({"sourceKeyPath": "a"})", 0).isAbsent());
    EXPECT_EQ(JTDataTranslator::translateData(
                  input, R"({"contentType": "container-array", "element": "standard-int"})", 0)
                  .count(),
        0u);
}

}  // namespace
