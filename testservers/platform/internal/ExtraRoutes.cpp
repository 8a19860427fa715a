// Signature, feedback, ticker (marquee), version, daily sign-in with credits and their
// exchange, and colleague invitations. Each day's sign-in earns kSignInCredits; a confirmed
// invitation earns the inviter kInviteCredits.
#include "testservers/platform/internal/State.h"

namespace platformserver::internal {
namespace {

// Registers HTTP routes whose handlers check the caller, read or change the database through the
// shared State, and answer in JSON. Credits tie the sign-in and invitation routes together:
// users.credits is the balance that can be spent, while users.total_credit is the sum earned,
// which spending leaves alone. Signing in and having an invitation confirmed raise both, undoing a
// sign-in lowers both, and an exchange lowers the balance. signRecord derives the streak and the
// spent sum from the signins and exchanges tables on demand, so neither is stored. The handlers
// keep a pointer to State, which must therefore outlive the router.
constexpr int64_t kSignInCredits = 5;
constexpr int64_t kInviteCredits = 10;
constexpr int64_t kCreditsPerYuan = 10;  // 100 credits buy 10 yuan of phone credit

// Compares the user id in the path with the signed-in user. Handlers call it first and then use
// r.userId in their queries, so the two are interchangeable past this check.
bool isSelf(const Request& r)
{
    return r.id("uid") == r.userId;
}

wire::Json personObject(const Row& u)
{
    return wire::Json(wire::Json::Object { { "user_id", std::to_string(u.i("user_id")) },
        { "name", u.s("name") }, { "phone", u.s("phone") }, { "pinyin", u.s("pinyin") } });
}

// Reads a settings row whose value is JSON text. A missing key and text that does not parse both
// give an empty object, so callers always have something to send.
wire::Json setting(State& state, const char* key)
{
    auto row = state.db->one("SELECT value FROM settings WHERE key = ?1", { std::string(key) });
    auto value = row ? wire::Json::parse(row->s("value")) : std::nullopt;
    return value ? *value : wire::Json::object();
}

void registerProfileExtras(Router& router, State* s)
{
    router.add("POST", "user/signature", Auth::Required, [s](Request& r) {
        const std::string* text = r.form("signature");
        // The limit counts bytes, not characters: at three bytes per Chinese character in UTF-8,
        // 85 fit (255 bytes). An empty signature passes, which lets a user clear it.
        if (!text || text->size() > 256)
            return Reply::badRequest("signature is required (at most 256 bytes)");
        s->db->exec("UPDATE users SET signature = ?1 WHERE user_id = ?2", { *text, r.userId });
        s->touchUserEverywhere(r.userId);
        return Reply::ok();
    });
    router.add("GET", "users/{uid}/signature", Auth::Required, [s](Request& r) {
        auto u = s->user(r.id("uid"));
        if (!u)
            return Reply::notFound("用户不存在");
        return Reply::json(wire::Json(wire::Json::Object { { "signature", u->s("signature") } }));
    });
    router.add("POST", "user/feedback", Auth::Required, [s](Request& r) {
        const std::string* text = r.form("feedback");
        // Unlike a signature, feedback may not be empty; the upper limit is 4096 bytes.
        if (!text || text->empty() || text->size() > 4096)
            return Reply::badRequest("feedback must not be empty");
        s->db->exec("INSERT INTO feedback (user_id, content, time) VALUES (?1, ?2, ?3)",
            { r.userId, *text, s->now() });
        return Reply::ok();
    });
    router.add("GET", "users/{uid}/feedback", Auth::Required, [s](Request& r) {
        // Feedback is private to its writer, whereas the signature route above serves another
        // user's text as well.
        if (!isSelf(r))
            return Reply::forbidden("只能查看自己的反馈");
        wire::Json list = wire::Json::array();
        for (const Row& f : s->db->query("SELECT * FROM feedback WHERE user_id = ?1 ORDER BY "
                                         "feedback_id",
                 { r.userId }))
            list.push(wire::Json(wire::Json::Object {
                { "content", f.s("content") }, { "create_time", (long long)f.i("time") } }));
        return Reply::json(wire::Json(wire::Json::Object { { "feedback", std::move(list) } }));
    });
    router.add("GET", "marquee/{corp}", Auth::Required,
        memberOf(*s, "corp", [s](Request&, int64_t corpId) {
            wire::Json list = wire::Json::array();
            for (const Row& m : s->db->query("SELECT msg FROM marquees WHERE corp_id = ?1 ORDER BY "
                                             "priority",
                     { corpId }))
                list.push(wire::Json(wire::Json::Object { { "msg", m.s("msg") } }));
            return Reply::json(wire::Json(wire::Json::Object { { "marquees", std::move(list) } }));
        }));
    router.add("GET", "versions", Auth::Optional,
        [s](Request&) { return Reply::json(setting(*s, "version")); });
}

// The sign record the sign-in page reads under "signin".
wire::Json signRecord(State& state, int64_t userId)
{
    // The user must exist, because u is dereferenced below without a check. Handlers pass the
    // signed-in user's id.
    auto u = state.user(userId);
    int64_t today = dayOf(state.now());
    // Newest day first: front() is then the latest sign-in, and the streak count below relies on
    // the falling order.
    auto rows
        = state.db->query("SELECT * FROM signins WHERE user_id = ?1 ORDER BY day DESC", { userId });
    bool signedToday = !rows.empty() && rows.front().i("day") == today;
    // Consecutive days ending today, or yesterday when today is still open.
    int64_t expected = signedToday ? today : today - 1;
    int64_t streak = 0;
    // The day looked for moves back by one with each match. With today = 100 and rows 100, 99, 97,
    // the first two match and 97 is compared with 98, so the streak is 2. After a gap the
    // remaining days are all smaller than the one awaited, so nothing further matches and no break
    // is needed. If today is still open, counting starts at 99 and yesterday's streak stays
    // visible.
    for (const Row& d : rows)
        if (d.i("day") == expected - streak)
            ++streak;
    // COALESCE turns the NULL that SUM gives for a user without exchanges into 0.
    auto spent = state.db->one(
        "SELECT COALESCE(SUM(credit), 0) AS n FROM exchanges WHERE user_id = ?1", { userId });
    int64_t exchanged = spent ? spent->i("n") : 0;
    // feeGot divides the sum of all exchanges, not each one: two exchanges of 15 credits make 30 /
    // 10 = 3 yuan, where rounding each down would give 2. The last credits and date come from the
    // newest sign-in, which need not be today's.
    return wire::Json(wire::Json::Object { { "continuedSigninTimes", (long long)streak },
        { "creditForFee", (long long)exchanged },
        { "feeGot", (long long)(exchanged / kCreditsPerYuan) }, { "isToday", signedToday ? 1 : 0 },
        { "lastSigninCredit", (long long)(rows.empty() ? 0 : rows.front().i("credits")) },
        // Milliseconds; 0 before the first sign-in, so the page still shows the credits.
        { "lastSigninDate", (long long)(rows.empty() ? 0 : rows.front().i("time")) },
        { "leftCredit", (long long)u->i("credits") },
        { "totalCredit", (long long)u->i("total_credit") },
        { "user_id", std::to_string(userId) } });
}

void registerCredits(Router& router, State* s)
{
    router.add("POST", "activity/{uid}/signin", Auth::Required, [s](Request& r) {
        if (!isSelf(r))
            return Reply::forbidden("只能为自己签到");
        if (!r.formFields.empty())
            return Reply::badRequest("No fields expected");
        // The clock is read once, so the check for an earlier sign-in and the inserted row agree
        // on the day even when midnight falls between them.
        int64_t now = s->now();
        if (s->db->one("SELECT day FROM signins WHERE user_id = ?1 AND day = ?2",
                { r.userId, dayOf(now) }))
            return Reply::error(400, "already_signed_in", "今天已经签到");
        // The values go in by position, so the table's columns must stay in the order user, day,
        // credits, time. Storing the credits with the row lets a later undo take back what was
        // really granted, even if the constant has changed since.
        s->db->exec("INSERT INTO signins VALUES (?1, ?2, ?3, ?4)",
            { r.userId, dayOf(now), kSignInCredits, now });
        // Balance and earned total grow by the same amount. This runs before signRecord, so the
        // reply already shows the new figures.
        s->db->exec("UPDATE users SET credits = credits + ?1, total_credit = total_credit + ?1 "
                    "WHERE user_id = ?2",
            { kSignInCredits, r.userId });
        return Reply::json(
            wire::Json(wire::Json::Object { { "signin", signRecord(*s, r.userId) } }));
    });
    router.add("GET", "activity/{uid}/signin", Auth::Required, [s](Request& r) {
        if (!isSelf(r))
            return Reply::forbidden("只能查看自己的签到");
        wire::Json top = wire::Json::array();
        // Ranks by credits earned, so spending does not cost a place. Ties go to the lower
        // user_id, which keeps the order stable, and users with nothing earned are left out, so
        // the list can be shorter than five.
        for (const Row& u : s->db->query("SELECT phone, total_credit FROM users WHERE "
                                         "total_credit > 0 ORDER BY total_credit DESC, user_id "
                                         "LIMIT 5"))
            top.push(wire::Json(wire::Json::Object {
                { "credit", (long long)u.i("total_credit") }, { "phone", u.s("phone") } }));
        return Reply::json(wire::Json(wire::Json::Object {
            { "signin", signRecord(*s, r.userId) }, { "top5", std::move(top) } }));
    });
    router.add("DELETE", "activity/{uid}/signin", Auth::Required, [s](Request& r) {
        if (!isSelf(r))
            return Reply::forbidden("只能撤销自己的签到");
        int64_t today = dayOf(s->now());
        // The row is read before it is deleted because its credits are needed for the deduction.
        auto row = s->db->one(
            "SELECT credits FROM signins WHERE user_id = ?1 AND day = ?2", { r.userId, today });
        if (!row)
            return Reply::notFound("今天没有签到");
        // With the row gone, today counts as open again: the streak falls back to the days up to
        // yesterday, and a new sign-in is accepted.
        s->db->exec("DELETE FROM signins WHERE user_id = ?1 AND day = ?2", { r.userId, today });
        // MAX keeps both figures from going below zero when the credits were already spent. A user
        // who earned 5 today and exchanged 3 has 2 left; the undo gives MAX(0, 2 - 5) = 0.
        s->db->exec("UPDATE users SET credits = MAX(0, credits - ?1), total_credit = MAX(0, "
                    "total_credit - ?1) WHERE user_id = ?2",
            { row->i("credits"), r.userId });
        return Reply::ok();
    });
    router.add("POST", "activity/{uid}/signin/exchange", Auth::Required, [s](Request& r) {
        if (!isSelf(r))
            return Reply::forbidden("只能兑换自己的积分");
        const std::string* creditText = r.form("credit");
        const std::string* phone = r.form("phone");
        // The amount must arrive whole: a truncated or reformatted number is a client fault.
        auto credit = creditText ? parseId(*creditText) : std::nullopt;
        if (!credit || *credit == 0)
            return Reply::badRequest("credit must be a positive whole number");
        if (!phone || !isPhone(*phone))
            return Reply::badRequest("phone must be a phone number");
        int64_t balance = s->user(r.userId)->i("credits");
        // Spending the exact balance is allowed and leaves 0.
        if (*credit > balance)
            return Reply::error(400, "insufficient_credits", "积分不足");
        // Only the balance goes down; total_credit stays, so the user's rank in the top five is
        // unaffected.
        s->db->exec(
            "UPDATE users SET credits = credits - ?1 WHERE user_id = ?2", { *credit, r.userId });
        s->db->exec("INSERT INTO exchanges (user_id, credit, phone, time) VALUES (?1, ?2, ?3, ?4)",
            { r.userId, *credit, *phone, s->now() });
        // lastInsertId names the latest insert on the connection, so no other insert may come
        // between the one above and this line. The remaining credit is worked out from the balance
        // read earlier: 20 with 5 exchanged answers 15.
        return Reply::json(wire::Json(
            wire::Json::Object { { "exchange_id", std::to_string(s->db->lastInsertId()) },
                { "leftCredit", (long long)(balance - *credit) } }));
    });
    router.add("GET", "activity/{uid}/signin/exchange", Auth::Required, [s](Request& r) {
        if (!isSelf(r))
            return Reply::forbidden("只能查看自己的兑换记录");
        wire::Json list = wire::Json::array();
        for (const Row& e : s->db->query(
                 "SELECT * FROM exchanges WHERE user_id = ?1 ORDER BY exchange_id", { r.userId }))
            // Exchanges wait for the back office: approve 0 until someone reviews them.
            list.push(wire::Json(
                wire::Json::Object { { "approve", 0 }, { "creditCost", (long long)e.i("credit") },
                    { "exchangeTime", (long long)e.i("time") }, { "phone", e.s("phone") },
                    { "user_id", std::to_string(r.userId) } }));
        return Reply::json(wire::Json(wire::Json::Object { { "exchange_list", std::move(list) } }));
    });
}

// "11,12,13": whole ids joined by ",". nullopt for an empty text, an empty piece (a trailing
// comma) or a piece that is no id, so a client that joins them wrongly is told at once.
std::optional<std::vector<int64_t>> commaJoinedIds(std::string_view text)
{
    std::vector<int64_t> ids;
    while (true) {
        // For "11,12,13" the first comma is at 2: "11" is parsed and three characters are dropped,
        // leaving "12,13". In the last round find gives npos, substr takes the whole rest, and the
        // list is returned. For "11," the rest is an empty piece, which is refused. Repeated ids
        // are kept.
        std::size_t comma = text.find(',');
        auto id = parseId(text.substr(0, comma));
        if (!id)
            return std::nullopt;
        ids.push_back(*id);
        if (comma == std::string_view::npos)
            return ids;
        text.remove_prefix(comma + 1);
    }
}

void registerInvitations(Router& router, State* s)
{
    // Shared guard of the two corp routes: a returned Reply is the refusal to send, nullopt means
    // carry on. The handlers capture it by value because they outlive this function.
    auto selfInCorp = [s](Request& r) -> std::optional<Reply> {
        if (!isSelf(r))
            return Reply::forbidden("只能以自己的身份推荐");
        return refuseNonMember(*s, r.id("corp"), r.userId);
    };
    router.add(
        "GET", "invite/{corp}/{uid}/users_allow", Auth::Required, [s, selfInCorp](Request& r) {
            if (auto error = selfInCorp(r))
                return *error;
            wire::Json list = wire::Json::array();
            // Offers active members of the corp other than the caller, minus those the caller has
            // already invited there, confirmed or not. An invitation in another corp, or from
            // another member, does not remove anyone. The list stops at 1000 people.
            for (const Row& u : s->db->query(
                     "SELECT u.* FROM users u JOIN members m ON m.user_id = u.user_id WHERE "
                     "m.corp_id = ?1 AND m.state = ?2 AND u.user_id != ?3 AND u.user_id NOT IN "
                     "(SELECT invitee_id FROM invitations WHERE corp_id = ?1 AND inviter_id = ?3) "
                     "ORDER BY u.user_id LIMIT 1000",
                     { r.id("corp"), kStateActive, r.userId }))
                list.push(personObject(u));
            return Reply::json(
                wire::Json(wire::Json::Object { { "user_lists", std::move(list) } }));
        });
    router.add(
        "POST", "invite/{corp}/{uid}/invite_users", Auth::Required, [s, selfInCorp](Request& r) {
            if (auto error = selfInCorp(r))
                return *error;
            const std::string* text = r.form("invite_users");
            // One bad piece voids the whole text, so a malformed list is refused before anything
            // is written.
            auto invitees = text ? commaJoinedIds(*text) : std::nullopt;
            if (!invitees)
                return Reply::badRequest("invite_users must be user ids joined by \",\"");
            for (int64_t invitee : *invitees) {
                if (invitee == r.userId || !s->isMember(r.id("corp"), invitee))
                    return Reply::badRequest(
                        "every invited user must be another member of the corp");
                // OR IGNORE skips a row that collides with a uniqueness rule of the table without
                // reporting an error, so the existing invitation keeps its time and confirmation.
                s->db->exec(
                    "INSERT OR IGNORE INTO invitations (corp_id, inviter_id, invitee_id, time) "
                    "VALUES (?1, ?2, ?3, ?4)",
                    { r.id("corp"), r.userId, invitee, s->now() });
            }
            return Reply::ok();
        });
    // One record per recommendation: the recommender's list under "invites" (times as text),
    // the recommended person's under "invited by" (times as numbers), as each side reads them.
    auto listing = [s](bool sent) {
        return [s, sent](Request& r) {
            if (!isSelf(r))
                return Reply::forbidden("只能查看自己的推荐");
            // users is joined twice, once per side, and the two names get aliases because both
            // columns are called name.
            std::string sql = "SELECT i.*, a.name AS inviter_name, b.name AS invitee_name FROM "
                              "invitations i JOIN users a ON a.user_id = i.inviter_id JOIN users "
                              "b ON b.user_id = i.invitee_id WHERE ";
            // The flag picks between two fixed conditions, and both take the signed-in user as ?1.
            sql += sent ? "i.inviter_id = ?1" : "i.invitee_id = ?1";
            sql += " ORDER BY i.time, i.invitee_id, i.inviter_id";
            wire::Json list = wire::Json::array();
            for (const Row& i : s->db->query(sql, { r.userId })) {
                wire::Json p = wire::Json::object();
                p.set("confirm", i.i("confirmed") ? 1 : 0);
                if (sent)
                    p.set("invite_time", std::to_string(i.i("time")));
                else
                    p.set("invite_time", (long long)i.i("time"));
                // The confirmation time is sent only to the recommender and only once confirmed,
                // so a client must expect the field to be absent.
                if (sent && i.i("confirmed"))
                    p.set("confirm_time", std::to_string(i.i("confirm_time")));
                // These fields mean the same in both directions: invitee and invitee_name are the
                // recommended person, user_id and name the recommender.
                p.set("invitee", std::to_string(i.i("invitee_id")));
                p.set("invitee_name", i.s("invitee_name"));
                p.set("name", i.s("inviter_name"));
                p.set("user_id", std::to_string(i.i("inviter_id")));
                list.push(std::move(p));
            }
            return Reply::json(wire::Json(
                wire::Json::Object { { sent ? "invites" : "invited by", std::move(list) } }));
        };
    };
    // Both paths share one handler body; the flag alone sets the condition, the time format and
    // the key of the list.
    router.add("GET", "invite/{uid}/invite", Auth::Required, listing(true));
    router.add("GET", "invite/{uid}/invited", Auth::Required, listing(false));
    // Here uid is the invited person, who confirms, and inviter is the one who gets the credits.
    router.add("POST", "invite/{inviter}/{uid}/confirm", Auth::Required, [s](Request& r) {
        if (!isSelf(r))
            return Reply::forbidden("只能确认自己的推荐人");
        // Requiring confirmed = 0 means an invitation pays once: a repeated call finds nothing
        // pending and answers not found before any credits are added.
        auto invitation = s->db->one("SELECT * FROM invitations WHERE inviter_id = ?1 AND "
                                     "invitee_id = ?2 AND confirmed = 0",
            { r.id("inviter"), r.userId });
        if (!invitation)
            return Reply::notFound("没有待确认的推荐");
        s->db->exec("UPDATE invitations SET confirmed = 1, confirm_time = ?3 WHERE inviter_id = "
                    "?1 AND invitee_id = ?2",
            { r.id("inviter"), r.userId, s->now() });
        // The credits go to the inviter in the path, not to the caller. An inviter with 5 credits
        // has 15 afterwards, and the earned total rises by the same 10.
        s->db->exec(
            "UPDATE users SET credits = credits + ?1, total_credit = total_credit + ?1 WHERE "
            "user_id = ?2",
            { kInviteCredits, r.id("inviter") });
        return Reply::ok();
    });
}

}  // namespace

void registerExtraRoutes(Router& router, State& state)
{
    registerProfileExtras(router, &state);
    registerCredits(router, &state);
    registerInvitations(router, &state);
}

}  // namespace platformserver::internal
