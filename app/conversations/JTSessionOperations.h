// What a conversation (JTSessionInfo) does with the store, the contacts, the user defaults and
// its cache folder: the constructors that look people up, the summary line of the list,
// removing messages, saving, and removing a conversation with its files and rows. Adding a
// message is a merge in the store (JTIMSessionDataBaseNew::mergeMessage); what a new message
// does beyond its rows (names, summary, mention mark, analytics) the conversation engine's
// merger works out around that transaction.
//
// The signed-in user and corp come from the installed JTCurrentUserProvider; without them the
// constructors still build, names stay empty and nothing is saved. Called from the main thread
// and from the receive queue, one caller at a time per conversation; nothing here locks.
#pragma once

#include "app/conversations/JTIMSessionDataBaseNew.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class JTContacter;
class JTSessionInfo;
class MessageModel;

// The message gateway: contact 80716 talks through the IM account "msggw1".
inline constexpr const char* kMessageGatewayContacterID = "80716";
inline constexpr const char* kMessageGatewaySessionID = "msggw1";
// The summary of a message this version cannot show.
inline constexpr const char* kUnsupportedSummary
    = "你收到一条消息，当前版本无法支持，请升级至最新版本查看";
// The user-defaults value of a conversation's mention mark (its key is the session id).
inline constexpr const char* kAtMentionMarkValue = "Yes";

// The gateway's full IM address (account "msggw1" at the public-account host); configuration
// that the IM set-up installs. Until then it is "msggw1" alone.
void setMessageGatewayAddress(std::string address);
[[nodiscard]] std::string messageGatewayAddress();

// Constructors ---------------------------------------------------------------------------
// One to one with `contact`: id is the contact's IM name ("msggw1" for the gateway contact).
[[nodiscard]] std::shared_ptr<JTSessionInfo> sessionWithContacter(const JTContacter& contact);
// The conversation an incoming (or own, from another device) message belongs to, as it is
// made when it has no row yet: a group one stays temporary until its room record is loaded.
// Reads the contacts store for a one-to-one peer's name; writes nothing.
[[nodiscard]] std::shared_ptr<JTSessionInfo> sessionWithMessage(const MessageModel& message);

// Summary and messages ---------------------------------------------------------------------
// The list's summary line for `message` as the newest of `session` (sender prefix included).
// `forRemoval` applies the shorter rules used when an older message becomes the newest again.
[[nodiscard]] std::string sessionSummary(
    const JTSessionInfo& session, const MessageModel& message, bool forRemoval);
// Whether `message` names the signed-in user in its @-list (and carries no picture, voice or
// system payload, which never mention anyone).
[[nodiscard]] bool mentionsSignedInUser(const MessageModel& message);
// Sets the conversation's mention mark in the user defaults ("Yes" under its session id).
void setAtMentionMark(const std::string& sessionID);
// Removes that same message object from messageArray and its row from the store; the summary
// follows the new newest message (kept when none is left) unless a newer one was merged.
void removeMessage(
    const std::shared_ptr<JTSessionInfo>& session, const std::shared_ptr<MessageModel>& message);
// The same for a caller that holds the conversation's messages itself (messageArray is left
// alone): `newest` is the conversation's newest message once `message` is gone (null: keep the
// summary).
void removeMessage(const std::shared_ptr<JTSessionInfo>& session,
    const std::shared_ptr<MessageModel>& message, const std::shared_ptr<MessageModel>& newest);
// Empties messageArray and deletes every stored message of the conversation; the stored row
// keeps its summary until the caller stores another.
void removeAllMessage(const std::shared_ptr<JTSessionInfo>& session);
// Upserts the whole conversation into the current store; false without a store or on a failed
// write. Only for a caller that owns every column (a conversation it made); a caller holding
// an older copy writes its columns with updateSessionColumns.
bool updateLocalSave(const std::shared_ptr<JTSessionInfo>& session);
// Stores the conversation unless it has a row already (then the row stays as it is).
bool addSessionIfMissing(const std::shared_ptr<JTSessionInfo>& session);
// Writes what the settings screens change (pinned with its later sort time, silenced, kept in
// the address book, name, room) from `session`, or the whole conversation when it has no row
// yet; summary, show time, draft and counts stay as stored. False without a store or on a failed
// write.
bool saveSettings(const std::shared_ptr<JTSessionInfo>& session);
// Writes the set columns of the conversation in the current store; false without a store, a
// row or a change.
bool updateSessionColumns(const std::string& sessionID, const JTSessionColumns& columns);

// Files and removal --------------------------------------------------------------------------
// True for a session id that may name a folder: not empty, no "/", "\", NUL, no leading ".".
[[nodiscard]] bool isSafeSessionFolderName(std::string_view sessionID);
// The conversation's cache folder under IM_Cache of the current user; nullopt without a user
// or for an id that is not a safe folder name or would resolve outside IM_Cache.
[[nodiscard]] std::optional<std::filesystem::path> sessionCacheFolder(std::string_view sessionID);
// Removes the conversation's cache folder with its contents; a missing folder, an unsafe id
// and removal errors are ignored (false then).
bool clearDiskCache(const JTSessionInfo& session);
// Local removal: the cache folder, every stored message of the session id and its row, in one
// store transaction. Nothing is sent to the IM server. False when the rows were not deleted.
bool exitGroup(const JTSessionInfo& session);
