// The stand-in's work-circle server: the feed's eleven names under /ecircle_sc/service/moment/
// (GET reads, form POST writes), its token as the account server hands it out, the batch
// picture upload and the notifications with their IM notices. A request carries the raw token
// in "authorization": none → 1001; unknown, expired or another corp's → 1002. Everything runs
// with State::mutex held.
#include "testservers/platform/internal/State.h"

#include <ctime>
#include <variant>

namespace platformserver::internal {

using wire::Json;

namespace {

constexpr int64_t kMaxText = 2000;  // UTF-16 units
// Shared by validImg() and handleBatchUpload(), so that a full upload still fits into one moment.
constexpr size_t kMaxPictures = 9;
constexpr const char* kEcirclePush = "工作圈推送";
constexpr const char* kAppKey = "241086357";

// The bare answer {"result": code}. In the handlers below 1 is success, 0 a malformed or refused
// request, 1006 a deleted moment and 1007 a deleted comment.
Reply result(int64_t code)
{
    return Reply::json(Json(Json::Object { { "result", code } }));
}

// UTF-16 units of well-formed UTF-8 text.
int64_t utf16Length(std::string_view text)
{
    int64_t units = 0;
    for (unsigned char c : text) {
        // Continuation bytes (10xxxxxx) add nothing, so a character is counted at its lead byte. A
        // lead byte from 0xF0 up starts a four-byte character, which UTF-16 writes as a surrogate
        // pair: a Chinese character of three bytes counts 1, an emoji of four counts 2.
        if ((c & 0xC0) != 0x80)
            units += (c >= 0xF0) ? 2 : 1;
    }
    return units;
}

// A missing field and one that parseId() rejects come out the same, so callers need a single check
// for both.
std::optional<int64_t> idField(const std::string* text)
{
    if (!text)
        return std::nullopt;
    return parseId(*text);
}

// Formats a millisecond time at the configured offset. The offset is added first and the sum read
// as UTC, which keeps the host's own time zone out: 0 ms with an offset of 28800 gives "1970-01-01
// 08:00:00".
std::string timeText(State& state, int64_t ms)
{
    std::time_t seconds
        = static_cast<std::time_t>(ms / 1000 + state.options.workCircleUtcOffsetSeconds);
    std::tm parts {};
    gmtime_r(&seconds, &parts);
    char out[32];
    std::strftime(out, sizeof out, "%Y-%m-%d %H:%M:%S", &parts);
    return out;
}

// User 7 in corp 3 becomes "7_3".
std::string ownerId(int64_t userId, int64_t corpId)
{
    return std::to_string(userId) + "_" + std::to_string(corpId);
}

// The "userinfo" object of moments, comments and likes. An unknown user still yields the full set
// of keys, with empty texts, so the shape of the answer doesn't depend on the lookup.
Json person(State& state, int64_t userId, int64_t corpId)
{
    Json info = Json::object();
    auto user = state.user(userId);
    info.set("phone", user ? user->s("phone") : "");
    info.set("name", user ? user->s("name") : "");
    info.set("avatar", state.baseUrl + "rizi_za/v1/users/" + std::to_string(userId) + "/avatar");
    info.set("gid", corpId);
    info.set("leaderPhoneVisibility", 0);
    // A short number of 0 counts as none and goes out as an empty text, not as "0".
    info.set("shortnum", user && user->i("short_num") ? std::to_string(user->i("short_num")) : "");
    info.set("email", user ? user->s("email") : "");
    Json orgs = Json::array();
    // Live departments of this corp alone, in the order of the member's priority; the list is
    // empty for someone without a department.
    for (const Row& dept : state.db->query(
             "SELECT d.name FROM dept_members m JOIN depts d ON d.dept_id = m.dept_id "
             "WHERE m.user_id = ?1 AND m.corp_id = ?2 AND d.deleted = 0 ORDER BY m.priority",
             { userId, corpId }))
        orgs.push(Json(dept.s("name")));
    info.set("orgname", std::move(orgs));
    return info;
}

// A comment or like entry.
Json entry(State& state, const Row& row, int64_t corpId)
{
    Json out = Json::object();
    // Comments and likes share one table and one id sequence. The row's id goes into the field of
    // its kind and the other field is 0.
    bool isLike = row.i("is_like") != 0;
    out.set("comment_id", isLike ? 0 : row.i("entry_id"));
    out.set("like_id", isLike ? row.i("entry_id") : 0);
    out.set("content", row.s("content"));
    out.set("owner_id", ownerId(row.i("user_id"), corpId));
    out.set("create_time", timeText(state, row.i("created")));
    out.set("userinfo", person(state, row.i("user_id"), corpId));
    if (row.i("father_id")) {
        // The lookup doesn't filter on deleted, so a reply keeps naming the person it answered
        // after that comment has been deleted.
        if (auto father = state.db->one(
                "SELECT user_id FROM wc_entries WHERE entry_id = ?1", { row.i("father_id") }))
            out.set("replyUserinfo", person(state, father->i("user_id"), corpId));
    }
    return out;
}

// How much moment() writes, each form extending the smaller one: Notice stops at the author's
// details, Person adds the counts and "liked", Full adds the comments, the likes and "top".
enum class MomentForm { Full, Person, Notice };

// Builds one moment as seen by `asker`, who affects nothing but "liked". The early returns cut the
// object short by form, so a new field's place decides which forms carry it.
Json moment(State& state, const Row& row, int64_t asker, MomentForm form)
{
    int64_t id = row.i("moment_id");
    int64_t corpId = row.i("corp_id");
    Json out = Json::object();
    out.set("moment_id", id);
    out.set("content", row.s("content"));
    out.set("owner_id", ownerId(row.i("user_id"), corpId));
    out.set("create_time", timeText(state, row.i("created")));
    out.set("img", row.s("img"));
    out.set("userinfo", person(state, row.i("user_id"), corpId));
    if (form == MomentForm::Notice)
        return out;
    // COUNT(*) without grouping gives one row even when nothing matches, which is why the result
    // is dereferenced unchecked.
    auto count = [&](int isLike) {
        return state.db
            ->one("SELECT COUNT(*) AS n FROM wc_entries WHERE moment_id = ?1 AND is_like = ?2 "
                  "AND deleted = 0",
                { id, int64_t(isLike) })
            ->i("n");
    };
    out.set("comment_num", count(0));
    out.set("like_num", count(1));
    out.set("liked",
        state.db->one("SELECT 1 FROM wc_entries WHERE moment_id = ?1 AND is_like = 1 AND "
                      "deleted = 0 AND user_id = ?2",
                    { id, asker })
                .has_value()
            ? 1
            : 0);
    if (form == MomentForm::Person)
        return out;
    // All live comments go out, oldest first, so that replies follow what they answer.
    Json comments = Json::array();
    for (const Row& c : state.db->query("SELECT * FROM wc_entries WHERE moment_id = ?1 AND "
                                        "is_like = 0 AND deleted = 0 ORDER BY entry_id",
             { id }))
        comments.push(entry(state, c, corpId));
    out.set("comments", std::move(comments));
    // Just the five newest likes are listed, while "like_num" counts them all: with 8 likes the
    // list has 5 entries and the number says 8.
    Json likes = Json::array();
    for (const Row& l :
        state.db->query("SELECT * FROM wc_entries WHERE moment_id = ?1 AND "
                        "is_like = 1 AND deleted = 0 ORDER BY entry_id DESC LIMIT 5",
            { id }))
        likes.push(entry(state, l, corpId));
    out.set("likes", std::move(likes));
    out.set("top", row.i("top"));
    return out;
}

// Which slice of a list is wanted. Both ids are exclusive bounds and 0 leaves that side open; page
// is -1 or at least 1.
struct Paging {
    int64_t sinceId = 0;
    int64_t maxId = 0;
    int64_t page = 1;
    int64_t rows = 10;
};

// All four fields must be present and valid, or the caller answers 0; the defaults in Paging never
// stand in for a missing field. rows must lie between 1 and 100.
std::optional<Paging> paging(const Request& r)
{
    Paging p;
    auto since = idField(r.query("since_id"));
    auto max = idField(r.query("max_id"));
    const std::string* page = r.query("page");
    auto rows = idField(r.query("rows"));
    if (!since || !max || !page || !rows || *rows < 1 || *rows > 100)
        return std::nullopt;
    // -1 is matched as text because the numeric branch accepts nothing below 1. It adds no offset
    // in pageClause() and keeps timeline() from putting pinned moments first.
    if (*page == "-1")
        p.page = -1;
    else if (auto n = parseId(*page); n && *n >= 1)
        p.page = *n;
    else
        return std::nullopt;
    p.sinceId = *since;
    p.maxId = *max;
    p.rows = *rows;
    return p;
}

// "AND <id> > since AND <id> < max LIMIT rows", newest first.
std::string pageClause(const Paging& p, const char* idColumn, std::vector<Cell>& binds)
{
    // Placeholders are numbered by the size of binds, so the caller must already have pushed the
    // values of its own placeholders, in order. With one value bound, max_id 50 and rows 10, this
    // adds " AND moment_id < ?2 ORDER BY moment_id DESC LIMIT ?3". idColumn becomes SQL text and
    // must be a fixed column name.
    std::string sql;
    if (p.sinceId > 0) {
        binds.push_back(p.sinceId);
        sql += " AND " + std::string(idColumn) + " > ?" + std::to_string(binds.size());
    }
    if (p.maxId > 0) {
        binds.push_back(p.maxId);
        sql += " AND " + std::string(idColumn) + " < ?" + std::to_string(binds.size());
    }
    binds.push_back(p.rows);
    sql += " ORDER BY " + std::string(idColumn) + " DESC LIMIT ?" + std::to_string(binds.size());
    // The page number matters only without id bounds: page 3 of 10 rows skips 20. Once since_id or
    // max_id is set, the bound itself marks the place, and an offset on top would skip rows.
    if (p.page > 1 && p.sinceId == 0 && p.maxId == 0) {
        binds.push_back((p.page - 1) * p.rows);
        sql += " OFFSET ?" + std::to_string(binds.size());
    }
    return sql;
}

// Records a notification and queues its notice, unless it would go to the actor himself.
void notify(State& state, int64_t recipient, int64_t actor, int64_t corpId, int type,
    int64_t momentId, int64_t entryId, int64_t replyEntryId)
{
    // Acting on one's own moment or comment is silent: neither a row nor a notice. Callers rely on
    // this and don't compare the two users themselves.
    if (recipient == actor || recipient == 0)
        return;
    // The types are 1 for a comment on the moment, 2 for a reply to the recipient's comment, 3 for
    // a reply under the recipient's moment and 4 for a like. unreadNum() and notifications()
    // depend on the same numbers.
    state.db->exec("INSERT INTO wc_notify (user_id, corp_id, notify_type, moment_id, entry_id, "
                   "reply_entry_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
        { recipient, corpId, int64_t(type), momentId, entryId, replyEntryId });
    state.outbox.push_back({ recipient, corpId, "", kEcirclePush });
}

// The picture list of create_moment: a JSON list of at most nine objects with both links.
bool validImg(const std::string& img)
{
    // An empty list passes here; createMoment() decides whether a moment may go without pictures.
    auto list = Json::parse(img);
    if (!list || !list->isArray() || list->size() > kMaxPictures)
        return false;
    for (const Json& picture : list->items()) {
        if (!picture.isObject())
            return false;
        const Json* small = picture.find("small_link");
        const Json* real = picture.find("real_link");
        if (!small || !real || !small->isString() || !real->isString())
            return false;
    }
    return true;
}

// Who is asking, filled in by handleWorkCircle() after the token, corp and membership checks. The
// handlers take both ids from here and don't read uid or gid again.
struct Caller {
    int64_t userId = 0;
    int64_t corpId = 0;
};

// The feed's names ----

Reply timeline(State& state, const Request& r, const Caller& c, std::optional<int64_t> blogger)
{
    // Serves the corp's feed, or one person's moments when `blogger` is set. An empty page is
    // still a success with an empty list.
    auto p = paging(r);
    if (!p)
        return result(0);
    Json moments = Json::array();
    std::vector<int64_t> shown;
    // The corp feed's first page opens with all pinned moments, which don't count against rows: 2
    // pinned moments and rows 10 can give 12 entries. A max_id means the client is scrolling back,
    // so they aren't repeated then.
    bool firstPage = !blogger && p->page == 1 && p->maxId == 0;
    if (firstPage) {
        for (const Row& row : state.db->query("SELECT * FROM wc_moments WHERE corp_id = ?1 AND "
                                              "deleted = 0 AND top = 1 ORDER BY moment_id DESC",
                 { c.corpId })) {
            moments.push(moment(state, row, c.userId, MomentForm::Full));
            shown.push_back(row.i("moment_id"));
        }
    }
    std::vector<Cell> binds { c.corpId };
    std::string sql = "SELECT * FROM wc_moments WHERE corp_id = ?1 AND deleted = 0";
    if (blogger) {
        // Must be pushed before pageClause() runs, so that it is ?2 and the paging values follow
        // from ?3.
        binds.push_back(*blogger);
        sql += " AND user_id = ?2";
    } else if (firstPage) {
        // The pinned ones were added above; without this they would appear twice on the page.
        sql += " AND top = 0";
    }
    sql += pageClause(*p, "moment_id", binds);
    for (const Row& row : state.db->query(sql, binds))
        moments.push(moment(state, row, c.userId, blogger ? MomentForm::Person : MomentForm::Full));
    Json out = Json::object();
    out.set("result", 1);
    out.set("moments", std::move(moments));
    return Reply::json(out);
}

// The live moment of the request's "moment_id" in the caller's corp, or the answer to give.
std::variant<Row, Reply> liveMoment(State& state, const Request& r, const Caller& c)
{
    // The same lookup serves reads and writes, so the field comes from the query on GET and from
    // the form otherwise.
    auto id = idField(r.method == "GET" ? r.query("moment_id") : r.form("moment_id"));
    if (!id)
        return result(0);
    // Deleted rows are fetched too, so that a deleted moment (1006) can be told from an unknown
    // one (0). Another corp's moment counts as unknown.
    auto row = state.db->one(
        "SELECT * FROM wc_moments WHERE moment_id = ?1 AND corp_id = ?2", { *id, c.corpId });
    if (!row)
        return result(0);
    if (row->i("deleted"))
        return result(1006);
    return *row;
}

Reply createMoment(State& state, const Request& r, const Caller& c)
{
    const std::string* content = r.form("content");
    const std::string* img = r.form("img");
    // validImg() has to pass before the next check, which dereferences the parsed list without
    // testing it.
    if (!content || !img || utf16Length(*content) > kMaxText || !validImg(*img))
        return result(0);
    // A moment needs text or at least one picture; "[]" with an empty text is refused.
    if (content->empty() && Json::parse(*img)->size() == 0)
        return result(0);
    // The picture list is stored as the text that was sent, and moment() hands it back as a
    // string, not as a JSON array.
    state.db->exec("INSERT INTO wc_moments (corp_id, user_id, content, img, created) VALUES "
                   "(?1, ?2, ?3, ?4, ?5)",
        { c.corpId, c.userId, *content, *img, state.now() });
    return result(1);
}

// Sets or withdraws the caller's like. Repeating a request is harmless: "1" on a liked moment or
// "-1" on one without a like changes nothing and still answers 1.
Reply like(State& state, const Request& r, const Caller& c)
{
    auto found = liveMoment(state, r, c);
    if (auto* reply = std::get_if<Reply>(&found))
        return *reply;
    const Row& m = std::get<Row>(found);
    const std::string* value = r.form("like");
    if (!value || (*value != "1" && *value != "-1"))
        return result(0);
    int64_t momentId = m.i("moment_id");
    // Looks for a live like only. A withdrawn one stays as a deleted row, so liking again inserts
    // a new entry with a new id and notifies the author again.
    auto mine = state.db->one("SELECT entry_id FROM wc_entries WHERE moment_id = ?1 AND "
                              "is_like = 1 AND deleted = 0 AND user_id = ?2",
        { momentId, c.userId });
    if (*value == "1" && !mine) {
        state.db->exec("INSERT INTO wc_entries (moment_id, user_id, is_like, created) VALUES "
                       "(?1, ?2, 1, ?3)",
            { momentId, c.userId, state.now() });
        // lastInsertId() is evaluated before notify() starts and so still names the like, not the
        // notification that notify() inserts.
        notify(state, m.i("user_id"), c.userId, c.corpId, 4, momentId, state.db->lastInsertId(), 0);
    } else if (*value == "-1" && mine) {
        state.db->exec(
            "UPDATE wc_entries SET deleted = 1 WHERE entry_id = ?1", { mine->i("entry_id") });
    }
    return result(1);
}

Reply createComment(State& state, const Request& r, const Caller& c)
{
    auto found = liveMoment(state, r, c);
    if (auto* reply = std::get_if<Reply>(&found))
        return *reply;
    const Row& m = std::get<Row>(found);
    const std::string* content = r.form("content");
    if (!content || content->empty() || utf16Length(*content) > kMaxText)
        return result(0);
    int64_t momentId = m.i("moment_id");
    int64_t fatherId = 0;
    int64_t fatherAuthor = 0;
    // A missing or empty father_id means a comment on the moment itself, for which fatherId stays
    // 0.
    if (const std::string* father = r.form("father_id"); father && !father->empty()) {
        auto id = parseId(*father);
        if (!id)
            return result(0);
        fatherId = *id;
    }
    // The client names the moment itself as the father of a comment on the moment.
    if (fatherId == momentId)
        fatherId = 0;
    if (fatherId) {
        // The answered entry must be a comment under this same moment; a like or a comment from
        // elsewhere gives 0. Deleted ones are fetched as well, to be answered with 1007.
        auto father = state.db->one("SELECT * FROM wc_entries WHERE entry_id = ?1 AND "
                                    "moment_id = ?2 AND is_like = 0",
            { fatherId, momentId });
        if (!father)
            return result(0);
        if (father->i("deleted"))
            return result(1007);
        fatherAuthor = father->i("user_id");
    }
    state.db->exec("INSERT INTO wc_entries (moment_id, user_id, is_like, content, father_id, "
                   "created) VALUES (?1, ?2, 0, ?3, ?4, ?5)",
        { momentId, c.userId, *content, fatherId, state.now() });
    // Kept in a variable because notify() inserts rows of its own, and the second call below would
    // otherwise get the wrong id.
    int64_t entryId = state.db->lastInsertId();
    int64_t author = m.i("user_id");
    if (!fatherId) {
        notify(state, author, c.userId, c.corpId, 1, momentId, entryId, 0);
    } else {
        // One per recipient: the answered comment's author hears of the reply (2) before the
        // moment's author hears of a reply on his moment (3).
        notify(state, fatherAuthor, c.userId, c.corpId, 2, momentId, entryId, fatherId);
        // If A wrote the moment, B the comment and C replies, B gets type 2 and A type 3. When A
        // wrote both, A gets just the type 2.
        if (author != fatherAuthor)
            notify(state, author, c.userId, c.corpId, 3, momentId, entryId, fatherId);
    }
    return result(1);
}

// Reserved for the moment's author. The row is only marked, so its comments, likes and
// notifications stay in place, but liveMoment() answers 1006 from then on.
Reply deleteMoment(State& state, const Request& r, const Caller& c)
{
    auto found = liveMoment(state, r, c);
    if (auto* reply = std::get_if<Reply>(&found))
        return *reply;
    const Row& m = std::get<Row>(found);
    if (m.i("user_id") != c.userId)
        return result(0);
    state.db->exec("UPDATE wc_moments SET deleted = 1 WHERE moment_id = ?1", { m.i("moment_id") });
    return result(1);
}

// Reserved for the comment's author; the moment's author can't remove other people's comments. A
// deleted moment is reported first, as 1006.
Reply deleteComment(State& state, const Request& r, const Caller& c)
{
    auto found = liveMoment(state, r, c);
    if (auto* reply = std::get_if<Reply>(&found))
        return *reply;
    auto id = idField(r.form("comment_id"));
    if (!id)
        return result(0);
    auto comment = state.db->one("SELECT * FROM wc_entries WHERE entry_id = ?1 AND moment_id = ?2 "
                                 "AND is_like = 0",
        { *id, std::get<Row>(found).i("moment_id") });
    if (!comment)
        return result(0);
    // Checked before the authorship, so a repeated delete gives 1007 no matter who asks.
    if (comment->i("deleted"))
        return result(1007);
    if (comment->i("user_id") != c.userId)
        return result(0);
    state.db->exec("UPDATE wc_entries SET deleted = 1 WHERE entry_id = ?1", { *id });
    return result(1);
}

// One page of a moment's likes or comments, newest first, unlike the comments inside a Full
// moment, which run oldest first.
Reply entries(State& state, const Request& r, const Caller& c, bool likes)
{
    auto found = liveMoment(state, r, c);
    if (auto* reply = std::get_if<Reply>(&found))
        return *reply;
    auto p = paging(r);
    if (!p)
        return result(0);
    int64_t momentId = std::get<Row>(found).i("moment_id");
    std::vector<Cell> binds { momentId, int64_t(likes ? 1 : 0) };
    std::string sql
        = "SELECT * FROM wc_entries WHERE moment_id = ?1 AND is_like = ?2 AND deleted = 0"
        + pageClause(*p, "entry_id", binds);
    Json list = Json::array();
    for (const Row& row : state.db->query(sql, binds))
        list.push(entry(state, row, c.corpId));
    Json out = Json::object();
    out.set("result", 1);
    if (likes) {
        out.set("Likers", std::move(list));
    } else {
        // Built just for its two counts, which cover the whole moment and not the page: with 30
        // comments and rows 10, "comment_num" is 30.
        Json m = moment(state, std::get<Row>(found), c.userId, MomentForm::Person);
        out.set("comment_num", m["comment_num"]);
        out.set("like_num", m["like_num"]);
        out.set("comments", std::move(list));
    }
    return Reply::json(out);
}

// Lists the caller's notifications in this corp and, for the undelivered ones, marks them as
// delivered while listing them.
Reply notifications(State& state, const Request& r, const Caller& c)
{
    auto p = paging(r);
    const std::string* unread = r.query("unread");
    if (!p || !unread || (*unread != "0" && *unread != "1"))
        return result(0);
    // The parameter runs against its name: "0" selects the rows not yet delivered, "1" those
    // already handed out.
    std::vector<Cell> binds { c.userId, c.corpId, int64_t(*unread == "0" ? 0 : 1) };
    std::string sql = "SELECT * FROM wc_notify WHERE user_id = ?1 AND corp_id = ?2 AND "
                      "delivered = ?3"
        // The client pages by the ids it sees: the comment's or the like's.
        + pageClause(*p, "entry_id", binds);
    Json list = Json::array();
    for (const Row& n : state.db->query(sql, binds)) {
        Json item = Json::object();
        int64_t type = n.i("notify_type");
        item.set("notify_type", type);
        // Looked up without a filter on deleted, so a notification about a moment deleted since
        // still carries it.
        if (auto m
            = state.db->one("SELECT * FROM wc_moments WHERE moment_id = ?1", { n.i("moment_id") }))
            item.set("moment", moment(state, *m, c.userId, MomentForm::Notice));
        // Without a matching entry the item goes out with no "like" or "comment", which the client
        // has to accept.
        auto e = state.db->one("SELECT * FROM wc_entries WHERE entry_id = ?1", { n.i("entry_id") });
        if (e && type == 4) {
            Json likeJson = Json::object();
            likeJson.set("create_time", timeText(state, e->i("created")));
            likeJson.set("like_id", e->i("entry_id"));
            likeJson.set("userinfo", person(state, e->i("user_id"), c.corpId));
            item.set("like", std::move(likeJson));
        } else if (e) {
            item.set("comment", entry(state, *e, c.corpId));
            // Found for types 2 and 3, whose rows hold the id of the answered comment; a type 1
            // row holds 0 there and gets no "reply_comment".
            if (auto reply = state.db->one(
                    "SELECT * FROM wc_entries WHERE entry_id = ?1", { n.i("reply_entry_id") }))
                item.set("reply_comment", entry(state, *reply, c.corpId));
        }
        list.push(std::move(item));
        // Only the rows of this page are marked. With 15 waiting and rows 10, the next request
        // with "0" finds the other 5, and get_unread_num drops by 10.
        if (*unread == "0")
            state.db->exec(
                "UPDATE wc_notify SET delivered = 1 WHERE notify_id = ?1", { n.i("notify_id") });
    }
    Json out = Json::object();
    out.set("result", 1);
    out.set("notifyList", std::move(list));
    return Reply::json(out);
}

// Counts without marking anything, so it can be polled freely; notifications() is what brings the
// numbers down.
Reply unreadNum(State& state, const Caller& c)
{
    // `types` is pasted into the SQL as text, so pass fixed conditions and never request data.
    auto count = [&](const char* types) {
        return state.db
            ->one("SELECT COUNT(*) AS n FROM wc_notify WHERE user_id = ?1 AND corp_id = ?2 AND "
                  "delivered = 0 AND notify_type "
                    + std::string(types),
                { c.userId, c.corpId })
            ->i("n");
    };
    Json out = Json::object();
    out.set("result", 1);
    out.set("comment_unread", count("IN (1, 2, 3)"));
    out.set("like_unread", count("= 4"));
    return Reply::json(out);
}

}  // namespace

// Trades an app key and a corp for a feed token of `userId`, who must be a member. This answer
// uses "status", 1 or 0, where the feed uses "result".
Reply issueWorkCircleToken(State& state, Request& request, int64_t userId)
{
    wire::Json body = wire::Json::object();
    const std::string* appKey = request.form("appkey");
    auto corpId = idField(request.query("gid"));
    if (request.method != "POST" || !appKey || *appKey != kAppKey || !corpId
        || !state.isMember(*corpId, userId)) {
        body.set("status", 0);
        return Reply::json(body);
    }
    std::string token = State::randomHex(20);
    // An expiry of 0 is always in the past, so the client is told it has a good token and then
    // gets 1002 on first use. Normally seconds become milliseconds: a lifetime of 7200 adds
    // 7200000.
    int64_t expires = state.workCircleRefuseTokens
        ? 0
        : state.now() + state.workCircleTokenLifetimeSeconds * 1000;
    // The table holds a digest and not the token, so handleWorkCircle() must put the header
    // through the same tokenDigest() to find the row.
    state.db->exec(
        "INSERT INTO wc_tokens (digest, user_id, corp_id, expires) VALUES (?1, ?2, ?3, ?4)",
        { State::tokenDigest(token), userId, *corpId, expires });
    body.set("status", 1);
    body.set("access_token", token);
    body.set("expires_in", state.workCircleTokenLifetimeSeconds);
    return Reply::json(body);
}

// Entry point of the feed. The order of the checks sets which code a client sees: a prepared
// answer, then 1001, 1002, 0 for user or method, and last the name.
Reply handleWorkCircle(State& state, Request& r)
{
    static const std::string kRoot = "/ecircle_sc/service/moment/";
    // The path must begin with kRoot. substr() cuts by length without comparing, and throws if the
    // path is shorter.
    std::string name = r.path.substr(kRoot.size());
    // Prepared answers are used up one per request, oldest first, and come before the token check,
    // so they reach callers without a token too. Once the queue is empty the name is served
    // normally again.
    if (auto o = state.workCircleOverrides.find(name);
        o != state.workCircleOverrides.end() && !o->second.empty()) {
        auto [status, body] = o->second.front();
        o->second.pop_front();
        Reply reply;
        reply.status = status;
        reply.body = body;
        return reply;
    }
    const std::string* auth = r.header("authorization");
    if (!auth || auth->empty())
        return result(1001);
    auto token
        = state.db->one("SELECT * FROM wc_tokens WHERE digest = ?1", { State::tokenDigest(*auth) });
    const std::string* gid = r.method == "GET" ? r.query("gid") : r.form("gid");
    const std::string* uid = r.method == "GET" ? r.query("uid") : r.form("uid");
    auto corpId = idField(gid);
    // A token is bound to the corp it was issued for and is dead from the very millisecond of its
    // expiry.
    if (!token || token->i("expires") <= state.now() || !corpId || token->i("corp_id") != *corpId)
        return result(1002);
    auto userId = idField(uid);
    // Membership is asked again on each request, so someone who has left the corp is refused even
    // while the token is still valid.
    if (!userId || *userId != token->i("user_id") || !state.isMember(*corpId, *userId))
        return result(0);
    Caller c { *userId, *corpId };
    bool isGet = r.method == "GET";
    if (!isGet && (r.method != "POST" || !r.isForm))
        return result(0);
    if (isGet) {
        if (name == "get_public_timeline.json")
            return timeline(state, r, c, std::nullopt);
        if (name == "get_user_timeline.json") {
            auto blogger = idField(r.query("blogger"));
            return blogger ? timeline(state, r, c, *blogger) : result(0);
        }
        if (name == "get_unread_num.json")
            return unreadNum(state, c);
        if (name == "get_comment.json")
            return entries(state, r, c, false);
        if (name == "get_like.json")
            return entries(state, r, c, true);
        if (name == "get_notify.json")
            return notifications(state, r, c);
    } else {
        if (name == "create_moment.json")
            return createMoment(state, r, c);
        if (name == "like.json")
            return like(state, r, c);
        if (name == "create_comment.json")
            return createComment(state, r, c);
        if (name == "delete_moment.json")
            return deleteMoment(state, r, c);
        if (name == "delete_comment.json")
            return deleteComment(state, r, c);
    }
    // Reached for unknown names and also for known ones under the wrong method, such as a POST to
    // get_like.json.
    return Reply::notFound("接口不存在");
}

Reply handleBatchUpload(State& state, Request& request)
{
    if (!request.isMultipart)
        return Reply::badRequest("Content-Type must be multipart/form-data");
    if (request.files.empty() || request.files.size() > kMaxPictures)
        return Reply::badRequest("one to nine pictures expected");
    // Two passes over the files: all parts are checked before the first is kept, so a bad ninth
    // picture leaves nothing stored from the request.
    Json list = Json::array();
    for (const FilePart& part : request.files) {
        // The size test comes first because the check of the last two bytes would start before the
        // beginning of a shorter string. The third byte, 0xFF, opens the marker after SOI.
        const std::string& bytes = part.content;
        // A JPEG starts with its SOI marker and ends with EOI.
        bool jpeg = bytes.size() > 4 && bytes.compare(0, 3, "\xFF\xD8\xFF") == 0
            && bytes.compare(bytes.size() - 2, 2, "\xFF\xD9") == 0;
        if (part.name != "jpg" || part.filename != "test" || part.contentType != "image/jpeg"
            || !jpeg)
            return Reply::badRequest("parts must be JPEG pictures named jpg, file name test");
    }
    for (const FilePart& part : request.files) {
        // Both links lead to the same kept upload and differ in their last part alone. The objects
        // have the very keys that validImg() asks for, so a client can pass the list on to
        // create_moment.
        std::string link = state.baseUrl + "pafs/files/" + state.keepUpload(part.content) + "/";
        list.push(Json(
            Json::Object { { "small_link", link + "small" }, { "real_link", link + "original" } }));
    }
    return Reply::json(Json(Json::Object { { "list", std::move(list) } }));
}

// Sets or clears the flag that puts a moment at the head of the corp feed. An unknown id updates
// no row and isn't reported.
void pinWorkCircleMoment(State& state, int64_t momentId, bool top)
{
    state.db->exec(
        "UPDATE wc_moments SET top = ?1 WHERE moment_id = ?2", { int64_t(top), momentId });
}

// Adds notification rows directly, without comments or likes behind them and without queuing a
// notice as notify() does.
void addWorkCircleNotifications(
    State& state, int64_t userId, int64_t corpId, int comments, int likes)
{
    // They hang on the user's newest live moment in the corp, so that notifications() has a moment
    // to show.
    auto m = state.db->one("SELECT moment_id FROM wc_moments WHERE user_id = ?1 AND corp_id = ?2 "
                           "AND deleted = 0 ORDER BY moment_id DESC LIMIT 1",
        { userId, corpId });
    int64_t momentId = 0;
    if (m) {
        momentId = m->i("moment_id");
    } else {
        // Inserted past createMoment(), which would refuse a moment with neither text nor
        // pictures.
        state.db->exec("INSERT INTO wc_moments (corp_id, user_id, content, img, created) VALUES "
                       "(?1, ?2, '', '[]', ?3)",
            { corpId, userId, state.now() });
        momentId = state.db->lastInsertId();
    }
    // Comments come first, then likes: with 2 and 1, rows 0 and 1 get type 1 and row 2 gets type
    // 4. Zero for both adds no rows, though the moment above may still have been created.
    for (int i = 0; i < comments + likes; ++i)
        state.db->exec("INSERT INTO wc_notify (user_id, corp_id, notify_type, moment_id) VALUES "
                       "(?1, ?2, ?3, ?4)",
            { userId, corpId, int64_t(i < comments ? 1 : 4), momentId });
}

}  // namespace platformserver::internal
