// One thread per download drives its own libcurl multi handle, so cancel() and the idle
// time-out wake it at once (curl_multi_wakeup) instead of waiting for libcurl's next progress
// call. Body bytes are written straight to the partial file; the thread decides on the first
// body byte whether it appends (206 to a resume, whose Content-Range starts at the kept length)
// or starts over (200). The idle timer runs on foundation::Clock and reads the clock time of the
// last byte, which the thread stores; the completion is posted once, after every progress post,
// so progress never follows it. Every libcurl return code is checked here.
#include "platform/foundation/DownloadTask.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/OwnThreads.h"
#include "platform/foundation/internal/TlsLibrary.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>

namespace foundation {
namespace {

// One process-wide counter: dlLaunch raises it before anything can end the task, and the block
// that finish() queues lowers it once the completion has run. It is atomic because tasks may start
// and end on different threads.
std::atomic<std::size_t>& downloadsInFlight()
{
    static std::atomic<std::size_t> count { 0 };
    return count;
}

// The casts to unsigned char matter: std::tolower is undefined for a negative char, and header
// bytes above 0x7F are negative where char is signed.
bool dlEqualsIgnoringCase(std::string_view a, std::string_view b)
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

// Line ends are stripped from the back because libcurl hands over each header line with its CR LF
// still attached.
std::string_view dlTrim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (
        !s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// A cancel and a bad URL get RetryHint::Never, since repeating the same request would not change
// the outcome. The other codes are worth another try later.
Error dlURLError(URLError code, std::string message)
{
    RetryHint hint = code == URLError::Cancelled || code == URLError::BadURL ? RetryHint::Never
                                                                             : RetryHint::Later;
    return Error { kURLErrorDomain, static_cast<int>(code), std::move(message), hint };
}

// Sorts libcurl's result into the coarser URLError. A write stopped by onBody ends as a libcurl
// write error, but transfer() returns fileError before it gets here, so the real cause is not lost
// as Unknown.
URLError dlMapCurlCode(CURLcode code)
{
    switch (code) {
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return URLError::BadURL;
    case CURLE_COULDNT_RESOLVE_HOST:
        return URLError::CannotFindHost;
    case CURLE_COULDNT_CONNECT:
        return URLError::CannotConnectToHost;
    case CURLE_OPERATION_TIMEDOUT:
        return URLError::TimedOut;
    case CURLE_PEER_FAILED_VERIFICATION:
        return URLError::ServerCertificateUntrusted;
    case CURLE_SSL_CONNECT_ERROR:
        return URLError::SecureConnectionFailed;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return URLError::NetworkConnectionLost;
    // The code becomes Unknown, but transfer() still puts libcurl's own text into the message.
    default:
        return URLError::Unknown;
    }
}

int dlHexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Turns each %XX into one byte and copies a malformed or cut-off escape as it stands: "a%20b"
// gives "a b", while "100%" and "%zz" stay unchanged. The result is raw bytes in whatever charset
// the sender named, not yet UTF-8.
std::string dlPercentDecode(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            int hi = dlHexValue(s[i + 1]), lo = dlHexValue(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// A Latin-1 byte equals its code point, so values from 0x80 up need exactly two UTF-8 bytes. For
// 0xE9 the lead byte is 0xC0 | 3 = 0xC3 and the second is 0x80 | 0x29 = 0xA9.
std::string dlLatin1ToUTF8(std::string_view s)
{
    std::string out;
    for (unsigned char c : s) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The "start" of a "bytes start-end/total" Content-Range.
std::optional<std::uint64_t> dlRangeStart(std::string_view value)
{
    value = dlTrim(value);
    if (value.rfind("bytes ", 0) != 0)
        return std::nullopt;
    value.remove_prefix(6);
    std::uint64_t start = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), start);
    if (ec != std::errc() || end == value.data() || end == value.data() + value.size()
        || *end != '-')
        return std::nullopt;
    return start;
}

}  // namespace

// Everything one download needs, owned jointly by the DownloadTask handle, the download thread and
// the blocks waiting on the queue. The handle may therefore die first while the thread winds down.
// The idle timer holds only a weak reference.
struct DownloadTask::State : std::enable_shared_from_this<DownloadTask::State> {
    // Fixed before the thread starts.
    DownloadRequest request;
    std::string partialPath;
    // Stays 0 for a fresh start and for a resume whose partial file no longer matches. A value
    // above 0 is what makes configure() send Range and what lets a 206 count as success.
    std::uint64_t keptBytes = 0;  // the resume's offset
    std::string sentValidator;  // If-Range of a resume
    ProgressHandler progress;
    Completion completion;
    std::shared_ptr<DispatchQueue> queue;
    std::shared_ptr<Clock> clock;
    // Created in dlLaunch before the thread exists and null when libcurl could not start, so
    // cancel() tests it before the wake-up.
    CURLM* multi = nullptr;

    // Shared between the thread, the queue and the timer.
    std::atomic<bool> cancelled { false };
    std::atomic<bool> timedOut { false };
    std::atomic<bool> abandoned { false };  // the handle died: no completion
    std::atomic<bool> finished { false };
    // True while a progress block waits on the queue, so a slow queue holds at most one.
    std::atomic<bool> progressPending { false };
    // The thread's byte counts, published for the progress block that runs on the queue.
    std::atomic<std::uint64_t> received { 0 };
    std::atomic<std::uint64_t> expected { 0 };
    // Seconds on clock->monotonic(), written by the download thread and compared with the same
    // clock in idleTimerFired().
    std::atomic<double> lastByteAt { 0 };
    std::mutex timerMutex;
    // Guarded by timerMutex; 0 means no timer is armed.
    TimerID idleTimer = 0;

    // The thread's own.
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    char errorText[CURL_ERROR_SIZE] = {};
    int fd = -1;
    bool bodyStarted = false;
    // Kept apart from libcurl's result because a callback can only say "stop" by its return value.
    // transfer() looks here first to report the real reason.
    std::optional<Error> fileError;
    HeaderList responseHeaders;
    std::uint64_t fileBytes = 0;  // bytes in the partial file
    std::uint64_t postedBytes = 0;  // fileBytes at the last progress post
    static constexpr std::uint64_t kProgressStepBytes = 256 * 1024;
    // A progress bar needs no more than a frame's worth of reports.
    static constexpr auto kProgressInterval = std::chrono::milliseconds(16);
    std::chrono::steady_clock::time_point postedAt {};

    // Runs when the last owner lets go, so no transfer is using these handles any more. The easy
    // handle has to leave the multi handle before either is cleaned up.
    ~State()
    {
        if (fd >= 0)
            ::close(fd);
        if (headerList)
            curl_slist_free_all(headerList);
        if (easy) {
            if (multi)
                (void)curl_multi_remove_handle(multi, easy);
            curl_easy_cleanup(easy);
        }
        if (multi)
            curl_multi_cleanup(multi);
    }

    // Returns the first field of that name; later duplicates are ignored. Names are compared
    // without case, as HTTP requires.
    [[nodiscard]] std::optional<std::string> header(std::string_view name) const
    {
        for (const auto& [n, v] : responseHeaders) {
            if (dlEqualsIgnoringCase(n, name))
                return v;
        }
        return std::nullopt;
    }

    // The validator of this answer when it allows ranges; empty otherwise.
    [[nodiscard]] std::string resumableValidator() const
    {
        auto ranges = header("Accept-Ranges");
        if (!ranges || !dlEqualsIgnoringCase(dlTrim(*ranges), "bytes"))
            return {};
        // A weak ETag cannot go into If-Range.
        if (auto etag = header("ETag"); etag && !etag->empty() && etag->rfind("W/", 0) != 0)
            return *etag;
        // Also reached when the ETag is weak or empty, so such an answer can still be resumed by
        // its date.
        if (auto modified = header("Last-Modified"); modified && !modified->empty())
            return *modified;
        return {};
    }

    // Called for header lines as well as body bytes, so a server that is still sending headers
    // does not count as idle.
    void touch() { lastByteAt.store(clock->monotonic()); }

    // Queues one report unless one is already waiting. The counts are read when the block runs,
    // not when it is queued, so a waiting block delivers the newest numbers and skipped posts lose
    // nothing.
    void postProgress()
    {
        if (!progress || progressPending.exchange(true))
            return;
        queue->async([self = shared_from_this()] {
            // Cleared before the counts are read. Bytes that arrive after the read then find the
            // flag down and queue another report; in the other order the last count could go
            // unreported.
            self->progressPending = false;
            if (!self->finished.load() && !self->abandoned.load())
                self->progress(self->received.load(), self->expected.load());
        });
    }

    // Opens the partial file for this answer on its first body byte (or at the end of an empty
    // one). False with fileError set when it cannot be written.
    bool prepareFile()
    {
        // Later calls only repeat the first verdict, so the file is opened and cut once per
        // transfer.
        if (bodyStarted)
            return fileError == std::nullopt;
        bodyStarted = true;
        long status = 0;
        if (curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK)
            status = 0;
        std::uint64_t start = 0;
        if (status == 206) {
            auto rangeStart = dlRangeStart(header("Content-Range").value_or(""));
            // A missing or unreadable Content-Range compares unequal too. With 1000 bytes kept, an
            // answer starting at 0 or 1200 is refused before the file is touched, because
            // appending it would repeat or skip bytes.
            if (keptBytes == 0 || rangeStart != keptBytes) {
                fileError = dlURLError(URLError::Unknown, "the range answer does not continue");
                return false;
            }
            start = keptBytes;
        } else if (status != 200) {
            return false;  // judged by its status when the transfer ends
        }
        // Opened without O_TRUNC because a resume must keep its first bytes. ftruncate then cuts
        // the file to start: 0 for a 200, which drops older content, or the kept length for a 206.
        // lseek puts the first write at that point.
        fd = ::open(partialPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(start)) != 0
            || ::lseek(fd, static_cast<off_t>(start), SEEK_SET) < 0) {
            fileError = Error::posix(errno, "open " + partialPath);
            return false;
        }
        fileBytes = start;
        curl_off_t length = -1;
        if (curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK)
            length = -1;
        // The Content-Length of a 206 covers only the rest: 1000 kept bytes and a length of 4000
        // make 5000 expected. An undeclared length comes back as -1 and is published as 0.
        expected = length >= 0 ? start + static_cast<std::uint64_t>(length) : 0;
        received = start;
        return true;
    }

    // libcurl's write callback, run on the download thread from inside curl_multi_perform.
    // Returning anything other than the number of bytes offered makes libcurl end the transfer.
    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) noexcept
    {
        auto* s = static_cast<State*>(user);
        const std::size_t n = size * count;
        s->touch();
        if (!s->prepareFile())
            return 0;  // stops the transfer
        std::size_t done = 0;
        // write() may take fewer bytes than asked, so the loop goes on from where it stopped; an
        // interrupted call is simply repeated.
        while (done < n) {
            ssize_t w = ::write(s->fd, data + done, n - done);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                // A write that returns 0 may leave errno at 0, so EIO stands in to keep the error
                // from looking like success.
                s->fileError = Error::posix(errno ? errno : EIO, "write " + s->partialPath);
                return 0;
            }
            done += static_cast<std::size_t>(w);
        }
        s->fileBytes += n;
        s->received = s->fileBytes;
        // Every post wakes the queue's thread: at most one per 256 KiB and per 16 ms keeps a fast
        // download from spending its time there (a post per 256 KiB made a 50 MB download 30 %
        // slower). Bytes left unreported are posted when the answer pauses or ends.
        if (s->fileBytes - s->postedBytes >= kProgressStepBytes) {
            // The time is read only once enough bytes have gathered. If 16 ms have not passed,
            // postedBytes stays as it is and the next block of body data tests again.
            const auto now = std::chrono::steady_clock::now();
            if (now - s->postedAt >= kProgressInterval) {
                s->postedAt = now;
                s->postedBytes = s->fileBytes;
                s->postProgress();
            }
        }
        return n;
    }

