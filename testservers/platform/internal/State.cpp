// Server state of the stand-in platform server: the SQLite schema, the look-ups and wire
// objects the route families share, and the small crypto and compression helpers.
#include "testservers/platform/internal/State.h"

#include "testservers/platform/internal/GuardedServer.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>

namespace platformserver::internal {
namespace {

// Gives the route families their shared ground: digests and encodings, the waiting of held
// requests, the clock, look-ups in the database and the JSON objects sent to clients. The look-ups
// build on one another, from memberState through isMember to currentCorp, and the JSON builders
// use them, so a dissolved corp or an ended membership is treated alike in most answers. Changes
// are marked with nextStamp, whose values never repeat within one State. Requests held back wait
// on holdMutex and a release counter, apart from the database work.
std::string hex(const unsigned char* data, size_t size)
{
    static const char* kDigits = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        // High half first, so the byte 0xAF becomes "af".
        out += kDigits[data[i] >> 4];
        out += kDigits[data[i] & 15];
    }
    return out;
}

// The result has two characters per digest byte, 32 for MD5 and 64 for SHA-256. It is empty if
// OpenSSL reports a failure.
std::string digestHex(const EVP_MD* md, std::string_view data)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(data.data(), data.size(), out, &size, md, nullptr) != 1)
        return {};
    return hex(out, size);
}

}  // namespace

// Helpers ----

std::string md5Hex(std::string_view data)
{
    return digestHex(EVP_md5(), data);
}

std::string base64(std::string_view data)
{
    // Four characters for each started group of three bytes, and one more for the terminator
    // EVP_EncodeBlock writes. Five bytes need 4 * 2 + 1 = 9; the resize below then cuts the string
    // to the 8 that count.
    std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
        reinterpret_cast<const unsigned char*>(data.data()), int(data.size()));
    out.resize(size_t(n));
    return out;
}

std::optional<std::string> base64Decode(std::string_view text)
{
    // Padded base64 comes in groups of four, so any other length is refused before decoding. Empty
    // text passes and gives an empty string.
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::string out(text.size() / 4 * 3 + 1, '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
        reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
    if (n < 0)
        return std::nullopt;
    // EVP_DecodeBlock returns three bytes for each group and counts padding as zero bytes, so
    // these have to be cut off. "TQ==" gives 3 bytes with pad 2, which leaves the single byte "M".
    size_t pad = 0;
    if (!text.empty() && text.back() == '=')
        pad = (text.size() >= 2 && text[text.size() - 2] == '=') ? 2 : 1;
    out.resize(size_t(n) - pad);
    return out;
}

std::string gzip(std::string_view data)
{
    z_stream zs {};
    // 15 + 16: a gzip wrapper rather than a bare zlib stream.
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY)
        != Z_OK)
        return {};
    // deflateBound is the upper limit for a single pass, so the one deflate call with Z_FINISH can
    // complete and no loop is needed.
    std::string out(deflateBound(&zs, uLong(data.size())) + 32, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    int rc = deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    // Anything but Z_STREAM_END means the stream is not complete; the caller then gets an empty
    // string and not a cut-off one.
    return rc == Z_STREAM_END ? out : std::string();
}

// `bytes` counts random bytes, not characters: 8 gives a string of 16.
std::string State::randomHex(size_t bytes)
{
    std::vector<unsigned char> buf(bytes);
    if (RAND_bytes(buf.data(), int(bytes)) != 1)
        std::abort();  // no randomness means no safe tokens; nothing sensible to go on with
    return hex(buf.data(), bytes);
}

// No salt goes in, so the same token always has the same digest and can be found again by
// comparing digests.
std::string State::tokenDigest(const std::string& token)
{
    return digestHex(EVP_sha256(), token);
}

