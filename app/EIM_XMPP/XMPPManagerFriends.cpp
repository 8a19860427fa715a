// The hub's account registration and its friend requests: the registration and its phone code
// on a connected but unauthenticated stream, subscription presences turned into friend-request
// records for the monitor callback, and removal through the roster module. Main queue only;
// the hub's presence handler sees a presence before the roster module's notice of it, so a
// request carrying a guid is reported once.
#include "app/EIM_XMPP/XMPPManager.h"

#include "app/EIM_XMPP/ImAddress.h"
#include "app/EIM_XMPP/ImWire.h"
#include "app/EIM_XMPP/Model/UserModel.h"
#include "app/EIM_XMPP/NRIMPersonal.h"
#include "app/EIM_XMPP/NRIMRoster.h"
#include "app/EIM_XMPP/SymbolMatch.h"
#include "app/EIM_XMPP/XmlMessage.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Turns registration answers and friendship presences on the XMPP stream into numeric results and
// friend-request records. Registration goes through sendIQOnOpenStream, which asks for a connected
// stream but not for a login; a null reply reaches the caller as 65. registrationDone_ has to be
// set before sendRegisterInfoWithOrNoPhone, which uses it up. On the friend side, both presence
// entry points build a record with friendRequestFrom and pass it to reportFriendRequest, and
// friendGuid_ lets the roster entry point recognise what the stream entry point has reported. Type
// comparisons go through isType, which ignores case, while status texts must match exactly.
bool isType(const xmpp::XmlElement& stanza, std::string_view type)
{
    return SymbolMatch::equalsIgnoringCase(stanza.attribute("type"), type);
}

}  // namespace

// Registration --------------------------------------------------------------------------------

void XMPPManager::sendIQOnOpenStream(xmpp::XmlElement iq, ReplyRouter::Handler handler)
{
    // Without a connected stream the handler runs before this call returns and gets null, as it
    // does for a missing reply, so callers need one branch for both.
    if (!stream_ || !stream_->isConnected()) {
        handler(nullptr);
        return;
    }
    // The reply is registered before sending, so that an answer finds its handler waiting, and
    // because send takes iq away.
    router_.expect(iq, std::move(handler), kReplyTimeoutSeconds);
    send(std::move(iq));
}

void XMPPManager::sendRegisterInfoWithOrNoPhone(bool withPhone)
{
    // Taking the callback out makes the registration one-shot: a second call finds it empty and
    // returns without sending or touching purpose_.
    auto done = std::exchange(registrationDone_, nullptr);
    if (!done)
        return;
    purpose_ = Purpose::Login;
    sendIQOnOpenStream(XmlMessage::createRegisterXmlWithPersonal(*personal_, withPhone),
        [done = std::move(done)](const xmpp::XmlElement* reply) {
            if (!reply)
                return done(65);
            if (isType(*reply, "result"))
                return done(0);
            // The reason is the text of a child of <error>; the first known one decides.
            if (const xmpp::XmlElement* error = reply->child("error")) {
                // Each child is tested for both codes before the next one is looked at, so
                // children reading "1004" and then "1005" give 69, not 68.
                for (const auto& child : error->children()) {
                    if (child.text() == "1005")
                        return done(68);
                    if (child.text() == "1004")
                        return done(69);
                }
            }
            done(getOperationStateFromIQ(*reply));
        });
}

void XMPPManager::sendRegisterCaptchaXmlWithCaptcha(
    std::string_view captcha, std::function<void(std::int32_t)> done)
{
    xmpp::XmlElement iq { "iq" };
    iq.setAttribute("id", "5pB20-00");
    iq.setAttribute("to", openFireNameStr_);
    iq.setAttribute("type", "set");
    xmpp::XmlElement query { "query", "jabber:iq:register" };
    XmlMessage::xmlParent(query, "username", personal_->userName);
    XmlMessage::xmlParent(query, "name", personal_->nickName.value_or(""));
    XmlMessage::xmlParent(query, "password", personal_->userPassword);
    XmlMessage::xmlParent(query, "appid", personal_->appid());
    XmlMessage::xmlParent(query, "phone", personal_->phoneNumber);
    // The form is built from the inside out: each element is moved into its parent, so it must be
    // complete before addChild.
    xmpp::XmlElement form { "p", "jabber:x:data" };
    form.setAttribute("type", "submit");
    xmpp::XmlElement field { "field" };
    field.setAttribute("var", "phonecode");
    field.setAttribute("type", "text-single");
    field.setAttribute("label", "Phone Code");
    XmlMessage::xmlParent(field, "value", captcha);
    form.addChild(std::move(field));
    query.addChild(std::move(form));
    iq.addChild(std::move(query));
    sendIQOnOpenStream(std::move(iq), [done = std::move(done)](const xmpp::XmlElement* reply) {
        if (!reply)
            return done(65);
        // Unlike the first registration step, a refusal is not broken down here: a reply of any
        // type but "result" gives 71.
        done(isType(*reply, "result") ? 0 : 71);
    });
}