    // Called by libcurl once per header line, status lines and the closing blank line included.
    // Fields gather in responseHeaders for prepareFile(), resumableValidator() and run().
    static std::size_t onHeader(
        char* data, std::size_t size, std::size_t count, void* user) noexcept
    {
        auto* s = static_cast<State*>(user);
        std::string_view line(data, size * count);
        s->touch();
        try {
            if (line.rfind("HTTP/", 0) == 0) {
                s->responseHeaders.clear();  // a redirect's fields are not the answer's
                return size * count;
            }
            // Lines without a name before a colon, such as the blank one that ends the headers,
            // are skipped.
            auto colon = line.find(':');
            if (colon != std::string_view::npos && colon > 0)
                s->responseHeaders.emplace_back(std::string(dlTrim(line.substr(0, colon))),
                    std::string(dlTrim(line.substr(colon + 1))));
        } catch (...) {
            // An exception must not pass through libcurl's C frames, so running out of memory ends
            // the transfer by a short count instead.
            return 0;
        }
        return size * count;
    }

    // Builds the easy handle, then joins it to the multi handle as the last step, when every
    // option is in place. On an error the handles stay in the members and the destructor frees
    // them.
    std::optional<Error> configure()
    {
        easy = curl_easy_init();
        if (!easy)
            return dlURLError(URLError::Unknown, "curl_easy_init failed");
        std::optional<Error> error;
        // Remembers the first refused option and skips the rest, so the options can be listed
        // plainly and checked once at the end.
        auto set = [&](CURLoption option, auto value, const char* name) {
            if (error)
                return;
            if (CURLcode code = curl_easy_setopt(easy, option, value); code != CURLE_OK)
                error = dlURLError(URLError::Unknown,
                    std::string("libcurl refused ") + name + ": " + curl_easy_strerror(code));
        };
        set(CURLOPT_ERRORBUFFER, errorText, "CURLOPT_ERRORBUFFER");
        set(CURLOPT_URL, request.url.c_str(), "CURLOPT_URL");
        set(CURLOPT_NOSIGNAL, 1L, "CURLOPT_NOSIGNAL");
        set(CURLOPT_PROTOCOLS_STR, "http,https", "CURLOPT_PROTOCOLS_STR");
        set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https", "CURLOPT_REDIR_PROTOCOLS_STR");
        set(CURLOPT_FOLLOWLOCATION, 1L, "CURLOPT_FOLLOWLOCATION");
        set(CURLOPT_MAXREDIRS, 5L, "CURLOPT_MAXREDIRS");
        set(CURLOPT_SSL_VERIFYPEER, 1L, "CURLOPT_SSL_VERIFYPEER");
        set(CURLOPT_SSL_VERIFYHOST, 2L, "CURLOPT_SSL_VERIFYHOST");
        // Larger reads mean fewer writes and wake-ups for a file that may be large.
        set(CURLOPT_BUFFERSIZE, 256L * 1024, "CURLOPT_BUFFERSIZE");
        set(CURLOPT_WRITEFUNCTION, &State::onBody, "CURLOPT_WRITEFUNCTION");
        set(CURLOPT_WRITEDATA, this, "CURLOPT_WRITEDATA");
        set(CURLOPT_HEADERFUNCTION, &State::onHeader, "CURLOPT_HEADERFUNCTION");
        set(CURLOPT_HEADERDATA, this, "CURLOPT_HEADERDATA");
        HeaderList headers = request.headers;
        // With 1000 bytes kept this asks for "bytes=1000-". If-Range makes the server send the
        // rest only while the validator still matches; otherwise it answers 200 with the whole
        // resource, and prepareFile() starts over.
        if (keptBytes > 0) {
            headers.emplace_back("Range", "bytes=" + std::to_string(keptBytes) + "-");
            headers.emplace_back("If-Range", sentValidator);
        }
        // The empty value becomes "Expect:" below, which tells libcurl to leave that header out.
        headers.emplace_back("Expect", "");
        for (const auto& [name, value] : headers) {
            // A CR or LF would end the line early and let the text after it pass as another
            // header, so such an entry is left out while the others are still sent.
            if (name.find_first_of("\r\n:") != std::string::npos
                || value.find_first_of("\r\n") != std::string::npos)
                continue;
            // On failure curl_slist_append returns null and leaves the old list intact. Assigning
            // only after the check keeps that list reachable for the destructor. libcurl does not
            // copy the list, so it has to outlive the transfer.
            curl_slist* grown = curl_slist_append(
                headerList, (value.empty() ? name + ":" : name + ": " + value).c_str());
            if (!grown)
                return dlURLError(URLError::Unknown, "out of memory for the header list");
            headerList = grown;
        }
        set(CURLOPT_HTTPHEADER, headerList, "CURLOPT_HTTPHEADER");
        if (error)
            return error;
        if (CURLMcode code = curl_multi_add_handle(multi, easy); code != CURLM_OK)
            return dlURLError(URLError::Unknown,
                std::string("curl_multi_add_handle: ") + curl_multi_strerror(code));
        return std::nullopt;
    }