namespace {

// Waits for the next release when `holds` holds `key` (or, with `whileStopping`, when the server
// began to stop); see waitWhileHeld.
bool waitForRelease(
    State& state, std::map<std::string, int>& holds, const std::string& key, bool whileStopping)
{
    // The lock covers the counters and flags below. The wait gives it up while sleeping, so other
    // requests and the release can get at them.
    std::unique_lock hold(state.holdMutex);
    auto held = holds.find(key);
    const bool holding = held != holds.end() && held->second > 0;
    // Once stop() began nothing is answered, held or not: a client that retries a request hung
    // up below, on a connection it kept alive, must meet a dead server, not one still serving.
    if (!holding && !(whileStopping && state.stopping))
        return true;
    // Uses up one hold before waiting. With a count of 2 the next two requests with this key are
    // held and the third goes through.
    if (holding)
        --held->second;
    // One that comes after stop() let go of the others would wait for a release that never
    // comes, and keep the stop from ending.
    if (!state.stopping) {
        ++state.heldNow;
        // Waits for the counter to differ from the value seen here, so a spurious wake-up goes
        // back to sleep, and one release lets go everyone who was waiting at that time.
        const std::uint64_t release = state.holdRelease;
        state.holdReleased.wait(hold, [&] { return state.holdRelease != release; });
        --state.heldNow;
        // A normal release lets the request go on. If stopping was the reason for the wake-up, it
        // falls through and is hung up.
        if (!state.stopping)
            return true;
    }
    // False tells the caller that the connection was hung up and the request must not be carried
    // out.
    GuardedServer::hangUpCurrent();
    return false;
}

}  // namespace

// Uses the table for whole requests. Once the server is stopping it also turns away keys that
// nobody holds, which waitWhileAnswerHeld does not.
bool waitWhileHeld(State& state, const std::string& key)
{
    return waitForRelease(state, state.holds, key, true);
}

bool waitWhileAnswerHeld(State& state, const std::string& key)
{
    // An answer being made when stop() began still goes, as before answers could be held.
    return waitForRelease(state, state.answerHolds, key, false);
}

// The salt goes in front of the password. Checking a password means hashing it again with the
// stored salt and comparing the results.
std::string State::passwordHash(const std::string& salt, const std::string& password)
{
    return digestHex(EVP_sha256(), salt + password);
}

// The input to base64 is the 32-character hex text of the MD5, not its 16 raw bytes, so the
// verifier is 44 characters long.
std::string State::accountVerifier(const std::string& password)
{
    return base64(md5Hex(password));
}

// Draws a new salt on each call, so setting the same password twice gives different hashes. All
// three columns change in one UPDATE, which keeps salt and hash matched.
bool State::setPassword(int64_t userId, const std::string& password)
{
    std::string salt = randomHex(8);
    return db->exec("UPDATE users SET salt = ?1, password_hash = ?2, account_verifier = ?3 "
                    "WHERE user_id = ?4",
        { salt, passwordHash(salt, password), accountVerifier(password), userId });
}

std::string State::keepUpload(std::string bytes)
{
    std::string id = randomHex(kUploadIdBytes);
    // The size has to be added before the next line moves the bytes away.
    uploadBytes += bytes.size();
    uploads[id] = std::move(bytes);
    uploadOrder.push_back(id);
    // Drops the oldest uploads until the total fits, but keeps the newest even when it alone is
    // over the limit. If the limit were 10, uploads of 6 and 7 would make 13 and the first would
    // go.
    while (uploadBytes > kMaxUploadBytes && uploadOrder.size() > 1) {
        // The result of find is used untested, so uploads and uploadOrder must hold the same ids.
        // Code that removes an upload elsewhere has to update the order and uploadBytes too.
        auto old = uploads.find(uploadOrder.front());
        uploadBytes -= old->second.size();
        uploads.erase(old);
        uploadOrder.pop_front();
    }
    return id;
}

// Clock ----

int64_t State::now() const
{
    // A clock supplied in the options replaces the system's; the offset is added in both cases.
    int64_t base = options.nowMs ? options.nowMs()
                                 : std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                       .count();
    return base + clockOffsetMs.load();
}

