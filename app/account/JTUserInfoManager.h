// The holder of the signed-in user's own record: in memory, archived in the user defaults under
// "user_info" (so the user stays signed in across launches), and mirrored into his own row of
// the corp contacts store. getUID() empty means nobody is signed in.
//
// One instance per sign-in, like JTProfile: releaseShareInstance() at logout removes
// "user_info" and synchronises. installProviders() makes the holder the app's
// JTCurrentUserProvider and the contacts store's avatar cache provider. Thread-safe: the held
// record is replaced, never changed in place, so a record handed out stays as it was.
#pragma once

#include "app/api/models/JTModels.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace foundation {
class DiskCache;
}

class JTUserInfoManager {
public:
    static constexpr const char* kUserInfoKey = "user_info";

    // Made on first use from the record archived under "user_info" (none when absent or
    // unreadable).
    [[nodiscard]] static std::shared_ptr<JTUserInfoManager> shareInstance();
    static void releaseShareInstance();
    // Installs the JTCurrentUserProvider (user from the held record, corp from JTProfile, "0"
    // read as none), the contacts store's avatar cache provider, and the request layer's
    // sign-out after a refused refresh (the logout notice).
    static void installProviders();

    JTUserInfoManager(const JTUserInfoManager&) = delete;
    JTUserInfoManager& operator=(const JTUserInfoManager&) = delete;

    [[nodiscard]] std::shared_ptr<const JTUserInfo> getUserInfo() const;
    [[nodiscard]] std::shared_ptr<const JTUserInfo> userInfo() const { return getUserInfo(); }
    // Archives and holds `record`. When it is the held user's record (same non-empty id), his
    // row of the current corp's contacts store takes its name, phone, e-mail, pinyin, avatar
    // time, signature and memberships; a record of anyone else never touches a row. Then the
    // avatar cache is remade for the record's user and the current corp.
    void setUserInfo(std::shared_ptr<JTUserInfo> record);
    // The held record's id; empty when there is none.
    [[nodiscard]] std::string getUID() const;

    // Field accessors: a setter makes an empty record when none is held, changes a copy and
    // stores it through setUserInfo.
    [[nodiscard]] std::string getName() const;
    // Also sets the pinyin: the name transliterated, without tone marks.
    void setName(std::string_view name);
    [[nodiscard]] std::string getPhone() const;
    void setPhone(std::string_view phone);
    [[nodiscard]] std::string getEmail() const;
    void setEmail(std::string_view email);
    [[nodiscard]] std::int64_t getAvatarUpdateTime() const;
    void setAvatarUpdateTime(std::int64_t time);
    [[nodiscard]] bool getIsAdmin() const;
    void setIsAdmin(bool isAdmin);
    [[nodiscard]] std::string getSig() const;
    void setSig(std::string_view signature);
    void setUID(std::string_view userID);
    [[nodiscard]] std::string getPinYin() const;
    void setPinYin(std::string_view pinYin);

    // The avatar cache of the signed-in user in the current corp (folder
    // ContactsCache/<user id> of his documents folder); nullptr when nobody is signed in, no
    // corp is entered or an id is not a plain id.
    [[nodiscard]] std::shared_ptr<foundation::DiskCache> cache4You();

private:
    JTUserInfoManager() = default;
    template <class F> void change(F&& edit);

    mutable std::mutex mutex_;
    std::shared_ptr<const JTUserInfo> userInfo_;
};