// Friend requests -----------------------------------------------------------------------------

std::shared_ptr<FriendRequestModel> XMPPManager::friendRequestFrom(
    const xmpp::XmlElement& presence, std::string status, std::int32_t handleStatus) const
{
    auto record = std::make_shared<FriendRequestModel>();
    record->requeseId = presence.attribute("id");
    record->to = ImAddress::userPartBeforeHash(presence.attribute("to"));
    record->frome = ImAddress::userPartBeforeHash(presence.attribute("from"));
    record->type = presence.attribute("type");
    record->status = std::move(status);
    // The time is the local clock's at the moment of handling, not one from the stanza, cut to
    // whole units: 1700000000.9 becomes "1700000000".
    record->timeStamp = std::to_string(static_cast<std::int64_t>(std::floor(clock_->now())));
    record->handleStatus = handleStatus;
    return record;
}

void XMPPManager::streamDidReceivePresence(xmpp::Stream& stream, const xmpp::XmlElement& presence)
{
    if (&stream != stream_.get())
        return;
    auto roster = NRIMRoster::defaultManager();
    const xmpp::XmlElement* statusChild = presence.child("status");
    const std::string status = statusChild ? statusChild->text() : std::string();
    if (isType(presence, "subscribe") && status == im::wire::kAddFriendStatus) {
        // With nobody listening the request is dropped before friendGuid_ is set, so the roster
        // module's notice of it is not taken for a repeat.
        if (!roster->moniterRosterSuccess && !returnPresenceFromUser_)
            return;
        friendGuid_ = presence.attribute("guid");
        reportFriendRequest(friendRequestFrom(presence, status, 0));
    } else if (isType(presence, "unsubscribed") && status == im::wire::kRejectFriendStatus) {
        reportFriendRequest(friendRequestFrom(presence, status, 2));
    } else if (isType(presence, "subscribed") && status == im::wire::kAcceptFriendStatus) {
        reportFriendRequest(friendRequestFrom(presence, status, 1));
    } else if (isType(presence, "unsubscribe") && !statusChild) {
        // Only an unsubscribe with no status child counts here; an empty status element is still a
        // child and rules this branch out.
        auto record = friendRequestFrom(presence, {}, 3);
        reportFriendRequest(record);
        // The search starts after the report, so a callback that changes rostersArray_ cannot
        // invalidate the iterator, and callbacks still find the contact in the list.
        auto it = std::find_if(rostersArray_.begin(), rostersArray_.end(),
            [&](const auto& r) { return r->userName == record->frome; });
        if (it != rostersArray_.end())
            rostersArray_.erase(it);
    }
}

// The status is supplied here instead of being read from the presence, and a presence without a
// guid is never treated as a repeat. friendGuid_ holds just the latest guid, so only that request
// can be recognised.
void XMPPManager::rosterDidReceiveSubscriptionRequest(
    xmpp::Roster& roster, const xmpp::XmlElement& presence)
{
    if (&roster != rosterModule_.get())
        return;
    // Already reported by the presence handler.
    if (presence.hasAttribute("guid") && presence.attribute("guid") == friendGuid_)
        return;
    reportFriendRequest(friendRequestFrom(presence, im::wire::kAddFriendStatus, 0));
}

// Both listeners get the same record object, the hub's own callback first, so a change made by the
// first is seen by the second.
void XMPPManager::reportFriendRequest(const std::shared_ptr<FriendRequestModel>& record)
{
    if (returnPresenceFromUser_)
        returnPresenceFromUser_(record);
    auto facade = NRIMRoster::defaultManager();
    if (facade->moniterRosterSuccess)
        facade->moniterRosterSuccess(record);
}

// Friend list ---------------------------------------------------------------------------------

bool XMPPManager::isInRosterForUsername(std::string_view userName) const
{
    return std::any_of(rostersArray_.begin(), rostersArray_.end(),
        [&](const auto& r) { return r->jid == userName; });
}

// True comes back in two cases: there is no roster module, or removeUser returned false.
// rostersArray_ is not touched here.
bool XMPPManager::isRemovedFromRosterForUsername(std::string_view userName)
{
    if (!rosterModule_)
        return true;
    return !rosterModule_->removeUser(jidWithUsername(userName));
}
