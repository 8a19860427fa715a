// The stand-in platform server: binds loopback, turns each HTTP request into an internal
// Request, enforces the common rules of the REST API (headers, body kinds, bearer token),
// dispatches to the route families, records every request and serves the control API.
#include "testservers/platform/PlatformServer.h"

#include "testservers/platform/internal/ApprovalPages.h"
#include "testservers/platform/internal/CloudRoutes.h"
#include "testservers/platform/internal/GuardedServer.h"
#include "testservers/platform/internal/LetterReads.h"
#include "testservers/platform/internal/RequestLog.h"
#include "testservers/platform/internal/SharePages.h"
#include "testservers/platform/internal/State.h"
#include "testservers/platform/internal/WebPages.h"

#include <httplib.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <cassert>
#include <cctype>
#include <charconv>
#include <fstream>
#include <sstream>
#include <utility>

namespace platformserver {

using internal::Reply;
using internal::Request;
using wire::Json;

namespace {

// The roots end in a slash, so cutting one off a path leaves "users/7" and not "/users/7", which
// would split into an empty first segment.
constexpr std::string_view kApiRoot = "/rizi_za/v1/";
constexpr std::string_view kControlRoot = "/_control/";
constexpr std::string_view kAccept = "application/vnd.direruz-cn.v1+json";
constexpr std::string_view kUserAgentPrefix = "direruz/ios/";
constexpr std::string_view kUploadPath = "/pafs/rest/uploadservices/upload";
constexpr std::string_view kBatchUploadPath = "/pafs/rest/uploadservices/batchUpload";
constexpr std::string_view kWorkCircleRoot = "/ecircle_sc/service/moment/";

// The parameter is unsigned char because std::tolower is undefined for negative values, which
// bytes above 127 become where char is signed.
std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// substr() clamps to the length of `s`, so a text shorter than the prefix compares unequal instead
// of reading past its end.
bool startsWith(std::string_view s, std::string_view prefix)
{
    return s.substr(0, prefix.size()) == prefix;
}

// httplib puts these four among the headers itself to tell about the connection. The client did
// not send them, so toRequest() leaves them out.
bool isPseudoHeader(const std::string& name)
{
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR"
        || name == "LOCAL_PORT";
}

// The path is split first and decoded afterwards, so a "%2F" inside a segment becomes a slash in
// that segment and does not make two of it. "users/7" gives two segments, "users/" gives "users"
// and an empty one, and an empty path gives one empty segment.
std::vector<std::string> splitSegments(std::string_view path)
{
    std::vector<std::string> out;
    size_t start = 0;
    // The bound is inclusive so that a trailing slash still yields its empty last segment. After
    // the last piece, start is size() + 1 and the loop ends.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        out.push_back(internal::percentDecode(path.substr(start, end - start), false));
        start = end + 1;
    }
    return out;
}

// The path as sent, still percent-encoded, without the query.
std::string rawPath(const httplib::Request& req)
{
    // httplib decodes req.path, so the target comes first and the path is just the fallback when
    // no target was set.
    const std::string& target = req.target.empty() ? req.path : req.target;
    return target.substr(0, target.find('?'));
}

// A Content-Length value: decimal digits only, no sign, no blanks.
std::optional<uint64_t> parseLength(std::string_view text)
{
    // from_chars takes no plus sign or leading blanks, and an unsigned target takes no minus. The
    // end check refuses "12a", and a number beyond 64 bits fails with an error code instead of
    // wrapping round.
    uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Builds the form that the route code works on. The path stays percent-encoded, header names
// become lower case so that lookups such as header("accept") match, and form fields and files are
// taken apart by the body's content type.
Request toRequest(const httplib::Request& req)
{
    Request r;
    r.method = req.method;
    const std::string& target = req.target.empty() ? req.path : req.target;
    // The first "?" ends the path, and later ones belong to the query: "/a?x=1?2" has the path
    // "/a" and the query "x=1?2".
    size_t q = target.find('?');
    r.path = target.substr(0, q);
    if (q != std::string::npos) {
        r.rawQuery = target.substr(q + 1);
        r.queryFields = internal::parseUrlEncoded(r.rawQuery);
    }
    for (const auto& [name, value] : req.headers)
        if (!isPseudoHeader(name))
            r.headers.emplace_back(lower(name), value);
    // Sorted by name and then by value, so records come out in a stable order. Repeated headers
    // therefore lose the order they arrived in.
    std::sort(r.headers.begin(), r.headers.end());
    std::string type = lower(req.get_header_value("Content-Type"));
    // A prefix test, because parameters may follow the type, such as "; charset=utf-8" or the
    // multipart boundary.
    r.isForm = startsWith(type, "application/x-www-form-urlencoded");
    r.isMultipart = startsWith(type, "multipart/form-data");
    r.body = req.body;
    if (r.isForm) {
        r.formFields = internal::parseUrlEncoded(req.body);
    } else if (r.isMultipart) {
        for (const auto& [name, part] : req.files) {
            // A part with neither a file name nor a content type is a plain form field. Having
            // either one makes it a file, so a part with just a content type lands in r.files.
            if (part.filename.empty() && part.content_type.empty())
                r.formFields.emplace_back(part.name, part.content);
            else
                r.files.push_back({ part.name, part.filename, part.content_type, part.content });
        }
    }
    return r;
}

// `withBody` false leaves the form fields and files out: a refused body is never kept.
RecordedRequest toRecord(const httplib::Request& req, int status, bool withBody)
{
    // Parsed again from the HTTP request rather than taken from the handler's Request, which the
    // handler gets by non-const reference and may have changed.
    Request r = toRequest(req);
    if (!withBody) {
        r.formFields.clear();
        r.files.clear();
    }
    RecordedRequest rec;
    rec.method = r.method;
    rec.path = r.path;
    const std::string& target = req.target;
    size_t q = target.find('?');
    rec.query = q == std::string::npos ? std::string() : target.substr(q + 1);
    rec.queryFields = std::move(r.queryFields);
    rec.formFields = std::move(r.formFields);
    // Of each file the record keeps the size and not the bytes, so recorded uploads cost little
    // memory.
    for (const auto& f : r.files)
        rec.files.push_back({ f.name, f.filename, f.contentType, f.content.size() });
    rec.headers = std::move(r.headers);
    rec.status = status;
    return rec;
}

// Names are checked as well as values. An empty list passes.
bool allUtf8(const Fields& fields)
{
    return std::all_of(fields.begin(), fields.end(), [](const auto& field) {
        return internal::isValidUtf8(field.first) && internal::isValidUtf8(field.second);
    });
}

// Each field becomes a [name, value] array rather than an object member, so repeated names and
// their order survive: a=1&a=2 gives [["a","1"],["a","2"]].
Json fieldsJson(const Fields& fields)
{
    Json out = Json::array();
    for (const auto& [k, v] : fields)
        out.push(Json(Json::Array { Json(k), Json(v) }));
    return out;
}

}  // namespace

// Everything behind the public class. `state.mutex` guards the data that routes work on, while
// `state.holdMutex` guards held requests separately, so that tests can release them while routes
// run. `http` exists from the middle of start() until stop(), and its callbacks keep a raw pointer
// to this struct, so it must be gone before the struct is.
struct PlatformServer::Impl {
    internal::State state;
    internal::Router router;
    std::unique_ptr<internal::GuardedServer> http;
    int port = 0;

