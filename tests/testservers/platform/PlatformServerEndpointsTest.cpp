// The endpoint families of the stand-in platform server with their state: access rights,
// corp membership, contact downloads (whole, changes, gzip fast form, 304), tasks and
// statuses, conferences, cards, groups, urgent letters, credits, invitations, cloud files,
// registration and profile changes, and the generated large corp.
#include "tests/testservers/platform/ServerFixture.h"

#include "tools/wire/WireSchema.h"

#include <zlib.h>

#include <functional>
#include <map>
#include <set>

namespace platformserver::test {
namespace {

// Unpacks a gzip or zlib body. Every failure gives an empty string, a truncated stream included,
// so callers read empty as damaged data.
std::string gunzip(const std::string& data)
{
    z_stream zs {};
    // 15 asks for the largest window, and adding 32 makes zlib recognise a gzip or zlib header by
    // itself.
    if (inflateInit2(&zs, 15 + 32) != Z_OK)
        return {};
    // zlib's input pointer is not const by default; inflate reads through it without writing, so
    // the cast leaves data unchanged.
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = uInt(data.size());
    std::string out;
    char buf[65536];
    int rc;
    do {
        // The same 64 KB buffer is offered afresh on each turn, and the part that was filled is
        // appended. A larger body just takes more turns.
        zs.next_out = reinterpret_cast<Bytef*>(buf);
        zs.avail_out = sizeof buf;
        rc = inflate(&zs, Z_NO_FLUSH);
        out.append(buf, sizeof buf - zs.avail_out);
    } while (rc == Z_OK);
    inflateEnd(&zs);
    // The loop also stops on errors and when the input runs out early; the output counts as valid
    // just when the end of the stream was reached.
    return rc == Z_STREAM_END ? out : std::string();
}

// Collects one id field of a list for comparison. Ids may come as strings or as numbers, and both
// end up as text. A set drops order and duplicates, so tests that care about the count check the
// size as well.
std::set<std::string> ids(const Json& list, const char* key = "user_id")
{
    std::set<std::string> out;
    for (const Json& item : list.items())
        out.insert(item[key].isString() ? item[key].asString() : std::to_string(item[key].asInt()));
    return out;
}

// Access rights ----

struct RightsCase {
    const char* name;
    const char* who;  // zhang (admin 1001), li (member 1001), liu (admin 1002), chen, zhao
    // GET, DELETE and PUT are told apart by this text; any other value is sent as a POST.
    std::string method;
    std::string path;
    // Sent with PUT and POST. GET and DELETE cases leave it empty and put their parameters into
    // the path.
    httplib::Params form;
    int status;
};

// Runs one request as one person for each RightsCase and checks the status the server answers
// with.
class AccessRightsTest : public ServerTest, public testing::WithParamInterface<RightsCase> {
protected:
    ApiClient client(const std::string& who)
    {
        if (who == "zhang")
            return zhang();
        if (who == "li")
            return li();
        if (who == "liu")
            return liu();
        if (who == "chen")
            return chen();
        // Any other name ends up here, so a new person in the table needs a branch of his own
        // above.
        return zhao();
    }
};

TEST_P(AccessRightsTest, EnforcesMembershipAdminAndOwnership)
{
    const RightsCase& c = GetParam();
    ApiClient api = client(c.who);
    Answer a = c.method == "GET" ? api.get(c.path)
        : c.method == "DELETE"   ? api.del(c.path)
        : c.method == "PUT"      ? api.put(c.path, c.form)
                                 : api.post(c.path, c.form);
    EXPECT_EQ(a.status, c.status) << a.body;
    // A refusal has to name its reason as well. 404 answers are not looked into, since these cases
    // fix just their status.
    if (a.status == 403) {
        EXPECT_EQ(a.json()["error"].asString(), "access_denied");
    }
}

// The table pairs each allowed call with a refused one where it can. Someone outside a corp gets
// 403, and so does an applicant who has not been approved yet; an unknown corp gets 404. A task
// one has no part in is answered with 404, as if it did not exist. A corp does not count as
// related to itself, so 1001/1001 is refused. gtest builds a fresh fixture object for each case.
INSTANTIATE_TEST_SUITE_P(, AccessRightsTest,
    testing::Values(
        RightsCase { "MemberReadsContacts", "li", "GET", "corps/1001/contact", {}, 200 },
        RightsCase { "OutsiderReadsContacts", "chen", "GET", "corps/1001/contact", {}, 403 },
        RightsCase { "ApplicantReadsContacts", "liu", "GET", "corps/1001/depts", {}, 403 },
        RightsCase {
            "AdminRenamesCorp", "zhang", "PUT", "corps/1001", { { "corp_name", "橙子" } }, 200 },
        RightsCase {
            "MemberRenamesCorp", "li", "PUT", "corps/1001", { { "corp_name", "橙子" } }, 403 },
        RightsCase { "MemberDissolvesCorp", "li", "DELETE", "corps/1001", {}, 403 },
        RightsCase { "MemberApproves", "li", "POST", "corps/1001/users",
            { { "users", R"([{"user_id":10004}])" }, { "action", "approve" } }, 403 },
        RightsCase { "AdminApproves", "zhang", "POST", "corps/1001/users",
            { { "users", R"([{"user_id":10004}])" }, { "action", "approve" } }, 200 },
        RightsCase {
            "MemberListsApplicants", "li", "GET", "corps/1001/users?user_state=12", {}, 403 },
        RightsCase { "MemberListsMembers", "li", "GET", "corps/1001/users?user_state=1", {}, 200 },
        RightsCase { "MemberRemovesMember", "li", "DELETE", "corps/1001/users/10003", {}, 403 },
        RightsCase { "AdminRemovesMember", "zhang", "DELETE", "corps/1001/users/10003", {}, 200 },
        RightsCase { "MemberRenamesMember", "li", "PUT", "users",
            { { "users", R"([{"user_id":10003,"name":"王小强"}])" } }, 403 },
        RightsCase { "ApplyingForSomeoneElse", "zhao", "POST", "corps/1001/users",
            { { "users", R"([{"user_id":10005}])" }, { "action", "apply" } }, 403 },
        RightsCase { "OthersCards", "zhang", "GET", "bizCard/10002/all", {}, 403 },
        RightsCase { "OwnCards", "li", "GET", "bizCard/10002/all", {}, 200 },
        RightsCase { "OthersSignIn", "zhang", "POST", "activity/10002/signin", {}, 403 },
        RightsCase { "OthersInvitations", "zhang", "GET", "invite/10002/invited", {}, 403 },
        RightsCase { "TaskOfOthers", "zhang", "GET", "tasks/4002", {}, 404 },
        RightsCase { "TaskLeftByAMember", "li", "DELETE", "tasks/4001", {}, 200 },
        RightsCase { "TaskDeletedByAnOutsider", "chen", "DELETE", "tasks/4001", {}, 404 },
        RightsCase { "TaskDeletedByCreator", "zhang", "DELETE", "tasks/4001", {}, 200 },
        RightsCase { "OtherCorpsMarquee", "li", "GET", "marquee/1002", {}, 403 },
        RightsCase { "RelatedCorpOfAnOutsider", "chen", "GET", "corps/1001/1002/contact", {}, 403 },
        RightsCase { "RelatedCorpOfAMember", "zhang", "GET", "corps/1001/1002/contact", {}, 200 },
        RightsCase { "UnrelatedCorp", "zhang", "GET", "corps/1001/1001/contact", {}, 403 },
        RightsCase {
            "OthersConferenceList", "zhang", "GET", "teleconfs/list/13800000002", {}, 403 },
        RightsCase { "OthersFeedback", "zhang", "GET", "users/10002/feedback", {}, 403 },
        RightsCase { "OtherCorpsFiles", "chen", "GET", "corps/1001/files", {}, 403 },
        RightsCase { "EnterCorpOfOthers", "zhao", "POST", "user/login_corp",
            { { "corp_id", "1001" } }, 403 },
        RightsCase { "UnknownCorp", "zhang", "GET", "corps/424242", {}, 404 }),
    [](const auto& info) { return std::string(info.param.name); });

// Every route that names a corp answers alike: 403 to someone outside it, 404 when it does not
// exist, whether the corp is named in the path, a form field or the query.
// The web view asks for these pages like a browser: no token, no app headers.
TEST_F(ServerTest, TheWebSitesPagesAreServedInChinese)
{
    httplib::Client browser("127.0.0.1", server_->port());
    struct Case {
        const char* path;
        const char* title;
    };
    for (const Case& c :
        { Case { "/zoz_uz/QA/index.html", "常见问题" }, Case { "/mobile/index.html", "掌上营业厅" },
            Case { "/webapp/QA/index.html", "随心议相关问题" },
            Case { "/webapp/UserPrivacy/index.html", "隐私政策" } }) {
        SCOPED_TRACE(c.path);
        auto page = browser.Get(c.path);
        // The result is false when no answer came at all; the assertion has to precede the
        // dereferences below.
        ASSERT_TRUE(page);
        EXPECT_EQ(page->status, 200);
        EXPECT_EQ(page->get_header_value("Content-Type"), "text/html;charset=UTF-8");
        EXPECT_NE(page->body.find(std::string("<title>") + c.title + "</title>"), std::string::npos)
            << page->body;
    }
    auto missing = browser.Get("/mobile/other.html");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
    // The pages answer GET alone: a POST to an existing page is reported as not found.
    auto posted = browser.Post("/mobile/index.html", "", "text/plain");
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->status, 404);
}

// Sends the same routes as a member of another corp, once naming a corp that exists and once
// naming one that does not, and expects the refusal to depend on the corp alone.
TEST_F(ServerTest, CorpRoutesRefuseOutsidersAndUnknownCorpsAlike)
{
    struct Route {
        const char* method;
        const char* path;  // CORP stands for the corp id
        const char* field;  // the form or query field naming the corp, when not in the path
    };
    // Many entries carry no valid parameters, such as path=a or a letter without a form. They
    // still expect 403 or 404, so the corp has to be checked before the other input; checking
    // fields first would give 400.
    const Route routes[] = { { "GET", "corps/CORP/users?user_state=1", nullptr },
        { "DELETE", "user/corps/CORP", nullptr }, { "GET", "corps/CORP/relate", nullptr },
        { "GET", "corps/CORP", nullptr }, { "POST", "user/login_corp", "corp_id" },
        { "GET", "users/avatars", "corp_id" }, { "GET", "corps/CORP/depts", nullptr },
        { "GET", "user/corps/CORP/depts", nullptr },
        { "GET", "corps/CORP/depts/2001/sub_depts", nullptr },
        { "GET", "corps/CORP/depts/2001/contact", nullptr },
        { "GET", "corps/CORP/depts/2001/users", nullptr }, { "GET", "corps/CORP/contact", nullptr },
        { "GET", "corps/CORP/1001/contact", nullptr }, { "GET", "corps/CORP/files", nullptr },
        { "GET", "corps/CORP/preview_files?path=a&type=1", nullptr },
        { "GET", "corps/CORP/files/3002?version=1", nullptr }, { "GET", "marquee/CORP", nullptr },
        { "GET", "invite/CORP/10002/users_allow", nullptr },
        { "POST", "invite/CORP/10002/invite_users", nullptr },
        { "POST", "corps/CORP/msgs/jimao", nullptr } };
    ApiClient api = li();  // a member of 1001 only
    for (const Route& route : routes) {
        // 1002 exists but li() is no member of it, hence 403; 424242 does not exist, hence 404.
        for (const auto& [corp, status] : { std::pair { "1002", 403 }, { "424242", 404 } }) {
            std::string path = route.path;
            // Routes that name the corp in a field contain no CORP, and their path stays as it is.
            if (size_t at = path.find("CORP"); at != std::string::npos)
                path.replace(at, 4, corp);
            SCOPED_TRACE(std::string(route.method) + " " + path + " corp " + corp);
            std::string method = route.method;
            // A named field goes into the query of a GET and into the form of a POST. The table
            // has no DELETE with a field, so that branch sends the path alone.
            Answer a;
            if (method == "GET")
                a = api.get(route.field ? path + "?" + route.field + "=" + corp : path);
            else if (method == "DELETE")
                a = api.del(path);
            else if (route.field)
                a = api.post(path, { { route.field, corp } });
            else
                a = api.post(path);
            EXPECT_EQ(a.status, status) << a.body;
            // The body's error code has to match the status, so both ways of refusing are checked
            // in full.
            EXPECT_EQ(a.json()["error"].asString(), status == 403 ? "access_denied" : "not_found");
        }
    }
}

// Corps and membership ----

TEST_F(ServerTest, JoinApproveAndRemoveShowInTheContactChanges)
{
    ApiClient admin = zhang();
    ApiClient newcomer = zhao();
    Answer whole = admin.get("corps/1001/contact?fast=false");
    // The stamp of the whole download is the base for the later calls, which ask for what changed
    // since then.
    std::string stamp = whole.header("Last-Modified");
    ASSERT_FALSE(stamp.empty());
    EXPECT_EQ(ids(whole.json()["users"]), (std::set<std::string> { "10001", "10002", "10003" }));

    Answer joined = newcomer.post("user/corps/1001");
    ASSERT_EQ(joined.status, 200) << joined.body;
    // State 12 is an application that waits for an answer; state 1 is a member and state 14
    // someone who was denied.
    EXPECT_EQ(joined.json()["user_state"].asInt(), 12);
    // User 10004 has applied in the seed data already, so the new applicant is the second one.
    EXPECT_EQ(ids(admin.get("corps/1001/users?user_state=12").json()),
        (std::set<std::string> { "10004", "10006" }));
    // An application alone changes no contact.
    EXPECT_EQ(
        admin.get("corps/1001/contact?fast=false", { { "If-Modified-Since", stamp } }).status, 304);

    ASSERT_EQ(admin
                  .post("corps/1001/users",
                      { { "users", R"([{"user_id":10006}])" }, { "action", "approve" } })
                  .status,
        200);
    // The denial takes place between the two downloads as well. Since 10004 was no contact before,
    // it must not show up in the changes checked next.
    ASSERT_EQ(admin
                  .post("corps/1001/users",
                      { { "users", R"([{"user_id":10004}])" }, { "action", "deny" } })
                  .status,
        200);
    Answer changes = admin.get("corps/1001/contact?fast=false", { { "If-Modified-Since", stamp } });
    ASSERT_EQ(changes.status, 200);
    Json users = changes.json()["users"];
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0]["user_id"].asString(), "10006");
    // Action 1 marks an entry that was added or changed, and 2 one that is gone. The approved user
    // is placed in department 2001 without the request naming one.
    EXPECT_EQ(users[0]["action_type"].asInt(), 1);
    EXPECT_EQ(users[0]["user_dept_info"][0]["belong_dept_id"].asInt(), 2001);
    // Changes carry every current department, not only the changed ones.
    EXPECT_EQ(changes.json()["depts"].size(), 4u);
    EXPECT_EQ(admin.get("corps/1001/users?user_state=14").json().size(), 1u);

    // Approving twice is refused: the application is gone.
    EXPECT_EQ(admin
                  .post("corps/1001/users",
                      { { "users", R"([{"user_id":10006}])" }, { "action", "approve" } })
                  .json()["error"]
                  .asString(),
        "not_applied");

    // Moving on to the stamp of the last answer leaves the approval out of the next one, so the
    // removal has to be its one entry.
    std::string stamp2 = changes.header("Last-Modified");
    ASSERT_EQ(admin.del("corps/1001/users/10006").status, 200);
    Answer removal
        = admin.get("corps/1001/contact?fast=false", { { "If-Modified-Since", stamp2 } });
    ASSERT_EQ(removal.json()["users"].size(), 1u);
    EXPECT_EQ(removal.json()["users"][0]["action_type"].asInt(), 2);
    // Removal takes the right to read at once, with the same access token still in use.
    EXPECT_EQ(newcomer.get("corps/1001/depts").status, 403);
}