    // Runs the transfer to its end; the result without resume data or file moves.
    DownloadResult transfer()
    {
        DownloadResult result;
        if (auto error = configure()) {
            result.error = std::move(error);
            return result;
        }
        std::optional<CURLcode> done;
        // Each round checks the stop flags, lets libcurl do what it can without blocking, collects
        // a finished result, and then sleeps until there is socket activity, a wake-up or the poll
        // limit.
        while (!done) {
            // Tested before timedOut, so a task that was both cancelled and timed out reports
            // Cancelled.
            if (cancelled.load()) {
                result.error = dlURLError(URLError::Cancelled, "cancelled");
                return result;
            }
            if (timedOut.load()) {
                result.error = dlURLError(URLError::TimedOut, "no bytes within the idle time");
                return result;
            }
            int running = 0;
            if (CURLMcode code = curl_multi_perform(multi, &running); code != CURLM_OK) {
                result.error = dlURLError(URLError::Unknown,
                    std::string("curl_multi_perform: ") + curl_multi_strerror(code));
                return result;
            }
            int left = 0;
            // The message queue is drained because libcurl reports the end of a transfer here, not
            // through the return value of curl_multi_perform.
            while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
                if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy)
                    done = msg->data.result;
            }
            if (done)
                break;
            // Bytes not reported yet are reported once the answer pauses for 20 ms, so a
            // stalled download shows where it stands.
            const bool unreported = fileBytes != postedBytes;
            int ready = 0;
            if (CURLMcode code = curl_multi_poll(multi, nullptr, 0, unreported ? 20 : 1000, &ready);
                code != CURLM_OK) {
                result.error = dlURLError(URLError::Unknown,
                    std::string("curl_multi_poll: ") + curl_multi_strerror(code));
                return result;
            }
            // No socket was ready, which is taken as a pause. Setting postedBytes makes the next
            // round sleep up to 1000 ms again instead of 20 ms.
            if (unreported && ready == 0) {
                postedBytes = fileBytes;
                postProgress();
            }
        }
        if (curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &result.status) != CURLE_OK)
            result.status = 0;
        // Comes before libcurl's code, which for a failed write would only say that the callback
        // stopped the transfer.
        if (fileError) {
            result.error = fileError;
            return result;
        }
        // A refused answer is judged by its status even when its body was cut off.
        const bool good = result.status == 200 || (result.status == 206 && keptBytes > 0);
        // A 200 cut off halfway gives the connection error, and so does a failure before any
        // status arrived. A 404 whose body broke off falls through and is reported as HTTP status
        // 404.
        if (*done != CURLE_OK && (good || result.status == 0)) {
            std::string text = errorText[0] ? errorText : curl_easy_strerror(*done);
            result.error = dlURLError(dlMapCurlCode(*done), text);
            return result;
        }
        if (!good) {
            result.error = Error { kHTTPStatusErrorDomain, static_cast<int>(result.status),
                "the server answered " + std::to_string(result.status), RetryHint::Later };
            return result;
        }
        // When body bytes came, this just confirms that the file is open. For an empty body it
        // creates the file now, so that the rename in run() has something to move.
        if (!prepareFile()) {  // an empty body
            result.error = fileError;
            return result;
        }
        // On disk before the rename: after a power cut the copy at the target is whole or absent,
        // never a torn file that would count as downloaded.
        const bool synced = ::fsync(fd) == 0;
        // Saved at once because close() may overwrite errno.
        const int syncError = errno;
        const bool closed = ::close(fd) == 0;
        if (!synced || !closed) {
            fd = -1;
            result.error = Error::posix(synced ? errno : syncError, "close " + partialPath);
            return result;
        }
        fd = -1;
        // The whole file, so the kept bytes of a resume are included.
        result.bytes = fileBytes;
        return result;
    }

    // The thread's whole life. The order matters: leftover progress is queued before finish()
    // queues the completion, and the file is closed before it is renamed or measured. The
    // destination is touched only when transfer() reported no error.
    void run()
    {
        DownloadResult result = transfer();
        if (fileBytes != postedBytes)
            postProgress();
        // Still open when the transfer was cancelled, timed out or broke off; the success path has
        // closed it already.
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
        result.suggestedName = suggestedFileName(header("Content-Disposition").value_or(""));
        if (!result.error) {
            // rename() puts the new file in place of an existing one in a single step, so a reader
            // of the destination sees the old file or the new one.
            if (::rename(partialPath.c_str(), request.destinationPath.c_str()) != 0) {
                result.error = Error::posix(errno, "rename to " + request.destinationPath);
                ::unlink(partialPath.c_str());
            } else {
                result.path = request.destinationPath;
            }
        } else {
            keepOrRemovePartial(result);
        }
        finish(std::move(result));
    }

    // Decides what a failed download leaves behind: resume data that names the partial file, or no
    // partial file at all. Resuming needs a validator, at least one byte on disk and a handle that
    // is still alive to receive the data.
    void keepOrRemovePartial(DownloadResult& result)
    {
        // An answer that never began leaves the kept bytes and the validator of the last one.
        std::string validator = bodyStarted ? resumableValidator() : sentValidator;
        // A refusal (416, 404) says the kept bytes lead nowhere.
        if (result.error && result.error->domain == kHTTPStatusErrorDomain)
            validator.clear();
        // The size comes from the disk rather than fileBytes, which is still 0 when a resume
        // failed before its first body byte although the kept bytes are there. resume() later
        // compares the file with this size.
        struct stat st { };
        const bool hasBytes = ::stat(partialPath.c_str(), &st) == 0 && st.st_size > 0;
        if (!abandoned.load() && !validator.empty() && hasBytes) {
            result.resumeData = DownloadResumeData { request.url, request.destinationPath,
                partialPath, static_cast<std::uint64_t>(st.st_size), validator };
            return;
        }
        ::unlink(partialPath.c_str());
    }

    // The single way out, used by run() and by dlLaunch when a task cannot start. The completion
    // goes through the queue in both cases and is not called directly from here.
    void finish(DownloadResult result)
    {
        {
            std::lock_guard lock(timerMutex);
            if (idleTimer)
                clock->cancel(idleTimer);
            idleTimer = 0;
        }
        queue->async([self = shared_from_this(), result = std::move(result)]() mutable {
            // Set on the queue before the completion runs, so any progress block that comes later
            // stays silent.
            self->finished = true;
            if (!self->abandoned.load() && self->completion)
                self->completion(std::move(result));
            // Dropping the handlers frees what they captured here on the queue, and breaks the
            // cycle if one of them holds the task. The count goes down last, so a count of zero
            // means the completions have returned.
            self->completion = nullptr;
            self->progress = nullptr;
            --downloadsInFlight();
        });
    }

    // Arms one timer. The weak pointer keeps a pending timer from holding the State alive after
    // the download is over.
    void armIdleTimer(double seconds)
    {
        std::lock_guard lock(timerMutex);
        if (finished.load())
            return;
        std::weak_ptr<State> weak = weak_from_this();
        idleTimer = clock->after(seconds, [weak] {
            if (auto self = weak.lock())
                self->idleTimerFired();
        });
    }

    // The timer is not moved for every byte; it checks on firing how long the silence really
    // lasted. With a limit of 15 and the last byte at second 10, it fires at 15, finds 5 idle
    // seconds and arms again for 10, so it ends the task at 25.
    void idleTimerFired()
    {
        {
            std::lock_guard lock(timerMutex);
            if (idleTimer == 0)
                return;  // the transfer already ended
            idleTimer = 0;
        }
        const double limit = request.idleTimeoutSeconds;
        const double idle = clock->monotonic() - lastByteAt.load();
        // The small allowance absorbs floating-point rounding, which could otherwise arm another
        // timer for a sliver of a second.
        if (idle + 1e-6 < limit) {
            armIdleTimer(limit - idle);
            return;
        }
        // Stored before the wake-up, so the thread finds the flag set when its poll returns.
        timedOut = true;
        (void)curl_multi_wakeup(multi);
    }
};

