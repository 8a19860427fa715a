// The service layer the screens call: one static operation per server feature. Each calls one
// endpoint of JTPlatformEndpoints, turns the answer into models, writes what must be remembered
// into the signed-in state (JTProfile, JTUserInfoManager, user defaults) or the contacts store,
// and only then calls the caller's success block. A failure hands the endpoint's JTError on
// unchanged and changes nothing local.
//
// No state of its own but the contacts sync's runs (below). Start operations on the main
// thread; every block runs on the main queue (the request layer delivers there), so parsing and
// store writes of one answer run there one completion at a time.
#pragma once

#include "app/api/JTError.h"
#include "app/api/JTPlatformAPI.h"
#include "app/api/models/JTModels.h"
#include "app/api/models/JTWorkRecords.h"

#include "platform/foundation/Value.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class JTContactsDatabase;
class JTSessionInfo;

using JTVoidBlock = std::function<void()>;
using JTValueBlock = std::function<void(const foundation::Value& value)>;
using JTCorpListBlock = std::function<void(const std::vector<std::shared_ptr<JTCorpInfo>>& corps)>;
// Uploads to the file server: (1, links) on success; (0, the HTTP client's error) on failure.
using JTUploadBlock = std::function<void(int flag, const foundation::Dictionary& links)>;
using JTUploadFailureBlock
    = std::function<void(int flag, const std::optional<foundation::Error>& error)>;
using JTRecommendCorpsBlock
    = std::function<void(const std::vector<std::shared_ptr<JTRecommendCorpInfo>>& corps)>;
// The corp match fails with nullopt when no number list could be made (access refused).
using JTOptionalFailureBlock = std::function<void(const std::optional<JTError>& error)>;

// User default keys written by the service layer.
inline constexpr const char* kJTSaveLoginPhoneKey = "save_login_phone";
inline constexpr const char* kJTUserVisibleChangeKey = "user_visible_change";

// Member actions of userOperationWithAction.
enum class JTMemberAction : unsigned { Invite = 0, Apply = 1, Approve = 2, Deny = 3 };

// Own-record fields of modifyOnlineUserInfoWith.
enum class JTUserInfoField : unsigned { Email = 0, Name = 1, Password = 2 };

class JTPlatformManager {
public:
    JTPlatformManager() = delete;

    // Login chain --------------------------------------------------------------------------
    // Password grant, then the own record, then the user's corps; the first failing step ends
    // the chain (what earlier steps stored stays). Success gets the corps.
    static void loginWithUsername(const std::string& username, const std::string& password,
        JTCorpListBlock success, JTFailureBlock failure);
    // Stores both tokens (keychain) and the phone under "save_login_phone". The password is
    // not kept anywhere: the login screen pre-fills only the phone.
    static void OAuthWithUsername(const std::string& username, const std::string& password,
        JTBytesBlock success, JTFailureBlock failure);
    // Stores the own record and "user_visible_change" (the own visibility code changed).
    static void getUserInfoOnline(JTVoidBlock success, JTFailureBlock failure);
    static void getUserCorps(JTCorpListBlock success, JTFailureBlock failure);

    // File server ------------------------------------------------------------------------------
    // Links: "orgLink", "midLink", "smlLink" (a link the answer lacks is left out).
    static void uploadImage(const foundation::Data& data, const std::string& fileName,
        JTUploadBlock success, JTUploadFailureBlock failure);
    // Links: "orgLink" only.
    static void uploadAudio(const foundation::Data& data, const std::string& fileName,
        JTUploadBlock success, JTUploadFailureBlock failure);

