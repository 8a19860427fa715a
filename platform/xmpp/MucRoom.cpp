// Room configuration requests and their pending table.
#include "platform/xmpp/MucRoom.h"

#include "platform/xmpp/Namespaces.h"

namespace xmpp {

std::shared_ptr<MucRoom> MucRoom::create(Jid roomJid, std::shared_ptr<foundation::Clock> clock)
{
    return std::shared_ptr<MucRoom>(new MucRoom(std::move(roomJid), std::move(clock)));
}

MucRoom::MucRoom(Jid roomJid, std::shared_ptr<foundation::Clock> clock)
    : ExtensionWithDelegates(nullptr, "xmpp.room")
    , roomJid_(std::move(roomJid))
    , clock_(clock ? std::move(clock) : foundation::Clock::shared())
    , tracker_(clock_, queue())
{
}

MucRoom::~MucRoom() = default;

void MucRoom::didDetach()
{
    // No reply can reach a detached room, so its requests end as on a disconnect: unreported.
    queue()->async([self = shared<MucRoom>()] { self->tracker_.removeAll(); });
}

std::string MucRoom::roomName() const
{
    std::lock_guard lock(mutex_);
    return roomName_;
}

void MucRoom::setRoomName(std::string name)
{
    std::lock_guard lock(mutex_);
    roomName_ = std::move(name);
}

void MucRoom::configureRoom(std::optional<XmlElement> form)
{
    auto self = shared<MucRoom>();
    queue()->async([self, form = std::move(form)]() mutable {
        auto stream = self->stream();
        if (!stream)
            return;
        XmlElement iq("iq");
        const std::string id = stream->generateId();
        iq.setAttribute("type", "set");
        iq.setAttribute("to", self->roomJid_.full());
        iq.setAttribute("id", id);
        if (form) {
            XmlElement& query = iq.addChild(XmlElement("query", ns::kCreateRoom));
            form->setXmlns(ns::kDataForms);
            form->setAttribute("type", "submit");
            query.addChild(std::move(*form));
        } else {
            XmlElement& query = iq.addChild(XmlElement("query", ns::kMucOwner));
            query.addChild(XmlElement("x", ns::kDataForms)).setAttribute("type", "submit");
        }
        // The room holds the tracker, so the handler must not hold the room: a request that
        // is never answered would keep it alive for ever.
        std::weak_ptr<MucRoom> weak = self;
        self->tracker_.add(
            id,
            [weak](const XmlElement* reply) {
                auto self = weak.lock();
                if (!self)
                    return;
                if (reply && reply->attribute("type") == "result") {
                    XmlElement copy = *reply;
                    self->delegates().invoke(
                        [self, copy](MucRoomDelegate& d) { d.roomDidConfigure(*self, copy); });
                    return;
                }
                std::optional<XmlElement> copy;
                if (reply)
                    copy = *reply;
                self->delegates().invoke([self, copy](MucRoomDelegate& d) {
                    d.roomDidNotConfigure(*self, copy ? &*copy : nullptr);
                });
            },
            kRequestTimeoutSeconds);
        stream->send(std::move(iq));
    });
}

std::string MucRoom::destroyRoom(const std::optional<Jid>& alternate)
{
    auto stream = this->stream();
    if (!stream)
        return {};
    XmlElement iq("iq");
    const std::string id = stream->generateId();
    iq.setAttribute("type", "set");
    iq.setAttribute("to", roomJid_.full());
    iq.setAttribute("id", id);
    XmlElement& destroy
        = iq.addChild(XmlElement("query", ns::kMucOwner)).addChild(XmlElement("destroy"));
    if (alternate)
        destroy.setAttribute("jid", alternate->full());
    destroy.addChild(XmlElement("reason"));
    stream->send(std::move(iq));
    return id;
}

bool MucRoom::streamDidReceiveIQ(Stream&, const XmlElement& iq)
{
    // Replies must come from the room itself (or its service when the address differs only by
    // the server's rewriting); the id alone could be guessed by anyone.
    const auto from = Jid::parse(iq.attribute("from"));
    if (!from || from->domain() != roomJid_.domain())
        return false;
    return tracker_.invoke(iq);
}

void MucRoom::streamDidDisconnect(Stream&, const std::optional<foundation::Error>&)
{
    tracker_.removeAll();
}

}  // namespace xmpp