    std::unique_ptr<internal::RequestLog> log;
    // Drawn anew for each server and not changed later, which lets hasControlToken() read it
    // without a lock.
    std::string controlToken = internal::State::randomHex(32);

    void record(RecordedRequest rec) { log->add(std::move(rec)); }

    // Judges a request by its head alone. An empty result means that it may go on and its body may
    // be read.
    [[nodiscard]] std::optional<Reply> refuseEarly(const httplib::Request& req) const;
    httplib::Server::HandlerResponse admit(const httplib::Request& req, httplib::Response& res);
    void handle(const httplib::Request& req, httplib::Response& res);
    Reply dispatch(Request& r);
    Reply dispatchApi(Request& r);
    // The API answer of a routed request, under the state's lock.
    Reply answerApi(Request& r, const internal::Route& route, const std::string& key);
    Reply control(Request& r);
    [[nodiscard]] bool hasControlToken(const httplib::Request& req) const;
};

// Checks come in a fixed order: path encoding, Accept, User-Agent, route, method, content type.
// Only then do holds and prepared answers apply, so a request refused here does not use up a
// refusal or canned answer. The state's lock is not held in this method, because both waits may
// block for long.
Reply PlatformServer::Impl::dispatchApi(Request& r)
{
    // "/rizi_za/v1/users/7" becomes the segments "users" and "7".
    r.segments = splitSegments(std::string_view(r.path).substr(kApiRoot.size()));
    if (!std::all_of(r.segments.begin(), r.segments.end(), internal::isValidUtf8))
        return Reply::badRequest("path segments must be UTF-8");
    // The app sends these on every REST call; a request without them is a client fault.
    const std::string* accept = r.header("accept");
    if ((!accept || *accept != kAccept) && !internal::isPlainAvatarRead(r))
        return Reply::error(
            406, "invalid_request", "Accept must be application/vnd.direruz-cn.v1+json");
    // A prefix test: the version and build after it may be anything, even missing.
    const std::string* agent = r.header("user-agent");
    if ((!agent || !startsWith(*agent, kUserAgentPrefix)) && !internal::isPlainAvatarRead(r))
        return Reply::badRequest("User-Agent must be direruz/ios/<version>.<build>");

    const internal::Route* route = router.match(r.method, r.segments, r.params);
    if (!route) {
        // A path known under another method gets 405, and an unknown path gets 404.
        if (router.hasPath(r.segments))
            return Reply::error(405, "method_not_allowed", "不支持的请求方法");
        return Reply::notFound("接口不存在");
    }
    // The content type is checked for POST and PUT alone, and just on routes that declare a form
    // or multipart body. Other routes take the body as it comes.
    if (r.method == "POST" || r.method == "PUT") {
        if (route->body == internal::Body::Form && !r.isForm)
            return Reply::error(
                415, "invalid_request", "Content-Type must be application/x-www-form-urlencoded");
        if (route->body == internal::Body::Multipart && !r.isMultipart)
            return Reply::error(415, "invalid_request", "Content-Type must be multipart/form-data");
    }

    // For a GET of /rizi_za/v1/users/7?x=1 the key is "GET users/7": no root, no query, and still
    // percent-encoded. refuseNextRequests(), answerNextRequests() and the hold methods build the
    // same key from their arguments, so their paths must be written this way.
    const std::string key
        = r.method + " " + std::string(std::string_view(r.path).substr(kApiRoot.size()));
    // Held here, the request has changed nothing yet, so a test can look at the server as it was
    // before. The result is false when the wait ended because the server is stopping.
    if (!internal::waitWhileHeld(state, key))
        return Reply::error(503, "unavailable", "服务已停止");
    Reply reply = answerApi(r, *route, key);
    // Held here, the work is done and its changes are visible to other requests, while the client
    // still waits for its answer.
    if (!internal::waitWhileAnswerHeld(state, key))
        return Reply::error(503, "unavailable", "服务已停止");
    return reply;
}

// Looks for a prepared refusal, then for a canned answer, then checks the token and runs the
// handler. The first two come before the token check, so they apply to requests without a valid
// token too. One lock covers it all, so two requests cannot both take the last refusal.
Reply PlatformServer::Impl::answerApi(
    Request& r, const internal::Route& route, const std::string& key)
{
    std::lock_guard lock(state.mutex);
    // Comes first so that the handler sees letters already brought up to the current clock, even
    // when no one has called advanceClock().
    internal::reachOverdueLetters(state);
    // After refuseNextRequests("GET", "users/7", 2) two requests get 503 and the third goes on.
    // The spent entry stays in the map at 0. A refused request returns here and leaves the canned
    // answers for later ones.
    if (auto refusal = state.refusals.find(key);
        refusal != state.refusals.end() && refusal->second > 0) {
        --refusal->second;
        return Reply::error(503, "unavailable", "服务暂不可用");
    }
    // Answers queue in the order they were added. With a 500 counted twice and then a 200 counted
    // once, the requests get 500, 500, 200, and the fourth reaches the real handler.
    if (auto canned = state.cannedAnswers.find(key);
        canned != state.cannedAnswers.end() && !canned->second.empty()) {
        auto& next = canned->second.front();
        Reply reply;
        reply.status = next.status;
        reply.body = next.body;
        reply.headers = next.headers;
        // The count drops after the answer is copied, because `next` refers into the queue and
        // dies with pop_front().
        if (--next.count <= 0)
            canned->second.pop_front();
        return reply;
    }
    // `present` tells a missing token from a bad one; a user id of 0 alone could not.
    bool present = false;
    r.userId = internal::bearerUser(state, r, &present);
    // Without a token, only routes that require one refuse; a route with optional sign-in goes on
    // to its handler.
    if (route.auth == internal::Auth::Required && !present) {
        Reply reply = Reply::error(401, "unauthorized", "Full authentication is required");
        reply.headers.emplace_back("WWW-Authenticate", "Bearer realm=\"rizi_za\"");
        return reply;
    }
    // A token that was sent but names no user is refused even where sign-in is optional. Routes
    // with Auth::None ignore it, so an old token does no harm there.
    if (route.auth != internal::Auth::None && present && r.userId == 0) {
        Reply reply = Reply::error(401, "invalid_token", "Access token expired or not valid");
        reply.headers.emplace_back(
            "WWW-Authenticate", "Bearer realm=\"rizi_za\", error=\"invalid_token\"");
        return reply;
    }
    // Still under state.mutex. Notices that the handler causes go out later, from dispatch(), once
    // the lock is free.
    return route.handler(r);
}

// Picks the family by path; the first match answers, so the order of the tests counts. The
// families called with `state.mutex` held are locked here, and the pages near the end are called
// without it.
Reply PlatformServer::Impl::dispatch(Request& r)
{
    // What the server stores goes out again inside JSON, so every text field must be UTF-8.
    if (!allUtf8(r.queryFields) || !allUtf8(r.formFields))
        return Reply::badRequest("text fields must be UTF-8");
    if (startsWith(r.path, kApiRoot)) {
        Reply reply = dispatchApi(r);
        // Called after dispatchApi() has let go of the lock, so a slow sink does not stop other
        // requests. When the answer was held, this call waits for the release as well.
        internal::deliverNotices(state);
        return reply;
    }
    // The method is checked before the lock is taken, so a wrong one is refused without waiting
    // for other requests.
    if (r.path == "/login_sc/oauth/token") {
        if (r.method != "POST")
            return Reply::error(405, "method_not_allowed", "POST only");
        std::lock_guard lock(state.mutex);
        return internal::handleTokenGrant(state, r);
    }
    if (r.path == kUploadPath) {
        if (r.method != "POST")
            return Reply::error(405, "method_not_allowed", "POST only");
        std::lock_guard lock(state.mutex);
        return internal::handleUpload(state, r);
    }
    if (r.path == kBatchUploadPath) {
        if (r.method != "POST")
            return Reply::error(405, "method_not_allowed", "POST only");
        std::lock_guard lock(state.mutex);
        return internal::handleBatchUpload(state, r);
    }
    if (startsWith(r.path, kWorkCircleRoot)) {
        // The inner block ends the lock before the notices go out.
        Reply reply;
        {
            std::lock_guard lock(state.mutex);
            reply = internal::handleWorkCircle(state, r);
        }
        internal::deliverNotices(state);
        return reply;
    }
    // Other methods on this path fall through to the families below and end in 404 if none of them
    // takes the request.
    if (startsWith(r.path, "/pafs/files/") && r.method == "GET") {
        std::lock_guard lock(state.mutex);
        return internal::handleUploadedFile(state, r.path);
    }
    if (startsWith(r.path, "/rez_udud/")) {
        std::lock_guard lock(state.mutex);
        return internal::handleAccountServer(state, r);
    }
    // From here on each function is asked in turn, and an empty result means that the request is
    // not its own. The page lookup comes last and for GET alone.
    if (auto cloud = internal::handleCloudPages(state, r))
        return std::move(*cloud);
    if (auto share = internal::handleSharePages(state, r))
        return std::move(*share);
    if (auto approval = internal::approvalPage(state, r))
        return std::move(*approval);
    if (r.method == "GET") {
        if (auto page = internal::webPage(r.path))
            return std::move(*page);
    }
    return Reply::notFound("接口不存在");
}

// The tests' own calls, reached with the control token. `what` is the path below the root, so
// "/_control/clock/advance" gives "clock/advance". Each branch takes the locks it needs, since
// some must let go before delivering notices.
Reply PlatformServer::Impl::control(Request& r)
{
    std::string what = r.path.substr(kControlRoot.size());
    // A missing parameter and one that does not parse both give the fallback, so "count=abc" acts
    // like no count at all.
    auto number = [&](std::string_view key, int64_t fallback) {
        const std::string* v = r.query(key);
        return v ? internal::parseId(*v).value_or(fallback) : fallback;
    };
    // Reads the log without state.mutex, so the records can be fetched while a route is at work.
    if (what == "requests" && r.method == "GET") {
        Reply reply;
        reply.body = recordsToJson(log->list());
        return reply;
    }
    if (what == "requests" && r.method == "DELETE") {
        log->clear();
        return Reply::ok();
    }
    // Same order as advanceClock(): move the clock, bring the letters up to it under the lock,
    // then deliver the notices without it.
    if (what == "clock/advance" && r.method == "POST") {
        state.clockOffsetMs += number("ms", 0);
        {
            std::lock_guard lock(state.mutex);
            internal::reachOverdueLetters(state);
        }
        internal::deliverNotices(state);
        return Reply::ok();
    }
    if (what == "letters/members" && r.method == "GET") {
        std::lock_guard lock(state.mutex);
        const std::string* jid = r.query("jid");
        // A missing jid and an unknown one get the same 404.
        auto members = jid ? internal::letterMembers(state, *jid) : std::nullopt;
        if (!members)
            return Reply::notFound("no letter");
        return Reply::json(internal::letterMembersJson(*members));
    }
    if (what == "tokens/expire" && r.method == "POST") {
        std::lock_guard lock(state.mutex);
        // Puts the expiry of the stored tokens at zero and keeps their rows. Tokens granted
        // afterwards are not touched.
        state.db->exec("UPDATE tokens SET access_expires = 0");
        return Reply::ok();
    }
    if (what == "tokens/lifetime" && r.method == "POST") {
        state.accessLifetimeSeconds = number("seconds", 3600);
        return Reply::ok();
    }
    if (what == "verify-code" && r.method == "GET") {
        std::lock_guard lock(state.mutex);
        const std::string* phone = r.query("phone");
        // A missing phone skips the query and ends in the same 404 as a phone without a code. The
        // number is bound as a parameter and not pasted into the SQL.
        auto row = phone
            ? state.db->one("SELECT code FROM verify_codes WHERE phone = ?1", { *phone })
            : std::nullopt;
        if (!row)
            return Reply::notFound("no code");
        return Reply::json(Json(Json::Object { { "code", row->s("code") } }));
    }
    if (what == "account-challenge" && r.method == "POST") {
        std::lock_guard lock(state.mutex);
        const std::string* on = r.query("enabled");
        // Just the exact word "false" switches it off. No parameter, or another value such as "0",
        // switches it on. The "refuse" and "top" parameters below follow the same rule.
        state.accountChallenge = !on || *on != "false";
        return Reply::ok();
    }
    if (what == "large-corp" && r.method == "POST") {
        std::lock_guard lock(state.mutex);
        std::string error;
        // Without parameters this makes corp 9000 with 50000 contacts in 500 departments. It runs
        // under the lock to its end, so other routes wait for it.
        if (!internal::generateLargeCorp(state, number("corp_id", 9000),
                int(number("contacts", 50000)), int(number("depts", 500)),
                number("admin_user_id", 0), &error))
            return Reply::badRequest(error);
        return Reply::ok();
    }
    if (what == "visible-code" && r.method == "POST") {
        std::lock_guard lock(state.mutex);
        std::string error;
        if (!internal::setVisibleCode(
                state, number("corp_id", 0), number("user_id", 0), number("code", 0), &error))
            return Reply::badRequest(error);
        return Reply::ok();
    }
    if (startsWith(what, "workcircle/") && r.method == "POST") {
        std::lock_guard lock(state.mutex);
        // "workcircle/tokens/expire" leaves "tokens/expire". The branches that do not return early
        // share the ok() at the end.
        std::string call = what.substr(std::string("workcircle/").size());
        if (call == "tokens/expire") {
            state.db->exec("UPDATE wc_tokens SET expires = 0");
        } else if (call == "tokens/refuse") {
            const std::string* on = r.query("refuse");
            state.workCircleRefuseTokens = !on || *on != "false";
        } else if (call == "pin") {
            const std::string* top = r.query("top");
            internal::pinWorkCircleMoment(state, number("moment_id", 0), !top || *top != "false");
        } else if (call == "notifications") {
            internal::addWorkCircleNotifications(state, number("user_id", 0), number("corp_id", 0),
                int(number("comments", 0)), int(number("likes", 0)));
        } else if (call == "override") {
            const std::string* name = r.query("name");
            if (!name)
                return Reply::badRequest("name missing");
            // Queues `count` copies of the request's body under the name, after any already
            // waiting. The status defaults to 200, and a count of zero or less queues nothing.
            for (int64_t i = 0, n = number("count", 1); i < n; ++i)
                state.workCircleOverrides[*name].emplace_back(int(number("status", 200)), r.body);
        } else {
            return Reply::notFound("no such control call");
        }
        return Reply::ok();
    }
    // The reply is made under the lock and the notices go out after it, as for the conference
    // methods of PlatformServer.
    if (what.starts_with("conference/") && r.method == "POST") {
        Reply reply;
        {
            std::lock_guard lock(state.mutex);
            reply = internal::handleConferenceControl(
                state, r, what.substr(std::string("conference/").size()));
        }
        internal::deliverNotices(state);
        return reply;
    }
    if (what == "contacts-fault" && r.method == "POST") {
        std::lock_guard lock(state.mutex);
        state.contactsFaults = int(number("count", 1));
        return Reply::ok();
    }
    // A known call with the wrong method ends here too, so it gets 404 and not 405.
    return Reply::notFound("no such control call");
}

bool PlatformServer::Impl::hasControlToken(const httplib::Request& req) const
{
    // The sizes are compared first because CRYPTO_memcmp reads the same number of bytes from both
    // sides. A missing header gives an empty string, which fails on size.
    const std::string& sent = req.get_header_value("X-Control-Token");
    // Compared in constant time, so the answer's timing tells nothing about the token.
    return sent.size() == controlToken.size()
        && CRYPTO_memcmp(sent.data(), controlToken.data(), controlToken.size()) == 0;
}

// Set once a request is recorded (admission, handle()), so the logger records only what the
// HTTP library refused by itself.
thread_local bool tRecorded = false;

std::optional<Reply> PlatformServer::Impl::refuseEarly(const httplib::Request& req) const
{
    // No lock is needed: the options and the token stay as they are while requests are served.
    const ServerOptions& options = state.options;
    const std::string& method = req.method;
    std::string path = rawPath(req);
    if (method != "GET" && method != "HEAD" && method != "POST" && method != "PUT"
        && method != "DELETE")
        return Reply::error(405, "method_not_allowed", "不支持的请求方法");
    // The path is compared as sent, and handle() tests the same undecoded form. Both must agree:
    // if this test missed a path that handle() takes for a control call, the call would run
    // without a token.
    if (startsWith(path, kControlRoot) && !hasControlToken(req))
        return Reply::forbidden("X-Control-Token required");
    // Every body comes with its length, so it is judged before a byte of it is read.
    if (req.has_header("Transfer-Encoding"))
        return Reply::badRequest("request bodies need Content-Length");
    std::optional<uint64_t> length;
    // Two lengths would leave it open where the body ends, so they are refused even when they are
    // equal.
    if (size_t count = req.get_header_value_count("Content-Length"); count > 1) {
        return Reply::badRequest("one Content-Length only");
    } else if (count == 1) {
        length = parseLength(req.get_header_value("Content-Length"));
        if (!length)
            return Reply::badRequest("Content-Length must be a decimal number");
    }
    // An explicit length of 0 is accepted here, since it announces no body.
    if (method != "POST" && method != "PUT") {
        if (length.value_or(0) > 0)
            return Reply::badRequest("GET, HEAD and DELETE carry their parameters in the query");
        return std::nullopt;
    }
    // An empty POST must still say "Content-Length: 0"; leaving the header out is refused.
    if (!length)
        return Reply::badRequest("POST and PUT need Content-Length");
    // The two upload paths have their own bound; other paths share maxBodyBytes.
    uint64_t limit = path == kUploadPath || path == kBatchUploadPath ? options.maxUploadBodyBytes
                                                                     : options.maxBodyBytes;
    // The HTTP library refuses longer form bodies itself, but only after reading them.
    if (startsWith(
            lower(req.get_header_value("Content-Type")), "application/x-www-form-urlencoded"))
        limit = std::min<uint64_t>(limit, CPPHTTPLIB_FORM_URL_ENCODED_PAYLOAD_MAX_LENGTH);
    // A body of exactly the limit passes.
    if (*length > limit)
        return Reply::error(413, "invalid_request", "请求体过大");
    return std::nullopt;
}

// Runs before the body is read. Unhandled lets the request go on to handle(); a refusal is
// recorded and answered here, and handle() never sees it.
httplib::Server::HandlerResponse PlatformServer::Impl::admit(
    const httplib::Request& req, httplib::Response& res)
{
    // A worker thread may serve many requests in turn, so the mark of the one before must not
    // carry over.
    tRecorded = false;
    std::optional<Reply> refusal = refuseEarly(req);
    if (!refusal)
        return httplib::Server::HandlerResponse::Unhandled;
    if (!startsWith(rawPath(req), kControlRoot))
        record(toRecord(req, refusal->status, false));
    // Set for refused control calls too, although they are not recorded, so the logger passes over
    // them.
    tRecorded = true;
    res.status = refusal->status;
    for (const auto& [k, v] : refusal->headers)
        res.set_header(k, v);
    res.set_content(refusal->body, refusal->contentType);
    // The body, if any, stays unread, so the connection cannot carry another request.
    res.set_header("Connection", "close");
    return httplib::Server::HandlerResponse::Handled;
}

void PlatformServer::Impl::handle(const httplib::Request& req, httplib::Response& res)
{
    // httplib would cut every answer to a Range on its own; only the cloud downloads answer
    // ranges, and they decide with If-Range.
    const_cast<httplib::Request&>(req).ranges.clear();
    // The copy that the routes may change; `req` is kept for the record below.
    Request r = toRequest(req);
    bool isControl = startsWith(r.path, kControlRoot);
    // Control requests reach here with the token only: admission refused the others.
    Reply reply = isControl ? control(r) : dispatch(r);
    // Control calls stay out of the log, so a test that reads it does not find its own reading
    // there.
    if (!isControl) {
        // Recorded before the answer goes out, so a client that has its answer finds the record.
        record(toRecord(req, reply.status, true));
    }
    tRecorded = true;
    res.status = reply.status;
    for (const auto& [k, v] : reply.headers)
        res.set_header(k, v);
    // A 304 may not carry a body, and an empty content type is how a Reply says that it has none.
    // Both go out without set_content(), so no Content-Type is added.
    if (reply.status == 304 || reply.contentType.empty()) {
        res.body.clear();
    } else {
        res.set_content(reply.body, reply.contentType);
    }
}

// Opens neither database nor socket, so it has no failure to report. Methods that query the
// database need a successful start() first.
PlatformServer::PlatformServer(ServerOptions options)
    : impl_(std::make_unique<Impl>())
{
    // Moved first, because the lines below read the options from their new place.
    impl_->state.options = std::move(options);
    impl_->log = std::make_unique<internal::RequestLog>(
        impl_->state.options.maxRecordedRequests, impl_->state.options.maxRecordedBytes);
    impl_->state.accessLifetimeSeconds = impl_->state.options.accessTokenLifetimeSeconds;
}

// Stops before the members go, since the server's threads still reach them through the raw Impl
// pointer.
PlatformServer::~PlatformServer()
{
    stop();
}

// Schema and database come first, then routes and limits, and serving last, so no request meets a
// half-built server. Each failure goes through `fail`, which also undoes what is running.
bool PlatformServer::start(std::string* error)
{
    // stop() resets `http` but keeps the database, so the second condition catches a start after a
    // stop.
    assert(!impl_->http && !impl_->state.db && "a PlatformServer starts once");
    // `error` may be null here. stop() does nothing until `http` exists, so this is fine for the
    // early failures too.
    auto fail = [&](const std::string& message) {
        if (error)
            *error = message;
        stop();
        return false;
    };
    internal::State& state = impl_->state;
    const ServerOptions& options = state.options;
    std::string message;
    auto schema = wire::WireSchema::load(options.schemaPath, &message);
    if (!schema)
        return fail("schema: " + message);
    state.schema = std::move(*schema);
    state.db = internal::Db::open(options.databasePath, &message);
    if (!state.db)
        return fail("database: " + message);
    // A database file of an earlier run goes on as it was: schema and seed are there already.
    const bool kept = state.db
                          ->one("SELECT 1 AS kept FROM sqlite_master WHERE type = 'table' "
                                "AND name = 'users'")
                          .has_value();
    // A kept database ignores the seed file as well; loading it again would bring the same rows in
    // twice.
    if (!kept && !internal::createSchema(state, &message))
        return fail(message);
    if (!kept && !options.seedPath.empty()) {
        std::ifstream in(options.seedPath, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        // The stream is tested after reading, so a file that could not be opened and one that is
        // not valid JSON give the same message.
        auto seed = in ? Json::parse(text.str()) : std::nullopt;
        if (!seed)
            return fail("seed: cannot read " + options.seedPath);
        if (!internal::loadSeed(state, *seed, &message))
            return fail(message);
    }

    // All routes are registered before http.start(), so the router does not change while threads
    // match against it.
    internal::registerAccountRoutes(impl_->router, state);
    internal::registerCorpRoutes(impl_->router, state);
    internal::registerContactRoutes(impl_->router, state);
    internal::registerTaskRoutes(impl_->router, state);
    internal::registerWorkRoutes(impl_->router, state);
    internal::registerConferenceRoutes(impl_->router, state);
    internal::registerExtraRoutes(impl_->router, state);

    internal::ConnectionLimits limits;
    limits.maxConnections = options.maxConnections;
    limits.maxHeaderBytes = options.maxHeaderBytes;
    // Admission holds each body to its own bound first; this one is the reader's last stop.
    limits.maxBodyBytes = std::max(options.maxBodyBytes, options.maxUploadBodyBytes);
    limits.headerTimeoutMs = options.headerTimeoutMs;
    limits.bodyTimeoutMs = options.bodyTimeoutMs;
    limits.idleTimeoutMs = options.idleTimeoutMs;
    limits.nowMs = options.connectionNowMs;
    impl_->http = std::make_unique<internal::GuardedServer>(std::move(limits));
    internal::GuardedServer& http = *impl_->http;
    // TLS needs both files. With just one given the server speaks plain HTTP, and isTls() uses the
    // same condition, so baseUrl() agrees.
    if (!options.tlsCertPath.empty() && !options.tlsKeyPath.empty()
        && !http.useTls(options.tlsCertPath, options.tlsKeyPath, &message))
        return fail(message);
    // The raw pointer stays good because stop() destroys `http`, and the callbacks with it, before
    // Impl goes.
    auto handler = [impl = impl_.get()](const httplib::Request& req, httplib::Response& res) {
        impl->handle(req, res);
    };
    // One pattern sends each path to the same handler, and dispatch() does the routing. httplib
    // serves HEAD through the Get handlers, so it needs no line of its own.
    http.Get(".*", handler);
    http.Post(".*", handler);
    http.Put(".*", handler);
    http.Delete(".*", handler);
    http.setAdmission([impl = impl_.get()](const httplib::Request& req, httplib::Response& res) {
        return impl->admit(req, res);
    });
    http.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        // Failures the HTTP library finds itself (bad multipart, bad head) get the same error
        // body as ours.
        if (res.body.empty()) {
            // Replies that already have a body are left as they are, so the errors of our own
            // routes keep their text.
            Reply reply = Reply::error(
                res.status, res.status == 404 ? "not_found" : "invalid_request", "请求格式错误");
            res.set_content(reply.body, reply.contentType);
        }
    });
    http.set_logger([impl = impl_.get()](
                        const httplib::Request& req, const httplib::Response& res) {
        // Requests the HTTP library refused itself (a bad head or multipart body) are recorded
        // here, after their answer, and without their body.
        bool recorded = std::exchange(tRecorded, false);
        // The flag is read and cleared in one step, ready for the thread's next request. The
        // control root is looked for in both the decoded path and the target as sent, and a match
        // in either keeps the request out of the log.
        if (recorded || startsWith(req.path, kControlRoot) || startsWith(req.target, kControlRoot))
            return;
        impl->record(toRecord(req, res.status, false));
    });

