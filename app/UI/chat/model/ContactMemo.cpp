// A short list of conversations, most recently used first, each a map of the people read for
// it and the store's change count noted before the first of those reads.
#include "app/UI/chat/model/ContactMemo.h"

#include "app/api/models/JTModels.h"
#include "app/contacts/JTContactsDatabase.h"
#include "app/storage/JTCurrentUserProvider.h"
#include "platform/foundation/RunLoop.h"

#include <cassert>
#include <cstdint>
#include <list>
#include <unordered_map>

namespace chatbubble {
namespace {

// A chat screen and the one it was opened from, with room for a few more.
constexpr std::size_t kConversations = 8;
// Far beyond one screen of a large group; a memo that grows past it starts over.
constexpr std::size_t kPeoplePerConversation = 1000;

struct Conversation {
    std::string key;  // user, corp and conversation
    std::uint64_t changeCount = 0;
    std::unordered_map<std::string, std::shared_ptr<JTContacter>> people;
};

std::list<Conversation>& conversations()
{
    static std::list<Conversation> list;
    return list;
}

Conversation& conversationFor(const std::string& key)
{
    auto& list = conversations();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->key == key) {
            list.splice(list.begin(), list, it);
            return list.front();
        }
    }
    list.push_front(Conversation { key, JTContactsDatabase::changeCount(), {} });
    if (list.size() > kConversations)
        list.pop_back();
    return list.front();
}

}  // namespace

std::shared_ptr<JTContacter> memoizedContact(
    std::string_view sessionID, const std::string& contacterID)
{
    assert(foundation::RunLoop::isMainThread() && "the contact memo is the main thread's");
    auto user = JTCurrentUserProvider::current();
    if (!user || contacterID.empty())
        return nullptr;
    std::string userID = user->userID();
    std::string corpID = user->corpID();
    // Ids are plain ids, so "/" cannot occur inside one part.
    Conversation& memo = conversationFor(userID + "/" + corpID + "/" + std::string(sessionID));

    // Noted before the read: a write that commits meanwhile moves the count past it, and the
    // next call reads again.
    std::uint64_t now = JTContactsDatabase::changeCount();
    if (memo.changeCount != now) {
        memo.people.clear();
        memo.changeCount = now;
    }
    if (auto found = memo.people.find(contacterID); found != memo.people.end())
        return found->second;

    auto store = JTContactsDatabase::create(userID, corpID);
    if (!store)
        return nullptr;
    auto record = store->getLocalContacterWithContactID(contacterID);
    if (memo.people.size() >= kPeoplePerConversation)
        memo.people.clear();
    memo.people.emplace(contacterID, record);
    return record;
}

void keepMemoizedContacts(std::string_view sessionID, const std::string& userID,
    const std::string& corpID, std::uint64_t changeCount,
    const std::vector<std::pair<std::string, std::shared_ptr<JTContacter>>>& records)
{
    assert(foundation::RunLoop::isMainThread() && "the contact memo is the main thread's");
    auto user = JTCurrentUserProvider::current();
    if (!user || user->userID() != userID || user->corpID() != corpID)
        return;
    // A write since the read may have changed any of these people.
    if (changeCount != JTContactsDatabase::changeCount())
        return;
    Conversation& memo = conversationFor(userID + "/" + corpID + "/" + std::string(sessionID));
    if (memo.changeCount != changeCount) {
        memo.people.clear();
        memo.changeCount = changeCount;
    }
    for (const auto& [id, record] : records) {
        if (id.empty() || memo.people.size() >= kPeoplePerConversation)
            continue;
        memo.people.emplace(id, record);  // a record read on the main thread meanwhile stays
    }
}

void forgetMemoizedContacts()
{
    conversations().clear();
}

}  // namespace chatbubble
