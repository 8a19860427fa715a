// One-to-one settings flows. The pin and silence flags are written on the chat screen's own
// conversation object, so the open chat sees them at once; each change is posted to the list
// and saved.
#include "app/UI/chat/model/JTChatSettingModel.h"

#include "app/EIM_XMPP/Model/RoomInfoModel.h"
#include "app/EIM_XMPP/Model/UserModel.h"
#include "app/UI/conversations/engine/JTConversationEngine.h"
#include "app/account/JTProfile.h"
#include "app/account/JTUserInfoManager.h"
#include "app/api/models/JTModels.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/conversations/JTSessionOperations.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <utility>

// Both members point at static functions of the SDK manager, so the bridge carries no object whose
// lifetime matters.
JTChatSettingBridge JTChatSettingBridge::standard()
{
    JTChatSettingBridge b;
    b.createGroupName = &JTIM_SDK_Manager::createGroupName;
    b.setBuddySessionSilence = &JTIM_SDK_Manager::setBuddySessionSilence;
    return b;
}

// Building through make_shared is what lets weak_from_this work in createGroupSession. The
// constructor has to be public for make_shared, and the private Passkey keeps other code from
// calling it.
std::shared_ptr<JTChatSettingModel> JTChatSettingModel::create(
    SessionPtr session, JTChatSettingBridge bridge)
{
    return std::make_shared<JTChatSettingModel>(Passkey {}, std::move(session), std::move(bridge));
}

JTChatSettingModel::JTChatSettingModel(Passkey, SessionPtr session, JTChatSettingBridge bridge)
    : session_(std::move(session))
    , bridge_(std::move(bridge))
{
    // A null session breaks the precondition: setTop, setSilence and clearHistory dereference it
    // with no test of their own.
    assert(session_ && "chat settings need a conversation");
}

// Without a handler the text is dropped, so the flows run the same with no screen attached.
void JTChatSettingModel::say(const std::string& text, bool loading)
{
    if (messages_)
        messages_(text, loading);
}

// Call this after the flags are written: the notification and the save both take the shared
// session object as it stands.
void JTChatSettingModel::postEdit()
{
    foundation::NotificationCenter::defaultCenter().post(
        kSessionEditNtf, {}, foundation::Dictionary { { "sessionEdit", session_ } });
    saveSettings(session_);
}

// The third contact adds only "等" and ends the loop. Own name A with B and C gives "A、B、C"; with
// B, C, D and E it gives "A、B、C等". A null contact among the first two still adds its separator,
// with an empty name.
std::string JTChatSettingModel::groupName(
    const std::string& ownName, const std::vector<std::shared_ptr<JTContacter>>& contacts)
{
    std::string name = ownName;
    for (std::size_t i = 0; i < contacts.size() && i < 3; ++i) {
        if (i < 2)
            name += "、" + (contacts[i] ? contacts[i]->name : std::string());
        else
            name += "等";
    }
    return name;
}

void JTChatSettingModel::setTop(bool top)
{
    // The sort time is cut to a whole number, so a clock reading of 1000.9 is stored as 1000.
    session_->isTop = top;
    // Pinning and unpinning both bring the conversation to the top of its kind.
    session_->timeStampSort
        = static_cast<std::int64_t>(std::floor(foundation::Clock::shared()->now()));
    postEdit();
}

void JTChatSettingModel::setSilence(bool silent)
{
    // The flag is set locally first and no answer from the bridge is awaited, so the switch takes
    // effect even when no bridge function is set.
    session_->isSilence = silent;
    if (bridge_.setBuddySessionSilence)
        bridge_.setBuddySessionSilence(silent, session_->sessionID);
    postEdit();
}

void JTChatSettingModel::clearHistory()
{
    removeAllMessage(session_);
    session_->isClear = true;
}

void JTChatSettingModel::createGroupSession(const std::vector<std::shared_ptr<JTContacter>>& picked)
{
    // Null contacts and those without an id are dropped before counting, so the minimum applies to
    // usable picks. A null, an empty id and "u1" count as one and bring the toast; with none left
    // the call ends silently.
    std::vector<std::shared_ptr<JTContacter>> contacts;
    for (const auto& c : picked)
        if (c && !c->contacterID.empty())
            contacts.push_back(c);
    if (contacts.size() < 2) {
        if (contacts.size() == 1)
            say(kTooFewToast);
        return;
    }
    // Without a corp id the suffix is empty, and contact "u1" becomes "u1_".
    const auto corp = JTProfile::shareInstance()->getCorpID().value_or("");
    auto user = JTUserInfoManager::shareInstance();
    auto name = groupName(user->getName(), contacts);
    std::vector<std::shared_ptr<UserModel>> members;
    members.reserve(contacts.size());
    for (const auto& c : contacts) {
        auto u = std::make_shared<UserModel>();
        u->userName = c->contacterID + "_" + corp;
        u->nickName = c->name;
        members.push_back(std::move(u));
    }
    // The loading box goes up before the request, so the answer's toast comes after it and can
    // replace it.
    say(kCreatingText, true);
    // The callbacks hold the model weakly, so a pending request doesn't keep it alive. The members
    // and corp are captured by copy because the answer may come after this function has returned.
    auto weak = weak_from_this();
    bridge_.createGroupName(
        name, members,
        [weak, members, corp](const std::shared_ptr<RoomInfoModel>& room) {
            auto self = weak.lock();
            if (!self)
                return;
            // A success answer without a room counts as a failure.
            if (!room) {
                self->say(kCreateFailedToast);
                return;
            }
            // The roster is rebuilt from the picks, replacing whatever list the answer brought, so
            // names and ids are those sent in the request.
            room->roomMemberList.clear();
            for (const auto& m : members)
                room->roomMemberList.push_back(
                    std::make_shared<RoomMemberModel>(m->userName, m->nickName));
            auto info = JTUserInfoManager::shareInstance();
            auto me
                = std::make_shared<RoomMemberModel>(info->getUID() + "_" + corp, info->getName());
            // The user may be among the picks. With uid "7" and corp "c", a picked "7_c" matches
            // and the user isn't added twice.
            const bool listed
                = std::any_of(room->roomMemberList.begin(), room->roomMemberList.end(),
                    [&](const auto& m) { return m->userName == me->userName; });
            if (!listed)
                room->roomMemberList.push_back(me);
            // An owner named in the answer is kept; the user steps in only when it is missing or
            // has no user name.
            if (!room->roomOwner || room->roomOwner->userName.empty())
                room->roomOwner = me;
            // The room is attached before the post, so observers get a conversation that already
            // has its roster and owner.
            auto session = JTSessionInfo::createWithRoomInfo(room);
            if (session)
                session->roomInfoModel = room;
            foundation::NotificationCenter::defaultCenter().post(kCreateSessionWithGroupNtf, {},
                foundation::Dictionary { { kUserInfoKey, session } });
            self->say(kCreatedToast);
        },
        [weak](const NRIMError&) {
            if (auto self = weak.lock())
                self->say(kCreateFailedToast);
        });
}
