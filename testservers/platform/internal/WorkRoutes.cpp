// Business card, IM group, urgent letter and phone conference routes of the stand-in.
// Cards and sign-ins are the caller's own only; conferences belong to their creator, and the
// running conference is reached with the conference token of the sign-in.
#include "testservers/platform/internal/State.h"

#include <algorithm>

namespace platformserver::internal {
namespace {

bool isSelf(const Request& r)
{
    return r.id("uid") == r.userId;
}

wire::Json confObject(const Row& c, const std::string& creatorPhone)
{
    auto members = wire::Json::parse(c.s("members"));
    return wire::Json(wire::Json::Object { { "conf_id", std::to_string(c.i("conf_id")) },
        { "creator", creatorPhone }, { "type", (long long)c.i("type") }, { "name", c.s("name") },
        { "length", c.s("length") }, { "start_time", c.s("start_time") },
        { "week_days", c.s("week_days") }, { "dates", c.s("dates") },
        { "members", members ? *members : wire::Json::array() } });
}

std::optional<wire::Json> parseList(const std::string* text)
{
    if (!text)
        return std::nullopt;
    auto list = wire::Json::parse(*text);
    if (!list || !list->isArray())
        return std::nullopt;
    return list;
}

// The caller's conference (creator) or one he is invited to (member phone).
std::optional<Row> visibleConf(State& state, int64_t confId, int64_t userId, bool creatorOnly)
{
    auto c = state.db->one("SELECT * FROM confs WHERE conf_id = ?1 AND cancelled = 0", { confId });
    if (!c)
        return std::nullopt;
    if (c->i("creator_id") == userId)
        return c;
    if (creatorOnly)
        return std::nullopt;
    auto me = state.user(userId);
    auto members = wire::Json::parse(c->s("members"));
    for (const wire::Json& m : members ? members->items() : wire::Json::Array {})
        if (me && (m.isString() ? m.asString() : std::to_string(m.asInt())) == me->s("phone"))
            return c;
    return std::nullopt;
}

std::string phoneOf(State& state, int64_t userId)
{
    auto u = state.user(userId);
    return u ? u->s("phone") : std::string();
}

bool confTokenValid(State& state, const Request& r, int64_t confId)
{
    const std::string* token = r.query("conference_token");
    if (!token)
        token = r.form("conference_token");
    return token
        && state.db->one(
            "SELECT token FROM conf_tokens WHERE token = ?1 AND conf_id = ?2", { *token, confId });
}

Reply saveConf(State& state, Request& r, std::optional<int64_t> confId)
{
    static const char* kFields[]
        = { "members", "name", "type", "length", "start_time", "week_days", "dates" };
    // The field's name is a known column's name, or the call is refused.
    auto column = [&](const std::string& name) -> const char* {
        for (const char* f : kFields)
            if (name == f)
                return f;
        return nullptr;
    };
    for (const auto& field : r.formFields)
        if (!column(field.first))
            return Reply::badRequest("Unknown field " + field.first);
    if (!confId && (!r.form("name") || !r.form("members")))
        return Reply::badRequest("name and members are required");
    if (r.form("members") && !parseList(r.form("members")))
        return Reply::badRequest("members must be a JSON list of phone numbers");
    if (const std::string* type = r.form("type"); type && !parseId(*type))
        return Reply::badRequest("type must be a number");
    if (const std::string* name = r.form("name"); name && name->empty())
        return Reply::badRequest("name must not be empty");
    if (!confId) {
        state.db->exec(
            "INSERT INTO confs (creator_id, name, type) VALUES (?1, '', 0)", { r.userId });
        confId = state.db->lastInsertId();
    }
    for (const auto& [k, v] : r.formFields) {
        // Column names come from the fixed list above, never from the request.
        std::string name = column(k);
        if (name == "type")
            state.db->exec(
                "UPDATE confs SET type = ?1 WHERE conf_id = ?2", { *parseId(v), *confId });
        else
            state.db->exec(
                "UPDATE confs SET " + name + " = ?1 WHERE conf_id = ?2", { v, *confId });
    }
    auto c = state.db->one("SELECT * FROM confs WHERE conf_id = ?1", { *confId });
    return Reply::json(confObject(*c, phoneOf(state, r.userId)));
}

void registerCards(Router& router, State* s)
{
    router.add(
        "POST", "bizCard/{uid}/upload", Auth::Required,
        [s](Request& r) {
            if (!isSelf(r))
                return Reply::forbidden("只能上传自己的名片");
            if (r.files.size() != 1 || r.files.front().name != "file"
                || r.files.front().content.empty())
                return Reply::badRequest("Exactly one non-empty file part named file expected");
            auto u = s->user(r.userId);
            // No recognition here: the "recognised" fields are the uploader's own.
            wire::Json info = wire::Json::object();
            info.set("name", u->s("name"));
            info.set("phone", u->s("phone"));
            info.set("email", u->s("email"));
            info.set("company", "");
            info.set("position", "");
            info.set("image_size", (long long)r.files.front().content.size());
            return Reply::json(wire::Json(wire::Json::Object { { "info", std::move(info) } }));
        },
        Body::Multipart);
    router.add("POST", "bizCard/{uid}/confirm", Auth::Required, [s](Request& r) {
        if (!isSelf(r))
            return Reply::forbidden("只能修改自己的名片");
        if (r.formFields.empty() || !r.form("name") || !r.form("phone"))
            return Reply::badRequest("name and phone are required");
        wire::Json fields = wire::Json::object();
        for (const auto& [k, v] : r.formFields)
            fields.set(k, v);
        s->db->exec("INSERT INTO cards (user_id, fields, confirmed) VALUES (?1, ?2, 1)",
            { r.userId, fields.dump() });
        return Reply::json(wire::Json(
            wire::Json::Object { { "card_id", std::to_string(s->db->lastInsertId()) } }));
    });
    router.add("PUT", "bizCard/{uid}/update", Auth::Required, [s](Request& r) {
        if (!isSelf(r))
            return Reply::forbidden("只能修改自己的名片");
        const std::string* id = r.form("card_id");
        auto card = id && parseId(*id)
            ? s->db->one("SELECT * FROM cards WHERE card_id = ?1 AND user_id = ?2",
                { *parseId(*id), r.userId })
            : std::nullopt;
        if (!card)
            return Reply::notFound("名片不存在");
        auto fields = wire::Json::parse(card->s("fields")).value_or(wire::Json::object());
        for (const auto& [k, v] : r.formFields)
            fields.set(k, v);
        s->db->exec("UPDATE cards SET fields = ?1 WHERE card_id = ?2",
            { fields.dump(), card->i("card_id") });
        return Reply::ok();
    });
    router.add("DELETE", "bizCard/{uid}/delete", Auth::Required, [s](Request& r) {
        if (!isSelf(r))
            return Reply::forbidden("只能删除自己的名片");
        const std::string* phone = r.query("phone");
        if (!phone || phone->empty())
            return Reply::badRequest("phone is required");
        int removed = 0;
        for (const Row& c : s->db->query("SELECT * FROM cards WHERE user_id = ?1", { r.userId })) {
            auto fields = wire::Json::parse(c.s("fields"));
            if (fields && (*fields)["phone"].asString() == *phone) {
                s->db->exec("DELETE FROM cards WHERE card_id = ?1", { c.i("card_id") });
                ++removed;
            }
        }
        if (!removed)
            return Reply::notFound("名片不存在");
        return Reply::ok();
    });
    router.add("GET", "bizCard/{uid}/all", Auth::Required, [s](Request& r) {
        if (!isSelf(r))
            return Reply::forbidden("只能查看自己的名片");
        wire::Json cards = wire::Json::array();
        for (const Row& c :
            s->db->query("SELECT * FROM cards WHERE user_id = ?1 ORDER BY card_id", { r.userId })) {
            auto fields = wire::Json::parse(c.s("fields")).value_or(wire::Json::object());
            fields.set("card_id", std::to_string(c.i("card_id")));
            cards.push(std::move(fields));
        }
        return Reply::json(wire::Json(wire::Json::Object { { "bizCard", std::move(cards) } }));
    });
}

void registerGroupsAndLetters(Router& router, State* s)
{
    router.add("GET", "user/groups", Auth::Required, [s](Request& r) {
        wire::Json out = wire::Json::array();
        for (const Row& g :
            s->db->query("SELECT group_id FROM user_groups WHERE user_id = ?1 ORDER "
                         "BY rowid",
                { r.userId }))
            out.push(g.s("group_id"));
        return Reply::json(out);
    });
    router.add("POST", "groups/{gid}", Auth::Required, [s](Request& r) {
        if (r.param("gid").size() > 256)
            return Reply::badRequest("group id too long");
        s->db->exec(
            "INSERT OR IGNORE INTO user_groups VALUES (?1, ?2)", { r.userId, r.param("gid") });
        return Reply::ok();
    });
    router.add("DELETE", "groups/{gid}", Auth::Required, [s](Request& r) {
        s->db->exec("DELETE FROM user_groups WHERE user_id = ?1 AND group_id = ?2",
            { r.userId, r.param("gid") });
        if (s->db->changes() == 0)
            return Reply::notFound("群不存在");
        return Reply::ok();
    });
    router.add("POST", "corps/{corp}/msgs/jimao", Auth::Required, [s](Request& r) {
        int64_t corpId = r.id("corp");
        if (!s->isMember(corpId, r.userId))
            return Reply::forbidden("不是该企业成员");
        auto members = parseList(r.form("members"));
        const std::string* content = r.form("content");
        const std::string* module = r.form("module");
        if (!members || members->size() == 0)
            return Reply::badRequest("members must be a non-empty JSON list of ids");
        if (!content || !wire::Json::parse(*content) || !module)
            return Reply::badRequest("content (JSON text) and module are required");
        int64_t now = s->now();
        auto sent
            = s->db->one("SELECT COUNT(*) AS n FROM letters WHERE sender_id = ?1 AND day = ?2",
                { r.userId, dayOf(now) });
        if (sent && sent->i("n") >= s->options.urgentLettersPerDay)
            return Reply::error(400, "jimao_daily_limit", "今日急件数量已达上限");
        std::string jid = "jimao-" + State::randomHex(8);
        s->db->exec("INSERT INTO letters VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
            { jid, corpId, r.userId, members->dump(), *content, *module, now, dayOf(now) });
        return Reply::json(
            wire::Json(wire::Json::Object { { "jid", jid }, { "create_time", (long long)now } }));
    });
    router.add("GET", "msgs/jimao/{jid}", Auth::Required, [s](Request& r) {
        const std::string* action = r.query("action");
        if (!action || (*action != "read" && *action != "read_later"))
            return Reply::badRequest("action must be read or read_later");
        auto letter = s->db->one("SELECT * FROM letters WHERE jid = ?1", { r.param("jid") });
        if (!letter)
            return Reply::notFound("急件不存在");
        bool allowed = letter->i("sender_id") == r.userId;
        if (auto members = wire::Json::parse(letter->s("members")))
            for (const wire::Json& m : members->items())
                allowed = allowed || m.asInt() == r.userId;
        if (!allowed)
            return Reply::forbidden("不是急件的收件人");
        s->db->exec("INSERT OR REPLACE INTO letter_reads VALUES (?1, ?2, ?3, ?4)",
            { r.param("jid"), r.userId, *action, s->now() });
        return Reply::ok();
    });
}

void registerConferences(Router& router, State* s)
{
    router.add("POST", "teleconfs", Auth::Required,
        [s](Request& r) { return saveConf(*s, r, std::nullopt); });
    router.add("POST", "teleconfs/signin/{conf}/{phone}", Auth::Required, [s](Request& r) {
        auto c = visibleConf(*s, r.id("conf"), r.userId, false);
        if (!c)
            return Reply::notFound("会议不存在");
        if (r.param("phone") != phoneOf(*s, r.userId))
            return Reply::forbidden("只能用自己的号码签到");
        std::string token = State::randomHex(16);
        s->db->exec(
            "INSERT INTO conf_tokens VALUES (?1, ?2, ?3)", { token, c->i("conf_id"), r.userId });
        return Reply::json(wire::Json(wire::Json::Object { { "conferenceToken", token } }));
    });
    router.add("PUT", "teleconfs/{conf}", Auth::Required, [s](Request& r) {
        if (!visibleConf(*s, r.id("conf"), r.userId, true))
            return Reply::notFound("会议不存在");
        if (r.formFields.empty())
            return Reply::badRequest("Nothing to change");
        return saveConf(*s, r, r.id("conf"));
    });
    router.add("DELETE", "teleconfs/{conf}", Auth::Required, [s](Request& r) {
        if (!visibleConf(*s, r.id("conf"), r.userId, true))
            return Reply::notFound("会议不存在");
        s->db->exec("UPDATE confs SET cancelled = 1 WHERE conf_id = ?1", { r.id("conf") });
        return Reply::ok();
    });
    router.add("GET", "teleconfs/list/{phone}", Auth::Required, [s](Request& r) {
        std::string mine = phoneOf(*s, r.userId);
        if (r.param("phone") != mine)
            return Reply::forbidden("只能查看自己的会议");
        wire::Json out = wire::Json::array();
        for (const Row& c :
            s->db->query("SELECT conf_id FROM confs WHERE cancelled = 0 ORDER BY conf_id"))
            if (auto visible = visibleConf(*s, c.i("conf_id"), r.userId, false))
                out.push(confObject(*visible, phoneOf(*s, visible->i("creator_id"))));
        return Reply::json(out);
    });
    router.add("GET", "teleconfs/{conf}", Auth::Required, [s](Request& r) {
        auto c = visibleConf(*s, r.id("conf"), r.userId, false);
        if (!c)
            return Reply::notFound("会议不存在");
        return Reply::json(confObject(*c, phoneOf(*s, c->i("creator_id"))));
    });
    router.add("GET", "teleconfs/online/{conf}", Auth::Required, [s](Request& r) {
        int64_t confId = r.id("conf");
        if (!confTokenValid(*s, r, confId))
            return Reply::error(403, "invalid_conference_token", "会议令牌无效");
        auto c = s->db->one("SELECT * FROM confs WHERE conf_id = ?1", { confId });
        wire::Json members = wire::Json::array();
        for (const Row& m : s->db->query(
                 "SELECT phone FROM conf_online WHERE conf_id = ?1 ORDER BY phone", { confId }))
            members.push(wire::Json(
                wire::Json::Object { { "phone", m.s("phone") }, { "state", "online" } }));
        return Reply::json(wire::Json(wire::Json::Object { { "conf_id", std::to_string(confId) },
            { "online", c && !c->i("ended") }, { "members", std::move(members) } }));
    });
    router.add("DELETE", "teleconfs/online/{conf}", Auth::Required, [s](Request& r) {
        int64_t confId = r.id("conf");
        if (!confTokenValid(*s, r, confId))
            return Reply::error(403, "invalid_conference_token", "会议令牌无效");
        if (!visibleConf(*s, confId, r.userId, true))
            return Reply::forbidden("只有主持人可以结束会议");
        s->db->exec("UPDATE confs SET ended = 1 WHERE conf_id = ?1", { confId });
        s->db->exec("DELETE FROM conf_online WHERE conf_id = ?1", { confId });
        return Reply::ok();
    });
    auto members = [s](Request& r, bool add) {
        int64_t confId = r.id("conf");
        if (!confTokenValid(*s, r, confId))
            return Reply::error(403, "invalid_conference_token", "会议令牌无效");
        const std::string* text = add ? r.form("members") : r.query("members");
        auto list = parseList(text);
        if (!list || list->size() == 0)
            return Reply::badRequest("members must be a non-empty JSON list");
        for (const wire::Json& m : list->items()) {
            std::string phone = m.isString() ? m.asString() : std::to_string(m.asInt());
            if (!isPhone(phone))
                return Reply::badRequest("members must be phone numbers");
            if (add)
                s->db->exec("INSERT OR IGNORE INTO conf_online VALUES (?1, ?2)", { confId, phone });
            else
                s->db->exec(
                    "DELETE FROM conf_online WHERE conf_id = ?1 AND phone = ?2", { confId, phone });
        }
        return Reply::ok();
    };
    router.add("POST", "teleconfs/{conf}/members", Auth::Required,
        [members](Request& r) { return members(r, true); });
    router.add("DELETE", "teleconfs/{conf}/members", Auth::Required,
        [members](Request& r) { return members(r, false); });
    router.add("POST", "teleconfs/{vp}/display/{display}/callee/{called}", Auth::Required,
        [s](Request& r) {
            if (!isPhone(r.param("display")) || !isPhone(r.param("called")))
                return Reply::badRequest("display and callee must be phone numbers");
            if (r.param("display") != phoneOf(*s, r.userId))
                return Reply::forbidden("只能显示自己的号码");
            s->db->exec("INSERT INTO calls (user_id, packet, display, callee, time) VALUES "
                        "(?1, ?2, ?3, ?4, ?5)",
                { r.userId, r.param("vp"), r.param("display"), r.param("called"), s->now() });
            return Reply::json(wire::Json(
                wire::Json::Object { { "call_id", std::to_string(s->db->lastInsertId()) } }));
        });
}

} // namespace

void registerWorkRoutes(Router& router, State& state)
{
    registerCards(router, &state);
    registerGroupsAndLetters(router, &state);
    registerConferences(router, &state);
}

} // namespace platformserver::internal
