// The roster extension. It fetches the roster only when asked (never by itself at login),
// reports every item of every roster query (the fetched roster and pushes) with all its
// attributes, brackets a fetch with begin and end, passes on subscription requests, and removes
// users. Works on a serial queue (its own unless a serial one is given); reports to its
// delegates, each on its queue.
#pragma once

#include "platform/foundation/DispatchQueue.h"
#include "platform/xmpp/Extension.h"
#include "platform/xmpp/Jid.h"
#include "platform/xmpp/XmlElement.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace xmpp {

class Roster;

struct RosterItem {
    std::string jid;  // as the server wrote it
    std::string name;
    std::string subscription;  // none, to, from, both, remove
    std::string ask;
    std::string phone;  // the server's own attribute
    std::vector<std::string> groups;
    XmlElement element;  // the whole <item/>, for attributes not listed here

    [[nodiscard]] static RosterItem from(const XmlElement& item);
};

class RosterDelegate {
public:
    virtual ~RosterDelegate() = default;
    virtual void rosterDidBeginPopulating(Roster&) { }
    // Every item of a fetched roster and of each push, in document order; the items of one
    // answer come in one task on the delegate's queue.
    virtual void rosterDidReceiveItem(Roster&, const RosterItem&) { }
    virtual void rosterDidEndPopulating(Roster&) { }
    // A "subscribe" presence from a valid address.
    virtual void rosterDidReceiveSubscriptionRequest(Roster&, const XmlElement& presence) { }
};

class Roster : public ExtensionWithDelegates<RosterDelegate> {
public:
    [[nodiscard]] static std::shared_ptr<Roster> create(
        std::shared_ptr<foundation::DispatchQueue> queue = nullptr);
    ~Roster() override;

    // Asks the server for the roster. False when not attached to an authenticated stream.
    bool fetchRoster();
    // Sends the roster removal of `jid`. Refused (false, nothing sent) when the address does
    // not prepare, is the own bare address, or no stream is attached.
    [[nodiscard]] bool removeUser(std::string_view jid);

    // Overrides of StreamDelegate:
    bool streamDidReceiveIQ(Stream&, const XmlElement& iq) override;
    void streamDidReceivePresence(Stream&, const XmlElement& presence) override;
    void streamDidDisconnect(Stream&, const std::optional<foundation::Error>&) override;

    // Overrides of Extension: pushes, results and presence only.
    [[nodiscard]] unsigned streamEvents() const override
    {
        return StreamEvents::kAll & ~(StreamEvents::kMessages | StreamEvents::kSends);
    }

private:
    explicit Roster(std::shared_ptr<foundation::DispatchQueue> queue);
    void reportItems(const XmlElement& query);

    std::string fetchId_;  // queue only
};

}  // namespace xmpp
