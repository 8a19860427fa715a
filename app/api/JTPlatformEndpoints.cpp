// The endpoint table and its one generic sender.
#include "app/api/JTPlatformEndpoints.h"

#include "app/api/JTCredentialStore.h"
#include "platform/foundation/Compression.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/HttpClient.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"

#include <cassert>

using V = JTEndpointVerb;
using A = JTAnswerAdapter;

namespace {

// Turns a call by endpoint name into a platform request. A static table holds one row per
// endpoint, with its verb, path template, parameter names, extra headers and answer form, and one
// generic sender reads it. The sender looks up the row, fills the path, picks the parameters,
// joins the headers, hands the request to the client's verb, and on success reshapes the answer as
// the row asks before the caller's block sees it. A bad name or a missing argument ends in the
// failure block without a request. Creating a teleconference chains two such calls, since the
// conference token comes from a separate sign-in.
const foundation::HeaderList kNone;

// Rows read: name, verb, path template, request type, required parameters, optional parameters,
// extra headers, answer adapter, and a last flag that sends the caller's dictionary unfiltered.
// Several rows may share a verb and path: userRegister, checkRegisterPhone and checkVerifyCode all
// post to "users" and differ only in the fields they require. The name is the lookup key, so it
// must stay unique; the search stops at the first match.
std::vector<JTEndpoint> buildTable()
{
    // The request type column reaches the client only for the TypedGet verb. For the other verbs
    // the sender does not pass it on, so changing J or F in such a row alters nothing in the
    // request.
    constexpr unsigned J = kJTRequestTypeJSON, F = kJTRequestTypeForm, R = kJTRequestTypeRaw;
    // A row that lists no parameters and lacks the closing true sends none, even when the caller
    // supplies some. A new field therefore has to be named in its row before it can reach the
    // server. Each placeholder in a path needs a value under the same key in the caller's path
    // map, including those after a question mark.
    return {
        // Account and corp.
        { "uploadAddressBookPhones", V::Post, "users/grouping", F, { "phones", "my_phone" }, {},
            kNone, A::Bytes },
        { "userRegister", V::Post, "users", F, { "name", "phone", "password", "verify_code" }, {},
            kNone, A::Bytes },
        { "checkRegisterPhone", V::Post, "users", F, { "name", "phone" }, {}, kNone, A::Bytes },
        { "checkLoginPhone", V::Get, "users", J, { "phone" }, {}, kNone, A::Bytes },
        { "checkVerifyCode", V::Post, "users", F, { "name", "phone", "verify_code" }, {}, kNone,
            A::Bytes },
        { "corpRegister", V::Post, "user/corps", F, { "corp_name" }, { "code" }, kNone, A::Bytes },
        { "joinCorp", V::Post, "user/corps/{corp}", F, {}, {}, kNone, A::Bytes },
        { "getUsersWithCorpID", V::Get, "corps/{corp}/users?user_state={state}", J, {}, {}, kNone,
            A::Bytes },
        { "userOperation", V::Post, "corps/{corp}/users", F, { "users", "action" }, {}, kNone,
            A::Bytes },
        { "getUserCorps", V::Get, "user/corps", J, {}, {}, kNone, A::Bytes },
        { "getRelateCorpsWithCorpID", V::Get, "corps/{corp}/relate", J, {}, {}, kNone, A::Bytes },
        { "loginCorpWithCorpID", V::Post, "user/login_corp", F, { "corp_id" }, {}, kNone,
            A::Bytes },
        { "getCorpInfoWithCorpID", V::Get, "corps/{corp}", J, {}, {}, kNone, A::Bytes },
        { "updataCorpInfoWithCorpID", V::Put, "corps/{corp}", F, { "corp_name" }, {}, kNone,
            A::Bytes },
        { "deleteCorp", V::Delete, "corps/{corp}", J, {}, {}, kNone, A::Bytes },
        // Departments and contacts.
        { "getDeptsWithCorpID", V::Get, "corps/{corp}/depts", J, {}, {}, kNone, A::Bytes },
        { "getUserDeptsWithCorpID", V::Get, "user/corps/{corp}/depts", J, {}, {}, kNone, A::Bytes },
        { "getSubDeptsWithCorpID", V::Get, "corps/{corp}/depts/{super}/sub_depts", J, {}, {}, kNone,
            A::Bytes },
        { "getDeptContactsWithCorpID", V::Get, "corps/{corp}/depts/{dept}/contact", J,
            { "user_fields" }, {}, kNone, A::Bytes },
        { "getCorpContactsWithCorpID", V::Get, "corps/{corp}/contact", J, {}, {}, kNone,
            A::BytesAndLastModified },
        { "getCorpContactsFastMode", V::TypedGet, "corps/{corp}/contact?fast={fast}", R, {}, {},
            kNone, A::InflatedBytesAndLastModified },
        { "getRelateCorpContactsWithCorpID", V::Get, "corps/{corp}/{relcorp}/contact", J, {}, {},
            kNone, A::JSONAndLastModified },
        // Business cards, IM groups, urgent letters, conferences.
        { "uploadBCardWithUserID", V::Multipart, "bizCard/{uid}/upload", F, {}, {},
            { { "Content-Type",
                "multipart/form-data; boundary=WebKitFormBoundarylZGTelD2XEyBiDSA" } },
            A::JSON },
        { "confirmBCardInfoWithUserId", V::Post, "bizCard/{uid}/confirm", F, {}, {}, kNone,
            A::Nothing, true },
        { "modifyBCardInfoWithUserID", V::Put, "bizCard/{uid}/update", F, {}, {}, kNone, A::Nothing,
            true },
        { "deleteBCardWithUserID", V::Delete, "bizCard/{uid}/delete", J, { "phone" }, {}, kNone,
            A::Nothing },
        { "getAllBCardWithUserID", V::Get, "bizCard/{uid}/all", J, {}, {}, kNone, A::JSON },
        { "getImGroupIDList", V::Get, "user/groups", J, {}, {}, kNone, A::Bytes },
        { "syncImGroupIDWith", V::Post, "groups/{gid}", F, {}, {}, kNone, A::Bytes },
        { "deleteImGroupIDWith", V::Delete, "groups/{gid}", J, {}, {}, kNone, A::Bytes },
        { "getJMXJidWith", V::Post, "corps/{corp}/msgs/jimao", F, {}, {}, kNone, A::Bytes, true },
        { "readJMXWithJid", V::Get, "msgs/jimao/{jid}?action={action}", J, {}, {}, kNone,
            A::Bytes },
        { "getConferenceToken", V::Post, "teleconfs/signin/{conf}/{phone}", F, {}, {}, kNone,
            A::ConferenceToken },
        { "createTeleconference", V::Post, "teleconfs", F, {}, {}, kNone, A::Bytes, true },
        { "updateTeleconference", V::Put, "teleconfs/{conf}", F, {}, {}, kNone, A::Bytes, true },
        { "cancelBookTeleconference", V::Delete, "teleconfs/{conf}", J, {}, {}, kNone, A::Bytes },
        { "getTeleconferenceList", V::Get, "teleconfs/list/{phone}", J, {}, {}, kNone, A::Bytes },
        { "getTeleConferenceInfo", V::Get, "teleconfs/{conf}", J, {}, {}, kNone, A::Bytes },
        { "getOnlineTeleConferenceInfo", V::Get, "teleconfs/online/{conf}", J,
            { "conference_token" }, {}, kNone, A::Bytes },
        { "endTeleConference", V::Delete, "teleconfs/online/{conf}", J, { "conference_token" }, {},
            kNone, A::Nothing },
        { "addConferenceMember", V::Post, "teleconfs/{conf}/members", F,
            { "conference_token", "members" }, {}, kNone, A::Nothing },
        { "hangUpConferenceMemeber", V::Delete, "teleconfs/{conf}/members", J,
            { "conference_token", "members" }, {}, kNone, A::Nothing },
        { "callByVoicePacket", V::Post, "teleconfs/{vp}/display/{display}/callee/{called}", F, {},
            {}, kNone, A::Nothing },
        // User, profile, members.
        { "getUserInfo", V::Get, "user", J, {}, {}, kNone, A::Bytes },
        { "getUsersInfoWith", V::Post, "users", F, {}, {}, kNone, A::Bytes, true },
        { "getDeptUsersInfoWithCorpID", V::Get, "corps/{corp}/depts/{super}/users", J, { "fields" },
            {}, kNone, A::Bytes },
        { "getVerifyCode", V::Post, "msgs/verify_code", F, { "to", "expires_in" }, {}, kNone,
            A::Bytes },
        { "modifyUserPhoneNum", V::Put, "user", F, { "phone", "verify_code" }, {}, kNone,
            A::Bytes },
        { "modifyUserInfoWith", V::Put, "user", F, {}, { "email", "name", "password" }, kNone,
            A::Bytes },
        { "modifyUserPassWord", V::Put, "user", F, { "password" }, {}, kNone, A::Bytes },
        { "uploadAvatarImage", V::Multipart, "user/avatar", F, {}, {},
            { { "Content-Type",
                "multipart/form-data; boundary=WebKitFormBoundarytxXC0BoCiiAgggWB" } },
            A::Bytes },
        { "modifyCorpMemberName", V::Put, "users", F, { "users" }, {}, kNone, A::Bytes },
        { "exitCorp", V::Delete, "user/corps/{corp}", J, {}, {}, kNone, A::Bytes },
        { "deleteCorpMember", V::Delete, "corps/{corp}/users/{uid}", J, {}, {}, kNone, A::Bytes },
        { "getUserPermission", V::Get, "users/permission", J, {}, {}, kNone, A::Bytes },
        // Tasks, statuses, cloud files.
        { "createTaskWith", V::Post, "user/tasks", F, { "name", "quote", "quote_type" }, {}, kNone,
            A::Bytes },
        { "getTaskInfoWith", V::Get, "tasks/{task}", J, {}, {}, kNone, A::Bytes },
        { "updateTaskInfoWith", V::Put, "tasks/{task}", F, {},
            { "name", "members", "comment", "deadline", "category" }, kNone, A::Bytes },
        { "deleteTaskWith", V::Delete, "tasks/{task}", J, {}, {}, kNone, A::Bytes },
        { "getTaskListWithLatestTime", V::Get, "user/tasks", J, {}, {}, kNone,
            A::BytesAndLastModified },
        { "createTaskStatusWithTaskID", V::Post, "tasks/{task}/statuses", F,
            { "content_type", "content", "packet_id" }, {}, kNone, A::Bytes },
        { "createTaskTextStatusWith", V::Post, "tasks/{task}/statuses/text", F,
            { "data", "packet_id" }, {}, kNone, A::Bytes },
        { "createTaskMediaStatusWith", V::Post, "tasks/{task}/statuses/media", F, { "packet_id" },
            {}, kNone, A::Bytes },
        { "getTaskStatusInfoWith", V::Get, "tasks/{task}/statuses/{status}", J, {}, {}, kNone,
            A::Bytes },
        { "updateTaskStatusInfoWith", V::Put, "tasks/{task}/statuses/{status}", F, { "note" }, {},
            kNone, A::Bytes },
        { "deleteTaskStatusInfoWith", V::Delete, "tasks/{task}/statuses/{status}", J, {}, {}, kNone,
            A::Bytes },
        { "getTaskStatusListWith", V::Get, "tasks/{task}/statuses", J, {}, {}, kNone,
            A::StatusListStamp },
        { "getCloudFilesListWithDirectoryID", V::Get, "corps/{corp}/files", J, {}, { "dir_id" },
            kNone, A::Bytes },
        { "getCloudFilePreviewPath", V::Get, "corps/{corp}/preview_files", J, {}, {}, kNone,
            A::Bytes, true },
        { "downLoadCloudFileWithFileID", V::Get, "corps/{domain}/files/{file}", J, { "version" },
            {}, kNone, A::Bytes },
        // Signature, feedback, notices, versions, credits, invitations.
        { "setSignatureWithSignature", V::Post, "user/signature", F, { "signature" }, {}, kNone,
            A::Nothing },
        { "getSignatureWithUID", V::Get, "users/{uid}/signature", J, {}, {}, kNone, A::Bytes },
        { "setFeedBack", V::Post, "user/feedback", F, { "feedback" }, {}, kNone, A::Nothing },
        { "getFeedBack", V::Get, "users/{uid}/feedback", J, {}, {}, kNone, A::Decoded },
        { "getMarqueeWithGID", V::Get, "marquee/{corp}", J, {}, {}, kNone, A::Decoded },
        { "checkUpdate", V::Get, "versions", J, {}, {}, kNone, A::JSON },
        { "signWithUserID", V::Post, "activity/{uid}/signin", F, {}, {}, kNone, A::Nothing },
        { "getSignRecordWithUserID", V::Get, "activity/{uid}/signin", J, {}, {}, kNone, A::Bytes },
        { "deleteSignRecordWithUserID", V::Delete, "activity/{uid}/signin", J, {}, {}, kNone,
            A::Nothing },
        { "exchangeCreditsWithUserID", V::Post, "activity/{uid}/signin/exchange", F,
            { "credit", "phone" }, {}, kNone, A::Bytes },
        { "getExchangeRecordWithUserID", V::Get, "activity/{uid}/signin/exchange", J, {}, {}, kNone,
            A::Bytes },
        { "getAllCanRecommendUsersWithCorpID", V::Get, "invite/{corp}/{uid}/users_allow", J, {}, {},
            kNone, A::JSON },
        { "sendRecommendMessageWithCorpID", V::Post, "invite/{corp}/{uid}/invite_users", F,
            { "invite_users" }, {}, kNone, A::Nothing },
        { "getAllHasRecommendUsersWithUserID", V::Get, "invite/{uid}/invite", J, {}, {}, kNone,
            A::JSON },
        { "getRecommendUsersWithUserID", V::Get, "invite/{uid}/invited", J, {}, {}, kNone,
            A::JSON },
        { "confirmRecommendWithUserID", V::Post, "invite/{inviter}/{uid}/confirm", F, {}, {}, kNone,
            A::Nothing },
        { "getContactUrlWithCorpID", V::Get, "users/avatars?corp_id={corp}", J, {}, {}, kNone,
            A::JSON },
    };
}

// Reports an argument error the way a network failure would arrive: through the failure block, on
// the main queue and never from inside the call itself. Callers can thus finish their own set-up
// before the block runs. The log line is written at once, ahead of the queued block.
void failLater(JTFailureBlock failure, std::string message)
{
    foundation::logWarning("api", message);
    foundation::DispatchQueue::main()->async([failure = std::move(failure), message] {
        JTError error = JTError::local(message);
        // The same reason goes out for an unknown endpoint, an unfilled path and a missing
        // parameter; only the message tells them apart.
        error.reason = "missing_argument";
        if (failure)
            failure(error);
    });
}

// Runs inside the success block, so on the success queue when a GET was given one; inflating and
// parsing a large answer then stay off the main thread. Each adapter fills only its own fields and
// leaves the others empty, while the operation is handed over in every case.
JTEndpointAnswer adapt(
    const JTEndpoint& endpoint, const JTHTTPOperation& operation, const foundation::Value& decoded)
{
    JTEndpointAnswer answer { operation, std::nullopt, foundation::Value(), std::nullopt };
    // With no response this is the empty string, so the byte adapters then deliver present but
    // empty bytes, not absent ones.
    const std::string& bytes = operation.responseData();
    auto lastModified = operation.headerField("Last-Modified");
    switch (endpoint.answer) {
    case A::Bytes:
        answer.bytes = bytes;
        break;
    case A::BytesAndLastModified:
        answer.bytes = bytes;
        answer.lastModified = lastModified;
        break;
    // Used by the one row with the raw request type, which leaves the body undecoded; a compressed
    // stream could not pass through a JSON decoder.
    case A::InflatedBytesAndLastModified: {
        answer.lastModified = lastModified;
        // The choice is read back from the address that was sent: a path value "true" for {fast}
        // makes the template end in "fast=true". Renaming that query key in the table would
        // silently turn inflation off.
        bool fast = operation.request.url.find("fast=true") != std::string::npos;
        // Both signs are needed: the caller asked for fast mode and the server marked the body
        // with a "compress" header of exactly "true". If the header is absent, or the request said
        // "fast=false", the bytes go on unchanged.
        if (fast && operation.headerField("compress").value_or("") == "true") {
            auto inflated = foundation::inflateData(bytes);
            // A damaged stream reaches the caller as absent bytes with the stamp.
            if (inflated)
                answer.bytes = std::string(inflated->begin(), inflated->end());
        } else {
            answer.bytes = bytes;
        }
        break;
    }
    // Parses the raw bytes here and does not use the value the client decoded, unlike the Decoded
    // adapter below.
    case A::JSON:
        answer.object = foundation::Json::parse(bytes);
        break;
    case A::JSONAndLastModified:
        answer.object = foundation::Json::parse(bytes);
        answer.lastModified = lastModified;
        break;
    case A::Decoded:
        answer.object = decoded;
        break;
    // The caller gets no body fields, but can still read the status and headers from the
    // operation.
    case A::Nothing:
        break;
    // Packs stamp and body into one object. A missing Last-Modified becomes "" under "updateTime".
    // The "data" entry holds the answer bytes unparsed, or JSON null when there was no response,
    // so the caller has to parse it himself.
    case A::StatusListStamp:
        answer.object = foundation::Value(
            foundation::Dictionary { { "updateTime", foundation::Value(lastModified.value_or("")) },
                { "data",
                    operation.response ? foundation::Value(bytes) : foundation::Value::null() } });
        break;
    // Hands on only the "conferenceToken" member; its type is not checked here, so the receiver
    // must test that it is a string.
    case A::ConferenceToken:
        answer.object = foundation::Json::parse(bytes)["conferenceToken"];
        break;
    }
    return answer;
}

}  // namespace

