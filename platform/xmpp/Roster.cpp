// Roster fetch, pushes, subscription requests and removal. The stream answers pushes itself
// (after checking they come from our own server); this module only reports them.
#include "platform/xmpp/Roster.h"

#include "platform/xmpp/Namespaces.h"

namespace xmpp {

RosterItem RosterItem::from(const XmlElement& item)
{
    RosterItem out;
    out.jid = item.attribute("jid");
    out.name = item.attribute("name");
    out.subscription = item.attribute("subscription");
    out.ask = item.attribute("ask");
    out.phone = item.attribute("phone");
    for (const XmlElement* group : item.childrenNamed("group"))
        out.groups.push_back(group->text());
    out.element = item;
    return out;
}

std::shared_ptr<Roster> Roster::create(std::shared_ptr<foundation::DispatchQueue> queue)
{
    return std::shared_ptr<Roster>(new Roster(std::move(queue)));
}

// Items, begin and end must keep their order, so a concurrent queue is not used as such.
Roster::Roster(std::shared_ptr<foundation::DispatchQueue> queue)
    : ExtensionWithDelegates(std::move(queue), "xmpp.roster")
{
}

Roster::~Roster() = default;

bool Roster::fetchRoster()
{
    auto stream = this->stream();
    if (!stream || !stream->isAuthenticated())
        return false;
    const std::string id = stream->generateId();
    XmlElement iq("iq");
    iq.setAttribute("type", "get");
    iq.setAttribute("id", id);
    iq.addChild(XmlElement("query", ns::kRoster));
    auto self = shared<Roster>();
    // The id is recorded on our queue before the request can be answered there.
    queue()->async([self, id] { self->fetchId_ = id; });
    stream->send(std::move(iq));
    return true;
}

bool Roster::removeUser(std::string_view jidText)
{
    auto stream = this->stream();
    const auto jid = Jid::parse(jidText);
    const auto me = stream ? stream->myJid() : std::nullopt;
    if (!stream || !jid || (me && jid->bare() == me->bare()))
        return false;
    XmlElement iq("iq");
    iq.setAttribute("type", "set");
    iq.setAttribute("id", stream->generateId());
    XmlElement& item = iq.addChild(XmlElement("query", ns::kRoster)).addChild(XmlElement("item"));
    item.setAttribute("jid", jid->bareString());
    item.setAttribute("subscription", "remove");
    stream->send(std::move(iq));
    return true;
}

void Roster::reportItems(const XmlElement& query)
{
    auto self = shared<Roster>();
    std::vector<RosterItem> items;
    for (const XmlElement* item : query.childrenNamed("item"))
        items.push_back(RosterItem::from(*item));
    // All the items of one answer in one task on the delegate's queue: posted one by one, a
    // delegate that sends a request on the first could have its reply before the second item.
    delegates().invoke([self, items = std::move(items)](RosterDelegate& d) {
        for (const RosterItem& item : items)
            d.rosterDidReceiveItem(*self, item);
    });
}

bool Roster::streamDidReceiveIQ(Stream&, const XmlElement& iq)
{
    const XmlElement* query = iq.child("query", ns::kRoster);
    const std::string& type = iq.attribute("type");
    auto self = shared<Roster>();
    if (!fetchId_.empty() && iq.attribute("id") == fetchId_
        && (type == "result" || type == "error")) {
        fetchId_.clear();
        delegates().invoke([self](RosterDelegate& d) { d.rosterDidBeginPopulating(*self); });
        if (query && type == "result")
            reportItems(*query);
        delegates().invoke([self](RosterDelegate& d) { d.rosterDidEndPopulating(*self); });
        return true;
    }
    if (type == "set" && query) {
        reportItems(*query);  // a push; the stream has answered it
        return true;
    }
    return false;
}

void Roster::streamDidReceivePresence(Stream&, const XmlElement& presence)
{
    if (presence.attribute("type") != "subscribe" || !Jid::parse(presence.attribute("from")))
        return;
    auto self = shared<Roster>();
    delegates().invoke([self, presence](RosterDelegate& d) {
        d.rosterDidReceiveSubscriptionRequest(*self, presence);
    });
}

void Roster::streamDidDisconnect(Stream&, const std::optional<foundation::Error>&)
{
    fetchId_.clear();
}

}  // namespace xmpp
