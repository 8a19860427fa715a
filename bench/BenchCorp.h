// What the group benchmarks share: the signed-in user 10000 of corp 1001, installed the way the
// app installs its user, and a corp of people (ids 10000 + i) in that user's contacts store.
#pragma once

#include "app/account/JTProfile.h"
#include "app/account/JTUserInfoManager.h"
#include "app/api/models/JTModels.h"
#include "app/contacts/JTContactsDatabase.h"
#include "app/storage/JTCurrentUserProvider.h"

#include "platform/ui/Screen.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace bench {

// The contacter id of the corp's person `i`.
inline std::string memberID(int i)
{
    return std::to_string(10000 + i);
}

// Signs in user 10000 of corp 1001 (in the app home set already, on a 375 x 667 screen) and
// writes `people` people into the contacts store; the store. Aborts when it cannot.
inline std::shared_ptr<JTContactsDatabase> signInWithCorpOf(int people)
{
    class User : public JTCurrentUserProvider {
    public:
        [[nodiscard]] std::string userID() const override { return "10000"; }
        [[nodiscard]] std::string corpID() const override { return "1001"; }
    };
    static const char* const kNames[]
        = { "张伟", "李娜", "王强", "周敏", "吴刚", "赵六", "孙七", "陈晨" };
    JTCurrentUserProvider::install(std::make_shared<User>());
    JTProfile::shareInstance()->setCorpID(foundation::Value("1001"));
    auto me = std::make_shared<JTUserInfo>();
    me->userID = "10000";
    JTUserInfoManager::shareInstance()->setUserInfo(me);
    ui::Screen::setSize({ 375, 667 });
    auto store = JTContactsDatabase::create("10000", "1001");
    std::vector<std::shared_ptr<JTContacter>> corp;
    for (int i = 0; i < people; ++i) {
        auto c = std::make_shared<JTContacter>();
        c->contacterID = memberID(i);
        c->corpID = 1001;
        c->name = std::string(kNames[i % 8]) + std::to_string(i);
        corp.push_back(c);
    }
    if (!store || !store->updateLocalContactData(corp)) {
        std::fprintf(stderr, "group bench: cannot store the contacts\n");
        std::abort();
    }
    return store;
}

}  // namespace bench
