// One table of contact id to record (or null for "not in the store"), tagged with the user and
// corp it was read for and the contacts stores' change count noted before the reads.
#include "app/common/JTRowContacts.h"

#include "app/api/models/JTModels.h"
#include "app/contacts/JTContactsDatabase.h"
#include "app/storage/JTCurrentUserProvider.h"
#include "platform/foundation/RunLoop.h"

#include <cassert>
#include <cstdint>
#include <unordered_map>

namespace {

// A list shows at most a few thousand rows; past this the table starts again rather
// than grow without end.
constexpr std::size_t kMaxPeople = 4096;

struct Memo {
    std::string owner;  // user and corp
    std::uint64_t changeCount = 0;
    std::unordered_map<std::string, std::shared_ptr<JTContacter>> people;
};

Memo& memo()
{
    static Memo m;
    return m;
}

}  // namespace

std::shared_ptr<JTContacter> JTRowContacts::contactWithID(const std::string& contacterID)
{
    assert(foundation::RunLoop::isMainThread() && "rows read their people on the main thread");
    auto user = JTCurrentUserProvider::current();
    if (!user || contacterID.empty())
        return nullptr;
    Memo& m = memo();
    std::string owner = user->userID() + "\n" + user->corpID();
    // Noted before the read: a write that commits meanwhile moves the count past it, and the
    // next call reads again.
    std::uint64_t now = JTContactsDatabase::changeCount();
    if (m.owner != owner || m.changeCount != now || m.people.size() >= kMaxPeople) {
        m.people.clear();
        m.owner = std::move(owner);
        m.changeCount = now;
    }
    if (auto found = m.people.find(contacterID); found != m.people.end())
        return found->second;
    auto store = JTContactsDatabase::create();
    if (!store)
        return nullptr;
    auto record = store->getLocalContacterWithContactID(contacterID);
    m.people.emplace(contacterID, record);
    return record;
}

void JTRowContacts::forget()
{
    memo() = Memo {};
}