    if (!http.bind(options.port, &message))
        return fail(message);
    // Must come before baseUrl(), which builds the link from this field.
    impl_->port = http.boundPort();
    // Set before any request can be served: routes build links from it.
    state.baseUrl = baseUrl();
    if (!http.start(&message))
        return fail(message);
    return true;
}

// May be called again: once `http` is gone the call returns at once, so the destructor can follow
// an explicit stop. The order is to mark as stopping, refuse new connections, wake the held
// requests, end the threads, and then drop the server.
void PlatformServer::stop()
{
    if (!impl_ || !impl_->http)
        return;
    {
        // A held request would keep its thread from ending; let go, it is dropped unanswered,
        // as a server that died would leave it.
        std::lock_guard lock(impl_->state.holdMutex);
        // Has to be set before the held requests wake, or they would go on and be answered as
        // after an ordinary release.
        impl_->state.stopping = true;
    }
    // Refused from here on, before the held ones are hung up: a client retries a request whose
    // kept-alive connection closed unanswered, and the retry must not find this server still
    // accepting.
    impl_->http->stopAccepting();
    // Wakes the waiting threads, which stopServing() would otherwise find still blocked.
    releaseHeldRequests();
    impl_->http->stopServing();
    impl_->http.reset();
}

bool PlatformServer::setAvatar(int64_t userId, const std::string& bytes, const std::string& type)
{
    return internal::storeAvatar(impl_->state, userId, bytes, type);
}

