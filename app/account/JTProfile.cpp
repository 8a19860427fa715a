// JTProfile: the settings of the sign-in over the user defaults, with the secrets in the
// keychain. Read from every thread; written by the login, corp and settings flows.
#include "app/account/JTProfile.h"

#include "app/account/JTUserInfoManager.h"
#include "app/api/JTCredentialStore.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Resources.h"
#include "platform/foundation/UserDefaults.h"

#include <charconv>
#include <cstdint>
#include <map>
#include <mutex>

namespace {

// Guards the pointer alone, not the settings behind it. A caller that already holds the shared_ptr
// keeps its instance after a release, since reset() gives up only this reference.
std::mutex gInstanceMutex;
std::shared_ptr<JTProfile> gInstance;

constexpr const char* kGuideVersion = "guideVersion";
constexpr const char* kCorpID = "corpId";
constexpr const char* kCorpName = "corpName";
constexpr const char* kLastLoginCorpID = "lastLoginCorpId";
constexpr const char* kSlogan = "slogan";
constexpr const char* kTransitLogo = "transitlogo";
constexpr const char* kCorpADS = "corpADS";
constexpr const char* kSwitches = "switches";
constexpr const char* kTeleconferenceStatus = "teleconferenceStatus";
constexpr const char* kSkinType = "appSkinType";
constexpr const char* kSound = "sound";
constexpr const char* kVibrate = "vibrate";
constexpr const char* kHandset = "handset";

// An absent text becomes an empty Value, which removes the key once stored. An empty text is not
// absent: "" becomes a string Value and is stored as such.
foundation::Value optional(const std::optional<std::string>& text)
{
    return text ? foundation::Value(*text) : foundation::Value();
}

// Saves before it returns, unlike the background save in store(). A failure is logged and not
// reported to the caller.
void synchronize(foundation::UserDefaults& defaults)
{
    if (!defaults.synchronize())
        foundation::logError("account", "user defaults could not be saved");
}

// The contacts stamps' set counts, and the lock that makes a sync's compare and store one step
// against main's sets. Kept for the process, not per instance: a sync outlives the sign-in's
// instance it started under, and one compares with what another stored. Never destroyed, as the
// sync queue's thread may store at exit.
struct ContactsStamps {
    std::mutex mutex;
    // A key with no entry counts as 0 sets. Entries are only added and counted up, so a count read
    // earlier can be compared for as long as the process runs.
    std::map<std::string, std::uint64_t> writes;  // by defaults key
};

ContactsStamps& contactsStamps()
{
    static auto* stamps = new ContactsStamps();
    return *stamps;
}

// User "7" in corp "12" gives "contactsTimeStamp_7_12"; with no corp the key ends in the
// underscore. getContactsTimeStamp() builds the same text by its own route, so a change of the
// format has to be made in both.
std::string contactsStampKey(const std::string& userID, const std::string& corpID)
{
    return "contactsTimeStamp_" + userID + "_" + corpID;
}

}  // namespace

std::shared_ptr<JTProfile> JTProfile::shareInstance()
{
    // The lock stays held while the constructor runs, so two threads cannot both make an instance.
    // The mutex is not recursive: the constructor must not call shareInstance().
    std::lock_guard lock(gInstanceMutex);
    if (!gInstance)
        gInstance = std::shared_ptr<JTProfile>(new JTProfile());
    return gInstance;
}

void JTProfile::releaseShareInstance()
{
    {
        // The lock ends with this block, so that shareInstance() in other threads does not wait
        // for the removals, the keychain and the save below.
        std::lock_guard lock(gInstanceMutex);
        gInstance.reset();
    }
    auto defaults = foundation::UserDefaults::standard();
    // Only the listed keys go. The corp id, the last login corp id, the guide version, the switch
    // entries and the per-user keys are not among them and outlive the logout.
    for (const char* key : kKeysRemovedAtLogout)
        defaults->removeObjectForKey(key);
    JTCredentialStore::setAccessToken(std::nullopt);
    JTCredentialStore::setRefreshToken(std::nullopt);
    // The conference token speaks for this user on a running conference; the next user signs in
    // to his own.
    JTCredentialStore::setConferenceToken(std::nullopt);
    // Comes after the removals, so that the one save covers them all.
    synchronize(*defaults);
}

// The skin table is read once per instance. When the resource is missing or unreadable the
// dictionary stays empty, and getSkinColorWithType() then gives black for each key.
JTProfile::JTProfile()
    : userDefaults_(foundation::UserDefaults::standard())
{
    if (auto bytes = foundation::Resources::read("skinColors", "plist")) {
        if (auto table = foundation::PropertyList::read(bytes.value()))
            skinColorDic_ = table.value().dictionary();
    }
}

