// Task, status and cloud-file routes of the stand-in. Task and status lists are incremental:
// If-Modified-Since carries the decimal millisecond stamp of the last answer ("0" for all),
// the answer's Last-Modified the newest stamp, and 304 says nothing changed. Every change of a
// task writes a system status, as the task screens expect.
#include "testservers/platform/internal/State.h"

#include <cstdio>
#include <set>

namespace platformserver::internal {
namespace {

const std::set<std::string> kContentTypes { "text", "audio", "picture" };

std::optional<Row> memberTask(State& state, int64_t taskId, int64_t userId)
{
    auto task = state.db->one("SELECT * FROM tasks WHERE task_id = ?1 AND deleted = 0", { taskId });
    if (!task)
        return std::nullopt;
    if (!state.db->one("SELECT user_id FROM task_members WHERE task_id = ?1 AND user_id = ?2 AND "
                       "removed = 0",
            { taskId, userId }))
        return std::nullopt;
    return task;
}

void bumpTask(State& state, int64_t taskId)
{
    state.db->exec(
        "UPDATE tasks SET update_time = ?1 WHERE task_id = ?2", { state.nextStamp(), taskId });
}

int64_t addStatus(State& state, int64_t taskId, int64_t userId, const std::string& packet,
    const std::string& statusType, const std::string& contentType, const std::string& content)
{
    int64_t when = state.nextStamp();
    state.db->exec(
        "INSERT INTO statuses (task_id, creator_id, packet_id, create_time, status_type, "
        "content_type, content, modified) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?4)",
        { taskId, userId, packet, when, statusType, contentType, content });
    int64_t statusId = state.db->lastInsertId();
    bumpTask(state, taskId);
    return statusId;
}

// If-Modified-Since of the incremental lists; absent, empty or "0" means everything.
std::optional<int64_t> sinceOf(const Request& r, bool* bad)
{
    *bad = false;
    const std::string* text = r.header("if-modified-since");
    if (!text || text->empty())
        return 0;
    auto v = parseId(*text);
    if (!v)
        *bad = true;
    return v;
}

Reply taskList(State& state, Request& r)
{
    if (!r.header("if-modified-since"))
        return Reply::badRequest("If-Modified-Since is required (\"0\" for everything)");
    bool bad = false;
    int64_t since = sinceOf(r, &bad).value_or(0);
    if (bad)
        return Reply::badRequest("If-Modified-Since must be decimal milliseconds");
    int64_t corpId = state.currentCorp(r.userId);
    std::string sql = "SELECT t.task_id, t.update_time FROM tasks t JOIN task_members m ON "
                      "m.task_id = t.task_id WHERE m.user_id = ?1";
    std::vector<Cell> binds { r.userId };
    if (corpId) {
        sql += " AND t.corp_id = ?2";
        binds.emplace_back(corpId);
    }
    sql += " ORDER BY t.update_time";
    int64_t newest = since;
    wire::Json out = wire::Json::array();
    for (const Row& t : state.db->query(sql, binds)) {
        if (t.i("update_time") <= since)
            continue;
        newest = std::max(newest, t.i("update_time"));
        out.push(state.taskObject(t.i("task_id"), r.userId));
    }
    if (since > 0 && out.size() == 0)
        return Reply::notModified(std::to_string(since));
    Reply reply = Reply::json(out);
    reply.headers.emplace_back("Last-Modified", std::to_string(newest));
    return reply;
}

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
    int64_t when = state.nextStamp();
    state.db->exec("INSERT INTO tasks (corp_id, creator_id, name, quote, quote_type, create_time, "
                   "update_time) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6)",
        { corpId, r.userId, *name, *quote, *quoteType, when });
    int64_t taskId = state.db->lastInsertId();
    state.db->exec(
        "INSERT INTO task_members (task_id, user_id) VALUES (?1, ?2)", { taskId, r.userId });
    return Reply::json(state.taskObject(taskId, r.userId));
}

Reply updateTask(State& state, Request& r, const Row& task)
{
    static const std::set<std::string> kFields { "name", "members", "comment", "deadline",
        "category" };
    if (r.formFields.empty())
        return Reply::badRequest("Nothing to change");
    for (const auto& [k, v] : r.formFields)
        if (!kFields.count(k))
            return Reply::badRequest("Unknown field " + k);
    int64_t taskId = task.i("task_id");
    int64_t corpId = task.i("corp_id");
    if (const std::string* members = r.form("members")) {
        auto list = wire::Json::parse(*members);
        if (!list || !list->isArray() || list->size() == 0)
            return Reply::badRequest("members must be a JSON list of user ids");
        std::set<int64_t> ids;
        for (const wire::Json& m : list->items()) {
            auto id = m.isString() ? parseId(m.asString()) : std::optional<int64_t>(m.asInt());
            if (!id || !state.isMember(corpId, *id))
                return Reply::badRequest("every member must belong to the task's corp");
            ids.insert(*id);
        }
        ids.insert(task.i("creator_id"));  // the creator stays in his task
        state.db->exec("UPDATE task_members SET removed = 1 WHERE task_id = ?1", { taskId });
        for (int64_t id : ids)
            state.db->exec(
                "INSERT INTO task_members (task_id, user_id) VALUES (?1, ?2) ON CONFLICT "
                "(task_id, user_id) DO UPDATE SET removed = 0",
                { taskId, id });
    }
    if (const std::string* deadline = r.form("deadline");
        deadline && !deadline->empty() && !parseId(*deadline))
        return Reply::badRequest("deadline must be decimal milliseconds");
    if (const std::string* category = r.form("category"); category && !parseId(*category))
        return Reply::badRequest("category must be a decimal number");
    for (const auto& [k, v] : r.formFields) {
        if (k == "members")
            continue;
        if (k == "name" && v.empty())
            return Reply::badRequest("name must not be empty");
        // The column name comes from the fixed set above, never from the request.
        const std::string column = k == "name" ? "name"
            : k == "comment"                   ? "comment"
            : k == "deadline"                  ? "deadline"
                                               : "category";
        state.db->exec("UPDATE tasks SET " + column + " = ?1 WHERE task_id = ?2", { v, taskId });
    }
    for (const auto& [k, v] : r.formFields)
        addStatus(state, taskId, r.userId, "", "1", "text", k);
    return Reply::json(state.taskObject(taskId, r.userId));
}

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
    int64_t statusId = addStatus(
        state, taskId, r.userId, *packet, "0", contentType, content ? *content : std::string());
    return Reply::json(state.statusObject(
        *state.db->one("SELECT * FROM statuses WHERE status_id = ?1", { statusId })));
}

