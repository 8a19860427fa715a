/*
 * Fills the account, the contacts store and the phone book in that order, each only when it is
 * found empty, so a repeated call leaves present data alone. The sign-in comes first, since the
 * store is then opened without naming a user. One builder makes both the seeded colleagues and the
 * single colleague handed to a caller, which keeps their fields alike.
 */
#include "app/UI/contacts/internal/ContactsFixture.h"

#include "app/UI/contacts/PXContactManager.h"
#include "app/account/JTProfile.h"
#include "app/account/JTUserInfoManager.h"
#include "app/contacts/JTContactsDatabase.h"

#include "platform/device/AddressBook.h"

namespace contactsinternal {

namespace {

std::shared_ptr<JTContacter> person(const char* id, const char* name, const char* pinyin,
    const char* phone, long long shortNum, bool visible, std::vector<long long> depts)
{
    auto c = std::make_shared<JTContacter>();
    c->contacterID = id;
    c->corpID = 1001;
    c->name = name;
    c->pinYin = pinyin;
    c->phone = phone;
    c->shortNum = shortNum;
    c->visible = visible;
    c->email = std::string(pinyin) + "@chengzi.example";
    c->signature = "认真做事";
    foundation::Array orgs;
    long long priority = 1;
    for (long long d : depts) {
        auto info = std::make_shared<JTContacterDeptInfo>();
        info->belongDeptID = d;
        info->corpID = 1001;
        info->listPriority = priority++;
        info->duty = "工程师";
        c->contacterDeptInfoArray.push_back(info);
        orgs.emplace_back(std::to_string(d));
    }
    c->orgs = std::move(orgs);
    return c;
}

void seedStore()
{
    auto store = JTContactsDatabase::create();
    // A root department for corp 1001 marks the store as already filled; the contacts are not
    // checked on their own. Without a store there is nothing to seed.
    if (!store || store->getRootDeptWithCorpID("1001"))
        return;
    JTContactsDatabase::Departments depts;
    auto dept = [&](long long id, long long parent, const char* name) {
        auto d = std::make_shared<JTDepartment>();
        d->deptID = id;
        d->belongDeptID = parent;
        d->corpID = 1001;
        d->deptName = name;
        depts.push_back(d);
    };
    // The tree hangs by parent id: 2001 is the root with parent 0, 2002 and 2003 sit under it, and
    // 2004 sits under 2002. The contacts below refer to these ids.
    dept(2001, 0, "橙子科技有限公司");
    dept(2002, 2001, "研发部");
    dept(2003, 2001, "市场部");
    dept(2004, 2002, "前端组");
    (void)store->insertLocalDeptData(depts);
    (void)store->updateLocalContactData(
        { person("10001", "张伟", "zhangwei", "13800000001", 601, true, { 2001 }),
            person("10002", "李娜", "lina", "13800000002", 602, true, { 2002, 2004 }),
            person("10003", "王强", "wangqiang", "13800000003", 0, false, { 2003 }),
            person("10007", "周敏", "zhoumin", "13800000007", 607, true, { 2004 }),
            person("10008", "吴刚", "wugang", "13800000008", 0, true, { 2002 }) });
}

void seedPhoneBook()
{
    auto book = device::AddressBook::shared();
    // Only an undecided status is changed; a choice already made stays as it is.
    if (book->authorizationStatus() == device::AuthorizationStatus::NotDetermined)
        book->setAuthorizationStatus(device::AuthorizationStatus::Authorized);
    // A count that could not be read is treated like zero and goes on to the seeding below.
    auto count = book->personCount();
    if (count && count.value() > 0) {
        // Opened on its own, nobody read the book at launch.
        if (!PXContactManager::shareManager()->completeReading())
            PXContactManager::shareManager()->allContactsFromLocalADBook();
        return;
    }
    auto add = [&](const char* first, const char* last, std::vector<const char*> phones) {
        device::Person p;
        p.firstName = first;
        p.lastName = last;
        for (const char* n : phones)
            p.phones.push_back({ device::kPhoneMobileLabel, n });
        (void)book->addPerson(p);
    };
    // The names vary on purpose for lists and sorting: Chinese and Latin, no last name, no name at
    // all, and one that starts with a digit.
    add("三", "张", { "13911110001", "075526660001" });
    add("John", "Smith", { "13911110002" });
    add("Tom", "", { "13911110003" });
    add("John2", "Smith", { "13911110004" });
    add("", "", { "13911110005" });
    add("7号", "", { "13911110006" });
    add("四", "李", { "13911110007" });
    (void)book->save();
    // Read after the save, so the manager's list includes the people just added.
    PXContactManager::shareManager()->allContactsFromLocalADBook();
}

}  // namespace

void ensureFixture()
{
    // An empty user id means nobody is signed in; otherwise the user, corp id and flags are all
    // left untouched.
    if (JTUserInfoManager::shareInstance()->getUID().empty()) {
        auto user = std::make_shared<JTUserInfo>();
        // The same id, name and phone as the first seeded contact, so the signed-in user is also a
        // member of the fixture corp.
        user->userID = "10001";
        user->name = "张伟";
        user->phone = "13800000001";
        JTUserInfoManager::shareInstance()->setUserInfo(user);
        auto profile = JTProfile::shareInstance();
        profile->setCorpID(foundation::Value("1001"));
        foundation::Dictionary flags;
        // These are the four flags isPermitted() looks at.
        for (const char* flag : { "message", "corp_contact", "personal_contact", "card" })
            flags.set(flag, foundation::Value(true));
        profile->setFunctionsPermission(flags);
    }
    seedStore();
    seedPhoneBook();
}

// Built anew on each call and not read from the store: it shares id 10002 with the seeded contact
// but lists department 2002 only.
std::shared_ptr<JTContacter> fixtureColleague()
{
    auto c = person("10002", "李娜", "lina", "13800000002", 602, true, { 2002 });
    c->alterPhone = "13900000012";
    c->fixedPhone = "075526000002";
    c->corpName = "橙子科技有限公司";
    c->deptName = "研发部";
    c->duty = "工程师";
    return c;
}

}  // namespace contactsinternal
