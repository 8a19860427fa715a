// Downloads one HTTP resource into a file without holding it in memory. The bytes go to a
// temporary file beside the target, which is renamed onto the target only when the whole body
// arrived, so the target never holds a partial file. Each task runs libcurl on a thread of its
// own; progress and the one completion run on the task's queue (main by default). A task ends
// after `idleTimeoutSeconds` on foundation::Clock without any byte from the server, never for
// its total time, so tests drive the time-out with TestClock. There is no HTTP cache.
#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/HttpClient.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace foundation {

class DispatchQueue;

// An answer other than 200 (or 206 to a resume) fails in this domain; the code is the status.
inline constexpr const char* kHTTPStatusErrorDomain = "HTTPStatus";

// What a resumed task needs: the bytes kept in `partialPath` and the validator that proves the
// server still has the same resource. Only made when the server sent `ETag` (strong) or
// `Last-Modified` and `Accept-Ranges: bytes`.
struct DownloadResumeData {
    std::string url;
    std::string destinationPath;
    std::string partialPath;
    std::uint64_t bytes = 0;
    std::string validator;
};

struct DownloadRequest {
    std::string url;
    // Where the finished file goes; its folder must exist. A file already there is replaced
    // only when the download succeeds.
    std::string destinationPath;
    // Sent in order; header text with CR or LF is dropped.
    HeaderList headers;
    double idleTimeoutSeconds = 15;
};

struct DownloadResult {
    // Unset on success. Transport failures use kURLErrorDomain (Cancelled after cancel(),
    // TimedOut after the idle time-out, NetworkConnectionLost for a body shorter than its
    // Content-Length), statuses kHTTPStatusErrorDomain, file failures kPOSIXErrorDomain.
    std::optional<Error> error;
    long status = 0;
    // The destination on success.
    std::string path;
    std::uint64_t bytes = 0;
    // From Content-Disposition (`filename*` first, then `filename`), as sent: the caller
    // decides whether it is a safe name. Empty when the answer names none.
    std::string suggestedName;
    // Set on failure when the bytes kept can be resumed; the partial file is otherwise removed.
    std::optional<DownloadResumeData> resumeData;
};

class DownloadTask {
public:
    // Bytes in the file so far (kept bytes of a resume included) and the whole length, 0 when
    // the answer declares none. Reports are coalesced: the latest count always arrives.
    using ProgressHandler = std::function<void(std::uint64_t received, std::uint64_t expected)>;
    using Completion = std::function<void(DownloadResult)>;

    // Starts a download. `completion` runs once on `queue` (main when null) unless the task is
    // destroyed first.
    [[nodiscard]] static std::unique_ptr<DownloadTask> start(DownloadRequest request,
        ProgressHandler progress, Completion completion,
        std::shared_ptr<DispatchQueue> queue = nullptr);
    // Continues from `data` with `Range` and `If-Range`; a 200 answer (the resource changed)
    // starts again from zero. `idleTimeoutSeconds` and `headers` as for start().
    [[nodiscard]] static std::unique_ptr<DownloadTask> resume(DownloadResumeData data,
        ProgressHandler progress, Completion completion,
        std::shared_ptr<DispatchQueue> queue = nullptr, HeaderList headers = {},
        double idleTimeoutSeconds = 15);

    // Destroying a running task cancels it without calling its completion; nobody can hold its
    // resume data then, so the partial file is removed.
    ~DownloadTask();
    DownloadTask(const DownloadTask&) = delete;
    DownloadTask& operator=(const DownloadTask&) = delete;

    // Ends the task with URLError::Cancelled and, where the server allows, resume data.
    // Nothing happens when it already ended.
    void cancel();

    // Tasks whose completion has not run yet, in the whole process (for test barriers).
    [[nodiscard]] static std::size_t inFlightCount();

    struct State;

private:
    explicit DownloadTask(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

// The file name a Content-Disposition value suggests: `filename*` (RFC 5987, UTF-8 or
// ISO-8859-1, percent-decoded) first, then a quoted or plain `filename`; empty for none.
[[nodiscard]] std::string suggestedFileName(std::string_view contentDisposition);

}  // namespace foundation