    // Corp contacts sync ---------------------------------------------------------------------
    // Whole (gzip) download without a time stamp, else the changes since it. The answer is
    // parsed first; only a parsed answer replaces the store's rows, in one transaction, and
    // the time stamp is stored only after that commit. A damaged answer (or a failed write)
    // leaves the store and the stamp as they were and ends in the failure block, and so does a
    // 304 to a whole download (reason "invalid_answer"); any other 304 writes nothing. The answer
    // is read and written, and the stamp saved, off the main thread, for the user and corp
    // signed in when the call was made; after a corp switch meanwhile the stamp stays. One
    // download per user and corp runs at a time: a call made meanwhile waits for it, and the
    // calls that waited share the next download, which asks from the stamp the first one left;
    // when their turn comes after the user or corp changed, they fail with reason "no_store". A
    // download stores its stamp only over the one it asked from: a stamp set while it ran (a
    // reset to "0", also over a "0") stays, and a "Last-Modified" that is no decimal stamp is
    // not stored. Either block may be empty; the one that runs runs once, on the main queue,
    // after the stamp was stored.
    static void getCorpContactsOnlineWithCorpID(
        const std::string& corpID, JTVoidBlock success, JTFailureBlock failure);
    // A related corp's whole download, written under `relateCorpID` beside the own corp's rows
    // (which it never touches). No time stamp. `isIncrement` sends the current stamp and
    // stores nothing.
    static void getRelateCorpContactsWithCorpID(const std::string& corpID,
        const std::string& relateCorpID, bool isIncrement, JTVoidBlock success,
        JTFailureBlock failure);
    static void getContactUrlWithCorpID(
        const std::string& corpID, JTVoidBlock success, JTFailureBlock failure);
    // Online department and user queries: the answer is not kept.
    static void getDeptsOnlineWithCorpID(
        const std::string& corpID, JTVoidBlock success, JTFailureBlock failure);
    static void getUserDeptsOnlineWithCorpID(
        const std::string& corpID, JTVoidBlock success, JTFailureBlock failure);
    static void getSubDeptsOnlineWithCorpID(const std::string& corpID,
        const std::string& superDeptID, JTVoidBlock success, JTFailureBlock failure);
    static void getDeptContactsOnlineWithCorpID(const std::string& corpID,
        const std::string& deptID, JTVoidBlock success, JTFailureBlock failure);
    static void getDeptUsersInfoOnlineWithCorpID(const std::string& corpID,
        const std::string& superDeptID, JTVoidBlock success, JTFailureBlock failure);
    static void getUsersInfoOnlineWith(
        const foundation::Dictionary& parameters, JTVoidBlock success, JTFailureBlock failure);
    // Local queries on the current store; empty answers when no store can be opened.
    [[nodiscard]] static std::shared_ptr<JTDepartment> getRootDeptWithCorpID(
        const std::string& corpID);
    // True for 2 or more departments.
    [[nodiscard]] static bool hasDeptWithCorpID(const std::string& corpID);
    [[nodiscard]] static std::vector<std::shared_ptr<JTDepartment>> getDeptsLocalWithDeptID(
        std::int64_t deptID);
    [[nodiscard]] static std::vector<std::shared_ptr<JTContacter>> getContactsLocalWithDeptID(
        std::int64_t deptID);

