// Friends facade over the hub: checks, then the friend-silence and silent-list requests
// through the reply router, and the roster list reported after each item.
#include "app/EIM_XMPP/NRIMRoster.h"

#include "app/EIM_XMPP/ImAddress.h"
#include "app/EIM_XMPP/JudgePara.h"
#include "app/EIM_XMPP/Model/UserModel.h"
#include "app/EIM_XMPP/NRIMCommon.h"
#include "app/EIM_XMPP/NRIMNetwork.h"
#include "app/EIM_XMPP/NRIMPersonal.h"
#include "app/EIM_XMPP/XMPPManager.h"
#include "app/EIM_XMPP/XmlMessage.h"

namespace {

// Puts friend and roster requests through a common sequence: without a failure block a call only
// logs, then the first failing check is reported by its number, and only then is the hub asked to
// act. Friend-request stanzas go out with no reply handler, while the search and silence requests
// pass the hub a handler that turns the reply into a result or an error number. The roster and
// monitor callbacks are stored in the one shared instance, so they outlast the call that set them,
// and rosterDidChange() feeds the roster one.
std::shared_ptr<NRIMRoster>& holder()
{
    // Never destroyed: what it holds is let go by the run's end on the main thread, never
    // by the exit handlers, where a screen's destructor might still ask for it.
    static auto* instance = new std::shared_ptr<NRIMRoster>();
    return *instance;
}

}  // namespace

std::shared_ptr<NRIMRoster> NRIMRoster::defaultManager()
{
    // A reference, so the assignment below fills the holder itself and not a local copy.
    auto& h = holder();
    if (!h)
        h = std::shared_ptr<NRIMRoster>(new NRIMRoster());
    return h;
}

void NRIMRoster::releaseDefaultManager()
{
    // Drops only the holder's share: whoever still has the pointer keeps the old object, and the
    // next defaultManager() makes a new one with no stored callbacks.
    holder().reset();
}

std::int32_t NRIMRoster::connectionState()
{
    if (!NRIMNetwork::sharedInstance()->isReachable())
        return 18;
    if (!XMPPManager::defaultManager()->isLogined())
        return 57;
    return 0;
}

std::int32_t NRIMRoster::friendState(
    const std::optional<std::string>& userName, bool hasSuccess, std::int32_t ownNameCode)
{
    if (!NRIMNetwork::sharedInstance()->isReachable())
        return 18;
    // A result of 0 therefore also promises that the success callback is set, which lets the
    // callers run it without testing it again.
    if (!hasSuccess)
        return 4;
    if (!XMPPManager::defaultManager()->isLogined())
        return 57;
    // The name check's own number is passed on unchanged. The callers dereference `userName` after
    // a 0, so they rely on this check to turn down an absent name.
    if (std::int32_t state = JudgePara::judgeUser(userName); state != 0)
        return state;
    // An `ownNameCode` of 0 switches this comparison off.
    if (ownNameCode != 0 && *userName == NRIMPersonal::shareInstance()->userName)
        return ownNameCode;
    return 0;
}

// Friend requests -----------------------------------------------------------------------------

void NRIMRoster::addFriend(
    std::optional<std::string> userName, VoidBlock addSucess, ErrorBlock addFail)
{
    // With no failure block there is nowhere to report to, so the call ends here and the success
    // callback is not run either.
    if (!addFail)
        return imLog("addFriend: block is nil !");
    if (std::int32_t state = friendState(userName, static_cast<bool>(addSucess), 75); state != 0)
        return addFail(NRIMError(state));
    auto hub = XMPPManager::defaultManager();
    hub->send(
        XmlMessage::createAddFriendXmlWithUsername(*userName, *NRIMPersonal::shareInstance()));
    addSucess();
}

void NRIMRoster::acceptAddFriendRequestFromUsername(
    std::optional<std::string> userName, VoidBlock addSucess, ErrorBlock addFail)
{
    if (!addFail)
        return imLog("acceptAddFriendRequestFromUsername: block is nil !");
    if (std::int32_t state = friendState(userName, static_cast<bool>(addSucess), 79); state != 0)
        return addFail(NRIMError(state));
    XMPPManager::defaultManager()->send(
        XmlMessage::createAcceptFriendXmlWithSubjectUserName(*userName));
    addSucess();
}

void NRIMRoster::rejectFriendRequestFrom(
    std::optional<std::string> userName, VoidBlock rejectSucess, ErrorBlock rejectfail)
{
    if (!rejectfail)
        return imLog("rejectFriendRequestFrom: block is nil !");
    if (std::int32_t state = friendState(userName, static_cast<bool>(rejectSucess), 80); state != 0)
        return rejectfail(NRIMError(state));
    XMPPManager::defaultManager()->send(
        XmlMessage::createRejectFriendXmlWithSubjectUserName(*userName));
    rejectSucess();
}

void NRIMRoster::removeFriend(
    std::optional<std::string> userName, VoidBlock deleteSucess, ErrorBlock deletefail)
{
    if (!deletefail)
        return imLog("removeFriend: block is nil !");
    std::int32_t state = friendState(userName, static_cast<bool>(deleteSucess), 76);
    auto hub = XMPPManager::defaultManager();
    // Each question to the hub is asked only while `state` is still 0, so the name is dereferenced
    // only after it passed the checks, and a user who is not in the roster gives 77 without the
    // second question being asked.
    if (state == 0 && !hub->isInRosterForUsername(*userName))
        state = 77;
    if (state == 0 && hub->isRemovedFromRosterForUsername(*userName))
        state = 78;
    if (state != 0)
        return deletefail(NRIMError(state));
    deleteSucess();
}

