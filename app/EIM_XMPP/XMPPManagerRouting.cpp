// The hub's traffic after login: sending, the reply router's entry point, the own record,
// push subscription, group detail and the friend list. Main queue only.
#include "app/EIM_XMPP/XMPPManager.h"

#include "app/EIM_XMPP/ImAddress.h"
#include "app/EIM_XMPP/ImWire.h"
#include "app/EIM_XMPP/Model/RoomInfoModel.h"
#include "app/EIM_XMPP/Model/UserModel.h"
#include "app/EIM_XMPP/NRIMCommon.h"
#include "app/EIM_XMPP/NRIMPersonal.h"
#include "app/EIM_XMPP/NRIMRoster.h"
#include "app/EIM_XMPP/XmlMessage.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace {

// The router waits for the push subscription's answer under this id; streamDidReceiveIQ renames an
// answer that carries the request's own id to it.
constexpr const char* kPushReplyId = "wc3yN-45";
constexpr const char* kPushNs = "http://push.orbalt.example/xep/ravo/pushnotification";
// Must stay non-zero: requestGroupDetail takes 0 as success and passes every other state to its
// failure callback.
constexpr std::int32_t kUnrecognisedAnswer = 1028;

// Never returns null: a reply without a query child gives a record with empty fields, so
// requestUserInfo tests the reply's type before calling this.
std::shared_ptr<UserModel> userFromInfoReply(const xmpp::XmlElement& reply)
{
    auto user = std::make_shared<UserModel>();
    if (const xmpp::XmlElement* q = reply.child("query")) {
        user->userName = ImAddress::userPartBeforeHash(q->childText("username"));
        user->name = q->childText("name");
        user->nickName = user->name;
        user->jid = user->userName;
        user->Email = q->childText("email");
        user->phone = q->childText("phone");
    }
    return user;
}