DownloadTask::DownloadTask(std::shared_ptr<State> state)
    : state_(std::move(state))
{
}

// The thread is not joined, so destruction does not wait for the network; the State lives on until
// the thread and its queued block are done.
DownloadTask::~DownloadTask()
{
    // Set before the cancel. In the other order the thread could see the cancel first and keep a
    // partial file whose resume data nobody receives.
    state_->abandoned = true;
    cancel();
}

// Only raises a flag and wakes the thread, which then closes the file, builds the resume data and
// posts the completion. The call returns before the task has ended, and repeating it does no harm.
void DownloadTask::cancel()
{
    state_->cancelled = true;
    if (state_->multi)
        (void)curl_multi_wakeup(state_->multi);
}

std::size_t DownloadTask::inFlightCount()
{
    return downloadsInFlight().load();
}

namespace {

// The shared second half of start() and resume(). The caller passes wrap because the DownloadTask
// constructor is private and only its members can call it.
std::unique_ptr<DownloadTask> dlLaunch(std::shared_ptr<DownloadTask::State> state,
    const std::function<std::unique_ptr<DownloadTask>(std::shared_ptr<DownloadTask::State>)>& wrap)
{
    ++downloadsInFlight();
    auto task = wrap(state);
    const bool supported = state->request.url.rfind("http://", 0) == 0
        || state->request.url.rfind("https://", 0) == 0;
    // OpenSSL first: libcurl's start of it would add its exit-time clean-up (TlsLibrary.h).
    static const CURLcode globalInit
        = internal::initTlsLibrary() ? curl_global_init(CURL_GLOBAL_DEFAULT) : CURLE_FAILED_INIT;
    std::optional<Error> error;
    if (!supported || state->request.url.find_first_of(" \r\n") != std::string::npos)
        error = dlURLError(URLError::BadURL, "unsupported URL");
    else if (globalInit != CURLE_OK || !(state->multi = curl_multi_init()))
        error = dlURLError(URLError::Unknown, "libcurl could not start");
    // No thread is started, but the caller still gets a task and the error arrives through the
    // completion like any other.
    if (error) {
        DownloadResult result;
        result.error = std::move(error);
        state->finish(std::move(result));
        return task;
    }
    // lastByteAt starts at 0, so without this the first timer would measure idleness from the
    // clock's origin rather than from the start of the download.
    state->touch();
    // A limit of zero or less means no idle time-out.
    if (state->request.idleTimeoutSeconds > 0)
        state->armIdleTimer(state->request.idleTimeoutSeconds);
    // Detached because nothing waits for it; its copy of the pointer keeps the State alive until
    // run() returns.
    std::thread([state] {
        nameOwnThread("download");
        state->run();
    }).detach();
    return task;
}

}  // namespace