Reply statusList(State& state, Request& r, int64_t taskId)
{
    bool bad = false;
    int64_t since = sinceOf(r, &bad).value_or(0);
    if (bad)
        return Reply::badRequest("If-Modified-Since must be decimal milliseconds");
    int64_t newest = since;
    // The member has now read the discussion up to the newest entry sent: last_read_time is
    // that entry's creation time in milliseconds, as the task's lastReadTime carries it.
    int64_t readUpTo = 0;
    wire::Json out = wire::Json::array();
    for (const Row& s : state.db->query("SELECT * FROM statuses WHERE task_id = ?1 AND modified > "
                                        "?2 ORDER BY status_id",
             { taskId, since })) {
        newest = std::max(newest, s.i("modified"));
        readUpTo = std::max(readUpTo, s.i("create_time"));
        out.push(state.statusObject(s));
    }
    if (readUpTo)
        state.db->exec("UPDATE task_members SET last_read_time = MAX(last_read_time, ?1) WHERE "
                       "task_id = ?2 AND user_id = ?3",
            { readUpTo, taskId, r.userId });
    if (since > 0 && out.size() == 0)
        return Reply::notModified(std::to_string(since));
    Reply reply = Reply::json(out);
    reply.headers.emplace_back("Last-Modified", std::to_string(newest));
    return reply;
}