// Follows the clock but always moves ahead by at least one: with lastStamp 1000 and the clock at
// 990 the result is 1001. This keeps stamps unique and rising when the clock stands still or goes
// back. The counter is read and written in separate steps, so calls must not overlap; storeAvatar
// makes its call under state.mutex.
int64_t State::nextStamp()
{
    lastStamp = std::max(now(), lastStamp + 1);
    return lastStamp;
}

// Look-ups ----

std::optional<Row> State::user(int64_t userId)
{
    return db->one("SELECT * FROM users WHERE user_id = ?1", { userId });
}

std::optional<Row> State::userByPhone(const std::string& phone)
{
    return db->one("SELECT * FROM users WHERE phone = ?1", { phone });
}

// A dissolved corp is treated as if it did not exist, though its row remains.
std::optional<Row> State::corp(int64_t corpId)
{
    return db->one("SELECT * FROM corps WHERE corp_id = ?1 AND dissolved = 0", { corpId });
}

// No row, an unknown corp and a dissolved corp all come out as kStateGone, so callers need no
// separate test for them.
int64_t State::memberState(int64_t corpId, int64_t userId)
{
    auto row = db->one("SELECT m.state FROM members m JOIN corps c ON c.corp_id = m.corp_id "
                       "WHERE m.corp_id = ?1 AND m.user_id = ?2 AND c.dissolved = 0",
        { corpId, userId });
    return row ? row->i("state") : kStateGone;
}

bool State::isMember(int64_t corpId, int64_t userId)
{
    return memberState(corpId, userId) == kStateActive;
}

// Admin rights count only while the membership is active. Dissolution is not looked at here;
// userInfoObject asks only after currentCorp has ruled it out.
bool State::isAdmin(int64_t corpId, int64_t userId)
{
    auto row = db->one("SELECT is_admin FROM members WHERE corp_id = ?1 AND user_id = ?2 AND "
                       "state = ?3",
        { corpId, userId, kStateActive });
    return row && row->i("is_admin") != 0;
}

int64_t State::currentCorp(int64_t userId)
{
    auto row = user(userId);
    if (!row)
        return 0;
    int64_t corpId = row->i("current_corp");
    // The stored corp may be one the user has since left or that was dissolved. It is then
    // reported as 0, while the column keeps its value.
    return corpId && isMember(corpId, userId) ? corpId : 0;
}

// Sets the stamp and the action type together, so a touch also replaces the action type recorded
// before.
void State::touchMember(int64_t corpId, int64_t userId, int actionType)
{
    db->exec("UPDATE members SET modified = ?1, action_type = ?2 WHERE corp_id = ?3 AND "
             "user_id = ?4",
        { nextStamp(), int64_t(actionType), corpId, userId });
}

void State::touchUserEverywhere(int64_t userId)
{
    // Every active membership gets a stamp of its own; ended ones are left alone.
    for (const Row& m : db->query("SELECT corp_id FROM members WHERE user_id = ?1 AND state = ?2",
             { userId, kStateActive }))
        touchMember(m.i("corp_id"), userId);
}

// The corp-membership guard ----

std::optional<Reply> refuseNonMember(State& state, int64_t corpId, int64_t userId)
{
    // The corp is tested first, so a missing or dissolved one answers "not found" and only a live
    // one can answer "forbidden".
    if (!state.corp(corpId))
        return Reply::notFound("企业不存在");
    if (!state.isMember(corpId, userId))
        return Reply::forbidden("不是该企业成员");
    return std::nullopt;
}

