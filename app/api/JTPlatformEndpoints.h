// Every endpoint of the platform REST server, as one declarative table: method, path template,
// request type, the parameters taken from the caller, extra headers and how the answer is
// handed on. `JTPlatformEndpoints::call` forms the address from the current server set, puts
// the caller's ids into the path as percent-encoded segments, and sends the call through the
// request layer. A missing required value fails the call with a JTError; nothing is sent then.
#pragma once

#include "app/api/JTPlatformAPI.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class JTEndpointVerb { Get, TypedGet, Post, Put, Delete, Multipart };

// How the success block receives the answer.
enum class JTAnswerAdapter {
    Bytes,  // the raw answer bytes
    BytesAndLastModified,  // the bytes and the "Last-Modified" text
    InflatedBytesAndLastModified,  // fast contacts: inflated when the answer says compress: true
    JSON,  // the bytes parsed as JSON (fragments allowed; absent when not JSON)
    JSONAndLastModified,
    Decoded,  // the request layer's decoded JSON answer
    Nothing,  // no value
    StatusListStamp,  // {"updateTime": Last-Modified or "", "data": bytes or Null}
    ConferenceToken,  // the answer's "conferenceToken" text
};

struct JTEndpoint {
    const char* name;  // the operation's name (first keyword)
    JTEndpointVerb verb;
    const char* path;  // relative to the API base; "{corp}" placeholders
    unsigned requestType;
    std::vector<const char*> parameters;  // form/query fields required of the caller
    std::vector<const char*> optionalParameters;  // sent only when the caller gives them
    foundation::HeaderList extraHeaders;  // fixed extra headers
    JTAnswerAdapter answer;
    bool passCallerDictionary = false;  // the caller's whole dictionary is the parameters
};

// What an endpoint's success block receives; which fields are set depends on the adapter.
struct JTEndpointAnswer {
    JTHTTPOperation operation;
    std::optional<std::string> bytes;
    foundation::Value object;
    std::optional<std::string> lastModified;
};

struct JTEndpointArgs {
    std::map<std::string, std::string> path;  // placeholder → value
    foundation::Dictionary parameters;  // field → value (or the caller's dictionary)
    foundation::HeaderList headers;  // per-call extra headers (If-Modified-Since)
    JTMultipartBodyBlock body;  // multipart files
    // GET endpoints only: the answer is adapted (inflated, parsed) and the success block runs on
    // this queue instead of main, so a large answer costs the main thread nothing. Failures
    // still reach main.
    std::shared_ptr<foundation::DispatchQueue> successQueue;
};

using JTEndpointSuccess = std::function<void(const JTEndpointAnswer& answer)>;

class JTPlatformEndpoints {
public:
    [[nodiscard]] static const std::vector<JTEndpoint>& table();
    [[nodiscard]] static const JTEndpoint* find(std::string_view name);
    // Sends endpoint `name`. Unknown names and missing values fail with a JTError (reason
    // "missing_argument"), on the main queue, without sending anything.
    static void call(std::string_view name, JTEndpointArgs args, JTEndpointSuccess success,
        JTFailureBlock failure);
    // createTeleconference: the POST to teleconfs; a conference of type 0 (or without a type)
    // then signs in with its conf_id and creator, and the token is stored
    // (JTCredentialStore::conferenceToken) before the success block gets the creation's answer;
    // an answer without a token text removes the stored one. A failed sign-in
    // ends in the failure block with its JTError, so the caller hears exactly once.
    static void createTeleconference(const foundation::Dictionary& parameters,
        JTEndpointSuccess success, JTFailureBlock failure);

    // The address the call would use (for tests and logs); nullopt when a value is missing.
    [[nodiscard]] static std::optional<std::string> address(
        const JTEndpoint& endpoint, const std::map<std::string, std::string>& path);
};