// The reference is good for as long as this server object lives.
const std::string& PlatformServer::controlToken() const
{
    return impl_->controlToken;
}

// 0 until start() has bound a socket. The number stays after stop(), so a test can check that
// nothing answers there any more.
int PlatformServer::port() const
{
    return impl_->port;
}
// Read from the options, so it is right before start() too.
bool PlatformServer::isTls() const
{
    const ServerOptions& options = impl_->state.options;
    return !options.tlsCertPath.empty() && !options.tlsKeyPath.empty();
}

// 0 before start() and after stop(), when there is no HTTP server to ask.
size_t PlatformServer::openConnections() const
{
    return impl_->http ? impl_->http->openConnections() : 0;
}

uint64_t PlatformServer::acceptFailures() const
{
    return impl_->http ? impl_->http->acceptFailures() : 0;
}

std::string PlatformServer::baseUrl() const
{
    return std::string(isTls() ? "https" : "http") + "://127.0.0.1:" + std::to_string(impl_->port)
        + "/";
}

// Works after stop() as well, since the log lives as long as the server object.
std::vector<RecordedRequest> PlatformServer::recordedRequests() const
{
    return impl_->log->list();
}

void PlatformServer::clearRecordedRequests()
{
    impl_->log->clear();
}

// 60000 moves the clock on by a minute. Letters that fall due are handled before this returns, and
// the notices are delivered without the lock, so a sink may take its time.
void PlatformServer::advanceClock(int64_t milliseconds)
{
    impl_->state.clockOffsetMs += milliseconds;
    {
        std::lock_guard lock(impl_->state.mutex);
        internal::reachOverdueLetters(impl_->state);
    }
    internal::deliverNotices(impl_->state);
}