std::optional<std::string> JTProfile::string(std::string_view key) const
{
    return userDefaults_->stringForKey(key);
}

// The setters that write the defaults all end here. The value is set before the save is requested,
// so the background save has it to write.
void JTProfile::store(std::string_view key, foundation::Value value)
{
    userDefaults_->setObject(std::move(value), key);
    // The login chain stores a run of these in one task: the main thread must not wait on a
    // flushed write for each. The logout's removals are written before it returns.
    userDefaults_->synchronizeInBackground();
}

// Asks for the user id at each call, so the same profile follows a change of user:
// "functionsPermission_" becomes "functionsPermission_42" for user 42. Callers take nullopt as a
// reason to read or write nothing.
std::optional<std::string> JTProfile::userKey(std::string_view prefix)
{
    std::string uid = JTUserInfoManager::shareInstance()->getUID();
    if (uid.empty())
        return std::nullopt;
    return std::string(prefix) + uid;
}

// Guide and tokens --------------------------------------------------------------------------

std::optional<std::string> JTProfile::getGuideVersion() const
{
    return string(kGuideVersion);
}

void JTProfile::setGuideVersion(const std::optional<std::string>& version)
{
    store(kGuideVersion, optional(version));
}

std::optional<std::string> JTProfile::getAccessToken() const
{
    return JTCredentialStore::accessToken();
}

// Goes straight to the credential store and past store(), so the token is not written to the
// defaults and needs no save of them.
void JTProfile::setAccessToken(const std::optional<std::string>& token)
{
    JTCredentialStore::setAccessToken(token);
}

std::optional<std::string> JTProfile::getRefreshToken() const
{
    return JTCredentialStore::refreshToken();
}

void JTProfile::setRefreshToken(const std::optional<std::string>& token)
{
    JTCredentialStore::setRefreshToken(token);
}

std::optional<std::string> JTProfile::getConferenceToken() const
{
    return JTCredentialStore::conferenceToken();
}

void JTProfile::setConferenceToken(const std::optional<std::string>& token)
{
    JTCredentialStore::setConferenceToken(token);
}

// Feature flags -----------------------------------------------------------------------------

void JTProfile::setFunctionsPermission(const foundation::Dictionary& answer)
{
    // Without this check the answer would land under the bare prefix, a key that belongs to no
    // user.
    if (auto key = userKey("functionsPermission_"))
        store(*key, foundation::Value(answer));
}

std::optional<PXFunctionsPermission> JTProfile::getFunctionsPermission() const
{
    auto key = userKey("functionsPermission_");
    if (!key)
        return std::nullopt;
    // Nobody signed in and a user with no stored answer both end as nullopt; the caller cannot
    // tell them apart.
    auto answer = userDefaults_->dictionaryForKey(*key);
    if (!answer)
        return std::nullopt;
    return PXFunctionsPermission::fromDictionary(*answer);
}

// Corp --------------------------------------------------------------------------------------

std::optional<std::string> JTProfile::getCorpID() const
{
    return string(kCorpID);
}

// The detour over a 64-bit number gives one spelling per corp: the text "12" and the number 12 are
// both stored as "12". Code that compares corp ids as text relies on this.
void JTProfile::setCorpID(const foundation::Value& corpID)
{
    store(kCorpID, foundation::Value(std::to_string(corpID.longLongValue())));
}

std::optional<std::string> JTProfile::getLastLoginCorpID() const
{
    return string(kLastLoginCorpID);
}

// Uses the same decimal form as setCorpID(), so the two stored ids can be compared as text.
void JTProfile::setLastLoginCorpID(const foundation::Value& corpID)
{
    store(kLastLoginCorpID, foundation::Value(std::to_string(corpID.longLongValue())));
}

std::optional<std::string> JTProfile::getCorpName() const
{
    return string(kCorpName);
}

void JTProfile::setCorpName(const std::optional<std::string>& name)
{
    store(kCorpName, optional(name));
}

std::optional<std::string> JTProfile::getSlogan() const
{
    return string(kSlogan);
}

void JTProfile::setSlogan(const std::optional<std::string>& slogan)
{
    store(kSlogan, optional(slogan));
}

std::optional<std::string> JTProfile::getTransitLogo() const
{
    return string(kTransitLogo);
}

void JTProfile::setTransitLogo(const std::optional<std::string>& address)
{
    store(kTransitLogo, optional(address));
}

std::optional<foundation::Dictionary> JTProfile::getCorpADS() const
{
    return userDefaults_->dictionaryForKey(kCorpADS);
}