// Follows a new corp from creation through entering it twice to its dissolution, with a user who
// belongs to no corp at first.
TEST_F(ServerTest, CreatedCorpMakesItsCreatorAdminOfItsRootDepartment)
{
    ApiClient api = zhao();
    Answer created = api.post("user/corps", { { "corp_name", "新企业" }, { "code", "A1" } });
    ASSERT_EQ(created.status, 200) << created.body;
    Json corp = created.json();
    EXPECT_EQ(corp["corp_name"].asString(), "新企业");
    std::string corpId = corp["corp_id"].asString();
    ASSERT_FALSE(corpId.empty());
    EXPECT_EQ(api.get("user/corps").json().size(), 1u);

    Answer entered = api.post("user/login_corp", { { "corp_id", corpId } });
    ASSERT_EQ(entered.status, 200);
    EXPECT_EQ(entered.json()["corp_name"].asString(), "新企业");
    // The answer names the corp entered before this one. The first time there is none, so it is
    // -1; entering the same corp again then names that corp.
    EXPECT_EQ(entered.json()["lastLoginCorp"].asString(), "-1") << "his first corp entered";
    EXPECT_EQ(
        api.post("user/login_corp", { { "corp_id", corpId } }).json()["lastLoginCorp"].asString(),
        corpId);
    // The switches have to come as one string, not as a nested object.
    EXPECT_TRUE(entered.json()["config"]["switches"].isString());
    // The user's own record follows the corp he has entered, so admin right and company name are
    // read after login_corp.
    Json me = api.get("user").json();
    EXPECT_TRUE(me["is_admin"].asBool());
    EXPECT_EQ(me["company"].asString(), "新企业");
    Json info = api.get("corps/" + corpId).json();
    EXPECT_EQ(info["admins"].size(), 1u);
    EXPECT_EQ(info["admins"][0].asString(), "10006");
    EXPECT_EQ(info["corp_name"].asString(), "新企业");

    // An empty invite code is a client fault: the app leaves the field out instead.
    EXPECT_EQ(api.post("user/corps", { { "corp_name", "x" }, { "code", "" } }).status, 400);
    // The name is required: an empty form is refused like an empty code.
    EXPECT_EQ(api.post("user/corps", {}).status, 400);
    // Dissolving the corp also has to take it out of its creator's list.
    ASSERT_EQ(api.del("corps/" + corpId).status, 200);
    EXPECT_EQ(api.get("user/corps").json().size(), 0u);
}

TEST_F(ServerTest, InviteByNameAndPhoneCreatesTheMember)
{
    ApiClient admin = zhang();
    // The list is sent with line breaks and spaces, which shows that the server parses it as JSON
    // and does not expect the compact form.
    Answer a = admin.post("corps/1001/users",
        { { "users", "[\n  {\n    \"name\" : \"孙丽\",\n    \"phone\" : \"13900000009\"\n  }\n]" },
            { "action", "invite" } });
    ASSERT_EQ(a.status, 200) << a.body;
    // State 1 straight away: someone invited by an admin is a member without a further approval,
    // so the three members become four.
    EXPECT_EQ(a.json()["users"][0]["user_state"].asInt(), 1);
    Json members = admin.get("corps/1001/users?user_state=1").json();
    EXPECT_EQ(members.size(), 4u);

    // A refused call changes nothing: no user appears, no one half-approved.
    EXPECT_EQ(li().post("corps/1002/users",
                      { { "users", R"([{"name":"周敏","phone":"13900000010"}])" },
                          { "action", "invite" } })
                  .status,
        403);
    // The refused call named an unknown phone; 404 shows that no user was created for it on the
    // way.
    EXPECT_EQ(admin.get("users?phone=13900000010").status, 404);
    // 10004 is waiting but 10003 is a member already. One bad entry refuses the whole list, so
    // 10004 must still be among the applicants afterwards.
    EXPECT_EQ(admin
                  .post("corps/1001/users",
                      { { "users", R"([{"user_id":10004},{"user_id":10003}])" },
                          { "action", "approve" } })
                  .status,
        400);
    EXPECT_EQ(admin.get("corps/1001/users?user_state=12").json().size(), 1u);

    struct Case {
        const char* name;
        std::string users;
        std::string action;
    };
    // An entry is either a user id or a name with a phone. An id together with a name, a name
    // alone, an empty list and an unknown action are all refused.
    for (const Case& c :
        { Case { "NotJson", "user_id=1", "invite" }, Case { "EmptyList", "[]", "invite" },
            Case { "IdWithName", R"([{"user_id":10003,"name":"x"}])", "invite" },
            Case { "NameWithoutPhone", R"([{"name":"x"}])", "invite" },
            Case { "UnknownAction", R"([{"user_id":10003}])", "promote" } }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            admin.post("corps/1001/users", { { "users", c.users }, { "action", c.action } }).status,
            400);
    }
}

TEST_F(ServerTest, AddressBookMatchCountsKnownPhonesPerCorp)
{
    ApiClient api = zhao();
    // Phones travel as bare numbers in brackets, separated by commas. Two of them belong to
    // members of 1001 and one to a member of the other corp; the last is known to no one and adds
    // nothing.
    Answer a = api.post("users/grouping",
        { { "phones", "[13800000002,13800000003,13800000005,13912345678]" },
            { "my_phone", "13800000006" } });
    ASSERT_EQ(a.status, 200) << a.body;
    Json corps = a.json();
    ASSERT_EQ(corps.size(), 2u);
    EXPECT_EQ(corps[0]["corp_id"].asString(), "1001");
    EXPECT_EQ(corps[0]["count"].asInt(), 2);
    EXPECT_EQ(corps[1]["count"].asInt(), 1);
    EXPECT_EQ(
        api.post("users/grouping", { { "phones", "[]" }, { "my_phone", "1" } }).json().size(), 0u);
    // A single number without brackets, a quoted number and a space after the comma are all
    // refused.
    for (const char* bad : { "13800000002", "[\"13800000002\"]", "[13800000002, 13800000003]" }) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(
            api.post("users/grouping", { { "phones", bad }, { "my_phone", "13800000006" } }).status,
            400);
    }
}