std::unique_ptr<DownloadTask> DownloadTask::start(DownloadRequest request, ProgressHandler progress,
    Completion completion, std::shared_ptr<DispatchQueue> queue)
{
    auto state = std::make_shared<State>();
    // Has to read destinationPath before the request is moved from on the next line.
    state->partialPath = request.destinationPath + ".download";
    state->request = std::move(request);
    state->progress = std::move(progress);
    state->completion = std::move(completion);
    state->queue = queue ? std::move(queue) : DispatchQueue::main();
    state->clock = Clock::shared();
    // A fresh start never appends to bytes an earlier run left behind.
    ::unlink(state->partialPath.c_str());
    return dlLaunch(std::move(state), [](std::shared_ptr<State> s) {
        return std::unique_ptr<DownloadTask>(new DownloadTask(s));
    });
}

// Rebuilds the State from the saved data. If the checks on the file fail, keptBytes stays 0, the
// request goes out without Range, and a 200 then overwrites whatever is in the partial file.
std::unique_ptr<DownloadTask> DownloadTask::resume(DownloadResumeData data,
    ProgressHandler progress, Completion completion, std::shared_ptr<DispatchQueue> queue,
    HeaderList headers, double idleTimeoutSeconds)
{
    auto state = std::make_shared<State>();
    state->request.url = std::move(data.url);
    state->request.destinationPath = std::move(data.destinationPath);
    state->request.headers = std::move(headers);
    state->request.idleTimeoutSeconds = idleTimeoutSeconds;
    state->partialPath = std::move(data.partialPath);
    struct stat st { };
    // Bytes that are no longer there as kept cannot be continued: start over.
    if (!data.validator.empty() && ::stat(state->partialPath.c_str(), &st) == 0
        && static_cast<std::uint64_t>(st.st_size) == data.bytes && data.bytes > 0) {
        state->keptBytes = data.bytes;
        state->sentValidator = std::move(data.validator);
        // Lets a report made before the first new byte show the kept bytes instead of 0.
        state->received = data.bytes;
    }
    state->progress = std::move(progress);
    state->completion = std::move(completion);
    state->queue = queue ? std::move(queue) : DispatchQueue::main();
    state->clock = Clock::shared();
    return dlLaunch(std::move(state), [](std::shared_ptr<State> s) {
        return std::unique_ptr<DownloadTask>(new DownloadTask(s));
    });
}

