#include "app/UI/conversations/engine/JTChatRecordSearch.h"

#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/UI/conversations/engine/JTSessionDatabase.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/conversations/JTIMSessionDataBaseNew.h"
#include "app/storage/JTCurrentUserProvider.h"

#include <string>
#include <unordered_set>

namespace {

// The kept current store when it belongs to the signed-in user and corp; a new one otherwise.
std::shared_ptr<JTIMSessionDataBaseNew> currentStore()
{
    auto provider = JTCurrentUserProvider::current();
    auto kept = JTIMSessionDataBaseNew::currentInstance();
    if (provider && kept && kept->userID() == provider->userID()
        && kept->corpID() == provider->corpID())
        return kept;
    return JTIMSessionDataBaseNew::shareInstance();
}

}  // namespace

std::vector<JTSearchResultObject> JTChatRecordSearch::search(std::string_view text)
{
    std::vector<JTSearchResultObject> out;
    if (text.empty())
        return out;

    std::unordered_set<std::string> seen;
    if (auto older = JTSessionDatabase::shareInstance()) {
        for (auto& hit : older->searchHits(text)) {
            if (!hit.message->messageID.empty())
                seen.insert(hit.message->messageID);
            out.push_back(std::move(hit.result));
        }
    }

    auto current = currentStore();
    if (!current)
        return out;
    for (auto& hit : current->searchMessagesWithKey(text)) {
        if (seen.contains(hit.message->messageID))
            continue;
        JTSearchResultObject result;
        result.searchType = std::uint64_t(JTSearchType::Session);
        result.searchKey = std::string(text);
        result.sessionInfo = std::move(hit.session);
        result.msgCurrentIndex = hit.index;
        out.push_back(std::move(result));
    }
    return out;
}
