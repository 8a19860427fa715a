// Every endpoint of the table is sent to the stand-in server, which records what arrived; the
// record (method, path, query, form fields, files and the headers the app controls) must match
// the golden file. ORBALT_UPDATE_GOLDEN=1 rewrites the file instead.
#include "tests/app/api/ApiTestFixture.h"

#include "app/api/JTPlatformEndpoints.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/UserDefaults.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// Values for every placeholder and parameter the table names.
JTEndpointArgs argsFor(const JTEndpoint& e)
{
    // The path values form one set shared by the whole table, so an endpoint may be given names it
    // has no placeholder for. The jid value holds a space and a slash, which a single path segment
    // can carry only in encoded form.
    JTEndpointArgs args;
    args.path = { { "corp", "1001" }, { "uid", "10001" }, { "relcorp", "1002" }, { "super", "1" },
        { "dept", "2" }, { "gid", "g_1001_1" }, { "jid", "j 1/2" }, { "action", "read" },
        { "conf", "77" }, { "phone", "13800000001" }, { "vp", "5" }, { "display", "13800000001" },
        { "called", "13800000002" }, { "task", "9" }, { "status", "3" }, { "domain", "1001" },
        { "file", "5" }, { "inviter", "10002" }, { "state", "0" }, { "fast", "true" } };
    // Values are built from the field name: a required field "name" gets "v_name" and an optional
    // one "o_name". A value sent under another key, or a field moved between the two lists,
    // therefore shows up in the record.
    for (const char* field : e.parameters)
        args.parameters.set(field, foundation::Value(std::string("v_") + field));
    for (const char* field : e.optionalParameters)
        args.parameters.set(field, foundation::Value(std::string("o_") + field));
    // This assignment replaces the dictionary, so any v_ and o_ values set above are dropped for
    // endpoints that pass the caller's dictionary through.
    if (e.passCallerDictionary)
        args.parameters = foundation::Dictionary { { "caller", foundation::Value("dict") },
            { "members", foundation::Value("[\"1\",\"2\"]") } };
    // The body is a callback that appends its parts when it is run. The four bytes are the start
    // of the PNG signature; describe prints a file's size and not its content.
    if (e.verb == JTEndpointVerb::Multipart) {
        args.body = [](std::vector<JTMultipartFile>& parts) {
            parts.push_back(
                { foundation::Data { 0x89, 'P', 'N', 'G' }, "file", "bcard", "image/png" });
        };
    }
    return args;
}

// Turns one recorded request into a block of text: the name, then the method and address, then
// indented lines for form fields, files and headers. A change in this layout changes the
// comparison for the whole golden file, which then has to be rewritten.
std::string describe(const std::string& name, const platformserver::RecordedRequest& r)
{
    std::ostringstream out;
    out << name << "\n  " << r.method << " " << r.path;
    if (!r.query.empty())
        out << "?" << r.query;
    out << "\n";
    for (const auto& [k, v] : r.formFields)
        out << "  form " << k << "=" << v << "\n";
    for (const auto& f : r.files)
        out << "  file " << f.name << " " << f.filename << " " << f.contentType << " " << f.size
            << "\n";
    for (const auto& [k, v] : r.headers) {
        // These depend on the server's address, the body length and the HTTP client rather than on
        // the table, so they would make the text differ between runs or machines. The names are
        // compared in lower case.
        if (k == "host" || k == "content-length" || k == "user-agent")
            continue;
        // The token is issued at login and can't be written down in a golden file, so it is
        // masked. Any value without the "Bearer " prefix is printed as it came, which keeps a
        // changed scheme visible.
        std::string value
            = k == "authorization" && v.rfind("Bearer ", 0) == 0 ? "Bearer <token>" : v;
        out << "  header " << k << ": " << value << "\n";
    }
    return out.str();
}

