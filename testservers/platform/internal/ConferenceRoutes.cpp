// Phone conference routes of the stand-in. A conference belongs to its creator; its members
// are entries {name, phone, email, sms} sent as one JSON text; the running conference is
// reached with the conference token of a sign-in. Status: 0 booked, 1 running, 2 finished.
// Type: 0 instant, 1 booked once, 2 repeating on weekdays.
#include "testservers/platform/internal/State.h"

#include <charconv>
#include <set>

namespace platformserver::internal {
namespace {

// ConferenceControls.cpp has its own copies of these three. They are stored in confs.status and
// sent to clients as they are, so a change must be made in both files.
constexpr int64_t kBooked = 0;
constexpr int64_t kRunning = 1;
constexpr int64_t kFinished = 2;

// The members text: a non-empty JSON list of objects each with a dialable "phone".
std::optional<wire::Json> parseMembers(const std::string* text)
{
    // Null means the request had no such field, which counts as invalid just like an empty list.
    if (!text)
        return std::nullopt;
    auto list = wire::Json::parse(*text);
    if (!list || !list->isArray() || list->size() == 0)
        return std::nullopt;
    // One bad entry refuses the whole list, so a caller never stores part of it.
    for (const wire::Json& m : list->items())
        if (!m.isObject() || !isPhone(m["phone"].asString()))
            return std::nullopt;
    return list;
}

// A signed decimal: a repeating conference's time of day before 00:00 UTC is negative.
std::optional<int64_t> parseSigned(const std::string& text)
{
    int64_t n = 0;
    // from_chars stops at the first character that does not fit, so the end is compared too: "12x"
    // is refused. "-3600000" passes and stands for 23:00 UTC on the day before 1 January 1970.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return n;
}

// The weekdays of a repeating conference: a JSON list of whole numbers 1 (Monday) to 7.
bool parseWeekdays(const std::string& text)
{
    auto list = wire::Json::parse(text);
    if (!list || !list->isArray())
        return false;
    // The kind check refuses 1.5 and "1". An empty list passes, and a repeating conference with no
    // weekdays never comes due in repeatingRunDue().
    for (const wire::Json& day : list->items())
        if (day.kind() != wire::Json::Kind::Int || day.asInt() < 1 || day.asInt() > 7)
            return false;
    return true;
}

std::string phoneOf(State& state, int64_t userId)
{
    // An unknown user gives "", so callers that match by phone must rule out the empty text.
    auto u = state.user(userId);
    return u ? u->s("phone") : std::string();
}

// The caller's conference (creator) or one he is a member of (by phone).
std::optional<Row> visibleConf(State& state, int64_t confId, int64_t userId, bool creatorOnly)
{
    // A cancelled conference is hidden here from its creator as well, so routes that go through
    // this lookup treat it as missing.
    auto c = state.db->one("SELECT * FROM confs WHERE conf_id = ?1 AND cancelled = 0", { confId });
    if (!c)
        return std::nullopt;
    if (c->i("creator_id") == userId)
        return c;
    if (creatorOnly)
        return std::nullopt;
    // Membership is not stored by user id: it follows the phone the caller has now, compared with
    // the phones in the members text.
    std::string mine = phoneOf(state, userId);
    auto members = wire::Json::parse(c->s("members"));
    // A caller without a phone must not match an entry that lacks one too. A members text that
    // does not parse gives an empty list and so no match.
    for (const wire::Json& m : members ? members->items() : wire::Json::Array {})
        if (!mine.empty() && m["phone"].asString() == mine)
            return c;
    return std::nullopt;
}

int64_t onlineCount(State& state, int64_t confId)
{
    auto row
        = state.db->one("SELECT COUNT(*) AS n FROM conf_online WHERE conf_id = ?1", { confId });
    return row ? row->i("n") : 0;
}

// A row of the conference list.
wire::Json listItem(State& state, const Row& c)
{
    // An unreadable members text counts as no members. "duration" and "fee" are fixed at 0, and
    // "start_time" is a time of day rather than a date when the type is 2.
    auto members = wire::Json::parse(c.s("members")).value_or(wire::Json::array());
    return wire::Json(wire::Json::Object { { "conf_id", std::to_string(c.i("conf_id")) },
        { "corp_id", std::to_string(c.i("corp_id")) },
        { "creator", phoneOf(state, c.i("creator_id")) }, { "duration", 0 }, { "fee", 0 },
        { "name", c.s("name") }, { "number", (long long)members.size() },
        { "online_number", (long long)onlineCount(state, c.i("conf_id")) },
        { "start_time", (long long)c.i("start_time") }, { "status", (long long)c.i("status") },
        { "type", (long long)c.i("type") } });
}

// The detail of one conference.
wire::Json detail(State& state, const Row& c)
{
    // The creator's account may be gone; name and phone are then sent as "".
    auto creator = state.user(c.i("creator_id"));
    wire::Json members = wire::Json::array();
    // Held in a variable: a range over a temporary's member would outlive the temporary.
    const wire::Json stored = wire::Json::parse(c.s("members")).value_or(wire::Json());
    for (const wire::Json& m : stored.items()) {
        wire::Json entry = m;
        entry.set("number", m["phone"].asString());  // the conversation list reads "number"
        members.push(std::move(entry));
    }
    // A conference saved without weekdays has no list here, and clients get [] in its place.
    auto point = wire::Json::parse(c.s("point"));
    // Starts from the list row, so a field added to listItem() shows up in the detail as well.
    wire::Json o = listItem(state, c);
    o.set("creator_name", creator ? creator->s("name") : std::string());
    o.set("point", point && point->isArray() ? *point : wire::Json::array());
    o.set("length", (long long)c.i("length"));
    o.set("phone", creator ? creator->s("phone") : std::string());
    // Must come before the next line, which moves `members` away and leaves its size unreliable.
    o.set("number", (long long)members.size());
    o.set("members", std::move(members));
    return o;
}

bool confTokenValid(State& state, const Request& r, int64_t confId)
{
    // The query is tried first and the form second, so the token may travel either way.
    const std::string* token = r.query("conference_token");
    if (!token)
        token = r.form("conference_token");
    // The token must belong to this very conference; one from signing in to another does not open
    // it.
    return token
        && state.db->one(
            "SELECT token FROM conf_tokens WHERE token = ?1 AND conf_id = ?2", { *token, confId });
}

// Creates (no id) or changes a conference from the form fields of the screens.
Reply saveConf(State& state, Request& r, std::optional<int64_t> confId)
{
    // Each known field and its column; the column names never come from the request.
    static const std::pair<const char*, const char*> kColumns[]
        = { { "members", "members" }, { "name", "name" }, { "type", "type" },
              { "length", "length" }, { "start_time", "start_time" }, { "point", "point" },
              { "start_date", "start_date" }, { "end_date", "end_date" } };
    // Gives the column for a field name, or null for an unknown one. The name is pasted into the
    // UPDATE below, so it has to be one of the literals above.
    auto column = [&](const std::string& field) -> const char* {
        for (const auto& [name, col] : kColumns)
            if (field == name)
                return col;
        return nullptr;
    };
    // All checks run before the first write, so a refused request leaves neither a new row nor a
    // half-changed one. This one also guarantees that column() is not null in the update loop.
    for (const auto& field : r.formFields)
        if (!column(field.first))
            return Reply::badRequest("Unknown field " + field.first);
    // Only creation needs these two; a change may send any of the fields alone.
    if (!confId && (!r.form("name") || !r.form("members")))
        return Reply::badRequest("name and members are required");
    if (r.form("members") && !parseMembers(r.form("members")))
        return Reply::badRequest("members must be a JSON list of {name, phone, email, sms}");
    for (const char* number : { "type", "length" })
        if (const std::string* v = r.form(number); v && !parseId(*v))
            return Reply::badRequest(std::string(number) + " must be a decimal number");
    if (const std::string* v = r.form("start_time"); v && !parseSigned(*v))
        return Reply::badRequest("start_time must be a signed decimal number");
    for (const char* date : { "start_date", "end_date" })
        if (const std::string* v = r.form(date); v && !parseId(*v))
            return Reply::badRequest(std::string(date) + " must be milliseconds since 1970");
    if (const std::string* v = r.form("point"); v && !parseWeekdays(*v))
        return Reply::badRequest("point must be a JSON list of weekdays 1 (Monday) to 7");
    // Dereferencing is sound because the number check above has already refused a type that does
    // not parse.
    if (const std::string* type = r.form("type"); type && *parseId(*type) > 2)
        return Reply::badRequest("type must be 0, 1 or 2");
    if (const std::string* name = r.form("name"); name && name->empty())
        return Reply::badRequest("name must not be empty");
    if (!confId) {
        state.db->exec("INSERT INTO confs (creator_id, corp_id, name, type, start_time, status) "
                       "VALUES (?1, ?2, '', 0, ?3, ?4)",
            { r.userId, state.currentCorp(r.userId), state.now(), kBooked });
        // Has to follow the INSERT directly, before another insert changes the last id.
        confId = state.db->lastInsertId();
    }
    for (const auto& [field, value] : r.formFields) {
        std::string col = column(field);
        // These are bound as numbers because they are compared as such, for example "start_time"
        // with the clock in runDueConferences(). The dates stay text, which the scheduling code
        // parses again.
        bool numeric = col == "type" || col == "length" || col == "start_time";
        state.db->exec("UPDATE confs SET " + col + " = ?1 WHERE conf_id = ?2",
            { numeric ? Cell(*parseSigned(value)) : Cell(value), *confId });
    }
    // Read back because a change may leave "type" out, and the answer reports the stored one.
    auto c = state.db->one("SELECT * FROM confs WHERE conf_id = ?1", { *confId });
    return Reply::json(wire::Json(wire::Json::Object { { "conf_id", std::to_string(*confId) },
        { "creator", phoneOf(state, r.userId) }, { "type", (long long)c->i("type") } }));
}

// Serves both adding and removing. The right to do either comes from a conference token, not from
// being the creator.
Reply changeMembers(State& state, Request& r, bool add)
{
    int64_t confId = r.id("conf");
    if (!confTokenValid(state, r, confId))
        return Reply::error(403, "invalid_conference_token", "会议令牌无效");
    // A token outlives the call it was issued for, so the conference may since have been cancelled
    // or finished.
    auto c = state.db->one("SELECT * FROM confs WHERE conf_id = ?1 AND cancelled = 0", { confId });
    if (!c || c->i("status") == kFinished)
        return Reply::notFound("会议不存在或已结束");
    // Adding sends the list in the form, removing sends it in the query.
    auto members = parseMembers(add ? r.form("members") : r.query("members"));
    if (!members)
        return Reply::badRequest("members must be a JSON list of {name, phone, email, sms}");
    // Removing only takes the phones off the line. The members text is untouched, so they are
    // listed as offline afterwards and may still pick up again.
    if (!add) {
        for (const wire::Json& m : members->items())
            state.db->exec("DELETE FROM conf_online WHERE conf_id = ?1 AND phone = ?2",
                { confId, m["phone"].asString() });
        return Reply::ok();
    }
    // Adding dials: a new member joins the list and stays offline until he picks up
    // (conferencePickUp); one already listed is dialled again.
    wire::Json stored = wire::Json::parse(c->s("members")).value_or(wire::Json::array());
    // The comparison runs against the growing list, so a phone sent twice in one request is added
    // once. An entry already listed keeps its stored name.
    for (const wire::Json& m : members->items()) {
        bool listed = false;
        for (const wire::Json& old : stored.items())
            listed = listed || old["phone"].asString() == m["phone"].asString();
        if (!listed)
            stored.push(m);
    }
    // Dialling someone also starts a conference that was only booked.
    state.db->exec("UPDATE confs SET members = ?1, status = ?2 WHERE conf_id = ?3",
        { stored.dump(), kRunning, confId });
    return Reply::ok();
}

}  // namespace

void registerConferenceRoutes(Router& router, State& state)
{
    // The handlers keep this pointer, so `state` must outlive `router`.
    State* s = &state;
    // Every read sees booked conferences whose start has come as running.
    auto due = [s](Handler handler) {
        return [s, handler = std::move(handler)](Request& r) {
            // Runs before the handler, so the status it reads is up to date; without it a booking
            // whose time has passed would still show as booked.
            runDueConferences(*s);
            return handler(r);
        };
    };
    router.add("POST", "teleconfs", Auth::Required,
        [s](Request& r) { return saveConf(*s, r, std::nullopt); });
    router.add("POST", "teleconfs/signin/{conf}/{phone}", Auth::Required, due([s](Request& r) {
        auto c = visibleConf(*s, r.id("conf"), r.userId, false);
        if (!c)
            return Reply::notFound("会议不存在");
        // Being a member is not enough: the number in the path must be the caller's own.
        if (r.param("phone") != phoneOf(*s, r.userId))
            return Reply::forbidden("只能用自己的号码签到");
        if (c->i("status") == kFinished)
            return Reply::error(400, "conference_finished", "会议已结束");
        // Each sign-in adds a fresh token tied to this conference and user; confTokenValid() later
        // looks it up together with the conference id.
        std::string token = State::randomHex(16);
        s->db->exec(
            "INSERT INTO conf_tokens VALUES (?1, ?2, ?3)", { token, c->i("conf_id"), r.userId });
        // Signing in to a conference of the instant kind starts it.
        if (c->i("type") == 0)
            s->db->exec(
                "UPDATE confs SET status = ?1 WHERE conf_id = ?2", { kRunning, c->i("conf_id") });
        return Reply::json(wire::Json(wire::Json::Object { { "conferenceToken", token } }));
    }));
    router.add("PUT", "teleconfs/{conf}", Auth::Required, [s](Request& r) {
        // With creatorOnly set, a plain member gets the same answer as for a conference that does
        // not exist.
        if (!visibleConf(*s, r.id("conf"), r.userId, true))
            return Reply::notFound("会议不存在");
        if (r.formFields.empty())
            return Reply::badRequest("Nothing to change");
        return saveConf(*s, r, r.id("conf"));
    });
    router.add("DELETE", "teleconfs/{conf}", Auth::Required, [s](Request& r) {
        if (!visibleConf(*s, r.id("conf"), r.userId, true))
            return Reply::notFound("会议不存在");
        // The row stays and is only marked; visibleConf() and the scheduling queries leave marked
        // rows out.
        s->db->exec("UPDATE confs SET cancelled = 1 WHERE conf_id = ?1", { r.id("conf") });
        return Reply::ok();
    });
    router.add("GET", "teleconfs/list/{phone}", Auth::Required, due([s](Request& r) {
        if (r.param("phone") != phoneOf(*s, r.userId))
            return Reply::forbidden("只能查看自己的会议");
        wire::Json out = wire::Json::array();
        // Only ids are fetched, since membership sits inside the members JSON. visibleConf() loads
        // each row and decides, and the newest start comes first.
        for (const Row& c : s->db->query("SELECT conf_id FROM confs WHERE cancelled = 0 ORDER BY "
                                         "start_time DESC, conf_id DESC"))
            if (auto visible = visibleConf(*s, c.i("conf_id"), r.userId, false))
                out.push(listItem(*s, *visible));
        return Reply::json(out);
    }));
    router.add("GET", "teleconfs/{conf}", Auth::Required, due([s](Request& r) {
        auto c = visibleConf(*s, r.id("conf"), r.userId, false);
        if (!c)
            return Reply::notFound("会议不存在");
        return Reply::json(detail(*s, *c));
    }));
    router.add("GET", "teleconfs/online/{conf}", Auth::Required, due([s](Request& r) {
        int64_t confId = r.id("conf");
        if (!confTokenValid(*s, r, confId))
            return Reply::error(403, "invalid_conference_token", "会议令牌无效");
        // Read without the "cancelled" filter, so a token holder still gets an answer after a
        // cancellation. With no row at all, the answer is an empty creator, no members and status
        // 2.
        auto c = s->db->one("SELECT * FROM confs WHERE conf_id = ?1", { confId });
        std::set<std::string> online;
        for (const Row& m :
            s->db->query("SELECT phone FROM conf_online WHERE conf_id = ?1", { confId }))
            online.insert(m.s("phone"));
        wire::Json members = wire::Json::array();
        const wire::Json stored
            = wire::Json::parse(c ? c->s("members") : std::string("[]")).value_or(wire::Json());
        // Goes by the stored list and its order: a phone that is online but not listed does not
        // appear.
        for (const wire::Json& m : stored.items())
            members.push(wire::Json(wire::Json::Object { { "phone", m["phone"].asString() },
                { "name", m["name"].asString() },
                { "type", online.count(m["phone"].asString()) ? "online" : "offline" } }));
        return Reply::json(
            wire::Json(wire::Json::Object { { "creator", c ? phoneOf(*s, c->i("creator_id")) : "" },
                { "status", c ? (long long)c->i("status") : (long long)kFinished },
                { "members", std::move(members) } }));
    }));
    router.add("DELETE", "teleconfs/online/{conf}", Auth::Required, [s](Request& r) {
        int64_t confId = r.id("conf");
        if (!confTokenValid(*s, r, confId))
            return Reply::error(403, "invalid_conference_token", "会议令牌无效");
        // Two conditions apply: a token for this conference and being its creator. A member
        // holding a token may change the members but not end the call.
        auto c = visibleConf(*s, confId, r.userId, true);
        if (!c)
            return Reply::forbidden("只有主持人可以结束会议");
        // An instant or once-booked conference is finished by this; a repeating one goes back to
        // booked and waits for its next weekday.
        endConferenceRun(*s, *c);
        return Reply::ok();
    });
    router.add("POST", "teleconfs/{conf}/members", Auth::Required,
        [s](Request& r) { return changeMembers(*s, r, true); });
    router.add("DELETE", "teleconfs/{conf}/members", Auth::Required,
        [s](Request& r) { return changeMembers(*s, r, false); });
    router.add("POST", "teleconfs/{vp}/display/{display}/callee/{called}", Auth::Required,
        [s](Request& r) {
            if (!isPhone(r.param("display")) || !isPhone(r.param("called")))
                return Reply::badRequest("display and callee must be phone numbers");
            // A caller may show only the number of his own account, so he cannot call under
            // someone else's.
            if (r.param("display") != phoneOf(*s, r.userId))
                return Reply::forbidden("只能显示自己的号码");
            // The route places no call itself: it records the request, and the new row's id is
            // returned as "call_id".
            s->db->exec("INSERT INTO calls (user_id, packet, display, callee, time) VALUES "
                        "(?1, ?2, ?3, ?4, ?5)",
                { r.userId, r.param("vp"), r.param("display"), r.param("called"), s->now() });
            return Reply::json(wire::Json(
                wire::Json::Object { { "call_id", std::to_string(s->db->lastInsertId()) } }));
        });
}

}  // namespace platformserver::internal
