/*
 * Checks how a corp's people are grouped into titled sections and how their full records are
 * fetched later, a batch at a time. The first tests hand rows straight to build(); the fixture
 * tests fill a contacts database, group it with load() and then ask recordAt() for single people.
 * Titles and rows run in parallel, so titles[i] names the people in rows[i]. A record, once read,
 * stays on its row, which lets the tests count reads by counting the rows that have one.
 */
#include "app/UI/corp/CorpMemberSections.h"

#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

JTMemberListRow person(const std::string& id, const std::string& name, const std::string& pinyin)
{
    return { id, name, pinyin, 0 };
}

std::vector<std::string> names(const std::vector<CorpMemberSections::Member>& list)
{
    std::vector<std::string> out;
    for (const auto& m : list)
        out.push_back(m.row.name);
    return out;
}

TEST(CorpMemberSectionsTest, GroupsAdminsLettersAndNoPinyinInCollatorOrder)
{
    foundation::Array admins;
    admins.push_back(foundation::Value(std::int64_t(10001)));  // a number: still an admin
    admins.push_back(foundation::Value("10007"));
    // A title is the first pinyin character in upper case, so "lilei" joins "LiNa" under L. The
    // two admins leave their letters for the admin section, which is why neither Z nor G appears
    // among the titles.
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
    // Fatal, since the lines below index up to rows[4]. Within a section people are ordered by
    // pinyin bytes: "L" sorts before "l", while a comparison blind to case would put "lilei"
    // first, as "lil" precedes "lin".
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
    // A null store counts as one with no people.
    EXPECT_TRUE(CorpMemberSections::load(nullptr, foundation::Value()).rows.empty());
}

// Equal pinyin keeps the order the store listed the people in.
TEST(CorpMemberSectionsTest, EqualPinyinKeepsReadOrder)
{
    // The ids 3, 1, 2 are out of order on purpose: a sort that fell back on the id would give 甲,
    // 乙, 丙.
    auto sections = CorpMemberSections::build(
        { person("3", "丙", "Li"), person("1", "甲", "Li"), person("2", "乙", "Li") },
        foundation::Value());
    ASSERT_EQ(sections.rows.size(), 1u);
    EXPECT_EQ(names(sections.rows[0]), (std::vector<std::string> { "丙", "甲", "乙" }));
}

class CorpMemberRecordsTest : public testing::Test {
protected:
    void SetUp() override
    {
        store_ = JTContactsDatabase::create("42", "12");
        ASSERT_TRUE(store_);
    }
    // `n` people "A000".."A<n-1>" in corp 12, each with a phone the list rows do not read.
    void fill(int n)
    {
        // Person i has id 1000+i and phone "139" plus that id, so person 10 is 1010, "A010",
        // "1391010". Padding to three digits keeps text order equal to number order, so without
        // admins row i of the single section is person i.
        JTContactsDatabase::Contacts people;
        for (int i = 0; i < n; ++i) {
            auto c = std::make_shared<JTContacter>();
            char id[16];
            std::snprintf(id, sizeof id, "A%03d", i);
            c->contacterID = std::to_string(1000 + i);
            c->corpID = 12;
            c->name = id;
            c->pinYin = id;
            c->phone = "139" + std::to_string(1000 + i);
            people.push_back(std::move(c));
        }
        ASSERT_TRUE(store_->updateLocalContactData(people));
    }
    static std::size_t recordsBuilt(const CorpMemberSections& sections)
    {
        std::size_t n = 0;
        for (const auto& list : sections.rows) {
            for (const auto& m : list)
                n += m.record != nullptr;
        }
        return n;
    }

    // Declared before store_, so it is destroyed after it, and the store lets go of its file
    // first.
    testsupport::TempHome home_;
    std::shared_ptr<JTContactsDatabase> store_;
};

TEST_F(CorpMemberRecordsTest, RecordsAreReadForTheRowsAskedAndKept)
{
    fill(100);
    auto sections = CorpMemberSections::load(store_, foundation::Value());
    ASSERT_EQ(sections.memberCount(), 100u);
    EXPECT_EQ(recordsBuilt(sections), 0u);

    auto record = sections.recordAt(0, 10);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->name, "A010");
    EXPECT_EQ(record->phone, "1391010");  // the full record, not the row
    EXPECT_EQ(record->corpID, 12);
    // That row and the next ones, no more.
    EXPECT_EQ(recordsBuilt(sections), CorpMemberSections::kRecordsPerRead);
    // The batch starts at the row asked for and runs forward, so row 9 stays unread. With 100
    // people the constant may be at most 90 for this index to exist.
    EXPECT_TRUE(sections.rows[0][10 + CorpMemberSections::kRecordsPerRead - 1].record);
    EXPECT_FALSE(sections.rows[0][9].record);
    // The same pointer and an unchanged count show that the second call read nothing.
    EXPECT_EQ(sections.recordAt(0, 10), record);
    EXPECT_EQ(recordsBuilt(sections), CorpMemberSections::kRecordsPerRead);

    // Rows end at 99 and there is one section, so both positions are past the end and give an
    // empty result.
    EXPECT_FALSE(sections.recordAt(0, 100));
    EXPECT_FALSE(sections.recordAt(1, 0));
}

TEST_F(CorpMemberRecordsTest, ReadsRunAcrossSections)
{
    fill(3);
    foundation::Array admins { foundation::Value("1002") };
    auto sections = CorpMemberSections::load(store_, foundation::Value(admins));
    ASSERT_EQ(sections.titles, (std::vector<std::string> { "创建者", "A" }));
    // Admin 1002 leaves A000 and A001 under A. One request for the admin's row reads on past the
    // end of its section and fills all three.
    ASSERT_TRUE(sections.recordAt(0, 0));
    EXPECT_EQ(recordsBuilt(sections), 3u);
    EXPECT_EQ(sections.rows[1][1].record->phone, "1391001");
}

TEST_F(CorpMemberRecordsTest, PeopleGoneFromTheStoreShowTheirRow)
{
    fill(3);
    auto sections = CorpMemberSections::load(store_, foundation::Value());
    // Deleted after grouping, so the row remains while the store has no record. recordAt() then
    // makes one from the row, which has no phone, and the next person in the batch still gets his
    // own record.
    ASSERT_TRUE(store_->deleteItemLocalContactData("1001"));
    auto gone = sections.recordAt(0, 1);
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->contacterID, "1001");
    EXPECT_EQ(gone->name, "A001");
    EXPECT_EQ(gone->phone, "");
    EXPECT_EQ(sections.rows[0][2].record->phone, "1391002");

    // A grouping of given rows has no store to read from.
    auto given = CorpMemberSections::build({ person("7", "七", "Qi") }, foundation::Value());
    ASSERT_TRUE(given.recordAt(0, 0));
    EXPECT_EQ(given.recordAt(0, 0)->name, "七");
}

}  // namespace
