// libcurl behind one I/O thread. Requests are handed over under a lock and woken with
// curl_multi_wakeup; the multi handle keeps connections alive between requests to one host.
// Completion happens exactly once per request (answer, transport error, time-out or cancel),
// and always on the request's queue.
#include "platform/foundation/HttpClient.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"

#include <curl/curl.h>

#include <atomic>
#include <cctype>
#include <map>
#include <mutex>
#include <thread>

namespace foundation {
namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i]))
            != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

std::string trim(std::string_view s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n'))
        --e;
    return std::string(s.substr(b, e - b));
}

Error urlError(URLError code, std::string message)
{
    RetryHint hint = RetryHint::Later;
    if (code == URLError::BadURL || code == URLError::ServerCertificateUntrusted
        || code == URLError::SecureConnectionFailed || code == URLError::Cancelled)
        hint = RetryHint::Never;
    return Error { kURLErrorDomain, static_cast<int>(code), std::move(message), hint };
}

URLError mapCurlCode(CURLcode code)
{
    switch (code) {
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return URLError::BadURL;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return URLError::CannotFindHost;
    case CURLE_COULDNT_CONNECT:
        return URLError::CannotConnectToHost;
    case CURLE_OPERATION_TIMEDOUT:
        return URLError::TimedOut;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
        return URLError::ServerCertificateUntrusted;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
        return URLError::SecureConnectionFailed;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return URLError::NetworkConnectionLost;
    default:
        return URLError::Unknown;
    }
}

struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

}  // namespace

void HttpRequest::setHeader(std::string name, std::string value)
{
    for (auto& [n, v] : headers) {
        if (equalsIgnoringCase(n, name)) {
            v = std::move(value);
            return;
        }
    }
    headers.emplace_back(std::move(name), std::move(value));
}

std::optional<std::string> HttpResponse::header(std::string_view name) const
{
    for (const auto& [n, v] : headers) {
        if (equalsIgnoringCase(n, name))
            return v;
    }
    return std::nullopt;
}

struct HttpClient::Engine : std::enable_shared_from_this<HttpClient::Engine> {
    struct Transfer {
        HttpRequestID id = 0;
        HttpRequest request;
        HttpResponse response;
        Completion completion;
        std::shared_ptr<DispatchQueue> queue;
        std::shared_ptr<Clock> clock;
        TimerID timeout = 0;
        CURL* easy = nullptr;
        curl_slist* headerList = nullptr;
        char errorText[CURL_ERROR_SIZE] = {};

        ~Transfer()
        {
            if (headerList)
                curl_slist_free_all(headerList);
            if (easy)
                curl_easy_cleanup(easy);
        }
    };

    std::mutex mutex;
    std::vector<std::shared_ptr<Transfer>> incoming;
    std::vector<std::pair<HttpRequestID, Error>> endings;
    std::map<HttpRequestID, std::shared_ptr<Transfer>> active;  // I/O thread only
    std::atomic<std::size_t> inFlight { 0 };
    std::atomic<HttpRequestID> nextID { 1 };
    std::string caFile;
    CURLM* multi = nullptr;
    bool started = false;
    bool stopping = false;

    ~Engine()
    {
        if (multi)
            curl_multi_cleanup(multi);
    }

    void start()
    {
        // Under mutex.
        if (started)
            return;
        static CurlGlobal global;
        multi = curl_multi_init();
        started = true;
        std::thread([self = shared_from_this()] { self->loop(); }).detach();
    }

    void wake()
    {
        if (multi)
            curl_multi_wakeup(multi);
    }