// Contacts ----

TEST_F(ServerTest, FastContactDownloadIsGzipWithLastModifiedAnd304)
{
    ApiClient api = li();
    // The fast form is refused unless the request accepts gzip; another test sends it without that
    // header and gets 400.
    httplib::Headers fast { { "Content-Type", "application/octet-stream" },
        { "Accept-Encoding", "gzip" }, { "Content-Encoding", "gzip" } };
    Answer whole = api.get("corps/1001/contact?fast=true", fast);
    ASSERT_EQ(whole.status, 200) << whole.body;
    // The packed body is announced by the "compress" header and not by Content-Encoding, so an
    // HTTP library leaves it as it is and the receiver has to unpack it.
    EXPECT_EQ(whole.header("compress"), "true");
    EXPECT_EQ(whole.header("Content-Encoding"), "");
    std::string json = gunzip(whole.body);
    ASSERT_FALSE(json.empty());
    // A body that is no JSON becomes an empty value, so the size checks below fail instead of
    // reading a missing result.
    Json body = Json::parse(json).value_or(Json());
    EXPECT_EQ(body["users"].size(), 3u);
    EXPECT_EQ(body["depts"].size(), 4u);
    Json lina = body["users"][1];
    EXPECT_EQ(lina["user_id"].asString(), "10002");
    EXPECT_EQ(lina["user_dept_info"][0]["visible_by_code"].asInt(), 3);
    EXPECT_EQ(lina["orgs"].size(), 2u);

    std::string stamp = whole.header("Last-Modified");
    // The same request plus the stamp. An unchanged list gives 304 without a body and repeats the
    // same stamp, so the client can keep using it.
    httplib::Headers since = fast;
    since.emplace("If-Modified-Since", stamp);
    Answer unchanged = api.get("corps/1001/contact?fast=true", since);
    EXPECT_EQ(unchanged.status, 304);
    EXPECT_EQ(unchanged.body, "");
    EXPECT_EQ(unchanged.header("Last-Modified"), stamp);

    // Another member changes his signature, which has to count as a change of his contact entry.
    ApiClient other = as("13800000003", "wangqiang-pass3");
    ASSERT_EQ(other.post("user/signature", { { "signature", "新的签名" } }).status, 200);
    // The stamp came from the fast form and is used here with the plain one: both share one time
    // line.
    Answer changed = api.get("corps/1001/contact?fast=false", { { "If-Modified-Since", stamp } });
    ASSERT_EQ(changed.status, 200);
    EXPECT_EQ(changed.header("compress"), "");
    Json users = changed.json()["users"];
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0]["signature"].asString(), "新的签名");
    // Compared as numbers, since comparing the texts would go wrong once their lengths differ.
    EXPECT_GT(std::stoll(changed.header("Last-Modified")), std::stoll(stamp));
    // "0" asks for everything again.
    EXPECT_EQ(api.get("corps/1001/contact?fast=false", { { "If-Modified-Since", "0" } })
                  .json()["users"]
                  .size(),
        3u);
}

TEST_F(ServerTest, ContactDownloadRefusesMalformedRequests)
{
    ApiClient api = li();
    struct Case {
        const char* name;
        std::string path;
        httplib::Headers headers;
    };
    // The fast flag takes true or false and nothing else, and an HTTP date is refused as a stamp.
    // The department query needs a user_fields list with quoted names, and naming a field it does
    // not offer, here 'password', is an error instead of being ignored.
    for (const Case& c : { Case { "FastNeitherTrueNorFalse", "corps/1001/contact?fast=yes", {} },
             Case { "FastWithoutGzip", "corps/1001/contact?fast=true", {} },
             Case { "StampNotOurs", "corps/1001/contact?fast=false",
                 { { "If-Modified-Since", "Tue, 1 Dec" } } },
             Case { "DeptFieldsWithoutQuotes",
                 "corps/1001/depts/2002/contact?user_fields=[user_id]", {} },
             Case { "DeptFieldsUnknown",
                 "corps/1001/depts/2002/contact?user_fields=%5B%27password%27%5D", {} },
             Case { "DeptFieldsMissing", "corps/1001/depts/2002/contact", {} } }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(api.get(c.path, c.headers).status, 400);
    }
}

TEST_F(ServerTest, DepartmentQueriesAnswerTheTree)
{
    ApiClient api = li();
    // Lists the direct children of a department; 2004, which also belongs to the corp, is not
    // among them.
    EXPECT_EQ(ids(api.get("corps/1001/depts/2001/sub_depts").json(), "dept_id"),
        (std::set<std::string> { "2002", "2003" }));
    // The same corp under user/ gives the caller's own departments, not the whole tree.
    EXPECT_EQ(ids(api.get("user/corps/1001/depts").json(), "dept_id"),
        (std::set<std::string> { "2002", "2004" }));
    // The encoded part reads ['user_id','name','phone'], with single quotes. The entry must hold
    // exactly these three keys, which the size check shows.
    Json people = api.get("corps/1001/depts/2002/"
                          "contact?user_fields=%5B%27user_id%27%2C%27name%27%2C%27phone%27%5D")
                      .json();
    ASSERT_EQ(people.size(), 1u);
    EXPECT_EQ(people[0].size(), 3u);
    EXPECT_EQ(people[0]["name"].asString(), "李娜");
    Json withPosition
        = api.get("corps/1001/depts/2003/users?fields=%5B%27user_id%27%2C%27position%27%5D").json();
    EXPECT_EQ(withPosition[0]["position"].asString(), "市场经理");
    // 2101 is a department of corp 1002. Asked for under 1001 it is unknown, even though it exists
    // elsewhere.
    EXPECT_EQ(api.get("corps/1001/depts/2101/sub_depts").status, 404);
}

// Reads the contacts of corp 1002 through its relation to 1001, which adds a visible flag to each
// person and a path to each department.
TEST_F(ServerTest, RelatedCorpContactsCarryVisibility)
{
    ApiClient api = zhang();
    Answer a = api.get("corps/1001/1002/contact");
    ASSERT_EQ(a.status, 200);
    Json users = a.json()["users"];
    ASSERT_EQ(users.size(), 3u);
    // Zhang's own code in 1001 is 5: people whose code is 5 or more are visible to him.
    std::map<std::string, bool> visible;
    // The flag has to be a real boolean on every entry. Collecting the flags by user id makes the
    // comparison independent of the order of the list.
    for (const Json& u : users.items()) {
        ASSERT_TRUE(u["visible"].isBool());
        visible[u["user_id"].asString()] = u["visible"].asBool();
    }
    EXPECT_EQ(visible,
        (std::map<std::string, bool> {
            { "10001", false }, { "10004", true }, { "10005", false } }));
    // Departments carry their path from the root for the related corp's payload model.
    Json depts = a.json()["depts"];
    ASSERT_EQ(depts.size(), 2u);
    EXPECT_EQ(depts[1]["path"].asString(), "/2101/2102");
    // The related corp's list supports the same stamps as one's own.
    EXPECT_EQ(
        api.get("corps/1001/1002/contact", { { "If-Modified-Since", a.header("Last-Modified") } })
            .status,
        304);
}

TEST_F(ServerTest, VisibleCodeControlChangesTheMembersEntry)
{
    ApiClient api = li();
    Answer whole = api.get("corps/1001/contact?fast=false");
    ASSERT_EQ(whole.status, 200);
    std::string stamp = whole.header("Last-Modified");
    std::string error;
    // Setting the code has to touch the member's stamp too; otherwise clients holding an earlier
    // download would never learn of the new code.
    ASSERT_TRUE(server_->setVisibleCode(1001, 10003, 7, &error)) << error;
    Answer changed = api.get("corps/1001/contact?fast=false", { { "If-Modified-Since", stamp } });
    ASSERT_EQ(changed.status, 200);
    Json users = changed.json()["users"];
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0]["user_id"].asString(), "10003");
    EXPECT_EQ(users[0]["user_dept_info"][0]["visible_by_code"].asInt(), 7);
    // 10005 has no membership in 1001 at all, so there is no entry to set a code on.
    EXPECT_FALSE(server_->setVisibleCode(1001, 10005, 7, &error));
    EXPECT_FALSE(server_->setVisibleCode(1001, 10004, 7, &error));  // applied, not a member

    httplib::Client http("127.0.0.1", server_->port());
    httplib::Headers control { { "X-Control-Token", server_->controlToken() } };
    // The same control over HTTP. It needs the control token in its header and takes its values
    // from the query, with an empty body.
    EXPECT_EQ(toAnswer(http.Post("/_control/visible-code?corp_id=1001&user_id=10002&code=2",
                           control, "", "application/x-www-form-urlencoded"))
                  .status,
        200);
    // The member's own record (in the corp he entered last) carries the new code.
    EXPECT_EQ(api.get("user").json()["user_dept_info"][0]["visible_code"].asInt(), 2);
}

TEST_F(ServerTest, ContactsFaultCutsTheNextAnswersOnly)
{
    ApiClient api = li();
    httplib::Headers fast { { "Accept-Encoding", "gzip" } };
    // The intact answer is kept as the measure for the damaged ones.
    std::string full = api.get("corps/1001/contact?fast=true", fast).body;
    ASSERT_FALSE(gunzip(full).empty());
    // Arms the fault for two answers. The fast request uses up the first and the plain one the
    // second, so the third request gets the whole body again.
    server_->damageContactAnswers(2);
    Answer cut = api.get("corps/1001/contact?fast=true", fast);
    // The cut answer still says 200: a client can notice the damage only by failing to unpack or
    // parse the body.
    EXPECT_EQ(cut.status, 200);
    EXPECT_EQ(cut.body.size(), full.size() / 2);
    Answer cutPlain = api.get("corps/1001/contact?fast=false");
    // Half of a JSON text does not parse, so the plain form shows the damage as well.
    EXPECT_FALSE(Json::parse(cutPlain.body).has_value());
    EXPECT_EQ(api.get("corps/1001/contact?fast=true", fast).body, full);

    httplib::Client http("127.0.0.1", server_->port());
    httplib::Headers control { { "X-Control-Token", server_->controlToken() } };
    EXPECT_EQ(toAnswer(http.Post("/_control/contacts-fault?count=1", control, "",
                           "application/x-www-form-urlencoded"))
                  .status,
        200);
    // The fault armed over HTTP cuts the answer to half in the same way.
    EXPECT_EQ(api.get("corps/1001/contact?fast=true", fast).body.size(), full.size() / 2);
}

// Tasks and statuses ----

