// JTUserInfoManager: the signed-in user's record, its archive in the user defaults, its mirror in
// the contacts store and the avatar cache. The store is called with no lock held: its writes ask
// the avatar cache provider, which comes back here.
#include "app/account/JTUserInfoManager.h"

#include "app/Categories/Pinyin.h"
#include "app/account/JTAccountNotifications.h"
#include "app/account/JTProfile.h"
#include "app/api/JTPlatformAPI.h"
#include "app/contacts/JTContactsDatabase.h"
#include "app/storage/JTCurrentUserProvider.h"
#include "app/storage/UserFolders.h"
#include "platform/foundation/DiskCache.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

#include <cassert>
#include <charconv>

namespace {

// Guards the instance pointer and the loading of its record; the record itself is later guarded by
// the instance's own mutex_.
std::mutex gInstanceMutex;
std::shared_ptr<JTUserInfoManager> gInstance;

// The avatar cache outlives a logout until the next stored record replaces it.
std::mutex gCacheMutex;
std::shared_ptr<foundation::DiskCache> gAvatarCache;
// For user 7 in corp 12 this is "7/12". It is set together with gAvatarCache, also when that is
// null.
std::string gAvatarCacheOwner;  // "<user>/<corp>" of gAvatarCache

// The current corp as decimal text; empty for none ("0", absent or not a number).
std::string currentCorp()
{
    auto stored = JTProfile::shareInstance()->getCorpID();
    if (!stored)
        return {};
    std::int64_t corp = 0;
    auto [end, ec] = std::from_chars(stored->data(), stored->data() + stored->size(), corp);
    // The whole text must be a positive number in range: "12a" stops before the end, "-3" is not
    // above 0, and both count as no corp.
    if (ec != std::errc() || end != stored->data() + stored->size() || corp <= 0)
        return {};
    // Written anew from the number, so "007" comes out as "7" and matches ids made with
    // std::to_string().
    return std::to_string(corp);
}

// <Documents>/usersCache/<user>/<corp>/ContactsCache/<user>, for plain ids only.
std::shared_ptr<foundation::DiskCache> makeAvatarCache(
    const std::string& userID, const std::string& corpID)
{
    // The id becomes part of the folder's path, so it is checked before a path is built from it.
    // An empty corp would leave out a path level.
    if (!NSUtil::isPlainID(userID) || corpID.empty())
        return nullptr;
    auto folder = NSUtil::contactsCacheDir(userID, corpID);
    if (!folder)
        return nullptr;
    return std::make_shared<foundation::DiskCache>(*folder + "/" + userID);
}

// Keeps no state: each call asks the current holder and profile, so one installed provider serves
// across logouts and new sign-ins.
class AccountUserProvider : public JTCurrentUserProvider {
public:
    std::string userID() const override { return JTUserInfoManager::shareInstance()->getUID(); }
    std::string corpID() const override { return currentCorp(); }
};

}  // namespace

std::shared_ptr<JTUserInfoManager> JTUserInfoManager::shareInstance()
{
    // Held until the record is loaded, so that no other thread gets the instance while it still
    // looks signed out.
    std::lock_guard lock(gInstanceMutex);
    if (gInstance)
        return gInstance;
    gInstance = std::shared_ptr<JTUserInfoManager>(new JTUserInfoManager());
    // Comes before the unarchiving below, which has to turn the stored data back into model
    // objects.
    registerJTModels();
    if (auto data = foundation::UserDefaults::standard()->dataForKey(kUserInfoKey)) {
        // Written without mutex_, as no other thread can have the instance yet.
        gInstance->userInfo_ = foundation::KeyedArchiver::unarchiveObject<JTUserInfo>(*data);
        if (!gInstance->userInfo_)
            foundation::logWarning("account", "stored user record unreadable; signed out");
    }
    return gInstance;
}

