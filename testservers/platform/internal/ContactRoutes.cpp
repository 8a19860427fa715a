// Department and contact routes of the stand-in. The corp contact download has three forms:
// whole (no stamp), changes since an If-Modified-Since stamp (304 when nothing changed), and
// the fast form, the same JSON gzip-compressed with the answer header "compress: true".
// Stamps are decimal milliseconds; a changes answer lists the changed people (removed ones
// with action_type 2) and always every current department. A control call can have the next
// answers cut in half, as a dropped connection would leave them.
#include "testservers/platform/internal/State.h"

#include <map>
#include <set>

namespace platformserver::internal {
namespace {

// Tells contactList what to list. Without since it returns the active members only; with it,
// everyone whose row changed after the stamp, removed people included.
struct ContactQuery {
    int64_t corpId = 0;
    std::optional<int64_t> since;  // changes since this stamp; whole list when absent
};

// Takes the newest change among active or removed members and all departments. The member
// condition matches the one contactList uses for changes, so an unmoved stamp means that query has
// nobody new to list.
int64_t corpStamp(State& state, int64_t corpId)
{
    // Applications and refusals change no contact, so they leave the stamp alone.
    auto row = state.db->one("SELECT MAX(x) AS stamp FROM (SELECT MAX(modified) AS x FROM members "
                             "WHERE corp_id = ?1 AND (state = 1 OR action_type = 2) UNION ALL "
                             "SELECT MAX(modified) FROM depts WHERE corp_id = ?1)",
        { corpId });
    return row ? row->i("stamp") : 0;
}

// Reads If-Modified-Since: absent, empty or "0" asks for everything.
std::optional<std::optional<int64_t>> readSince(const Request& r)
{
    const std::string* text = r.header("if-modified-since");
    // The two optionals answer different questions. Here the outer one is filled and the inner one
    // empty, meaning the whole list; the bare nullopt below means parseId refused the text, which
    // corpContacts turns into a 400.
    if (!text || text->empty() || *text == "0")
        return std::optional<int64_t>();
    auto v = parseId(*text);
    if (!v)
        return std::nullopt;
    return std::optional<int64_t>(*v);
}

// Builds one JTContacter per person, ordered by user_id, from the joined member and user rows.
// viewerCode matters only when withVisible is set, as it is for related corps.
wire::Json contactList(State& state, const ContactQuery& q, int64_t viewerCode, bool withVisible)
{
    // One query loads the whole corp's department rows, grouped here by user. The sort order
    // survives inside each vector, so element 0 is the person's leading department; firstCode
    // below and the position picked in deptPeople both rely on that.
    std::map<int64_t, std::vector<Row>> memberships;
    for (Row& d : state.db->query("SELECT * FROM dept_members WHERE corp_id = ?1 ORDER BY "
                                  "priority, dept_id",
             { q.corpId }))
        memberships[d.i("user_id")].push_back(std::move(d));
    auto c = state.corp(q.corpId);
    std::string corpName = c ? c->s("name") : std::string();
    std::string sql = "SELECT u.*, m.is_admin, m.state, m.action_type FROM members m JOIN users u "
                      "ON u.user_id = m.user_id WHERE m.corp_id = ?1 AND ";
    // The comparison is strict: with since 500, a row modified at 500 is skipped and one at 501 is
    // listed. The brackets keep the OR from escaping the stamp condition.
    sql += q.since ? "m.modified > ?2 AND (m.state = 1 OR m.action_type = 2)" : "m.state = 1";
    sql += " ORDER BY u.user_id";
    std::vector<Cell> binds { q.corpId };
    // ?2 occurs only in the changes form, so its value is bound under the same condition that
    // wrote it into the SQL.
    if (q.since)
        binds.emplace_back(*q.since);
    wire::Json users = wire::Json::array();
    for (const Row& u : state.db->query(sql, binds)) {
        int64_t userId = u.i("user_id");
        // State decides, not action_type: a removed person who has applied again still carries
        // action_type 2 but is in the applied state, and goes on being reported as removed until
        // activated.
        bool gone = u.i("state") != kStateActive;
        wire::Json depts = wire::Json::array();
        wire::Json orgs = wire::Json::array();
        // -1 stands for no department seen, which the visible flag below treats as unrestricted.
        int64_t firstCode = -1;
        if (!gone) {
            for (const Row& d : memberships[userId]) {
                wire::Json info = state.schema.object("JTContacterDeptInfo",
                    { { "belongDeptID", (long long)d.i("dept_id") },
                        { "priority", (long long)d.i("priority") },
                        { "corpID", (long long)q.corpId }, { "duty", d.s("duty") },
                        { "position", d.s("position") },
                        { "listPriority", (long long)d.i("list_priority") } });
                info.set("visible_by_code", (long long)d.i("visible_code"));
                info.set("position_code", 0);
                if (firstCode < 0)
                    firstCode = d.i("visible_code");
                depts.push(std::move(info));
                orgs.push(std::to_string(d.i("dept_id")));
            }
        }
        wire::Json o = state.schema.object("JTContacter",
            { { "contacterID", std::to_string(userId) }, { "isAdmin", u.i("is_admin") != 0 },
                { "actionType", (long long)(gone ? 2 : 1) },
                { "shortNum", (long long)u.i("short_num") },
                { "avatarUpdateTime", (long long)u.i("avatar_update_time") },
                { "email", u.s("email") }, { "name", u.s("name") }, { "phone", u.s("phone") },
                { "pinYin", u.s("pinyin") }, { "contacterDeptInfoArray", std::move(depts) },
                { "orgs", std::move(orgs) }, { "fixedPhone", u.s("fixed_phone") },
                { "alterPhone", u.s("alter_phone") }, { "corpName", corpName },
                { "signature", u.s("signature") } });
        // The related-corp payload model also reads these, by their own names.
        o.set("real_name", u.s("name"));
        o.set("user_state", (long long)u.i("state"));
        // The flag marks a person and does not drop them. For a viewer with code 2, people whose
        // leading department has code 2 or 3 are visible and those with code 1 are not; a person
        // without departments is visible.
        if (withVisible)
            o.set("visible", firstCode < 0 || firstCode >= viewerCode);
        users.push(std::move(o));
    }
    return users;
}

// Lists every department not marked deleted, each with its path. The depts route and the contact
// download both use it, whatever stamp the caller sent.
wire::Json deptList(State& state, int64_t corpId)
{
    auto rows = state.db->query("SELECT * FROM depts WHERE corp_id = ?1 AND deleted = 0 ORDER BY "
                                "priority, dept_id",
        { corpId });
    std::map<int64_t, int64_t> parents;
    for (const Row& d : rows)
        parents[d.i("dept_id")] = d.i("belong_dept_id");
    wire::Json depts = wire::Json::array();
    for (const Row& d : rows) {
        // "/root/…/dept": the ids from the root down; at most as deep as there are departments.
        std::string path;
        int64_t id = d.i("dept_id");
        // Climbs from the department to its root, putting each id in front: with 7 under 3 under 1
        // the path grows "/7", "/3/7", "/1/3/7". A parent that is not among the fetched rows is
        // still written, then ends the climb. The depth limit stops a loop of parents from running
        // forever.
        for (size_t depth = 0; id && depth <= parents.size(); ++depth) {
            path = "/" + std::to_string(id) + path;
            auto it = parents.find(id);
            id = it == parents.end() ? 0 : it->second;
        }
        wire::Json o = state.deptObject(d);
        o.set("path", path);
        depts.push(std::move(o));
    }
    return depts;
}

// Uses the same order as the memberships in contactList, so the viewer is rated by the leading
// department just as the listed people are. A viewer without departments gets 0.
int64_t viewerCode(State& state, int64_t corpId, int64_t userId)
{
    auto row = state.db->one("SELECT visible_code FROM dept_members WHERE corp_id = ?1 AND "
                             "user_id = ?2 ORDER BY priority, dept_id LIMIT 1",
        { corpId, userId });
    return row ? row->i("visible_code") : 0;
}

// corpId is the corp the viewer belongs to and supplies the viewer's code; listCorp is the one
// whose contacts are sent. They differ only for related corps.
Reply corpContacts(State& state, Request& r, int64_t corpId, int64_t listCorp, bool related)
{
    auto since = readSince(r);
    if (!since)
        return Reply::badRequest("If-Modified-Since must be a stamp this server gave");
    bool fast = false;
    if (const std::string* f = r.query("fast")) {
        if (*f != "true" && *f != "false")
            return Reply::badRequest("fast must be true or false");
        fast = *f == "true";
    }
    if (fast) {
        const std::string* accept = r.header("accept-encoding");
        if (!accept || accept->find("gzip") == std::string::npos)
            return Reply::badRequest("The fast download needs Accept-Encoding: gzip");
    }
    // The stamp is read before the lists. A change landing in between is then newer than the stamp
    // sent, so the next changes request lists it again instead of missing it.
    int64_t stamp = corpStamp(state, listCorp);
    // An equal stamp counts as unchanged: with stamp 900, a request with 900 gets the 304 and one
    // with 899 gets a list. Returning here also leaves a pending contactsFaults for an answer that
    // has a body.
    if (*since && stamp <= **since)
        return Reply::notModified(std::to_string(stamp));
    ContactQuery q { listCorp, *since };
    wire::Json body = wire::Json::object();
    body.set("users", contactList(state, q, viewerCode(state, corpId, r.userId), related));
    body.set("depts", deptList(state, listCorp));
    Reply reply;
    // A bare decimal number and not an HTTP date, because the client sends it back as
    // If-Modified-Since and readSince parses it as one.
    reply.headers.emplace_back("Last-Modified", std::to_string(stamp));
    if (fast) {
        reply.body = gzip(body.dump());
        reply.contentType = "application/octet-stream";
        reply.headers.emplace_back("compress", "true");
    } else {
        reply.body = body.dump();
    }
    // Runs last, so the headers still describe the full answer while the body is short: 1001 bytes
    // become 500. Each cut answer uses up one fault.
    if (state.contactsFaults > 0) {
        // Cut mid-stream: the gzip trailer or the JSON's closing brackets never arrive.
        --state.contactsFaults;
        reply.body.resize(reply.body.size() / 2);
    }
    return reply;
}

// "['user_id','name','phone']": single-quoted field names in brackets.
std::optional<std::set<std::string>> parseFieldList(const std::string* text)
{
    static const std::set<std::string> kAllowed { "user_id", "name", "phone", "pinyin", "email",
        "user_dept_info", "position", "signature", "short_num", "avatar_update_time" };
    // The length test comes first because front() and back() must not be called on an empty
    // string.
    if (!text || text->size() < 2 || text->front() != '[' || text->back() != ']')
        return std::nullopt;
    std::set<std::string> out;
    std::string inner = text->substr(1, text->size() - 2);
    size_t start = 0;
    while (start < inner.size()) {
        size_t end = inner.find(',', start);
        if (end == std::string::npos)
            end = inner.size();
        std::string item = inner.substr(start, end - start);
        // Three characters are the least possible: two quotes around one letter. A blank after a
        // comma fails here too, since the item then does not start with a quote.
        if (item.size() < 3 || item.front() != '\'' || item.back() != '\'')
            return std::nullopt;
        item = item.substr(1, item.size() - 2);
        if (!kAllowed.count(item))
            return std::nullopt;
        // The set drops repeated names and sorts them, so the order in the request has no effect
        // on the answer.
        out.insert(item);
        start = end + 1;
    }
    if (out.empty())
        return std::nullopt;
    return out;
}

// Serves two routes that differ only in the names of their path placeholder and query field. It
// builds the corp's whole list and keeps the department's people, reduced to the requested fields.
Reply deptPeople(State& state, Request& r, int64_t corpId, const std::string* fieldText)
{
    auto fields = parseFieldList(fieldText);
    if (!fields)
        return Reply::badRequest("fields must be a list like ['user_id','name']");
    int64_t deptId = r.params.count("dept") ? r.id("dept") : r.id("super");
    // The route checks membership of the corp in the path only, so the department has to be tied
    // to that same corp here.
    if (!state.db->one(
            "SELECT dept_id FROM depts WHERE dept_id = ?1 AND corp_id = ?2 AND deleted = 0",
            { deptId, corpId }))
        return Reply::notFound("部门不存在");
    // Holds direct members only; people of sub-departments are not gathered.
    std::set<int64_t> inDept;
    for (const Row& d : state.db->query("SELECT user_id FROM dept_members WHERE corp_id = ?1 AND "
                                        "dept_id = ?2",
             { corpId, deptId }))
        inDept.insert(d.i("user_id"));
    // The viewer code of 0 has no effect because the visible flag is off.
    wire::Json all = contactList(state, ContactQuery { corpId, std::nullopt }, 0, false);
    wire::Json out = wire::Json::array();
    for (const wire::Json& person : all.items()) {
        if (!inDept.count(person["user_id"].asInt()))
            continue;
        wire::Json picked = wire::Json::object();
        for (const std::string& f : *fields) {
            // position is no key of the person itself but sits inside the department entries, so
            // it is read from the first one. Everyone reaching this line has a row in
            // dept_members, hence at least one entry.
            if (f == "position")
                picked.set(f, person["user_dept_info"][0]["position"].asString());
            else if (const wire::Json* v = person.find(f))
                picked.set(f, *v);
        }
        out.push(std::move(picked));
    }
    return Reply::json(out);
}

}  // namespace

void registerContactRoutes(Router& router, State& state)
{
    // The handlers copy this pointer and run after this function has returned, so the State must
    // outlive the router.
    State* s = &state;
    router.add("GET", "corps/{corp}/depts", Auth::Required,
        memberOf(*s, "corp",
            [s](Request&, int64_t corpId) { return Reply::json(deptList(*s, corpId)); }));
    router.add("GET", "user/corps/{corp}/depts", Auth::Required,
        memberOf(*s, "corp", [s](Request& r, int64_t corpId) {
            wire::Json out = wire::Json::array();
            for (const Row& d : s->db->query("SELECT d.* FROM depts d JOIN dept_members m ON "
                                             "m.dept_id = d.dept_id WHERE m.corp_id = ?1 AND "
                                             "m.user_id = ?2 AND d.deleted = 0 ORDER BY d.dept_id",
                     { corpId, r.userId }))
                out.push(s->deptObject(d));
            return Reply::json(out);
        }));
    router.add("GET", "corps/{corp}/depts/{super}/sub_depts", Auth::Required,
        memberOf(*s, "corp", [s](Request& r, int64_t corpId) {
            int64_t super = r.id("super");
            // Tells an unknown department, answered with 404, from one without children, answered
            // with an empty list.
            if (!s->db->one("SELECT dept_id FROM depts WHERE dept_id = ?1 AND corp_id = ?2",
                    { super, corpId }))
                return Reply::notFound("部门不存在");
            wire::Json out = wire::Json::array();
            // Returns one level only; a client walks the tree by asking again for each child.
            for (const Row& d : s->db->query("SELECT * FROM depts WHERE corp_id = ?1 AND "
                                             "belong_dept_id = ?2 AND deleted = 0 ORDER BY "
                                             "priority, dept_id",
                     { corpId, super }))
                out.push(s->deptObject(d));
            return Reply::json(out);
        }));
    router.add("GET", "corps/{corp}/depts/{dept}/contact", Auth::Required,
        memberOf(*s, "corp", [s](Request& r, int64_t corpId) {
            return deptPeople(*s, r, corpId, r.query("user_fields"));
        }));
    router.add("GET", "corps/{corp}/depts/{super}/users", Auth::Required,
        memberOf(*s, "corp", [s](Request& r, int64_t corpId) {
            return deptPeople(*s, r, corpId, r.query("fields"));
        }));
    router.add("GET", "corps/{corp}/contact", Auth::Required,
        memberOf(*s, "corp", [s](Request& r, int64_t corpId) {
            return corpContacts(*s, r, corpId, corpId, false);
        }));
    router.add("GET", "corps/{corp}/{relcorp}/contact", Auth::Required,
        memberOf(*s, "corp", [s](Request& r, int64_t corpId) {
            int64_t related = r.id("relcorp");
            // The relation is looked up in one direction, from the viewer's corp to the other. A
            // row the other way round does not grant access.
            if (!s->db->one("SELECT corp_id FROM relations WHERE corp_id = ?1 AND "
                            "related_corp_id = ?2",
                    { corpId, related })
                || !s->corp(related))
                return Reply::forbidden("不是关联企业");
            // The mere presence of the field is refused, so fast=false fails here as well.
            if (r.query("fast"))
                return Reply::badRequest("No fast form for related corps");
            return corpContacts(*s, r, corpId, related, true);
        }));
}

}  // namespace platformserver::internal
