// Tables of the stand-in platform server, the seed fixture loader and the generator of a
// large corp for benchmarks (50,000 contacts in 500 departments load in one transaction).
#include "testservers/platform/internal/CloudRoutes.h"
#include "testservers/platform/internal/State.h"

#include <cstdio>
#include <filesystem>

namespace platformserver::internal {
namespace {

// Lays down the SQLite tables and fills them in one of two ways: loadSeed walks a JSON fixture,
// generateLargeCorp computes a corp from counters. createSchema has to run first, because both
// insert into tables it makes. Each filler works inside a single BEGIN/COMMIT and rolls back when
// a step fails, so a half-filled corp or fixture does not stay behind. Change times come from
// State::nextStamp, which grows with each call, so rows written later in a fixture can be told
// from earlier ones. setVisibleCode is the odd one out: a small edit to rows that exist already,
// followed by a new stamp on the membership.
const char* kSchema = R"SQL(
CREATE TABLE users (
  user_id INTEGER PRIMARY KEY, phone TEXT UNIQUE NOT NULL, name TEXT NOT NULL DEFAULT '',
  pinyin TEXT NOT NULL DEFAULT '', email TEXT NOT NULL DEFAULT '',
  salt TEXT NOT NULL DEFAULT '', password_hash TEXT NOT NULL DEFAULT '',
  account_verifier TEXT NOT NULL DEFAULT '', signature TEXT NOT NULL DEFAULT '',
  short_num INTEGER NOT NULL DEFAULT 0, fixed_phone TEXT NOT NULL DEFAULT '',
  alter_phone TEXT NOT NULL DEFAULT '', avatar BLOB, avatar_type TEXT NOT NULL DEFAULT '',
  avatar_update_time INTEGER NOT NULL DEFAULT 0, credits INTEGER NOT NULL DEFAULT 0,
  total_credit INTEGER NOT NULL DEFAULT 0,
  current_corp INTEGER NOT NULL DEFAULT 0);
CREATE TABLE corps (
  corp_id INTEGER PRIMARY KEY, name TEXT NOT NULL, slogan TEXT NOT NULL DEFAULT '',
  transit_logo TEXT NOT NULL DEFAULT '', city TEXT NOT NULL DEFAULT '',
  province TEXT NOT NULL DEFAULT '', logo TEXT NOT NULL DEFAULT '',
  switches TEXT NOT NULL DEFAULT '', more TEXT NOT NULL DEFAULT '{}',
  root_dept_id INTEGER NOT NULL DEFAULT 0, register_code TEXT NOT NULL DEFAULT '',
  dissolved INTEGER NOT NULL DEFAULT 0);
CREATE TABLE members (
  corp_id INTEGER NOT NULL, user_id INTEGER NOT NULL, state INTEGER NOT NULL,
  is_admin INTEGER NOT NULL DEFAULT 0, action_type INTEGER NOT NULL DEFAULT 1,
  modified INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (corp_id, user_id));
CREATE TABLE depts (
  dept_id INTEGER PRIMARY KEY, corp_id INTEGER NOT NULL, belong_dept_id INTEGER NOT NULL,
  name TEXT NOT NULL, priority INTEGER NOT NULL DEFAULT 0, deleted INTEGER NOT NULL DEFAULT 0,
  modified INTEGER NOT NULL DEFAULT 0);
CREATE INDEX depts_corp ON depts (corp_id);
CREATE TABLE dept_members (
  corp_id INTEGER NOT NULL, user_id INTEGER NOT NULL, dept_id INTEGER NOT NULL,
  priority INTEGER NOT NULL DEFAULT 0, duty TEXT NOT NULL DEFAULT '',
  position TEXT NOT NULL DEFAULT '', list_priority INTEGER NOT NULL DEFAULT 0,
  visible_code INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (user_id, dept_id));
CREATE INDEX dept_members_corp ON dept_members (corp_id, dept_id);
CREATE TABLE relations (corp_id INTEGER NOT NULL, related_corp_id INTEGER NOT NULL,
  PRIMARY KEY (corp_id, related_corp_id));
CREATE TABLE tokens (
  access_token TEXT PRIMARY KEY, refresh_token TEXT UNIQUE NOT NULL, user_id INTEGER NOT NULL,
  access_expires INTEGER NOT NULL, refresh_expires INTEGER NOT NULL,
  revoked INTEGER NOT NULL DEFAULT 0);
CREATE TABLE verify_codes (phone TEXT PRIMARY KEY, code TEXT NOT NULL, expires INTEGER NOT NULL);
CREATE TABLE tasks (
  task_id INTEGER PRIMARY KEY, corp_id INTEGER NOT NULL, creator_id INTEGER NOT NULL,
  name TEXT NOT NULL, comment TEXT NOT NULL DEFAULT '', deadline TEXT NOT NULL DEFAULT '',
  category TEXT NOT NULL DEFAULT '0', quote TEXT NOT NULL DEFAULT '',
  quote_type TEXT NOT NULL DEFAULT '0', create_time INTEGER NOT NULL,
  update_time INTEGER NOT NULL, deleted INTEGER NOT NULL DEFAULT 0);
CREATE TABLE task_members (
  task_id INTEGER NOT NULL, user_id INTEGER NOT NULL, removed INTEGER NOT NULL DEFAULT 0,
  last_read_time INTEGER NOT NULL DEFAULT 0, starred INTEGER NOT NULL DEFAULT 0,
  removed_time INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (task_id, user_id));
CREATE TABLE statuses (
  status_id INTEGER PRIMARY KEY, task_id INTEGER NOT NULL, creator_id INTEGER NOT NULL,
  packet_id TEXT NOT NULL DEFAULT '', create_time INTEGER NOT NULL,
  status_type TEXT NOT NULL DEFAULT '0', content_type TEXT NOT NULL DEFAULT 'text',
  content TEXT NOT NULL DEFAULT '', note TEXT NOT NULL DEFAULT '',
  deleted INTEGER NOT NULL DEFAULT 0, modified INTEGER NOT NULL);
CREATE TABLE user_groups (user_id INTEGER NOT NULL, group_id TEXT NOT NULL,
  PRIMARY KEY (user_id, group_id));
CREATE TABLE letters (
  jid TEXT PRIMARY KEY, corp_id INTEGER NOT NULL, sender_id INTEGER NOT NULL,
  members TEXT NOT NULL, content TEXT NOT NULL, module TEXT NOT NULL,
  create_time INTEGER NOT NULL, day INTEGER NOT NULL);
CREATE TABLE letter_reads (jid TEXT NOT NULL, user_id INTEGER NOT NULL, action TEXT NOT NULL,
  time INTEGER NOT NULL, PRIMARY KEY (jid, user_id));
CREATE TABLE confs (
  conf_id INTEGER PRIMARY KEY, creator_id INTEGER NOT NULL, corp_id INTEGER NOT NULL DEFAULT 0,
  name TEXT NOT NULL, type INTEGER NOT NULL, length INTEGER NOT NULL DEFAULT 0,
  start_time INTEGER NOT NULL DEFAULT 0, point TEXT NOT NULL DEFAULT '',
  start_date TEXT NOT NULL DEFAULT '', end_date TEXT NOT NULL DEFAULT '',
  members TEXT NOT NULL DEFAULT '[]', status INTEGER NOT NULL DEFAULT 0,
  cancelled INTEGER NOT NULL DEFAULT 0, last_run INTEGER NOT NULL DEFAULT 0);
CREATE TABLE conf_tokens (token TEXT PRIMARY KEY, conf_id INTEGER NOT NULL,
  user_id INTEGER NOT NULL);
CREATE TABLE conf_online (conf_id INTEGER NOT NULL, phone TEXT NOT NULL, name TEXT NOT NULL,
  PRIMARY KEY (conf_id, phone));
CREATE TABLE calls (call_id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL, packet TEXT NOT NULL,
  display TEXT NOT NULL, callee TEXT NOT NULL, time INTEGER NOT NULL);
CREATE TABLE files (
  file_id INTEGER PRIMARY KEY, corp_id INTEGER NOT NULL, dir_id INTEGER NOT NULL DEFAULT 0,
  creator_id INTEGER NOT NULL DEFAULT 0,
  name TEXT NOT NULL, is_dir INTEGER NOT NULL DEFAULT 0, size INTEGER NOT NULL DEFAULT 0,
  version INTEGER NOT NULL DEFAULT 1, update_time INTEGER NOT NULL DEFAULT 0,
  thumb_exist INTEGER NOT NULL DEFAULT 0, fixture TEXT NOT NULL DEFAULT '');
CREATE TABLE cards (card_id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL,
  fields TEXT NOT NULL DEFAULT '{}', confirmed INTEGER NOT NULL DEFAULT 0);
CREATE TABLE signins (user_id INTEGER NOT NULL, day INTEGER NOT NULL, credits INTEGER NOT NULL,
  time INTEGER NOT NULL,
  PRIMARY KEY (user_id, day));
CREATE TABLE exchanges (exchange_id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL,
  credit INTEGER NOT NULL, phone TEXT NOT NULL, time INTEGER NOT NULL);
CREATE TABLE invitations (corp_id INTEGER NOT NULL, inviter_id INTEGER NOT NULL,
  invitee_id INTEGER NOT NULL, confirmed INTEGER NOT NULL DEFAULT 0, time INTEGER NOT NULL,
  confirm_time INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (corp_id, inviter_id, invitee_id));
CREATE TABLE feedback (feedback_id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL,
  content TEXT NOT NULL, time INTEGER NOT NULL);
CREATE TABLE marquees (corp_id INTEGER NOT NULL, msg TEXT NOT NULL, priority INTEGER NOT NULL);
CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE account_sessions (session_id TEXT PRIMARY KEY, nonce TEXT NOT NULL DEFAULT '',
  user_id INTEGER NOT NULL DEFAULT 0);
CREATE TABLE wc_tokens (digest TEXT PRIMARY KEY, user_id INTEGER NOT NULL,
  corp_id INTEGER NOT NULL, expires INTEGER NOT NULL);
CREATE TABLE wc_moments (moment_id INTEGER PRIMARY KEY, corp_id INTEGER NOT NULL,
  user_id INTEGER NOT NULL, content TEXT NOT NULL, img TEXT NOT NULL, created INTEGER NOT NULL,
  top INTEGER NOT NULL DEFAULT 0, deleted INTEGER NOT NULL DEFAULT 0);
CREATE INDEX wc_moments_corp ON wc_moments (corp_id, moment_id);
CREATE TABLE wc_entries (entry_id INTEGER PRIMARY KEY, moment_id INTEGER NOT NULL,
  user_id INTEGER NOT NULL, is_like INTEGER NOT NULL, content TEXT NOT NULL DEFAULT '',
  father_id INTEGER NOT NULL DEFAULT 0, created INTEGER NOT NULL,
  deleted INTEGER NOT NULL DEFAULT 0);
CREATE INDEX wc_entries_moment ON wc_entries (moment_id, entry_id);
-- Comment and like ids start past every moment id: a comment on a moment names the moment as
-- its father, and must never be taken for a reply to an entry of the same number.
INSERT INTO wc_entries (entry_id, moment_id, user_id, is_like, created, deleted)
  VALUES (1000000, 0, 0, 0, 0, 1);
CREATE TABLE wc_notify (notify_id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL,
  corp_id INTEGER NOT NULL, notify_type INTEGER NOT NULL, moment_id INTEGER NOT NULL,
  entry_id INTEGER NOT NULL DEFAULT 0, reply_entry_id INTEGER NOT NULL DEFAULT 0,
  delivered INTEGER NOT NULL DEFAULT 0);
CREATE INDEX wc_notify_user ON wc_notify (user_id, corp_id, delivered);
)SQL";

// Returns false in every case, so a caller can report and leave in one statement: `return
// fail(error, ...)`.
bool fail(std::string* error, const std::string& message)
{
    // A caller that does not want the text may pass null; the message is then dropped and only the
    // false result remains.
    if (error)
        *error = message;
    return false;
}

}  // namespace