// Walks the parts between semicolons. A readable `filename*` returns at once wherever it stands,
// while a plain `filename` is only remembered until the end, so the extended form wins even when
// it comes second.
std::string suggestedFileName(std::string_view value)
{
    std::string plain;
    std::size_t pos = 0;
    while (pos < value.size()) {
        std::size_t semi = value.find(';', pos);
        // A quoted value may hold ';'.
        std::size_t quote = value.find('"', pos);
        // A quote before the next semicolon means the part may contain semicolons, so the search
        // for the separator restarts after the closing quote. In `filename="a;b.txt"; x=1` the
        // part ends after the second quote. An unclosed quote takes the rest of the value.
        if (quote != std::string_view::npos && quote < semi) {
            std::size_t close = value.find('"', quote + 1);
            while (close != std::string_view::npos && value[close - 1] == '\\')
                close = value.find('"', close + 1);
            semi
                = close == std::string_view::npos ? std::string_view::npos : value.find(';', close);
        }
        std::string_view part
            = dlTrim(value.substr(pos, semi == std::string_view::npos ? value.npos : semi - pos));
        pos = semi == std::string_view::npos ? value.size() : semi + 1;
        auto eq = part.find('=');
        // Parts without '=', such as the leading "attachment", carry no name.
        if (eq == std::string_view::npos)
            continue;
        std::string_view name = dlTrim(part.substr(0, eq));
        std::string_view v = dlTrim(part.substr(eq + 1));
        if (dlEqualsIgnoringCase(name, "filename*")) {
            // The form is charset'language'text: UTF-8'en'a%20b gives charset "UTF-8" and the name
            // "a b". The language is skipped, and a value without both apostrophes is ignored so
            // that a plain `filename` can still be used.
            auto first = v.find('\'');
            auto second = first == std::string_view::npos ? first : v.find('\'', first + 1);
            if (second == std::string_view::npos)
                continue;
            std::string_view charset = v.substr(0, first);
            std::string decoded = dlPercentDecode(v.substr(second + 1));
            if (dlEqualsIgnoringCase(charset, "UTF-8"))
                return decoded;
            if (dlEqualsIgnoringCase(charset, "ISO-8859-1"))
                return dlLatin1ToUTF8(decoded);
            continue;  // a charset we cannot read
        }
        // The first non-empty `filename` counts; later ones are ignored.
        if (dlEqualsIgnoringCase(name, "filename") && plain.empty()) {
            if (v.size() >= 2 && v.front() == '"' && v.back() == '"') {
                v = v.substr(1, v.size() - 2);
                for (std::size_t i = 0; i < v.size(); ++i) {
                    // A backslash inside quotes stands for the character after it, so \" becomes a
                    // plain quote. One at the very end has nothing to escape and is kept.
                    if (v[i] == '\\' && i + 1 < v.size())
                        ++i;
                    plain += v[i];
                }
            } else {
                plain = std::string(v);
            }
        }
    }
    return plain;
}

}  // namespace foundation
