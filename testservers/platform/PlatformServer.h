// The stand-in for the platform's closed servers, for tests, benchmarks and development: the
// REST API under rizi_za/v1/, the OAuth token endpoint, the file server's upload and the
// work-circle account server, on one loopback port (plain HTTP, or HTTPS with a test
// certificate). State lives in SQLite, seeded from a JSON fixture; answers use the keys of the
// wire schema (resources/wire/models.json). Every request is recorded for the tests.
//
// Threads: the server answers on its own threads; every public member may be called from any
// thread. Time comes from ServerOptions::nowMs plus advanceClock(), never from sleeps.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platformserver {

using Fields = std::vector<std::pair<std::string, std::string>>;

struct RecordedFile {
    std::string name;  // the part's field name
    std::string filename;
    std::string contentType;
    size_t size = 0;
};

// One request as the server received it. Header names are lower-cased and sorted (the HTTP
// library does not keep their order); the library's own pseudo headers are left out. Secrets
// read "***": password, token, secret and SMS-code fields, the credentials of Authorization
// headers ("Bearer ***") and cookie values ("JSESSIONID=***").
struct RecordedRequest {
    std::string method;
    std::string path;  // as sent, still percent-encoded, without the query
    std::string query;  // as sent, after '?', empty when none
    Fields queryFields;  // decoded, in order
    Fields formFields;  // decoded form body, or the text parts of a multipart body
    std::vector<RecordedFile> files;
    Fields headers;
    int status = 0;  // the answer's status
};

// A notice for the IM server's system conversation of `userId` in `corpId` (the IM account
// "<userId>_<corpId>"), sent when membership changes (content a JSON text) or when the work
// circle has news for him (content "工作圈推送").
struct Notice {
    int64_t userId = 0;
    int64_t corpId = 0;
    std::string title;
    std::string content;
};
// Receives notices on a server thread, after the change is stored and with no lock of the
// server held; it must not wait for the server.
using NoticeSink = std::function<void(const Notice& notice)>;

// An urgent letter's recipients by what became of them (user-id texts, in the creator's order).
struct LetterMembers {
    std::vector<std::string> unread;
    std::vector<std::string> read;  // reported "read"
    std::vector<std::string> reached;  // unread after 180 s: the stand-in's SMS reached them
};

struct ServerOptions {
    int port = 0;  // 0: the system picks a free port
    std::string seedPath;  // JSON fixture (tests/fixtures/platform/seed.json)
    std::string schemaPath;  // wire schema (resources/wire/models.json)
    std::string databasePath = ":memory:";
    std::string tlsCertPath;  // both set: serve HTTPS instead of HTTP
    std::string tlsKeyPath;
    int64_t accessTokenLifetimeSeconds = 3600;
    int64_t refreshTokenLifetimeSeconds = 30 * 24 * 3600;
    // The app's client credential ("<client id>:<secret>") that the token grants must carry.
    std::string clientCredential = "c0ffe921-5d3e-4e6f-8a1b-2c9d0e7f6a53:";
    // Recorded requests kept, by count and by bytes; the oldest go first, so a long run does
    // not grow without end.
    size_t maxRecordedRequests = 10000;
    size_t maxRecordedBytes = size_t(16) << 20;
    // Urgent letters one user may send per day before the daily-limit error.
    int urgentLettersPerDay = 20;

    // Bounds that keep a client on the same machine from wearing the server down ----
    // A request body over its bound is answered 413 before any of it is read.
    size_t maxBodyBytes = size_t(16) << 20;
    size_t maxUploadBodyBytes = size_t(64) << 20;  // the file server's upload
    // Connections served at once; more are closed as soon as they are accepted.
    size_t maxConnections = 512;
    // The request line and headers must arrive within headerTimeoutMs of connecting (or of a
    // kept-alive request's first byte) and within maxHeaderBytes; the body within
    // bodyTimeoutMs of the head; a kept-alive connection idle for idleTimeoutMs is closed.
    size_t maxHeaderBytes = size_t(64) << 10;
    int64_t headerTimeoutMs = 5000;
    int64_t bodyTimeoutMs = 30000;
    int64_t idleTimeoutMs = 2000;
    // Steady milliseconds the connection time-outs are measured on; the steady clock when
    // empty. Tests set it to run a time-out out without waiting for it.
    std::function<int64_t()> connectionNowMs;
    // Milliseconds since 1970; the system clock when empty.
    std::function<int64_t()> nowMs;
    // The work circle writes its times ("yyyy-MM-dd HH:mm:ss") in this zone, east of GMT.
    int64_t workCircleUtcOffsetSeconds = 8 * 3600;
};

class PlatformServer {
public:
    explicit PlatformServer(ServerOptions options);
    ~PlatformServer();
    PlatformServer(const PlatformServer&) = delete;
    PlatformServer& operator=(const PlatformServer&) = delete;

    // Loads the schema and the seed, binds 127.0.0.1 and starts answering. False with
    // `error` set when anything fails; the server is then stopped.
    [[nodiscard]] bool start(std::string* error);
    // Stops answering and joins the server thread. Safe to call twice.
    void stop();

    [[nodiscard]] int port() const;
    // Connections being served now, and accept() calls that failed so far (for tests).
    [[nodiscard]] size_t openConnections() const;
    [[nodiscard]] uint64_t acceptFailures() const;
    [[nodiscard]] bool isTls() const;
    // "http://127.0.0.1:<port>/" (or https); the API base is baseUrl() + "rizi_za/v1/".
    [[nodiscard]] std::string baseUrl() const;

