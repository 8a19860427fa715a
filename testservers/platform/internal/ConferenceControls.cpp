// The conference server's side of a phone conference, which the platform only relays: members
// pick up and hang up, the host's line ends the call, and booked conferences start at their
// time, once or on their weekdays. Each change sends {"module":"teleconf","action":…,
// "res_id":<conf>} to the IM account of every member (and the host). All functions run with
// the state's mutex held; the notices leave once the caller releases it.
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

constexpr int64_t kDayMs = 86400000;

int64_t floorDiv(int64_t a, int64_t b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// 1 (Monday) to 7 (Sunday) for day `day` after 1 January 1970, a Thursday.
int64_t isoWeekday(int64_t day)
{
    return ((day + 3) % 7 + 7) % 7 + 1;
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

// The newest run of repeating conference `conf` that is due at `now` and was not had yet.
std::optional<int64_t> repeatingRunDue(const Row& conf, int64_t now)
{
    const std::optional<int64_t> from = parseId(conf.s("start_date"));
    const std::optional<int64_t> until = parseId(conf.s("end_date"));
    std::set<int64_t> weekdays;
    const wire::Json point = wire::Json::parse(conf.s("point")).value_or(wire::Json());
    for (const wire::Json& day : point.items())
        weekdays.insert(day.asInt());
    // "start_time" is the time of day on the booking's own 1 January 1970, so day k's run is
    // k days later, and day k's weekday is the booker's weekday for it in his zone.
    const int64_t timeOfDay = conf.i("start_time");
    const int64_t newest = floorDiv(now - timeOfDay, kDayMs);
    for (int64_t day = newest; day > newest - 7; --day) {
        if (!weekdays.count(isoWeekday(day)))
            continue;
        const int64_t run = day * kDayMs + timeOfDay;
        const bool inWindow = (!from || run >= *from) && (!until || run < *until);
        if (inWindow && run > conf.i("last_run"))
            return run;
        return std::nullopt;  // the newest run was had, or lies outside the booking
    }
    return std::nullopt;
}

}  // namespace

void runDueConferences(State& state)
{
    const int64_t now = state.now();
    state.db->exec("UPDATE confs SET status = ?1 WHERE status = ?2 AND cancelled = 0 AND type = 1 "
                   "AND start_time <= ?3",
        { kRunning, kBooked, now });
    for (const Row& c : state.db->query(
             "SELECT * FROM confs WHERE status = ?1 AND cancelled = 0 AND type = 2", { kBooked })) {
        if (auto run = repeatingRunDue(c, now)) {
            state.db->exec("UPDATE confs SET status = ?1, last_run = ?2 WHERE conf_id = ?3",
                { kRunning, *run, c.i("conf_id") });
        } else if (auto until = parseId(c.s("end_date")); until && now >= *until) {
            state.db->exec(
                "UPDATE confs SET status = ?1 WHERE conf_id = ?2", { kFinished, c.i("conf_id") });
        }
    }
}

void endConferenceRun(State& state, const Row& conf)
{
    const int64_t confId = conf.i("conf_id");
    state.db->exec("DELETE FROM conf_online WHERE conf_id = ?1", { confId });
    if (conf.i("type") != 2) {
        state.db->exec("UPDATE confs SET status = ?1 WHERE conf_id = ?2", { kFinished, confId });
        return;
    }
    // A repeating conference waits for its next weekday (a run whose time came during this
    // call counts as had); its end date finishes it.
    const int64_t had = repeatingRunDue(conf, state.now()).value_or(conf.i("last_run"));
    state.db->exec(
        "UPDATE confs SET status = ?1, last_run = ?2 WHERE conf_id = ?3", { kBooked, had, confId });
    runDueConferences(state);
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
    endConferenceRun(state, *conf);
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
