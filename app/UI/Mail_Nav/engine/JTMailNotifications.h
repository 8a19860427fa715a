// Names and keys of the mail engine's notifications. Every one is posted on the main thread:
// "queued" ones from a task the engine puts on the main queue (a later turn than the work
// that caused them), the local folder list during loadAllFolder(). The object is the account's
// address unless said otherwise; observers register for any object.
#pragma once

namespace mailntf {

// Payload keys.
inline constexpr const char* kUserInfoKey = "userInfoKey";
inline constexpr const char* kMailFlagsKey = "mailFlagsKey";
inline constexpr const char* kProgressKey = "progressKey";
// The folder's full path, on folder-info, fetch, sync, append, flag and delete notifications.
inline constexpr const char* kFolderKey = "folderKey";
// True on a folder-info success when the folder's UIDVALIDITY changed and its cache was dropped.
inline constexpr const char* kCacheResetKey = "cacheReset";

// Accounts. userInfoKey: the JTMailAccount, or the JTMailErrorBox of the failure. On the
// success, opensStoredKey: true when a stored account was opened again (creatSession), false
// for a login.
inline constexpr const char* kLoadAccountSuccess = "mailCore2LoadAccountSuccessNtf";
inline constexpr const char* kLoadAccountFail = "mailCore2LoadAccountFailNtf";
// No object; posted by the settings screen when the last account was deleted.
inline constexpr const char* kLogoutAccountSuccess = "mailCore2LogoutAccountSuccessNtf";
inline constexpr const char* kOpensStoredKey = "opensStoredKey";

// Folders. userInfoKey: an Array of JTMailFolderBox. The local list is posted at once.
inline constexpr const char* kLoadLocalFolderSuccess = "mailCore2LoadLocalFolderSuccessNtf";
inline constexpr const char* kLoadAllFolderSuccess = "mailCore2LoadAllFolderSuccessNtf";
inline constexpr const char* kLoadAllFolderFail = "mailCore2LoadAllFolderFailNtf";
// userInfoKey: the JTMailFolderInfoBox.
inline constexpr const char* kLoadFolderInfoSuccess = "mailCore2LoadFolderInfoSuccessNtf";
inline constexpr const char* kLoadFolderInfoFail = "mailCore2LoadFolderInfoFailNtf";

// Header pages. userInfoKey: an Array of JTMailMessageBox in the server's order.
inline constexpr const char* kFetchMessageSuccess = "mailCore2FetchMessageSuccessNtf";
inline constexpr const char* kFetchMessageFail = "mailCore2FetchMessageFailNtf";
inline constexpr const char* kSyncMessageSuccess = "mailCore2SyncMessageSuccessNtf";
inline constexpr const char* kSyncMessageFail = "mailCore2SyncMessageFailNtf";

// Changes.
inline constexpr const char* kAddMessageSuccess = "mailCore2AddMessageSuccessNtf";
// userInfoKey: the JTMailErrorBox; folderKey: the folder; mailFlagsKey: the message's flags. An
// append the server did not take (also one that ended after its account closed); the message is
// not in the folder (a kept one stays in the account's cache: kKeptIDKey).
inline constexpr const char* kAddMessageFail = "mailCore2AddMessageFailNtf";
// A draft or Sent copy the server has not taken was kept, is being appended, was taken,
// failed or was discarded: the account's kept list (JTMailCore2Manager::keptMessages) changed.
// No userInfo.
inline constexpr const char* kKeptMessagesChanged = "mailCore2KeptMessagesChangedNtf";
// On kAddMessageFail of a kept message: its id (Int64), and true under kRetriedKey when the
// engine appended it again by itself (a Sent copy at the next connection, any kept message
// before the user leaves it: storeKeptAgain).
inline constexpr const char* kKeptIDKey = "keptIDKey";
inline constexpr const char* kRetriedKey = "retriedKey";
// userInfoKey: the UID; mailFlagsKey: the flags argument.
inline constexpr const char* kStoreFlagsSuccess = "mailCore2StoreFlagsSuccessNtf";
// As the success, after the server refused; the flags were put back.
inline constexpr const char* kStoreFlagsFail = "mailCore2StoreFlagsFailNtf";
// userInfoKey: the JTMailMessageBox. The screens post the success at once when they ask for a
// deletion; the engine posts it after a replaced draft's deletion and the failure when a step
// of a deletion failed (the message stays).
inline constexpr const char* kDeleteMessageSuccess = "mailCore2DeleteMessageSuccessNtf";
inline constexpr const char* kDeleteMessageFail = "mailCore2DeleteMessageFailNtf";

// Attachments. userInfoKey: "<uid>_<partID>"; folderKey: the message's folder (UIDs are per
// folder); progressKey: the fraction done (0 to 1).
inline constexpr const char* kAttachmentProgressSuccess = "mailCore2AttachmentProgressSuccessNtf";
inline constexpr const char* kAttachmentSuccess = "mailCore2AttachmentSuccessNtf";
// A download the row asked for ended without a stored file. userInfoKey as above; goneKey: true
// when the server no longer has the message (its folder's UIDVALIDITY changed, or it was
// removed), so asking again cannot help.
inline constexpr const char* kAttachmentFail = "mailCore2AttachmentFailNtf";
inline constexpr const char* kGoneKey = "goneKey";

// Sign-out notices the engine observes: the account's logout and corp change
// (app/account/JTAccountNotifications.h), and this kick-off.
inline constexpr const char* kKickedOff = "踢下线";

}  // namespace mailntf
