// libcurl behind one I/O thread. Requests are handed over under a lock and woken with
// curl_multi_wakeup; the multi handle keeps connections alive between requests to one host.
// Completion happens exactly once per request (answer, transport error, time-out or cancel),
// and always on the request's queue. Every libcurl return code is checked here: a setting
// libcurl refuses fails its request, since a request without its protocol limit or body cap
// must not go out. The C callbacks are noexcept; nothing may unwind through libcurl.
// Multipart forms go through libcurl's mime API; a file part is opened on the I/O thread and
// read from there in libcurl's upload-buffer steps, so a large file never sits in memory.
#include "platform/foundation/HttpClient.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/OwnThreads.h"
#include "platform/foundation/internal/HttpClientFaults.h"
#include "platform/foundation/internal/TlsLibrary.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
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

// The answer of every request the run's end leaves unanswered, and of those sent after it.
Error ended()
{
    return urlError(URLError::Cancelled, "the app is ending");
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
    case CURLE_FILESIZE_EXCEEDED:
        return URLError::DataLengthExceedsMaximum;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return URLError::NetworkConnectionLost;
    default:
        return URLError::Unknown;
    }
}

// curl_global_init runs once per process; its result is kept for every later start. OpenSSL
// starts first, so that libcurl's start of it leaves out the exit-time clean-up.
CURLcode curlGlobalInit()
{
    static const CURLcode code
        = internal::initTlsLibrary() ? curl_global_init(CURL_GLOBAL_DEFAULT) : CURLE_FAILED_INIT;
    return code;
}

// Sets options on one easy handle and keeps the first refusal, naming the option, so the
// request can fail with what was lost instead of going out without it.
class OptionSetter {
public:
    explicit OptionSetter(CURL* easy)
        : easy_(easy)
    {
    }

    template <class T> void set(CURLoption option, T value, const char* name)
    {
        if (failedOption_)
            return;
        CURLcode code = internal::HttpClientTestApi::optionFails(name)
            ? CURLE_UNKNOWN_OPTION
            : curl_easy_setopt(easy_, option, value);
        if (code != CURLE_OK) {
            failedOption_ = name;
            code_ = code;
        }
    }
    // Records a failure that is not a setopt (a header list that could not grow).
    void fail(const char* what, CURLcode code)
    {
        if (!failedOption_) {
            failedOption_ = what;
            code_ = code;
        }
    }

    [[nodiscard]] std::optional<Error> error() const
    {
        if (!failedOption_)
            return std::nullopt;
        return Error { kURLErrorDomain, static_cast<int>(URLError::Unknown),
            std::string("libcurl refused ") + failedOption_ + ": " + curl_easy_strerror(code_),
            RetryHint::Never };
    }

private:
    CURL* easy_;
    const char* failedOption_ = nullptr;
    CURLcode code_ = CURLE_OK;
};

// Names the option in the error, as spelled in curl.h.
#define ORBALT_SET_OPTION(setter, option, value) (setter).set(option, value, #option)

// A form part's file, read from an open descriptor at the offset libcurl asks for. It is opened
// once, when the request is configured; libcurl seeks it back only when it must send the body
// again (a reused connection that turned out closed).
struct FilePart {
    std::string path;
    int fd = -1;
    curl_off_t size = 0;
    curl_off_t offset = 0;

    FilePart() = default;
    FilePart(const FilePart&) = delete;
    FilePart& operator=(const FilePart&) = delete;
    ~FilePart()
    {
        if (fd >= 0)
            ::close(fd);
    }

