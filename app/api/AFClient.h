// The work-circle account server client: one shared HTTP client carrying the server's session
// cookie; the digest answer to its 401 challenge; a request object for its api paths with the
// challenge-and-retry loop; and four JSON helpers. Blocks and delegate calls run on the main
// queue.
#pragma once

#include "app/api/JTPlatformAPI.h"

#include "platform/foundation/HttpClient.h"
#include "platform/foundation/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class AFClient {
public:
    using Success
        = std::function<void(const JTHTTPOperation& operation, const foundation::Value& decoded)>;
    using Failure
        = std::function<void(const JTHTTPOperation& operation, const foundation::Error& error)>;

    // The shared client; each call sets its Cookie header to "JSESSIONID=<stored cookie>".
    [[nodiscard]] static std::shared_ptr<AFClient> sharedClient();
    static void releaseAFClient();

    // The server's base address: "https://<account host>/" (JTServerHosts::accountHost; http
    // under the test server set), or a whole base given by setBaseUrl for tests.
    [[nodiscard]] static std::string baseUrl();
    static void setBaseUrl(std::optional<std::string> base);

    void postPath(const std::string& path, const foundation::Dictionary& parameters,
        Success success, Failure failure);
    void getPath(const std::string& path, const foundation::Dictionary& parameters, Success success,
        Failure failure);
    // Stays for every later request of the shared client.
    void setHeaderValue(const std::string& value, const std::string& headerKey);
    void setTimeoutInterval(std::int64_t seconds);
    [[nodiscard]] std::int64_t timeoutInterval() const { return timeoutInterval_; }

private:
    void send(const std::string& method, const std::string& path,
        const foundation::Dictionary& parameters, Success success, Failure failure);

    foundation::HeaderList headers_;
    std::int64_t timeoutInterval_ = 30;
};

class CreateHttpHeader {
public:
    // Base64(md5hex(nonce + phone + Base64(md5hex(password)))), from the phone and password
    // the login saved (empty texts when none).
    [[nodiscard]] static std::string createHttpHeaderWithNoce(const std::string& nonce);
    // 'user="<phone>",response="<answer>"'; "(null)" names a missing phone.
    [[nodiscard]] static std::string authorizationFor(const std::string& nonce);
};

class ZizUradoziZaruzuvDelegate {
public:
    virtual ~ZizUradoziZaruzuvDelegate() = default;
    virtual void didFinishedLoadSuccess(const foundation::Value& answer, const std::string& apiName)
    {
    }
    virtual void didFailedLoadApiName(const std::string& apiName) { }
};

class ZizUradoziZaruzuv : public std::enable_shared_from_this<ZizUradoziZaruzuv> {
public:
    // Builds "rez_udud/<api>?gid=…&cid=…&version=<short>-<build>" and starts.
    void requestWithipaName(const std::string& apiName, const foundation::Dictionary& parameters);
    void requestWithipaNameRequestURL(const std::string& apiName, const std::string& requestUrl,
        int requestType, const foundation::Dictionary& parameters);

    int requestType = 0;  // 1 POST, else GET
    std::weak_ptr<ZizUradoziZaruzuvDelegate> delegate;

    [[nodiscard]] std::int64_t loadTimes() const { return loadTimes_; }
    [[nodiscard]] const std::string& headStr() const { return headStr_; }

private:
    void start();

    std::string requestUrl_;
    std::string headStr_;
    std::int64_t loadTimes_ = 0;
    foundation::Dictionary parameter_;
    std::string apiName_;
};

class JsonManager {
public:
    [[nodiscard]] static foundation::Value dictFromData(const foundation::Value& data);
    [[nodiscard]] static std::optional<std::string> dataFromDict(const foundation::Value& object);
    [[nodiscard]] static foundation::Value dictFromJson(const foundation::Value& json);
    [[nodiscard]] static std::optional<std::string> jsonFromDict(const foundation::Value& object);
};
