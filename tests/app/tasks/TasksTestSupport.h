// Shared pieces of the task store tests: a signed-in user and corp in a throw-away home, record
// builders, and raw SQLite access to the store's file for fault injection and checks.
#pragma once

#include "app/storage/JTCurrentUserProvider.h"
#include "app/tasks/JTTaskDAO.h"

#include "tests/app/storage/StorageTestSupport.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace taskstest {

using storagetest::FixedUser;
using storagetest::rawColumn;
using storagetest::rawExec;

// The defaults match the fixture below: corp "12" and creator "42". An empty name turns into "task
// " plus the ID, so task("5") is named "task 5" and an empty name can't be asked for here.
inline std::shared_ptr<JTTaskInfo> task(std::string id, std::string corp = "12",
    std::string updateTime = "1800000000000", std::string name = "")
{
    auto t = std::make_shared<JTTaskInfo>();
    t->taskID = std::move(id);
    t->corpID = std::move(corp);
    t->creatorID = "42";
    // Reads the ID from the member because the parameter was moved from above and may be empty by
    // now.
    t->name = name.empty() ? "task " + t->taskID : std::move(name);
    t->updateTime = std::move(updateTime);
    t->createTime = "1800000000000";
    t->category = "0";
    return t;
}

// The default creator "7" is someone other than the signed-in user "42".
inline std::shared_ptr<JTTaskStatusInfo> status(std::string id, std::string taskID,
    std::string createTime, std::string isRead = "", std::string creator = "7")
{
    auto s = std::make_shared<JTTaskStatusInfo>();
    s->statusID = std::move(id);
    s->taskID = std::move(taskID);
    s->createTime = std::move(createTime);
    s->isRead = std::move(isRead);
    s->creatorID = std::move(creator);
    s->statusType = "0";
    s->contentType = "text";
    s->content = "c";
    return s;
}

template <class T> std::vector<std::string> idsOf(const std::vector<std::shared_ptr<T>>& list)
{
    std::vector<std::string> out;
    for (const auto& item : list) {
        // The branch not taken is discarded at compile time, so T needs just the ID field of its
        // own branch. A type other than JTTaskInfo must have a statusID.
        if constexpr (std::is_same_v<T, JTTaskInfo>)
            out.push_back(item->taskID);
        else
            out.push_back(item->statusID);
    }
    return out;
}

// A signed-in user 42 in corp 12, with the store of that pair.
class TaskStoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        JTCurrentUserProvider::install(std::make_shared<FixedUser>("42", "12"));
        store_ = JTTaskDAO::createWithUserID("42");
        ASSERT_TRUE(store_);
    }
    void TearDown() override
    {
        // The store goes first, while the user is still installed; home_ is destroyed after
        // TearDown.
        store_.reset();
        JTCurrentUserProvider::install(nullptr);
    }
    // Queries the database by its path, so a check doesn't rest on the store's own answers.
    std::vector<std::string> raw(const std::string& sql)
    {
        return rawColumn(store_->dbPath(), sql);
    }

    testsupport::TempHome home_;
    std::shared_ptr<JTTaskDAO> store_;
};

}  // namespace taskstest