    static std::size_t read(char* buffer, std::size_t size, std::size_t count, void* arg) noexcept
    {
        auto* f = static_cast<FilePart*>(arg);
        const curl_off_t left = f->size - f->offset;
        const std::size_t want = std::min(size * count, static_cast<std::size_t>(left));
        if (want == 0)
            return 0;
        ssize_t n;
        do
            n = ::pread(f->fd, buffer, want, f->offset);
        while (n < 0 && errno == EINTR);
        // A file that shrank or failed would leave the declared length short: stop the request.
        if (n <= 0)
            return CURL_READFUNC_ABORT;
        try {
            internal::HttpClientTestApi::fileWasRead(
                f->path, static_cast<std::uint64_t>(f->offset), static_cast<std::size_t>(n));
        } catch (...) {
            // An observer's failure is not the transfer's.
        }
        f->offset += n;
        return static_cast<std::size_t>(n);
    }

    static int seek(void* arg, curl_off_t offset, int origin) noexcept
    {
        auto* f = static_cast<FilePart*>(arg);
        if (origin != SEEK_SET || offset < 0 || offset > f->size)
            return CURL_SEEKFUNC_FAIL;
        f->offset = offset;
        return CURL_SEEKFUNC_OK;
    }

    static void free(void* arg) noexcept { delete static_cast<FilePart*>(arg); }
};

// Opens `part`'s file for reading; the error when it cannot be, or has another size.
std::optional<Error> openFilePart(const FormPart& part, std::unique_ptr<FilePart>& out)
{
    auto f = std::make_unique<FilePart>();
    f->path = part.filePath;
    f->fd = ::open(part.filePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (f->fd < 0) {
        const int error = errno;
        const bool missing = error == ENOENT || error == ENOTDIR;
        return Error { kURLErrorDomain,
            static_cast<int>(
                missing ? URLError::FileDoesNotExist : URLError::NoPermissionsToReadFile),
            "cannot open the form file: " + std::string(std::strerror(error)), RetryHint::Later };
    }
    struct stat st { };
    if (::fstat(f->fd, &st) != 0 || !S_ISREG(st.st_mode)
        || static_cast<std::uint64_t>(st.st_size) != part.fileSize)
        return Error { kURLErrorDomain, static_cast<int>(URLError::Unknown),
            "the form file changed since it was measured", RetryHint::Later };
    f->size = static_cast<curl_off_t>(part.fileSize);
    out = std::move(f);
    return std::nullopt;
}

// Test faults --------------------------------------------------------------------------

// Never destroyed: the detached I/O thread may configure a request during exit.
struct Faults {
    std::atomic<bool> any { false };
    std::mutex mutex;
    std::string failingOption;
    bool multiInitFails = false;
    std::atomic<bool> observingReads { false };
    internal::HttpClientTestApi::FileReadObserver readObserver;
    std::atomic<std::uint64_t> idleWaits { 0 };
};

Faults& faults()
{
    static Faults* f = new Faults();
    return *f;
}

}  // namespace

