// The HTTP client every server conversation goes through: one I/O thread drives libcurl, and
// each request completes once, on the queue it names (the main queue by default), with the
// answer (status, header fields, raw bytes) or a transport error. Time-outs run on
// foundation::Clock, so tests can trigger them with TestClock. TLS is verified against the
// system store, plus a CA file that tests may add.
#pragma once

#include "platform/foundation/Error.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace foundation {

class DispatchQueue;

// Transport errors (no answer at all) use this domain; codes below.
inline constexpr const char* kURLErrorDomain = "NSURLErrorDomain";
enum class URLError : int {
    Unknown = -1,
    Cancelled = -999,
    BadURL = -1000,
    TimedOut = -1001,
    CannotFindHost = -1003,
    CannotConnectToHost = -1004,
    NetworkConnectionLost = -1005,
    NotConnectedToInternet = -1009,
    FileDoesNotExist = -1100,  // a form part's file is missing
    NoPermissionsToReadFile = -1102,  // a form part's file cannot be opened for reading
    DataLengthExceedsMaximum = -1103,  // the answer body is longer than the request allows
    SecureConnectionFailed = -1200,
    ServerCertificateUntrusted = -1202,
};

// The default for HttpRequest::maxBodyBytes.
inline constexpr std::size_t kDefaultMaxBodyBytes = 64 * 1024 * 1024;

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// One part of a multipart/form-data body (HttpRequest::form).
struct FormPart {
    std::string name;
    // The part's bytes, when it names no file.
    std::string value;
    // When set, the part's bytes are read from this file by the client's I/O thread as the body
    // goes out, so the file is never held in memory. The request fails with
    // URLError::FileDoesNotExist or NoPermissionsToReadFile when it cannot be opened, and with
    // URLError::Unknown when it no longer has `fileSize` bytes: what a caller reports as sent
    // is what went out.
    std::string filePath;
    std::uint64_t fileSize = 0;
    // The part's "filename" and Content-Type; empty for none.
    std::string fileName;
    std::string mimeType;
};

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    // Sent in this order. A later entry with the same name (compared without case) replaces an
    // earlier one in place.
    HeaderList headers;
    std::string body;
    // When not empty (and the method is not GET or HEAD), the body is multipart/form-data of
    // these parts, in order, and `body` is not sent. The boundary and the Content-Type header
    // are the client's own (a Content-Type of `headers` is dropped); names and file names keep
    // their bytes except that '"', CR and LF become %22, %0D and %0A.
    std::vector<FormPart> form;
    double timeoutSeconds = 60;
    bool followRedirects = true;
    // An answer whose body is longer fails with URLError::DataLengthExceedsMaximum; no more
    // than this many body bytes are ever held.
    std::size_t maxBodyBytes = kDefaultMaxBodyBytes;
    // Called on the client's I/O thread each time body bytes arrive, with the bytes received
    // so far and the declared length (0 when the answer declares none). Keep it short; what
    // it throws is dropped.
    std::function<void(std::size_t received, std::size_t expected)> onProgress;
    // Called on the client's I/O thread as the request body goes out, with the bytes sent so far
    // and the body's length; only when the body sent so far grew. Same rules as onProgress.
    std::function<void(std::size_t sent, std::size_t total)> onUploadProgress;

    void setHeader(std::string name, std::string value);
};

struct HttpResponse {
    long status = 0;
    HeaderList headers;  // as received, in order
    std::string body;
    std::string url;  // the final address after redirects

    // The first header field of `name`, compared without case; nullopt when missing.
    [[nodiscard]] std::optional<std::string> header(std::string_view name) const;
};

// What one request ends with: an answer (any status) or a transport error with no answer.
struct HttpResult {
    std::optional<HttpResponse> response;
    std::optional<Error> error;
    [[nodiscard]] bool hasResponse() const { return response.has_value(); }
};

using HttpRequestID = std::uint64_t;

class HttpClient {
public:
    using Completion = std::function<void(HttpResult)>;

    [[nodiscard]] static HttpClient& shared();
    // Stops the I/O thread and waits at most `seconds` for it to leave (the end of a run):
    // requests in flight complete with URLError::Cancelled, as do later ones, at once, unsent.
    // False on time-out.
    bool end(double seconds);

    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Starts `request`; `completion` runs once on `queue` (main when null). Returns an id for
    // cancel(). A malformed address, or one that is not http or https, completes with
    // URLError::BadURL; redirects are followed to http and https only. When libcurl refuses a
    // setting of the request, the request fails rather than going out without it.
    HttpRequestID send(
        HttpRequest request, Completion completion, std::shared_ptr<DispatchQueue> queue = nullptr);
    // Ends the request with URLError::Cancelled, unless it already completed.
    void cancel(HttpRequestID id);

    // Trusts `caFile` (PEM) in addition to the system store; empty removes it. For tests.
    void setExtraCAFile(std::string caFile);
    // Requests whose completion has not run yet (0 once every answer has reached its block).
    [[nodiscard]] std::size_t inFlightCount() const;

private:
    struct Engine;
    std::shared_ptr<Engine> engine_;
};

// Percent-encodes `text` for a query or form value (unreserved characters kept).
[[nodiscard]] std::string percentEncode(std::string_view text);
// Percent-encodes one path segment: "/" and everything outside the unreserved set escaped.
[[nodiscard]] std::string percentEncodePathSegment(std::string_view text);

}  // namespace foundation
