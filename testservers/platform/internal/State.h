// What the route handlers of the stand-in platform server share: the parsed request, the
// answer, the route table and the server state (database, schema, clock). Handlers run with
// State::mutex held, one at a time.
#pragma once

#include "testservers/platform/PlatformServer.h"
#include "testservers/platform/internal/Db.h"
#include "tools/wire/Json.h"
#include "tools/wire/WireSchema.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platformserver::internal {

// A person's state in a corp (the value of user_state on the wire).
constexpr int64_t kStateGone = 0;  // left, removed, or the corp was dissolved
constexpr int64_t kStateActive = 1;  // a member
constexpr int64_t kStateApplied = 12;  // asked to join, waiting for an administrator
constexpr int64_t kStateDenied = 14;  // the application was refused

struct FilePart {
    std::string name;
    std::string filename;
    std::string contentType;
    std::string content;
};

struct Request {
    std::string method;
    std::string path;  // raw path without the query
    std::vector<std::string> segments;  // decoded segments below the route's root
    Fields queryFields;
    Fields formFields;
    Fields headers;  // lower-case names
    std::vector<FilePart> files;
    std::string body;
    std::string rawQuery;  // as sent, after '?'
    bool isForm = false;  // application/x-www-form-urlencoded body
    bool isMultipart = false;
    std::map<std::string, std::string, std::less<>> params;  // path placeholders
    int64_t userId = 0;  // the bearer's user, 0 when none

    [[nodiscard]] const std::string* query(std::string_view key) const;
    [[nodiscard]] const std::string* form(std::string_view key) const;
    [[nodiscard]] const std::string* header(std::string_view lowerName) const;
    // A numeric path placeholder; the router has already checked that it parses.
    [[nodiscard]] int64_t id(std::string_view name) const;
    [[nodiscard]] const std::string& param(std::string_view name) const;
};

struct Reply {
    int status = 200;
    std::string body;
    std::string contentType = "application/json;charset=UTF-8";
    Fields headers;

    [[nodiscard]] static Reply json(const wire::Json& value, int status = 200);
    [[nodiscard]] static Reply ok() { return json(wire::Json::object()); }
    // The OAuth-style error body {"error", "error_description"}.
    [[nodiscard]] static Reply error(
        int status, std::string_view code, std::string_view description);
    [[nodiscard]] static Reply badRequest(std::string_view description)
    {
        return error(400, "invalid_request", description);
    }
    [[nodiscard]] static Reply forbidden(std::string_view description = "没有权限")
    {
        return error(403, "access_denied", description);
    }
    [[nodiscard]] static Reply notFound(std::string_view description = "资源不存在")
    {
        return error(404, "not_found", description);
    }
    [[nodiscard]] static Reply notModified(std::string lastModified);
};

enum class Auth { Required, Optional, None };
// Which body a POST or PUT must carry.
enum class Body { Form, Multipart, Any };

using Handler = std::function<Reply(Request&)>;

struct Route {
    std::string method;
    std::vector<std::string> pattern;  // literal segments and "{name}" placeholders
    Auth auth;
    Body body;
    Handler handler;
};

class Router {
public:
    void add(std::string method, std::string_view pathTemplate, Auth auth, Handler handler,
        Body body = Body::Form);
    // The most specific route for the method and segments (literals beat placeholders);
    // fills `params`. Numeric placeholders ("{corp}", "{uid}", ...) must parse as ids.
    [[nodiscard]] const Route* match(const std::string& method,
        const std::vector<std::string>& segments,
        std::map<std::string, std::string, std::less<>>& params) const;
    [[nodiscard]] bool hasPath(const std::vector<std::string>& segments) const;

private:
    std::vector<Route> routes_;
};

struct State {
    ServerOptions options;
    wire::WireSchema schema;
    std::unique_ptr<Db> db;
    std::mutex mutex;  // guards db and the fields below