namespace internal {

void HttpClientTestApi::failOption(std::string option)
{
    Faults& f = faults();
    std::lock_guard lock(f.mutex);
    f.failingOption = std::move(option);
    f.any = true;
}

void HttpClientTestApi::failMultiInit()
{
    Faults& f = faults();
    std::lock_guard lock(f.mutex);
    f.multiInitFails = true;
    f.any = true;
}

void HttpClientTestApi::clearFaults()
{
    Faults& f = faults();
    std::lock_guard lock(f.mutex);
    f.failingOption.clear();
    f.multiInitFails = false;
    f.any = false;
}

bool HttpClientTestApi::optionFails(std::string_view option)
{
    Faults& f = faults();
    if (!f.any.load())
        return false;
    std::lock_guard lock(f.mutex);
    return !f.failingOption.empty() && f.failingOption == option;
}

bool HttpClientTestApi::multiInitFails()
{
    Faults& f = faults();
    if (!f.any.load())
        return false;
    std::lock_guard lock(f.mutex);
    return f.multiInitFails;
}

void HttpClientTestApi::observeFileReads(FileReadObserver observer)
{
    Faults& f = faults();
    std::lock_guard lock(f.mutex);
    f.observingReads = static_cast<bool>(observer);
    f.readObserver = std::move(observer);
}

void HttpClientTestApi::fileWasRead(std::string_view path, std::uint64_t offset, std::size_t bytes)
{
    Faults& f = faults();
    if (!f.observingReads.load())
        return;
    std::lock_guard lock(f.mutex);
    if (f.readObserver)
        f.readObserver(path, offset, bytes);
}

void HttpClientTestApi::ioThreadWaitsIdle()
{
    ++faults().idleWaits;
}

std::uint64_t HttpClientTestApi::idleWaitCount()
{
    return faults().idleWaits.load();
}

}  // namespace internal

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
        curl_mime* mime = nullptr;
        char errorText[CURL_ERROR_SIZE] = {};
        // Set by the callbacks when they stop the transfer.
        bool bodyTooLarge = false;
        bool outOfMemory = false;
        // Body bytes sent at the last upload report.
        std::size_t uploadReported = 0;

        ~Transfer()
        {
            if (headerList)
                curl_slist_free_all(headerList);
            if (easy)
                curl_easy_cleanup(easy);
            // After the handle: libcurl reads the form until the transfer is cleaned up.
            if (mime)
                curl_mime_free(mime);
        }
    };

    std::mutex mutex;
    // The I/O thread's wait while no transfer is open, or when curl_multi_poll fails.
    std::condition_variable wakeIdle;
    std::vector<std::shared_ptr<Transfer>> incoming;
    std::vector<std::pair<HttpRequestID, Error>> endings;
    std::map<HttpRequestID, std::shared_ptr<Transfer>> active;  // I/O thread only
    // Requests whose completion has not run yet; shared with the completions, which may run
    // after the engine is gone.
    std::shared_ptr<std::atomic<std::size_t>> inFlight
        = std::make_shared<std::atomic<std::size_t>>(0);
    std::atomic<HttpRequestID> nextID { 1 };
    std::string caFile;
    CURLM* multi = nullptr;
    bool started = false;
    bool stopping = false;
    bool ioThreadDone = false;  // the I/O thread left its loop

    bool hasEnded()
    {
        std::lock_guard lock(mutex);
        return stopping;
    }
    std::condition_variable ioThreadLeft;

    ~Engine()
    {
        if (multi)
            curl_multi_cleanup(multi);
    }

    // Under mutex. False when libcurl cannot start; a later send tries again.
    bool start()
    {
        if (started)
            return true;
        if (CURLcode code = curlGlobalInit(); code != CURLE_OK) {
            logError(
                "HttpClient", std::string("curl_global_init failed: ") + curl_easy_strerror(code));
            return false;
        }
        multi = internal::HttpClientTestApi::multiInitFails() ? nullptr : curl_multi_init();
        if (!multi) {
            logError("HttpClient", "curl_multi_init failed");
            return false;
        }
        started = true;
        std::thread([self = shared_from_this()] {
            nameOwnThread("http");
            self->loop();
            self->cancelLeft();
            std::lock_guard lock(self->mutex);
            self->ioThreadDone = true;
            self->ioThreadLeft.notify_all();
        }).detach();
        return true;
    }

    // Under mutex.
    void wake()
    {
        // An idle I/O thread waits on wakeIdle; one in curl_multi_poll loses at most its 1 s limit
        // to a lost wake-up.
        if (multi)
            (void)curl_multi_wakeup(multi);
        wakeIdle.notify_all();
    }

    void complete(const std::shared_ptr<Transfer>& t, HttpResult result)
    {
        if (t->timeout && t->clock)
            t->clock->cancel(t->timeout);
        // Let go of the clock before the answer is posted: the I/O thread may hold the transfer
        // a while longer, and whoever gets the answer may already be dropping its clock.
        t->clock.reset();
        auto queue = t->queue ? t->queue : DispatchQueue::main();
        // Counted until the completion has run: a waiter that sees none in flight sees no answer
        // still on its way to its queue either.
        queue->async([completion = std::move(t->completion), result = std::move(result),
                         inFlight = inFlight]() mutable {
            completion(std::move(result));
            --*inFlight;
        });
    }

    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) noexcept
    {
        auto* t = static_cast<Transfer*>(user);
        std::size_t n = size * count;
        std::string& body = t->response.body;
        const std::size_t limit = t->request.maxBodyBytes;
        if (n > limit - body.size()) {
            t->bodyTooLarge = true;
            return 0;  // any count but n stops the transfer with CURLE_WRITE_ERROR
        }
        try {
            // Grow by doubling, but never past the limit: the buffer stays within the cap.
            if (body.size() + n > body.capacity())
                body.reserve(std::min(limit, std::max(body.size() + n, 2 * body.capacity())));
            body.append(data, n);
        } catch (const std::bad_alloc&) {
            t->outOfMemory = true;
            return 0;
        }
        if (t->request.onProgress) {
            curl_off_t declared = -1;
            if (curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared)
                    != CURLE_OK
                || declared < 0)
                declared = 0;
            try {
                t->request.onProgress(body.size(), static_cast<std::size_t>(declared));
            } catch (...) {
                // A progress report is advisory; the transfer goes on.
            }
        }
        return n;
    }

    static std::size_t onHeader(
        char* data, std::size_t size, std::size_t count, void* user) noexcept
    {
        auto* t = static_cast<Transfer*>(user);
        std::string_view line(data, size * count);
        try {
            if (line.rfind("HTTP/", 0) == 0) {
                // A new status line (redirect, 100 Continue): the previous fields were not ours.
                t->response.headers.clear();
                return size * count;
            }
            auto colon = line.find(':');
            if (colon != std::string_view::npos && colon > 0)
                t->response.headers.emplace_back(
                    trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
        } catch (const std::bad_alloc&) {
            t->outOfMemory = true;
            return 0;
        }
        return size * count;
    }

    static int onTransferInfo(
        void* user, curl_off_t, curl_off_t, curl_off_t totalUp, curl_off_t sentUp) noexcept
    {
        auto* t = static_cast<Transfer*>(user);
        if (sentUp <= 0 || static_cast<std::size_t>(sentUp) == t->uploadReported)
            return 0;
        t->uploadReported = static_cast<std::size_t>(sentUp);
        std::size_t total
            = totalUp > 0 ? static_cast<std::size_t>(totalUp) : t->request.body.size();
        try {
            t->request.onUploadProgress(t->uploadReported, total);
        } catch (...) {
            // Advisory, as the answer's progress.
        }
        return 0;
    }

    // The request's form as a libcurl mime structure in t.mime; file parts are opened here.
    static std::optional<Error> buildForm(Transfer& t, OptionSetter& o)
    {
        static_assert(noexcept(FilePart::read(nullptr, 0, 0, nullptr)), "nothing may unwind");
        static_assert(noexcept(FilePart::seek(nullptr, 0, 0)), "nothing may unwind");
        t.mime = curl_mime_init(t.easy);
        if (!t.mime) {
            o.fail("curl_mime_init", CURLE_OUT_OF_MEMORY);
            return std::nullopt;
        }
        auto check = [&o](CURLcode code, const char* what) {
            if (code != CURLE_OK)
                o.fail(what, code);
            return code == CURLE_OK;
        };
        for (const FormPart& p : t.request.form) {
            curl_mimepart* part = curl_mime_addpart(t.mime);
            if (!part) {
                o.fail("curl_mime_addpart", CURLE_OUT_OF_MEMORY);
                return std::nullopt;
            }
            if (!check(curl_mime_name(part, p.name.c_str()), "curl_mime_name"))
                return std::nullopt;
            if (p.filePath.empty()) {
                if (!check(curl_mime_data(part, p.value.data(), p.value.size()), "curl_mime_data"))
                    return std::nullopt;
            } else {
                std::unique_ptr<FilePart> file;
                if (auto error = openFilePart(p, file))
                    return error;
                const curl_off_t size = file->size;
                // Once the call succeeds libcurl owns the file and frees it with the part.
                FilePart* raw = file.release();
                if (!check(curl_mime_data_cb(
                               part, size, &FilePart::read, &FilePart::seek, &FilePart::free, raw),
                        "curl_mime_data_cb")) {
                    FilePart::free(raw);
                    return std::nullopt;
                }
            }
            if (!p.fileName.empty()
                && !check(curl_mime_filename(part, p.fileName.c_str()), "curl_mime_filename"))
                return std::nullopt;
            if (!p.mimeType.empty()
                && !check(curl_mime_type(part, p.mimeType.c_str()), "curl_mime_type"))
                return std::nullopt;
        }
        return std::nullopt;
    }

    // Returns the error when libcurl refused a setting; the request must then not be sent.
    std::optional<Error> configure(Transfer& t)
    {
        static_assert(noexcept(onBody(nullptr, 0, 0, nullptr)), "nothing may unwind into libcurl");
        static_assert(
            noexcept(onHeader(nullptr, 0, 0, nullptr)), "nothing may unwind into libcurl");
        static_assert(
            noexcept(onTransferInfo(nullptr, 0, 0, 0, 0)), "nothing may unwind into libcurl");
        CURL* e = curl_easy_init();
        if (!e)
            return urlError(URLError::Unknown, "curl_easy_init failed");
        t.easy = e;
        const HttpRequest& r = t.request;
        OptionSetter o(e);
        ORBALT_SET_OPTION(o, CURLOPT_ERRORBUFFER, t.errorText);
        ORBALT_SET_OPTION(o, CURLOPT_URL, r.url.c_str());
        ORBALT_SET_OPTION(o, CURLOPT_NOSIGNAL, 1L);
        ORBALT_SET_OPTION(o, CURLOPT_PROTOCOLS_STR, "http,https");
        ORBALT_SET_OPTION(o, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        ORBALT_SET_OPTION(o, CURLOPT_FOLLOWLOCATION, r.followRedirects ? 1L : 0L);
        ORBALT_SET_OPTION(o, CURLOPT_MAXREDIRS, 5L);
        ORBALT_SET_OPTION(o, CURLOPT_TCP_NODELAY, 1L);
        ORBALT_SET_OPTION(o, CURLOPT_WRITEFUNCTION, &Engine::onBody);
        ORBALT_SET_OPTION(o, CURLOPT_WRITEDATA, &t);
        ORBALT_SET_OPTION(o, CURLOPT_HEADERFUNCTION, &Engine::onHeader);
        ORBALT_SET_OPTION(o, CURLOPT_HEADERDATA, &t);
        // A declared length over the cap fails before any body byte; others stop in onBody.
        ORBALT_SET_OPTION(o, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(r.maxBodyBytes));
        ORBALT_SET_OPTION(o, CURLOPT_SSL_VERIFYPEER, 1L);
        ORBALT_SET_OPTION(o, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!caFile.empty()) {
            ORBALT_SET_OPTION(o, CURLOPT_CAINFO, caFile.c_str());
            ORBALT_SET_OPTION(o, CURLOPT_CAPATH, "/etc/ssl/certs");
        }

        const std::string& m = r.method;
        if (m == "GET") {
            ORBALT_SET_OPTION(o, CURLOPT_HTTPGET, 1L);
        } else if (m == "HEAD") {
            ORBALT_SET_OPTION(o, CURLOPT_NOBODY, 1L);
        } else {
            if (m != "POST")
                ORBALT_SET_OPTION(o, CURLOPT_CUSTOMREQUEST, m.c_str());
            // POST and PUT always carry a length, or a server waits for a body that never comes.
            const bool hasBody
                = !r.form.empty() || m == "POST" || m == "PUT" || m == "PATCH" || !r.body.empty();
            if (!r.form.empty()) {
                if (auto error = buildForm(t, o))
                    return error;
                ORBALT_SET_OPTION(o, CURLOPT_MIMEPOST, t.mime);
            } else if (hasBody) {
                ORBALT_SET_OPTION(o, CURLOPT_POSTFIELDS, r.body.data());
                ORBALT_SET_OPTION(
                    o, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
            }
            if (hasBody && r.onUploadProgress) {
                ORBALT_SET_OPTION(o, CURLOPT_XFERINFOFUNCTION, &Engine::onTransferInfo);
                ORBALT_SET_OPTION(o, CURLOPT_XFERINFODATA, &t);
                ORBALT_SET_OPTION(o, CURLOPT_NOPROGRESS, 0L);
            }
        }

        bool hasAccept = false;
        auto append = [&t, &o](const std::string& line) {
            curl_slist* grown = curl_slist_append(t.headerList, line.c_str());
            if (!grown) {
                o.fail("curl_slist_append", CURLE_OUT_OF_MEMORY);
                return;
            }
            t.headerList = grown;
        };
        for (const auto& [name, value] : r.headers) {
            // Header text from outside must not smuggle extra lines into the request.
            if (name.find_first_of("\r\n:") != std::string::npos
                || value.find_first_of("\r\n") != std::string::npos)
                continue;
            // A form's type carries libcurl's boundary; another one would not match the body.
            if (!r.form.empty() && equalsIgnoringCase(name, "Content-Type"))
                continue;
            append(value.empty() ? name + ";" : name + ": " + value);
            hasAccept = hasAccept || equalsIgnoringCase(name, "Accept");
        }
        // libcurl's own defaults that the platform client does not send.
        append("Expect:");
        if (!hasAccept)
            append("Accept: */*");
        ORBALT_SET_OPTION(o, CURLOPT_HTTPHEADER, t.headerList);
        return o.error();
    }

    Error transferError(const Transfer& t, CURLcode code) const
    {
        if (t.bodyTooLarge || code == CURLE_FILESIZE_EXCEEDED) {
            return urlError(URLError::DataLengthExceedsMaximum,
                "answer body exceeds the limit of " + std::to_string(t.request.maxBodyBytes)
                    + " bytes");
        }
        if (t.outOfMemory)
            return urlError(URLError::Unknown, "out of memory while receiving the answer");
        std::string text = t.errorText[0] ? t.errorText : curl_easy_strerror(code);
        return urlError(mapCurlCode(code), text);
    }

    // Takes `id` off the multi handle and out of `active`; null when it is not there.
    std::shared_ptr<Transfer> detach(HttpRequestID id)
    {
        auto it = active.find(id);
        if (it == active.end())
            return nullptr;
        auto t = it->second;
        active.erase(it);
        if (CURLMcode code = curl_multi_remove_handle(multi, t->easy); code != CURLM_OK)
            logWarning("HttpClient",
                std::string("curl_multi_remove_handle: ") + curl_multi_strerror(code));
        return t;
    }

    void end(HttpRequestID id, const Error& error)
    {
        if (auto t = detach(id))
            complete(t, HttpResult { std::nullopt, error });
    }

    // A multi handle failure ends every transfer on it with that failure.
    void endAll(const char* call, CURLMcode code)
    {
        endAll(urlError(URLError::Unknown, std::string(call) + ": " + curl_multi_strerror(code)));
    }

    void endAll(const Error& error)
    {
        std::vector<HttpRequestID> ids;
        for (const auto& [id, t] : active)
            ids.push_back(id);
        for (HttpRequestID id : ids)
            end(id, error);
    }

    void finish(CURL* easy, CURLcode code)
    {
        HttpRequestID id = 0;
        for (const auto& [tid, t] : active) {
            if (t->easy == easy) {
                id = tid;
                break;
            }
        }
        auto t = detach(id);
        if (!t)
            return;
        if (code != CURLE_OK) {
            complete(t, HttpResult { std::nullopt, transferError(*t, code) });
            return;
        }
        long status = 0;
        if (CURLcode info = curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
            info != CURLE_OK || status == 0) {
            complete(t, HttpResult { std::nullopt, urlError(URLError::Unknown, "no status") });
            return;
        }
        char* finalURL = nullptr;
        if (curl_easy_getinfo(t->easy, CURLINFO_EFFECTIVE_URL, &finalURL) != CURLE_OK)
            finalURL = nullptr;
        t->response.status = status;
        t->response.url = finalURL ? finalURL : t->request.url;
        complete(t, HttpResult { std::move(t->response), std::nullopt });
    }

    // After the loop's end (the run's end), on the I/O thread: every request still unanswered
    // ends as cancelled, so whoever waits for its answer is told (a worker waiting on one would
    // otherwise hold the run's end), and its time-out lets go of the clock. Outside the lock: a
    // clock let go of may end its thread, whose time-outs take the lock.
    void cancelLeft()
    {
        const Error error = ended();
        endAll(error);
        std::vector<std::shared_ptr<Transfer>> waiting;
        {
            std::lock_guard lock(mutex);
            waiting.swap(incoming);
        }
        for (auto& t : waiting)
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
                if (auto error = configure(*t)) {
                    logWarning("HttpClient", error->message);
                    complete(t, HttpResult { std::nullopt, std::move(error) });
                    continue;
                }
                if (CURLMcode code = curl_multi_add_handle(multi, t->easy); code != CURLM_OK) {
                    complete(t,
                        HttpResult { std::nullopt,
                            urlError(URLError::Unknown,
                                std::string("curl_multi_add_handle: ")
                                    + curl_multi_strerror(code)) });
                    continue;
                }
                active.emplace(t->id, t);
            }
            for (auto& [id, error] : ending)
                end(id, error);

            int running = 0;
            if (CURLMcode code = curl_multi_perform(multi, &running); code != CURLM_OK)
                endAll("curl_multi_perform", code);
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
                if (msg->msg == CURLMSG_DONE)
                    finish(msg->easy_handle, msg->data.result);
            }
            if (active.empty()) {
                // Nothing for libcurl to drive: sleep until a request or a stop arrives, so an
                // idle client costs no wake-ups.
                internal::HttpClientTestApi::ioThreadWaitsIdle();
                std::unique_lock lock(mutex);
                wakeIdle.wait(
                    lock, [this] { return stopping || !incoming.empty() || !endings.empty(); });
                continue;
            }
            if (CURLMcode code = curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
                code != CURLM_OK) {
                endAll("curl_multi_poll", code);
                // Without a working poll, wait for new work on our own instead of spinning.
                std::unique_lock lock(mutex);
                wakeIdle.wait_for(lock, std::chrono::milliseconds(100),
                    [this] { return stopping || !incoming.empty() || !endings.empty(); });
            }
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

bool HttpClient::end(double seconds)
{
    std::unique_lock lock(engine_->mutex);
    engine_->stopping = true;
    engine_->wake();
    if (!engine_->started)
        return true;
    return engine_->ioThreadLeft.wait_for(
        lock, std::chrono::duration<double>(seconds), [this] { return engine_->ioThreadDone; });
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
    ++*engine_->inFlight;
    bool supported = request.url.rfind("http://", 0) == 0 || request.url.rfind("https://", 0) == 0;
    if (!supported || request.url.find_first_of(" \r\n") != std::string::npos) {
        engine_->complete(
            t, HttpResult { std::nullopt, urlError(URLError::BadURL, "unsupported URL") });
        return t->id;
    }
    if (engine_->hasEnded()) {
        engine_->complete(t, HttpResult { std::nullopt, ended() });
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
    std::unique_lock lock(engine_->mutex);
    if (engine_->stopping) {
        // Ended meanwhile: the I/O thread no longer takes requests.
        lock.unlock();
        engine_->complete(t, HttpResult { std::nullopt, ended() });
        return t->id;
    }
    if (!engine_->start()) {
        engine_->complete(t,
            HttpResult {
                std::nullopt, urlError(URLError::Unknown, "the HTTP engine could not start") });
        return t->id;
    }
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
    return engine_->inFlight->load();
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

#undef ORBALT_SET_OPTION