// Built on the first call and never changed afterwards. Pointers and references to its rows
// therefore stay valid while requests are under way, which find() and the success block in call()
// rely on.
const std::vector<JTEndpoint>& JTPlatformEndpoints::table()
{
    static const std::vector<JTEndpoint> endpoints = buildTable();
    return endpoints;
}

// A linear, case-sensitive search. The result points into the static table, so the caller must not
// free it; null means no row has that name.
const JTEndpoint* JTPlatformEndpoints::find(std::string_view name)
{
    for (const JTEndpoint& e : table()) {
        if (name == e.name)
            return &e;
    }
    return nullptr;
}

// Copies the template piece by piece behind the server address, replacing each {key} with its
// encoded path value. For "corps/{corp}/users?user_state={state}" with corp "12" and state "1" the
// result ends in "corps/12/users?user_state=1". Nothing is returned when no server set is
// installed or a value is missing, and call() reports both with the same message.
std::optional<std::string> JTPlatformEndpoints::address(
    const JTEndpoint& endpoint, const std::map<std::string, std::string>& path)
{
    auto set = JTPlatformAPI::getPlatformUrl();
    if (!set)
        return std::nullopt;
    // Nothing is inserted between base and template, and the templates have no leading slash, so
    // the base has to bring its own separator.
    std::string out = set->platformUrl;
    std::string_view tpl = endpoint.path;
    while (!tpl.empty()) {
        auto open = tpl.find('{');
        // No placeholder is left: the rest is literal text and ends the address.
        if (open == std::string_view::npos) {
            out += tpl;
            break;
        }
        out += tpl.substr(0, open);
        // In "teleconfs/signin/{conf}/{phone}" the first brace opens at 17 and closes at 22, so
        // the key is the 22 - 17 - 1 = 4 characters "conf", and the next round starts at
        // "/{phone}". The scan relies on every opened brace in a template being closed.
        auto close = tpl.find('}', open);
        std::string key(tpl.substr(open + 1, close - open - 1));
        auto it = path.find(key);
        // An empty value counts as missing. Otherwise "tasks/{task}" would shrink to "tasks/" and
        // address something other than the task meant.
        if (it == path.end() || it->second.empty())
            return std::nullopt;
        // Only the value is encoded; the template's own slashes and question mark must stay as
        // they are. Values placed in the query part get the same path-segment encoding.
        out += foundation::percentEncodePathSegment(it->second);
        tpl.remove_prefix(close + 1);
    }
    return out;
}