// Only nullopt removes the entry; an empty dictionary is stored as a value.
void JTProfile::setcorpADS(const std::optional<foundation::Dictionary>& more)
{
    store(kCorpADS, more ? foundation::Value(*more) : foundation::Value());
}

std::optional<std::string> JTProfile::getcorpSwitches() const
{
    return string(kSwitches);
}

void JTProfile::setcorpSwitches(const std::optional<std::string>& switches)
{
    store(kSwitches, optional(switches));
}

std::optional<std::string> JTProfile::getContactsTimeStamp() const
{
    auto key = userKey("contactsTimeStamp_");
    if (!key)
        return std::nullopt;
    // Has to equal contactsStampKey() for the same user and corp, or this getter would miss what
    // setContactsTimeStampOf() stored. A corp id never stored counts as empty text in both.
    return string(*key + "_" + getCorpID().value_or(""));
}

void JTProfile::setContactsTimeStamp(const std::optional<std::string>& stamp)
{
    std::string uid = JTUserInfoManager::shareInstance()->getUID();
    if (uid.empty())
        return;
    // Passing through the version with explicit ids makes this set count as well, so a running
    // sync notices it. User and corp are looked up before the stamps' lock is taken.
    setContactsTimeStampOf(uid, getCorpID().value_or(""), stamp);
}

void JTProfile::setContactsTimeStampOf(
    const std::string& userID, const std::string& corpID, const std::optional<std::string>& stamp)
{
    // An ignored stamp is not counted either, so it does not make a running sync's later replace
    // fail.
    if (!stamp || stamp->empty() || userID.empty())
        return;
    const std::string key = contactsStampKey(userID, corpID);
    ContactsStamps& stamps = contactsStamps();
    std::lock_guard lock(stamps.mutex);
    // A reset to the text stored already still tells a running sync to keep it.
    ++stamps.writes[key];
    // An unchanged stamp is not worth a flushed write.
    if (string(key) == stamp)
        return;
    store(key, foundation::Value(*stamp));
}

JTProfile::ContactsStampRead JTProfile::readContactsTimeStampOf(
    const std::string& userID, const std::string& corpID) const
{
    const std::string key = contactsStampKey(userID, corpID);
    ContactsStamps& stamps = contactsStamps();
    // Text and count are read under one lock, so they belong to the same moment. A set slipping in
    // between could pair the old text with the new count.
    std::lock_guard lock(stamps.mutex);
    // Looks up with find() so that reading adds no entry. The 0 for a missing key equals what
    // operator[] creates in replaceContactsTimeStampOf().
    auto count = stamps.writes.find(key);
    return { string(key), count == stamps.writes.end() ? 0 : count->second };
}

// Suppose a sync read "A" with 3 sets. If nothing happened since, "B" is stored, the count becomes
// 4 and the result is true. If main set "0" meanwhile, the text differs and the result is false.
// If the text was "0" and was reset to "0", only the count, 4 against 3, shows it.
bool JTProfile::replaceContactsTimeStampOf(const std::string& userID, const std::string& corpID,
    const ContactsStampRead& expected, const std::optional<std::string>& stamp)
{
    if (!stamp || stamp->empty() || userID.empty())
        return false;
    const std::string key = contactsStampKey(userID, corpID);
    ContactsStamps& stamps = contactsStamps();
    // Held from the comparison to the store; a set from another thread comes wholly before or
    // wholly after.
    std::lock_guard lock(stamps.mutex);
    std::uint64_t& writes = stamps.writes[key];
    const std::optional<std::string> stored = string(key);
    if (stored != expected.stamp || writes != expected.writes)
        return false;
    // The sync's own store counts too, so a second sync that read before it fails its comparison.
    // The count rises even when the text is unchanged and nothing is written.
    ++writes;
    if (stored != stamp)
        store(key, foundation::Value(*stamp));
    return true;
}

// Switches ----------------------------------------------------------------------------------

namespace {

// The switch entry: an archived dictionary from user id to "1" or "0". Empty when missing or
// unreadable.
foundation::Dictionary readSwitches(const foundation::UserDefaults& defaults, std::string_view key)
{
    auto data = defaults.dataForKey(key);
    if (!data)
        return {};
    auto value = foundation::KeyedArchiver::unarchive(*data);
    return value ? value->dictionary() : foundation::Dictionary {};
}

}  // namespace

bool JTProfile::getSwitchStatus(std::string_view key, bool isOnDefault)
{
    std::string uid = JTUserInfoManager::shareInstance()->getUID();
    // The default is returned but not stored, as there is no user id to store it under.
    if (uid.empty())
        return isOnDefault;
    foundation::Dictionary switches = readSwitches(*userDefaults_, key);
    // Refers into the local dictionary, which must live as long as the entry is used.
    const foundation::Value& entry = switches[uid];
    if (!entry.isString()) {
        // A user without an entry (the first on this phone, or a second one) gets the default.
        setSwitchStatus(key, isOnDefault);
        return isOnDefault;
    }
    // Only the exact text "1" is on; another stored string reads as off.
    return entry.string() == "1";
}