// The statements are plain CREATE TABLE without IF NOT EXISTS, so this works once per database and
// fails on one that already has the tables. The script also inserts the deleted placeholder entry
// 1000000; SQLite picks the largest key plus one for an omitted INTEGER PRIMARY KEY, so the next
// entry inserted without an id becomes 1000001.
bool createSchema(State& state, std::string* error)
{
    if (!state.db->script(kSchema))
        return fail(error, "schema: " + state.db->lastError());
    return true;
}

// Loads users first, then corps with all that hangs below them, then tasks and settings. The
// tables declare no foreign keys, so a member or task that names an unknown user is not refused by
// the database; the fixture itself has to be consistent. Duplicate ids or phones do break a key
// and fail the whole load.
bool loadSeed(State& state, const wire::Json& seed, std::string* error)
{
    Db& db = *state.db;
    // One stamp is shared by all departments, memberships and files of the fixture. Tasks and
    // statuses draw their own further down, and those are therefore later than this one.
    int64_t stamp = state.nextStamp();
    if (!db.script("BEGIN"))
        return fail(error, db.lastError());
    bool ok = true;
    // Records only the first failure. The step has already run when it is passed in, so later
    // steps still execute after a failure, but `ok` stays false and their errors do not replace
    // the first message. lastError is read here at once, before another statement can change it. A
    // second user 7 would give "seed: user 7: " followed by the database's text.
    auto check = [&](bool step, const std::string& what) {
        if (!step && ok) {
            ok = false;
            fail(error, "seed: " + what + ": " + db.lastError());
        }
    };
    for (const wire::Json& u : seed["users"].items()) {
        int64_t id = u["user_id"].asInt();
        // The seed has one credit figure, and it fills both the balance and the total: credits 50
        // gives credits = 50 and total_credit = 50.
        check(db.exec("INSERT INTO users (user_id, phone, name, pinyin, email, signature, "
                      "short_num, fixed_phone, alter_phone, credits, total_credit) VALUES "
                      "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)",
                  { id, u["phone"].asString(), u["name"].asString(), u["pinyin"].asString(),
                      u["email"].asString(), u["signature"].asString(), u["short_num"].asInt(),
                      u["fixed_phone"].asString(), u["alter_phone"].asString(),
                      u["credits"].asInt(), u["credits"].asInt() }),
            "user " + std::to_string(id));
        // setPassword updates a row by id, so it has to come after the insert above. A user
        // without a password keeps the empty salt, hash and verifier from the column defaults.
        if (const wire::Json* p = u.find("password"))
            check(state.setPassword(id, p->asString()), "password");
        // The table's key is the pair of user and group, so naming the same group twice for one
        // user fails the load.
        for (const wire::Json& g : u["groups"].items())
            check(
                db.exec("INSERT INTO user_groups VALUES (?1, ?2)", { id, g.asString() }), "group");
    }
    for (const wire::Json& c : seed["corps"].items()) {
        int64_t corpId = c["corp_id"].asInt();
        // The first entry of the corp's "depts" array becomes its root department, whatever its
        // belong_dept_id says, so the order of that array matters. "more" is kept as JSON text,
        // not taken apart into columns.
        check(db.exec("INSERT INTO corps (corp_id, name, slogan, transit_logo, city, province, "
                      "logo, switches, more, root_dept_id) VALUES "
                      "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
                  { corpId, c["corp_name"].asString(), c["slogan"].asString(),
                      c["transitLogo"].asString(), c["city"].asString(), c["province"].asString(),
                      c["corp_logo"].asString(), c["switches"].asString(), c["more"].dump(),
                      c["depts"][0]["dept_id"].asInt() }),
            "corp " + std::to_string(corpId));
        // Departments may be listed in any order after the root, since a parent id is stored as a
        // number and not looked up.
        for (const wire::Json& d : c["depts"].items())
            check(db.exec("INSERT INTO depts (dept_id, corp_id, belong_dept_id, name, priority, "
                          "modified) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                      { d["dept_id"].asInt(), corpId, d["belong_dept_id"].asInt(),
                          d["dept_name"].asString(), d["priority"].asInt(), stamp }),
                "dept");
        for (const wire::Json& m : c["members"].items()) {
            int64_t userId = m["user_id"].asInt();
            // A member without "state" counts as active; only other states need to be written out
            // in the fixture.
            int64_t memberState = m.find("state") ? m["state"].asInt() : kStateActive;
            // The membership row is written whatever the state is, so someone who is not active is
            // still on record with that state and a stamp.
            check(db.exec("INSERT INTO members (corp_id, user_id, state, is_admin, modified) "
                          "VALUES (?1, ?2, ?3, ?4, ?5)",
                      { corpId, userId, memberState, int64_t(m["admin"].asBool()), stamp }),
                "member");
            // Departments and the current corp belong to active members only. If the fixture lists
            // them for another state, they are passed over without an error.
            if (memberState != kStateActive)
                continue;
            // The key of dept_members is user and department, so a member may sit in several
            // departments but must not list the same one twice.
            for (const wire::Json& d : m["depts"].items())
                check(db.exec("INSERT INTO dept_members (corp_id, user_id, dept_id, priority, "
                              "duty, position, list_priority, visible_code) VALUES "
                              "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                          { corpId, userId, d["dept_id"].asInt(), d["priority"].asInt(),
                              d["duty"].asString(), d["position"].asString(),
                              d["addresslist_priority"].asInt(), d["visible_code"].asInt() }),
                    "dept member");
            // A user has one current corp. When several corps mark the same user as current, the
            // one latest in the array wins, because each update overwrites the last.
            if (m["current"].asBool())
                check(db.exec("UPDATE users SET current_corp = ?1 WHERE user_id = ?2",
                          { corpId, userId }),
                    "current corp");
        }
        // A relation is stored in one direction: corp 1 listing 2 adds (1, 2) and not (2, 1). For
        // both directions each corp has to list the other.
        for (const wire::Json& r : c["relate"].items())
            check(
                db.exec("INSERT INTO relations VALUES (?1, ?2)", { corpId, r.asInt() }), "relate");
        // Marquees are numbered in array order, starting again at 0 for each corp: three messages
        // get priorities 0, 1 and 2.
        int64_t priority = 0;
        for (const wire::Json& msg : c["marquees"].items())
            check(db.exec("INSERT INTO marquees VALUES (?1, ?2, ?3)",
                      { corpId, msg.asString(), priority++ }),
                "marquee");
        for (const wire::Json& f : c["files"].items()) {
            // A file with a fixture serves that file's bytes (beside the seed) and its size.
            std::string fixture = f.find("fixture") ? f["fixture"].asString() : std::string();
            // The size written in the seed stands for files without a fixture; with one it is
            // replaced by the real length below.
            int64_t size = f["size"].asInt();
            if (!fixture.empty()) {
                fixture = cloudFixturePath(state, fixture);
                // The error_code form of file_size does not throw. On failure it returns the
                // largest unsigned value, which would turn into a size of -1, but the check has
                // cleared `ok` by then and the row is rolled back with the rest.
                std::error_code ec;
                auto bytes = std::filesystem::file_size(fixture, ec);
                check(!ec, "file fixture " + fixture);
                size = static_cast<int64_t>(bytes);
            }
            // "version" defaults to 1 when absent. The fixture column receives the path returned
            // by cloudFixturePath, not the name from the seed, and stays empty for a file without
            // a fixture.
            check(db.exec("INSERT INTO files (file_id, corp_id, dir_id, name, is_dir, size, "
                          "version, update_time, creator_id, thumb_exist, fixture) VALUES "
                          "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)",
                      { f["file_id"].asInt(), corpId, f["dir_id"].asInt(), f["name"].asString(),
                          int64_t(f["is_dir"].asBool()), size,
                          f.find("version") ? f["version"].asInt() : int64_t(1), stamp,
                          f["creator_id"].asInt(),
                          int64_t(f.find("thumb_exist") && f["thumb_exist"].asBool()), fixture }),
                "file");
        }
    }
    for (const wire::Json& t : seed["tasks"].items()) {
        int64_t taskId = t["task_id"].asInt();
        // Each task takes a new stamp, so tasks created in the same load still have distinct times
        // in fixture order.
        int64_t when = state.nextStamp();
        // ?8 is bound once and used twice, so a new task starts with equal create and update
        // times. The category goes in as the seed wrote it and is rewritten just below without its
        // star bit.
        check(db.exec("INSERT INTO tasks (task_id, corp_id, creator_id, name, comment, deadline, "
                      "category, create_time, update_time) VALUES "
                      "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?8)",
                  { taskId, t["corp_id"].asInt(), t["creator_id"].asInt(), t["name"].asString(),
                      t["comment"].asString(), t["deadline"].asString(),
                      t.find("category") ? t["category"].asString() : std::string("0"), when }),
            "task");
        // The seed's star bit is every member's: stars are kept per member, archiving per task.
        int64_t category = t.find("category") ? parseId(t["category"].asString()).value_or(0) : 0;
        // Bit 0 is the star and is cleared here. A seed category of "3" is split into 3 & ~1 = 2
        // for the task and 3 & 1 = 1 as `starred` for each member. An absent category, or one that
        // parseId does not accept, counts as 0: no star and no other bits.
        check(db.exec("UPDATE tasks SET category = ?1 WHERE task_id = ?2",
                  { std::to_string(category & ~int64_t(1)), taskId }),
            "task category");
        // Members are inserted in array order, and State::taskObject lists them by rowid, so the
        // fixture decides the order that readers see.
        for (const wire::Json& m : t["members"].items())
            check(
                db.exec("INSERT INTO task_members (task_id, user_id, starred) VALUES (?1, ?2, ?3)",
                    { taskId, m.asInt(), category & 1 }),
                "task member");
        // Statuses are taken in array order with rising stamps, so the last one in the fixture is
        // the newest. taskObject relies on this when it sorts by status_id to find the latest
        // three.
        for (const wire::Json& s : t["statuses"].items()) {
            // A status's id is its creation stamp, unique across the server.
            int64_t at = state.nextStamp();
            // ?3 is the stamp and serves as id, creation time and modification time at once. The
            // placeholders are numbered, so their order in the text need not follow the order of
            // the values.
            check(db.exec("INSERT INTO statuses (status_id, task_id, creator_id, create_time, "
                          "status_type, content_type, content, modified) VALUES (?3, ?1, ?2, ?3, "
                          "?4, ?5, ?6, ?3)",
                      { taskId, s["creator_id"].asInt(), at,
                          s.find("status_type") ? s["status_type"].asString() : std::string("0"),
                          s["content_type"].asString(), s["content"].asString() }),
                "status");
        }
        // The task's own stamp covers its newest status, as after a live change.
        check(db.exec("UPDATE tasks SET update_time = ?1 WHERE task_id = ?2",
                  { state.nextStamp(), taskId }),
            "task stamp");
    }
    // Values are stored in dumped JSON form, so numbers, strings and objects all fit the one TEXT
    // column, and a reader has to parse them back.
    for (const auto& [key, value] : seed["settings"].members())
        check(db.exec("INSERT INTO settings VALUES (?1, ?2)", { key, value.dump() }), "setting");
    // The message was already filled in by `check` at the first failure, so this path only undoes
    // the work and returns.
    if (!ok) {
        db.script("ROLLBACK");
        return false;
    }
    // Nothing is visible as loaded until this succeeds; a failing COMMIT is reported like any
    // other database error.
    if (!db.script("COMMIT"))
        return fail(error, db.lastError());
    return true;
}

