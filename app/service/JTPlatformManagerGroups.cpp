// Saved group conversations and urgent letters. The saved-group walk runs one room look-up at a
// time, each step started from the previous one's completion on the main queue; every look-up
// ends exactly once (the room loader's time limit covers a source that never answers).
#include "app/service/JTPlatformManager.h"

#include "app/EIM_XMPP/NRIMError.h"
#include "app/account/JTProfile.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/conversations/JTIMSessionDataBaseNew.h"
#include "app/conversations/JTSessionRoomInfo.h"
#include "app/service/internal/ServiceCalls.h"

#include "platform/foundation/Log.h"

#include <algorithm>
#include <utility>

using jtservice::args;
using jtservice::parseAnswer;
using jtservice::send;
using jtservice::sendDroppingAnswer;

namespace {

// A linear search by session id. Null entries are skipped, so a gap in a list from the store does
// no harm.
bool holds(const JTPlatformManager::JTSessionList& list, const std::string& id)
{
    return std::any_of(
        list.begin(), list.end(), [&](const auto& s) { return s && s->sessionID == id; });
}

// Carries the code and the detailed description of a room look-up error into JTError, so callers
// of the walk deal with one error type.
JTError errorOfLookup(const NRIMError& error)
{
    JTError out;
    out.statusCode = error.code();
    out.desc = error.detailDescription();
    return out;
}

}  // namespace

void JTPlatformManager::getImGroupIDListSuccess(JTVoidBlock success, JTFailureBlock failure)
{
    send(
        "getImGroupIDList", args({}),
        [success = std::move(success), failure](const JTEndpointAnswer& answer) mutable {
            std::vector<std::string> ids;
            // The parsed answer must outlive the loop over its elements.
            const foundation::Value body = parseAnswer(answer);
            for (const foundation::Value& id : body.array()) {
                // Ids may come as texts or whole numbers and are brought to text, the form session
                // ids are compared in. Other elements are dropped: "a", 12 and null give "a" and
                // "12".
                if (id.isString())
                    ids.push_back(id.string());
                else if (id.isIntegral())
                    ids.push_back(std::to_string(id.longLongValue()));
            }
            auto store = JTIMSessionDataBaseNew::shareInstance();
            if (!store) {
                JTError error = JTError::local("no conversation store");
                if (failure)
                    failure(error);
                return;
            }
            // The inner block refers to ids, success and failure by reference, so it is valid only
            // during this call and must not be kept for later. The outer block is mutable because
            // success is moved out of it here.
            store->getGroupSessionArray([&](const JTSessionList& top, const JTSessionList& others) {
                getContactGroupSession(top, others, ids, 0, std::move(success), failure);
            });
        },
        failure);  // copied, not moved: the block above holds it too
}

void JTPlatformManager::getContactGroupSession(const JTSessionList& top,
    const JTSessionList& normal, const std::vector<std::string>& groupIDs, std::size_t index,
    JTVoidBlock success, JTFailureBlock failed)
{
    // Groups the store already holds are passed over without a look-up.
    while (
        index < groupIDs.size() && (holds(top, groupIDs[index]) || holds(normal, groupIDs[index])))
        ++index;
    // Reached at once for an empty list. With ids a, b, c and a already held, the loop above moves
    // index from 0 to 1, b and c are looked up, and index 3 ends the walk with success.
    if (index >= groupIDs.size()) {
        if (success)
            success();
        return;
    }
    auto session = std::make_shared<JTSessionInfo>(groupIDs[index]);
    // The blocks run later, so they capture copies of the lists and the ids. The two session lists
    // stay as they were at the start: sessions saved on the way are not added, and an id listed
    // twice is looked up twice.
    getGroupSessionInfo(
        session, session->sessionID,
        [top, normal, groupIDs, index, success, failed](
            const std::shared_ptr<JTSessionInfo>& found) {
            if (found) {
                // Set before the update so that the stored row carries it. A null result saves
                // nothing, and the walk goes on.
                found->isInAddressBook = 2;
                if (auto store = JTIMSessionDataBaseNew::shareInstance())
                    store->updateSessionTable({ found });
            }
            getContactGroupSession(top, normal, groupIDs, index + 1, success, failed);
        },
        [top, normal, groupIDs, index, success, failed](const NRIMError& error) {
            // One failed group must not stop the rest. An error is reported only when it belongs
            // to the last id: of three ids, a failure at index 0 or 1 is passed over, one at index
            // 2 reaches failed. If the ids that remain are all held already, the walk ends in
            // success.
            if (index + 1 < groupIDs.size()) {
                getContactGroupSession(top, normal, groupIDs, index + 1, success, failed);
                return;
            }
            if (failed)
                failed(errorOfLookup(error));
        });
}

void JTPlatformManager::syncImGroupIDWith(
    const std::string& groupID, JTVoidBlock success, JTFailureBlock failure)
{
    // Changes only the server's list of saved groups; the local conversation store is not touched
    // here.
    sendDroppingAnswer(
        "syncImGroupIDWith", args({ { "gid", groupID } }), std::move(success), std::move(failure));
}

void JTPlatformManager::deleteImGroupIDWith(
    const std::string& groupID, JTVoidBlock success, JTFailureBlock failure)
{
    // The counterpart of syncImGroupIDWith, also without a local change.
    sendDroppingAnswer("deleteImGroupIDWith", args({ { "gid", groupID } }), std::move(success),
        std::move(failure));
}

void JTPlatformManager::getJMXJidWith(const foundation::Dictionary& parameters,
    std::function<void(const foundation::Value& jid, const foundation::Value& createTime)> success,
    JTFailureBlock failure)
{
    std::string corp = JTProfile::shareInstance()->getCorpID().value_or("");
    send(
        "getJMXJidWith", args({ { "corp", corp } }, parameters),
        [success = std::move(success)](const JTEndpointAnswer& answer) {
            // The callback gets references into this body, so they are valid only until it
            // returns. Callers that need the jid or the time later must copy them.
            foundation::Value body = parseAnswer(answer);
            if (success)
                success(body["jid"], body["create_time"]);
        },
        std::move(failure));
}

void JTPlatformManager::readJMXWithJid(const std::string& jid,
    const foundation::Dictionary& readState, JTVoidBlock success, JTFailureBlock failure)
{
    // Only the "action" entry of readState is sent, as an endpoint argument beside the jid; other
    // entries have no effect.
    std::string action = readState["action"].string();
    sendDroppingAnswer("readJMXWithJid", args({ { "jid", jid }, { "action", action } }),
        std::move(success), std::move(failure));
}