std::optional<LetterMembers> PlatformServer::letterMembers(const std::string& jid) const
{
    std::lock_guard lock(impl_->state.mutex);
    return internal::letterMembers(impl_->state, jid);
}
int64_t PlatformServer::nowMs() const
{
    return impl_->state.now();
}

void PlatformServer::setAccessTokenLifetime(int64_t seconds)
{
    impl_->state.accessLifetimeSeconds = seconds;
}

void PlatformServer::expireAccessTokens()
{
    std::lock_guard lock(impl_->state.mutex);
    impl_->state.db->exec("UPDATE tokens SET access_expires = 0");
}

// Gives nothing when no code is stored for the phone.
std::optional<std::string> PlatformServer::lastVerifyCode(const std::string& phone) const
{
    std::lock_guard lock(impl_->state.mutex);
    auto row = impl_->state.db->one("SELECT code FROM verify_codes WHERE phone = ?1", { phone });
    if (!row)
        return std::nullopt;
    return row->s("code");
}

void PlatformServer::setAccountChallengeEnabled(bool enabled)
{
    std::lock_guard lock(impl_->state.mutex);
    impl_->state.accountChallenge = enabled;
}

bool PlatformServer::generateLargeCorp(
    int64_t corpId, int contacts, int departments, int64_t adminUserId, std::string* error)
{
    std::lock_guard lock(impl_->state.mutex);
    return internal::generateLargeCorp(
        impl_->state, corpId, contacts, departments, adminUserId, error);
}