// Calls the table's endpoints one after another, in table order, and joins the descriptions into
// one text that is compared at the end. An error answer counts as done just as a success does,
// because the test is about what was sent and not about what came back.
TEST_F(ApiTest, EveryEndpointSendsWhatTheGoldenFileSays)
{
    // A user of its own: the table changes its password and profile on the shared server.
    login("13800000006", "zhaolei-pass6");
    std::string all;
    for (const JTEndpoint& e : JTPlatformEndpoints::table()) {
        SCOPED_TRACE(e.name);
        // Clearing before the call makes the front record the first request of this endpoint and
        // not one left by login or by the previous entry.
        server_->clearRecordedRequests();
        bool done = false;
        JTPlatformEndpoints::call(
            e.name, argsFor(e), [&](const JTEndpointAnswer&) { done = true; },
            [&](const JTError&) { done = true; });
        ASSERT_TRUE(wait([&] { return done; }));
        auto records = server_->recordedRequests();
        ASSERT_FALSE(records.empty());
        // The first request alone is described; any that follow it within the same call do not
        // take part in the comparison.
        all += describe(e.name, records.front());
    }
    std::string path = std::string(API_TEST_GOLDEN_DIR) + "/endpoints.txt";
    // Only the presence of the variable counts, so even the value "0" rewrites the file. The skip
    // leaves the test before the comparison.
    if (std::getenv("ORBALT_UPDATE_GOLDEN")) {
        std::ofstream(path) << all;
        GTEST_SKIP() << "golden file written";
    }
    // A file that can't be opened leaves the expected text empty, so a missing golden file fails
    // the comparison instead of passing unnoticed.
    std::ifstream in(path);
    std::stringstream golden;
    golden << in.rdbuf();
    EXPECT_EQ(all, golden.str());
}

TEST_F(ApiTest, MissingPathValueOrParameterFailsWithoutSending)
{
    struct Case {
        const char* name;
        JTEndpointArgs args;
    };
    // An absent path value, an empty one and a name the table does not hold all end in the same
    // reason, missing_argument. An empty corp counts as missing because it would leave an empty
    // segment in the path.
    std::vector<Case> cases = {
        { "joinCorp", {} },
        { "getDeptsWithCorpID", JTEndpointArgs { { { "corp", "" } }, {}, {}, {}, nullptr } },
        { "loginCorpWithCorpID", {} },
        { "noSuchEndpoint", {} },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        server_->clearRecordedRequests();
        std::optional<JTError> error;
        JTPlatformEndpoints::call(
            c.name, c.args, [](const JTEndpointAnswer&) { ADD_FAILURE(); },
            [&](const JTError& e) { error = e; });
        ASSERT_TRUE(wait([&] { return error.has_value(); }));
        EXPECT_EQ(error->reason.value_or(""), "missing_argument");
        // Checked after the error has arrived, so a request sent before the failure was reported
        // would be found here.
        EXPECT_TRUE(server_->recordedRequests().empty());
    }
}

TEST_F(ApiTest, PathIdsAreEncodedAsSingleSegments)
{
    const JTEndpoint* e = JTPlatformEndpoints::find("getTaskInfoWith");
    ASSERT_NE(e, nullptr);
    // In "../../users" encoding the slashes is enough to keep one segment, and its dots stay as
    // they are. A value that is just ".." would itself be a parent segment, so there the dots are
    // encoded too.
    auto url = JTPlatformEndpoints::address(*e, { { "task", "../../users" } });
    ASSERT_TRUE(url);
    // Cutting at the API prefix leaves out the host, which belongs to the test setup. If the
    // prefix were absent, find would return npos and substr would throw.
    EXPECT_EQ(url->substr(url->find("rizi_za/v1/")), "rizi_za/v1/tasks/..%2F..%2Fusers");
    url = JTPlatformEndpoints::address(*e, { { "task", ".." } });
    EXPECT_EQ(url->substr(url->find("rizi_za/v1/")), "rizi_za/v1/tasks/%2E%2E");
}

