// Shared pieces of the contacts store tests: a signed-in user and corp in a throw-away home,
// record builders, and raw SQLite access to the store's file for fault injection and checks.
#pragma once

#include "app/contacts/JTContactsDatabase.h"
#include "app/storage/JTCurrentUserProvider.h"

#include "tests/app/storage/StorageTestSupport.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace contactstest {

using storagetest::FixedUser;
using storagetest::rawColumn;
using storagetest::rawExec;

// Position is the same for every membership built here, so tests tell them apart by department,
// priority or duty. A lower list priority is listed first.
inline std::shared_ptr<JTContacterDeptInfo> membership(
    std::int64_t corp, std::int64_t dept, std::int64_t listPriority, std::string duty = "")
{
    auto m = std::make_shared<JTContacterDeptInfo>();
    m->corpID = corp;
    m->belongDeptID = dept;
    m->listPriority = listPriority;
    m->duty = std::move(duty);
    m->position = "p";
    return m;
}

// The corp is not copied into the memberships; each brings its own, so the caller keeps them in
// step. Pass action type 2 for a deleted person.
inline std::shared_ptr<JTContacter> person(std::string id, std::int64_t corp, std::string name,
    std::string pinYin = "", std::string phone = "",
    std::vector<std::shared_ptr<JTContacterDeptInfo>> depts = {}, std::int64_t actionType = 0)
{
    auto c = std::make_shared<JTContacter>();
    c->contacterID = std::move(id);
    c->corpID = corp;
    c->name = std::move(name);
    c->pinYin = std::move(pinYin);
    c->phone = std::move(phone);
    c->contacterDeptInfoArray = std::move(depts);
    c->actionType = actionType;
    return c;
}

// A parent of 0 makes the department a root.
inline std::shared_ptr<JTDepartment> department(
    std::int64_t corp, std::int64_t id, std::int64_t parent, std::string name)
{
    auto d = std::make_shared<JTDepartment>();
    d->corpID = corp;
    d->deptID = id;
    d->belongDeptID = parent;
    d->deptName = std::move(name);
    return d;
}

// Keeps the order of the listing, so a comparison checks sorting as well as content.
inline std::vector<std::string> ids(const JTContactsDatabase::Contacts& contacts)
{
    std::vector<std::string> out;
    for (const auto& c : contacts)
        out.push_back(c->contacterID);
    return out;
}

// A signed-in user 42 in corp 12, with the store of that pair.
class ContactsStoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Must come before create(), which opens the store for the user and corp signed in at that
        // moment.
        JTCurrentUserProvider::install(std::make_shared<FixedUser>("42", "12"));
        store_ = JTContactsDatabase::create();
        // A fatal failure in SetUp makes gtest skip the test body, so tests can use the store
        // without checking it.
        ASSERT_TRUE(store_);
    }
    void TearDown() override
    {
        // The store is let go while its user is still installed and the home still exists.
        store_.reset();
        JTContactsDatabase::installAvatarCacheProvider(nullptr);
        JTCurrentUserProvider::install(nullptr);
    }
    std::string count(const std::string& sql)
    {
        // Returns the first value as text, so compare with "3", not 3. A query without rows makes
        // at() throw, which fails the test.
        return rawColumn(store_->databasePath(), sql).at(0);
    }

    testsupport::TempHome home_;
    std::shared_ptr<JTContactsDatabase> store_;
};

}  // namespace contactstest