bool PlatformServer::setVisibleCode(
    int64_t corpId, int64_t userId, int64_t code, std::string* error)
{
    std::lock_guard lock(impl_->state.mutex);
    return internal::setVisibleCode(impl_->state, corpId, userId, code, error);
}

// Replaces the number still outstanding and does not add to it, so 0 calls the faults off.
void PlatformServer::damageContactAnswers(int count)
{
    std::lock_guard lock(impl_->state.mutex);
    impl_->state.contactsFaults = count;
}

// `path` is written below the API root, such as "users/7". The count replaces an earlier one, so 0
// cancels. Only API routes look at it; the token, upload and work circle calls are not affected.
void PlatformServer::refuseNextRequests(
    const std::string& method, const std::string& path, int count)
{
    std::lock_guard lock(impl_->state.mutex);
    impl_->state.refusals[method + " " + path] = count;
}

// Unlike refuseNextRequests() this adds to a queue, so several calls script a sequence of answers
// for one path. The path is written the same way.
void PlatformServer::answerNextRequests(const std::string& method, const std::string& path,
    int status, std::string body, int count, Fields headers)
{
    // answerApi() sends an entry before it counts down, so an entry with 0 would still be sent
    // once. Such counts must not enter the queue.
    if (count <= 0)
        return;
    std::lock_guard lock(impl_->state.mutex);
    impl_->state.cannedAnswers[method + " " + path].push_back(
        { status, std::move(body), count, std::move(headers) });
}