void JTProfile::setSwitchStatus(std::string_view key, bool isOn)
{
    std::string uid = JTUserInfoManager::shareInstance()->getUID();
    if (uid.empty())
        return;
    // The whole dictionary is read, changed for one user and written back, so other users keep
    // their entries: {"7": "1"} becomes {"7": "1", "9": "0"} when user 9 switches off. An
    // unreadable entry starts again from empty.
    foundation::Dictionary switches = readSwitches(*userDefaults_, key);
    switches.set(uid, foundation::Value(isOn ? "1" : "0"));
    auto data = foundation::KeyedArchiver::archivedData(foundation::Value(std::move(switches)));
    // When archiving fails, the stored entry stays as it was.
    if (data)
        store(key, foundation::Value(std::move(*data)));
}

// Not const, since the first read for a user writes the default.
bool JTProfile::getSoundSwitchStatus()
{
    return getSwitchStatus(kSound, true);
}

bool JTProfile::getVibrateSwitchStatus()
{
    return getSwitchStatus(kVibrate, true);
}

bool JTProfile::getHandsetSwitchStatus()
{
    return getSwitchStatus(kHandset, false);
}

void JTProfile::setSoundSwitchStatus(bool isOn)
{
    setSwitchStatus(kSound, isOn);
}

void JTProfile::setVibrateSwitchStatus(bool isOn)
{
    setSwitchStatus(kVibrate, isOn);
}

void JTProfile::setHandsetSwitchStatus(bool isOn)
{
    setSwitchStatus(kHandset, isOn);
}

// Conference state and skin -----------------------------------------------------------------

std::optional<std::string> JTProfile::getTeleconferenceStatus() const
{
    return string(kTeleconferenceStatus);
}

void JTProfile::setTeleconferenceStatus(const std::optional<std::string>& status)
{
    store(kTeleconferenceStatus, optional(status));
}

int JTProfile::getSkinType() const
{
    return static_cast<int>(userDefaults_->integerForKey(kSkinType));
}

void JTProfile::setSkinType(int skin)
{
    // Stored before the notice goes out, so that an observer asking for the skin gets the new one.
    // Setting the same number again posts as well.
    store(kSkinType, foundation::Value(std::to_string(skin)));
    foundation::NotificationCenter::defaultCenter().post(kAppSkinChangedNtf);
}

// A stored "3" gives "_3". Absent and "0" both mean the standard skin, whose names carry no
// suffix.
std::string JTProfile::skinSuffix() const
{
    auto stored = string(kSkinType);
    if (!stored || *stored == "0")
        return "";
    return "_" + *stored;
}

std::string JTProfile::getSkinIconWithType(
    std::string_view name, const std::function<bool(std::string_view)>& hasImage) const
{
    std::string skinned = std::string(name) + skinSuffix();
    // Differing lengths mean that a suffix was added: "tab" in skin 2 is "tab_2". The standard
    // skin therefore neither asks hasImage nor logs. An empty hasImage counts as no image.
    if (skinned.size() != name.size() && hasImage && hasImage(skinned))
        return skinned;
    if (skinned.size() != name.size())
        foundation::logInfo("account", "该套皮肤不存在当前切图");
    return std::string(name);
}

JTSkinColor JTProfile::getSkinColorWithType(std::string_view key) const
{
    std::string skinned = std::string(key) + skinSuffix();
    // A pointer, so that it can move on to the plain key's entry without copying a value. In the
    // standard skin both lookups use the same key.
    const foundation::Value* entry = &skinColorDic_[skinned];
    if (!entry->isString()) {
        foundation::logInfo("account", skinned + "肤色在肤色配置文件中不存在");
        entry = &skinColorDic_[key];
    }
    std::string_view text = entry->isString() ? std::string_view(entry->string()) : "";
    // from_chars() does not accept a "0x" prefix in base 16 and would stop after the 0, giving
    // black.
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    // Stays 0 when the text has no leading hex digit or its number does not fit 32 bits, because
    // from_chars() then leaves it alone.
    std::uint32_t rgb = 0;
    (void)std::from_chars(text.data(), text.data() + text.size(), rgb, 16);
    // "3366CC" gives 51, 102 and 204, so 0.2, 0.4 and 0.8. Of eight digits the top two are masked
    // off: "80FF0000" is plain red with alpha 1.
    return { ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, 1 };
}
