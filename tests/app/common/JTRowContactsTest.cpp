/*
 * Checks the contact lookup used for rows, which keeps what it has read, a missing person
 * included, until a contacts write is announced, the corp changes or it is told to forget. The
 * tests tell a kept record from a fresh one by changing the name in the database file without an
 * announcement: the old name means kept, the new one means read again. The lookup and the current
 * user are global, so both are reset around each test.
 */
#include "app/common/JTRowContacts.h"

#include "app/api/models/JTModels.h"
#include "app/contacts/JTContactsDatabase.h"
#include "app/storage/JTCurrentUserProvider.h"
#include "app/storage/JTDatabase.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/TempHome.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A current user whose ids can be changed in mid-test, since the fixture keeps a pointer to the
// installed object.
class SwitchableUser : public JTCurrentUserProvider {
public:
    std::string user = "1001";
    std::string corp = "12";
    [[nodiscard]] std::string userID() const override { return user; }
    [[nodiscard]] std::string corpID() const override { return corp; }
};

class JTRowContactsTest : public ui::testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        JTRowContacts::forget();
        JTCurrentUserProvider::install(user_);
        // Created after the user is installed, because the contacts file depends on who is
        // current.
        store_ = JTContactsDatabase::create();
        ASSERT_TRUE(store_);
        ASSERT_TRUE(store_->insertItemLocalContactData(person("7", "张三")));
    }
    void TearDown() override
    {
        JTRowContacts::forget();
        JTCurrentUserProvider::install(nullptr);
        UiTest::TearDown();
    }

    static std::shared_ptr<JTContacter> person(const std::string& id, const std::string& name)
    {
        auto c = std::make_shared<JTContacter>();
        c->contacterID = id;
        c->corpID = 12;
        c->name = name;
        return c;
    }

    // Renames the person in the file behind the stores' back: no change is announced, so only
    // a fresh read sees it.
    void renameQuietly(const std::string& id, const std::string& name)
    {
        // A second connection to the same file, so the store's own write path, which announces
        // changes, is bypassed.
        auto db = JTDatabase::create(store_->databasePath());
        ASSERT_TRUE(db);
        JTDatabaseUse use(*db);
        ASSERT_TRUE(use.ok());
        std::vector<foundation::Value> args { foundation::Value(name), foundation::Value(id) };
        ASSERT_TRUE(db->executeUpdateWithArgumentsInArray(
            "update ContactTable set name = ? where contacterID = ?", args));
    }

    testsupport::TempHome home_;
    std::shared_ptr<SwitchableUser> user_ = std::make_shared<SwitchableUser>();
    std::shared_ptr<JTContactsDatabase> store_;
};

TEST_F(JTRowContactsTest, KeepsARecordUntilTheContactsChange)
{
    struct Case {
        const char* name;
        std::function<void()> between;
        const char* shownAfter;  // nullptr: nobody of that id
    };
    // The name goes from 张三 to 李四 quietly before `between` runs. Seeing 张三 afterwards means the
    // record was kept; 李四 means it was read again. Writing person 8 also gives 李四 for person 7, so
    // any write drops every kept record.
    const std::vector<Case> cases = {
        { "NothingHappened", [] {}, "张三" },
        { "AnotherPersonWritten",
            [this] { ASSERT_TRUE(store_->insertItemLocalContactData(person("8", "王五"))); },
            "李四" },
        { "ThePersonWritten",
            [this] { ASSERT_TRUE(store_->insertItemLocalContactData(person("7", "赵六"))); },
            "赵六" },
        // The other corp's file does not hold the person.
        { "CorpSwitched", [this] { user_->corp = "13"; }, nullptr },
        { "Forgotten", [] { JTRowContacts::forget(); }, "李四" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The corp is put back before the write, and the announced write drops what the previous
        // case left, so the cases do not depend on their order.
        user_->corp = "12";
        ASSERT_TRUE(store_->insertItemLocalContactData(person("7", "张三")));
        // This first lookup fills the cache; without it the quiet rename would be seen in every
        // case.
        auto first = JTRowContacts::contactWithID("7");
        ASSERT_TRUE(first);
        EXPECT_EQ(first->name, "张三");

        renameQuietly("7", "李四");
        c.between();
        auto second = JTRowContacts::contactWithID("7");
        if (!c.shownAfter) {
            EXPECT_FALSE(second);
            continue;
        }
        ASSERT_TRUE(second);
        EXPECT_EQ(second->name, c.shownAfter);
    }
}

TEST_F(JTRowContactsTest, AMissingPersonStaysMissingUntilAWrite)
{
    // The miss is looked up first on purpose: a remembered miss must not hide the person written
    // next.
    EXPECT_FALSE(JTRowContacts::contactWithID("9"));
    ASSERT_TRUE(store_->insertItemLocalContactData(person("9", "孙七")));
    auto found = JTRowContacts::contactWithID("9");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name, "孙七");
}

TEST_F(JTRowContactsTest, NothingWithoutAUserOrAnID)
{
    EXPECT_FALSE(JTRowContacts::contactWithID(""));
    // Person 7 is in the store, so the empty result comes from having no current user.
    JTCurrentUserProvider::install(nullptr);
    EXPECT_FALSE(JTRowContacts::contactWithID("7"));
}

}  // namespace
