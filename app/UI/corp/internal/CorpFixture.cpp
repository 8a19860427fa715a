/*
 * Fills the account, the contacts store and the phone book with sample records. ensureFixture
 * signs a user in first, then seeds the store and the book, and each of the three steps looks for
 * existing data and leaves it alone when it finds some. Corp 1001 and department 2001 tie the
 * profile, the department and the people together, so those ids have to change everywhere at once.
 * applicants and colleague only build new objects and store nothing.
 */
#include "app/UI/corp/internal/CorpFixture.h"

#include "app/UI/corp/JTVerifyFriendModel.h"
#include "app/account/JTProfile.h"
#include "app/account/JTUserInfoManager.h"
#include "app/contacts/JTContactsDatabase.h"

#include "platform/device/AddressBook.h"

namespace corpfixture {
namespace {

// The department id is written twice, as a number in the membership and as text in orgs; both must
// match the root department made in seedStore.
std::shared_ptr<JTContacter> person(
    const char* id, const char* name, const char* pinyin, const char* phone)
{
    auto c = std::make_shared<JTContacter>();
    c->contacterID = id;
    c->corpID = 1001;
    c->name = name;
    c->pinYin = pinyin;
    c->phone = phone;
    c->visible = true;
    auto membership = std::make_shared<JTContacterDeptInfo>();
    membership->belongDeptID = 2001;
    membership->corpID = 1001;
    membership->listPriority = 1;
    c->contacterDeptInfoArray.push_back(membership);
    c->orgs = foundation::Value(foundation::Array { foundation::Value("2001") });
    return c;
}

void seedStore()
{
    auto store = JTContactsDatabase::create();
    // One stored contact of corp 1001 is enough to skip the seeding, so the sample people are
    // never mixed into a filled corp.
    if (!store || !store->getAllLocalContacterWithCorpID("1001").empty())
        return;
    auto root = std::make_shared<JTDepartment>();
    root->deptID = 2001;
    root->corpID = 1001;
    root->deptName = "橙子科技有限公司";
    (void)store->insertLocalDeptData({ root });
    (void)store->updateLocalContactData({ person("10001", "张伟", "zhangwei", "13800000001"),
        person("10002", "李娜", "lina", "13800000002"),
        person("10003", "王强", "wangqiang", "13800000003"),
        person("10007", "周敏", "zhoumin", "13800000007"),
        person("10008", "Alice", "Alice", "13800000008"),
        person("10009", "8号仓", "8haocang", "13800000009") });
}

void seedPhoneBook()
{
    auto book = device::AddressBook::shared();
    // Only an undecided permission becomes a grant; a status that was already decided stays as it
    // is.
    if (book->authorizationStatus() == device::AuthorizationStatus::NotDetermined)
        book->setAuthorizationStatus(device::AuthorizationStatus::Authorized);
    // A count that cannot be read does not stop the seeding; only a known count above zero does.
    auto count = book->personCount();
    if (count && count.value() > 0)
        return;
    // The given name comes first and the family name second, so 李娜 is passed as "娜", "李".
    auto add = [&](const char* first, const char* last, std::vector<const char*> phones) {
        device::Person p;
        p.firstName = first;
        p.lastName = last;
        for (const char* n : phones)
            p.phones.push_back({ device::kPhoneMobileLabel, n });
        (void)book->addPerson(p);
    };
    // The digits are those of 李娜 in the contacts store, 13800000002, but hyphenated; the next
    // entry adds brackets, spaces and a +86 prefix.
    add("娜", "李", { "138-0000-0002" });
    add("三", "张", { "(139) 1111 0001", "+86 139 1111 0002" });
    add("Tom", "", { "13911110003" });
    add("7号", "", { "13911110004" });
    add("小明", "司马", { "13911110005" });
    (void)book->save();
}

}  // namespace

void ensureFixture()
{
    if (JTUserInfoManager::shareInstance()->getUID().empty()) {
        auto user = std::make_shared<JTUserInfo>();
        // The same id, name and phone as the first person in seedStore, so the signed-in user is
        // also a stored colleague.
        user->userID = "10001";
        user->name = "张伟";
        user->phone = "13800000001";
        JTUserInfoManager::shareInstance()->setUserInfo(user);
        auto profile = JTProfile::shareInstance();
        profile->setCorpID(foundation::Value("1001"));
        profile->setCorpName(std::string("橙子科技有限公司"));
    }
    seedStore();
    seedPhoneBook();
}

std::vector<std::shared_ptr<JTContacter>> applicants()
{
    std::vector<std::shared_ptr<JTContacter>> out;
    const std::int64_t states[] = { JTVerifyFriendModel::kPending, JTVerifyFriendModel::kAgreed,
        JTVerifyFriendModel::kRefused };
    const char* names[] = { "赵磊", "刘洋", "欧阳明月" };
    const char* phones[] = { "13800000006", "13800000004", "13912345678" };
    // The three arrays are read in step and must keep the same length as this bound.
    for (int i = 0; i < 3; ++i) {
        auto c = std::make_shared<JTContacter>();
        c->contacterID = std::to_string(10006 + i);
        c->name = names[i];
        c->phone = phones[i];
        c->verifyActionType = states[i];
        out.push_back(c);
    }
    return out;
}

std::shared_ptr<JTContacter> colleague()
{
    auto c = person("10002", "李娜", "lina", "13800000002");
    c->email = "lina@chengzi.example";
    return c;
}

}  // namespace corpfixture
