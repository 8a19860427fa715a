// The IM stand-in's state file: what a server that keeps its data on disk keeps over a restart
// (accounts with their password hashes, rosters, groups, history, what waits for each user,
// the guid and group counters), as one JSON object. It holds password hashes and messages, so
// it is written for its owner alone, and rewritten whole, never in place.
#include "testservers/common/SecretFile.h"
#include "testservers/im/internal/Hub.h"
#include "tools/wire/Json.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <tuple>

namespace imserver::internal {

namespace {

using wire::Json;

// Takes whatever container of strings a record uses, a vector or a set alike, and keeps its
// iteration order.
template <class Range> Json strings(const Range& values)
{
    Json out = Json::array();
    for (const std::string& v : values)
        out.push(v);
    return out;
}

// The way back. A Json argument fits the template above just as well, and C++ then prefers the
// non-template overload, so loadState lands here and stateText lands there.
std::vector<std::string> strings(const Json& list)
{
    std::vector<std::string> out;
    for (const Json& v : list.items())
        out.push_back(v.asString());
    return out;
}

}  // namespace

// Holds mutex_ from the first user to the final dump, so users, groups, history and offline
// messages all show the same moment. saveState compares the result as text, so a value added here
// that differs from call to call would force a write on each save. A key added or renamed here
// needs the same change in loadState.
std::string Hub::stateText() const
{
    std::lock_guard lock(mutex_);
    Json users = Json::array();
    for (const auto& [node, u] : users_) {
        Json roster = Json::array();
        for (const auto& [jid, item] : u.roster)
            roster.push(Json::Object { { "jid", item.jid }, { "name", item.name },
                { "subscription", item.subscription }, { "ask", item.ask } });
        users.push(
            Json::Object { { "node", u.node }, { "salt", u.salt }, { "hash", u.passwordHash },
                { "name", u.name }, { "phone", u.phone }, { "email", u.email },
                { "pushToken", u.pushToken }, { "pushOpen", u.pushOpen }, { "unread", u.unread },
                { "silenced", strings(u.silencedFriends) }, { "roster", std::move(roster) } });
    }
    Json groups = Json::array();
    for (const auto& [node, g] : groups_) {
        Json members = Json::array();
        for (const Member& m : g.members)
            members.push(
                Json::Object { { "node", m.node }, { "nick", m.nick }, { "joined", m.joined } });
        Json invitations = Json::array();
        for (const auto& [invitee, inviter] : g.invitations)
            invitations.push(Json::Object { { "invitee", invitee }, { "inviter", inviter } });
        Json requests = Json::array();
        for (const auto& [who, request] : g.joinRequests)
            requests.push(Json::Object {
                { "node", who }, { "nick", request.nick }, { "state", request.state } });
        groups.push(Json::Object { { "node", g.node }, { "name", g.name }, { "owner", g.owner },
            { "created", g.created }, { "maxNum", g.maxNum }, { "admins", strings(g.admins) },
            { "silent", strings(g.silent) }, { "members", std::move(members) },
            { "invitations", std::move(invitations) }, { "joinRequests", std::move(requests) } });
    }
    // Rows in storage order, which is guid order, so the bound on history drops the same rows
    // after a restart.
    std::vector<std::tuple<std::int64_t, const std::string*, const std::string*>> rows;
    // History is kept per conversation, so it is flattened first. The rows point into history_
    // instead of copying the XML, which holds only because mutex_ stays locked until the text is
    // built.
    for (const auto& [conversation, stored] : history_)
        for (const Stored& row : stored)
            rows.emplace_back(row.guid, &conversation, &row.xml);
    // Compares the guid alone; rows with equal guids stay in the order the walk found them. With
    // guids 5 and 9 in one conversation and 7 in another, the file lists 5, 7, 9.
    std::stable_sort(rows.begin(), rows.end(),
        [](const auto& a, const auto& b) { return std::get<0>(a) < std::get<0>(b); });
    Json history = Json::array();
    for (const auto& [guid, conversation, xml] : rows)
        history.push(Json::Object { { "conversation", *conversation },
            { "guid", static_cast<long long>(guid) }, { "xml", *xml } });
    Json offline = Json::array();
    for (const auto& [node, kept] : offline_.keep()) {
        Json messages = Json::array();
        for (const OfflineStore::Stored& s : kept.messages)
            messages.push(Json::Object { { "conversation", s.message.conversation },
                { "xml", s.message.xml }, { "guid", static_cast<long long>(s.message.guid) },
                { "id", s.message.id }, { "announced", s.announced },
                { "announcing", s.announcing }, { "relayed", s.relayed } });
        offline.push(Json::Object { { "node", node }, { "messages", std::move(messages) },
            { "later", strings(kept.later) }, { "receipts", strings(kept.receipts) } });
    }
    // loadState refuses a version other than 1, so a layout it can't read needs a new number on
    // both sides.
    return Json(
        Json::Object { { "version", 1 }, { "lastGuidMs", static_cast<long long>(lastGuidMs_) },
            { "guidSeq", static_cast<long long>(guidSeq_) }, { "nextGroupId", nextGroupId_ },
            { "users", std::move(users) }, { "groups", std::move(groups) },
            { "history", std::move(history) }, { "offline", std::move(offline) } })
        .dump();
}

// stateText has released mutex_ by the time saveMutex_ is taken, so a slow disk holds up other
// saves but not the threads that need the hub's own lock.
bool Hub::saveState(std::string* error)
{
    std::string text = stateText();
    std::lock_guard lock(saveMutex_);
    // Nothing has changed since the last write or load, so the file is left alone and this counts
    // as success.
    if (text == savedState_)
        return true;
    std::string why;
    if (!testservers::writeSecretFile(options_.stateFile, text, &why)) {
        if (error)
            *error = why;
        return false;
    }
    // Set only after the write succeeded. After a failed one the old text stays, so the next call
    // sees a difference and tries again even if the hub hasn't changed.
    savedState_ = std::move(text);
    return true;
}

// Fills the hub record by record under mutex_. Each user and group is stored as soon as it is
// read, so a failure partway returns false with the earlier ones already in the maps.
bool Hub::loadState(const std::string& path, std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error)
            *error = "state " + path + ": " + why;
        return false;
    };
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    auto root = Json::parse(text.str());
    // A file that could not be opened leaves the stream in a failed state, which the first test
    // catches whatever the parser made of the text.
    if (!in || !root || !root->isObject())
        return fail("not a readable JSON object");
    if ((*root)["version"].asInt() != 1)
        return fail("unknown version");
    const Json& state = *root;
    std::lock_guard lock(mutex_);
    lastGuidMs_ = state["lastGuidMs"].asInt();
    guidSeq_ = state["guidSeq"].asInt();
    // New group ids start no lower than 100001: a stored 57 becomes 100001, while 100250 is kept.
    nextGroupId_ = static_cast<int>(std::max<std::int64_t>(state["nextGroupId"].asInt(), 100001));
    for (const Json& u : state["users"].items()) {
        User user;
        user.node = canon(u["node"].asString());
        user.salt = u["salt"].asString();
        user.passwordHash = u["hash"].asString();
        // The salt and hash are needed to check a password, so one incomplete account fails the
        // whole load instead of being skipped.
        if (user.node.empty() || user.salt.empty() || user.passwordHash.empty())
            return fail("a user without its name or password");
        user.name = u["name"].asString();
        user.phone = u["phone"].asString();
        user.email = u["email"].asString();
        user.pushToken = u["pushToken"].asString();
        user.pushOpen = u["pushOpen"].asBool();
        user.unread = static_cast<int>(u["unread"].asInt());
        user.silencedFriends = strings(u["silenced"]);
        for (const Json& r : u["roster"].items()) {
            RosterItem item { r["jid"].asString(), r["name"].asString(),
                r["subscription"].asString(), r["ask"].asString() };
            user.roster[item.jid] = item;
        }
        // std::move is only a cast, and the map lookup finishes before the assignment moves
        // anything, so user.node is still intact as the key. A second record with the same
        // canonical name replaces the first.
        users_[user.node] = std::move(user);
    }
    for (const Json& g : state["groups"].items()) {
        Group group;
        group.node = canon(g["node"].asString());
        if (group.node.empty())
            return fail("a group without its id");
        group.name = g["name"].asString();
        group.owner = g["owner"].asString();
        group.created = g["created"].asString();
        group.maxNum = static_cast<int>(g["maxNum"].asInt());
        // The loop keeps the temporary vector alive until it ends, so its strings can be moved
        // into the set.
        for (auto& a : strings(g["admins"]))
            group.admins.insert(std::move(a));
        for (auto& s : strings(g["silent"]))
            group.silent.insert(std::move(s));
        for (const Json& m : g["members"].items())
            group.members.push_back(
                { m["node"].asString(), m["nick"].asString(), m["joined"].asString() });
        for (const Json& i : g["invitations"].items())
            group.invitations[i["invitee"].asString()] = i["inviter"].asString();
        for (const Json& r : g["joinRequests"].items())
            group.joinRequests[r["node"].asString()]
                = { r["nick"].asString(), r["state"].asString() };
        groups_[group.node] = std::move(group);
    }
    // Replays the rows in file order, lowest guid first as stateText sorted them.
    for (const Json& r : state["history"].items())
        storeHistory(r["conversation"].asString(), r["guid"].asInt(), r["xml"].asString());
    for (const Json& b : state["offline"].items()) {
        OfflineStore::Kept kept;
        // These braces fill the message and its three flags by position. Reordering the booleans
        // in the struct would still compile, but would swap their meaning here.
        for (const Json& m : b["messages"].items())
            kept.messages.push_back({ { m["conversation"].asString(), m["xml"].asString(),
                                          m["guid"].asInt(), m["id"].asString() },
                m["announced"].asBool(), m["announcing"].asBool(), m["relayed"].asBool() });
        kept.later = strings(b["later"]);
        kept.receipts = strings(b["receipts"]);
        // Bounds that shrank since the file was written keep what fits.
        (void)offline_.restore(canon(b["node"].asString()), std::move(kept));
    }
    // Keeps the file's own text, not a fresh stateText(). If restoring dropped anything, the next
    // saveState sees a difference and rewrites the file.
    savedState_ = text.str();
    return true;
}

}  // namespace imserver::internal
