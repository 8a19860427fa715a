// The urgent letters' read side: a recipient's first "read" takes him out of the unread set and
// tells the creator through an "im_jimao" notice; a repeat or "read_later" tells nobody and
// never undoes a read. Once the clock passes create_time + 180 s with members unread, those
// are counted reached (the stand-in's SMS) and the creator gets one report without "from"
// (action "sms"). The deadline is checked on every API request and on every clock advance.
// All of it runs with the state's mutex held; notices leave through the outbox.
#include "testservers/platform/internal/LetterReads.h"

#include <algorithm>
#include <set>

namespace platformserver::internal {

namespace {

constexpr int64_t kReachedAfterMs = 180 * 1000;

void ensureTable(State& s)
{
    s.db->exec("CREATE TABLE IF NOT EXISTS letter_sms (jid TEXT PRIMARY KEY, "
               "reached TEXT NOT NULL, time INTEGER NOT NULL)");
}

std::string idText(const wire::Json& v)
{
    if (v.isString())
        return v.asString();
    if (v.isNumber())
        return std::to_string(v.asInt());
    return {};
}

// The recipients as user-id texts, in the order the creator gave them.
std::vector<std::string> membersOf(const Row& letter)
{
    std::vector<std::string> ids;
    auto list = wire::Json::parse(letter.s("members"));
    if (!list || !list->isArray())
        return ids;
    for (const auto& m : list->items())
        if (auto id = idText(m); !id.empty() && std::find(ids.begin(), ids.end(), id) == ids.end())
            ids.push_back(id);
    return ids;
}

std::set<std::string> readersOf(State& s, const std::string& jid)
{
    std::set<std::string> read;
    for (const Row& r :
        s.db->query("SELECT user_id FROM letter_reads WHERE jid = ?1 AND action = 'read'", { jid }))
        read.insert(std::to_string(r.i("user_id")));
    return read;
}

std::set<std::string> reachedOf(State& s, const std::string& jid)
{
    std::set<std::string> reached;
    if (auto row = s.db->one("SELECT reached FROM letter_sms WHERE jid = ?1", { jid }))
        if (auto list = wire::Json::parse(row->s("reached")); list && list->isArray())
            for (const auto& m : list->items())
                reached.insert(idText(m));
    return reached;
}

void noticeCreator(State& s, const Row& letter, const wire::Json& content)
{
    s.outbox.push_back({ letter.i("sender_id"), letter.i("corp_id"), "", content.dump() });
}

}  // namespace

Reply readLetter(State& s, Request& r)
{
    ensureTable(s);
    const std::string* action = r.query("action");
    if (!action || (*action != "read" && *action != "read_later"))
        return Reply::badRequest("action must be read or read_later");
    const std::string jid = r.param("jid");
    auto letter = s.db->one("SELECT * FROM letters WHERE jid = ?1", { jid });
    if (!letter)
        return Reply::notFound("急件不存在");
    const std::string me = std::to_string(r.userId);
    auto members = membersOf(*letter);
    bool member = std::find(members.begin(), members.end(), me) != members.end();
    if (!member && letter->i("sender_id") != r.userId)
        return Reply::forbidden("不是急件的收件人");
    auto previous = s.db->one(
        "SELECT action FROM letter_reads WHERE jid = ?1 AND user_id = ?2", { jid, r.userId });
    bool alreadyRead = previous && previous->s("action") == "read";
    if (alreadyRead)
        return Reply::ok();  // a repeat changes nothing and tells nobody
    s.db->exec("INSERT OR REPLACE INTO letter_reads VALUES (?1, ?2, ?3, ?4)",
        { jid, r.userId, *action, s.now() });
    if (*action == "read" && member) {
        noticeCreator(s, *letter,
            wire::Json(wire::Json::Object { { "module", "im_jimao" }, { "from", me },
                { "res_id", jid }, { "action", "read" } }));
    }
    return Reply::ok();
}

void reachOverdueLetters(State& s)
{
    ensureTable(s);
    const int64_t now = s.now();
    for (const Row& letter :
        s.db->query("SELECT * FROM letters WHERE create_time + ?1 <= ?2 AND jid NOT IN "
                    "(SELECT jid FROM letter_sms)",
            { kReachedAfterMs, now })) {
        const std::string jid = letter.s("jid");
        auto read = readersOf(s, jid);
        wire::Json::Array reached;
        for (const auto& id : membersOf(letter))
            if (!read.count(id))
                reached.emplace_back(id);
        bool anyone = !reached.empty();
        s.db->exec("INSERT INTO letter_sms VALUES (?1, ?2, ?3)",
            { jid, wire::Json(std::move(reached)).dump(), now });
        if (anyone)
            noticeCreator(s, letter,
                wire::Json(wire::Json::Object {
                    { "module", "im_jimao" }, { "res_id", jid }, { "action", "sms" } }));
    }
}

std::optional<LetterMembers> letterMembers(State& s, const std::string& jid)
{
    ensureTable(s);
    auto letter = s.db->one("SELECT * FROM letters WHERE jid = ?1", { jid });
    if (!letter)
        return std::nullopt;
    auto read = readersOf(s, jid);
    auto reached = reachedOf(s, jid);
    LetterMembers out;
    for (const auto& id : membersOf(*letter)) {
        if (read.count(id))
            out.read.push_back(id);
        else if (reached.count(id))
            out.reached.push_back(id);
        else
            out.unread.push_back(id);
    }
    return out;
}

wire::Json letterMembersJson(const LetterMembers& m)
{
    auto list = [](const std::vector<std::string>& ids) {
        wire::Json::Array a;
        for (const auto& id : ids)
            a.emplace_back(id);
        return wire::Json(std::move(a));
    };
    return wire::Json(wire::Json::Object {
        { "unread", list(m.unread) }, { "read", list(m.read) }, { "reached", list(m.reached) } });
}

}  // namespace platformserver::internal
