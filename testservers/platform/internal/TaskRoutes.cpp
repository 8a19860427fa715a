// Task, status and cloud-file routes of the stand-in. Task and status lists are incremental:
// If-Modified-Since carries the decimal millisecond stamp of the last answer ("0" for all),
// the answer's Last-Modified the newest stamp, and 304 says nothing changed. Every change of a
// task but a star writes a system status whose content is the change's code ("0" name to "7"
// first deadline); stars are per member, archiving per task. Every new status is told to the
// task's other members through the IM notice link.
#include "testservers/platform/internal/State.h"

#include <cstdio>
#include <set>

namespace platformserver::internal {
namespace {

// Checked by the generic "statuses" route only. The "statuses/text" and "statuses/media" routes
// pass a fixed type to createStatus themselves, and "media" is not in this set, so a caller cannot
// send it through the generic route.
const std::set<std::string> kContentTypes { "text", "audio", "picture" };

// The access check behind inTask. A task that does not exist, one that was deleted and one the
// user is not or no longer in all give nullopt, so the caller answers the same 404 for each.
std::optional<Row> memberTask(State& state, int64_t taskId, int64_t userId)
{
    auto task = state.db->one("SELECT * FROM tasks WHERE task_id = ?1 AND deleted = 0", { taskId });
    if (!task)
        return std::nullopt;
    // Leaving or being removed keeps the row and sets `removed`, so finding a row is not enough to
    // prove membership.
    if (!state.db->one("SELECT user_id FROM task_members WHERE task_id = ?1 AND user_id = ?2 AND "
                       "removed = 0",
            { taskId, userId }))
        return std::nullopt;
    return task;
}

// Puts the task back into its members' incremental lists: taskList sends what has an update_time
// above the caller's stamp, and a fresh stamp lies above each one answered before. A change that
// skips this call stays unseen until something else bumps the task.
void bumpTask(State& state, int64_t taskId)
{
    state.db->exec(
        "UPDATE tasks SET update_time = ?1 WHERE task_id = ?2", { state.nextStamp(), taskId });
}

// Every new entry tells the task's other members (and `alsoTo`, one just removed) through the
// IM server, so their open discussions sync at once.
void noticeTaskStatus(State& state, int64_t taskId, int64_t actor, int64_t alsoTo)
{
    auto task = state.db->one("SELECT corp_id FROM tasks WHERE task_id = ?1", { taskId });
    if (!task)
        return;
    const std::string content = wire::Json(
        wire::Json::Object { { "module", "task_status" }, { "res_id", std::to_string(taskId) } })
                                    .dump();
    // A set, so a user who is both a current member and `alsoTo` gets one notice.
    std::set<int64_t> to;
    for (const Row& m : state.db->query(
             "SELECT user_id FROM task_members WHERE task_id = ?1 AND removed = 0", { taskId }))
        to.insert(m.i("user_id"));
    // 0 means nobody extra. One just removed already has removed = 1, so the query above misses
    // him and he must be named here.
    if (alsoTo)
        to.insert(alsoTo);
    // Comes after both inserts, so the actor gets no notice of his own change even if he is also
    // `alsoTo`.
    to.erase(actor);
    // Only queues; the outbox is delivered once the handler is done.
    for (int64_t user : to)
        state.outbox.push_back({ user, task->i("corp_id"), "", content });
}

// A status's id is its creation stamp: unique, and in the order entries were written, so the
// id and time forms of "read up to" agree.
int64_t addStatus(State& state, int64_t taskId, int64_t userId, const std::string& packet,
    const std::string& statusType, const std::string& contentType, const std::string& content,
    int64_t alsoNotify = 0)
{
    // One stamp fills status_id, create_time and modified (?4 is used three times). The equality
    // matters to callers: the returned id can be stored directly as a removed_time and compared
    // with create_time.
    int64_t when = state.nextStamp();
    state.db->exec(
        "INSERT INTO statuses (status_id, task_id, creator_id, packet_id, create_time, "
        "status_type, content_type, content, modified) VALUES (?4, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?4)",
        { taskId, userId, packet, when, statusType, contentType, content });
    // Takes a second, later stamp, so the task's update_time ends above the entry's own: an entry
    // stamped 1000 leaves the task at 1001 or more.
    bumpTask(state, taskId);
    noticeTaskStatus(state, taskId, userId, alsoNotify);
    return when;
}

// If-Modified-Since of the incremental lists; absent, empty or "0" means everything.
std::optional<int64_t> sinceOf(const Request& r, bool* bad)
{
    *bad = false;
    // Gives 0 for an absent or empty header, and nullopt with `*bad` set for text that does not
    // parse. Callers fold nullopt into 0, so they must test `bad` before using the value.
    const std::string* text = r.header("if-modified-since");
    if (!text || text->empty())
        return 0;
    auto v = parseId(*text);
    if (!v)
        *bad = true;
    return v;
}

// Answers the tasks changed since the caller's stamp, oldest change first, and hands back the
// newest update_time seen as the stamp for the next call.
Reply taskList(State& state, Request& r)
{
    // Stricter than statusList, where a missing header means everything; here the caller has to
    // ask for that with "0".
    if (!r.header("if-modified-since"))
        return Reply::badRequest("If-Modified-Since is required (\"0\" for everything)");
    bool bad = false;
    int64_t since = sinceOf(r, &bad).value_or(0);
    if (bad)
        return Reply::badRequest("If-Modified-Since must be decimal milliseconds");
    int64_t corpId = state.currentCorp(r.userId);
    // Neither tasks.deleted nor task_members.removed is filtered. A client learns that a task is
    // gone only by getting it once more in this list, so adding such a filter would leave deleted
    // tasks on its screen.
    std::string sql = "SELECT t.task_id, t.update_time FROM tasks t JOIN task_members m ON "
                      "m.task_id = t.task_id WHERE m.user_id = ?1";
    std::vector<Cell> binds { r.userId };
    // Without a current corp the list covers the user's tasks in every corp, and ?2 is neither in
    // the statement nor bound.
    if (corpId) {
        sql += " AND t.corp_id = ?2";
        binds.emplace_back(corpId);
    }
    sql += " ORDER BY t.update_time";
    int64_t newest = since;
    wire::Json out = wire::Json::array();
    for (const Row& t : state.db->query(sql, binds)) {
        // Strictly newer, since `since` is itself a stamp already answered: with since = 1000 a
        // task at 1000 is skipped and one at 1001 is sent.
        if (t.i("update_time") <= since)
            continue;
        newest = std::max(newest, t.i("update_time"));
        out.push(state.taskObject(t.i("task_id"), r.userId));
    }
    // 304 needs an earlier stamp. A first call with "0" that finds nothing gets 200 with an empty
    // list, so the client still has a body and a Last-Modified to start from.
    if (since > 0 && out.size() == 0)
        return Reply::notModified(std::to_string(since));
    Reply reply = Reply::json(out);
    reply.headers.emplace_back("Last-Modified", std::to_string(newest));
    return reply;
}

// Creates the task in the caller's current corp. No status entry is written and nobody is
// notified, as the creator is the only member yet.
Reply createTask(State& state, Request& r)
{
    const std::string* name = r.form("name");
    const std::string* quote = r.form("quote");
    const std::string* quoteType = r.form("quote_type");
    if (!name || name->empty() || name->size() > 256)
        return Reply::badRequest("name must not be empty");
    if (!quote || !quoteType)
        return Reply::badRequest("quote and quote_type are required");
    int64_t corpId = state.currentCorp(r.userId);
    if (!corpId)
        return Reply::error(400, "no_corp", "请先进入企业");
    // One stamp serves as both create_time and update_time (?6), so the new task is above any
    // stamp the creator's task list has answered.
    int64_t when = state.nextStamp();
    state.db->exec("INSERT INTO tasks (corp_id, creator_id, name, quote, quote_type, create_time, "
                   "update_time) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6)",
        { corpId, r.userId, *name, *quote, *quoteType, when });
    int64_t taskId = state.db->lastInsertId();
    // The creator needs a member row like anyone else: memberTask and taskList look only at
    // task_members, so without it he could not open his own task.
    state.db->exec(
        "INSERT INTO task_members (task_id, user_id) VALUES (?1, ?2)", { taskId, r.userId });
    return Reply::json(state.taskObject(taskId, r.userId));
}

// System entries' contents: which change of the task they tell.
constexpr const char* kChangedName = "0";
// Used when the stored comment was empty before the change, kChangedComment otherwise. The two
// deadline codes are split the same way.
constexpr const char* kFirstComment = "1";
constexpr const char* kChangedComment = "2";
constexpr const char* kChangedMembers = "3";
// Written by the DELETE route when a member other than the creator leaves; updateTask writes the
// other codes.
constexpr const char* kLeft = "4";
constexpr const char* kChangedDeadline = "5";
constexpr const char* kArchived = "6";
constexpr const char* kFirstDeadline = "7";

// "members" toggles: an id not in the task is added (by any member), one in it is removed (by
// the creator only); the creator always stays. Answers the refusal, or nullopt once applied.
std::optional<Reply> toggleMembers(State& state, Request& r, const Row& task,
    const std::string& text, std::vector<int64_t>* removed, bool* changed)
{
    // The first loop only checks and collects, the second writes. A refusal at any id therefore
    // leaves all memberships as they were, even if earlier ids in the list were fine.
    auto list = wire::Json::parse(text);
    if (!list || !list->isArray() || list->size() == 0)
        return Reply::badRequest("members must be a JSON list of user ids");
    const int64_t taskId = task.i("task_id");
    const int64_t creator = task.i("creator_id");
    std::vector<std::pair<int64_t, bool>> toggles;  // id, whether it is in the task now
    std::set<int64_t> seen;
    for (const wire::Json& m : list->items()) {
        // Ids are accepted as JSON strings or as numbers.
        auto id = m.isString() ? parseId(m.asString()) : std::optional<int64_t>(m.asInt());
        if (!id || !state.isMember(task.i("corp_id"), *id))
            return Reply::badRequest("every member must belong to the task's corp");
        // Skips the creator and repeated ids. [5, 5] toggles user 5 once; without `seen` both
        // passes would record the same starting state. A list naming only the creator changes
        // nothing and leaves `*changed` false.
        if (*id == creator || !seen.insert(*id).second)
            continue;
        bool present = state.db
                           ->one("SELECT user_id FROM task_members WHERE task_id = ?1 AND "
                                 "user_id = ?2 AND removed = 0",
                               { taskId, *id })
                           .has_value();
        if (present && r.userId != creator)
            return Reply::forbidden("只有创建者可以移除成员");
        toggles.emplace_back(*id, present);
    }
    for (const auto& [id, present] : toggles) {
        if (present) {
            // The stamp stored here is provisional: updateTask raises it once the entry telling of
            // the removal is written.
            state.db->exec("UPDATE task_members SET removed = 1, removed_time = ?1 WHERE "
                           "task_id = ?2 AND user_id = ?3",
                { state.nextStamp(), taskId, id });
            removed->push_back(id);
        } else {
            // The row of someone who was in the task before is revived, not duplicated. Resetting
            // removed_time lifts his reading limit, and his old star is dropped; last_read_time
            // stays as it was.
            state.db->exec("INSERT INTO task_members (task_id, user_id) VALUES (?1, ?2) ON "
                           "CONFLICT (task_id, user_id) DO UPDATE SET removed = 0, "
                           "removed_time = 0, starred = 0",
                { taskId, id });
        }
    }
    *changed = !toggles.empty();
    return std::nullopt;
}

// Checks the form fields first, then toggles members, and only then writes the rest, so a refused
// request changes nothing. `task` is the row as read before any update; the code relies on that to
// tell a first comment or deadline from a changed one.
Reply updateTask(State& state, Request& r, const Row& task)
{
    static const std::set<std::string> kFields { "name", "members", "comment", "deadline",
        "category" };
    if (r.formFields.empty())
        return Reply::badRequest("Nothing to change");
    for (const auto& [k, v] : r.formFields)
        if (!kFields.count(k))
            return Reply::badRequest("Unknown field " + k);
    if (const std::string* name = r.form("name"); name && name->empty())
        return Reply::badRequest("name must not be empty");
    // An empty deadline is let through: it clears the stored one.
    if (const std::string* deadline = r.form("deadline");
        deadline && !deadline->empty() && !parseId(*deadline))
        return Reply::badRequest("deadline must be decimal milliseconds");
    std::optional<int64_t> category;
    if (const std::string* text = r.form("category")) {
        category = parseId(*text);
        if (!category)
            return Reply::badRequest("category must be a decimal number");
    }
    const int64_t taskId = task.i("task_id");
    std::vector<int64_t> removed;
    bool membersChanged = false;
    if (const std::string* members = r.form("members")) {
        // The last step that can refuse, which is why it runs after the checks above and before
        // the first UPDATE of the task.
        if (auto refusal = toggleMembers(state, r, task, *members, &removed, &membersChanged))
            return *refusal;
    }
    // One system entry per change, in the order the fields came.
    std::vector<const char*> codes;
    for (const auto& [k, v] : r.formFields) {
        if (k == "name") {
            state.db->exec("UPDATE tasks SET name = ?1 WHERE task_id = ?2", { v, taskId });
            codes.push_back(kChangedName);
        } else if (k == "comment") {
            state.db->exec("UPDATE tasks SET comment = ?1 WHERE task_id = ?2", { v, taskId });
            // `task` still holds the old comment although the UPDATE has already run, so empty
            // here means there was none before.
            codes.push_back(task.s("comment").empty() ? kFirstComment : kChangedComment);
        } else if (k == "deadline") {
            state.db->exec("UPDATE tasks SET deadline = ?1 WHERE task_id = ?2", { v, taskId });
            codes.push_back(task.s("deadline").empty() ? kFirstDeadline : kChangedDeadline);
        } else if (k == "members") {
            // toggleMembers has already applied this field; here it only gets its place among the
            // codes. A list that toggled nobody leaves no entry.
            if (membersChanged)
                codes.push_back(kChangedMembers);
        } else if (k == "category") {
            // The star is the caller's own and tells nobody; archiving is the task's.
            state.db->exec("UPDATE task_members SET starred = ?1 WHERE task_id = ?2 AND "
                           "user_id = ?3",
                { *category & 1, taskId, r.userId });
            int64_t before = parseId(task.s("category")).value_or(0);
            // Bit 1 is the star and goes to the caller's member row; the remaining bits belong to
            // the task. With category = 5 the caller's starred becomes 1 and the task stores "4";
            // with category = 1 only the star is set and the task stores "0".
            int64_t bits = *category & ~int64_t(1);
            state.db->exec("UPDATE tasks SET category = ?1 WHERE task_id = ?2",
                { std::to_string(bits), taskId });
            // Only the step from unset to set writes an entry, so sending 4 again for an archived
            // task adds nothing to the discussion.
            if ((bits & 4) && !(before & 4))
                codes.push_back(kArchived);
        }
    }
    // Needed when `codes` is empty, as after a mere star: no addStatus call follows to bump the
    // task, and the caller's next list would miss the change.
    bumpTask(state, taskId);
    // System entries have status type "1" and an empty packet id. createStatus refuses an empty
    // packet_id, so a client's repeat check can never match one of them.
    for (std::size_t i = 0; i < codes.size(); ++i)
        addStatus(state, taskId, r.userId, "", "1", "text", codes[i],
            removed.empty() ? 0 : removed.front());
    // addStatus can name one extra receiver, so the first removed user was told above and the
    // others get their notice here. With 7, 8 and 9 removed, the loop above tells 7 and this one
    // tells 8 and 9.
    for (std::size_t i = 1; i < removed.size(); ++i)
        noticeTaskStatus(state, taskId, r.userId, removed[i]);
    // The removed read up to the entry that tells of their removal.
    for (int64_t id : removed)
        state.db->exec("UPDATE task_members SET removed_time = ?1 WHERE task_id = ?2 AND "
                       "user_id = ?3",
            { state.lastStamp, taskId, id });
    return Reply::json(state.taskObject(taskId, r.userId));
}

// Writes an entry made by a member, status type "0". The packet id, chosen by the client,
// identifies the entry within its task: a second call with the same one gets the stored entry
// back, whatever content it carries, and causes no new stamp or notice.
Reply createStatus(State& state, Request& r, int64_t taskId, const std::string& contentType,
    const std::string* content)
{
    const std::string* packet = r.form("packet_id");
    if (!packet || packet->empty())
        return Reply::badRequest("packet_id is required");
    // A repeated call (after a token refresh) must not write the entry twice.
    if (auto existing = state.db->one(
            "SELECT * FROM statuses WHERE task_id = ?1 AND packet_id = ?2", { taskId, *packet }))
        return Reply::json(state.statusObject(*existing));
    // A null `content` (the media route) is stored as an empty string.
    int64_t statusId = addStatus(
        state, taskId, r.userId, *packet, "0", contentType, content ? *content : std::string());
    return Reply::json(state.statusObject(
        *state.db->one("SELECT * FROM statuses WHERE status_id = ?1", { statusId })));
}

// `readLimit`: a removed member reads the entries up to his removal only (0: all).
Reply statusList(State& state, Request& r, int64_t taskId, int64_t readLimit = 0)
{
    // Sends the entries modified since the caller's stamp and, as a side effect, records how far
    // he has read.
    bool bad = false;
    int64_t since = sinceOf(r, &bad).value_or(0);
    if (bad)
        return Reply::badRequest("If-Modified-Since must be decimal milliseconds");
    int64_t newest = since;
    // The member has now read the discussion up to the newest entry sent: last_read_time is
    // that entry's creation time in milliseconds, as the task's lastReadTime carries it.
    int64_t readUpTo = 0;
    wire::Json out = wire::Json::array();
    // Deleted entries are not filtered out: deleting renews `modified`, so the entry is sent again
    // and the client can learn of it. The limit is on create_time, not on modified. With a limit
    // of 500, an entry created at 400 and edited at 900 is still sent, while one created at 501 is
    // not.
    for (const Row& s : state.db->query("SELECT * FROM statuses WHERE task_id = ?1 AND modified > "
                                        "?2 AND (?3 = 0 OR create_time <= ?3) ORDER BY status_id",
             { taskId, since, readLimit })) {
        newest = std::max(newest, s.i("modified"));
        readUpTo = std::max(readUpTo, s.i("create_time"));
        out.push(state.statusObject(s));
    }
    // MAX keeps the mark from moving back: an old entry sent again for a new note has an early
    // create_time. If nothing was sent, readUpTo is 0 and the mark is left alone.
    if (readUpTo)
        state.db->exec("UPDATE task_members SET last_read_time = MAX(last_read_time, ?1) WHERE "
                       "task_id = ?2 AND user_id = ?3",
            { readUpTo, taskId, r.userId });
    // Tested after the query, so a caller who is up to date gets 304 with his own stamp back,
    // while a first call on an empty discussion gets 200 and an empty list.
    if (since > 0 && out.size() == 0)
        return Reply::notModified(std::to_string(since));
    Reply reply = Reply::json(out);
    reply.headers.emplace_back("Last-Modified", std::to_string(newest));
    return reply;
}

// "/folder/name": the names from the disk's root down.
std::string filePath(State& state, const Row& f)
{
    // Built from the file upwards, putting each parent in front: "a.txt" in folder "docs" at the
    // root goes from "/a.txt" to "/docs/a.txt".
    std::string path = "/" + f.s("name");
    int64_t dir = f.i("dir_id");
    // Ends at dir_id 0, the root. The bound of 64 levels stops the walk if folders ever refer to
    // each other in a circle; a parent that is not found ends it with the path built so far.
    for (int depth = 0; dir && depth < 64; ++depth) {
        auto parent = state.db->one("SELECT name, dir_id FROM files WHERE file_id = ?1", { dir });
        if (!parent)
            break;
        path = "/" + parent->s("name") + path;
        dir = parent->i("dir_id");
    }
    return path;
}

// Steps are 1024 based, with one decimal from KB on: 1023 gives "1023B", 1536 gives "1.5KB" and
// 1048576 gives "1.0MB". There is no larger unit than MB.
std::string sizeText(int64_t bytes)
{
    char buf[32];
    if (bytes < 1024)
        std::snprintf(buf, sizeof buf, "%lldB", (long long)bytes);
    else if (bytes < 1024 * 1024)
        std::snprintf(buf, sizeof buf, "%.1fKB", double(bytes) / 1024);
    else
        std::snprintf(buf, sizeof buf, "%.1fMB", double(bytes) / (1024 * 1024));
    return buf;
}

// The keys the cloud-disk screens read from a list element.
wire::Json fileObject(State& state, const Row& f)
{
    // May find nobody; the element is then sent with an empty creator_name.
    auto creator = state.user(f.i("creator_id"));
    // Ids, version and time go out as strings, while `bytes` is a number and the two flags are
    // booleans. A folder has an empty size_string. The path costs one query per folder level for
    // each element.
    return wire::Json(
        wire::Json::Object { { "id", std::to_string(f.i("file_id")) }, { "name", f.s("name") },
            { "path", filePath(state, f) }, { "creator_id", std::to_string(f.i("creator_id")) },
            { "creator_name", creator ? creator->s("name") : std::string() },
            { "create_time", std::to_string(f.i("update_time")) },
            { "size_string", f.i("is_dir") ? std::string() : sizeText(f.i("size")) },
            { "version", std::to_string(f.i("version")) }, { "is_dir", f.i("is_dir") != 0 },
            { "bytes", (long long)f.i("size") }, { "thumb_exist", f.i("thumb_exist") != 0 } });
}

}  // namespace

// Binds the paths to the functions above. Most task routes go through inTask, which looks the task
// up and hands its row on; the corp file routes go through memberOf instead. The status list is
// the exception and checks access itself, because removed members may still read part of it.
void registerTaskRoutes(Router& router, State& state)
{
    // The lambdas copy this pointer and run long after this function has returned, so `state` has
    // to outlive the router.
    State* s = &state;
    // Wraps a handler that needs the task, answering 404 for tasks the caller is not in.
    auto inTask = [s](auto handler) {
        return [s, handler](Request& r) {
            // The row is read before the handler runs, so what the handler sees is the task as it
            // was before its own changes.
            auto task = memberTask(*s, r.id("task"), r.userId);
            if (!task)
                return Reply::notFound("任务不存在");
            return handler(r, *task);
        };
    };
    // Despite its name it does not check who wrote the status, only that it belongs to the task in
    // the path and is not deleted. Handlers that change a status compare creator_id themselves.
    // Returns the refusal, or nullopt with `*status` filled.
    auto ownStatus = [s](Request& r, std::optional<Row>* status) -> std::optional<Reply> {
        *status = s->db->one("SELECT * FROM statuses WHERE status_id = ?1 AND task_id = ?2 AND "
                             "deleted = 0",
            { r.id("status"), r.id("task") });
        if (!*status)
            return Reply::notFound("动态不存在");
        return std::nullopt;
    };

    router.add("POST", "user/tasks", Auth::Required, [s](Request& r) { return createTask(*s, r); });
    router.add("GET", "user/tasks", Auth::Required, [s](Request& r) { return taskList(*s, r); });
    router.add("GET", "tasks/{task}", Auth::Required, inTask([s](Request& r, const Row& t) {
        return Reply::json(s->taskObject(t.i("task_id"), r.userId));
    }));
    router.add("PUT", "tasks/{task}", Auth::Required,
        inTask([s](Request& r, const Row& t) { return updateTask(*s, r, t); }));
    // The creator deletes the task for everyone; another member leaves it. Either way the
    // caller's next task list marks it deleted.
    router.add("DELETE", "tasks/{task}", Auth::Required, inTask([s](Request& r, const Row& t) {
        const int64_t taskId = t.i("task_id");
        // Member rows are left alone on a full delete; memberTask refuses the task through its
        // `deleted` flag, and the bump carries the deletion into the members' lists.
        if (t.i("creator_id") == r.userId) {
            s->db->exec("UPDATE tasks SET deleted = 1 WHERE task_id = ?1", { taskId });
            bumpTask(*s, taskId);
            return Reply::ok();
        }
        s->db->exec("UPDATE task_members SET removed = 1, removed_time = ?1 WHERE task_id = ?2 "
                    "AND user_id = ?3",
            { s->nextStamp(), taskId, r.userId });
        // The return value is the entry's id and also its creation stamp. The stamp stored just
        // before is older than this entry, so removed_time is set again to make the leaver's own
        // "left" entry the last one he can read.
        int64_t left = addStatus(*s, taskId, r.userId, "", "1", "text", kLeft);
        s->db->exec("UPDATE task_members SET removed_time = ?1 WHERE task_id = ?2 AND user_id = ?3",
            { left, taskId, r.userId });
        return Reply::ok();
    }));
    router.add(
        "POST", "tasks/{task}/statuses", Auth::Required, inTask([s](Request& r, const Row& t) {
            const std::string* type = r.form("content_type");
            const std::string* content = r.form("content");
            if (!type || !kContentTypes.count(*type))
                return Reply::badRequest("content_type must be text, audio or picture");
            if (!content || content->empty())
                return Reply::badRequest("content must not be empty");
            return createStatus(*s, r, t.i("task_id"), *type, content);
        }));
    router.add(
        "POST", "tasks/{task}/statuses/text", Auth::Required, inTask([s](Request& r, const Row& t) {
            const std::string* data = r.form("data");
            if (!data || data->empty())
                return Reply::badRequest("data must not be empty");
            return createStatus(*s, r, t.i("task_id"), "text", data);
        }));
    // Stores only an entry of type "media" with empty content; nothing of the request but
    // packet_id is used.
    router.add("POST", "tasks/{task}/statuses/media", Auth::Required,
        inTask([s](Request& r, const Row& t) {
            return createStatus(*s, r, t.i("task_id"), "media", nullptr);
        }));
    // Not wrapped in inTask, which would answer 404 to removed members before the second look-up
    // below could admit them.
    router.add("GET", "tasks/{task}/statuses", Auth::Required, [s](Request& r) {
        if (auto task = memberTask(*s, r.id("task"), r.userId))
            return statusList(*s, r, task->i("task_id"));
        // One removed from the task still reads what was written while he was in it.
        auto gone = s->db->one("SELECT m.removed_time FROM task_members m JOIN tasks t ON "
                               "t.task_id = m.task_id WHERE m.task_id = ?1 AND m.user_id = ?2 "
                               "AND m.removed = 1 AND m.removed_time > 0 AND t.deleted = 0",
            { r.id("task"), r.userId });
        if (!gone)
            return Reply::notFound("任务不存在");
        return statusList(*s, r, r.id("task"), gone->i("removed_time"));
    });
    router.add("GET", "tasks/{task}/statuses/{status}", Auth::Required,
        inTask([s, ownStatus](Request& r, const Row&) {
            std::optional<Row> status;
            if (auto error = ownStatus(r, &status))
                return *error;
            return Reply::json(s->statusObject(*status));
        }));
    router.add("PUT", "tasks/{task}/statuses/{status}", Auth::Required,
        inTask([s, ownStatus](Request& r, const Row&) {
            std::optional<Row> status;
            if (auto error = ownStatus(r, &status))
                return *error;
            const std::string* note = r.form("note");
            if (!note)
                return Reply::badRequest("note is required");
            if (status->i("creator_id") != r.userId)
                return Reply::forbidden("只能修改自己的动态");
            // The new `modified` stamp makes the status lists send the entry again. create_time
            // and the id stay, so its place in the discussion and the read marks are not affected.
            s->db->exec("UPDATE statuses SET note = ?1, modified = ?2 WHERE status_id = ?3",
                { *note, s->nextStamp(), status->i("status_id") });
            return Reply::json(s->statusObject(*s->db->one(
                "SELECT * FROM statuses WHERE status_id = ?1", { status->i("status_id") })));
        }));
    router.add("DELETE", "tasks/{task}/statuses/{status}", Auth::Required,
        inTask([s, ownStatus](Request& r, const Row&) {
            std::optional<Row> status;
            if (auto error = ownStatus(r, &status))
                return *error;
            if (status->i("creator_id") != r.userId)
                return Reply::forbidden("只能删除自己的动态");
            // The row stays, marked deleted, so that the lists can still report it; ownStatus no
            // longer finds it, and a second DELETE gets 404.
            s->db->exec("UPDATE statuses SET deleted = 1, modified = ?1 WHERE status_id = ?2",
                { s->nextStamp(), status->i("status_id") });
            return Reply::ok();
        }));

    router.add("GET", "corps/{corp}/files", Auth::Required,
        memberOf(*s, "corp", [s](Request& r, int64_t corpId) {
            // 0 is the disk's root, used when dir_id is absent or "0", and needs no look-up.
            int64_t dir = 0;
            if (const std::string* text = r.query("dir_id")) {
                auto id = parseId(*text);
                if (!id)
                    return Reply::badRequest("dir_id must be a number");
                // An unknown id, a folder of another corp and a plain file all give 404, whereas
                // an existing empty folder gives an empty list.
                if (*id
                    && !s->db->one("SELECT file_id FROM files WHERE file_id = ?1 AND corp_id "
                                   "= ?2 AND is_dir = 1",
                        { *id, corpId }))
                    return Reply::notFound("目录不存在");
                dir = *id;
            }
            wire::Json out = wire::Json::array();
            // Folders come first, then files, each by name.
            for (const Row& f : s->db->query("SELECT * FROM files WHERE corp_id = ?1 AND dir_id = "
                                             "?2 ORDER BY is_dir DESC, name",
                     { corpId, dir }))
                out.push(fileObject(*s, f));
            return Reply::json(out);
        }));
    router.add("GET", "corps/{corp}/preview_files", Auth::Required,
        memberOf(*s, "corp", [s](Request& r, int64_t corpId) {
            const std::string* path = r.query("path");
            const std::string* type = r.query("type");
            const std::string* follow = r.query("follow_redirect");
            if (!path || !type || path->empty())
                return Reply::badRequest("path and type are required");
            if (follow && *follow != "true" && *follow != "false")
                return Reply::badRequest("follow_redirect must be true or false");
            // The screens send the path the list gave; a bare id or name also finds the file.
            std::optional<Row> f;
            // Folders are left out, so a path that names one gives 404. filePath runs for each
            // file of the corp, as full paths are not stored.
            for (const Row& c :
                s->db->query("SELECT * FROM files WHERE corp_id = ?1 AND is_dir = 0", { corpId }))
                if (filePath(*s, c) == *path || c.s("name") == *path
                    || std::to_string(c.i("file_id")) == *path)
                    f = c;
            if (!f)
                return Reply::notFound("文件不存在");
            std::string location = s->baseUrl + "preview/" + std::to_string(corpId) + "/"
                + std::to_string(f->i("file_id")) + "?type=" + *type;
            return Reply::json(wire::Json(wire::Json::Object { { "location", location } }));
        }));
    // The placeholder is called "domain" here, but memberOf reads it as the corp id like "corp" in
    // the routes above.
    router.add("GET", "corps/{domain}/files/{file}", Auth::Required,
        memberOf(*s, "domain", [s](Request& r, int64_t corpId) {
            const std::string* text = r.query("version");
            // A missing version and one that does not parse both end as nullopt and get the same
            // 400.
            auto version = text ? parseId(*text) : std::nullopt;
            if (!version)
                return Reply::badRequest("version is required");
            auto f = s->db->one("SELECT * FROM files WHERE file_id = ?1 AND corp_id = ?2 AND "
                                "is_dir = 0",
                { r.id("file"), corpId });
            // Versions count from 1 to the file's current one: for a file at version 3, asking for
            // 1, 2 or 3 gives a location, 0 or 4 gives 404.
            if (!f || *version < 1 || *version > f->i("version"))
                return Reply::notFound("文件不存在");
            std::string location = s->baseUrl + "download/" + std::to_string(corpId) + "/"
                + std::to_string(f->i("file_id")) + "/" + std::to_string(*version);
            return Reply::json(wire::Json(wire::Json::Object { { "location", location } }));
        }));
}

}  // namespace platformserver::internal