TEST_F(ServerTest, TaskListIsIncrementalWithMillisecondStamps)
{
    ApiClient api = li();
    EXPECT_EQ(api.get("user/tasks").status, 400);  // the app always sends a stamp
    Answer all = api.get("user/tasks", { { "If-Modified-Since", "0" } });
    ASSERT_EQ(all.status, 200);
    // The first download brings both of the user's tasks, 4001 shared with others and 4002, which
    // the admin cannot open.
    EXPECT_EQ(ids(all.json(), "task_id"), (std::set<std::string> { "4001", "4002" }));
    std::string stamp = all.header("Last-Modified");
    // The stamp is a plain decimal number and not an HTTP date; the client sends it back as it is.
    EXPECT_TRUE(std::all_of(stamp.begin(), stamp.end(), ::isdigit)) << stamp;
    EXPECT_EQ(all.json()[0]["latest_status"].size(), 2u);
    EXPECT_EQ(api.get("user/tasks", { { "If-Modified-Since", stamp } }).status, 304);

    Answer created
        = api.post("user/tasks", { { "name", "写周报" }, { "quote", "" }, { "quote_type", "0" } });
    ASSERT_EQ(created.status, 200) << created.body;
    std::string taskId = created.json()["task_id"].asString();
    EXPECT_EQ(created.json()["creator_id"].asString(), "10002");
    Answer changes = api.get("user/tasks", { { "If-Modified-Since", stamp } });
    ASSERT_EQ(changes.status, 200);
    // Just the new task comes back, because the two older ones have not changed since the stamp.
    EXPECT_EQ(ids(changes.json(), "task_id"), (std::set<std::string> { taskId }));

    // Adding Wang makes the task his; removing him shows it to him as deleted.
    ApiClient wang = as("13800000003", "wangqiang-pass3");
    // Each person has a view of his own, so the other member needs his own stamp from before he
    // was added.
    std::string wangStamp
        = wang.get("user/tasks", { { "If-Modified-Since", "0" } }).header("Last-Modified");
    // The member list is JSON with line breaks, as the app sends it. Two members result: the
    // creator and the one added.
    ASSERT_EQ(api.put("tasks/" + taskId, { { "members", "[\n  \"10003\"\n]" } }).status, 200);
    Answer added = wang.get("user/tasks", { { "If-Modified-Since", wangStamp } });
    ASSERT_EQ(added.json().size(), 1u);
    EXPECT_EQ(added.json()[0]["action_type"].asInt(), 1);
    EXPECT_EQ(added.json()[0]["members"].size(), 2u);
    // Naming a member again removes him; naming the creator changes nothing.
    ASSERT_EQ(api.put("tasks/" + taskId, { { "members", "[\"10002\", \"10003\"]" } }).status, 200);
    Answer removed
        = wang.get("user/tasks", { { "If-Modified-Since", added.header("Last-Modified") } });
    ASSERT_EQ(removed.json().size(), 1u);
    // The person removed gets the task once more with action 2, so his client can delete its copy.
    // Opening the task directly gives 404 from then on.
    EXPECT_EQ(removed.json()[0]["action_type"].asInt(), 2);
    EXPECT_EQ(wang.get("tasks/" + taskId).status, 404);
}

// Changes one field and checks that the others stay, then sends forms that must be refused whole.
TEST_F(ServerTest, TaskUpdateTakesOnlyTheFieldsSent)
{
    ApiClient api = zhang();
    Answer a = api.put("tasks/4001", { { "deadline", "1800000999000" } });
    ASSERT_EQ(a.status, 200) << a.body;
    EXPECT_EQ(a.json()["deadline"].asString(), "1800000999000");
    EXPECT_EQ(a.json()["name"].asString(), "季度总结");
    // The change is told in the discussion as a system entry.
    Json statuses = api.get("tasks/4001/statuses", { { "If-Modified-Since", "0" } }).json();
    // The system entry is the last in the list and has status_type "1".
    EXPECT_EQ(statuses[statuses.size() - 1]["status_type"].asString(), "1");

    struct Case {
        const char* name;
        httplib::Params form;
    };
    // An empty form is an error, not an update without effect. 10005 exists but belongs to another
    // corp, so he cannot become a member of this task.
    for (const Case& c : { Case { "Nothing", {} }, Case { "UnknownField", { { "owner", "1" } } },
             Case { "MemberOutsideTheCorp", { { "members", "[\"10005\"]" } } },
             Case { "MembersNotJson", { { "members", "10002" } } },
             Case { "DeadlineNotANumber", { { "deadline", "tomorrow" } } },
             Case { "EmptyName", { { "name", "" } } } }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(api.put("tasks/4001", c.form).status, 400);
    }
}

TEST_F(ServerTest, StatusesAreIdempotentPerPacketAndIncremental)
{
    ApiClient api = li();
    // An empty stamp asks for everything, as "0" does in the other tests.
    Answer all = api.get("tasks/4001/statuses", { { "If-Modified-Since", "" } });
    ASSERT_EQ(all.status, 200);
    EXPECT_EQ(all.json().size(), 2u);
    std::string stamp = all.header("Last-Modified");
    EXPECT_EQ(api.get("tasks/4001/statuses", { { "If-Modified-Since", stamp } }).status, 304);

    // The packet id is chosen by the sender and identifies the entry, so a client unsure whether
    // its post arrived can send it again.
    httplib::Params status { { "content_type", "text" }, { "content", "好的" },
        { "packet_id", "10002-taskStatus-text-abc" } };
    Answer first = api.post("tasks/4001/statuses", status);
    ASSERT_EQ(first.status, 200) << first.body;
    Answer repeat = api.post("tasks/4001/statuses", status);
    // The repeat answers with the id of the first entry, and the list of changes below holds one
    // entry, not two.
    EXPECT_EQ(repeat.json()["status_id"].asString(), first.json()["status_id"].asString());
    Answer changes = api.get("tasks/4001/statuses", { { "If-Modified-Since", stamp } });
    ASSERT_EQ(changes.json().size(), 1u);
    EXPECT_EQ(changes.json()[0]["packet_id"].asString(), "10002-taskStatus-text-abc");

    std::string statusId = first.json()["status_id"].asString();
    EXPECT_EQ(api.put("tasks/4001/statuses/" + statusId, { { "note", "备注" } })
                  .json()["note"]
                  .asString(),
        "备注");
    ApiClient creator = zhang();
    // Being the creator of the task gives no right over other people's entries; the author deletes
    // his own.
    EXPECT_EQ(creator.del("tasks/4001/statuses/" + statusId).status, 403);
    ASSERT_EQ(api.del("tasks/4001/statuses/" + statusId).status, 200);
    // A deleted entry is not just left out. It comes once with action 2, so clients that hold it
    // know to drop it.
    Json deleted = api.get("tasks/4001/statuses",
                          { { "If-Modified-Since", changes.header("Last-Modified") } })
                       .json();
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(deleted[0]["action_type"].asInt(), 2);

    // An unknown content type, an empty content and a missing packet id are each refused.
    for (const httplib::Params& bad : std::vector<httplib::Params> {
             { { "content_type", "video" }, { "content", "x" }, { "packet_id", "p" } },
             { { "content_type", "text" }, { "content", "" }, { "packet_id", "p" } },
             { { "content_type", "text" }, { "content", "x" } } })
        EXPECT_EQ(api.post("tasks/4001/statuses", bad).status, 400);
}

// Reading a task's entries moves the reader's last-read time, in milliseconds, to the
// creation time of the newest entry he was sent; it never moves back.
TEST_F(ServerTest, ReadingEntriesMovesTheLastReadTimeToTheNewestEntry)
{
    ApiClient api = zhang();
    // Reads the caller's own last-read time from a full task list. If the task is missing, the
    // text returned cannot equal any time, so the comparison fails with a clear message.
    auto lastRead = [&] {
        Json tasks = api.get("user/tasks", { { "If-Modified-Since", "0" } }).json();
        for (std::size_t i = 0; i < tasks.size(); ++i) {
            if (tasks[i]["task_id"].asString() == "4001")
                return tasks[i]["last_read_time"].asString();
        }
        return std::string("(none)");
    };
    // 0 means nothing has been read yet. Listing tasks does not count as reading their entries.
    EXPECT_EQ(lastRead(), "0");
    Answer all = api.get("tasks/4001/statuses", { { "If-Modified-Since", "0" } });
    ASSERT_EQ(all.status, 200);
    std::string newest;
    for (std::size_t i = 0; i < all.json().size(); ++i) {
        std::string created = all.json()[i]["create_time"].asString();
        // The times are decimal texts without leading zeros, so the longer one is the larger, and
        // texts of equal length compare digit by digit: "999" is less than "1000" though it sorts
        // after it.
        if (created.size() > newest.size() || (created.size() == newest.size() && created > newest))
            newest = created;
    }
    // Thirteen digits is a time in milliseconds; one in seconds would have ten. An empty list
    // would fail here too.
    ASSERT_EQ(newest.size(), 13u) << newest;
    EXPECT_EQ(lastRead(), newest);

    // An incremental download that sends only an older entry (his own, edited since) keeps the
    // time.
    std::string stamp = all.header("Last-Modified");
    std::string older = all.json()[0]["status_id"].asString();
    ASSERT_EQ(api.put("tasks/4001/statuses/" + older, { { "note", "n" } }).status, 200);
    ASSERT_EQ(api.get("tasks/4001/statuses", { { "If-Modified-Since", stamp } }).status, 200);
    // The entry sent last was created earlier than the newest one. Setting the time from each
    // answer without comparing would move it back.
    EXPECT_EQ(lastRead(), newest);
}

// Conferences, cards, groups, urgent letters ----