    std::atomic<int64_t> clockOffsetMs { 0 };
    std::atomic<int64_t> accessLifetimeSeconds { 3600 };
    int64_t lastStamp = 0;
    bool accountChallenge = true;
    // Corp contact downloads still to be answered with a cut-off body (a damaged stream).
    int contactsFaults = 0;
    // API requests still to be refused, by "METHOD path".
    std::map<std::string, int> refusals;
    // API requests still to be answered with a set status and body, by "METHOD path": each
    // answer in turn, `count` times.
    struct CannedAnswer {
        int status = 200;
        std::string body;
        int count = 0;
        Fields headers;
    };
    std::map<std::string, std::deque<CannedAnswer>> cannedAnswers;
    // API requests still to be held unanswered until the next release, by "METHOD path"; a
    // lock of their own, so a held request keeps nobody from `mutex`.
    std::mutex holdMutex;
    std::condition_variable holdReleased;
    std::map<std::string, int> holds;
    // The same for answers held after they were made (the changes applied).
    std::map<std::string, int> answerHolds;
    std::uint64_t holdRelease = 0;  // bumped by every release
    int heldNow = 0;
    bool stopping = false;  // set by stop(): what is held then is dropped, not answered
    std::string baseUrl;  // "http://127.0.0.1:<port>/"
    // Notices of the request being handled, delivered once its handler is done; the sink has a
    // lock of its own, so delivering never holds `mutex`.
    std::vector<Notice> outbox;
    std::mutex sinkMutex;
    NoticeSink noticeSink;
    // Files the file server received, by link id; the oldest go once kMaxUploadBytes is passed.
    static constexpr size_t kMaxUploadBytes = size_t(128) << 20;
    static constexpr size_t kUploadIdBytes = 8;  // random bytes of an upload's id, hex in links
    std::map<std::string, std::string> uploads;
    // The work-circle server (WorkCircleRoutes.cpp): tokens issued while refusing are stored
    // already expired; a name's overrides answer its next requests in order.
    bool workCircleRefuseTokens = false;
    int64_t workCircleTokenLifetimeSeconds = 7200;
    std::map<std::string, std::deque<std::pair<int, std::string>>> workCircleOverrides;
    std::deque<std::string> uploadOrder;
    // Long addresses of the short links handed out (SharePages.cpp); code n is entry n - 1.
    std::vector<std::string> shortLinks;
    size_t uploadBytes = 0;

    [[nodiscard]] int64_t now() const;
    // A strictly increasing millisecond stamp for Last-Modified and change tracking.
    [[nodiscard]] int64_t nextStamp();
    [[nodiscard]] static std::string randomHex(size_t bytes);
    // Keeps uploaded bytes under a new id for /pafs/files/<id>/…; drops the oldest beyond
    // kMaxUploadBytes.
    [[nodiscard]] std::string keepUpload(std::string bytes);
    // Tokens are kept as digests, so the database never holds a usable token.
    [[nodiscard]] static std::string tokenDigest(const std::string& token);

    // Common look-ups ----
    [[nodiscard]] std::optional<Row> user(int64_t userId);
    [[nodiscard]] std::optional<Row> userByPhone(const std::string& phone);
    [[nodiscard]] std::optional<Row> corp(int64_t corpId);  // not dissolved
    [[nodiscard]] int64_t memberState(int64_t corpId, int64_t userId);  // 0 when none
    [[nodiscard]] bool isMember(int64_t corpId, int64_t userId);
    [[nodiscard]] bool isAdmin(int64_t corpId, int64_t userId);
    // The corp the user entered last (user/login_corp), 0 when none.
    [[nodiscard]] int64_t currentCorp(int64_t userId);
    // Marks a member's contact entry changed, so the next contact download carries it.
    void touchMember(int64_t corpId, int64_t userId, int actionType = 1);
    void touchUserEverywhere(int64_t userId);

    // Wire objects ----
    [[nodiscard]] wire::Json userInfoObject(int64_t userId);
    [[nodiscard]] wire::Json deptInfoList(int64_t corpId, int64_t userId, const char* codeKey);
    [[nodiscard]] wire::Json corpObject(const Row& corp, int64_t userId);
    [[nodiscard]] wire::Json deptObject(const Row& dept);
    [[nodiscard]] wire::Json taskObject(int64_t taskId, int64_t forUser);
    [[nodiscard]] wire::Json statusObject(const Row& status);

    // Passwords ----
    [[nodiscard]] static std::string passwordHash(
        const std::string& salt, const std::string& password);
    // Base64(md5hex(password)): what the work-circle account server checks against.
    [[nodiscard]] static std::string accountVerifier(const std::string& password);
    bool setPassword(int64_t userId, const std::string& password);
};

// The corp-membership guard ----
// nullopt when `userId` is an active member of `corpId`; otherwise the refusal: 404 when the
// corp does not exist or was dissolved, 403 when the caller is not a member.
[[nodiscard]] std::optional<Reply> refuseNonMember(State& state, int64_t corpId, int64_t userId);
using CorpHandler = std::function<Reply(Request&, int64_t corpId)>;
// A route handler that runs `handler` for members of the corp named by the path placeholder
// `placeholder` only; everyone else gets refuseNonMember's answer.
[[nodiscard]] Handler memberOf(State& state, std::string placeholder, CorpHandler handler);

// Keeps a request of `key` ("METHOD path") unanswered while a test holds that key, until the
// next release. False when the server stopped meanwhile, or had begun to stop: the connection
// was hung up, as a dead server's would be, and the caller changes and answers nothing.
[[nodiscard]] bool waitWhileHeld(State& state, const std::string& key);
// Keeps the answer to a request of `key`, made already, back while a test holds its answers,
// until the next release. False when the server stopped meanwhile: hung up as above.
[[nodiscard]] bool waitWhileAnswerHeld(State& state, const std::string& key);