// "/folder/name": the names from the disk's root down.
std::string filePath(State& state, const Row& f)
{
    std::string path = "/" + f.s("name");
    int64_t dir = f.i("dir_id");
    for (int depth = 0; dir && depth < 64; ++depth) {
        auto parent = state.db->one("SELECT name, dir_id FROM files WHERE file_id = ?1", { dir });
        if (!parent)
            break;
        path = "/" + parent->s("name") + path;
        dir = parent->i("dir_id");
    }
    return path;
}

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
    auto creator = state.user(f.i("creator_id"));
    return wire::Json(
        wire::Json::Object { { "id", std::to_string(f.i("file_id")) }, { "name", f.s("name") },
            { "path", filePath(state, f) }, { "creator_id", std::to_string(f.i("creator_id")) },
            { "creator_name", creator ? creator->s("name") : std::string() },
            { "create_time", std::to_string(f.i("update_time")) },
            { "size_string", f.i("is_dir") ? std::string() : sizeText(f.i("size")) },
            { "version", std::to_string(f.i("version")) }, { "is_dir", f.i("is_dir") != 0 },
            { "bytes", (long long)f.i("size") }, { "thumb_exist", false } });
}

}  // namespace

void registerTaskRoutes(Router& router, State& state)
{
    State* s = &state;
    // Wraps a handler that needs the task, answering 404 for tasks the caller is not in.
    auto inTask = [s](auto handler) {
        return [s, handler](Request& r) {
            auto task = memberTask(*s, r.id("task"), r.userId);
            if (!task)
                return Reply::notFound("任务不存在");
            return handler(r, *task);
        };
    };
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
    router.add("DELETE", "tasks/{task}", Auth::Required, inTask([s](Request& r, const Row& t) {
        if (t.i("creator_id") != r.userId)
            return Reply::forbidden("只有创建者可以删除");
        s->db->exec("UPDATE tasks SET deleted = 1 WHERE task_id = ?1", { t.i("task_id") });
        bumpTask(*s, t.i("task_id"));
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
    router.add("POST", "tasks/{task}/statuses/media", Auth::Required,
        inTask([s](Request& r, const Row& t) {
            return createStatus(*s, r, t.i("task_id"), "media", nullptr);
        }));
    router.add("GET", "tasks/{task}/statuses", Auth::Required,
        inTask([s](Request& r, const Row& t) { return statusList(*s, r, t.i("task_id")); }));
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
            s->db->exec("UPDATE statuses SET deleted = 1, modified = ?1 WHERE status_id = ?2",
                { s->nextStamp(), status->i("status_id") });
            return Reply::ok();
        }));

    router.add("GET", "corps/{corp}/files", Auth::Required,
        memberOf(*s, "corp", [s](Request& r, int64_t corpId) {
            int64_t dir = 0;
            if (const std::string* text = r.query("dir_id")) {
                auto id = parseId(*text);
                if (!id)
                    return Reply::badRequest("dir_id must be a number");
                if (*id
                    && !s->db->one("SELECT file_id FROM files WHERE file_id = ?1 AND corp_id "
                                   "= ?2 AND is_dir = 1",
                        { *id, corpId }))
                    return Reply::notFound("目录不存在");
                dir = *id;
            }
            wire::Json out = wire::Json::array();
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
    router.add("GET", "corps/{domain}/files/{file}", Auth::Required,
        memberOf(*s, "domain", [s](Request& r, int64_t corpId) {
            const std::string* text = r.query("version");
            auto version = text ? parseId(*text) : std::nullopt;
            if (!version)
                return Reply::badRequest("version is required");
            auto f = s->db->one("SELECT * FROM files WHERE file_id = ?1 AND corp_id = ?2 AND "
                                "is_dir = 0",
                { r.id("file"), corpId });
            if (!f || *version < 1 || *version > f->i("version"))
                return Reply::notFound("文件不存在");
            std::string location = s->baseUrl + "download/" + std::to_string(corpId) + "/"
                + std::to_string(f->i("file_id")) + "/" + std::to_string(*version);
            return Reply::json(wire::Json(wire::Json::Object { { "location", location } }));
        }));
}

}  // namespace platformserver::internal
