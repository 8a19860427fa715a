// The settings of the signed-in user and of the corp he is in, over the standard user defaults:
// every setter stores its value (an absent one removes the key) and has it saved on the
// defaults' background queue. Tokens live in the keychain (JTCredentialStore), never in the
// defaults; their accessors keep their names. Per-user keys (feature flags, contacts time stamp,
// switch entries) take the user id from JTUserInfoManager at each call.
//
// One instance per sign-in: made by the first shareInstance(), dropped at logout by
// releaseShareInstance(), which removes the sign-in's keys and tokens at once and synchronises,
// so a process that dies right after a logout does not come back signed in. Thread-safe.
#pragma once

#include "app/account/PXFunctionsPermission.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace foundation {
class UserDefaults;
}

// A colour of the skin table, components 0 to 1.
struct JTSkinColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
    friend bool operator==(const JTSkinColor&, const JTSkinColor&) = default;
};

class JTProfile {
public:
    // Posted (object absent, no user info) on the calling thread after the skin changed.
    static constexpr const char* kAppSkinChangedNtf = "appSkinChangedNtf";
    // Keys the release at logout removes, besides the tokens in the keychain.
    static constexpr const char* kKeysRemovedAtLogout[] = { "uid", "corpName", "corpArray",
        "userName", "phone", "email", "password", "verifCode", "access_token", "refresh_token" };

    [[nodiscard]] static std::shared_ptr<JTProfile> shareInstance();
    // Logout: removes the keys above and the access and refresh tokens, synchronises, and drops
    // the instance. Runs its removals even when no instance was made since launch.
    static void releaseShareInstance();

    JTProfile(const JTProfile&) = delete;
    JTProfile& operator=(const JTProfile&) = delete;

    // Guide and tokens -----------------------------------------------------------------------
    [[nodiscard]] std::optional<std::string> getGuideVersion() const;
    void setGuideVersion(const std::optional<std::string>& version);
    [[nodiscard]] std::optional<std::string> getAccessToken() const;
    void setAccessToken(const std::optional<std::string>& token);
    [[nodiscard]] std::optional<std::string> getRefreshToken() const;
    void setRefreshToken(const std::optional<std::string>& token);
    [[nodiscard]] std::optional<std::string> getConferenceToken() const;
    void setConferenceToken(const std::optional<std::string>& token);

    // Feature flags of the signed-in user ------------------------------------------------------
    // Stores the server's answer under "functionsPermission_<user id>"; nothing without a user.
    void setFunctionsPermission(const foundation::Dictionary& answer);
    // nullopt when nothing is stored for the user (every flag then reads as off).
    [[nodiscard]] std::optional<PXFunctionsPermission> getFunctionsPermission() const;

    // Corp -----------------------------------------------------------------------------------
    // Decimal text of a signed 64-bit number; "0" means no corp. Absent when never stored.
    [[nodiscard]] std::optional<std::string> getCorpID() const;
    // Takes text or a number and stores its 64-bit value as decimal text; absent and
    // non-numeric text store "0".
    void setCorpID(const foundation::Value& corpID);
    [[nodiscard]] std::optional<std::string> getLastLoginCorpID() const;
    void setLastLoginCorpID(const foundation::Value& corpID);
    [[nodiscard]] std::optional<std::string> getCorpName() const;
    void setCorpName(const std::optional<std::string>& name);
    [[nodiscard]] std::optional<std::string> getSlogan() const;
    void setSlogan(const std::optional<std::string>& slogan);
    [[nodiscard]] std::optional<std::string> getTransitLogo() const;
    void setTransitLogo(const std::optional<std::string>& address);
    [[nodiscard]] std::optional<foundation::Dictionary> getCorpADS() const;
    void setcorpADS(const std::optional<foundation::Dictionary>& more);
    [[nodiscard]] std::optional<std::string> getcorpSwitches() const;
    void setcorpSwitches(const std::optional<std::string>& switches);

    // Last-Modified of the user's last corp contacts download, per user and corp. Setting
    // nullopt or "" keeps the stored stamp.
    [[nodiscard]] std::optional<std::string> getContactsTimeStamp() const;
    void setContactsTimeStamp(const std::optional<std::string>& stamp);
    // The same for the given user and corp rather than the signed-in ones, so a sync can store
    // the stamp of the corp it wrote even while the user switches corps.
    void setContactsTimeStampOf(const std::string& userID, const std::string& corpID,
        const std::optional<std::string>& stamp);
    // What a sync read before it asked: the stamp (nullopt: none) and how many times the stamp
    // of that user and corp was set in this process. Every set counts, also one that wrote the
    // text already stored, so that a reset ("0") over a "0" is seen as well.
    struct ContactsStampRead {
        std::optional<std::string> stamp;
        std::uint64_t writes = 0;
    };
    [[nodiscard]] ContactsStampRead readContactsTimeStampOf(
        const std::string& userID, const std::string& corpID) const;
    // Sets the stamp only while it is still as `expected` read it (the same text, set no time
    // since), so that a sync never overwrites a stamp reset while it ran. True when `stamp` is
    // stored now.
    bool replaceContactsTimeStampOf(const std::string& userID, const std::string& corpID,
        const ContactsStampRead& expected, const std::optional<std::string>& stamp);

    // Message alert switches -----------------------------------------------------------------
    // Defaults: sound on, vibrate on, handset off. A user without an entry reads the default,
    // and the default is stored for him.
    [[nodiscard]] bool getSoundSwitchStatus();
    [[nodiscard]] bool getVibrateSwitchStatus();
    [[nodiscard]] bool getHandsetSwitchStatus();
    void setSoundSwitchStatus(bool isOn);
    void setVibrateSwitchStatus(bool isOn);
    void setHandsetSwitchStatus(bool isOn);
    [[nodiscard]] bool getSwitchStatus(std::string_view key, bool isOnDefault);
    void setSwitchStatus(std::string_view key, bool isOn);

    // Conference state and skin ----------------------------------------------------------------
    [[nodiscard]] std::optional<std::string> getTeleconferenceStatus() const;
    void setTeleconferenceStatus(const std::optional<std::string>& status);
    // The skin number; 0 (standard) when absent.
    [[nodiscard]] int getSkinType() const;
    // Stores the number and posts kAppSkinChangedNtf.
    void setSkinType(int skin);
    // "" for the standard skin, else "_" followed by the stored number.
    [[nodiscard]] std::string skinSuffix() const;
    // The image name to load for `name` in the current skin: name + suffix when `hasImage`
    // says that one exists, else the plain name (logged).
    [[nodiscard]] std::string getSkinIconWithType(
        std::string_view name, const std::function<bool(std::string_view)>& hasImage) const;
    // The colour of `key` + suffix in skinColors.plist, else of `key` (logged). The text is read
    // as hexadecimal RRGGBB with an optional "0x", up to the first other character; a key in
    // neither form, or no table, gives black.
    [[nodiscard]] JTSkinColor getSkinColorWithType(std::string_view key) const;
    // The value the table resource holds; tests and the skin preview may swap it.
    void setSkinColorTable(foundation::Dictionary table) { skinColorDic_ = std::move(table); }

private:
    JTProfile();
    [[nodiscard]] std::optional<std::string> string(std::string_view key) const;
    void store(std::string_view key, foundation::Value value);
    // The per-user key "<prefix><uid>", nullopt when nobody is signed in.
    [[nodiscard]] static std::optional<std::string> userKey(std::string_view prefix);

    std::shared_ptr<foundation::UserDefaults> userDefaults_;
    foundation::Dictionary skinColorDic_;
};
