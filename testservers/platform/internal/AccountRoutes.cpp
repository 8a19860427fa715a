// Account routes of the stand-in: registration and its checks, SMS codes, the signed-in
// user's own record and its changes (phone, name, e-mail, password, avatar), other users'
// records and the feature permissions.
#include "testservers/platform/internal/State.h"

#include <charconv>

namespace platformserver::internal {
namespace {

// Answers the account requests through handlers that registerAccountRoutes() ties to the router,
// all working on the one State and its database. A change of phone or a registration takes two
// requests: msgs/verify_code stores a code with its expiry, then codeIsValid() looks it up for
// POST users or PUT user. Handlers check their input before the first write, so a refused request
// leaves the database as it was. Changes to phone, name, e-mail or avatar end in
// touchUserEverywhere(), a password change does not.
constexpr int64_t kMaxCodeSeconds = 3600;

// Matches phone and code together, so a code issued for one number fails for another. The row is
// only read, never used up; a caller that wants a code to work once must delete it. The expiry
// moment itself already counts as expired.
bool codeIsValid(State& state, const std::string& phone, const std::string& code)
{
    return state.db
        ->one("SELECT code FROM verify_codes WHERE phone = ?1 AND code = ?2 AND expires > ?3",
            { phone, code, state.now() })
        .has_value();
}

// POST users: four shapes share the path; the fields sent tell them apart.
Reply postUsers(State& state, Request& r)
{
    // A field that was not sent gives a null pointer, one sent empty gives an empty string. The
    // branches below depend on that difference, as an empty password still means registration.
    const std::string* name = r.form("name");
    const std::string* phone = r.form("phone");
    const std::string* code = r.form("verify_code");
    const std::string* password = r.form("password");
    if (name && phone) {
        if (!isPhone(*phone))
            return Reply::badRequest("手机号格式错误");
        // Looked up once but judged at two points: the availability check reports it at once,
        // while with a code the code is checked first. The code check alone therefore succeeds for
        // a registered number too.
        bool registered = state.userByPhone(*phone).has_value();
        if (!code && !password) {
            if (registered)
                return Reply::error(400, "phone_registered", "该手机号已注册");
            return Reply::ok();
        }
        if (!code)
            return Reply::badRequest("Missing verify_code");
        if (!codeIsValid(state, *phone, *code))
            return Reply::error(400, "invalid_verify_code", "验证码错误");
        if (!password)
            return Reply::ok();  // the code check alone
        if (registered)
            return Reply::error(400, "phone_registered", "该手机号已注册");
        // Sizes count bytes, not characters: 22 Chinese characters of three UTF-8 bytes each make
        // 66 and are refused, 21 make 63 and pass.
        if (name->empty() || name->size() > 64)
            return Reply::badRequest("名字不能为空");
        // The app registers with an empty password and sets the real one right after, signed
        // in by the same SMS code; so the code stays valid here and the password may be empty.
        if (!password->empty() && (password->size() < 6 || password->size() > 64))
            return Reply::badRequest("密码长度应为6到64位");
        state.db->exec(
            "INSERT INTO users (phone, name, pinyin) VALUES (?1, ?2, '')", { *phone, *name });
        // Must be read before any other insert on this connection, since SQLite reports only the
        // latest row id; setPassword() and the answer both need it.
        int64_t userId = state.db->lastInsertId();
        if (!password->empty())
            state.setPassword(userId, *password);
        return Reply::json(state.userInfoObject(userId));
    }
    // Look-up of other users by id, for a signed-in caller.
    if (!r.userId) {
        // Tested here and not by the router, because the registration shapes above share the route
        // and come from callers without an account.
        Reply reply = Reply::error(401, "unauthorized", "Full authentication is required");
        return reply;
    }
    // Ids gather from every matching field, in the order sent and with duplicates kept. So
    // user_id=5 followed by user_ids=[7,5] looks up 5, 7, 5.
    std::vector<int64_t> ids;
    for (const auto& [k, v] : r.formFields) {
        if (k == "user_ids[]" || k == "user_id") {
            auto id = parseId(v);
            if (!id)
                return Reply::badRequest("user id must be a number");
            ids.push_back(*id);
        } else if (k == "user_ids") {
            auto list = wire::Json::parse(v);
            if (!list || !list->isArray())
                return Reply::badRequest("user_ids must be a JSON list");
            for (const wire::Json& id : list->items())
                ids.push_back(id.asInt());
        }
    }
    if (ids.empty())
        return Reply::badRequest("Missing user_ids");
    wire::Json out = wire::Json::array();
    for (int64_t id : ids) {
        auto u = state.user(id);
        // Unknown ids are skipped, so the answer can be shorter than the request, down to an empty
        // array; callers must match by contacterID, not by position.
        if (!u)
            continue;
        out.push(state.schema.object("JTContacter",
            { { "contacterID", std::to_string(id) }, { "name", u->s("name") },
                { "phone", u->s("phone") }, { "pinYin", u->s("pinyin") },
                { "avatarUpdateTime", (long long)u->i("avatar_update_time") },
                { "signature", u->s("signature") } }));
    }
    return Reply::json(out);
}

Reply putUser(State& state, Request& r)
{
    const std::string* phone = r.form("phone");
    const std::string* code = r.form("verify_code");
    // Counts every field sent, repeated ones included. A phone change needs exactly its two
    // fields; a third makes the request fall through to the one-field check and be refused.
    size_t fields = r.formFields.size();
    if (phone && code && fields == 2) {
        if (!isPhone(*phone))
            return Reply::badRequest("手机号格式错误");
        if (!codeIsValid(state, *phone, *code))
            return Reply::error(400, "invalid_verify_code", "验证码错误");
        // Any holder of the number counts, the caller included, so changing to one's own present
        // number is refused as well.
        if (state.userByPhone(*phone))
            return Reply::error(400, "phone_registered", "该手机号已注册");
        state.db->exec("UPDATE users SET phone = ?1 WHERE user_id = ?2", { *phone, r.userId });
        // Uses the code up, unlike registration, which leaves it valid for the sign-in that
        // follows.
        state.db->exec("DELETE FROM verify_codes WHERE phone = ?1", { *phone });
        state.touchUserEverywhere(r.userId);
        return Reply::ok();
    }
    if (fields != 1)
        return Reply::badRequest("Exactly one of email, name, password, or phone with verify_code");
    // front() relies on the check above, which leaves exactly one field. A lone phone without its
    // code ends in the unknown-field answer.
    const auto& [key, value] = r.formFields.front();
    if (key == "name") {
        if (value.empty() || value.size() > 64)
            return Reply::badRequest("名字不能为空");
        state.db->exec("UPDATE users SET name = ?1 WHERE user_id = ?2", { value, r.userId });
        state.touchUserEverywhere(r.userId);
    } else if (key == "email") {
        if (value.find('@') == std::string::npos || value.size() > 128)
            return Reply::badRequest("邮箱格式错误");
        state.db->exec("UPDATE users SET email = ?1 WHERE user_id = ?2", { value, r.userId });
        state.touchUserEverywhere(r.userId);
    } else if (key == "password") {
        if (value.size() < 6 || value.size() > 64)
            return Reply::badRequest("密码长度应为6到64位");
        state.setPassword(r.userId, value);
    } else {
        return Reply::badRequest("Unknown field " + key);
    }
    return Reply::ok();
}

Reply postAvatar(State& state, Request& r)
{
    if (r.files.size() != 1 || r.files.front().name != "file" || r.files.front().content.empty())
        return Reply::badRequest("Exactly one non-empty file part named file expected");
    if (!r.formFields.empty())
        return Reply::badRequest("No text parts expected");
    const FilePart& part = r.files.front();
    // One stamp goes into both the row and the answer, so the uploader holds the same value that
    // others later see as avatarUpdateTime.
    int64_t when = state.nextStamp();
    state.db->exec("UPDATE users SET avatar = ?1, avatar_type = ?2, avatar_update_time = ?3 WHERE "
                   "user_id = ?4",
        { part.content, part.contentType.empty() ? std::string("image/png") : part.contentType,
            when, r.userId });
    state.touchUserEverywhere(r.userId);
    return Reply::json(
        wire::Json(wire::Json::Object { { "avatar_update_time", (long long)when } }));
}

}  // namespace

void registerAccountRoutes(Router& router, State& state)
{
    // The handlers copy this pointer and run long after this function returns, so the State must
    // outlive the router.
    State* s = &state;
    router.add("POST", "users", Auth::Optional, [s](Request& r) { return postUsers(*s, r); });
    router.add("GET", "users", Auth::Optional, [s](Request& r) {
        const std::string* phone = r.query("phone");
        if (!phone || !isPhone(*phone))
            return Reply::badRequest("Missing or bad phone");
        // The reverse of the name-and-phone check of POST users: here an unregistered number is
        // the error, there a registered one.
        if (!s->userByPhone(*phone))
            return Reply::error(404, "user_not_found", "该手机号未注册");
        return Reply::json(
            wire::Json(wire::Json::Object { { "phone", *phone }, { "registered", true } }));
    });
    router.add("POST", "msgs/verify_code", Auth::Optional, [s](Request& r) {
        const std::string* to = r.form("to");
        const std::string* expires = r.form("expires_in");
        if (!to || !isPhone(*to))
            return Reply::badRequest("Missing or bad phone in to");
        // A missing expires_in and an unreadable one both end as nullopt and get the same refusal.
        // The upper bound also keeps the multiplication by 1000 below far from overflow.
        auto seconds = expires ? parseId(*expires) : std::nullopt;
        if (!seconds || *seconds == 0 || *seconds > kMaxCodeSeconds)
            return Reply::badRequest("expires_in must be 1 to 3600 seconds");
        // Four digits: the code field of the app takes exactly four characters.
        std::string random = State::randomHex(4);
        uint32_t value = 0;
        std::from_chars(random.data(), random.data() + random.size(), value, 16);
        // The remainder is 0 to 8999, so the code runs from 1000 to 9999 and never has a leading
        // zero. Hex ffff is 65535, remainder 2535, code 3535.
        std::string code = std::to_string(1000 + value % 9000);
        // No columns are named, so the values must follow the table's own order. The expiry is in
        // milliseconds on the server's clock: 60 seconds asked at 1000000 stores 1060000, and
        // advanceClock() can run it out.
        s->db->exec("INSERT OR REPLACE INTO verify_codes VALUES (?1, ?2, ?3)",
            { *to, code, s->now() + *seconds * 1000 });
        // The code itself is left out of the answer; tests get it from lastVerifyCode().
        return Reply::json(
            wire::Json(wire::Json::Object { { "expires_in", (long long)*seconds } }));
    });
    router.add("GET", "user", Auth::Required,
        [s](Request& r) { return Reply::json(s->userInfoObject(r.userId)); });
    router.add("PUT", "user", Auth::Required, [s](Request& r) { return putUser(*s, r); });
    router.add(
        "POST", "user/avatar", Auth::Required, [s](Request& r) { return postAvatar(*s, r); },
        Body::Multipart);
    // Avatars are fetched by the picture loader, which may run before a token exists.
    router.add("GET", "users/{uid}/avatar", Auth::Optional, [s](Request& r) {
        auto u = s->user(r.id("uid"));
        // An unknown user and a user without an avatar get the same answer, so the loader cannot
        // tell them apart.
        if (!u || u->isNull("avatar"))
            return Reply::notFound("没有头像");
        Reply reply;
        // The stored bytes go out as they are, not wrapped in JSON, under the type kept at upload.
        reply.body = u->s("avatar");
        reply.contentType = u->s("avatar_type");
        return reply;
    });
    router.add("GET", "users/permission", Auth::Required, [s](Request& r) {
        // One settings row serves all callers, whoever is signed in. A missing row or text that
        // does not parse gives an empty object instead of an error.
        auto row = s->db->one("SELECT value FROM settings WHERE key = 'permissions'");
        auto flags = row ? wire::Json::parse(row->s("value")) : std::nullopt;
        return Reply::json(flags ? *flags : wire::Json::object());
    });
}

}  // namespace platformserver::internal