bool PlatformServer::setCredits(int64_t userId, int64_t left, int64_t total)
{
    std::lock_guard lock(impl_->state.mutex);
    return internal::setUserCredits(impl_->state, userId, left, total);
}

// Uses holdMutex and not state.mutex, so it does not wait for a route that is at work. The count
// replaces an earlier one for the same key.
void PlatformServer::holdNextRequests(const std::string& method, const std::string& path, int count)
{
    std::lock_guard lock(impl_->state.holdMutex);
    impl_->state.holds[method + " " + path] = count;
}

// As holdNextRequests(), but the request has done its work before it waits, so its effects can be
// seen while the client has no answer.
void PlatformServer::holdNextAnswers(const std::string& method, const std::string& path, int count)
{
    std::lock_guard lock(impl_->state.holdMutex);
    impl_->state.answerHolds[method + " " + path] = count;
}

int PlatformServer::heldRequestCount() const
{
    std::lock_guard lock(impl_->state.holdMutex);
    return impl_->state.heldNow;
}

// Releases what is held now, requests and answers alike.
void PlatformServer::releaseHeldRequests()
{
    {
        std::lock_guard lock(impl_->state.holdMutex);
        // A counter needs no resetting, as a flag would, before the next hold. It changes under
        // the lock that the waiters use, so none can miss the change between its check and its
        // sleep.
        ++impl_->state.holdRelease;
    }
    impl_->state.holdReleased.notify_all();
}

