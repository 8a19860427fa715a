// The group service at group.<domain>: groups that members never join by presence, their IQs
// under the client's fixed ids, creation through the "createroom" query, group messages with the
// echo to the sender under the same id, and group events sent as messages from the group.
// Group errors carry the numeric codes 1001-1027 the client reads from the `code` attribute.
#include "testservers/im/internal/Hub.h"
#include "testservers/im/internal/Session.h"

#include <algorithm>

namespace imserver::internal {

namespace {

// Answers a session's group requests and group messages from the groups stored in groups_, and
// tells the people concerned what changed. An IQ is dispatched on the namespace of its first
// child, through checks that narrow from any user to members, then admins, then the owner, so the
// position of a branch decides who may use it. In the branches that announce something, the
// requester's reply goes out before groupEvent sends the event. Events and chat messages share one
// scheme: a fresh guid, a history entry under the group's key, and one delivery per recipient.
constexpr int kNotInGroup = 1001;
constexpr int kNotOwner = 1002;
constexpr int kNoGroup = 1003;
constexpr int kTooManyMembers = 1004;
constexpr int kNameTooLong = 1005;
constexpr int kNoDestinations = 1006;
constexpr int kAlreadyInGroup = 1007;
constexpr int kActorIllegal = 1008;
constexpr int kOwnerExit = 1009;
constexpr int kInvitationNotFound = 1010;
constexpr int kHandOverToSelf = 1012;
constexpr int kSilentIllegal = 1013;
constexpr int kUserUnregistered = 1017;
constexpr int kJoinProcessed = 1018;
// Compared with std::string::size(), so it limits bytes and not characters: 32 three-byte UTF-8
// characters fill the 96 exactly, and a 33rd makes 99 and is refused.
constexpr std::size_t kMaxNameBytes = 96;

// Cuts the node at its first '#', so "bob#shop" gives "bob". Without a '#', find() returns npos
// and substr() yields the whole node.
std::string userPart(const std::string& node)
{
    return node.substr(0, node.find('#'));
}

bool isMember(const Group& g, const std::string& node)
{
    return std::any_of(
        g.members.begin(), g.members.end(), [&](const Member& m) { return m.node == node; });
}

// Gathers the values of every field whose var matches, in document order, so a list may sit in one
// field with many values or be spread over repeated fields. An unknown var gives an empty vector.
std::vector<std::string> formValues(const Element& form, const std::string& var)
{
    std::vector<std::string> out;
    for (const Element& f : form.children)
        if (f.name == "field" && f.attrOr("var") == var)
            for (const Element& v : f.children)
                if (v.name == "value")
                    out.push_back(v.text);
    return out;
}

}  // namespace

// Falls back in three steps: the nick held in the group, the name of the user's account, then the
// part of the node before '#'. It also works for someone who is not a member, such as a user about
// to join, but after a removal the group nick can no longer be found.
std::string Hub::nickIn(const Group& g, const std::string& node) const
{
    for (const Member& m : g.members)
        if (m.node == node && !m.nick.empty())
            return m.nick;
    auto u = users_.find(node);
    if (u != users_.end() && !u->second.name.empty())
        return u->second.name;
    return userPart(node);
}

// Returns a pointer into groups_, not a copy, so changes made through it are changes to the stored
// group, and it must not be used once the entry is erased. Null means that no such group exists.
Group* Hub::groupOf(const std::string& jid)
{
    auto it = groups_.find(nodeOf(jid, groupService()));
    return it == groups_.end() ? nullptr : &it->second;
}

// Takes the nick from everything after the first '/', so a jid ending in "/a/b" gives the nick
// "a/b". A missing or empty nick falls back to the user part of the node. The join time is the
// moment of this call, and whether the user exists is left to the callers to check.
Member Hub::memberFromJid(const std::string& jid) const
{
    Member m;
    auto slash = jid.find('/');
    m.node = nodeOf(jid, domain());
    if (slash != std::string::npos)
        m.nick = jid.substr(slash + 1);
    if (m.nick.empty())
        m.nick = userPart(m.node);
    m.joined = nowMillisText();
    return m;
}

// Sends x as a message from the group. An empty `to` means all current members of g; a non-empty
// one limits delivery to those nodes. The history gets the event only when it went to everyone or
// when ofTheGroup is set, so a private notice such as an invitation stays out of the history.
// Callers with a computed list must therefore not pass an empty one to mean nobody.
void Hub::groupEvent(const Group& g, const std::string& actor, Element x,
    const std::vector<std::string>& to, bool ofTheGroup)
{
    std::int64_t guid = mintGuid();
    Element m("message", ns::kClient);
    // A message of the group's conversation: announced at a login as the newest of what
    // waits, it makes the client page the group's history, not a one-to-one one.
    m.setAttr("type", "groupchat")
        .setAttr("from", g.node + "@" + groupService())
        .setAttr("fromFullJID", fullJid(actor))
        .setAttr("guid", std::to_string(guid))
        .setAttr("sendtimestamp", std::to_string((guid >> 18) + 1361753741828));
    m.setAttr("id", "ev" + std::to_string(guid));
    m.children.push_back(std::move(x));
    const std::string key = groupKey(g.node);
    std::vector<std::string> targets = to;
    if (targets.empty()) {
        for (const Member& mem : g.members)
            targets.push_back(mem.node);
    }
    if (to.empty() || ofTheGroup)
        storeHistory(key, guid, serialize(m));
    // One message object is reused and readdressed for each target. The history copy was
    // serialized before this loop and so names no recipient, while all copies share one guid.
    for (const auto& node : targets) {
        m.setAttr("to", fullJid(node));
        (void)deliver(node, m, key, guid);  // past a full offline store: as for messages
    }
}

// Builds the element that names a person in an event. Invite, accept and decline carry the address
// in "from", the other elements in "jid". The name is wrapped in std::string because comparing the
// bare const char* would compare pointers, not text.
static Element person(const char* name, const std::string& jid, const std::string& nick)
{
    Element e(name, "");
    e.setAttr(std::string(name) == "invite" || std::string(name) == "accept"
                || std::string(name) == "decline"
            ? "from"
            : "jid",
        jid);
    e.setAttr("nick", nick);
    return e;
}

// Sets up a group directly, without a session or events. It returns false for an empty id, a node
// already taken, an unknown owner or an unknown member. The group is built in a local object and
// stored last, so a refusal leaves groups_ as it was.
bool Hub::addGroup(const GroupSetup& setup)
{
    std::lock_guard lock(mutex_);
    std::string node = canon(setup.id + "#" + setup.key);
    std::string ownerNode = canon(setup.owner);
    if (setup.id.empty() || groups_.count(node) || !users_.count(ownerNode))
        return false;
    Group g;
    g.node = node;
    g.name = setup.name;
    g.owner = ownerNode;
    g.created = nowMillisText();
    g.members.push_back({ ownerNode, nickIn(g, ownerNode), g.created });
    for (const auto& raw : setup.members) {
        const std::string m = canon(raw);
        if (!users_.count(m))
            return false;
        // Drops repeated entries, including the owner if the member list names them again.
        if (!isMember(g, m))
            g.members.push_back({ m, nickIn(g, m), g.created });
    }
    for (const auto& a : setup.admins)
        g.admins.insert(canon(a));
    groups_[node] = std::move(g);
    return true;
}

// IQs ----------------------------------------------------------------------------------------

void Hub::handleGroupIq(const std::shared_ptr<Session>& s, const Element& iq)
{
    const Element* q = iq.firstChild();
    const std::string op = q ? q->ns : std::string();
    const std::string me = s->node();
    auto fail = [&](int code, const char* condition = "not-allowed", const char* type = "cancel") {
        reply(s, iq, iqError(iq, code, type, condition));
    };

    // Handled before the group lookup, because the list covers all groups the requester is in and
    // needs no particular one in "to".
    if (op == "getroomlist") {
        Element answer = iqResult(iq);
        Element& out = answer.add("query", "getroomlist");
        for (const auto& [node, g] : groups_) {
            if (!isMember(g, me))
                continue;
            out.add("item")
                .setAttr("jid", node + "@" + groupService())
                .setAttr("roomName", g.name)
                .setAttr("silent", g.silent.count(me) ? "1" : "0");
        }
        reply(s, iq, answer);
        return;
    }
    Group* g = groupOf(iq.attrOr("to"));
    // Also catches an IQ without a child, for which op is empty; past this point both q and g can
    // be dereferenced.
    if (!q || !g) {
        fail(kNoGroup, "item-not-found");
        return;
    }
    const bool member = isMember(*g, me);
    const bool owner = g->owner == me;
    // The owner counts as an admin here whether or not the admins set holds them.
    const bool admin = owner || g->admins.count(me) > 0;
    const Element* item = q->child("item");
    const std::string targetNode = item ? nodeOf(item->attrOr("jid"), domain()) : std::string();

    // Requests any user may make; the rest need membership.
    if (op == "acceptinvitation" || op == "declineinvitation") {
        auto inv = g->invitations.find(me);
        if (inv == g->invitations.end()) {
            fail(kInvitationNotFound, "item-not-found");
            return;
        }
        // Copied before the erase, which invalidates inv; the inviter is needed for both events
        // below. Erasing the invitation means it can be answered only once.
        std::string inviter = inv->second;
        g->invitations.erase(inv);
        bool accepted = op == "acceptinvitation";
        std::string myNick = nickIn(*g, me);
        if (accepted)
            g->members.push_back({ me, myNick, nowMillisText() });
        reply(s, iq, iqResult(iq));
        Element x("x", accepted ? "invitationaccepted" : "invitationdeclined");
        x.children.push_back(person(accepted ? "accept" : "decline", bareJid(me), myNick));
        // Goes to the inviter alone and is not kept in the history. Only an acceptance is followed
        // by an event to the whole group, which by then includes the new member.
        groupEvent(*g, me, std::move(x), { inviter });
        if (accepted) {
            Element nm("x", "newmember");
            Element it = person("item", bareJid(me), myNick);
            it.setAttr("affiliation", "member");
            it.children.push_back(person("actor", bareJid(inviter), nickIn(*g, inviter)));
            nm.children.push_back(std::move(it));
            groupEvent(*g, me, std::move(nm));
        }
        return;
    }
    if (op == "joingroup") {
        if (member) {
            fail(kAlreadyInGroup, "conflict");
            return;
        }
        // A non-empty nick in the request wins over the name nickIn would find.
        std::string nick
            = item && !item->attrOr("nick").empty() ? item->attrOr("nick") : nickIn(*g, me);
        if (q->childText("approvebyadmin") == "yes") {
            // The empty second value is the state and marks the request as undecided. Asking again
            // overwrites the old entry, so a request that was already decided becomes open once
            // more.
            g->joinRequests[me] = { nick, "" };
            reply(s, iq, iqResult(iq));
            Element x("x", "joinrequest");
            x.children.push_back(person("item", bareJid(me), nick));
            x.children.back().setAttr("roomName", g->name);
            x.add("joinreason", "joinrequest").text = q->childText("joinreason");
            // The owner is listed first and skipped among the admins, so an owner who is also in
            // that set gets the request once.
            std::vector<std::string> deciders { g->owner };
            for (const auto& a : g->admins)
                if (a != g->owner)
                    deciders.push_back(a);
            groupEvent(*g, me, std::move(x), deciders);
            return;
        }
        g->members.push_back({ me, nick, nowMillisText() });
        reply(s, iq, iqResult(iq));
        Element x("x", "newmember");
        x.children.push_back(person("item", bareJid(me), nick));
        groupEvent(*g, me, std::move(x));
        return;
    }
    // From here on the requester is a member, which the branches below rely on when they look up
    // or change the requester's own entry.
    if (!member) {
        fail(kNotInGroup, "forbidden", "auth");
        return;
    }

    if (op == "getroomproperties") {
        Element answer = iqResult(iq);
        Element& x = answer.add("query", "getroomproperties").add("x", ns::kData);
        x.setAttr("type", "result");
        auto field
            = [&](const char* var) -> Element& { return x.add("field").setAttr("var", var); };
        field("roomName").addText("value", g->name);
        field("creationDate").addText("value", g->created);
        field("maxNum").addText("value", std::to_string(g->maxNum));
        auto value = [&](Element& f, const Member& m) {
            f.addText("value", bareJid(m.node) + "/" + (m.nick.empty() ? userPart(m.node) : m.nick))
                .setAttr("creationDate", m.joined);
        };
        // Built apart: references into x.children would not survive further fields.
        Element ownerField("field"), adminField("field"), membersField("field");
        ownerField.setAttr("var", "owner");
        adminField.setAttr("var", "admin");
        membersField.setAttr("var", "members");
        // One pass fills three fields that overlap: the owner appears under both owner and
        // members, and an admin under both admin and members.
        for (const Member& m : g->members) {
            if (m.node == g->owner)
                value(ownerField, m);
            if (g->admins.count(m.node))
                value(adminField, m);
            value(membersField, m);
        }
        x.children.push_back(std::move(ownerField));
        x.children.push_back(std::move(adminField));
        x.children.push_back(std::move(membersField));
        reply(s, iq, answer);
        return;
    }
    // Two queries share one loop. In a group of three, getroommembers yields three items and
    // getroomowner only the one whose node is the owner's. The answer carries op as its namespace,
    // so it matches the question.
    if (op == "getroomowner" || op == "getroommembers") {
        Element answer = iqResult(iq);
        Element& out = answer.add("query", op);
        for (const Member& m : g->members)
            if (op == "getroommembers" || m.node == g->owner)
                out.add("item").setAttr("jid", bareJid(m.node)).setAttr("nick", m.nick);
        reply(s, iq, answer);
        return;
    }
    if (op == "getroomname") {
        Element answer = iqResult(iq);
        Element& x = answer.add("query", "getroomname").add("x", ns::kData);
        x.setAttr("type", "result");
        x.add("field").setAttr("var", "roomName").addText("value", g->name);
        x.add("field").setAttr("var", "creationDate").addText("value", g->created);
        reply(s, iq, answer);
        return;
    }
    if (op == "mucsilent") {
        std::string silent = item ? item->attrOr("silent") : std::string();
        // A member may change only their own setting. A missing item leaves silent empty, which
        // fails here as well.
        if (targetNode != me || (silent != "0" && silent != "1")) {
            fail(kSilentIllegal, "bad-request", "modify");
            return;
        }
        if (silent == "1")
            g->silent.insert(me);
        else
            g->silent.erase(me);
        reply(s, iq, iqResult(iq));
        return;
    }
    if (op == "changenick") {
        std::string nick = item ? item->attrOr("nick") : std::string();
        if (targetNode != me || nick.empty()) {
            fail(kActorIllegal, "bad-request", "modify");
            return;
        }
        std::string old;
        // The swap saves the previous nick before the new one replaces it. After a change from
        // "Bob" to "Rob", the event's item says "Rob" and its actor says "Bob".
        for (Member& m : g->members)
            if (m.node == me)
                std::swap(old, m.nick), m.nick = nick;
        reply(s, iq, iqResult(iq));
        Element x("x", "nicknamechanged");
        Element it = person("item", bareJid(me), nick);
        it.children.push_back(person("actor", bareJid(me), old));
        x.children.push_back(std::move(it));
        groupEvent(*g, me, std::move(x));
        return;
    }
    if (op == "setnaturalname") {
        const Element* x = q->child("x", "set-natural-name");
        std::string name = x ? x->text : std::string();
        if (name.empty() || name.size() > kMaxNameBytes) {
            fail(kNameTooLong, "not-acceptable", "modify");
            return;
        }
        g->name = name;
        reply(s, iq, iqResult(iq));
        // The requester learns the outcome from a message in the same namespace without
        // newNaturalName; the other members get the rename event.
        std::string myNick = nickIn(*g, me);
        Element answer("message", ns::kClient);
        std::int64_t guid = mintGuid();
        answer.setAttr("from", g->node + "@" + groupService() + "/" + userPart(me) + " " + myNick)
            .setAttr("to", s->fullJid())
            .setAttr("guid", std::to_string(guid))
            .setAttr("id", "rn" + std::to_string(guid));
        answer.add("x", "set-natural-name").text = name;
        s->send(serialize(answer));
        Element ev("x", "set-natural-name");
        ev.add("newNaturalName").text = name;
        ev.children.push_back(person("actor", bareJid(me), myNick));
        std::vector<std::string> others;
        for (const Member& m : g->members)
            if (m.node != me)
                others.push_back(m.node);
        // The check is needed because groupEvent reads an empty list as all members, which would
        // send the event to the requester too. The final true stores the event in the history
        // although the recipients are listed. If the requester is alone in the group, no event is
        // sent or stored.
        if (!others.empty())
            groupEvent(*g, me, std::move(ev), others, true);
        return;
    }
    if (op == "exit") {
        if (owner) {
            fail(kOwnerExit, "not-allowed");
            return;
        }
        // Read before the removal, since afterwards nickIn would no longer find the group nick and
        // would fall back to the account name.
        std::string nick = nickIn(*g, me);
        // The copy still lists the leaver, so the event sent from it reaches them as well as those
        // who remain.
        Group copy = *g;
        std::erase_if(g->members, [&](const Member& m) { return m.node == me; });
        g->admins.erase(me);
        g->silent.erase(me);
        reply(s, iq, iqResult(iq));
        Element x("x", "exited");
        x.children.push_back(person("item", bareJid(me), nick));
        groupEvent(copy, me, std::move(x));
        return;
    }
    // Each item takes one of two ways: with invitee="true" the user is only invited and has to
    // accept, otherwise they become a member at once. The direct additions share a single
    // newmember event, while each invitee gets a separate message.
    if (op == "addmember") {
        std::vector<Element> added;
        std::vector<std::string> invitees;
        for (const Element& it : q->children) {
            if (it.name != "item")
                continue;
            Member m = memberFromJid(it.attrOr("jid"));
            if (!users_.count(m.node)) {
                fail(kUserUnregistered, "item-not-found");
                return;
            }
            if (isMember(*g, m.node)) {
                fail(kAlreadyInGroup, "conflict");
                return;
            }
            if (it.attrOr("invitee") == "true") {
                invitees.push_back(m.node);
                continue;
            }
            // Tested before the insertion, hence >=: with maxNum at 3, a group of two takes one
            // more and a group of three takes none.
            if (static_cast<int>(g->members.size()) >= g->maxNum) {
                fail(kTooManyMembers, "not-allowed");
                return;
            }
            g->members.push_back(m);
            Element e = person("item", bareJid(m.node), m.nick);
            e.setAttr("affiliation", "member");
            e.children.push_back(person("actor", bareJid(me), nickIn(*g, me)));
            added.push_back(std::move(e));
        }
        if (added.empty() && invitees.empty()) {
            fail(kNoDestinations, "bad-request", "modify");
            return;
        }
        reply(s, iq, iqResult(iq));
        if (!added.empty()) {
            Element x("x", "newmember");
            x.children = std::move(added);
            groupEvent(*g, me, std::move(x));
        }
        for (const auto& invitee : invitees) {
            // Keyed by the invitee, so a later invitation to the same user replaces the earlier
            // inviter. The entry is what acceptinvitation and declineinvitation look up.
            g->invitations[invitee] = me;
            Element x("x", "inviting");
            x.children.push_back(person("invite", bareJid(me), nickIn(*g, me)));
            x.children.back().setAttr("roomName", g->name);
            groupEvent(*g, me, std::move(x), { invitee });
        }
        return;
    }
    if (op == "approvejoin" || op == "refusejoin") {
        if (!admin) {
            fail(kActorIllegal, "forbidden", "auth");
            return;
        }
        auto req = g->joinRequests.find(targetNode);
        if (req == g->joinRequests.end()) {
            fail(kInvitationNotFound, "item-not-found");
            return;
        }
        // A decided request stays in the map with its outcome, so a second admin can be told what
        // the first one chose.
        if (!req->second.state.empty()) {
            // Someone else decided first: the client reads the outcome from <result>.
            Element answer = iqError(iq, kJoinProcessed, "cancel", "conflict");
            answer.child("error")->add("result").text = req->second.state;
            reply(s, iq, answer);
            return;
        }
        bool approve = op == "approvejoin";
        req->second.state = approve ? "beapproved" : "berefused";
        reply(s, iq, iqResult(iq));
        Element x("x", req->second.state);
        x.children.push_back(person("actor", bareJid(me), nickIn(*g, me)));
        if (!approve)
            x.add("refusereason", req->second.state).text = q->childText("refusereason");
        // Tells only the applicant, who is not yet a member at this point. After an approval they
        // are added, and the newmember event then goes to the whole group, them included.
        groupEvent(*g, me, std::move(x), { targetNode });
        if (approve) {
            g->members.push_back({ targetNode, req->second.nick, nowMillisText() });
            Element nm("x", "newmember");
            nm.children.push_back(person("item", bareJid(targetNode), req->second.nick));
            groupEvent(*g, targetNode, std::move(nm));
        }
        return;
    }

    // Owner and admin operations.
    if (op == "kickout") {
        // The owner cannot be removed by anyone, and an admin can be removed only by the owner. An
        // ordinary admin may therefore remove plain members only.
        if (!admin || targetNode == g->owner || (!owner && g->admins.count(targetNode))) {
            fail(kNotOwner, "forbidden", "auth");
            return;
        }
        if (!isMember(*g, targetNode)) {
            fail(kNotInGroup, "item-not-found");
            return;
        }
        // As with exit, the event is sent from a copy taken before the removal, so the person
        // removed hears of it too.
        Group copy = *g;
        std::string nick = nickIn(*g, targetNode);
        std::erase_if(g->members, [&](const Member& m) { return m.node == targetNode; });
        g->admins.erase(targetNode);
        reply(s, iq, iqResult(iq));
        Element x("x", "bekicked");
        Element it = person("item", bareJid(targetNode), nick);
        it.children.push_back(person("actor", bareJid(me), nickIn(*g, me)));
        x.children.push_back(std::move(it));
        groupEvent(copy, me, std::move(x));
        return;
    }
    // Everything below is for the owner alone. An unknown operation from any other member
    // therefore also ends here with kNotOwner.
    if (!owner) {
        fail(kNotOwner, "forbidden", "auth");
        return;
    }
    if (op == "handoverowner") {
        if (targetNode == me) {
            fail(kHandOverToSelf, "not-allowed");
            return;
        }
        if (!isMember(*g, targetNode)) {
            fail(kNotInGroup, "item-not-found");
            return;
        }
        // The new owner leaves the admins set, since ownership already includes those rights. The
        // former owner stays on as a member and is not added to the admins here.
        g->owner = targetNode;
        g->admins.erase(targetNode);
        reply(s, iq, iqResult(iq));
        Element x("x", "ownerbehandover");
        Element it = person("item", bareJid(targetNode), nickIn(*g, targetNode));
        it.children.push_back(person("actor", bareJid(me), nickIn(*g, me)));
        x.children.push_back(std::move(it));
        groupEvent(*g, me, std::move(x));
        return;
    }
    if (op == "destroyroom") {
        reply(s, iq, iqResult(iq));
        Element x("x", "roomdestroyed");
        x.children.push_back(person("actor", bareJid(me), nickIn(*g, me)));
        // Must come before the erase: g points into the entry, and the event needs its member list
        // and node.
        groupEvent(*g, me, std::move(x));
        groups_.erase(g->node);
        return;
    }
    if (op == "setadmin" || op == "canceladmin") {
        std::vector<Element> items;
        for (const Element& it : q->children) {
            std::string node = nodeOf(it.attrOr("jid"), domain());
            // The owner is refused as a target because their rights come from ownership and not
            // from the admins set.
            if (it.name != "item" || !isMember(*g, node) || node == g->owner) {
                fail(kNotInGroup, "item-not-found");
                return;
            }
            if (op == "setadmin")
                g->admins.insert(node);
            else
                g->admins.erase(node);
            Element e = person("item", bareJid(node), nickIn(*g, node));
            e.children.push_back(person("actor", bareJid(me), nickIn(*g, me)));
            items.push_back(std::move(e));
        }
        if (items.empty()) {
            fail(kNoDestinations, "bad-request", "modify");
            return;
        }
        reply(s, iq, iqResult(iq));
        Element x("x", op == "setadmin" ? "beadmin" : "admincanceled");
        x.children = std::move(items);
        groupEvent(*g, me, std::move(x));
        return;
    }
    // Only the owner gets this far with an unknown operation; others were stopped by the
    // membership or owner check.
    reply(s, iq, iqError(iq, 501, "cancel", "feature-not-implemented"));
}

// Creates a group from a data form. The IQ must have a child element, as it is looked into without
// a check; a child without the form is answered with 400. The group takes shape in a local object
// and enters groups_ only after all refusals.
void Hub::handleCreateRoom(const std::shared_ptr<Session>& s, const Element& iq)
{
    const Element* form = iq.firstChild()->child("x", ns::kData);
    const std::string me = s->node();
    if (!form) {
        reply(s, iq, iqError(iq, 400, "modify", "bad-request"));
        return;
    }
    // Reads a field meant to hold one value: the first is used, and a missing field gives an empty
    // string, which the checks below refuse.
    auto one = [&](const char* var) {
        auto v = formValues(*form, var);
        return v.empty() ? std::string() : v.front();
    };
    std::string name = one("roomName");
    std::string key = canon(one("appkey"));
    Member owner = memberFromJid(one("owner"));
    // The form names its owner; only the requester may be that owner.
    if (owner.node != me || key.empty() || me.find("#" + key) == std::string::npos) {
        reply(s, iq, iqError(iq, kActorIllegal, "auth", "forbidden"));
        return;
    }
    if (name.empty() || name.size() > kMaxNameBytes) {
        reply(s, iq, iqError(iq, kNameTooLong, "modify", "not-acceptable"));
        return;
    }
    Group g;
    // With the counter at 7 and the key "shop", the node becomes "7#shop". The number is used up
    // even if the size check below refuses the group, so numbers may have gaps.
    g.node = std::to_string(nextGroupId_++) + "#" + key;
    g.name = name;
    g.owner = me;
    g.created = nowMillisText();
    g.members.push_back(owner);
    std::vector<std::string> invitees;
    // Unknown users are skipped silently here, whereas addmember answers them with an error.
    // Repeated members are dropped, and so is the owner if listed again.
    for (const auto& jid : formValues(*form, "members")) {
        Member m = memberFromJid(jid);
        if (users_.count(m.node) && !isMember(g, m.node))
            g.members.push_back(m);
    }
    for (const auto& jid : formValues(*form, "invitees")) {
        Member m = memberFromJid(jid);
        if (users_.count(m.node) && !isMember(g, m.node))
            invitees.push_back(m.node);
    }
    // The owner and members are already in the list, hence > and not the >= of addmember: with
    // maxNum at 3, three people pass and four are refused.
    if (static_cast<int>(g.members.size()) > g.maxNum) {
        reply(s, iq, iqError(iq, kTooManyMembers, "cancel", "not-allowed"));
        return;
    }
    // Built before g is moved from in the next statement.
    std::string address = g.node + "@" + groupService();
    // std::move is only a cast, so g.node is still intact when it is used as the key; the contents
    // move when the assignment runs. From here on, stored has to be used in place of g.
    Group& stored = groups_[g.node] = std::move(g);
    Element answer = iqResult(iq);
    answer.add("uri").text = address;
    reply(s, iq, answer);

    Element x("x", "roomcreated");
    x.add("groupname", "roomcreated").text = name;
    x.children.push_back(person("actor", bareJid(me), owner.nick));
    // This reference points into x's children, so it is added last: another child added to x while
    // it is in use could invalidate it.
    Element& occupants = x.add("occupants", "roomcreated");
    for (const Member& m : stored.members) {
        occupants.children.push_back(person("item", bareJid(m.node), m.nick));
        occupants.children.back().setAttr("affiliation", m.node == me ? "owner" : "member");
    }
    groupEvent(stored, me, std::move(x));
    // Invitations are recorded and sent after the roomcreated event, which goes to the members
    // only; each invitee gets a message of their own.
    for (const auto& invitee : invitees) {
        stored.invitations[invitee] = me;
        Element inv("x", "inviting");
        inv.children.push_back(person("invite", bareJid(me), owner.nick));
        inv.children.back().setAttr("roomName", name);
        groupEvent(stored, me, std::move(inv), { invitee });
    }
}

// Messages -----------------------------------------------------------------------------------

void Hub::handleGroupMessage(
    const std::shared_ptr<Session>& s, Element& stanza, const std::string& host)
{
    const std::string me = s->node();
    auto found = groups_.find(nodeOf(stanza.attrOr("to"), host));
    Group* g = found == groups_.end() ? nullptr : &found->second;
    // Mirrors the message back as an error: it keeps the id, so the client can match it to what it
    // sent, and comes from the address the message was sent to.
    auto refuse = [&](int code, const char* condition) {
        Element err("message", ns::kClient);
        err.setAttr("type", "error").setAttr("id", stanza.attrOr("id"));
        err.setAttr("from", stanza.attrOr("to"));
        Element& e = err.add("error");
        e.setAttr("code", std::to_string(code)).setAttr("type", "cancel");
        e.add(condition, ns::kStanzas);
        reply(s, stanza, err);
    };
    if (!g) {
        refuse(kNoGroup, "item-not-found");
        return;
    }
    if (!isMember(*g, me)) {
        refuse(kNotInGroup, "forbidden");
        return;
    }
    if (stanza.attrOr("type") != "groupchat") {
        refuse(406, "not-acceptable");
        return;
    }
    std::int64_t guid = mintGuid();
    // Works on a copy, so the body and id of the sender are kept, and refuse and the replies still
    // see the stanza as it arrived.
    Element out = stanza;
    out.setAttr("from", g->node + "@" + groupService() + "/" + userPart(me) + " " + nickIn(*g, me));
    out.setAttr("fromFullJID", s->fullJid());
    out.setAttr("guid", std::to_string(guid));
    // The same derivation as in groupEvent: the low 18 bits of the guid are dropped and a fixed
    // offset is added. A guid of 524288 gives 524288 >> 18 = 2, and so 1361753741830. Both places
    // must stay in step with each other.
    out.setAttr("sendtimestamp", std::to_string((guid >> 18) + 1361753741828));
    // Removed so that the history entry names no recipient; the loop below sets it again for each
    // member.
    out.removeAttr("to");
    const std::string key = groupKey(g->node);
    storeHistory(key, guid, serialize(out));
    for (const Member& m : g->members) {
        out.setAttr("to", fullJid(m.node));
        if (m.node == me) {
            // The echo: same id, counts as sent; from the address the sender wrote to.
            Element echo = out;
            echo.setAttr("from", g->node + "@" + host + "/" + userPart(me) + " " + nickIn(*g, me));
            reply(s, stanza, echo);
        } else {
            // A member whose offline store is full is not told; the history keeps it.
            (void)deliver(m.node, out, key, guid);
        }
    }
}

}  // namespace imserver::internal