    void complete(const std::shared_ptr<Transfer>& t, HttpResult result)
    {
        if (t->timeout && t->clock)
            t->clock->cancel(t->timeout);
        --inFlight;
        auto queue = t->queue ? t->queue : DispatchQueue::main();
        queue->async([completion = std::move(t->completion), result = std::move(result)]() mutable {
            completion(std::move(result));
        });
    }

    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user)
    {
        auto* t = static_cast<Transfer*>(user);
        t->response.body.append(data, size * count);
        return size * count;
    }

    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user)
    {
        auto* t = static_cast<Transfer*>(user);
        std::string_view line(data, size * count);
        if (line.rfind("HTTP/", 0) == 0) {
            // A new status line (redirect, 100 Continue): the previous fields were not ours.
            t->response.headers.clear();
            return size * count;
        }
        auto colon = line.find(':');
        if (colon != std::string_view::npos && colon > 0)
            t->response.headers.emplace_back(
                trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
        return size * count;
    }

    bool configure(Transfer& t)
    {
        CURL* e = curl_easy_init();
        if (!e)
            return false;
        t.easy = e;
        const HttpRequest& r = t.request;
        curl_easy_setopt(e, CURLOPT_URL, r.url.c_str());
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, r.followRedirects ? 1L : 0L);
        curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
        curl_easy_setopt(e, CURLOPT_TCP_NODELAY, 1L);
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorText);
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Engine::onBody);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Engine::onHeader);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!caFile.empty()) {
            curl_easy_setopt(e, CURLOPT_CAINFO, caFile.c_str());
            curl_easy_setopt(e, CURLOPT_CAPATH, "/etc/ssl/certs");
        }

        const std::string& m = r.method;
        if (m == "GET") {
            curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
        } else if (m == "HEAD") {
            curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
        } else {
            if (m != "POST")
                curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, m.c_str());
            // POST and PUT always carry a length, or a server waits for a body that never comes.
            if (m == "POST" || m == "PUT" || m == "PATCH" || !r.body.empty()) {
                curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.body.data());
                curl_easy_setopt(
                    e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
            }
        }

        bool hasAccept = false;
        for (const auto& [name, value] : r.headers) {
            // Header text from outside must not smuggle extra lines into the request.
            if (name.find_first_of("\r\n:") != std::string::npos
                || value.find_first_of("\r\n") != std::string::npos)
                continue;
            std::string line = value.empty() ? name + ";" : name + ": " + value;
            t.headerList = curl_slist_append(t.headerList, line.c_str());
            hasAccept = hasAccept || equalsIgnoringCase(name, "Accept");
        }
        // libcurl's own defaults that the platform client does not send.
        t.headerList = curl_slist_append(t.headerList, "Expect:");
        if (!hasAccept)
            t.headerList = curl_slist_append(t.headerList, "Accept: */*");
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headerList);
        curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
        return true;
    }

    void end(HttpRequestID id, const Error& error)
    {
        auto it = active.find(id);
        if (it == active.end())
            return;
        auto t = it->second;
        active.erase(it);
        curl_multi_remove_handle(multi, t->easy);
        complete(t, HttpResult { std::nullopt, error });
    }

    void loop()
    {
        for (;;) {
            std::vector<std::shared_ptr<Transfer>> adding;
            std::vector<std::pair<HttpRequestID, Error>> ending;
            {
                std::lock_guard lock(mutex);
                if (stopping)
                    break;
                adding.swap(incoming);
                ending.swap(endings);
            }
            for (auto& t : adding) {
                if (!configure(*t)) {
                    complete(
                        t, HttpResult { std::nullopt, urlError(URLError::Unknown, "curl init") });
                    continue;
                }
                active.emplace(t->id, t);
                curl_multi_add_handle(multi, t->easy);
            }
            for (auto& [id, error] : ending)
                end(id, error);

            int running = 0;
            curl_multi_perform(multi, &running);
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
                if (msg->msg != CURLMSG_DONE)
                    continue;
                Transfer* raw = nullptr;
                curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &raw);
                CURLcode code = msg->data.result;
                auto it = active.find(raw->id);
                if (it == active.end())
                    continue;
                auto t = it->second;
                active.erase(it);
                curl_multi_remove_handle(multi, t->easy);
                if (code == CURLE_OK) {
                    long status = 0;
                    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
                    char* finalURL = nullptr;
                    curl_easy_getinfo(t->easy, CURLINFO_EFFECTIVE_URL, &finalURL);
                    t->response.status = status;
                    t->response.url = finalURL ? finalURL : t->request.url;
                    complete(t, HttpResult { std::move(t->response), std::nullopt });
                } else {
                    std::string text = t->errorText[0] ? t->errorText : curl_easy_strerror(code);
                    complete(t, HttpResult { std::nullopt, urlError(mapCurlCode(code), text) });
                }
            }
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
    }
};

HttpClient& HttpClient::shared()
{
    static HttpClient* client = new HttpClient();  // its thread serves until exit
    return *client;
}

HttpClient::HttpClient()
    : engine_(std::make_shared<Engine>())
{
}

HttpClient::~HttpClient()
{
    std::lock_guard lock(engine_->mutex);
    engine_->stopping = true;
    engine_->wake();
}

HttpRequestID HttpClient::send(
    HttpRequest request, Completion completion, std::shared_ptr<DispatchQueue> queue)
{
    auto t = std::make_shared<Engine::Transfer>();
    t->id = engine_->nextID++;
    t->completion = std::move(completion);
    t->queue = std::move(queue);
    ++engine_->inFlight;
    bool supported = request.url.rfind("http://", 0) == 0 || request.url.rfind("https://", 0) == 0;
    if (!supported || request.url.find_first_of(" \r\n") != std::string::npos) {
        engine_->complete(
            t, HttpResult { std::nullopt, urlError(URLError::BadURL, "unsupported URL") });
        return t->id;
    }
    double timeout = request.timeoutSeconds;
    t->request = std::move(request);
    if (timeout > 0) {
        t->clock = Clock::shared();
        std::weak_ptr<Engine> weak = engine_;
        HttpRequestID id = t->id;
        t->timeout = t->clock->after(timeout, [weak, id] {
            if (auto engine = weak.lock()) {
                std::lock_guard lock(engine->mutex);
                engine->endings.emplace_back(id, urlError(URLError::TimedOut, "request timed out"));
                engine->wake();
            }
        });
    }
    std::lock_guard lock(engine_->mutex);
    engine_->start();
    engine_->incoming.push_back(t);
    engine_->wake();
    return t->id;
}

void HttpClient::cancel(HttpRequestID id)
{
    std::lock_guard lock(engine_->mutex);
    engine_->endings.emplace_back(id, urlError(URLError::Cancelled, "cancelled"));
    engine_->wake();
}

void HttpClient::setExtraCAFile(std::string caFile)
{
    std::lock_guard lock(engine_->mutex);
    engine_->caFile = std::move(caFile);
}

std::size_t HttpClient::inFlightCount() const
{
    return engine_->inFlight.load();
}

namespace {
std::string encode(std::string_view text)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}
}  // namespace

std::string percentEncode(std::string_view text)
{
    return encode(text);
}

std::string percentEncodePathSegment(std::string_view text)
{
    // "." and ".." are not escaped by the unreserved rule but would walk the server's path.
    if (text == "." || text == "..")
        return text.size() == 1 ? "%2E" : "%2E%2E";
    return encode(text);
}

}  // namespace foundation