void JTUserInfoManager::releaseShareInstance()
{
    {
        std::lock_guard lock(gInstanceMutex);
        // Drops only this reference. A caller still holding the old instance goes on reading its
        // record.
        gInstance.reset();
    }
    auto defaults = foundation::UserDefaults::standard();
    defaults->removeObjectForKey(kUserInfoKey);
    if (!defaults->synchronize())
        foundation::logError("account", "user defaults could not be saved");
}

void JTUserInfoManager::installProviders()
{
    JTCurrentUserProvider::install(std::make_shared<AccountUserProvider>());
    JTContactsDatabase::installAvatarCacheProvider(
        [](const std::string& userID, const std::string& corpID) {
            auto holder = shareInstance();
            // Answers only for the signed-in user in the current corp. A store opened for corp 12
            // that asks after a switch to corp 15 gets no cache, rather than the one of corp 15.
            if (userID != holder->getUID() || corpID != currentCorp())
                return std::shared_ptr<foundation::DiskCache>();
            return holder->cache4You();
        });
    // Only posts a notice; carrying out the logout is left to whoever observes it.
    JTPlatformAPI::setSignOut(
        [] { foundation::NotificationCenter::defaultCenter().post(kJTTokenExpiredNotification); });
    JTPlatformAPI::setSignInAgain(
        [] { foundation::NotificationCenter::defaultCenter().post(kJTSignInAgainNtf); });
}

std::shared_ptr<const JTUserInfo> JTUserInfoManager::getUserInfo() const
{
    // Held just to copy the pointer. The caller can then read the record without a lock, since a
    // later change puts another object in its place.
    std::lock_guard lock(mutex_);
    return userInfo_;
}

std::string JTUserInfoManager::getUID() const
{
    auto record = getUserInfo();
    return record ? record->userID : std::string();
}

void JTUserInfoManager::setUserInfo(std::shared_ptr<JTUserInfo> record)
{
    assert(record && "setUserInfo needs a record");
    auto defaults = foundation::UserDefaults::standard();
    // A record that cannot be archived is still held in memory below, while the stored archive
    // remains the earlier one.
    if (auto data = foundation::KeyedArchiver::archivedObject(record))
        defaults->setObject(foundation::Value(std::move(*data)), kUserInfoKey);
    else
        foundation::logError("account", "user record could not be archived");

    std::string corp = currentCorp();
    // Read before the new record is put in place, so this is the id held until now. The first
    // record after a sign-in therefore changes no row.
    std::string heldID = getUID();
    // Only the held user's own record may change his row; another user's record (a late answer
    // of a previous sign-in) must not overwrite it.
    if (!heldID.empty() && record->userID == heldID && !corp.empty()) {
        if (auto store = JTContactsDatabase::create(heldID, corp)) {
            auto row = store->getLocalContacterWithContactID(heldID);
            // The row must also belong to the current corp. A missing row is not created here.
            if (row && std::to_string(row->corpID) == corp) {
                row->name = record->name;
                row->phone = record->phone;
                row->email = record->email;
                row->pinYin = record->pinYin;
                row->avatarUpdateTime = record->avatarUpdateTime;
                row->signature = record->signature;
                row->contacterDeptInfoArray = record->userDeptInfoArray;
                // Neither mutex_ nor gCacheMutex may be held here: the avatar cache provider takes
                // the first through getUID() and the second through cache4You(), and neither mutex
                // is recursive.
                if (!store->insertItemLocalContactData(row))
                    foundation::logWarning("account", "own contact row not updated");
            }
        }
    }
    if (!defaults->synchronize())
        foundation::logError("account", "user defaults could not be saved");

    {
        // From here on getUID() and the getters see the new record. The block releases mutex_
        // before gCacheMutex is taken.
        std::lock_guard lock(mutex_);
        userInfo_ = record;
    }
    // Made before the lock, so that other users of the cache do not wait for the folder lookup.
    auto cache = makeAvatarCache(record->userID, corp);
    std::lock_guard lock(gCacheMutex);
    gAvatarCache = std::move(cache);
    gAvatarCacheOwner = record->userID + "/" + corp;
}