    // Corp membership and corp information ---------------------------------------------------
    static void corpRegister(const std::string& corpName, const std::string& inviteCode,
        std::function<void(const std::shared_ptr<JTCorpInfo>&)> success, JTFailureBlock failure);
    static void joinCorp(const std::string& corpID, JTBytesBlock success, JTFailureBlock failure);
    // Stores the corp id only after the server accepted it, then name, last corp, slogan,
    // transition logo, and the extras ("more", an object) and switches (a text) when so typed.
    static void loginCorpWithCorpID(const std::string& corpID, const std::string& corpName,
        JTVoidBlock success, JTFailureBlock failure);
    static void getCorpInfoOnlineWithCorpID(
        const std::string& corpID, JTValueBlock success, JTFailureBlock failure);
    static void updataCorpInfoWithCorpID(const std::string& corpID, const std::string& corpName,
        JTVoidBlock success, JTFailureBlock failure);
    // Dissolving and leaving clear the corp id (reads "0") and name.
    static void deleteCorp(const std::string& corpID, JTVoidBlock success, JTFailureBlock failure);
    static void exitCorp(const std::string& corpID, JTVoidBlock success, JTFailureBlock failure);
    static void getUsersWithCorpID(const std::string& corpID, const std::string& userState,
        JTBytesBlock success, JTFailureBlock failure);
    // For the current corp. A user id names the member; without one, name and phone do.
    static void userOperationWithAction(JTMemberAction action, const std::string& userID,
        const std::string& userName, const std::string& phoneNum, JTBytesBlock success,
        JTFailureBlock failure);
    // Renames the own record (with its pinyin) or else the member's contact row.
    static void modifyCorpMemberName(const std::string& name,
        const std::shared_ptr<JTContacter>& contacter, JTVoidBlock success, JTFailureBlock failure);
    // Also removes the member's row (and memberships) from the current corp's store.
    static void deleteCorpMember(const std::string& corpID, const std::string& userID,
        JTVoidBlock success, JTFailureBlock failure);
    static void getRelateCorpsWithCorpID(const std::string& corpID,
        std::function<void(const std::vector<PXRelateCorpInfoModel>&)> success,
        JTFailureBlock failure);

    // Account, verification and own profile --------------------------------------------------
    static void userRegister(const std::string& name, const std::string& phone,
        const std::string& verifyCode, const std::string& password, JTBytesBlock success,
        JTFailureBlock failure);
    static void checkRegisterPhone(
        const std::string& phone, JTBytesBlock success, JTFailureBlock failure);
    static void checkRegisterPhone(const std::string& name, const std::string& phone,
        JTVoidBlock success, JTFailureBlock failure);
    static void checkVerifyCode(const std::string& name, const std::string& phone,
        const std::string& verifyCode, JTVoidBlock success, JTFailureBlock failure);
    static void getVerifyCode(
        const std::string& phone, JTVoidBlock success, JTFailureBlock failure);
    static void modifyOnlineUserPhoneNum(const std::string& phone, const std::string& verifyCode,
        JTVoidBlock success, JTFailureBlock failure);
    static void modifyOnlineUserInfoWith(JTUserInfoField field, const std::string& value,
        JTVoidBlock success, JTFailureBlock failure);
    static void modifyUserPassWord(
        const std::string& password, JTVoidBlock success, JTFailureBlock failure);
    // Stores the answer's "avatar_update_time" on the own record (made when none is held).
    static void uploadAvatarImage(
        const foundation::Data& png, JTVoidBlock success, JTFailureBlock failure);
    // Success gets the feature flags answer (a Dictionary; empty when not JSON).
    static void getUserPermission(JTValueBlock success, JTFailureBlock failure);
    static void setSignatureWithSignature(
        const std::string& signature, JTVoidBlock success, JTFailureBlock failed);
    // Success gets the user's "signature" (absent when he has none).
    static void getSignatureWithUID(const std::string& userID,
        std::function<void(const std::optional<std::string>&)> success, JTFailureBlock failed);

    // Phone address book and corp match ------------------------------------------------------
    // Accepts a number when, without "+86", "-" and " ", it is 11 characters of one integer.
    [[nodiscard]] static bool isAcceptedAddressBookPhone(
        const std::string& raw, std::string* normalised);
    // "[n1,n2,…]" of the accepted numbers in book order, duplicates kept; "[]" for none.
    [[nodiscard]] static std::string addressBookPhoneListText(
        const std::vector<std::string>& rawNumbers);
    // Reads the book after asking for access; never blocks the calling thread. `done` runs on
    // the main queue with the list text, or nullopt when access was refused (after the refusal
    // presenter ran once) or the book could not be read.
    static void getAddressBookPhone(std::function<void(const std::optional<std::string>&)> done);
    static void getAddressBookMatch(
        const std::string& myPhone, JTRecommendCorpsBlock success, JTOptionalFailureBlock failure);
    static void uploadAddressBookPhones(const std::string& phones, const std::string& myPhone,
        JTRecommendCorpsBlock success, JTFailureBlock failure);

