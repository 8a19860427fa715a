// What every bubble shares that is no view: the signed-in user's IM name, the side rule, the
// contact shown, the conversation folder and the checked file names inside it. Pure but for
// reading the installed current user.
#pragma once

#include <optional>
#include <string>
#include <string_view>

class MessageModel;

namespace chatbubble {

// "<user id>_<corp id>" of the installed current user; empty when nobody is signed in.
[[nodiscard]] std::string myIMUserName();
[[nodiscard]] std::string myUserID();
// Someone else's message: `to` is the user, `from` is not and is not empty.
[[nodiscard]] bool isLeftMessage(const MessageModel& message);
// The contact whose avatar and name a bubble shows.
[[nodiscard]] std::string contacterIDFor(const MessageModel& message, bool isLeft);

// A name from a peer that may become one path component: not empty, not "." or "..", no "/",
// "\" or NUL.
[[nodiscard]] bool isSafeFileName(std::string_view name);
// `peerName` when safe, else `messageID` + `extension` (itself checked); nullopt when neither is.
[[nodiscard]] std::optional<std::string> localFileName(
    std::string_view peerName, std::string_view messageID, std::string_view extension);
// <userDocumentsDir>/IM_Cache/<sessionID>, or nullopt without a user or for an unsafe id.
[[nodiscard]] std::optional<std::string> conversationFolder(std::string_view sessionID);
// The part of `name` before its first ".".
[[nodiscard]] std::string baseName(std::string_view name);

}  // namespace chatbubble