void NRIMRoster::searchUser(std::optional<std::string> userName,
    std::function<void(std::vector<std::shared_ptr<UserModel>>)> searchFinsh, ErrorBlock seachError)
{
    if (!seachError)
        return imLog("searchUser: block is nil !");
    // The 0 leaves out the own-name refusal, so users may search for themselves.
    if (std::int32_t state = friendState(userName, static_cast<bool>(searchFinsh), 0); state != 0)
        return seachError(NRIMError(state));
    XMPPManager::defaultManager()->sendIQ(XmlMessage::createSearchUserXmlWithUserName(
                                              *userName, NRIMPersonal::shareInstance()->appkey),
        [finish = std::move(searchFinsh), fail = std::move(seachError)](
            const xmpp::XmlElement* reply) {
            // A null reply means that the waiting ended without an answer, by time-out or by the
            // router's failAll().
            if (!reply)
                return fail(NRIMError(65));
            // A refusal is a failure, never an empty list of hits.
            if (XMPPManager::getOperationStateFromIQ(*reply) != 0)
                return fail(NRIMError(81));
            // The reply is only lent for the length of this call, so it is parsed here and the
            // callback gets the finished models.
            finish(UserModel::parsedByUserStr(*reply));
        });
}

void NRIMRoster::monitorRoster(FriendRequestBlock success, ErrorBlock monitorFail)
{
    // Stored before any check, so the callback stays in place even when this call reports 18 or
    // 57; an empty `success` clears the earlier one.
    moniterRosterSuccess = std::move(success);
    moniterRosterFailed = monitorFail;
    if (!monitorFail)
        return imLog("monitorRoster: block is nil !");
    // Not done through connectionState(), which would test the login first: here a missing
    // callback gives 4 even when nobody is logged in.
    std::int32_t state = NRIMNetwork::sharedInstance()->isReachable() ? 0 : 18;
    if (state == 0 && !moniterRosterSuccess)
        state = 4;
    if (state == 0 && !XMPPManager::defaultManager()->isLogined())
        state = 57;
    if (state != 0)
        monitorFail(NRIMError(state));
}

// Roster --------------------------------------------------------------------------------------

void NRIMRoster::requestAndMoniterRosterSuccess(RosterBlock success, ErrorBlock failBlock)
{
    // Kept even if the checks below fail, so a call made while logged out reports 57 and the
    // callback still receives later roster changes.
    requestRosterSuccess = std::move(success);
    requestRosterFail = failBlock;
    if (!failBlock) {
        imLog("requestAndMoniterRosterSuccess: block is nil !");
        return;
    }
    std::int32_t state = connectionState();
    if (state == 0 && !requestRosterSuccess)
        state = 4;
    if (state != 0)
        return failBlock(NRIMError(state));
    // Nothing is awaited here; the list comes back through rosterDidChange().
    XMPPManager::defaultManager()->startFetchRoster();
}

void NRIMRoster::rosterDidChange(const std::vector<std::shared_ptr<UserModel>>& list)
{
    // isWatchingRoster() is also true when only the friend-request monitor is set, so this
    // callback may be empty when the hub reports.
    if (requestRosterSuccess)
        requestRosterSuccess(list);  // a copy: the hub's list keeps changing
}

void NRIMRoster::setUserName(
    std::optional<std::string> userName, bool toBeSilent, ErrorBlock setFriendSilentBlock)
{
    if (!setFriendSilentBlock) {
        imLog("setUserName:toBeSilent: block is nil !");
        return;
    }
    // No test for a missing success callback: the single block takes both outcomes, with 0 as
    // success.
    std::int32_t state = connectionState();
    if (state == 0)
        state = JudgePara::judgeUser(userName);
    if (state != 0)
        return setFriendSilentBlock(NRIMError(state));
    auto personal = NRIMPersonal::shareInstance();
    XMPPManager::defaultManager()->sendIQ(
        XmlMessage::createFriendSilentXmlForUsername(*userName, toBeSilent, *personal),
        [block = std::move(setFriendSilentBlock)](const xmpp::XmlElement* reply) {
            if (!reply)
                return block(NRIMError(65));
            // Any refusal becomes 52, whatever operation state the reply carried.
            block(NRIMError(XMPPManager::getOperationStateFromIQ(*reply) == 0 ? 0 : 52));
        });
}

void NRIMRoster::requestRosterSilentListSuccess(
    std::function<void(std::vector<std::string>)> success, ErrorBlock requestFail)
{
    if (!requestFail) {
        imLog("requestRosterSilentListSuccess: block is nil !");
        return;
    }
    std::int32_t state = connectionState();
    if (state == 0 && !success)
        state = 4;
    if (state != 0)
        return requestFail(NRIMError(state));
    XMPPManager::defaultManager()->sendIQ(XmlMessage::createFriendSilentXml(),
        [success = std::move(success), requestFail = std::move(requestFail)](
            const xmpp::XmlElement* reply) {
            if (!reply)
                return requestFail(NRIMError(65));
            // Tested before the items are read, so a refusal is not mistaken for an empty silent
            // list.
            if (XMPPManager::getOperationStateFromIQ(*reply) != 0)
                return requestFail(NRIMError(52));
            std::vector<std::string> names;
            // A reply without a "query" child still counts as success and gives an empty list.
            if (const xmpp::XmlElement* q = reply->child("query"))
                for (const auto& item : q->children())
                    if (item.hasAttribute("jid"))  // an item without one names nobody
                        names.push_back(ImAddress::userPartBeforeHash(item.attribute("jid")));
            success(std::move(names));
        });
}