TEST_F(ServerTest, ConferenceFromBookingToHangUp)
{
    ApiClient host = zhang();
    // The host is not in his own list here, so the conference counts two members and he does not
    // appear among the online states.
    const std::string members = R"([{"name":"李娜","phone":"13800000002","email":"","sms":""},)"
                                R"({"name":"王强","phone":"13800000003","email":"","sms":""}])";
    Answer created = host.post("teleconfs",
        { { "members", members }, { "name", "周会" }, { "type", "0" }, { "length", "1800000" },
            { "start_time", "1800003600000" } });
    ASSERT_EQ(created.status, 200) << created.body;
    std::string confId = created.json()["conf_id"].asString();
    EXPECT_EQ(created.json()["creator"].asString(), "13800000001");
    EXPECT_EQ(created.json()["type"].asInt(), 0);

    ApiClient guest = li();
    // The list is kept by phone, and the guest reads the one for his own number; asking for
    // someone else's is refused.
    Json listed = guest.get("teleconfs/list/13800000002").json();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["status"].asInt(), 0);
    EXPECT_EQ(listed[0]["number"].asInt(), 2);
    EXPECT_EQ(listed[0]["start_time"].asInt(), 1800003600000);
    EXPECT_EQ(listed[0]["creator"].asString(), "13800000001");

    Answer token = host.post("teleconfs/signin/" + confId + "/13800000001");
    ASSERT_EQ(token.status, 200);
    std::string conferenceToken = token.json()["conferenceToken"].asString();
    ASSERT_FALSE(conferenceToken.empty());
    // Just the creator's phone may sign in for a token. A member's number is refused even when the
    // host himself sends it.
    EXPECT_EQ(host.post("teleconfs/signin/" + confId + "/13800000002").status, 403);
    // The conference was booked for an hour later, but the host's sign-in starts it at once, so
    // its status goes from 0 to 1.
    EXPECT_EQ(guest.get("teleconfs/list/13800000002").json()[0]["status"].asInt(), 1);

    // Both people are members already; adding them again dials them without listing them twice.
    ASSERT_EQ(host.post("teleconfs/" + confId + "/members",
                      { { "conference_token", conferenceToken }, { "members", members } })
                  .status,
        200);
    auto onlineState = [&] {
        std::map<std::string, std::string> state;
        Json online
            = host.get("teleconfs/online/" + confId + "?conference_token=" + conferenceToken)
                  .json();
        for (const Json& m : online["members"].items())
            state[m["phone"].asString()] = m["type"].asString();
        return state;
    };
    // Adding dials: nobody is in the call before he picks up.
    EXPECT_EQ(onlineState(),
        (std::map<std::string, std::string> {
            { "13800000002", "offline" }, { "13800000003", "offline" } }));
    ASSERT_TRUE(server_->conferencePickUp(std::stoll(confId), "13800000002"));
    ASSERT_TRUE(server_->conferencePickUp(std::stoll(confId), "13800000003"));
    // This phone belongs to no member, so the pick-up is refused and the states below show two
    // people, not three.
    EXPECT_FALSE(server_->conferencePickUp(std::stoll(confId), "13800000009"));
    EXPECT_EQ(onlineState(),
        (std::map<std::string, std::string> {
            { "13800000002", "online" }, { "13800000003", "online" } }));
    // A DELETE carries no form here, so the list stands percent-encoded in the query:
    // [{"name":"","phone":"13800000003"}]. The person is found by phone, and the name may be
    // empty.
    ASSERT_EQ(
        host.del("teleconfs/" + confId + "/members?conference_token=" + conferenceToken
                + "&members=%5B%7B%22name%22%3A%22%22%2C%22phone%22%3A%2213800000003%22%7D%5D")
            .status,
        200);
    EXPECT_EQ(onlineState()["13800000003"], "offline");
    EXPECT_EQ(guest.get("teleconfs/list/13800000002").json()[0]["online_number"].asInt(), 1);
    // A wrong token is refused even though the host himself is signed in and asks.
    EXPECT_EQ(host.get("teleconfs/online/" + confId + "?conference_token=wrong").status, 403);

    Json detail = guest.get("teleconfs/" + confId).json();
    EXPECT_EQ(detail["length"].asInt(), 1800000);
    EXPECT_EQ(detail["creator_name"].asString(), "张伟");
    // The detail answer calls a member's phone "number", while the online list calls it "phone".
    EXPECT_EQ(detail["members"][1]["number"].asString(), "13800000003");
    // A member may read the conference but not change it, and the answer is 404, not 403.
    EXPECT_EQ(guest.put("teleconfs/" + confId, { { "name", "改名" } }).status, 404);
    ASSERT_EQ(host.put("teleconfs/" + confId, { { "name", "改名" } }).status, 200);
    EXPECT_EQ(guest.get("teleconfs/" + confId).json()["name"].asString(), "改名");
    // Deleting the online state ends the call but keeps the record with status 2. The delete after
    // that removes it from everyone's list.
    ASSERT_EQ(
        host.del("teleconfs/online/" + confId + "?conference_token=" + conferenceToken).status,
        200);
    EXPECT_EQ(guest.get("teleconfs/list/13800000002").json()[0]["status"].asInt(), 2);
    ASSERT_EQ(host.del("teleconfs/" + confId).status, 200);
    EXPECT_EQ(guest.get("teleconfs/list/13800000002").json().size(), 0u);

    struct Case {
        const char* name;
        httplib::Params form;
    };
    // Members must be objects, so a plain list of phones is refused. Unknown fields are an error
    // and not ignored, and the length has to be a number.
    for (const Case& c :
        { Case { "MembersAsPhones", { { "name", "x" }, { "members", "[\"13800000002\"]" } } },
            Case { "MembersNotJson", { { "name", "x" }, { "members", "13800000002" } } },
            Case { "UnknownField", { { "name", "x" }, { "members", members }, { "week", "1" } } },
            Case { "LengthNotANumber",
                { { "name", "x" }, { "members", members }, { "length", "half" } } },
            Case { "NoName", { { "members", members } } } }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(host.post("teleconfs", c.form).status, 400);
    }
}

TEST_F(ServerTest, BusinessCardsFromUploadToDelete)
{
    ApiClient api = li();
    // The content only looks like the start of a picture, and the upload is still accepted; the
    // bytes are stored and served back unchanged.
    Answer upload = api.multipart(
        "bizCard/10002/upload", { { "file", "\xff\xd8JPEG", "bcard", "image/png" } });
    ASSERT_EQ(upload.status, 200) << upload.body;
    Json info = upload.json()["info"];
    // No QR code on the photo: every recognised field is there, and empty.
    for (const char* key : { "name", "phone", "fix_phone", "fax", "email", "duty", "dept",
             "corp_name", "corp_address", "official_site" }) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(info[key].isString());
        EXPECT_EQ(info[key].asString(), "");
    }
    std::string bigLink = info["img_big_link"].asString();
    httplib::Client files("127.0.0.1", server_->port());
    // The link begins with the server's base address, which ends in a slash. Cutting that off and
    // putting a slash in front gives the path to fetch without a sign-in.
    EXPECT_EQ(toAnswer(files.Get(("/" + bigLink.substr(server_->baseUrl().size())).c_str())).body,
        "\xff\xd8JPEG");
    // The file part has to be called "file"; under another name the upload counts as missing.
    EXPECT_EQ(
        api.multipart("bizCard/10002/upload", { { "photo", "x", "bcard", "image/png" } }).status,
        400);

    // The screens' request keys, "img_samll_link" spelled as they spell it.
    Answer confirmed = api.post("bizCard/10002/confirm",
        { { "name", "李娜" }, { "phone", "13800000002" }, { "corp", "橙子科技" },
            { "dept", "研发部" }, { "img_big_link", bigLink },
            { "img_samll_link", info["img_small_link"].asString() } });
    ASSERT_EQ(confirmed.status, 200) << confirmed.body;
    // A card is identified by its phone within the owner's collection, so a second one with the
    // same number is refused.
    EXPECT_EQ(api.post("bizCard/10002/confirm", { { "name", "李娜" }, { "phone", "13800000002" } })
                  .json()["error"]
                  .asString(),
        "card_exists");
    // The regular spelling is an unknown field to this route and gives 400, so the odd key above
    // has to stay as it is.
    EXPECT_EQ(api.post("bizCard/10002/confirm",
                     { { "name", "李娜" }, { "phone", "13900000002" }, { "img_small_link", "x" } })
                  .status,
        400);
    // The old phone finds the card and the new one replaces it. Fields that are not sent keep
    // their values, which the checks on company and department below show.
    ASSERT_EQ(api.put("bizCard/10002/update",
                     { { "old_phone", "13800000002" }, { "new_phone", "13900000002" },
                         { "duty", "组长" } })
                  .status,
        200);
    // The list uses other keys than the request: corp comes back as corpName, dept as department
    // and img_big_link as imgBigLink.
    Json cards = api.get("bizCard/10002/all").json()["bizCard"];
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0]["phone"].asString(), "13900000002");
    EXPECT_EQ(cards[0]["duty"].asString(), "组长");
    EXPECT_EQ(cards[0]["corpName"].asString(), "橙子科技");
    EXPECT_EQ(cards[0]["department"].asString(), "研发部");
    EXPECT_EQ(cards[0]["imgBigLink"].asString(), bigLink);
    EXPECT_FALSE(cards[0]["imgSmallLink"].asString().empty());
    // After the change the old number finds nothing, neither for an update nor for a delete.
    EXPECT_EQ(
        api.put("bizCard/10002/update", { { "old_phone", "13800000002" }, { "duty", "x" } }).status,
        404);
    EXPECT_EQ(api.del("bizCard/10002/delete?phone=13800000002").status, 404);
    ASSERT_EQ(api.del("bizCard/10002/delete?phone=13900000002").status, 200);
    EXPECT_EQ(api.get("bizCard/10002/all").json()["bizCard"].size(), 0u);
}

// Two groups are seeded. Registering one and deleting the first leaves two again, with the new one
// at the end; deleting the same group twice gives 404.
TEST_F(ServerTest, SavedGroupsFollowRegisterAndDelete)
{
    ApiClient api = zhang();
    Json groups = api.get("user/groups").json();
    EXPECT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].asString(), "g_1001_1");
    ASSERT_EQ(api.post("groups/g_1001_9").status, 200);
    ASSERT_EQ(api.del("groups/g_1001_1").status, 200);
    EXPECT_EQ(api.del("groups/g_1001_1").status, 404);
    Json after = api.get("user/groups").json();
    EXPECT_EQ(after.size(), 2u);
    EXPECT_EQ(after[1].asString(), "g_1001_9");
}

TEST_F(ServerTest, UrgentLettersHaveADailyLimit)
{
    // The limit is fixed when the server starts, so the fixture's server is replaced by one that
    // allows two letters a day.
    server_.reset();
    ServerOptions options;
    options.urgentLettersPerDay = 2;
    startServer(options);
    ApiClient api = zhang();
    httplib::Params letter { { "members", "[\"10002\"]" }, { "content", "{\"text\":\"速回\"}" },
        { "module", "chat" } };
    Answer first = api.post("corps/1001/msgs/jimao", letter);
    ASSERT_EQ(first.status, 200) << first.body;
    ASSERT_TRUE(first.json()["jid"].isNumber()) << "letter ids are numbers: " << first.body;
    ASSERT_TRUE(first.json()["create_time"].isNumber()) << first.body;
    // The id comes as a number and goes into the read path as text.
    std::string jid = std::to_string(first.json()["jid"].asInt());
    Answer second = api.post("corps/1001/msgs/jimao", letter);
    EXPECT_EQ(second.status, 200);
    // Ids are consecutive, and both letters carry the same content: repeating a letter sends a new
    // one, unlike a task entry with the same packet id.
    EXPECT_EQ(second.json()["jid"].asInt(), first.json()["jid"].asInt() + 1);
    // The third letter of the day goes over the limit of 2 and is refused with an error code of
    // its own.
    Answer third = api.post("corps/1001/msgs/jimao", letter);
    EXPECT_EQ(third.status, 400);
    EXPECT_EQ(third.json()["error"].asString(), "jimao_limit_exceed");
    // A full day later the count starts anew.
    server_->advanceClock(24 * 3600 * 1000);
    api.token = zhang().token;  // the day outlived the token
    EXPECT_EQ(api.post("corps/1001/msgs/jimao", letter).status, 200);

    // Marking a letter as read is for the people it was sent to: 10002 may, 10003 was not
    // addressed and gets 403. "read" is accepted and the unknown "open" refused.
    EXPECT_EQ(li().get("msgs/jimao/" + jid + "?action=read").status, 200);
    EXPECT_EQ(li().get("msgs/jimao/" + jid + "?action=open").status, 400);
    EXPECT_EQ(
        as("13800000003", "wangqiang-pass3").get("msgs/jimao/" + jid + "?action=read").status, 403);
    // The recipients must be a non-empty JSON array of ids written as strings of digits. One bad
    // id among good ones refuses the whole letter.
    for (const char* members :
        { "[]", "[10002]", "[\"\"]", "[\"10002\",\"abc\"]", "10002", "{\"id\":\"10002\"}" }) {
        SCOPED_TRACE(members);
        EXPECT_EQ(api.post("corps/1001/msgs/jimao",
                         { { "members", members }, { "content", "{}" }, { "module", "m" } })
                      .status,
            400);
    }
    EXPECT_EQ(li().post("corps/1002/msgs/jimao", letter).status, 403);
}