// Builds a corp from loop counters, so the same arguments give the same ids, names and phones each
// time; only the stamp differs. Unlike loadSeed it stops at the first failed statement, because
// `ok` guards both loops and every step between. The administrator is an existing user and is not
// counted in `contacts`: 50000 contacts make 50001 members.
bool generateLargeCorp(State& state, int64_t corpId, int contacts, int departments,
    int64_t adminUserId, std::string* error)
{
    Db& db = *state.db;
    // Checked before BEGIN, so these early returns have no transaction to undo. At least one
    // department is needed both for the root and for the `i % departments` further down.
    if (contacts < 1 || departments < 1)
        return fail(error, "contacts and departments must be positive");
    // Asks the table directly and not through State::corp, which hides dissolved corps: a
    // dissolved corp still occupies its id and would collide on the primary key.
    if (state.db->one("SELECT corp_id FROM corps WHERE corp_id = ?1", { corpId }))
        return fail(error, "corp exists");
    // The administrator is only linked to the new corp, not created, so the user must be in the
    // database beforehand.
    if (!state.user(adminUserId))
        return fail(error, "no such administrator");
    // Each pair holds the written form at index 0 and its romanised form at index 1; the two are
    // joined separately into `name` and `pinyin`. The table lengths, 10 here and 12 below, are
    // repeated as moduli in the contact loop and must change together with the tables.
    static const char* kSurnames[][2] = { { "王", "Wang" }, { "李", "Li" }, { "张", "Zhang" },
        { "刘", "Liu" }, { "陈", "Chen" }, { "杨", "Yang" }, { "赵", "Zhao" }, { "黄", "Huang" },
        { "周", "Zhou" }, { "吴", "Wu" } };
    static const char* kGiven[][2] = { { "伟", "Wei" }, { "芳", "Fang" }, { "娜", "Na" },
        { "敏", "Min" }, { "静", "Jing" }, { "磊", "Lei" }, { "强", "Qiang" }, { "洋", "Yang" },
        { "艳", "Yan" }, { "军", "Jun" }, { "杰", "Jie" }, { "涛", "Tao" } };
    int64_t stamp = state.nextStamp();
    // Generated ids sit far above the seed's so both can live in one database.
    int64_t firstDept = corpId * 1000;
    // For corp 5 departments start at 5000 and contacts at 100500000. That leaves room for 1000
    // departments and 100000 contacts before the ids reach the range of corp 6.
    int64_t firstUser = 100000000 + corpId * 100000;
    if (!db.script("BEGIN"))
        return fail(error, db.lastError());
    // The corp row names its root department before that department exists, which works because
    // the schema has no foreign keys.
    bool ok = db.exec("INSERT INTO corps (corp_id, name, slogan, root_dept_id, switches) VALUES "
                      "(?1, ?2, '', ?3, '1111')",
        { corpId, "大型测试企业" + std::to_string(corpId), firstDept });
    for (int d = 0; d < departments && ok; ++d) {
        // Makes a tree of three levels. Department 0 is the root with parent 0, departments 1 to
        // 20 hang below the root, and the others are dealt out among those twenty. Department 21
        // gets 1 + 21 % 20 = 2 as its parent, 39 gets 20 and 40 gets 1. The result never exceeds
        // 20, so a parent always has a smaller number than its child and no cycle can arise.
        int64_t parent = d == 0 ? 0 : firstDept + (d <= 20 ? 0 : 1 + (d % 20));
        ok = db.exec("INSERT INTO depts (dept_id, corp_id, belong_dept_id, name, priority, "
                     "modified) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
            { firstDept + d, corpId, parent,
                d == 0 ? std::string("总部") : "部门" + std::to_string(d), int64_t(d), stamp });
    }
    // `ok &&` keeps a failure from the loop above: the insert is skipped and the error text of the
    // failed statement is still there for the report.
    ok = ok
        && db.exec("INSERT INTO members (corp_id, user_id, state, is_admin, modified) VALUES "
                   "(?1, ?2, ?3, 1, ?4)",
            { corpId, adminUserId, kStateActive, stamp });
    // The administrator is placed in the root department, with column defaults for duty, position
    // and priorities.
    ok = ok
        && db.exec("INSERT INTO dept_members (corp_id, user_id, dept_id) VALUES (?1, ?2, ?3)",
            { corpId, adminUserId, firstDept });
    for (int i = 0; i < contacts && ok; ++i) {
        int64_t userId = firstUser + i;
        // The surname changes with each contact and the given name with every tenth, so names
        // repeat after 120. Contact 37 takes surname 7 and given name 3: "黄敏", "HuangMin".
        const auto& s = kSurnames[i % 10];
        const auto& g = kGiven[(i / 10) % 12];
        char phone[16];
        // "17" and nine padded digits make 11 characters, which fit the buffer with their
        // terminator. Corp 5 and contact 42 give 500000042, thus "17500000042". Only the last
        // digit of the corp id goes in, so generated corps sharing a database need different last
        // digits to keep `phone` unique.
        std::snprintf(phone, sizeof phone, "17%09lld", (long long)(corpId % 10 * 100000000 + i));
        // User, membership and department row are chained with &&, so the first failure skips the
        // rest and ends the loop. Contacts are dealt to departments in turn: 50000 over 500 puts
        // 100 in each, the root included. list_priority keeps the order of generation.
        ok = db.exec("INSERT INTO users (user_id, phone, name, pinyin, signature) VALUES "
                     "(?1, ?2, ?3, ?4, '')",
                 { userId, std::string(phone), std::string(s[0]) + g[0], std::string(s[1]) + g[1] })
            && db.exec("INSERT INTO members (corp_id, user_id, state, modified) VALUES "
                       "(?1, ?2, ?3, ?4)",
                { corpId, userId, kStateActive, stamp })
            && db.exec("INSERT INTO dept_members (corp_id, user_id, dept_id, position, "
                       "list_priority, visible_code) VALUES (?1, ?2, ?3, '职员', ?4, 0)",
                { corpId, userId, firstDept + (i % departments), int64_t(i) });
    }
    if (!ok) {
        // The text is copied before the ROLLBACK, since running another statement may replace what
        // lastError returns.
        std::string message = db.lastError();
        db.script("ROLLBACK");
        return fail(error, "large corp: " + message);
    }
    if (!db.script("COMMIT"))
        return fail(error, db.lastError());
    return true;
}

// Changes the code in every department the user has within this corp, as the WHERE clause names no
// department. Rows in other corps stay as they are.
bool setVisibleCode(State& state, int64_t corpId, int64_t userId, int64_t code, std::string* error)
{
    // isMember is also false for a dissolved corp and for a membership that is not active, so
    // those are refused with the same message.
    if (!state.isMember(corpId, userId))
        return fail(error, "not a member of that corp");
    if (!state.db->exec("UPDATE dept_members SET visible_code = ?3 WHERE corp_id = ?1 AND "
                        "user_id = ?2",
            { corpId, userId, code }))
        return fail(error, state.db->lastError());
    // dept_members has no change time of its own, so the change is recorded by giving the
    // membership row a new stamp.
    state.touchMember(corpId, userId);
    return true;
}

}  // namespace platformserver::internal