    // Shows the refusal (title, message, button) on the main queue; the shell installs an
    // alert. The default only logs. nullptr restores it.
    using RefusalPresenter = std::function<void(
        const std::string& title, const std::string& message, const std::string& button)>;
    static void setAddressBookRefusalPresenter(RefusalPresenter presenter);

    // Tasks and their discussion entries (JTPlatformManagerTasks.cpp) -----------------------
    // The syncs write the signed-in user's task store, opened when the call starts (it keeps
    // that user and corp). Rows, read marks and the new sync time of one answer are written in
    // one transaction; a failed write rolls all of it back and ends in the failure block
    // (reason "store_failed"), so the next sync asks again from the old time. A 304 writes
    // nothing. Answer lists are paired with their action types by position; a task or entry
    // without one counts as changed, never as deleted.
    using JTTaskList = std::vector<std::shared_ptr<JTTaskInfo>>;
    using JTTaskStatusList = std::vector<std::shared_ptr<JTTaskStatusInfo>>;
    using JTTaskChangesBlock
        = std::function<void(const JTTaskList& deleted, const JTTaskList& remaining)>;
    using JTTaskStatusChangesBlock
        = std::function<void(const JTTaskStatusList& deleted, const JTTaskStatusList& remaining)>;
    // Success gets the deleted tasks and the others, answer order; each remaining task's
    // latestStatusList holds its unread entries oldest first (or the answer's first, read,
    // when none is unread).
    static void getIncrementTaskWithSuccess(JTTaskChangesBlock success, JTFailureBlock failed);
    // The download above, then the store's task list of its corp (latest update first).
    static void getTaskListWithSuccess(
        std::function<void(const JTTaskList& tasks)> success, JTFailureBlock failure);
    static void getIncrementTaskStatusWithTaskID(
        const std::string& taskID, JTTaskStatusChangesBlock success, JTFailureBlock failed);
    // The download above, then the store's entries of the task (newest first).
    static void getTaskStatusListWith(const std::string& taskID,
        std::function<void(const JTTaskStatusList& statuses)> success, JTFailureBlock failure);
    // Stores the new task (category "0") and leaves the task sync time alone: the next
    // download still brings what others changed since the last one.
    static void createTaskWith(const std::string& name, const std::string& quote,
        const std::string& quoteType,
        std::function<void(const std::shared_ptr<JTTaskInfo>&)> success, JTFailureBlock failure);
    // Sends only the fields given (members as a JSON list text); replaces the stored task with
    // the answered one.
    static void updateTaskInfoWith(const std::string& taskID,
        const std::optional<std::string>& newTaskName,
        const std::optional<std::vector<std::string>>& members,
        const std::optional<std::string>& comment, const std::optional<std::string>& deadline,
        const std::optional<std::string>& category,
        std::function<void(const std::shared_ptr<JTTaskInfo>&)> success, JTFailureBlock failure);
    // The server's delete only; the screens drop the task themselves.
    static void deleteTaskWith(
        const std::string& taskID, JTVoidBlock success, JTFailureBlock failure);
    // Success gets the answered entry; the store is the caller's to write.
    static void createTaskStatusWithTaskID(const std::string& taskID, const std::string& content,
        const std::string& contentType, const std::string& packetID,
        std::function<void(const std::shared_ptr<JTTaskStatusInfo>&)> success,
        JTFailureBlock failure);
    // Plain calls: success without the answer, no store.
    static void getTaskInfoWith(
        const std::string& taskID, JTVoidBlock success, JTFailureBlock failure);
    static void createTaskTextStatusWith(const std::string& taskID, const std::string& data,
        const std::string& packetID, JTVoidBlock success, JTFailureBlock failure);
    static void createTaskMediaStatusWith(const std::string& taskID, const std::string& packetID,
        JTVoidBlock success, JTFailureBlock failure);
    static void getTaskStatusInfoWith(const std::string& taskID, const std::string& statusID,
        JTVoidBlock success, JTFailureBlock failure);
    static void updateTaskStatusInfoWith(const std::string& taskID, const std::string& statusID,
        const std::string& note, JTVoidBlock success, JTFailureBlock failure);
    static void deleteTaskStatusInfoWith(const std::string& taskID, const std::string& statusID,
        JTVoidBlock success, JTFailureBlock failure);