// All checks come before the verb is chosen, so an argument error sends nothing. Each early exit
// moves the failure block away and returns at once, because the block must not be used again after
// that.
void JTPlatformEndpoints::call(
    std::string_view name, JTEndpointArgs args, JTEndpointSuccess success, JTFailureBlock failure)
{
    const JTEndpoint* endpoint = find(name);
    if (!endpoint) {
        failLater(std::move(failure), "unknown endpoint " + std::string(name));
        return;
    }
    auto url = address(*endpoint, args.path);
    if (!url) {
        failLater(std::move(failure), std::string(name) + ": a path value is missing");
        return;
    }
    foundation::Dictionary parameters;
    // The caller's dictionary goes out whole here, with no check for missing or unexpected fields;
    // what it must contain is left to the caller and the server.
    if (endpoint->passCallerDictionary) {
        parameters = std::move(args.parameters);
    } else {
        // Builds a new dictionary from the listed names alone. For corpRegister a caller giving
        // "corp_name", "code" and "other" sends the first two; without "corp_name" the call fails,
        // while without "code" it goes ahead.
        for (const char* field : endpoint->parameters) {
            const foundation::Value& value = args.parameters[field];
            if (value.isNil()) {
                failLater(
                    std::move(failure), std::string(name) + ": parameter " + field + " is missing");
                return;
            }
            parameters.set(field, value);
        }
        for (const char* field : endpoint->optionalParameters) {
            const foundation::Value& value = args.parameters[field];
            if (!value.isNil())
                parameters.set(field, value);
        }
    }
    // A copy, since the table is shared by all calls. The caller's headers follow the row's own,
    // and the request builder applies them in that order.
    foundation::HeaderList headers = endpoint->extraHeaders;
    for (auto& header : args.headers)
        headers.push_back(std::move(header));

    const JTEndpoint& e = *endpoint;
    // The row is captured by reference, which holds because the table lives as long as the
    // program; a row built on the stack would be gone when the answer arrives. The caller's block
    // may be empty, and then the answer is not adapted at all.
    auto onSuccess = [&e, success = std::move(success)](
                         const JTHTTPOperation& op, const foundation::Value& decoded) {
        if (success)
            success(adapt(e, op, decoded));
    };
    // The other verbs take no queue argument. Where asserts are compiled out, a queue given with
    // one of them is not passed on, and the success block runs on main.
    assert((!args.successQueue || e.verb == V::Get || e.verb == V::TypedGet)
        && "only a GET answer may be handed on off the main queue");
    switch (e.verb) {
    case V::Get:
        JTPlatformAPI::httpGet(
            *url, headers, parameters, onSuccess, std::move(failure), std::move(args.successQueue));
        break;
    case V::TypedGet:
        // The only verb that carries the row's request type to the client.
        JTPlatformAPI::httpGetRequestType(*url, e.requestType, headers, parameters, onSuccess,
            std::move(failure), std::move(args.successQueue));
        break;
    case V::Post:
        JTPlatformAPI::httpPost(*url, headers, parameters, onSuccess, std::move(failure));
        break;
    case V::Put:
        JTPlatformAPI::httpPut(*url, headers, parameters, onSuccess, std::move(failure));
        break;
    case V::Delete:
        JTPlatformAPI::httpDelete(*url, headers, parameters, onSuccess, std::move(failure));
        break;
    case V::Multipart:
        // The files come from the caller's body block. Neither multipart row lists parameters, so
        // that dictionary is empty and anything in args.parameters is dropped.
        JTPlatformAPI::httpPostBodyWithBlock(
            *url, headers, parameters, std::move(args.body), onSuccess, std::move(failure));
        break;
    }
}

