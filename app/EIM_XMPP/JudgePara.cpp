// The argument checks shared by the IM facades.
#include "app/EIM_XMPP/JudgePara.h"

#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/EIM_XMPP/Model/UserModel.h"
#include "app/EIM_XMPP/NRIMPersonal.h"
#include "app/EIM_XMPP/SymbolMatch.h"
#include "platform/foundation/TextUnits.h"

#include <algorithm>

namespace JudgePara {
namespace {

// Zero means the text is there and not empty, so callers can go on to dereference it.
std::int32_t presence(Text text)
{
    // The absent case must be tested first, since the next test dereferences the optional.
    if (!text)
        return NRIMErrorCode::kParaNil;
    if (text->empty())
        return NRIMErrorCode::kParaNull;
    return 0;
}

bool containsIgnoringCase(const std::vector<std::string>& list, std::string_view name)
{
    return std::any_of(list.begin(), list.end(),
        [&](const std::string& entry) { return SymbolMatch::equalsIgnoringCase(entry, name); });
}

// Entries are dereferenced without a null test. Both callers pass their own result list, into
// which they put only non-null members.
bool containsUserIgnoringCase(
    const std::vector<std::shared_ptr<UserModel>>& list, std::string_view name)
{
    return std::any_of(list.begin(), list.end(), [&](const std::shared_ptr<UserModel>& user) {
        return SymbolMatch::equalsIgnoringCase(user->userName, name);
    });
}

}  // namespace

std::int32_t judgeUser(Text text)
{
    if (std::int32_t code = presence(text))
        return code;
    std::size_t length = foundation::utf16Length(*text);
    // Length counts UTF-16 units, not bytes. Too long and wrongly spelled names share one code.
    if (length < 1 || length > 50 || !SymbolMatch::SymbolIsMatch(*text, ImPatterns::kUserName))
        return NRIMErrorCode::kUserNameIllegal;
    return 0;
}

std::int32_t judgeNickName(Text text)
{
    if (std::int32_t code = presence(text))
        return code;
    // Nicknames and group names go through the same test and differ only in the code they answer.
    return SymbolMatch::isIllegalForNickname(*text) ? NRIMErrorCode::kNicknameIllegal : 0;
}

std::int32_t judgeGroupName(Text text)
{
    if (std::int32_t code = presence(text))
        return code;
    return SymbolMatch::isIllegalForNickname(*text) ? NRIMErrorCode::kGroupNameIllegal : 0;
}

std::int32_t judgeGroupId(Text text)
{
    return presence(text);
}

std::int32_t judgeRoomJid(Text text)
{
    return presence(text);
}

std::optional<std::vector<std::string>> generateBccWithModel(
    const std::shared_ptr<MessageModel>& model, const BccBlock& block)
{
    std::vector<std::string> result;
    // A null record gives an empty list, which counts as success; only nullopt means failure.
    if (!model)
        return result;
    for (const std::string& entry : model->bccList()) {
        // Validity is tested before the two skips below, so a bad entry fails the whole list and
        // drops what was collected. The block runs at most once, before this returns.
        if (judgeUser(entry) != 0) {
            if (block)
                block(false, NRIMError(NRIMErrorCode::kBccIllegal), model);
            return std::nullopt;
        }
        if (SymbolMatch::equalsIgnoringCase(entry, model->to))
            continue;
        if (containsIgnoringCase(result, entry))
            continue;
        // The first spelling wins: with recipient "bob", the list "Amy", "BOB", "amy" gives just
        // "Amy".
        result.push_back(entry);
    }
    return result;
}

std::vector<std::shared_ptr<UserModel>> judgeMembersContainCurrentUserOrSame(
    const std::vector<std::shared_ptr<UserModel>>& members)
{
    const std::string own = NRIMPersonal::shareInstance()->userName;
    std::vector<std::shared_ptr<UserModel>> result;
    for (const auto& member : members) {
        if (!member || member->userName.empty())
            continue;
        if (SymbolMatch::equalsIgnoringCase(member->userName, own))
            continue;
        if (containsUserIgnoringCase(result, member->userName))
            continue;
        result.push_back(member);
    }
    return result;
}

std::vector<std::shared_ptr<UserModel>> judgeMembersContainSame(
    const std::vector<std::shared_ptr<UserModel>>& members)
{
    std::vector<std::shared_ptr<UserModel>> result;
    for (const auto& member : members) {
        // Unlike the function above, this keeps the signed-in user, and an empty user name is not
        // dropped, though only the first such member stays.
        if (!member || containsUserIgnoringCase(result, member->userName))
            continue;
        result.push_back(member);
    }
    return result;
}

bool isLegalForRoomJid(std::string_view text)
{
    // Requiring 17 both in UTF-16 units and in bytes leaves only one-byte characters. Seventeen
    // Chinese characters have the right unit count but take 51 bytes. The fixed length also makes
    // front() valid below.
    if (foundation::utf16Length(text) != 17 || text.size() != 17)
        return false;
    char first = text.front();
    // Case matters here: "I" followed by 16 digits is refused.
    if (first != 'i' && first != 'a' && first != 'w' && first != 'c')
        return false;
    return std::all_of(text.begin() + 1, text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace JudgePara
