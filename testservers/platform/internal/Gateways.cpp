// The servers beside the REST API: the OAuth token endpoint (password and refresh grants,
// rotating refresh tokens), the file server's multipart upload, and the work-circle account
// server with its JSESSIONID cookie and nonce challenge.
#include "testservers/platform/internal/State.h"

#include <algorithm>

namespace platformserver::internal {
namespace {

// Creates one token pair for a user and builds the OAuth answer. The table gets only the digests,
// so the plain tokens exist nowhere but in this reply, and lookups have to digest what the client
// sends before they compare.
Reply issueTokens(State& state, int64_t userId)
{
    int64_t now = state.now();
    std::string access = State::randomHex(20);
    std::string refresh = State::randomHex(20);
    // Read once, so the stored expiry and the advertised one agree even if the setting changes
    // meanwhile. The row holds milliseconds and the reply seconds: a lifetime of 3600 stores now +
    // 3600000 and answers expires_in 3600.
    int64_t lifetime = state.accessLifetimeSeconds.load();
    state.db->exec("INSERT INTO tokens (access_token, refresh_token, user_id, access_expires, "
                   "refresh_expires) VALUES (?1, ?2, ?3, ?4, ?5)",
        { State::tokenDigest(access), State::tokenDigest(refresh), userId, now + lifetime * 1000,
            now + state.options.refreshTokenLifetimeSeconds * 1000 });
    wire::Json body = wire::Json::object();
    body.set("access_token", access);
    body.set("token_type", "bearer");
    body.set("refresh_token", refresh);
    body.set("expires_in", (long long)lifetime);
    body.set("scope", "read write");
    return Reply::json(body);
}

// Fields of Authorization: user="…",response="…"
std::optional<std::pair<std::string, std::string>> parseChallengeAnswer(const std::string& header)
{
    // Returns the text between name=" and the next quote. For user="138" the key is six characters
    // long, so the value runs from offset 6 up to the quote at 9. A missing field or closing quote
    // gives nullopt, while an empty value is still a value.
    auto field = [&](std::string_view name) -> std::optional<std::string> {
        std::string key = std::string(name) + "=\"";
        size_t at = header.find(key);
        if (at == std::string::npos)
            return std::nullopt;
        size_t start = at + key.size();
        size_t end = header.find('"', start);
        if (end == std::string::npos)
            return std::nullopt;
        return header.substr(start, end - start);
    };
    auto user = field("user");
    auto response = field("response");
    if (!user || !response)
        return std::nullopt;
    return std::make_pair(*user, *response);
}

// Gives the value of the first cookie with exactly this name, or an empty string, so callers can't
// tell an empty cookie from an absent one.
std::string cookieValue(const Request& request, std::string_view name)
{
    const std::string* cookie = request.header("cookie");
    if (!cookie)
        return {};
    std::string key = std::string(name) + "=";
    size_t at = 0;
    while ((at = cookie->find(key, at)) != std::string::npos) {
        // A match counts only at the start of a cookie. In "XJSESSIONID=a; JSESSIONID=b" the first
        // hit follows an X and is skipped, and the second follows a space and yields "b".
        if (at == 0 || (*cookie)[at - 1] == ' ' || (*cookie)[at - 1] == ';') {
            size_t start = at + key.size();
            size_t end = cookie->find(';', start);
            return cookie->substr(
                start, end == std::string::npos ? std::string::npos : end - start);
        }
        at += key.size();
    }
    return {};
}

// Accepts lowercase hex of the exact length only, so an uppercase spelling of an id is refused as
// well.
bool isUploadId(std::string_view id)
{
    return id.size() == State::kUploadIdBytes * 2 && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    });
}

}  // namespace

// Resolves the bearer token to a user id, with 0 for no valid user. *present is set for an
// Authorization header of any scheme, which lets the caller tell a request without credentials
// from one whose credentials failed.
int64_t bearerUser(State& state, const Request& request, bool* present)
{
    const std::string* header = request.header("authorization");
    *present = header != nullptr;
    if (!header || header->rfind("Bearer ", 0) != 0)
        return 0;
    // The digest must be made the same way as in issueTokens, or no row matches. Revoked rows are
    // left out, and a token whose expiry equals the current time has already expired.
    auto row = state.db->one("SELECT user_id FROM tokens WHERE access_token = ?1 AND revoked = 0 "
                             "AND access_expires > ?2",
        { State::tokenDigest(header->substr(7)), state.now() });
    return row ? row->i("user_id") : 0;
}