std::string lower(std::string text)
{
    // The unsigned char parameter matters: std::tolower is undefined for negative values other
    // than EOF, which a plain char can hold for non-ASCII bytes.
    std::transform(text.begin(), text.end(), text.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

// Reduces an answer to one number: 0 for a result, a specific code for an error that carries one,
// 1028 for everything else. An error with code "404" gives 404, while "404x", "0" or an empty code
// gives 1028.
std::int32_t XMPPManager::getOperationStateFromIQ(const xmpp::XmlElement& iq)
{
    const std::string type = lower(iq.attribute("type"));
    if (type == "result")
        return 0;
    if (type != "error")
        return kUnrecognisedAnswer;
    // An error is never success: without a usable code it is an unrecognised answer.
    const xmpp::XmlElement* error = iq.child("error");
    if (!error)
        return kUnrecognisedAnswer;
    // The nested result text outranks the code attribute: an error with code "401" and the text
    // "beapproved" returns 88, not 401. Any other text falls through to the code.
    if (const xmpp::XmlElement* result = error->child("result")) {
        if (result->text() == "beapproved")
            return 88;
        if (result->text() == "berefused")
            return 89;
    }
    const std::string& text = error->attribute("code");
    std::int32_t code = 0;
    // from_chars reports failure through ec instead of throwing, so empty, non-numeric and
    // overflowing text all end as 1028. It stops at the first non-digit, hence the comparison of
    // end with the end of the text.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), code);
    if (ec != std::errc() || end != text.data() + text.size() || code == 0)
        return kUnrecognisedAnswer;
    return code;
}

// Sending -------------------------------------------------------------------------------------

bool XMPPManager::send(xmpp::XmlElement stanza)
{
    // Only the stream's existence is tested here, not its login state; sendIQ adds that test. True
    // means the stanza was handed to the stream, not that it was delivered.
    if (!stream_)
        return false;
    logStanza("send", stanza);
    stream_->send(std::move(stanza));
    return true;
}

// Without an authenticated stream the handler runs with nullptr before this call returns, so
// callers must be ready for their callback to fire synchronously.
void XMPPManager::sendIQ(xmpp::XmlElement iq, ReplyRouter::Handler handler)
{
    if (!stream_ || !stream_->isAuthenticated()) {
        handler(nullptr);
        return;
    }
    // Registered before the write so that a reply finds its handler waiting, and before the move
    // on the next line, which gives the element away.
    router_.expect(iq, std::move(handler), kReplyTimeoutSeconds);
    send(std::move(iq));
}

bool XMPPManager::streamDidReceiveIQ(xmpp::Stream& stream, const xmpp::XmlElement& iq)
{
    // Stanzas from a stream other than the current one are left unclaimed, so they cannot settle a
    // request made on the current stream.
    if (&stream != stream_.get())
        return false;
    logStanza("receive", iq);
    // The push service may answer with the request's own id or with its fixed one.
    if (!pushRequestId_.empty() && iq.attribute("id") == pushRequestId_) {
        // The incoming element is const, so a copy takes the fixed id. The non-empty test above
        // keeps an iq with an empty id from matching while no subscription is waiting.
        xmpp::XmlElement renamed = iq;
        renamed.setAttribute("id", kPushReplyId);
        return router_.route(renamed, ownBareJid(), openFireNameStr_);
    }
    // Unclaimed get and set requests (pings, disco) are answered by the stream.
    return router_.route(iq, ownBareJid(), openFireNameStr_);
}

// Own record ----------------------------------------------------------------------------------

void XMPPManager::requestSelfInfo(std::function<void(std::shared_ptr<UserModel>)> done)
{
    requestUserInfo("9R4Fq-238", {}, std::move(done));
}

void XMPPManager::getUserinfo(std::string_view user, UserBlock returnUserInfoModel)
{
    if (!returnUserInfoModel)
        return imLog("getUserinfo: block is nil !");
    // The app key is appended with no separator: user "ann" with key "k1" asks for "annk1".
    requestUserInfo(
        "9R4Fq-240", std::string(user) + personal_->appkey, std::move(returnUserInfoModel));
}

// An empty who leaves the query without text, which is how requestSelfInfo asks. The callback gets
// nullptr both when no answer came and when the answer is not a result; it is called untested, so
// it must not be empty.
void XMPPManager::requestUserInfo(std::string_view id, std::string_view who, UserBlock done)
{
    xmpp::XmlElement iq { "iq" };
    iq.setAttribute("id", std::string(id));
    iq.setAttribute("type", "get");
    xmpp::XmlElement query { "query", "jabber:iq:userinfo" };
    if (!who.empty())
        query.setText(std::string(who));
    iq.addChild(std::move(query));
    sendIQ(std::move(iq), [done = std::move(done)](const xmpp::XmlElement* reply) {
        if (!reply || lower(reply->attribute("type")) != "result")
            return done(nullptr);
        done(userFromInfoReply(*reply));
    });
}

// Push ----------------------------------------------------------------------------------------

void XMPPManager::configToken(std::vector<std::uint8_t> token)
{
    // Only stores the bytes. subscribePushNotification reads them when it builds its stanza, so
    // the token has to be set before that call.
    deviceToken_ = std::move(token);
}

// Two uppercase digits per byte, high half first, with leading zeros kept: the bytes 0x0F 0xA0
// become "0FA0".
std::string XMPPManager::stringWithDeviceToken(const std::vector<std::uint8_t>& token)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (std::uint8_t b : token) {
        out += kHex[b >> 4];
        out += kHex[b & 0xF];
    }
    return out;
}

void XMPPManager::subscribePushNotification(std::string certificateType,
    std::function<void()> success, std::function<void(std::string)> failure)
{
    // The callbacks live in members, so the reply handler needs only a weak reference to the hub
    // to reach them.
    subscribeSucessfulBlock_ = std::move(success);
    subscribeFailBlock_ = std::move(failure);
    if (!stream_)
        return;
    xmpp::XmlElement iq { "iq" };
    pushRequestId_ = stream_->generateId();
    iq.setAttribute("id", kPushReplyId);
    iq.setAttribute("type", "set");
    iq.setAttribute("from", jidWithUsername(personal_->userName));
    iq.setAttribute("to", "ravo.pushnotification." + openFireNameStr_);
    xmpp::XmlElement x { "x", kPushNs };
    xmpp::XmlElement body { "body" };
    XmlMessage::xmlParent(body, "action", "set-token");
    XmlMessage::xmlParent(body, "token", stringWithDeviceToken(deviceToken_));
    XmlMessage::xmlParent(body, "os_type", "iOS");
    XmlMessage::xmlParent(body, "ios_crt_type", certificateType);
    x.addChild(std::move(body));
    iq.addChild(std::move(x));
    // Waits under the fixed id; the request itself carries its own, which the router also
    // takes as this reply.
    router_.expect(
        iq,
        [weak = weak_from_this()](const xmpp::XmlElement* reply) {
            // The answer or the deadline may come after the hub is gone; in that case neither
            // callback runs.
            auto self = weak.lock();
            if (!self)
                return;
            // Cleared before the callbacks run, so one that subscribes again does not have its new
            // request id wiped.
            self->pushRequestId_.clear();
            if (reply && lower(reply->attribute("type")) == "result") {
                if (self->subscribeSucessfulBlock_)
                    self->subscribeSucessfulBlock_();
            } else if (self->subscribeFailBlock_) {
                // A null reply means no answer and reports the text of error 65; any answer other
                // than a result reports the fixed token message.
                self->subscribeFailBlock_(
                    reply ? "token 格式错误" : NRIMError(65).detailDescription());
            }
        },
        kReplyTimeoutSeconds);
    // Has to follow expect, which took the fixed id from the same element. Set earlier, the wait
    // would be filed under the generated id and the renamed reply would miss it.
    iq.setAttribute("id", pushRequestId_);
    send(std::move(iq));
    // A second, independent request that switches receipts on. It goes out without waiting for the
    // token's answer, and no handler is registered for its own.
    xmpp::XmlElement open { "iq" };
    open.setAttribute("type", "set");
    open.setAttribute("to", openFireNameStr_);
    open.setAttribute("id", stream_->generateId());
    open.setAttribute("from", jidWithUsername(personal_->userName));
    xmpp::XmlElement request { "request", im::wire::kReceipts };
    request.setAttribute("opt", "open");
    open.addChild(std::move(request));
    send(std::move(open));
}

// Undoes both halves of the subscription, closing receipts first and then quitting the push
// service. Neither request has a handler, and deviceToken_ is kept for a later subscription.
void XMPPManager::cancelPushNotification()
{
    if (!stream_)
        return;
    auto unread = [this](const char* opt) {
        xmpp::XmlElement iq { "iq" };
        iq.setAttribute("type", "set");
        iq.setAttribute("to", openFireNameStr_);
        iq.setAttribute("id", stream_->generateId());
        iq.setAttribute("from", jidWithUsername(personal_->userName));
        xmpp::XmlElement request { "request", im::wire::kReceipts };
        request.setAttribute("opt", opt);
        iq.addChild(std::move(request));
        return iq;
    };
    send(unread("close"));
    xmpp::XmlElement iq { "iq" };
    iq.setAttribute("id", stream_->generateId());
    iq.setAttribute("type", "set");
    iq.setAttribute("from", jidWithUsername(personal_->userName));
    iq.setAttribute("to", "ravo.pushnotification." + openFireNameStr_);
    xmpp::XmlElement x { "x", kPushNs };
    xmpp::XmlElement body { "body" };
    XmlMessage::xmlParent(body, "action", "quit");
    x.addChild(std::move(body));
    iq.addChild(std::move(x));
    send(std::move(iq));
}

// Uses the same receipts request as subscribing and cancelling, with opt "set" and the count as
// decimal text: 5 is sent as num "5". No handler waits for the answer.
void XMPPManager::setUnReadMessageCount(std::int64_t count)
{
    if (!stream_)
        return;
    xmpp::XmlElement iq { "iq" };
    iq.setAttribute("type", "set");
    iq.setAttribute("to", openFireNameStr_);
    iq.setAttribute("id", stream_->generateId());
    iq.setAttribute("from", jidWithUsername(personal_->userName));
    xmpp::XmlElement request { "request", im::wire::kReceipts };
    request.setAttribute("opt", "set");
    request.setAttribute("num", std::to_string(count));
    iq.addChild(std::move(request));
    send(std::move(iq));
}

// Groups --------------------------------------------------------------------------------------

void XMPPManager::requestGroupDetail(std::string_view groupId,
    std::function<void(std::shared_ptr<RoomInfoModel>)> success,
    std::function<void(NRIMError)> failure)
{
    auto iq = XmlMessage::createRequestGroupDetailXmlWithGroupId(groupId, personal_->appkey);
    // Exactly one callback runs: failure with 65 when no answer came, failure with the state when
    // it is non-zero (88 for "beapproved"), otherwise success with the parsed room.
    sendIQ(std::move(iq),
        [success = std::move(success), failure = std::move(failure)](
            const xmpp::XmlElement* reply) {
            if (!reply)
                return failure(NRIMError(65));
            std::int32_t state = getOperationStateFromIQ(*reply);
            if (state != 0)
                return failure(NRIMError(state));
            success(RoomInfoModel::parsedByRoomDetail(*reply));
        });
}

// Friends -------------------------------------------------------------------------------------

void XMPPManager::startFetchRoster()
{
    // rosterDidReceiveItem appends to this list, so a new fetch has to start empty or friends
    // already listed would appear twice.
    rostersArray_.clear();
    if (rosterModule_)
        (void)rosterModule_->fetchRoster();
}

void XMPPManager::rosterDidReceiveItem(xmpp::Roster&, const xmpp::RosterItem& item)
{
    auto user = std::make_shared<UserModel>();
    user->jid = ImAddress::userPartBeforeHash(item.jid);
    user->userName = user->jid;
    user->subscription = item.subscription;
    user->ask = item.ask;
    user->phone = item.phone;
    const std::string& sub = item.subscription;
    // Only "to" and "from" take this path; a nameless "both" friend is listed at once under its
    // user name. The request sends the text before '@', so "ann@host" asks for "ann".
    if (item.name.empty() && (sub == "to" || sub == "from")) {
        // A nameless friend: its record comes with the user-information reply.
        requestUserInfo("9R4Fq-239", item.jid.substr(0, item.jid.find('@')),
            [weak = weak_from_this()](std::shared_ptr<UserModel> record) {
                auto self = weak.lock();
                // An error or no answer adds no empty record.
                if (!self || !record)
                    return;
                self->rostersArray_.push_back(record);
                if (self->returnuserInfo_)
                    self->returnuserInfo_(record);
                self->reportRoster();
            });
        // Nothing is reported yet: the list changes only when the record arrives, and the handler
        // above reports it then.
        return;
    }
    if (sub != "to" && sub != "none" && sub != "from" && sub != "both")
        return;
    // "none" takes the friend out of the list, matched by user name. The report below follows even
    // when no entry matched.
    if (sub == "none") {
        auto it = std::find_if(rostersArray_.begin(), rostersArray_.end(),
            [&](const auto& r) { return r->userName == user->userName; });
        if (it != rostersArray_.end())
            rostersArray_.erase(it);
    } else {
        user->nickName = item.name.empty() ? user->userName : item.name;
        rostersArray_.push_back(user);
    }
    reportRoster();
}

// Hands over the whole current list, not the change, first to the hub's own callback and then to
// the shared roster manager.
void XMPPManager::reportRoster()
{
    if (rosterDidEndPopulating_)
        rosterDidEndPopulating_(rostersArray_);
    NRIMRoster::defaultManager()->rosterDidChange(rostersArray_);
}

bool XMPPManager::isWatchingRoster() const
{
    // A presence callback counts as watching too, even when nobody listens for the list itself.
    return rosterDidEndPopulating_ || returnPresenceFromUser_
        || NRIMRoster::defaultManager()->isWatchingRoster();
}
