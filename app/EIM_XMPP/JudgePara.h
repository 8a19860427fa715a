// Argument checks of the IM facades: each answers an NRIMError code, 0 when the argument is
// valid. An absent text (nullopt) and the empty text are told apart. They keep no state.
#pragma once

#include "app/EIM_XMPP/NRIMError.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class MessageModel;
class UserModel;

namespace JudgePara {

using Text = std::optional<std::string_view>;

// 4 absent, 5 empty, 26 longer than 50 or not of A-Z, a-z, 0-9 and "_".
[[nodiscard]] std::int32_t judgeUser(Text text);
// 4 absent, 5 empty, 61 holding a control character or longer than 50.
[[nodiscard]] std::int32_t judgeNickName(Text text);
// 4 absent, 5 empty, 29 as for nicknames.
[[nodiscard]] std::int32_t judgeGroupName(Text text);
// 4 absent, 5 empty.
[[nodiscard]] std::int32_t judgeGroupId(Text text);
[[nodiscard]] std::int32_t judgeRoomJid(Text text);

using BccBlock = std::function<void(
    bool success, const NRIMError& error, const std::shared_ptr<MessageModel>& model)>;
// The record's bcc list without the recipient and without repeats (both compared without
// case), or nothing when an entry is no valid user name; then `block`, when given, gets a
// fresh error 48.
[[nodiscard]] std::optional<std::vector<std::string>> generateBccWithModel(
    const std::shared_ptr<MessageModel>& model, const BccBlock& block);

// Members without the signed-in user and without repeated user names (compared without case);
// entries that are null or carry no user name are dropped.
[[nodiscard]] std::vector<std::shared_ptr<UserModel>> judgeMembersContainCurrentUserOrSame(
    const std::vector<std::shared_ptr<UserModel>>& members);
// Members without repeated user names; null entries are dropped.
[[nodiscard]] std::vector<std::shared_ptr<UserModel>> judgeMembersContainSame(
    const std::vector<std::shared_ptr<UserModel>>& members);

// 17 characters: one of "i", "a", "w", "c", then 16 digits.
[[nodiscard]] bool isLegalForRoomJid(std::string_view text);

}  // namespace JudgePara