// Credits and invitations ----

TEST_F(ServerTest, DailySignInEarnsCreditsThatExchangeInWholeAmounts)
{
    ApiClient api = li();
    // A user who has never signed in still gets a record, with zeros in it.
    Json before = api.get("activity/10002/signin").json()["signin"];
    EXPECT_EQ(before["isToday"].asInt(), 0);
    EXPECT_EQ(before["lastSigninDate"].asInt(), 0);
    Answer signedIn = api.post("activity/10002/signin");
    ASSERT_EQ(signedIn.status, 200) << signedIn.body;
    EXPECT_EQ(signedIn.json()["signin"]["leftCredit"].asInt(), 5);
    // The second sign-in on the same day earns nothing and is reported as an error.
    EXPECT_EQ(api.post("activity/10002/signin").json()["error"].asString(), "already_signed_in");
    // Exactly one day on, so the next sign-in counts as consecutive: 2 in a row and 5 + 5 = 10
    // credits.
    server_->advanceClock(24 * 3600 * 1000);
    api.token = li().token;  // the day outlived the token
    ASSERT_EQ(api.post("activity/10002/signin").status, 200);
    Json answer = api.get("activity/10002/signin").json();
    Json record = answer["signin"];
    EXPECT_EQ(record["isToday"].asInt(), 1);
    EXPECT_EQ(record["continuedSigninTimes"].asInt(), 2);
    EXPECT_EQ(record["lastSigninCredit"].asInt(), 5);
    EXPECT_EQ(record["lastSigninDate"].asInt(), server_->nowMs());
    EXPECT_EQ(record["totalCredit"].asInt(), 10);
    EXPECT_EQ(record["user_id"].asString(), "10002");
    // The board: Zhang's seeded 20 credits first, then Li's 10.
    Json top = answer["top5"];
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[0]["phone"].asString(), "13800000001");
    EXPECT_EQ(top[1]["credit"].asInt(), 10);

    struct Case {
        const char* name;
        std::string credit;
        std::string phone;
        int status;
        const char* error;
    };
    // Amounts are whole positive numbers without a fraction. The first five cases fail and cost
    // nothing, so the last one still finds 10 credits and leaves 10 - 6 = 4. The 11 is well formed
    // but more than there is, which gives a different error code.
    for (const Case& c : { Case { "Fraction", "5.0", "13800000002", 400, "invalid_request" },
             Case { "Truncated", "", "13800000002", 400, "invalid_request" },
             Case { "Negative", "-5", "13800000002", 400, "invalid_request" },
             Case { "BadPhone", "5", "phone", 400, "invalid_request" },
             Case { "TooMany", "11", "13800000002", 400, "insufficient_credits" },
             Case { "Whole", "6", "13800000002", 200, nullptr } }) {
        SCOPED_TRACE(c.name);
        Answer a = api.post(
            "activity/10002/signin/exchange", { { "credit", c.credit }, { "phone", c.phone } });
        EXPECT_EQ(a.status, c.status) << a.body;
        // A null error marks the case that succeeds.
        if (c.error) {
            EXPECT_EQ(a.json()["error"].asString(), c.error);
        } else {
            EXPECT_EQ(a.json()["leftCredit"].asInt(), 4);
        }
    }
    Json exchanges = api.get("activity/10002/signin/exchange").json()["exchange_list"];
    // The refused attempts leave no trace in the history.
    ASSERT_EQ(exchanges.size(), 1u);
    EXPECT_EQ(exchanges[0]["creditCost"].asInt(), 6);
    EXPECT_EQ(exchanges[0]["exchangeTime"].asInt(), server_->nowMs());
    EXPECT_EQ(exchanges[0]["phone"].asString(), "13800000002");
    Json after = api.get("activity/10002/signin").json()["signin"];
    EXPECT_EQ(after["creditForFee"].asInt(), 6);
    // The total counts what was ever earned, so spending 6 does not lower it; the 10 credits are
    // now 4 left and 6 exchanged.
    EXPECT_EQ(after["totalCredit"].asInt(), 10);
    // The DELETE resets the record, so the balance reads 0 afterwards.
    ASSERT_EQ(api.del("activity/10002/signin").status, 200);
    EXPECT_EQ(api.get("activity/10002/signin").json()["signin"]["leftCredit"].asInt(), 0);
}

// Follows one invitation from both sides. The inviter sees whom he may invite and later who
// confirmed, the invitee sees who invited him, and the confirmation pays the inviter.
TEST_F(ServerTest, ConfirmedInvitationRewardsTheInviter)
{
    ApiClient inviter = zhang();
    Json allowed = inviter.get("invite/1001/10001/users_allow").json()["user_lists"];
    // The other two members of the corp. The inviter himself is left out, and whoever has been
    // invited leaves the list.
    EXPECT_EQ(ids(allowed), (std::set<std::string> { "10002", "10003" }));
    EXPECT_EQ(allowed[0]["pinyin"].asString(), "LiNa");
    ASSERT_EQ(
        inviter.post("invite/1001/10001/invite_users", { { "invite_users", "10002" } }).status,
        200);
    EXPECT_EQ(ids(inviter.get("invite/1001/10001/users_allow").json()["user_lists"]),
        (std::set<std::string> { "10003" }));
    // 10005 is not a member of corp 1001, so he cannot be invited through it.
    EXPECT_EQ(
        inviter.post("invite/1001/10001/invite_users", { { "invite_users", "10005" } }).status,
        400);

    ApiClient invitee = li();
    // The key really contains a space.
    Json invited = invitee.get("invite/10002/invited").json()["invited by"];
    ASSERT_EQ(invited.size(), 1u);
    EXPECT_EQ(invited[0]["user_id"].asString(), "10001");
    EXPECT_EQ(invited[0]["name"].asString(), "张伟");
    EXPECT_EQ(invited[0]["confirm"].asInt(), 0);
    // Here the time is a number, while the inviter's list below gives its times as strings. Each
    // side has to keep its type.
    EXPECT_TRUE(invited[0]["invite_time"].isNumber());
    // The path names the inviter first, then the confirming user.
    EXPECT_EQ(invitee.post("invite/10002/10001/confirm").status, 403);
    ASSERT_EQ(invitee.post("invite/10001/10002/confirm").status, 200);
    // An invitation is confirmed once; after that there is no open one to find, so the reward
    // cannot be collected twice.
    EXPECT_EQ(invitee.post("invite/10001/10002/confirm").status, 404);
    Json invites = inviter.get("invite/10001/invite").json()["invites"];
    ASSERT_EQ(invites.size(), 1u);
    EXPECT_EQ(invites[0]["confirm"].asInt(), 1);
    EXPECT_EQ(invites[0]["invitee"].asString(), "10002");
    EXPECT_EQ(invites[0]["invitee_name"].asString(), "李娜");
    EXPECT_TRUE(invites[0]["invite_time"].isString());
    EXPECT_TRUE(invites[0]["confirm_time"].isString());
    // The seeded 20 credits plus 10 for the confirmed invitation.
    EXPECT_EQ(inviter.get("activity/10001/signin").json()["signin"]["leftCredit"].asInt(), 30);
}

TEST_F(ServerTest, InviteUsersTakesCommaJoinedIds)
{
    struct Case {
        const char* text;
        int status;
    };
    // Refused texts invite nobody: the list of those still allowed stays whole.
    const Case refused[] = { { "", 400 }, { "10002,", 400 }, { ",10002", 400 },
        { "10002,,10003", 400 }, { "10002, 10003", 400 }, { "[\"10002\"]", 400 },
        { "[10002]", 400 }, { "10002;10003", 400 }, { "-10002", 400 }, { "10001", 400 } };
    ApiClient inviter = zhang();
    for (const Case& c : refused) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(
            inviter.post("invite/1001/10001/invite_users", { { "invite_users", c.text } }).status,
            c.status);
        // Checked after each refusal, so a text with one good id, such as "10002,", must not have
        // invited that person before failing.
        EXPECT_EQ(ids(inviter.get("invite/1001/10001/users_allow").json()["user_lists"]),
            (std::set<std::string> { "10002", "10003" }));
    }
    ASSERT_EQ(inviter.post("invite/1001/10001/invite_users", { { "invite_users", "10002,10003" } })
                  .status,
        200);
    EXPECT_EQ(ids(inviter.get("invite/1001/10001/users_allow").json()["user_lists"]),
        (std::set<std::string> {}));
    Json invites = inviter.get("invite/10001/invite").json()["invites"];
    // One request makes one invitation per id, listed in the order they were named.
    ASSERT_EQ(invites.size(), 2u);
    EXPECT_EQ(invites[0]["invitee"].asString(), "10002");
    EXPECT_EQ(invites[1]["invitee"].asString(), "10003");
}

// Cloud files ----

TEST_F(ServerTest, CloudFilesListPreviewAndDownload)
{
    ApiClient api = li();
    struct Case {
        const char* name;
        std::string path;
        int status;
        size_t count;  // list length, or 0 for objects
    };
    // A file id given as a folder and a folder id given as a file are both 404, while a missing or
    // unreadable parameter is 400. File 3002 is at version 2, so asking for 3 finds nothing.
    for (const Case& c : { Case { "Root", "corps/1001/files", 200, 3 },
             Case { "Folder", "corps/1001/files?dir_id=3001", 200, 3 },
             Case { "FileIsNoFolder", "corps/1001/files?dir_id=3002", 404, 0 },
             Case { "FolderNotANumber", "corps/1001/files?dir_id=abc", 400, 0 },
             Case { "Preview",
                 "corps/1001/preview_files?path=3002&follow_redirect=false&type=doc&version=2", 200,
                 0 },
             Case { "PreviewOfNothing", "corps/1001/preview_files?path=none&type=doc", 404, 0 },
             Case { "PreviewWithoutType", "corps/1001/preview_files?path=3002", 400, 0 },
             Case { "Download", "corps/1001/files/3002?version=2", 200, 0 },
             Case { "DownloadFutureVersion", "corps/1001/files/3002?version=3", 404, 0 },
             Case { "DownloadWithoutVersion", "corps/1001/files/3002", 400, 0 },
             Case { "DownloadFolder", "corps/1001/files/3001?version=1", 404, 0 } }) {
        SCOPED_TRACE(c.name);
        Answer a = api.get(c.path);
        EXPECT_EQ(a.status, c.status) << a.body;
        // Zero marks answers that are an object and not a list; for those the location is checked
        // instead.
        if (c.status == 200 && c.count) {
            EXPECT_EQ(a.json().size(), c.count);
        } else if (c.status == 200) {
            // rfind with position 0 tests for a prefix: the result is 0 only when the location
            // begins with the server's own base address.
            EXPECT_EQ(a.json()["location"].asString().rfind(server_->baseUrl(), 0), 0u);
        }
    }
}

