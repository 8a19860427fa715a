// The conference server's side of a phone conference, which the platform only relays: members
// pick up and hang up, the host's line ends the call, and booked one-time conferences start at
// their time. Each change sends {"module":"teleconf","action":…,"res_id":<conf>} to the IM
// account of every member (and the host). All functions run with the state's mutex held; the
// notices leave once the caller releases it.
#include "testservers/platform/internal/State.h"

#include <set>

namespace platformserver::internal {
namespace {

constexpr int64_t kBooked = 0;
constexpr int64_t kRunning = 1;
constexpr int64_t kFinished = 2;

std::optional<Row> liveConference(State& state, int64_t confId)
{
    auto c = state.db->one("SELECT * FROM confs WHERE conf_id = ?1 AND cancelled = 0", { confId });
    if (!c || c->i("status") == kFinished)
        return std::nullopt;
    return c;
}

bool isMemberPhone(const Row& conf, const std::string& phone)
{
    const wire::Json members = wire::Json::parse(conf.s("members")).value_or(wire::Json());
    for (const wire::Json& m : members.items())
        if (m["phone"].asString() == phone)
            return true;
    return false;
}

void noticeEveryone(State& state, const Row& conf, const char* action)
{
    std::set<int64_t> users { conf.i("creator_id") };
    const wire::Json members = wire::Json::parse(conf.s("members")).value_or(wire::Json());
    for (const wire::Json& m : members.items())
        if (auto u = state.userByPhone(m["phone"].asString()))
            users.insert(u->i("user_id"));
    const std::string content
        = wire::Json(wire::Json::Object { { "module", "teleconf" }, { "action", action },
                         { "res_id", std::to_string(conf.i("conf_id")) } })
              .dump();
    for (int64_t user : users)
        state.outbox.push_back({ user, conf.i("corp_id"), "", content });
}

}  // namespace

void runDueConferences(State& state)
{
    // Repeating conferences keep only a time of day; the stand-in does not run them.
    state.db->exec("UPDATE confs SET status = ?1 WHERE status = ?2 AND cancelled = 0 AND type = 1 "
                   "AND start_time <= ?3",
        { kRunning, kBooked, state.now() });
}

bool conferencePickUp(State& state, int64_t confId, const std::string& phone)
{
    runDueConferences(state);
    auto conf = liveConference(state, confId);
    if (!conf || !isMemberPhone(*conf, phone))
        return false;
    std::string name;
    const wire::Json members = wire::Json::parse(conf->s("members")).value_or(wire::Json());
    for (const wire::Json& m : members.items())
        if (m["phone"].asString() == phone)
            name = m["name"].asString();
    state.db->exec(
        "INSERT OR REPLACE INTO conf_online VALUES (?1, ?2, ?3)", { confId, phone, name });
    state.db->exec("UPDATE confs SET status = ?1 WHERE conf_id = ?2", { kRunning, confId });
    noticeEveryone(state, *conf, "PICKUP");
    return true;
}

bool conferenceHangUp(State& state, int64_t confId, const std::string& phone)
{
    auto conf = liveConference(state, confId);
    if (!conf || !isMemberPhone(*conf, phone))
        return false;
    state.db->exec("DELETE FROM conf_online WHERE conf_id = ?1 AND phone = ?2", { confId, phone });
    noticeEveryone(state, *conf, "HANGUP");
    return true;
}

bool conferenceEnd(State& state, int64_t confId)
{
    auto conf = liveConference(state, confId);
    if (!conf)
        return false;
    state.db->exec("UPDATE confs SET status = ?1 WHERE conf_id = ?2", { kFinished, confId });
    state.db->exec("DELETE FROM conf_online WHERE conf_id = ?1", { confId });
    noticeEveryone(state, *conf, "END");
    return true;
}

Reply handleConferenceControl(State& state, Request& r, const std::string& call)
{
    const std::string* conf = r.query("conf_id");
    auto confId = conf ? parseId(*conf) : std::nullopt;
    if (!confId)
        return Reply::badRequest("conf_id missing");
    const std::string* phone = r.query("phone");
    bool done = false;
    if (call == "pickup" || call == "hangup") {
        if (!phone)
            return Reply::badRequest("phone missing");
        done = call == "pickup" ? conferencePickUp(state, *confId, *phone)
                                : conferenceHangUp(state, *confId, *phone);
    } else if (call == "end") {
        done = conferenceEnd(state, *confId);
    } else {
        return Reply::notFound("no such control call");
    }
    return done ? Reply::ok() : Reply::notFound("no such running conference or member");
}

}  // namespace platformserver::internal