// Wraps a route handler so that it runs only for members and receives the corp id already read
// from the path. The membership is tested on each request, not when the route is set up. The
// closure keeps a pointer to `state`, which therefore has to outlive the handler.
Handler memberOf(State& state, std::string placeholder, CorpHandler handler)
{
    return [s = &state, placeholder = std::move(placeholder), handler = std::move(handler)](
               Request& r) {
        int64_t corpId = r.id(placeholder);
        if (auto refusal = refuseNonMember(*s, corpId, r.userId))
            return *refusal;
        return handler(r, corpId);
    };
}

// Wire objects ----

wire::Json State::deptInfoList(int64_t corpId, int64_t userId, const char* codeKey)
{
    wire::Json list = wire::Json::array();
    for (const Row& d : db->query("SELECT * FROM dept_members WHERE corp_id = ?1 AND user_id = ?2 "
                                  "ORDER BY priority, dept_id",
             { corpId, userId })) {
        wire::Json info = schema.object("JTContacterDeptInfo",
            { { "belongDeptID", (long long)d.i("dept_id") },
                { "priority", (long long)d.i("priority") }, { "corpID", (long long)corpId },
                { "duty", d.s("duty") }, { "position", d.s("position") },
                { "listPriority", (long long)d.i("list_priority") } });
        // The caller chooses the key for the visible code, so it is set here and not in the fixed
        // list above.
        info.set(codeKey, (long long)d.i("visible_code"));
        list.push(std::move(info));
    }
    return list;
}

// An unknown user gives an empty object. Without a valid current corp the user's own fields are
// still filled, but company and department name are empty, the department list has no entries and
// the state is kStateGone.
wire::Json State::userInfoObject(int64_t userId)
{
    auto u = user(userId);
    if (!u)
        return wire::Json::object();
    int64_t corpId = currentCorp(userId);
    std::string company, deptName;
    if (corpId) {
        if (auto c = corp(corpId))
            company = c->s("name");
        // Sorted like deptInfoList, by priority and then id, so the name shown is that of the
        // first department in that order.
        if (auto d = db->one("SELECT d.name FROM dept_members m JOIN depts d ON d.dept_id = "
                             "m.dept_id WHERE m.corp_id = ?1 AND m.user_id = ?2 ORDER BY "
                             "m.priority, m.dept_id LIMIT 1",
                { corpId, userId }))
            deptName = d->s("name");
    }
    return schema.object("JTUserInfo",
        { { "isAdmin", corpId && isAdmin(corpId, userId) }, { "userID", std::to_string(userId) },
            { "email", u->s("email") }, { "name", u->s("name") }, { "phone", u->s("phone") },
            { "pinYin", u->s("pinyin") },
            { "avatarUpdateTime", (long long)u->i("avatar_update_time") },
            { "shortNum", (long long)u->i("short_num") },
            { "userState", (long long)(corpId ? kStateActive : kStateGone) },
            { "userDeptInfoArray",
                corpId ? deptInfoList(corpId, userId, "visible_code") : wire::Json::array() },
            { "deptName", deptName }, { "signature", u->s("signature") }, { "company", company } });
}

wire::Json State::corpObject(const Row& c, int64_t userId)
{
    int64_t corpId = c.i("corp_id");
    auto u = user(userId);
    // Compares the stored column directly, so a corp can carry the last-login mark even when the
    // user's state in it is no longer active.
    bool last = u && u->i("current_corp") == corpId;
    return schema.object("JTCorpInfo",
        { { "city", c.s("city") }, { "corpLogo", c.s("logo") }, { "corpName", c.s("name") },
            { "province", c.s("province") }, { "lastLogin", last ? "1" : "0" },
            { "corpID", std::to_string(corpId) }, { "rootDeptID", (long long)c.i("root_dept_id") },
            { "userState", (long long)memberState(corpId, userId) }, { "slogan", c.s("slogan") },
            { "transitLogo", c.s("transit_logo") } });
}