// Answers the token endpoint. The client's own credential is checked before the form is looked at,
// so a wrong client gets 401 whatever grant it asks for; both grants then end in issueTokens.
Reply handleTokenGrant(State& state, Request& request)
{
    const std::string* auth = request.header("authorization");
    std::string expected = "Basic " + base64(state.options.clientCredential);
    if (!auth || *auth != expected) {
        Reply reply = Reply::error(401, "invalid_client", "Bad client credentials");
        reply.headers.emplace_back("WWW-Authenticate", "Basic realm=\"oauth2/client\"");
        return reply;
    }
    if (!request.isForm)
        return Reply::badRequest("Content-Type must be application/x-www-form-urlencoded");
    const std::string* grant = request.form("grant_type");
    if (!grant)
        return Reply::badRequest("Missing grant type");
    if (*grant == "password") {
        const std::string* phone = request.form("username");
        const std::string* password = request.form("password");
        if (!phone || !password || phone->empty() || password->empty())
            return Reply::badRequest("Missing username or password");
        auto user = state.userByPhone(*phone);
        bool ok = false;
        if (user) {
            // An account with an empty password_hash has no password to match, so it can log in
            // only with a code from verify_codes.
            ok = !user->s("password_hash").empty()
                && State::passwordHash(user->s("salt"), *password) == user->s("password_hash");
            if (!ok) {
                // An SMS code stands in for the password once.
                auto code = state.db->one("SELECT code FROM verify_codes WHERE phone = ?1 AND "
                                          "code = ?2 AND expires > ?3",
                    { *phone, *password, state.now() });
                if (code) {
                    // Deletes by phone rather than by code, so any other code still pending for
                    // this number ends too.
                    state.db->exec("DELETE FROM verify_codes WHERE phone = ?1", { *phone });
                    ok = true;
                }
            }
        }
        // An unknown phone and a wrong password share this answer. It also guards the dereference
        // below, since ok becomes true only when user is set.
        if (!ok)
            return Reply::error(400, "invalid_grant", "用户名或密码错误");
        return issueTokens(state, user->i("user_id"));
    }
    if (*grant == "refresh_token") {
        const std::string* refresh = request.form("refresh_token");
        if (!refresh || refresh->empty())
            return Reply::badRequest("Missing refresh token");
        // Only refresh_expires is tested, so a pair can be renewed after its access token has run
        // out. An unknown, revoked or expired token finds no row.
        auto row = state.db->one("SELECT * FROM tokens WHERE refresh_token = ?1 AND revoked = 0 "
                                 "AND refresh_expires > ?2",
            { State::tokenDigest(*refresh), state.now() });
        if (!row)
            return Reply::error(400, "invalid_grant", "Invalid refresh token");
        // Rotation: the old pair stops working once the new one is issued.
        state.db->exec("UPDATE tokens SET revoked = 1 WHERE refresh_token = ?1",
            { State::tokenDigest(*refresh) });
        // Both tokens of a pair live in one row, so the revocation above also ends the old access
        // token in bearerUser, even if it had time left.
        return issueTokens(state, row->i("user_id"));
    }
    return Reply::error(400, "unsupported_grant_type", "Unsupported grant type");
}

// Stores one uploaded file and answers with its links. All form checks come before keepUpload, so
// a refused request leaves nothing stored.
Reply handleUpload(State& state, Request& request)
{
    if (!request.isMultipart)
        return Reply::badRequest("Content-Type must be multipart/form-data");
    const std::string* type = request.form("newimagetype");
    const std::string* fileName = request.form("fileName");
    if (!type || (*type != "0" && *type != "5"))
        return Reply::badRequest("newimagetype must be 0 or 5");
    if (!fileName || fileName->empty())
        return Reply::badRequest("Missing fileName");
    if (request.files.size() != 1)
        return Reply::badRequest("Exactly one file part expected");
    const FilePart& part = request.files.front();
    // The name is given three times and must agree: with fileName "a.jpg", the part's name and its
    // filename both have to be "a.jpg".
    if (part.name != *fileName || part.filename != *fileName)
        return Reply::badRequest("The file part must be named like fileName");
    if (part.content.empty())
        return Reply::badRequest("Empty file");
    // The link carries an id of ours, never the client's name, so no outside text becomes a path.
    // The three sizes of a picture share the bytes: the stand-in does not scale pictures.
    std::string id = state.keepUpload(part.content);
    // baseUrl has to end in a slash, because none is added here and handleUploadedFile expects the
    // path to start with /pafs/files/.
    std::string link = state.baseUrl + "pafs/files/" + id + "/";
    wire::Json body = wire::Json::object();
    // A voice file's link ends in its own name, "<id>.amr", which the letters take their voice
    // file's name from; a picture's ends in its size.
    body.set("original_link", link + (*type == "5" ? id + ".amr" : std::string("original")));
    // Only pictures come in sizes; a voice upload is answered with original_link alone.
    if (*type == "0") {
        body.set("middle_link", link + "middle");
        body.set("small_link", link + "small");
    }
    return Reply::json(body);
}

