// The bubbles' shared rules: who the user is, which side a message takes, where its files go.
#include "app/UI/chat/model/ChatBubbleRules.h"

#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/conversations/JTSessionOperations.h"
#include "app/storage/JTCurrentUserProvider.h"
#include "app/storage/UserFolders.h"

namespace chatbubble {

// Answers identity and naming questions for the bubbles from the current user provider, which is
// asked again on each call, so a change of user takes effect at once. The IM name decides a
// message's side, and the side decides whose contact id is used. Names from peers pass one check
// before they become part of a path.
std::string myUserID()
{
    auto provider = JTCurrentUserProvider::current();
    return provider ? provider->userID() : std::string();
}

std::string myIMUserName()
{
    auto provider = JTCurrentUserProvider::current();
    // Without this check an empty user id would give a name such as "_1001".
    if (!provider || provider->userID().empty())
        return {};
    return provider->userID() + "_" + provider->corpID();
}

bool isLeftMessage(const MessageModel& message)
{
    std::string me = myIMUserName();
    return message.to == me && message.from != me && !message.from.empty();
}

std::string contacterIDFor(const MessageModel& message, bool isLeft)
{
    if (!isLeft)
        return myUserID();
    if (message.from == messageGatewayAddress())
        return kMessageGatewayContacterID;
    const std::string& who = message.sendUserName.empty() ? message.from : message.sendUserName;
    // "10003_1001" becomes "10003"; a name without "_" is kept whole.
    return who.substr(0, who.find('_'));
}

bool isSafeFileName(std::string_view name)
{
    return NSUtil::isSafePathComponent(name) && name.find('\\') == std::string_view::npos;
}

std::optional<std::string> localFileName(
    std::string_view peerName, std::string_view messageID, std::string_view extension)
{
    if (isSafeFileName(peerName))
        return std::string(peerName);
    std::string fallback = std::string(messageID) + std::string(extension);
    // An empty message id is refused because the extension alone would pass as a name.
    if (!messageID.empty() && isSafeFileName(fallback))
        return fallback;
    return std::nullopt;
}

std::optional<std::string> conversationFolder(std::string_view sessionID)
{
    if (!isSafeFileName(sessionID))
        return std::nullopt;
    auto provider = JTCurrentUserProvider::current();
    if (!provider)
        return std::nullopt;
    return NSUtil::sessionCacheDir(provider->userID(), provider->corpID(), sessionID);
}

std::string baseName(std::string_view name)
{
    // "a.tar.gz" gives "a", and ".jpg" gives an empty string.
    return std::string(name.substr(0, name.find('.')));
}

}  // namespace chatbubble