TEST_F(ServerTest, CloudFileEntriesCarryWhatTheDiskScreensRead)
{
    ApiClient api = li();
    Json files = api.get("corps/1001/files?dir_id=3001").json();
    ASSERT_EQ(files.size(), 3u);  // the document, a video and a sound
    // If the file is missing from the folder, f stays an empty value and the checks below fail.
    Json f;
    for (std::size_t i = 0; i < files.size(); ++i)
        if (files[i]["id"].asString() == "3002")
            f = files[i];
    EXPECT_EQ(f["id"].asString(), "3002");
    EXPECT_EQ(f["name"].asString(), "需求说明.docx");
    EXPECT_EQ(f["path"].asString(), "/产品文档/需求说明.docx");
    EXPECT_EQ(f["creator_id"].asString(), "10002");
    EXPECT_EQ(f["creator_name"].asString(), "李娜");
    // 48213 / 1024 = 47.08, shown with one decimal as 47.1.
    EXPECT_EQ(f["size_string"].asString(), "47.1KB");
    // The version is a string, while the size in bytes is a number.
    EXPECT_EQ(f["version"].asString(), "2");
    EXPECT_EQ(f["bytes"].asInt(), 48213);
    EXPECT_FALSE(f["is_dir"].asBool());
    EXPECT_TRUE(api.get("corps/1001/files").json()[0]["is_dir"].asBool());
    // The preview takes the path the list gave, percent-encoded in the query.
    Answer preview = api.get("corps/1001/preview_files?path=%2F%E4%BA%A7%E5%93%81%E6%96%87%E6%A1%A3"
                             "%2F%E9%9C%80%E6%B1%82%E8%AF%B4%E6%98%8E.docx&follow_redirect=false&"
                             "type=doc&version=2");
    EXPECT_EQ(preview.status, 200) << preview.body;
}

// Registration and own profile ----

TEST_F(ServerTest, RegistrationChecksPhoneAndCode)
{
    // No token is set: these routes have to work for someone who has no account yet.
    ApiClient anonymous(server_->port());
    EXPECT_EQ(anonymous.post("users", { { "name", "孙丽" }, { "phone", "13800000001" } })
                  .json()["error"]
                  .asString(),
        "phone_registered");
    // With name and phone alone the call just asks whether the number is free. It creates nobody,
    // since the same phone can still register below.
    EXPECT_EQ(
        anonymous.post("users", { { "name", "孙丽" }, { "phone", "13900000009" } }).status, 200);
    ASSERT_EQ(
        anonymous.post("msgs/verify_code", { { "to", "13900000009" }, { "expires_in", "600" } })
            .status,
        200);
    // Reads the code from the server in place of a text message. If none was sent, the empty
    // string makes the later steps fail.
    std::string code = server_->lastVerifyCode("13900000009").value_or("");
    EXPECT_EQ(
        anonymous
            .post("users",
                { { "name", "孙丽" }, { "phone", "13900000009" }, { "verify_code", "000000x" } })
            .json()["error"]
            .asString(),
        "invalid_verify_code");
    // A right code without a password field is a check as well. It does not use up the code, which
    // serves again in the registration that follows.
    EXPECT_EQ(anonymous
                  .post("users",
                      { { "name", "孙丽" }, { "phone", "13900000009" }, { "verify_code", code } })
                  .status,
        200);
    // The app registers without a password, signs in with the same code, then sets one.
    Answer registered = anonymous.post("users",
        { { "name", "孙丽" }, { "phone", "13900000009" }, { "verify_code", code },
            { "password", "" } });
    ASSERT_EQ(registered.status, 200) << registered.body;
    EXPECT_EQ(registered.json()["name"].asString(), "孙丽");
    EXPECT_EQ(code.size(), 4u);
    // The code stands in for the password in this sign-in and is spent by it, so the second
    // attempt fails.
    Answer signedIn = grant("13900000009", code);
    ASSERT_EQ(signedIn.status, 200) << signedIn.body;
    EXPECT_EQ(grant("13900000009", code).status, 400);  // the code served once
    ApiClient newcomer(server_->port());
    newcomer.token = signedIn.json()["access_token"].asString();
    ASSERT_EQ(newcomer.put("user", { { "password", "sunli-pass" } }).status, 200);
    EXPECT_EQ(grant("13900000009", "sunli-pass").status, 200);
    // The account was registered with an empty password, but an empty one must not open it.
    EXPECT_EQ(grant("13900000009", "").status, 400);
    EXPECT_EQ(anonymous.get("users?phone=13900000009").status, 200);
    EXPECT_EQ(
        anonymous.get("users?phone=13900000008").json()["error"].asString(), "user_not_found");

    // The lifetime has to be above zero, the receiver has to be a phone number, and neither may be
    // left out.
    for (const httplib::Params& bad :
        std::vector<httplib::Params> { { { "to", "13900000009" }, { "expires_in", "0" } },
            { { "to", "abc" }, { "expires_in", "600" } }, { { "to", "13900000009" } } })
        EXPECT_EQ(anonymous.post("msgs/verify_code", bad).status, 400);
}

// One form for the profile update and the status it should get.
struct ProfileCase {
    const char* name;
    httplib::Params form;
    int status;
};

class ProfileChangeTest : public ServerTest, public testing::WithParamInterface<ProfileCase> { };

TEST_P(ProfileChangeTest, PutUserTakesExactlyOneChange)
{
    const ProfileCase& c = GetParam();
    ApiClient api = li();
    Answer a = api.put("user", c.form);
    EXPECT_EQ(a.status, c.status) << a.body;
    // A refused form has nothing to read back.
    if (c.status != 200)
        return;
    Json me = api.get("user").json();
    for (const auto& [k, v] : c.form) {
        // The record uses the same keys as the form, so each value can be looked up by its own
        // name. The password is skipped here; its effect shows in the sign-in test below.
        if (k != "password") {
            EXPECT_EQ(me[k].asString(), v);
        }
    }
}

