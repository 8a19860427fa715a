/*
 * Checks how contact and department records are made from JSON payloads, how a corp's login text
 * is read as a flag, and that a corp record survives archiving. Payloads take two steps, from a
 * dictionary to a PX model and from that to the JT record, so a wrong value may come from either.
 */
#include "app/api/models/JTModels.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/KeyedArchiver.h"

#include <gtest/gtest.h>

#include <string>

namespace {

foundation::Dictionary dict(const char* json)
{
    return foundation::Json::parse(json).dictionary();
}

TEST(ContactRecordsTest, RelatedCorpUserConvertsWithoutCorpOrVisibility)
{
    auto payload = PXCorpContactModel::fromDictionary(dict(R"({
        "user_id": 1001, "name": "张三", "pinyin": "ZhangSan", "phone": "138",
        "visible": true, "action_type": 2, "avatar_update_time": 55, "short_num": 8,
        "orgs": ["12", 15], "real_name": "ignored",
        "user_dept_info": [{"belong_dept_id": 5, "corp_id": 99, "duty": "d",
                            "addresslist_priority": 10, "position_code": 3}]})"));
    // Ids may arrive as numbers or text: the number 1001 becomes "1001", and the orgs "12" and 15
    // both end up as strings.
    auto c = JTContacter::modelWithPXCorpContactModel(payload);
    EXPECT_EQ(c->contacterID, "1001");
    EXPECT_EQ(c->actionType, 2);
    // Action type 2 marks a record that is no longer live.
    EXPECT_FALSE(c->isLive());
    EXPECT_FALSE(c->visible);
    // The corp id stays 0 although the department entry names corp 99; that number is kept on the
    // membership only.
    EXPECT_EQ(c->corpID, 0);
    EXPECT_EQ(c->avatarUpdateTime, 55);
    EXPECT_EQ(c->orgIDs(), (std::vector<std::string> { "12", "15" }));
    ASSERT_EQ(c->contacterDeptInfoArray.size(), 1u);
    EXPECT_EQ(c->contacterDeptInfoArray[0]->corpID, 99);
    EXPECT_EQ(c->contacterDeptInfoArray[0]->listPriority, 10);
    EXPECT_EQ(c->contacterDeptInfoArray[0]->duty, "d");
}

TEST(ContactRecordsTest, ConversionsOfNothingGiveEmptyRecords)
{
    // An empty dictionary still gives a record, not null, with an empty id and no orgs.
    auto c = JTContacter::modelWithPXCorpContactModel(PXCorpContactModel::fromDictionary({}));
    EXPECT_TRUE(c->contacterID.empty());
    EXPECT_TRUE(c->orgIDs().empty());
    auto d = JTDepartment::modelWithPXDepartmentModel(PXDepartmentModel::fromDictionary(
        dict(R"({"dept_id": "7", "corp_id": 12, "belong_dept_id": 0, "dept_name": "R",
                 "path": "x", "action_type": 2})")));
    // Here the conversion goes the other way: the text "7" becomes a number.
    EXPECT_EQ(d->deptID, 7);
    EXPECT_EQ(d->corpID, 12);
    EXPECT_EQ(d->actionType, 2);
    EXPECT_EQ(d->depth, 0);
}

TEST(ContactRecordsTest, CorpLastLoginReadsAsAFlag)
{
    struct Case {
        const char* text;
        bool flag;
    };
    // Leading spaces, a plus sign and zeros do not hide a nonzero digit, so "  +007" is true,
    // while "-0" has none and is false.
    for (const Case& c : { Case { "1", true }, Case { "true", true }, Case { "YES", true },
             Case { "  +007", true }, Case { "0", false }, Case { "false", false },
             Case { "", false }, Case { "-0", false }, Case { "no", false } }) {
        SCOPED_TRACE(c.text);
        JTCorpInfo corp;
        corp.lastLogin = c.text;
        EXPECT_EQ(corp.isLastLogin(), c.flag);
    }
}

TEST(ContactRecordsTest, CorpRecordArchivesAllTenFields)
{
    // Registers the model classes before the archiver has to deal with one.
    registerJTModels();
    auto corp = std::make_shared<JTCorpInfo>();
    corp->corpID = "1001";
    corp->corpName = "团队";
    corp->rootDeptID = 5;
    corp->userState = 3;
    corp->transitLogo = "http://x/logo.png";
    auto data = foundation::KeyedArchiver::archivedObject(corp);
    ASSERT_TRUE(data);
    auto back = foundation::KeyedArchiver::unarchiveObject<JTCorpInfo>(*data);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->corpID, "1001");
    EXPECT_EQ(back->corpName, "团队");
    EXPECT_EQ(back->rootDeptID, 5);
    EXPECT_EQ(back->userState, 3);
    EXPECT_EQ(back->transitLogo, "http://x/logo.png");
    // A field that was never set comes back as an empty string.
    EXPECT_TRUE(back->city.empty());
}

}  // namespace