    // Control ----
    // The secret that HTTP control requests must carry in X-Control-Token (64 hex digits, new
    // for every server); without it they are refused with 403. The C++ calls below need none.
    [[nodiscard]] const std::string& controlToken() const;
    [[nodiscard]] std::vector<RecordedRequest> recordedRequests() const;
    void clearRecordedRequests();
    // Moves the server's clock forward: tokens expire, stamps and days move on.
    void advanceClock(int64_t milliseconds);
    [[nodiscard]] int64_t nowMs() const;
    void setAccessTokenLifetime(int64_t seconds);
    // Makes every issued access token expired; refresh tokens stay valid.
    void expireAccessTokens();
    // The last SMS code sent to `phone` (the server's stand-in for the SMS gateway).
    [[nodiscard]] std::optional<std::string> lastVerifyCode(const std::string& phone) const;
    // When off, the account server answers 401 without its challenge header.
    void setAccountChallengeEnabled(bool enabled);
    // Adds a corp of `contacts` people in `departments` departments, with `adminUserId` (a
    // seeded user) as its administrator, for benchmarks. False with `error` on failure.
    [[nodiscard]] bool generateLargeCorp(
        int64_t corpId, int contacts, int departments, int64_t adminUserId, std::string* error);

    // Gives the member's departments of the corp the visibility code `code` (his contact entry
    // changes with it). False with `error` when he is no member.
    [[nodiscard]] bool setVisibleCode(
        int64_t corpId, int64_t userId, int64_t code, std::string* error);
    // The next `count` corp contact downloads (whole, changes or fast) are answered with their
    // body cut in half, as a broken connection leaves it.
    void damageContactAnswers(int count);
    // The next `count` API requests of `method` to `path` (below the API root, as
    // "user/login_corp") are refused with 503 and an error body, before anything is changed.
    void refuseNextRequests(const std::string& method, const std::string& path, int count = 1);
    // The next `count` API requests of `method` to `path` are answered with `status` and `body`
    // (sent as JSON, whatever it holds) and the answer fields `headers`, before anything is
    // changed: a misshapen answer.
    void answerNextRequests(const std::string& method, const std::string& path, int status,
        std::string body, int count = 1, Fields headers = {});
    // Sets a user's credits left and earned in all. False when no such user.
    bool setCredits(int64_t userId, int64_t left, int64_t total);
    // The next `count` API requests of `method` to `path` wait unanswered, before anything is
    // changed, until releaseHeldRequests(), or until stop(), which hangs them up unanswered and
    // unapplied: a request that is still on its way while something else happens. The short-link
    // service is held the same way, by its whole path
    // ("/newShort/shorturl/long2short.json").
    void holdNextRequests(const std::string& method, const std::string& path, int count = 1);
    // The next `count` API requests of `method` to `path` are handled (their changes made,
    // their answers computed), and their answers wait unsent until releaseHeldRequests(), or
    // until stop(), which hangs them up: an answer still on its way while later requests are
    // answered.
    void holdNextAnswers(const std::string& method, const std::string& path, int count = 1);
    // How many requests (or answers) wait now.
    [[nodiscard]] int heldRequestCount() const;
    void releaseHeldRequests();

    // The work circle ----
    // Makes every work-circle token expired (the feed answers 1002 to it).
    void expireWorkCircleTokens();
    // While on, the account server still hands out tokens but the feed refuses them (1002).
    void refuseFreshWorkCircleTokens(bool refuse);
    // Pins or unpins a moment: pinned moments head every first page.
    void pinWorkCircleMoment(int64_t momentId, bool top = true);
    // Adds undelivered notifications for `userId` in `corpId` (comments of type 1 and likes of
    // type 4, on his newest moment, or on a new one), without notices.
    void addWorkCircleNotifications(int64_t userId, int64_t corpId, int comments, int likes);
    // The next `count` requests of the feed name `name` ("like.json") are answered with `status`
    // and `body` instead, before anything is changed.
    void overrideWorkCircleAnswers(
        const std::string& name, int status, const std::string& body, int count = 1);

    // Phone conferences as the conference server sees them: `phone` picks up or hangs up, or
    // the conference ends; each sends {"module":"teleconf","action":"PICKUP"|"HANGUP"|"END",
    // "res_id":"<conf>"} to every member's IM account. False when the conference is not live
    // or the phone is no member. HTTP: POST /_control/conference/{pickup,hangup,end}.
    bool conferencePickUp(int64_t confId, const std::string& phone);
    bool conferenceHangUp(int64_t confId, const std::string& phone);
    bool conferenceEnd(int64_t confId);

    // An urgent letter's recipients (HTTP: GET control/letters/members?jid=…); nullopt when no
    // letter has that jid.
    [[nodiscard]] std::optional<LetterMembers> letterMembers(const std::string& jid) const;

    // Gives `userId` an avatar of exactly `bytes` (served by users/<uid>/avatar); false when no
    // such user.
    bool setAvatar(int64_t userId, const std::string& bytes, const std::string& type = "image/png");

    // Where notices go (see Notice); none by default, and nullptr stops them.
    void setNoticeSink(NoticeSink sink);

    // Recorded requests as JSON text (the form the HTTP control path answers with).
    [[nodiscard]] static std::string recordsToJson(const std::vector<RecordedRequest>& records);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platformserver