// A deleted department is still sent, with action type 2 in place of 1.
wire::Json State::deptObject(const Row& d)
{
    return schema.object("JTDepartment",
        { { "deptName", d.s("name") }, { "actionType", (long long)(d.i("deleted") ? 2 : 1) },
            { "corpID", (long long)d.i("corp_id") }, { "deptID", (long long)d.i("dept_id") },
            { "belongDeptID", (long long)d.i("belong_dept_id") },
            { "priority", (long long)d.i("priority") } });
}

wire::Json State::statusObject(const Row& s)
{
    wire::Json o = schema.object("JTTaskStatusInfo",
        { { "statusID", std::to_string(s.i("status_id")) },
            { "taskID", std::to_string(s.i("task_id")) },
            { "creatorID", std::to_string(s.i("creator_id")) }, { "packetID", s.s("packet_id") },
            { "createTime", std::to_string(s.i("create_time")) },
            { "statusType", s.s("status_type") }, { "contentType", s.s("content_type") },
            { "content", s.s("content") } });
    o.set("note", s.s("note"));
    o.set("action_type", s.i("deleted") ? 2 : 1);
    return o;
}

// The task's bits (archived) with the reader's own star.
static int64_t taskCategory(const Row& task, const std::optional<Row>& member)
{
    // Combines shared and personal bits: a task category of "2" reads as 3 for a member who
    // starred it and as 2 for the others. Any star bit in the stored text is cleared first.
    int64_t bits = parseId(task.s("category")).value_or(0) & ~int64_t(1);
    return bits | (member && member->i("starred") ? 1 : 0);
}

// Builds the task as one reader sees it: star, last read time and action type depend on `forUser`.
// An unknown task gives an empty object.
wire::Json State::taskObject(int64_t taskId, int64_t forUser)
{
    auto t = db->one("SELECT * FROM tasks WHERE task_id = ?1", { taskId });
    if (!t)
        return wire::Json::object();
    wire::Json members = wire::Json::array();
    for (const Row& m : db->query("SELECT user_id FROM task_members WHERE task_id = ?1 AND "
                                  "removed = 0 ORDER BY rowid",
             { taskId }))
        members.push(std::to_string(m.i("user_id")));
    // Removed members are not filtered out, since the removed flag of this row is needed for
    // `gone` below.
    auto mine = db->one(
        "SELECT * FROM task_members WHERE task_id = ?1 AND user_id = ?2", { taskId, forUser });
    auto count = db->one(
        "SELECT COUNT(*) AS n FROM statuses WHERE task_id = ?1 AND deleted = 0", { taskId });
    wire::Json o = schema.object("JTTaskInfo",
        { { "taskID", std::to_string(taskId) }, { "corpID", std::to_string(t->i("corp_id")) },
            { "creatorID", std::to_string(t->i("creator_id")) }, { "name", t->s("name") },
            { "comment", t->s("comment") }, { "membersID", members },
            { "statusCount", std::to_string(count ? count->i("n") : 0) },
            { "lastReadTime", std::to_string(mine ? mine->i("last_read_time") : 0) },
            { "createTime", std::to_string(t->i("create_time")) },
            { "updateTime", std::to_string(t->i("update_time")) }, { "deadLine", t->s("deadline") },
            { "category", std::to_string(taskCategory(*t, mine)) },
            { "quoteType", t->s("quote_type") }, { "quote", t->s("quote") } });
    // The task counts as gone for this reader when it was deleted, when they were never a member
    // or when they were removed. The other fields are filled all the same.
    bool gone = t->i("deleted") || !mine || mine->i("removed");
    o.set("action_type", gone ? 2 : 1);
    wire::Json latest = wire::Json::array();
    // The three undeleted statuses with the highest ids, newest first; a task with fewer sends
    // what it has.
    for (const Row& s : db->query("SELECT * FROM statuses WHERE task_id = ?1 AND deleted = 0 "
                                  "ORDER BY status_id DESC LIMIT 3",
             { taskId }))
        latest.push(statusObject(s));
    o.set("latest_status", std::move(latest));
    return o;
}

}  // namespace platformserver::internal