    // Saved group conversations, urgent letters, conferences, cloud files, credits, cards,
    // recommendations, ticker and feedback (JTPlatformManagerGroups/Conference/Credits.cpp) ----
    using JTSessionList = std::vector<std::shared_ptr<JTSessionInfo>>;
    // Downloads the saved group ids and walks them (getContactGroupSession) against the
    // current conversation store's kept groups.
    static void getImGroupIDListSuccess(JTVoidBlock success, JTFailureBlock failure);
    // From `index` on, one look-up after another: a group that no conversation of `top` or
    // `normal` holds gets a conversation (isInAddressBook 2). A failing look-up is skipped
    // unless it is the last id, which ends in `failed` (statusCode = its code, desc = its
    // text); otherwise `success` runs once at the end. Either block may be empty.
    static void getContactGroupSession(const JTSessionList& top, const JTSessionList& normal,
        const std::vector<std::string>& groupIDs, std::size_t index, JTVoidBlock success,
        JTFailureBlock failed);
    static void syncImGroupIDWith(
        const std::string& groupID, JTVoidBlock success, JTFailureBlock failure);
    static void deleteImGroupIDWith(
        const std::string& groupID, JTVoidBlock success, JTFailureBlock failure);
    // Registers an urgent letter; success gets the answer's "jid" and "create_time".
    static void getJMXJidWith(const foundation::Dictionary& parameters,
        std::function<void(const foundation::Value& jid, const foundation::Value& createTime)>
            success,
        JTFailureBlock failure);
    // `readState`'s "action" ("read" or "read_later") goes into the query.
    static void readJMXWithJid(const std::string& jid, const foundation::Dictionary& readState,
        JTVoidBlock success, JTFailureBlock failure);

    // The calls on a running conference send the stored sign-in token
    // (JTCredentialStore::conferenceToken); without one they fail without sending.
    static void getConferenceToken(const std::string& conferenceID, const std::string& phoneNumber,
        std::function<void(const std::string& token)> success, JTFailureBlock failure);
    // An instant conference (type 0 or none) is signed into before success; the sign-in's
    // failure ends in `failure`. Exactly one of the blocks runs.
    static void createTeleconference(
        const foundation::Dictionary& parameters, JTBytesBlock success, JTFailureBlock failure);
    static void updateTeleconference(const std::string& conferenceID,
        const foundation::Dictionary& parameters, JTBytesBlock success, JTFailureBlock failure);
    static void cancelBookTeleconference(
        const std::string& conferenceID, JTBytesBlock success, JTFailureBlock failure);
    static void getTeleconferenceList(
        const std::string& phone, JTBytesBlock success, JTFailureBlock failure);
    static void getTeleConferenceInfo(
        const std::string& conferenceID, JTValueBlock success, JTFailureBlock failure);
    static void getOnlineTeleConferenceInfo(
        const std::string& conferenceID, JTValueBlock success, JTFailureBlock failure);
    static void endTeleConference(
        const std::string& conferenceID, JTVoidBlock success, JTFailureBlock failure);
    static void addConferenceMember(const std::string& members, const std::string& conferenceID,
        JTVoidBlock success, JTFailureBlock failure);
    static void hangUpConferenceMemeber(const std::string& members, const std::string& conferenceID,
        JTVoidBlock success, JTFailureBlock failure);
    static void callByVoicePacket(const std::string& voicePacket, const std::string& displayPhone,
        const std::string& calledPhone, JTVoidBlock success, JTFailureBlock failure);
    // The current corp's folder (the root without an id); an answer that is not a list gives
    // an empty list.
    static void getCloudFilesListWithDirectoryID(const std::optional<std::string>& directoryID,
        std::function<void(const std::vector<std::shared_ptr<JTCloudFileModel>>&)> success,
        JTFailureBlock failure);
    // `parameters` go out unchanged (path, follow_redirect, type, version) to the current
    // corp; the domain id is not sent. Success gets the answer's "location" (nullopt when it
    // has none).
    static void getCloudFilesPreviewPath(const foundation::Dictionary& parameters,
        const std::string& domainID, std::function<void(const std::optional<std::string>&)> success,
        JTFailureBlock failure);
    static void downLoadCloudFileWithFileID(const std::string& fileID, const std::string& version,
        const std::string& domainID, std::function<void(const std::optional<std::string>&)> success,
        JTFailureBlock failure);

