// The client of the platform REST server: the current server address set, the request builder
// (headers, bearer token, time-outs), the six verbs every endpoint goes through, the OAuth
// password and refresh grants, and the refresh-and-repeat on HTTP 401.
//
// Every block runs on the main queue, but for the success block of a GET given a success queue:
// that call's answer is received, decoded and handed on there, so a large answer is never read
// on the main thread (its failure block still runs on main). One refresh is in flight at a time:
// calls that meet a 401 while it runs wait for it, and each call is repeated at most once. When the
// refresh fails, the expiry presenter shows "账号认证过期", `VUDArorerOvuvoviRid` is posted, and
// every waiting call's failure block still runs with its JTError.
//
// Secrets the keychain could not read (the keyring stayed locked or did not answer) are unknown,
// not absent: while a user is signed in and no token is in memory, no request goes without it;
// the user is sent to sign in again (setSignInAgain) and each such call fails. A 401 to a call
// that carried no token, or a refresh without a refresh token, is then no refused token either:
// nobody is signed out, and nothing of the user's is removed.
#pragma once

#include "app/api/JTError.h"
#include "app/api/JTPlatformUrlObject.h"

#include "platform/foundation/HttpClient.h"
#include "platform/foundation/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

inline constexpr const char* kJTTokenExpiredText = "账号认证过期";

// The completed operation handed to success blocks: what was sent and what came back.
struct JTHTTPOperation {
    foundation::HttpRequest request;
    std::optional<foundation::HttpResponse> response;

    [[nodiscard]] long statusCode() const { return response ? response->status : 0; }
    // The answer bytes ("" when none).
    [[nodiscard]] const std::string& responseData() const;
    [[nodiscard]] std::optional<std::string> headerField(std::string_view name) const
    {
        return response ? response->header(name) : std::nullopt;
    }
};

// A file part of a multipart body.
struct JTMultipartFile {
    foundation::Data bytes;
    std::string name;  // the form field name
    std::string fileName;
    std::string mimeType;
};
// Receives the list of file parts under construction and appends to it.
using JTMultipartBodyBlock = std::function<void(std::vector<JTMultipartFile>& parts)>;

using JTSuccessBlock
    = std::function<void(const JTHTTPOperation& operation, const foundation::Value& decoded)>;
using JTFailureBlock = std::function<void(const JTError& error)>;
using JTBytesBlock = std::function<void(const std::string& bytes)>;

// Request types: which encoder and answer decoder the builder picks.
enum : unsigned {
    kJTRequestTypeJSON = 0,  // GET/DELETE parameters in the query; JSON answers
    kJTRequestTypeForm = 1,  // form body; JSON answers
    kJTRequestTypeRaw = 2,  // form encoder; the answer bytes as they are
};

class JTPlatformAPI {
public:
    // Server set and addresses ----------------------------------------------------------------
    static void setPlatformUrl(std::shared_ptr<JTPlatformUrlObject> set);
    [[nodiscard]] static std::shared_ptr<JTPlatformUrlObject> getPlatformUrl();
    // API base + "users/<uid>/avatar".
    [[nodiscard]] static std::string getAvatarUrlStr(const std::string& userID);

    // Builder ---------------------------------------------------------------------------------
    // A fresh request with the standard headers (bearer only when a token is stored), then the
    // extra headers in order, replacing standard ones of the same name; 20 s time-out.
    [[nodiscard]] static foundation::HttpRequest manager(
        unsigned requestType, const foundation::HeaderList& extendHeads);

    // Verbs -----------------------------------------------------------------------------------
    // `successQueue` (main when null): where `success` runs, see the file comment.
    static void httpGet(const std::string& url, const foundation::HeaderList& extendHeads,
        const foundation::Dictionary& parameters, JTSuccessBlock success, JTFailureBlock failure,
        std::shared_ptr<foundation::DispatchQueue> successQueue = nullptr);
    // The typed GET: request type from the caller, 60 s.
    static void httpGetRequestType(const std::string& url, unsigned requestType,
        const foundation::HeaderList& extendHeads, const foundation::Dictionary& parameters,
        JTSuccessBlock success, JTFailureBlock failure,
        std::shared_ptr<foundation::DispatchQueue> successQueue = nullptr);
    // Multipart POST, 60 s: the parameters become text parts ahead of the body block's files.
    static void httpPostBodyWithBlock(const std::string& url,
        const foundation::HeaderList& extendHeads, const foundation::Dictionary& parameters,
        JTMultipartBodyBlock body, JTSuccessBlock success, JTFailureBlock failure);
    static void httpPost(const std::string& url, const foundation::HeaderList& extendHeads,
        const foundation::Dictionary& parameters, JTSuccessBlock success, JTFailureBlock failure);
    static void httpPut(const std::string& url, const foundation::HeaderList& extendHeads,
        const foundation::Dictionary& parameters, JTSuccessBlock success, JTFailureBlock failure);
    static void httpDelete(const std::string& url, const foundation::HeaderList& extendHeads,
        const foundation::Dictionary& parameters, JTSuccessBlock success, JTFailureBlock failure);

    // Token grants ----------------------------------------------------------------------------
    // The password grant: success gets the answer bytes (the caller stores the tokens).
    static void OAuthWithUsername(const std::string& username, const std::string& password,
        JTBytesBlock success, JTFailureBlock failure);
    // The refresh grant with the stored refresh token. Without one, logs "没有refreshToken"
    // and fails at once with no error.
    static void refreshToken(
        JTBytesBlock success, std::function<void(std::optional<foundation::Error>)> failure);

    // Settings --------------------------------------------------------------------------------
    // The app's client credential for the grants ("<client id>:<secret>"); a setting whose
    // default is the shipped value. User default "platformClientCredential" overrides it.
    [[nodiscard]] static std::string clientCredential();
    static void setClientCredential(std::optional<std::string> credential);
    // Shows the expiry text and calls `done` when it is gone (the shell installs the toast).
    // The default only logs and calls `done` at once.
    using ExpiryPresenter
        = std::function<void(const std::string& text, std::function<void()> done)>;
    static void setExpiryPresenter(ExpiryPresenter presenter);
    // What signs the user out once he has read the expiry. The logout notice belongs to the
    // account layer above this client, which installs its post here; unset, nothing follows.
    static void setSignOut(std::function<void()> signOut);
    // The expiry handler: shows "账号认证过期" through the presenter, then signs out.
    static void presentTokenExpiry();
    // What sends the signed-in user to sign in again, keeping all that is his, when his secrets
    // could not be read. The account layer installs the post of its notice; unset, nothing
    // follows. Called once until a token is in memory again or the secrets are read.
    static void setSignInAgain(std::function<void()> signInAgain);
    // The HTTP client requests go through (the shared one unless a test sets another).
    static void setHttpClient(foundation::HttpClient* client);
    [[nodiscard]] static foundation::HttpClient& httpClient();
};

// Query and form encoding: "a=1&b=2", lists as "key[]" per item, dictionaries as "key[sub]",
// every key and value percent-encoded; JSON null as the bare key.
[[nodiscard]] std::string JTQueryString(const foundation::Dictionary& parameters);
// A multipart body with the given boundary: text parts, then files.
[[nodiscard]] std::string JTMultipartBody(const std::string& boundary,
    const foundation::Dictionary& parameters, const std::vector<JTMultipartFile>& files);
