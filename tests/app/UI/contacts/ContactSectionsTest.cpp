/*
 * Checks how people are split into keyed sections by their pinyin, and in what order the keys and
 * rows come out. A small builder makes the people, the code under test groups them, and a printer
 * turns the result into one short string that a table of cases can compare. The printed form keeps
 * order, so a wrong sort fails just as a missing row does. The last test groups search results
 * through an accessor, to show that the caller's own items are kept and not the people inside
 * them.
 */
#include "app/UI/contacts/internal/ContactSections.h"

#include "app/api/models/JTSearchResultObject.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace contactsinternal {
namespace {

// Only the id and the pinyin are set: the pinyin decides the section and the row order, and the id
// tells the rows apart in the printed shape.
std::shared_ptr<JTContacter> person(const std::string& id, const std::string& pinYin)
{
    auto p = std::make_shared<JTContacter>();
    p->contacterID = id;
    p->pinYin = pinYin;
    return p;
}

// "key:id,id|key:id" for compact comparison.
template <class Item, class IdOf>
std::string shape(const ContactSections<Item>& sections, IdOf idOf)
{
    std::string out;
    // keys[k] heads rows[k], so one index walks both. Keys A and W with the rows 4 and 2 print as
    // "A:4|W:2", and no sections at all print as an empty string.
    for (std::size_t k = 0; k < sections.keys.size(); ++k) {
        if (k)
            out += '|';
        out += sections.keys[k] + ":";
        for (std::size_t r = 0; r < sections.rows[k].size(); ++r)
            out += (r ? "," : "") + idOf(sections.rows[k][r]);
    }
    return out;
}

std::string shape(const ContactSections<std::shared_ptr<JTContacter>>& s)
{
    return shape(s, [](const auto& p) { return p->contacterID; });
}

TEST(ContactSectionsTest, KeyOfAPinyin)
{
    struct Case {
        const char* pinYin;
        const char* key;
    };
    // Leading spaces and tabs are skipped and an ASCII letter is raised, so "  li na" gives L.
    // Blank text falls under a caption of its own. The key is a whole character and not a byte:
    // "张伟" gives "张", and "é" comes through unraised.
    for (const Case& c : std::vector<Case> { { "zhangwei", "Z" }, { "Zhang", "Z" },
             { "  li na", "L" }, { "\tan", "A" }, { "", "没有拼音" }, { "   ", "没有拼音" },
             { "9hao", "9" }, { "#x", "#" }, { "张伟", "张" }, { "éa", "é" } }) {
        SCOPED_TRACE(c.pinYin);
        EXPECT_EQ(sectionKeyForPinyin(c.pinYin), c.key);
    }
}

TEST(ContactSectionsTest, GroupsSortsAndLeavesOutTheGateway)
{
    struct Case {
        const char* name;
        std::vector<std::shared_ptr<JTContacter>> people;
        SectionRules rules;
        std::string expected;
    };
    // Row order ignores case: "Zhangsan" and "zhangsan" are equal and keep their input order, 3
    // then 5, and both precede "zhaoliu" because n sorts before o. That gives Z:3,5,1. The gateway
    // is the id 80716, dropped only when the rules hold true.
    std::vector<Case> cases {
        { "Empty", {}, {}, "" },
        { "KeysInLocalizedOrderRowsByPinyin",
            { person("1", "zhaoliu"), person("2", "wangwu"), person("3", "Zhangsan"),
                person("4", "anna"), person("5", "zhangsan") },
            {}, "A:4|W:2|Z:3,5,1" },
        { "BlanksAndNoPinyin",
            { person("1", ""), person("2", " bai"), person("3", "  "), person("4", "bo") }, {},
            "没有拼音:1,3|B:2,4" },  // Chinese keys sort before Latin ones
        { "EqualPinyinKeepInputOrder", { person("7", "li"), person("3", "li"), person("5", "li") },
            {}, "L:7,3,5" },
        { "GatewayLeftOutOnlyWhenAsked", { person("80716", "xiaoxi"), person("2", "xu") }, { true },
            "X:2" },
        { "GatewayKeptOtherwise", { person("80716", "xiaoxi"), person("2", "xu") }, {},
            "X:80716,2" },
        { "NullPeopleSkipped", { nullptr, person("1", "a") }, {}, "A:1" },
        { "DigitsAndSymbolsBeforeLetters",
            { person("1", "bei"), person("2", "1hao"), person("3", "#j") }, {}, "#:3|1:2|B:1" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto sections = buildContactSections(c.people, c.rules);
        EXPECT_EQ(shape(sections), c.expected);
        // The printed shape walks the keys alone, so a surplus row list would go unseen without
        // this check.
        EXPECT_EQ(sections.keys.size(), sections.rows.size());
    }
}

TEST(ContactSectionsTest, SearchResultsStayResultsAndOthersAreSkipped)
{
    // The selector's list may hold search results; the item kept is the result itself.
    std::vector<JTSearchResultObject> items(3);
    items[0].contacter = person("1", "wu");
    items[0].searchKey = "wu";
    items[1].contacter = nullptr;  // not a person: left out
    items[2].contacter = person("80716", "xiaoxi");
    // The accessor hands back a bare pointer, and null means the item has no person. Of the three
    // items the second is dropped for that and the third by the gateway rule, which leaves one row
    // under W.
    auto sections = buildContactSections(
        items, [](const JTSearchResultObject& r) { return r.contacter.get(); }, { true });
    // These two stop the test on failure, because the next line indexes into the first section and
    // its first row.
    ASSERT_EQ(sections.keys, std::vector<std::string> { "W" });
    ASSERT_EQ(sections.rows[0].size(), 1u);
    EXPECT_EQ(sections.rows[0][0].searchKey, "wu");
    EXPECT_EQ(sections.rowCount(), 1u);
    EXPECT_EQ(sections.indexOfKey("W"), 0);
    // A key with no section gives -1, so a caller has to test for it before using the result as an
    // index.
    EXPECT_EQ(sections.indexOfKey("Q"), -1);
}

}  // namespace
}  // namespace contactsinternal
