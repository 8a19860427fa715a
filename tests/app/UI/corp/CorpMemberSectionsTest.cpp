#include "app/UI/corp/CorpMemberSections.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::shared_ptr<JTContacter> person(
    const std::string& id, const std::string& name, const std::string& pinyin)
{
    auto c = std::make_shared<JTContacter>();
    c->contacterID = id;
    c->name = name;
    c->pinYin = pinyin;
    return c;
}

std::vector<std::string> names(const std::vector<std::shared_ptr<JTContacter>>& list)
{
    std::vector<std::string> out;
    for (const auto& c : list)
        out.push_back(c->name);
    return out;
}

TEST(CorpMemberSectionsTest, GroupsAdminsLettersAndNoPinyinInCollatorOrder)
{
    foundation::Array admins;
    admins.push_back(foundation::Value(std::int64_t(10001)));  // a number: still an admin
    admins.push_back(foundation::Value("10007"));
    auto sections = CorpMemberSections::build(
        {
            person("10002", "李娜", "LiNa"),
            person("10001", "张伟", "ZhangWei"),
            person("80716", "消息网关", "XiaoXiWangGuan"),
            person("10003", "王强", "WangQiang"),
            person("10008", "7号", "7Hao"),
            person("10009", "无名", ""),
            person("10010", "李雷", "lilei"),
            person("10007", "管理员", "GuanLiYuan"),
            person("10011", "#井", "#jing"),
        },
        foundation::Value(admins));

    EXPECT_EQ(
        sections.titles, (std::vector<std::string> { "#", "7", "创建者", "没有拼音", "L", "W" }));
    ASSERT_EQ(sections.rows.size(), 6u);
    EXPECT_EQ(names(sections.rows[2]), (std::vector<std::string> { "管理员", "张伟" }));
    EXPECT_EQ(names(sections.rows[3]), (std::vector<std::string> { "无名" }));
    // Plain comparison: "LiNa" before "lilei".
    EXPECT_EQ(names(sections.rows[4]), (std::vector<std::string> { "李娜", "李雷" }));
    EXPECT_EQ(sections.memberCount(), 8u);  // the gateway is left out
}

TEST(CorpMemberSectionsTest, EmptyStoreGivesNoSections)
{
    auto sections = CorpMemberSections::build({}, foundation::Value());
    EXPECT_TRUE(sections.titles.empty());
    EXPECT_TRUE(sections.rows.empty());
}

}  // namespace
