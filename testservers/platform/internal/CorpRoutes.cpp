// Corp routes of the stand-in: the address-book match, creating, joining, entering, reading,
// renaming, dissolving and leaving corps, member lists by state and member actions (invite,
// apply, approve, deny, rename, remove). Administrators alone approve, deny, rename, remove
// and dissolve. Applications, approvals, renames, removals, leaving and dissolution queue the
// IM notices of Notices.cpp.
#include "testservers/platform/internal/ApprovalPages.h"
#include "testservers/platform/internal/State.h"

#include <algorithm>
#include <set>

namespace platformserver::internal {
namespace {

// Corp names are limited as the client cuts them: 50 UTF-16 units (a character beyond the
// basic plane counts two).
constexpr std::size_t kMaxCorpNameUnits = 50;

// Shared by creating and renaming, so both apply one limit. A missing field and an empty one are
// refused alike.
bool isAcceptableCorpName(const std::string* name)
{
    if (!name || name->empty())
        return false;
    std::size_t units = 0;
    // The bytes must be unsigned: as signed char, a lead byte such as 0xF0 would be negative and
    // the comparison below would never hold.
    for (unsigned char c : *name) {
        if ((c & 0xC0) == 0x80)
            continue;  // a continuation byte adds nothing of its own
        // Only lead bytes reach this line. One of 0xF0 or above starts a four-byte character,
        // which takes a surrogate pair in UTF-16. Two ASCII letters, one Chinese character and one
        // emoji give 1 + 1 + 1 + 2 = 5 units from 9 bytes.
        units += c >= 0xF0 ? 2 : 1;
    }
    return units <= kMaxCorpNameUnits;
}

// The state comes from the caller because the row holds user columns only. Admin rights are looked
// up per person for this corp, as the same user may be an administrator in one corp and not in
// another.
wire::Json memberObject(State& state, int64_t corpId, const Row& u, int64_t memberState)
{
    int64_t userId = u.i("user_id");
    wire::Json o = state.schema.object("JTContacter",
        { { "contacterID", std::to_string(userId) }, { "isAdmin", state.isAdmin(corpId, userId) },
            { "email", u.s("email") }, { "name", u.s("name") }, { "phone", u.s("phone") },
            { "pinYin", u.s("pinyin") },
            { "avatarUpdateTime", (long long)u.i("avatar_update_time") },
            { "signature", u.s("signature") } });
    o.set("user_state", (long long)memberState);
    return o;
}

// Makes `userId` an active member in the corp's root department.
void activate(State& state, int64_t corpId, int64_t userId)
{
    auto c = state.corp(corpId);
    // One statement covers a newcomer and a returning member. For the latter it also turns
    // action_type back to 1, and the fresh stamp makes the next changes download list the person.
    state.db->exec(
        "INSERT INTO members (corp_id, user_id, state, modified) VALUES (?1, ?2, ?3, ?4) "
        "ON CONFLICT (corp_id, user_id) DO UPDATE SET state = ?3, action_type = 1, "
        "modified = ?4",
        { corpId, userId, kStateActive, state.nextStamp() });
    // Someone already in the root department keeps that row and its priority or position. After
    // removeMember no department rows are left, so a returning member starts in the root alone.
    state.db->exec("INSERT OR IGNORE INTO dept_members (corp_id, user_id, dept_id) VALUES "
                   "(?1, ?2, ?3)",
        { corpId, userId, c ? c->i("root_dept_id") : 0 });
}

// Records an application; the contact entry (and its change stamp) stays as it was.
void apply(State& state, int64_t corpId, int64_t userId)
{
    // A new row gets modified 0, so it cannot raise the corp's stamp or be newer than a client's.
    // On conflict only the state changes, which leaves a removed person's action_type 2 and stamp
    // in place for clients that have yet to hear of the removal.
    state.db->exec("INSERT INTO members (corp_id, user_id, state, action_type, modified) VALUES "
                   "(?1, ?2, ?3, 2, 0) ON CONFLICT (corp_id, user_id) DO UPDATE SET state = ?3",
        { corpId, userId, kStateApplied });
}

// Keeps the members row in the gone state instead of deleting it, because a changes download can
// report a removal only from a row that still exists. Admin rights are cleared so that a later
// activate does not bring them back.
void removeMember(State& state, int64_t corpId, int64_t userId)
{
    state.db->exec(
        "UPDATE members SET state = ?1, is_admin = 0 WHERE corp_id = ?2 AND user_id = ?3",
        { kStateGone, corpId, userId });
    state.db->exec(
        "DELETE FROM dept_members WHERE corp_id = ?1 AND user_id = ?2", { corpId, userId });
    // The 2 is the removed mark that corpStamp and contactList look for.
    state.touchMember(corpId, userId, 2);
}

// "[13800000001,13800000002]": bare numbers, no quotes or blanks; "[]" is allowed.
std::optional<std::vector<std::string>> parsePhoneList(const std::string& text)
{
    if (text.size() < 2 || text.front() != '[' || text.back() != ']')
        return std::nullopt;
    std::vector<std::string> out;
    std::string inner = text.substr(1, text.size() - 2);
    // Must return before the loop, which runs at least once and would test the empty text as a
    // phone.
    if (inner.empty())
        return out;
    size_t start = 0;
    // With <= a trailing comma leaves one more, empty item that goes through isPhone; with < it
    // would be passed over silently.
    while (start <= inner.size()) {
        size_t end = inner.find(',', start);
        if (end == std::string::npos)
            end = inner.size();
        std::string phone = inner.substr(start, end - start);
        if (!isPhone(phone))
            return std::nullopt;
        out.push_back(phone);
        start = end + 1;
    }
    return out;
}

// Matches the caller's address book against every corp in service and answers with those where at
// least one of the phones belongs to an active member.
Reply grouping(State& state, Request& r)
{
    const std::string* phones = r.form("phones");
    const std::string* mine = r.form("my_phone");
    if (!phones || !mine)
        return Reply::badRequest("Missing phones or my_phone");
    auto list = parsePhoneList(*phones);
    if (!list)
        return Reply::badRequest("phones must be [n,n,...] with bare numbers");
    // A set, so a phone sent twice has no effect. The count below is of members found: for phones
    // A, A and B, where only A is a member, it is 1.
    std::set<std::string> wanted(list->begin(), list->end());
    wire::Json out = wire::Json::array();
    for (const Row& c :
        state.db->query("SELECT * FROM corps WHERE dissolved = 0 ORDER BY corp_id")) {
        int64_t corpId = c.i("corp_id");
        int64_t count = 0;
        for (const Row& m : state.db->query("SELECT u.phone FROM members m JOIN users u ON "
                                            "u.user_id = m.user_id WHERE m.corp_id = ?1 AND "
                                            "m.state = ?2",
                 { corpId, kStateActive }))
            count += wanted.count(m.s("phone")) ? 1 : 0;
        if (count == 0)
            continue;
        // userState is the caller's own state in that corp, not that of the people matched.
        out.push(state.schema.object("JTRecommendCorpInfo",
            { { "corpName", c.s("name") }, { "corpID", std::to_string(corpId) },
                { "count", (long long)count },
                { "userState", (long long)state.memberState(corpId, r.userId) } }));
    }
    return Reply::json(out);
}

// The corp and its root department refer to each other, so the corp is inserted first, then the
// department with the corp's id, and then the corp is updated with the department's id. The caller
// becomes its first member and administrator.
Reply createCorp(State& state, Request& r)
{
    const std::string* name = r.form("corp_name");
    if (!isAcceptableCorpName(name))
        return Reply::badRequest("corp_name must be 1 to 50 UTF-16 units");
    // The code is optional: a missing one is stored as empty text, but one sent empty is refused.
    const std::string* code = r.form("code");
    if (code && code->empty())
        return Reply::badRequest("code must not be sent empty");
    int64_t stamp = state.nextStamp();
    state.db->exec("INSERT INTO corps (name, register_code, switches) VALUES (?1, ?2, '1111')",
        { *name, code ? *code : std::string() });
    // Must be read before the next insert, which replaces the last id with the department's.
    int64_t corpId = state.db->lastInsertId();
    state.db->exec(
        "INSERT INTO depts (corp_id, belong_dept_id, name, modified) VALUES (?1, 0, ?2, ?3)",
        { corpId, *name, stamp });
    state.db->exec("UPDATE corps SET root_dept_id = ?1 WHERE corp_id = ?2",
        { state.db->lastInsertId(), corpId });
    // Has to follow the update above, since activate reads root_dept_id from the corp to place the
    // member.
    activate(state, corpId, r.userId);
    // activate does not set is_admin, so the right is given separately, once the row exists.
    state.db->exec("UPDATE members SET is_admin = 1 WHERE corp_id = ?1 AND user_id = ?2",
        { corpId, r.userId });
    return Reply::json(state.corpObject(*state.corp(corpId), r.userId));
}

// Works in stages: check the action and the caller's rights, turn each person into a user id,
// check each id against the action, then write. An invitation makes the person an active member at
// once, with no approval step.
Reply memberAction(State& state, Request& r, int64_t corpId)
{
    const std::string* usersText = r.form("users");
    const std::string* action = r.form("action");
    if (!usersText || !action)
        return Reply::badRequest("Missing users or action");
    if (*action != "invite" && *action != "apply" && *action != "approve" && *action != "deny")
        return Reply::badRequest("action must be invite, apply, approve or deny");
    // Rights first, so a refused call changes nothing (inviting by phone creates users).
    if (*action == "invite" && !state.isMember(corpId, r.userId))
        return Reply::forbidden("只有企业成员可以邀请");
    // Applying has no rights check here because applicants are not members yet; the later check
    // limits them to applying for themselves.
    if ((*action == "approve" || *action == "deny") && !state.isAdmin(corpId, r.userId))
        return Reply::forbidden("只有管理员可以审批");
    auto users = wire::Json::parse(*usersText);
    if (!users || !users->isArray() || users->size() == 0)
        return Reply::badRequest("users must be a JSON list of people");
    // Each person is named by user_id alone, or by name and phone together.
    std::vector<int64_t> ids;
    for (const wire::Json& p : users->items()) {
        if (!p.isObject())
            return Reply::badRequest("users must hold objects");
        // The size test refuses an entry that carries any other key beside user_id, so an id can
        // never contradict a name or phone.
        if (const wire::Json* id = p.find("user_id")) {
            if (p.size() != 1 || !state.user(id->asInt()))
                return Reply::badRequest("user_id must stand alone and name a user");
            ids.push_back(id->asInt());
            continue;
        }
        const std::string& name = p["name"].asString();
        const std::string& phone = p["phone"].asString();
        if (p.size() != 2 || name.empty() || !isPhone(phone))
            return Reply::badRequest("a person needs user_id, or name and phone");
        // The phone alone identifies the person. If it is known, the stored name stays and the one
        // sent is ignored.
        auto u = state.userByPhone(phone);
        if (!u) {
            // Only an invitation may create a user; for the other actions an unknown phone cannot
            // have an application and ends in 404.
            if (*action != "invite")
                return Reply::notFound("用户不存在");
            state.db->exec("INSERT INTO users (phone, name) VALUES (?1, ?2)", { phone, name });
            ids.push_back(state.db->lastInsertId());
        } else {
            ids.push_back(u->i("user_id"));
        }
    }
    // Check every person before changing anyone, so a refused list changes nothing.
    for (int64_t userId : ids) {
        // Invitations pass without a check on the current state, as an already active person is
        // simply left alone further down.
        int64_t current = state.memberState(corpId, userId);
        if (*action == "apply" && userId != r.userId)
            return Reply::forbidden("只能为自己申请");
        if (*action == "apply" && current == kStateActive)
            return Reply::error(400, "already_member", "已经是企业成员");
        if ((*action == "approve" || *action == "deny") && current != kStateApplied)
            return Reply::error(400, "not_applied", "该用户没有申请加入");
    }
    wire::Json result = wire::Json::array();
    for (int64_t userId : ids) {
        if (*action == "invite" || *action == "approve") {
            // The state is read again here, not taken from the checks above, so a person listed
            // twice is activated once. Someone already active keeps their stamp and is not sent
            // out as changed.
            if (state.memberState(corpId, userId) != kStateActive)
                activate(state, corpId, userId);
        } else if (*action == "apply") {
            apply(state, corpId, userId);
            noticeApplication(state, corpId, userId);
        } else {
            // Only the state is written. The change stamp stays as it was, so a refusal does not
            // show up in contact downloads.
            state.db->exec("UPDATE members SET state = ?1 WHERE corp_id = ?2 AND user_id = ?3",
                { kStateDenied, corpId, userId });
        }
        // Reads the state back after the write, so the answer shows what is stored, including for
        // people whose row did not change.
        result.push(wire::Json(wire::Json::Object { { "user_id", std::to_string(userId) },
            { "user_state", (long long)state.memberState(corpId, userId) } }));
    }
    // Queued once for the whole list, after the last person has been activated.
    if (*action == "approve")
        noticeContactsChanged(state, corpId, r.userId);
    return Reply::json(wire::Json(wire::Json::Object { { "users", std::move(result) } }));
}

// Makes a corp the user's current one and returns what the client needs to show it. The stored
// choice matters later: renaming people through PUT users acts on the current corp.
Reply loginCorp(State& state, Request& r)
{
    const std::string* text = r.form("corp_id");
    auto corpId = text ? parseId(*text) : std::nullopt;
    if (!corpId)
        return Reply::badRequest("Missing or bad corp_id");
    if (auto refusal = refuseNonMember(state, *corpId, r.userId))
        return *refusal;
    auto c = state.corp(*corpId);
    // No corp entered before (or none since leaving the last): the answer says -1.
    auto before = state.user(r.userId);
    // Relies on the row fetched before the update below; read afterwards, current_corp would
    // already hold the new corp and an entry would never count as the first.
    const bool firstEntry = !before || before->i("current_corp") == 0;
    state.db->exec("UPDATE users SET current_corp = ?1 WHERE user_id = ?2", { *corpId, r.userId });
    auto more = wire::Json::parse(withBaseAddress(state, c->s("more")));
    wire::Json config = wire::Json::object();
    config.set("switches", c->s("switches"));
    // Text that does not parse becomes an empty object, so the client finds an object here in
    // either case.
    config.set("more", more ? *more : wire::Json::object());
    wire::Json body = wire::Json::object();
    body.set("corp_id", std::to_string(*corpId));
    body.set("corp_name", c->s("name"));
    body.set("slogan", c->s("slogan"));
    body.set("transitLogo", c->s("transit_logo"));
    // The corp entered last is now this one; the next launch enters it again.
    body.set("lastLoginCorp", firstEntry ? std::string("-1") : std::to_string(*corpId));
    body.set("config", std::move(config));
    return Reply::json(body);
}

}  // namespace

void registerCorpRoutes(Router& router, State& state)
{
    State* s = &state;
    // Wraps a handler so that it runs only for an administrator of an existing corp, and passes it
    // the corp id. An unknown corp gets 404 before rights are looked at.
    auto adminOnly = [s](auto handler) {
        // The handler is captured by value because the returned function is kept by the router
        // long after this call.
        return [s, handler](Request& r) {
            int64_t corpId = r.id("corp");
            if (!s->corp(corpId))
                return Reply::notFound("企业不存在");
            if (!s->isAdmin(corpId, r.userId))
                return Reply::forbidden("只有管理员可以操作");
            return handler(r, corpId);
        };
    };

    router.add(
        "POST", "users/grouping", Auth::Required, [s](Request& r) { return grouping(*s, r); });
    router.add("POST", "user/corps", Auth::Required, [s](Request& r) { return createCorp(*s, r); });
    router.add("GET", "user/corps", Auth::Required, [s](Request& r) {
        wire::Json out = wire::Json::array();
        // Corps where the user has merely applied, was refused or has left are filtered out by the
        // state.
        for (const Row& c : s->db->query("SELECT c.* FROM corps c JOIN members m ON m.corp_id = "
                                         "c.corp_id WHERE m.user_id = ?1 AND m.state = ?2 AND "
                                         "c.dissolved = 0 ORDER BY c.corp_id",
                 { r.userId, kStateActive }))
            out.push(s->corpObject(c, r.userId));
        return Reply::json(out);
    });
    router.add("POST", "user/corps/{corp}", Auth::Required, [s](Request& r) {
        int64_t corpId = r.id("corp");
        if (!s->corp(corpId))
            return Reply::notFound("企业不存在");
        if (!r.formFields.empty())
            return Reply::badRequest("No fields expected");
        // Needed because apply overwrites the state on conflict: an active member would otherwise
        // drop back to applicant and lose access.
        if (s->isMember(corpId, r.userId))
            return Reply::error(400, "already_member", "已经是企业成员");
        apply(*s, corpId, r.userId);
        noticeApplication(*s, corpId, r.userId);
        return Reply::json(wire::Json(wire::Json::Object {
            { "corp_id", std::to_string(corpId) }, { "user_state", (long long)kStateApplied } }));
    });
    router.add("DELETE", "user/corps/{corp}", Auth::Required,
        memberOf(*s, "corp", [s](Request& r, int64_t corpId) {
            removeMember(*s, corpId, r.userId);
            // The second condition matters: leaving corp 5 while working in corp 8 must not reset
            // the choice of 8. Once it is 0, loginCorp treats the next entry as a first one.
            s->db->exec(
                "UPDATE users SET current_corp = 0 WHERE user_id = ?1 AND current_corp = ?2",
                { r.userId, corpId });
            noticeContactsChanged(*s, corpId, r.userId);
            return Reply::ok();
        }));
    router.add("GET", "corps/{corp}/users", Auth::Required,
        memberOf(*s, "corp", [s](Request& r, int64_t corpId) {
            const std::string* text = r.query("user_state");
            auto wanted = text ? parseId(*text) : std::nullopt;
            if (!wanted)
                return Reply::badRequest("Missing or bad user_state");
            // Any member may list active members; every other state, applications among them, is
            // for administrators.
            if (*wanted != kStateActive && !s->isAdmin(corpId, r.userId))
                return Reply::forbidden("只有管理员可以查看申请");
            wire::Json out = wire::Json::array();
            for (const Row& u : s->db->query("SELECT u.* FROM users u JOIN members m ON m.user_id "
                                             "= u.user_id WHERE m.corp_id = ?1 AND m.state = ?2 "
                                             "ORDER BY u.user_id",
                     { corpId, *wanted }))
                out.push(memberObject(*s, corpId, u, *wanted));
            return Reply::json(out);
        }));
    // Not wrapped in a membership check, since people who are not members apply through it.
    // memberAction checks the rights for each action.
    router.add("POST", "corps/{corp}/users", Auth::Required, [s](Request& r) {
        int64_t corpId = r.id("corp");
        if (!s->corp(corpId))
            return Reply::notFound("企业不存在");
        return memberAction(*s, r, corpId);
    });
    router.add("DELETE", "corps/{corp}/users/{uid}", Auth::Required,
        adminOnly([s](Request& r, int64_t corpId) {
            int64_t target = r.id("uid");
            // Because the caller is an administrator and cannot be the target, this route always
            // leaves the corp with at least one.
            if (target == r.userId)
                return Reply::badRequest("管理员不能删除自己");
            if (!s->isMember(corpId, target))
                return Reply::notFound("该用户不是企业成员");
            removeMember(*s, corpId, target);
            noticeRemoval(*s, corpId, target);
            noticeContactsChanged(*s, corpId, r.userId);
            return Reply::ok();
        }));
    router.add("PUT", "users", Auth::Required, [s](Request& r) {
        const std::string* text = r.form("users");
        auto users = text ? wire::Json::parse(*text) : std::nullopt;
        if (!users || !users->isArray() || users->size() == 0)
            return Reply::badRequest("users must be a JSON list of {user_id, name}");
        // The path names no corp, so the one last entered is used. An administrator who has
        // entered none gets the 403, as does one whose current corp is a different one where they
        // have no rights.
        int64_t corpId = s->currentCorp(r.userId);
        if (!corpId || !s->isAdmin(corpId, r.userId))
            return Reply::forbidden("只有管理员可以修改成员");
        for (const wire::Json& p : users->items()) {
            int64_t target = p["user_id"].asInt();
            const std::string& name = p["name"].asString();
            if (name.empty())
                return Reply::badRequest("name must not be empty");
            if (!s->isMember(corpId, target))
                return Reply::notFound("该用户不是企业成员");
            s->db->exec("UPDATE users SET name = ?1 WHERE user_id = ?2", { name, target });
            // The name is stored once per user and shared by all their corps, so contact lists
            // beyond this corp have to learn of the change too.
            s->touchUserEverywhere(target);
        }
        noticeContactsChanged(*s, corpId, r.userId);
        return Reply::ok();
    });
    router.add("GET", "corps/{corp}/relate", Auth::Required,
        memberOf(*s, "corp", [s](Request& r, int64_t corpId) {
            wire::Json out = wire::Json::array();
            // The binds are numbered, so ?2 may come before ?1 in the text. The inner count takes
            // active members only and gives 0 for a corp that has none.
            for (const Row& c : s->db->query("SELECT c.corp_id, c.name, (SELECT COUNT(*) FROM "
                                             "members m WHERE m.corp_id = c.corp_id AND m.state = "
                                             "?2) AS n FROM relations rel JOIN corps c ON "
                                             "c.corp_id = rel.related_corp_id WHERE rel.corp_id = "
                                             "?1 AND c.dissolved = 0 ORDER BY c.corp_id",
                     { corpId, kStateActive }))
                out.push(wire::Json(wire::Json::Object { { "id", (long long)c.i("corp_id") },
                    { "name", c.s("name") }, { "count", (long long)c.i("n") } }));
            return Reply::json(out);
        }));
    router.add(
        "POST", "user/login_corp", Auth::Required, [s](Request& r) { return loginCorp(*s, r); });
    router.add("GET", "corps/{corp}", Auth::Required,
        memberOf(*s, "corp", [s](Request& r, int64_t corpId) {
            auto c = s->corp(corpId);
            wire::Json admins = wire::Json::array();
            // The state condition keeps out people whose row still has is_admin set but who are no
            // longer active.
            for (const Row& u :
                s->db->query("SELECT u.user_id FROM users u JOIN members m ON m.user_id = "
                             "u.user_id WHERE m.corp_id = ?1 AND m.state = ?2 AND "
                             "m.is_admin = 1 ORDER BY u.user_id",
                    { corpId, kStateActive }))
                admins.push(std::to_string(u.i("user_id")));  // the screens compare ids as text
            wire::Json body = wire::Json::object();
            body.set("corp_id", std::to_string(corpId));
            body.set("corp_name", c->s("name"));
            body.set("slogan", c->s("slogan"));
            body.set("transitLogo", c->s("transit_logo"));
            body.set("status", 1);  // a corp in service; dissolved corps answer 404
            body.set("city", c->s("city"));
            body.set("province", c->s("province"));
            body.set("admins", std::move(admins));
            return Reply::json(body);
        }));
    // The wrapper answers 404 or 403 before the name is examined, so the caller's rights decide
    // first.
    router.add("PUT", "corps/{corp}", Auth::Required, adminOnly([s](Request& r, int64_t corpId) {
        const std::string* name = r.form("corp_name");
        if (!isAcceptableCorpName(name))
            return Reply::badRequest("corp_name must be 1 to 50 UTF-16 units");
        s->db->exec("UPDATE corps SET name = ?1 WHERE corp_id = ?2", { *name, corpId });
        noticeContactsChanged(*s, corpId, r.userId);
        return Reply::ok();
    }));
    router.add("DELETE", "corps/{corp}", Auth::Required, adminOnly([s](Request& r, int64_t corpId) {
        noticeDissolution(*s, corpId, r.userId);  // while the members are still members
        // The corp is flagged and its row kept; queries such as the grouping and the user's corp
        // list leave it out by testing dissolved = 0.
        s->db->exec("UPDATE corps SET dissolved = 1 WHERE corp_id = ?1", { corpId });
        s->db->exec("UPDATE members SET state = ?1 WHERE corp_id = ?2", { kStateGone, corpId });
        // Clears the choice for everyone who was working in this corp, not just the caller, so no
        // user is left pointing at a dissolved one.
        s->db->exec("UPDATE users SET current_corp = 0 WHERE current_corp = ?1", { corpId });
        return Reply::ok();
    }));
    router.add("GET", "users/avatars", Auth::Required, [s](Request& r) {
        const std::string* text = r.query("corp_id");
        auto corpId = text ? parseId(*text) : std::nullopt;
        if (!corpId)
            return Reply::badRequest("Missing or bad corp_id");
        // The corp comes from the query and not from the path, so membership is checked inside the
        // handler.
        if (auto refusal = refuseNonMember(*s, *corpId, r.userId))
            return *refusal;
        wire::Json list = wire::Json::array();
        // Members without a picture are left out altogether, so the list can be shorter than the
        // member list.
        for (const Row& u : s->db->query("SELECT u.user_id FROM users u JOIN members m ON "
                                         "m.user_id = u.user_id WHERE m.corp_id = ?1 AND m.state "
                                         "= ?2 AND u.avatar IS NOT NULL ORDER BY u.user_id",
                 { *corpId, kStateActive }))
            list.push(wire::Json(wire::Json::Object { { "uid", std::to_string(u.i("user_id")) },
                { "url",
                    s->baseUrl + "rizi_za/v1/users/" + std::to_string(u.i("user_id"))
                        + "/avatar" } }));
        return Reply::json(wire::Json(
            wire::Json::Object { { "status", "ok" }, { "userAvatars", std::move(list) } }));
    });
}

}  // namespace platformserver::internal
