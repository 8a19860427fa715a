// The hub's outgoing side: send primitives, waiting records and the registry of sends not yet
// handed over. A stanza goes only onto an authenticated stream; every record it leaves waiting
// ends once, through its own callback, by the receive path (handleSendStateWithMessageID), its
// deadline, a disconnect or a logout. Main queue only.
#include "app/EIM_XMPP/XMPPManager.h"

#include "app/EIM_XMPP/ImAddress.h"
#include "app/EIM_XMPP/ImOutbox.h"
#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/EIM_XMPP/XmlMessage.h"

#include <cassert>
#include <utility>

ImOutbox& XMPPManager::outbox()
{
    if (!outbox_)
        outbox_ = std::make_shared<ImOutbox>(clock_);
    return *outbox_;
}

bool XMPPManager::sendMessageXml(MessageKind kind, const std::shared_ptr<MessageModel>& model,
    std::string_view newjid, const std::vector<std::string>& bccArray, MessageStateBlock done)
{
    assert(model && "a send needs its record");
    if (!isLogined())
        return false;
    xmpp::XmlElement stanza { "message" };
    switch (kind) {
    case MessageKind::Text:
        stanza = XmlMessage::createTextXmlWithmessageModel(model, newjid, bccArray);
        break;
    case MessageKind::Picture:
        stanza = XmlMessage::createImageXmlWithmessageModel(model, newjid, bccArray);
        break;
    case MessageKind::Video:
        stanza = XmlMessage::createVideoXmlWithmessageModel(model, newjid, bccArray);
        break;
    case MessageKind::Location:
        stanza = XmlMessage::createLocationXmlWithmessageModel(model, newjid, bccArray);
        break;
    case MessageKind::Voice:
        stanza = XmlMessage::createVoiceXmlWithmessageModel(model, newjid, bccArray);
        break;
    case MessageKind::Card:
        stanza = XmlMessage::createCardXmlWithmessageModel(model, newjid, bccArray);
        break;
    case MessageKind::File:
        // A group file's builder gives the record its stanza id; the record waits under it.
        stanza = XmlMessage::createFileXmlWithmessageModel(model, newjid, bccArray);
        break;
    case MessageKind::SMS:
        stanza = XmlMessage::createSMSXmlWithmessageModel(model, newjid, bccArray);
        break;
    }
    // Waiting first: a stream that fails the write reports a disconnect, which ends the wait.
    outbox().wait(model, std::move(done));
    (void)send(std::move(stanza));
    return true;
}

bool XMPPManager::sendAtUserNameXml(const std::shared_ptr<MessageModel>& model,
    std::string_view newjid, std::string_view userName, MessageStateBlock done)
{
    assert(model && "a send needs its record");
    if (!isLogined())
        return false;
    xmpp::XmlElement stanza
        = XmlMessage::createAtUserNameXmlWithmessageModel(model, newjid, userName);
    outbox().wait(model, std::move(done));
    (void)send(std::move(stanza));
    return true;
}

bool XMPPManager::sendStanzaWaiting(
    xmpp::XmlElement stanza, const std::shared_ptr<MessageModel>& model, MessageStateBlock done)
{
    assert(model && "a send needs its record");
    assert(stanza.attribute("id") == model->messageID && "the record waits under its wire id");
    if (!isLogined())
        return false;
    outbox().wait(model, std::move(done), ImAddress::bare(stanza.attribute("to")));
    (void)send(std::move(stanza));
    return true;
}

void XMPPManager::handleSendStateWithMessageID(std::string_view messageID, bool bSuccess)
{
    if (outbox_)
        (void)outbox_->settle(messageID, bSuccess);
}

bool XMPPManager::isReceiveSelfMessageReceipts(std::string_view messageID) const
{
    return outbox_ && outbox_->isWaiting(messageID);
}

std::size_t XMPPManager::waitingSendCount() const
{
    return outbox_ ? outbox_->waitingCount() : 0;
}

std::uint64_t XMPPManager::addPendingSend(std::function<void()> onCancel, std::string messageID)
{
    return outbox().addPending(std::move(onCancel), std::move(messageID));
}

bool XMPPManager::isSendingMessage(std::string_view messageID) const
{
    return outbox_ && outbox_->holds(messageID);
}

void XMPPManager::schedulePendingSend(std::uint64_t id, double seconds, std::function<void()> fire)
{
    outbox().schedule(id, seconds, std::move(fire));
}

void XMPPManager::removePendingSend(std::uint64_t id)
{
    if (outbox_)
        outbox_->removePending(id);
}

void XMPPManager::cancelPendingSends(std::string_view messageID)
{
    if (outbox_)
        outbox_->cancelPending(messageID);
}

bool XMPPManager::isPendingSend(std::uint64_t id) const
{
    return outbox_ && outbox_->isPending(id);
}

std::size_t XMPPManager::pendingSendCount() const
{
    return outbox_ ? outbox_->pendingCount() : 0;
}

void XMPPManager::cancelAllPendingSends()
{
    if (!outbox_)
        return;
    // Keep the box alive through the reports: a callback may release the hub.
    auto box = outbox_;
    box->cancelAllPending();
    box->failAllWaiting(ImOutbox::kTimeoutCode);
}