// Creates the conference, then signs its creator in to obtain the conference token. Success is
// reported once, with the answer to the creation and not that of the sign-in; the token goes only
// to the credential store. The blocks are captured by copy because both steps may need them.
void JTPlatformEndpoints::createTeleconference(
    const foundation::Dictionary& parameters, JTEndpointSuccess success, JTFailureBlock failure)
{
    JTEndpointArgs args;
    args.parameters = parameters;
    call(
        "createTeleconference", std::move(args),
        [success, failure](const JTEndpointAnswer& created) {
            foundation::Value answer = foundation::Json::parse(created.bytes.value_or(""));
            // A type other than 0 needs no sign-in: the caller gets success straight away and no
            // token is stored.
            if (answer["type"].intValue() != 0) {
                if (success)
                    success(created);
                return;
            }
            JTEndpointArgs signin;
            // Both path values come from the creation answer, not from the caller's parameters. If
            // either turns out empty, the sign-in fails in call() without a request, and the
            // caller's failure block runs.
            signin.path = { { "conf", answer["conf_id"].description() },
                { "phone", answer["creator"].description() } };
            call(
                "getConferenceToken", std::move(signin),
                [created, success](const JTEndpointAnswer& token) {
                    foundation::logInfo("api", "电话会议token获取成功");
                    // A secret like the platform tokens: the keychain, never the user defaults.
                    JTCredentialStore::setConferenceToken(token.object.isString()
                            ? std::optional<std::string>(token.object.string())
                            : std::nullopt);
                    if (success)
                        success(created);
                },
                [failure](const JTError& error) {
                    foundation::logInfo("api", "电话会议token获取失败");
                    // The conference already exists on the server at this point. A failure from
                    // this step means only that the sign-in did not succeed, so repeating the
                    // whole method would create a second conference.
                    if (failure)
                        failure(error);
                });
        },
        failure);
}