    static void signWithUserID(
        const std::string& userID, JTVoidBlock success, JTFailureBlock failure);
    static void getSignRecordWithUserID(
        const std::string& userID, JTValueBlock success, JTFailureBlock failure);
    static void deleteSignRecordWithUserID(
        const std::string& userID, JTVoidBlock success, JTFailureBlock failure);
    static void exchangeCreditsWithUserID(const std::string& userID, std::int64_t credit,
        const std::string& phoneNumber, JTValueBlock success, JTFailureBlock failure);
    static void getExchangeRecordWithUserID(
        const std::string& userID, JTValueBlock success, JTFailureBlock failure);
    static void uploadBCardWithUserID(const std::string& userID, const foundation::Data& image,
        std::function<void(const PXbCardUpLoadInfoModel&)> success, JTFailureBlock failure);
    static void confirmBCardInfoWithUserId(const std::string& userID,
        const PXBCardParamModel& parameters, JTVoidBlock success, JTFailureBlock failure);
    static void modifyBCardInfoWithUserID(const std::string& userID,
        const PXBCardParamModel& parameters, JTVoidBlock success, JTFailureBlock failure);
    static void deleteBCardWithUserID(const std::string& userID, const std::string& phone,
        JTVoidBlock success, JTFailureBlock failure);
    // A failed list reaches `failure`, so the card tab never waits for nothing.
    static void getAllBCardWithUserID(const std::string& userID,
        std::function<void(const std::vector<PXbCardModel>&)> success, JTFailureBlock failure);
    static void getAllCanRecommendUsersWithCorpID(const std::string& corpID,
        const std::string& userID,
        std::function<void(const std::vector<std::shared_ptr<JTContacter>>&)> success,
        JTFailureBlock failure);
    static void sendRecommendMessageWithCorpID(const std::string& corpID, const std::string& userID,
        const std::string& inviteUsers, JTVoidBlock success, JTFailureBlock failure);
    static void getAllHasRecommendUsersWithUserID(
        const std::string& userID, JTValueBlock success, JTFailureBlock failure);
    static void getRecommendUsersWithUserID(
        const std::string& userID, JTValueBlock success, JTFailureBlock failure);
    static void confirmRecommendWithUserID(const std::string& userID,
        const std::string& inviteUserID, JTVoidBlock success, JTFailureBlock failure);
    // Each "marquees" element's "msg" followed by ten blanks.
    static void getMarqueeWithGID(const std::string& groupID,
        std::function<void(const std::string&)> success, JTFailureBlock failure);
    static void setFeedBackWithString(
        const std::string& feedback, JTVoidBlock success, JTFailureBlock failed);
    // Success gets the answer's "feedback"; a failure reaches `failure`.
    static void getFeedBackWithUID(
        const std::string& userID, JTValueBlock success, JTFailureBlock failure);
};

// The refusal's texts.
inline constexpr const char* kJTAddressBookRefusedTitle = "提示";
inline constexpr const char* kJTAddressBookRefusedMessage
    = "请到\"设置->隐私->通讯录\"功能中，找到应用程序\"Orbalt\"开启权限";
inline constexpr const char* kJTAddressBookRefusedButton = "确定";