// Serves the links that handleUpload gave out. The path must already start with the prefix, which
// is cut off by length without being compared.
Reply handleUploadedFile(State& state, const std::string& path)
{
    // /pafs/files/<id>/<original|middle|small|<id>.amr>
    std::string rest = path.substr(std::string("/pafs/files/").size());
    // "ab12/middle" splits at 4 into id "ab12" and size "middle". Without a slash the whole rest
    // is the id and size stays empty, which ends in 404 for a well-formed id.
    size_t slash = rest.find('/');
    std::string id = rest.substr(0, slash);
    std::string size = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
    // Ids are ours (State::keepUpload): anything else is a malformed link, not a missing file.
    if (!isUploadId(id))
        return Reply::badRequest("bad file id");
    auto it = state.uploads.find(id);
    if (it == state.uploads.end()
        || (size != "original" && size != "middle" && size != "small" && size != id + ".amr"))
        return Reply::notFound();
    Reply reply;
    reply.body = it->second;
    reply.contentType = "application/octet-stream";
    return reply;
}

// Runs the login as a small state machine kept in account_sessions: a new session gets a nonce
// with a 401, a right answer binds the user to the session, and later requests with that cookie go
// straight to the API part.
Reply handleAccountServer(State& state, Request& request)
{
    std::string session = cookieValue(request, "JSESSIONID");
    auto row = session.empty()
        ? std::nullopt
        : state.db->one("SELECT * FROM account_sessions WHERE session_id = ?1", { session });
    // A session id the table doesn't know is replaced by a new one, never adopted from the client.
    // The row is read back so that the code below sees the column defaults.
    if (!row) {
        session = State::randomHex(16);
        state.db->exec("INSERT INTO account_sessions (session_id) VALUES (?1)", { session });
        row = state.db->one("SELECT * FROM account_sessions WHERE session_id = ?1", { session });
    }
    int64_t userId = row->i("user_id");
    const std::string* auth = request.header("authorization");
    // An answer is looked at only while the session is not logged in and has a nonce outstanding,
    // so one sent before any challenge just gets a challenge.
    if (!userId && auth && !row->s("nonce").empty()) {
        if (auto answer = parseChallengeAnswer(*auth)) {
            auto user = state.userByPhone(answer->first);
            std::string nonce = row->s("nonce");
            // The expected answer is the base64 of md5Hex over nonce, phone and account_verifier,
            // joined in that order without separators.
            if (user && !user->s("account_verifier").empty()
                && base64(md5Hex(nonce + answer->first + user->s("account_verifier")))
                    == answer->second)
                userId = user->i("user_id");
        }
    }
    // Reached with no answer as well as with a wrong one. Storing the new nonce overwrites the
    // old, so each failed try needs a newly computed answer.
    if (!userId) {
        // A fresh nonce per challenge: an answer can be used once only.
        std::string nonce = State::randomHex(12);
        state.db->exec(
            "UPDATE account_sessions SET nonce = ?1 WHERE session_id = ?2", { nonce, session });
        Reply reply = Reply::error(401, "unauthorized", "需要认证");
        reply.headers.emplace_back("Set-Cookie", "JSESSIONID=" + session + "; Path=/; HttpOnly");
        if (state.accountChallenge)
            reply.headers.emplace_back("Www-Authenticate", nonce);
        return reply;
    }
    // Clearing the nonce uses up the answer just accepted. For a session already logged in this
    // writes the same user again.
    state.db->exec("UPDATE account_sessions SET user_id = ?1, nonce = '' WHERE session_id = ?2",
        { userId, session });
    std::string api = request.path.substr(std::string("/rez_udud/").size());
    if (api == "oauth/token") {
        // The work circle's token, bound to this user and the corp the query names.
        Reply reply = issueWorkCircleToken(state, request, userId);
        reply.headers.emplace_back("Set-Cookie", "JSESSIONID=" + session + "; Path=/; HttpOnly");
        return reply;
    }
    wire::Json body = wire::Json::object();
    body.set("result", 0);
    body.set("api", api);
    body.set("user_id", std::to_string(userId));
    // Matches longer paths that end in /oauth/token; the bare "oauth/token" was handled above.
    // "x/oauth/token" has 13 characters, so the comparison starts at 1. The size test comes first
    // because size() - 12 would wrap around for shorter names.
    if (api.size() >= 12 && api.compare(api.size() - 12, 12, "/oauth/token") == 0) {
        body.set("status", 1);  // the work circle takes the token only with status 1
        body.set("access_token", State::randomHex(20));
        body.set("expires_in", 7200);
    }
    Reply reply = Reply::json(body);
    reply.headers.emplace_back("Set-Cookie", "JSESSIONID=" + session + "; Path=/; HttpOnly");
    return reply;
}

}  // namespace platformserver::internal