void PlatformServer::expireWorkCircleTokens()
{
    std::lock_guard lock(impl_->state.mutex);
    impl_->state.db->exec("UPDATE wc_tokens SET expires = 0");
}

void PlatformServer::refuseFreshWorkCircleTokens(bool refuse)
{
    std::lock_guard lock(impl_->state.mutex);
    impl_->state.workCircleRefuseTokens = refuse;
}

void PlatformServer::pinWorkCircleMoment(int64_t momentId, bool top)
{
    std::lock_guard lock(impl_->state.mutex);
    internal::pinWorkCircleMoment(impl_->state, momentId, top);
}

void PlatformServer::addWorkCircleNotifications(
    int64_t userId, int64_t corpId, int comments, int likes)
{
    std::lock_guard lock(impl_->state.mutex);
    internal::addWorkCircleNotifications(impl_->state, userId, corpId, comments, likes);
}

// Adds `count` copies behind those already queued for the name; zero or less adds nothing.
void PlatformServer::overrideWorkCircleAnswers(
    const std::string& name, int status, const std::string& body, int count)
{
    std::lock_guard lock(impl_->state.mutex);
    for (int i = 0; i < count; ++i)
        impl_->state.workCircleOverrides[name].emplace_back(status, body);
}

namespace {

// Runs one conference control with the state's lock, then lets its notices go.
bool conferenceControl(internal::State& state, const std::function<bool()>& control)
{
    // Kept outside the block so that the result outlives the lock. Notices are delivered even when
    // the control reports false.
    bool done = false;
    {
        std::lock_guard lock(state.mutex);
        done = control();
    }
    internal::deliverNotices(state);
    return done;
}

}  // namespace

// The lambda runs inside conferenceControl() before it returns, so capturing the arguments by
// reference is sound. The same holds for the two methods below.
bool PlatformServer::conferencePickUp(int64_t confId, const std::string& phone)
{
    auto& state = impl_->state;
    return conferenceControl(
        state, [&] { return internal::conferencePickUp(state, confId, phone); });
}

bool PlatformServer::conferenceHangUp(int64_t confId, const std::string& phone)
{
    auto& state = impl_->state;
    return conferenceControl(
        state, [&] { return internal::conferenceHangUp(state, confId, phone); });
}

bool PlatformServer::conferenceEnd(int64_t confId)
{
    auto& state = impl_->state;
    return conferenceControl(state, [&] { return internal::conferenceEnd(state, confId); });
}

// The sink has a lock of its own, apart from state.mutex, so replacing it does not wait for
// routes.
void PlatformServer::setNoticeSink(NoticeSink sink)
{
    std::lock_guard lock(impl_->state.sinkMutex);
    impl_->state.noticeSink = std::move(sink);
}

// Shared by the control API and callers in the same process, so both see one format. Fields are
// name and value pairs, files carry their size in place of their content, and no records give an
// empty array.
std::string PlatformServer::recordsToJson(const std::vector<RecordedRequest>& records)
{
    Json out = Json::array();
    for (const RecordedRequest& r : records) {
        Json files = Json::array();
        for (const RecordedFile& f : r.files)
            files.push(Json(Json::Object { { "name", f.name }, { "filename", f.filename },
                { "contentType", f.contentType }, { "size", (long long)f.size } }));
        out.push(Json(Json::Object { { "method", r.method }, { "path", r.path },
            { "query", r.query }, { "queryFields", fieldsJson(r.queryFields) },
            { "formFields", fieldsJson(r.formFields) }, { "files", std::move(files) },
            { "headers", fieldsJson(r.headers) }, { "status", r.status } }));
    }
    return out.dump(true);
}

}  // namespace platformserver