// Helpers shared by the route families.
[[nodiscard]] std::optional<int64_t> parseId(std::string_view text);
[[nodiscard]] bool isPhone(std::string_view text);
// Well-formed UTF-8: no stray continuation bytes, overlong forms, surrogates or code points
// past U+10FFFF.
[[nodiscard]] bool isValidUtf8(std::string_view text);
[[nodiscard]] std::string md5Hex(std::string_view data);
[[nodiscard]] std::string base64(std::string_view data);
[[nodiscard]] std::optional<std::string> base64Decode(std::string_view text);
[[nodiscard]] std::string gzip(std::string_view data);
[[nodiscard]] std::string percentDecode(std::string_view text, bool plusIsSpace);
[[nodiscard]] Fields parseUrlEncoded(std::string_view text);
// The day number (days since 1970, UTC) of a millisecond time.
[[nodiscard]] int64_t dayOf(int64_t ms);

void registerAccountRoutes(Router& router, State& state);
void registerCorpRoutes(Router& router, State& state);
void registerContactRoutes(Router& router, State& state);
void registerTaskRoutes(Router& router, State& state);
void registerWorkRoutes(Router& router, State& state);  // cards, groups, urgent letters
void registerConferenceRoutes(Router& router, State& state);
void registerExtraRoutes(Router& router, State& state);  // signature ... invitations, avatars

// Notices of membership changes (Notices.cpp); each is queued in the outbox, `mutex` held ----
// To every administrator of the corp: `applicant` asks to join.
void noticeApplication(State& state, int64_t corpId, int64_t applicant);
// To `removed`: he was taken out of the corp.
void noticeRemoval(State& state, int64_t corpId, int64_t removed);
// To every member but `actor`: the corp is dissolved (call before the members are let go).
void noticeDissolution(State& state, int64_t corpId, int64_t actor);
// To every member but `actor`: the corp's contacts changed.
void noticeContactsChanged(State& state, int64_t corpId, int64_t actor);
// Hands the queued notices to the sink; called without `mutex` held.
void deliverNotices(State& state);

// The conference server's side (ConferenceControls.cpp); `mutex` held ----
// Booked conferences whose start has come on the server's clock run now: a one-time one at its
// "start_time", a repeating one at its time of day on each of its weekdays ("point") from
// "start_date" until "end_date", which finishes it.
void runDueConferences(State& state);
// The host's line or the conference server ended the running conference `conf`: a repeating
// one is booked again for its next weekday, any other finishes.
void endConferenceRun(State& state, const Row& conf);
// `phone` picked up or hung up, or the conference ended; each sends the "teleconf" notice to
// every member and the host. False when the conference is not live or the phone no member.
bool conferencePickUp(State& state, int64_t confId, const std::string& phone);
bool conferenceHangUp(State& state, int64_t confId, const std::string& phone);
bool conferenceEnd(State& state, int64_t confId);
// POST /_control/conference/{pickup,hangup,end}?conf_id=…&phone=…
[[nodiscard]] Reply handleConferenceControl(State& state, Request& r, const std::string& call);

// Creates the tables and loads the seed fixture. False with `error` on failure.
[[nodiscard]] bool createSchema(State& state, std::string* error);
[[nodiscard]] bool loadSeed(State& state, const wire::Json& seed, std::string* error);
[[nodiscard]] bool generateLargeCorp(State& state, int64_t corpId, int contacts, int departments,
    int64_t adminUserId, std::string* error);
// Gives the member's every department of the corp the visibility code `code` and marks his
// contact entry changed. False with `error` when he is no member.
[[nodiscard]] bool setVisibleCode(
    State& state, int64_t corpId, int64_t userId, int64_t code, std::string* error);
// Sets the user's credits left and earned in all; false when there is no such user.
[[nodiscard]] bool setUserCredits(State& state, int64_t userId, int64_t left, int64_t total);

// The three servers beside the REST API that share the port.
[[nodiscard]] Reply handleTokenGrant(State& state, Request& request);
[[nodiscard]] Reply handleUpload(State& state, Request& request);
[[nodiscard]] Reply handleUploadedFile(State& state, const std::string& path);
[[nodiscard]] Reply handleAccountServer(State& state, Request& request);
// The work circle: the feed's names under /ecircle_sc/service/moment/, the batch upload and the
// token the account server hands out for it.
[[nodiscard]] Reply handleWorkCircle(State& state, Request& request);
[[nodiscard]] Reply handleBatchUpload(State& state, Request& request);
[[nodiscard]] Reply issueWorkCircleToken(State& state, Request& request, int64_t userId);
void pinWorkCircleMoment(State& state, int64_t momentId, bool top);
void addWorkCircleNotifications(
    State& state, int64_t userId, int64_t corpId, int comments, int likes);
// The user of a valid bearer token in `request`, 0 when there is none or it is not valid;
// `present` tells whether an Authorization header was sent at all.
[[nodiscard]] int64_t bearerUser(State& state, const Request& request, bool* present);

}  // namespace platformserver::internal
