// The room extension as the group service needs it: room creation and configuration through a
// request to the room address, answered with a "result" IQ. Pending requests wait 60 s on the
// Clock and are dropped without a report when the stream disconnects or the room is detached.
// Works on its own serial queue; reports to its delegates on their queues.
#pragma once

#include "platform/foundation/Clock.h"
#include "platform/xmpp/Extension.h"
#include "platform/xmpp/IqTracker.h"
#include "platform/xmpp/Jid.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace xmpp {

class MucRoom;

class MucRoomDelegate {
public:
    virtual ~MucRoomDelegate() = default;
    // The configuration request was answered with "result".
    virtual void roomDidConfigure(MucRoom&, const XmlElement& resultIQ) { }
    // Answered otherwise (`iq` set) or not within the time-out (`iq` null).
    virtual void roomDidNotConfigure(MucRoom&, const XmlElement* iq) { }
};

class MucRoom : public ExtensionWithDelegates<MucRoomDelegate> {
public:
    static constexpr double kRequestTimeoutSeconds = 60.0;

    [[nodiscard]] static std::shared_ptr<MucRoom> create(
        Jid roomJid, std::shared_ptr<foundation::Clock> clock = foundation::Clock::shared());
    ~MucRoom() override;

    // The address requests go to, as given (callers pass the bare room address).
    [[nodiscard]] const Jid& roomJid() const { return roomJid_; }
    [[nodiscard]] std::string roomName() const;
    void setRoomName(std::string name);

    // With a form: sends it (an <x/> data form, type "submit") inside a query of the group
    // service's creation namespace. Without: an empty submitted form in the standard owner
    // namespace. Either way the reply is awaited for kRequestTimeoutSeconds.
    void configureRoom(std::optional<XmlElement> form);
    // Sends a destroy request for the room (no reply awaited); answers its id, "" when no
    // stream is attached.
    std::string destroyRoom(const std::optional<Jid>& alternate);

    // Requests still waiting; read on the room's queue.
    [[nodiscard]] std::size_t pendingCount() const { return tracker_.pendingCount(); }

    // Overrides of StreamDelegate:
    bool streamDidReceiveIQ(Stream&, const XmlElement& iq) override;
    void streamDidDisconnect(Stream&, const std::optional<foundation::Error>&) override;

private:
    MucRoom(Jid roomJid, std::shared_ptr<foundation::Clock> clock);

    // Overrides of Extension:
    void didDetach() override;

    Jid roomJid_;
    std::shared_ptr<foundation::Clock> clock_;
    IqTracker tracker_;  // queue only
    mutable std::mutex mutex_;
    std::string roomName_;
};

}  // namespace xmpp
