// A client of the stand-in platform server that speaks like the app: the app's Accept and
// User-Agent, form bodies, and the bearer token when one is set. Tests use it for "the other
// side": a second user acting on the server while the app under test watches.
#pragma once

#include "tools/wire/Json.h"

#include <httplib.h>

#include <string>
#include <utility>

namespace platformserver::test {

using wire::Json;

inline const char* kClientCredential = "c0ffe921-5d3e-4e6f-8a1b-2c9d0e7f6a53:";
inline const char* kAccept = "application/vnd.direruz-cn.v1+json";
inline const char* kUserAgent = "direruz/ios/1.0.0.1";

struct Answer {
    int status = 0;  // 0: no answer
    std::string body;
    httplib::Headers headers;

    [[nodiscard]] Json json() const { return Json::parse(body).value_or(Json()); }
    [[nodiscard]] std::string header(const char* name) const
    {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

inline Answer toAnswer(const httplib::Result& result)
{
    Answer a;
    if (!result)
        return a;
    a.status = result->status;
    a.body = result->body;
    a.headers = result->headers;
    return a;
}

// How long a test's own request may wait for the stand-in's answer. The HTTP library's default
// of 5 s is no bound on a hung server but a race with the server's work: recognising a photo
// took longer than that on a loaded machine, and the answer on its way was dropped. A server
// that never answers is still caught, by this bound or by the test's own time limit.
inline constexpr time_t kAnswerSeconds = 120;

// A client that speaks like the app: the app's Accept and User-Agent, form bodies, and the
// bearer token when one is set. Each request has a connection of its own: the stand-in closes a
// kept-alive connection after 2 s idle, and this HTTP library sends the next request on it
// anyway and gets no answer, which a test that paused longer on a loaded machine saw.
class ApiClient {
public:
    explicit ApiClient(int port)
        : http_("127.0.0.1", port)
    {
        http_.set_tcp_nodelay(true);
        http_.set_read_timeout(kAnswerSeconds, 0);
        http_.set_write_timeout(kAnswerSeconds, 0);
    }

    std::string token;

    [[nodiscard]] httplib::Headers headers(httplib::Headers extra = {}) const
    {
        httplib::Headers h { { "Accept", kAccept }, { "User-Agent", kUserAgent } };
        if (!token.empty())
            h.emplace("Authorization", "Bearer " + token);
        for (auto& [k, v] : extra) {
            h.erase(k);
            h.emplace(k, v);
        }
        return h;
    }

    Answer get(const std::string& path, httplib::Headers extra = {})
    {
        return toAnswer(http_.Get(("/rizi_za/v1/" + path).c_str(), headers(std::move(extra))));
    }
    Answer del(const std::string& path)
    {
        return toAnswer(http_.Delete(("/rizi_za/v1/" + path).c_str(), headers()));
    }
    Answer post(const std::string& path, const httplib::Params& form = {})
    {
        return toAnswer(http_.Post(("/rizi_za/v1/" + path).c_str(), headers(), form));
    }
    Answer put(const std::string& path, const httplib::Params& form = {})
    {
        return toAnswer(http_.Put(("/rizi_za/v1/" + path).c_str(), headers(), form));
    }
    Answer multipart(const std::string& path, const httplib::MultipartFormDataItems& items)
    {
        return toAnswer(http_.Post(("/rizi_za/v1/" + path).c_str(), headers(), items));
    }
    // The raw client, for requests that break the rules on purpose.
    httplib::Client& raw() { return http_; }

private:
    httplib::Client http_;
};

// Password grant through the token endpoint; answers the token answer as it came.
inline Answer grantPassword(int port, const std::string& phone, const std::string& password)
{
    httplib::Client http("127.0.0.1", port);
    http.set_tcp_nodelay(true);
    http.set_read_timeout(kAnswerSeconds, 0);
    http.set_write_timeout(kAnswerSeconds, 0);
    http.set_basic_auth(std::string(kClientCredential, 36).c_str(), "");
    return toAnswer(http.Post("/login_sc/oauth/token",
        httplib::Headers { { "Accept", "application/json" }, { "User-Agent", kUserAgent } },
        httplib::Params {
            { "grant_type", "password" }, { "username", phone }, { "password", password } }));
}

// A client signed in as `phone`; its token stays empty when the grant was refused.
inline ApiClient signedInClient(int port, const std::string& phone, const std::string& password)
{
    ApiClient client(port);
    client.token = grantPassword(port, phone, password).json()["access_token"].asString();
    return client;
}

}  // namespace platformserver::test