// A form must hold exactly one known change: none, two, or an unknown field is refused. A new
// phone comes with its code as a second field, and a code that is missing or wrong gives 400.
INSTANTIATE_TEST_SUITE_P(, ProfileChangeTest,
    testing::Values(ProfileCase { "Name", { { "name", "李娜娜" } }, 200 },
        ProfileCase { "Email", { { "email", "li@example.org" } }, 200 },
        ProfileCase { "Password", { { "password", "new-pass-22" } }, 200 },
        ProfileCase { "NoField", {}, 400 },
        ProfileCase { "TwoFields", { { "name", "a" }, { "email", "a@b" } }, 400 },
        ProfileCase { "UnknownField", { { "nickname", "a" } }, 400 },
        ProfileCase { "ShortPassword", { { "password", "123" } }, 400 },
        ProfileCase { "EmailWithoutAt", { { "email", "li.example.org" } }, 400 },
        ProfileCase { "PhoneWithoutCode", { { "phone", "13900000001" } }, 400 },
        ProfileCase {
            "PhoneWithWrongCode", { { "phone", "13900000001" }, { "verify_code", "1" } }, 400 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServerTest, PasswordChangeMovesBothLogins)
{
    ApiClient api = li();
    ASSERT_EQ(api.put("user", { { "password", "new-pass-22" } }).status, 200);
    // The old password has to stop working, not just the new one start.
    EXPECT_EQ(grant("13800000002", "lina-pass2").status, 400);
    EXPECT_EQ(grant("13800000002", "new-pass-22").status, 200);
}

TEST_F(ServerTest, AvatarUploadIsServedBackWithItsTime)
{
    ApiClient api = li();
    Answer up
        = api.multipart("user/avatar", { { "file", "PNG\x01\x02", "avatar.png", "image/png" } });
    ASSERT_EQ(up.status, 200) << up.body;
    // The time of the upload is taken from the server's clock, which starts at 1800000000000 in
    // the fixture, and it must show up unchanged in the user's record.
    int64_t when = up.json()["avatar_update_time"].asInt();
    EXPECT_GE(when, 1'800'000'000'000);
    EXPECT_EQ(api.get("user").json()["avatar_update_time"].asInt(), when);
    Answer picture = api.get("users/10002/avatar");
    EXPECT_EQ(picture.body, std::string("PNG\x01\x02"));
    EXPECT_EQ(picture.header("Content-Type"), "image/png");
    // A user without a picture gives 404, and the corp's list below leaves such users out, so it
    // has one entry.
    EXPECT_EQ(api.get("users/10003/avatar").status, 404);
    Json avatars = api.get("users/avatars?corp_id=1001").json()["userAvatars"];
    ASSERT_EQ(avatars.size(), 1u);
    EXPECT_EQ(avatars[0]["uid"].asString(), "10002");
    EXPECT_EQ(avatars[0]["url"].asString(), server_->baseUrl() + "rizi_za/v1/users/10002/avatar");
    // An empty file is refused even though its part is present.
    EXPECT_EQ(
        api.multipart("user/avatar", { { "file", "", "avatar.png", "image/png" } }).status, 400);
}

TEST_F(ServerTest, SmallReadsAnswerTheSeed)
{
    ApiClient api = li();
    EXPECT_EQ(api.get("users/10001/signature").json()["signature"].asString(), "认真做事");
    EXPECT_EQ(api.get("users/99999/signature").status, 404);
    EXPECT_EQ(
        api.get("marquee/1001").json()["marquees"][1]["msg"].asString(), "本周五下午三点全员大会");
    Json version = api.get("versions").json();
    EXPECT_EQ(version["version"].asString(), "1.1.0");
    EXPECT_FALSE(version["file_url"].asString().empty());
    // Checks that each flag is there, whatever its value.
    Json flags = api.get("users/permission").json();
    for (const char* key : { "card", "corp_contact", "fixed_callback", "invite", "main_page",
             "message", "personal_contact", "sign", "telconf", "used", "voice_packet" })
        EXPECT_TRUE(flags.find(key)) << key;
    ASSERT_EQ(api.post("user/feedback", { { "feedback", "很好用" } }).status, 200);
    EXPECT_EQ(
        api.get("users/10002/feedback").json()["feedback"][0]["content"].asString(), "很好用");
    EXPECT_EQ(api.post("user/feedback", { { "feedback", "" } }).status, 400);
    Json relate = api.get("corps/1001/relate").json();
    ASSERT_EQ(relate.size(), 1u);
    // The related corp's id is a number here, while most ids in these answers are strings.
    EXPECT_EQ(relate[0]["id"].asInt(), 1002);
    EXPECT_EQ(relate[0]["count"].asInt(), 3);
}

// The answers use the keys of the wire schema, so the client's mapping finds every field.
TEST_F(ServerTest, ModelAnswersUseTheWireSchemaKeys)
{
    std::string error;
    auto schema = wire::WireSchema::load(
        std::string(ORBALT_SOURCE_DIR) + "/resources/wire/models.json", &error);
    ASSERT_TRUE(schema) << error;
    // Gathers the wire keys of one class. The class is looked up without a check, so a name used
    // in the table below has to exist in the schema.
    auto keys = [&](const char* cls) {
        std::set<std::string> out;
        for (const auto& p : schema->findClass(cls)->properties)
            out.insert(p.key);
        return out;
    };
    ApiClient api = zhang();
    struct Case {
        const char* cls;
        Json object;
    };
    Json contacts = api.get("corps/1001/contact").json();
    // Each case pairs a class of the schema with a real answer that is mapped to it. The requests
    // run while the table is built, before the first comparison.
    for (const Case& c : { Case { "JTUserInfo", api.get("user").json() },
             Case { "JTCorpInfo", api.get("user/corps").json()[0] },
             Case { "JTContacter", contacts["users"][0] },
             Case { "JTContacterDeptInfo", contacts["users"][0]["user_dept_info"][0] },
             Case { "JTDepartment", contacts["depts"][0] },
             Case { "JTTaskInfo", api.get("tasks/4001").json() },
             Case { "JTTaskStatusInfo", api.get("tasks/4001/statuses").json()[0] },
             Case { "JTRecommendCorpInfo",
                 api.post("users/grouping", { { "phones", "[13800000002]" }, { "my_phone", "1" } })
                     .json()[0] } }) {
        SCOPED_TRACE(c.cls);
        std::set<std::string> expected = keys(c.cls);
        // The comparison runs both ways: mapped keys that the answer lacks are collected here, and
        // keys the schema does not know are caught below.
        std::set<std::string> missing;
        for (const std::string& key : expected)
            if (!c.object.find(key))
                missing.insert(key);
        // Only a few documented extras sit beside the mapped keys.
        static const std::set<std::string> kExtras { "visible_code", "visible_by_code",
            "action_type", "latest_status", "note", "user_state", "real_name", "position_code",
            "path" };
        for (const auto& [key, value] : c.object.members())
            EXPECT_TRUE(expected.count(key) || kExtras.count(key)) << key;
        // These two answers may lack mapped keys, so for them just the unexpected ones count.
        if (std::string(c.cls) != "JTRecommendCorpInfo"
            && std::string(c.cls) != "JTContacterDeptInfo") {
            // The message is evaluated only when the check fails, which means the set is not empty
            // and has a first element to read.
            EXPECT_TRUE(missing.empty()) << *missing.begin();
        }
    }
}

// Every route, sent nothing and then nonsense, answers with a client error or success and
// never fails inside: no 5xx, no dropped connection.
TEST_F(ServerTest, EveryRouteSurvivesEmptyAndNonsenseInput)
{
    // The order matters: the calls that delete entry, task and corp stand at the end, so the
    // routes before them still find something to work on.
    const std::vector<std::pair<std::string, std::string>> routes = { { "POST", "users/grouping" },
        { "POST", "users" }, { "GET", "users" }, { "POST", "user/corps" },
        { "POST", "user/corps/1001" }, { "GET", "corps/1001/users" },
        { "POST", "corps/1001/users" }, { "GET", "user/corps" }, { "GET", "corps/1001/relate" },
        { "POST", "user/login_corp" }, { "GET", "corps/1001" }, { "PUT", "corps/1001" },
        { "GET", "corps/1001/contact" }, { "GET", "corps/1001/depts" },
        { "GET", "user/corps/1001/depts" }, { "GET", "corps/1001/depts/2001/sub_depts" },
        { "GET", "corps/1001/depts/2002/contact" }, { "GET", "corps/1001/1002/contact" },
        { "POST", "bizCard/10001/upload" }, { "POST", "bizCard/10001/confirm" },
        { "PUT", "bizCard/10001/update" }, { "DELETE", "bizCard/10001/delete" },
        { "GET", "bizCard/10001/all" }, { "GET", "user/groups" }, { "POST", "groups/x" },
        { "DELETE", "groups/x" }, { "POST", "corps/1001/msgs/jimao" }, { "GET", "msgs/jimao/x" },
        { "POST", "teleconfs/signin/1/13800000001" }, { "POST", "teleconfs" },
        { "PUT", "teleconfs/1" }, { "DELETE", "teleconfs/1" },
        { "GET", "teleconfs/list/13800000001" }, { "GET", "teleconfs/1" },
        { "GET", "teleconfs/online/1" }, { "DELETE", "teleconfs/online/1" },
        { "POST", "teleconfs/1/members" }, { "DELETE", "teleconfs/1/members" },
        { "POST", "teleconfs/1/display/13800000001/callee/13800000002" }, { "GET", "user" },
        { "GET", "corps/1001/depts/2001/users" }, { "POST", "msgs/verify_code" }, { "PUT", "user" },
        { "POST", "user/avatar" }, { "PUT", "users" }, { "DELETE", "user/corps/1002" },
        { "DELETE", "corps/1001/users/10002" }, { "GET", "users/permission" },
        { "POST", "user/tasks" }, { "GET", "tasks/4001" }, { "PUT", "tasks/4001" },
        { "GET", "user/tasks" }, { "POST", "tasks/4001/statuses" },
        { "POST", "tasks/4001/statuses/text" }, { "POST", "tasks/4001/statuses/media" },
        { "GET", "tasks/4001/statuses/1" }, { "PUT", "tasks/4001/statuses/1" },
        { "GET", "tasks/4001/statuses" }, { "GET", "corps/1001/files" },
        { "GET", "corps/1001/preview_files" }, { "GET", "corps/1001/files/3002" },
        { "POST", "user/signature" }, { "GET", "users/10001/signature" },
        { "POST", "user/feedback" }, { "GET", "users/10001/feedback" }, { "GET", "marquee/1001" },
        { "GET", "versions" }, { "POST", "activity/10001/signin" },
        { "GET", "activity/10001/signin" }, { "POST", "activity/10001/signin/exchange" },
        { "GET", "activity/10001/signin/exchange" }, { "GET", "invite/1001/10001/users_allow" },
        { "POST", "invite/1001/10001/invite_users" }, { "GET", "invite/10001/invite" },
        { "GET", "invite/10001/invited" }, { "POST", "invite/10002/10001/confirm" },
        { "GET", "users/avatars" }, { "GET", "users/10001/avatar" },
        { "DELETE", "tasks/4001/statuses/1" }, { "DELETE", "tasks/4001" },
        { "DELETE", "corps/1001" } };
    const std::string nonsense = "\xff\x00[{\"";
    // One form with bad values for many routes at once: numbers below zero, a credit too large for
    // 64 bits, a number in JSON beyond the range of a double, a name of 5000 characters and lists
    // that do not parse.
    const httplib::Params garbage = { { "users", nonsense }, { "action", nonsense },
        { "members", "[{}, null, 1e999]" }, { "content", nonsense },
        { "name", std::string(5000, 'x') }, { "corp_id", "-1" },
        { "credit", "99999999999999999999" }, { "phone", nonsense }, { "packet_id", nonsense },
        { "content_type", "text" }, { "invite_users", "[\"a\"]" }, { "phones", "[,]" },
        { "to", "1" }, { "expires_in", "-1" }, { "type", "x" }, { "signature", "" } };
    ApiClient api = zhang();
    for (const auto& [method, path] : routes) {
        // Each route is called with nothing first and with the bad values after that, on the same
        // server, so damage done by one call would show in the ones that follow.
        for (bool withGarbage : { false, true }) {
            SCOPED_TRACE(method + " " + path + (withGarbage ? " with nonsense" : ""));
            std::string target = path;
            // GET and DELETE have no form, so their bad values go into the query, with broken
            // percent codes, an encoded zero byte and brackets that are never closed.
            if (withGarbage && (method == "GET" || method == "DELETE"))
                target += "?user_state=%ff&fast=%00&dir_id=-1&version=x&phone=&corp_id=1e3&"
                          "conference_token=%22&members=%5B&action=&user_fields=%5B%27";
            httplib::Headers extra;
            if (withGarbage)
                extra = { { "If-Modified-Since", "-5" }, { "Cookie", "JSESSIONID=;;" } };
            // The two upload routes need a multipart body and would not be exercised by a plain
            // form, so they are picked out by their path.
            Answer a = method == "GET" ? api.get(target, extra)
                : method == "DELETE"   ? api.del(target)
                : method == "PUT"      ? api.put(target, withGarbage ? garbage : httplib::Params {})
                     : path.find("upload") != std::string::npos || path == "user/avatar"
                ? api.multipart(target,
                    withGarbage ? httplib::MultipartFormDataItems { { "file", "", "", "" } }
                                : httplib::MultipartFormDataItems {})
                : api.post(target, withGarbage ? garbage : httplib::Params {});
            // Any status from 200 to 499 will do, since the test asks for survival and not for a
            // certain refusal.
            EXPECT_GE(a.status, 200) << a.body;
            EXPECT_LT(a.status, 500) << a.body;
        }
    }
    // A last plain request shows that the server still answers after all of this.
    EXPECT_EQ(api.get("versions").status, 200);
}

TEST_F(ServerTest, LargeCorpHasFiftyThousandContactsInFiveHundredDepartments)
{
    std::string error;
    // Corp 9000 with 50,000 people in 500 departments, and user 10001 as its administrator, who
    // can then download it.
    ASSERT_TRUE(server_->generateLargeCorp(9000, 50000, 500, 10001, &error)) << error;
    ApiClient api = zhang();
    api.raw().set_read_timeout(120);  // sanitizer builds take many seconds for 50,000 people
    Answer a = api.get("corps/9000/contact?fast=true", { { "Accept-Encoding", "gzip" } });
    ASSERT_EQ(a.status, 200);
    Json body = Json::parse(gunzip(a.body)).value_or(Json());
    EXPECT_EQ(body["users"].size(), 50001u);  // and the administrator
    EXPECT_EQ(body["depts"].size(), 500u);
    // The packed body has to be less than a quarter of the plain one, so the fast form is worth
    // its name at this size.
    EXPECT_LT(a.body.size(), gunzip(a.body).size() / 4);
    // A corp id that is taken is refused, and so is an administrator who does not exist.
    EXPECT_FALSE(server_->generateLargeCorp(9000, 10, 1, 10001, &error));
    EXPECT_FALSE(server_->generateLargeCorp(9001, 10, 1, 424242, &error));
}

}  // namespace
}  // namespace platformserver::test