TEST_F(ApiTest, FastContactsAreInflatedWithTheStamp)
{
    login();
    std::optional<JTEndpointAnswer> answer;
    JTEndpointArgs args;
    args.path = { { "corp", "1001" }, { "fast", "true" } };
    args.headers = { { "Content-Type", "application/octet-stream" }, { "Accept-Encoding", "gzip" },
        { "Content-Encoding", "gzip" } };
    JTPlatformEndpoints::call(
        "getCorpContactsFastMode", args, [&](const JTEndpointAnswer& a) { answer = a; },
        [&](const JTError& e) { ADD_FAILURE() << e.displayText(); });
    ASSERT_TRUE(wait([&] { return answer.has_value(); }));
    ASSERT_TRUE(answer->bytes.has_value());
    // The request asks for gzip, yet the bytes must parse as JSON directly, so the answer has to
    // be inflated before the success callback gets it.
    foundation::Value contacts = foundation::Json::parse(*answer->bytes);
    EXPECT_TRUE(contacts["users"].isArray()) << answer->bytes->substr(0, 80);
    EXPECT_GT(contacts["users"].count(), 0u);
    EXPECT_TRUE(answer->lastModified.has_value());
}

}  // namespace

namespace {

TEST_F(ApiTest, ImmediateConferenceStoresItsTokenBeforeSuccess)
{
    login();
    struct Case {
        const char* type;
        bool signsIn;
    };
    for (const Case& c : { Case { "0", true }, Case { "1", false } }) {
        SCOPED_TRACE(c.type);
        // Without this reset the token stored in the first round, type "0", would still be there
        // in the second, and tokenAtSuccess would be true for type "1", which signs in to nothing.
        JTCredentialStore::setConferenceToken(std::nullopt);
        server_->clearRecordedRequests();
        std::optional<bool> ok;
        bool tokenAtSuccess = false;
        std::string confId;
        JTPlatformEndpoints::createTeleconference(
            foundation::Dictionary { { "name", foundation::Value("周会") },
                { "members", foundation::Value(R"([{"name":"李娜","phone":"13800000002"}])") },
                { "type", foundation::Value(c.type) } },
            [&](const JTEndpointAnswer& created) {
                // Read inside the callback on purpose: a check after the wait could not tell a
                // token stored before success from one stored just after it.
                tokenAtSuccess = JTCredentialStore::conferenceToken().has_value();
                confId
                    = foundation::Json::parse(created.bytes.value_or(""))["conf_id"].description();
                ok = true;
            },
            [&](const JTError& e) {
                ADD_FAILURE() << e.displayText();
                // Setting a value on failure as well ends the wait at once; the failure itself is
                // already recorded by the line above.
                ok = false;
            });
        ASSERT_TRUE(wait([&] { return ok.has_value(); }));
        EXPECT_EQ(tokenAtSuccess, c.signsIn);
        // A secret: kept in the keychain, never in the user defaults.
        EXPECT_TRUE(foundation::UserDefaults::standard()->objectForKey("conference_token").isNil());
        bool signedIn = false;
        for (const auto& r : server_->recordedRequests())
            signedIn = signedIn || r.path.find("teleconfs/signin/") != std::string::npos;
        EXPECT_EQ(signedIn, c.signsIn);
        if (!c.signsIn)
            continue;
        // The kept token is the one the server issued: the running conference opens with it.
        std::optional<bool> opened;
        JTEndpointArgs online;
        online.path = { { "conf", confId } };
        online.parameters = foundation::Dictionary { { "conference_token",
            foundation::Value(JTCredentialStore::conferenceToken().value_or("")) } };
        JTPlatformEndpoints::call(
            "getOnlineTeleConferenceInfo", online, [&](const JTEndpointAnswer&) { opened = true; },
            [&](const JTError& e) {
                ADD_FAILURE() << e.displayText();
                opened = false;
            });
        ASSERT_TRUE(wait([&] { return opened.has_value(); }));
        EXPECT_TRUE(*opened);
    }
}

}  // namespace