std::shared_ptr<foundation::DiskCache> JTUserInfoManager::cache4You()
{
    // Differs as soon as the user or the corp changes, so a corp switch needs no call here to
    // renew the cache.
    std::string owner = getUID() + "/" + currentCorp();
    std::lock_guard lock(gCacheMutex);
    // A null cache is tried again at each call, even for the same owner, so a folder that could
    // not be had before gets another chance.
    if (!gAvatarCache || gAvatarCacheOwner != owner) {
        // getUID() takes mutex_ while gCacheMutex is held. Code that holds mutex_ must therefore
        // not wait for gCacheMutex, or the two could block each other.
        gAvatarCache = makeAvatarCache(getUID(), currentCorp());
        gAvatarCacheOwner = owner;
    }
    return gAvatarCache;
}

// Fields ------------------------------------------------------------------------------------

template <class F> void JTUserInfoManager::change(F&& edit)
{
    // Each setter goes through here and thus through a full setUserInfo(): archive, contact row,
    // save and avatar cache. A caller changing several fields at once does less work by passing
    // one record to setUserInfo().
    auto held = getUserInfo();
    // Edits a copy because readers may still hold the old record. The empty record made when none
    // is held has no id, so a field set on it reaches no contact row.
    auto copy = held ? std::make_shared<JTUserInfo>(*held) : std::make_shared<JTUserInfo>();
    edit(*copy);
    setUserInfo(std::move(copy));
}

std::string JTUserInfoManager::getName() const
{
    auto r = getUserInfo();
    return r ? r->name : std::string();
}

void JTUserInfoManager::setName(std::string_view name)
{
    change([&](JTUserInfo& r) {
        // Replaces whatever pinyin was there, so a pinyin of one's own has to be set after the
        // name.
        r.pinYin = transformMandarinToLatin(name);
        r.name = std::string(name);
    });
}

std::string JTUserInfoManager::getPhone() const
{
    auto r = getUserInfo();
    return r ? r->phone : std::string();
}

void JTUserInfoManager::setPhone(std::string_view phone)
{
    change([&](JTUserInfo& r) { r.phone = std::string(phone); });
}

std::string JTUserInfoManager::getEmail() const
{
    auto r = getUserInfo();
    return r ? r->email : std::string();
}

void JTUserInfoManager::setEmail(std::string_view email)
{
    change([&](JTUserInfo& r) { r.email = std::string(email); });
}

std::int64_t JTUserInfoManager::getAvatarUpdateTime() const
{
    auto r = getUserInfo();
    return r ? r->avatarUpdateTime : 0;
}

void JTUserInfoManager::setAvatarUpdateTime(std::int64_t time)
{
    change([&](JTUserInfo& r) { r.avatarUpdateTime = time; });
}

bool JTUserInfoManager::getIsAdmin() const
{
    auto r = getUserInfo();
    // No record reads as not an admin.
    return r && r->isAdmin;
}

void JTUserInfoManager::setIsAdmin(bool isAdmin)
{
    change([&](JTUserInfo& r) { r.isAdmin = isAdmin; });
}

std::string JTUserInfoManager::getSig() const
{
    auto r = getUserInfo();
    return r ? r->signature : std::string();
}

void JTUserInfoManager::setSig(std::string_view signature)
{
    change([&](JTUserInfo& r) { r.signature = std::string(signature); });
}

// The other fields carry over from the held record. As the new id differs from the held one, no
// contact row is written, while the avatar cache moves to the new id. An empty id makes the user
// count as signed out.
void JTUserInfoManager::setUID(std::string_view userID)
{
    change([&](JTUserInfo& r) { r.userID = std::string(userID); });
}

std::string JTUserInfoManager::getPinYin() const
{
    auto r = getUserInfo();
    return r ? r->pinYin : std::string();
}

void JTUserInfoManager::setPinYin(std::string_view pinYin)
{
    // Leaves the name alone; the value lasts until the next setName() derives it anew.
    change([&](JTUserInfo& r) { r.pinYin = std::string(pinYin); });
}
