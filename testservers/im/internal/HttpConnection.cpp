// Request framing of the IM stand-in's HTTP side. Per request: wait for its first byte within
// the idle time-out, read the header block within the header time-out, check the declared
// length against the cap before reading any of the body (413 at once, "100 Continue" only for
// bodies that fit), then read the body, or decode a chunked one while counting it, within the
// body time-out. A request that breaks a rule is answered and the connection closed; nothing
// of a refused body is kept.
#include "testservers/im/internal/HttpConnection.h"

#include "testservers/im/internal/Ascii.h"
#include "testservers/im/internal/Deadline.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <optional>
#include <string_view>

namespace imserver::internal {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kMaxChunkLineBytes = 4096;
// After a refusal the server reads and drops this much at most, for at most this long, so the
// client sees the answer instead of a reset; the body itself is never read.
constexpr std::size_t kLingerBytes = 256 * 1024;
constexpr std::chrono::milliseconds kLingerTime { 200 };

std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

const char* reasonOf(int status)
{
    switch (status) {
    case 400:
        return "Bad Request";
    case 413:
        return "Payload Too Large";
    case 431:
        return "Request Header Fields Too Large";
    case 501:
        return "Not Implemented";
    default:
        return "Error";
    }
}

// What the header block says about the request's framing.
struct Head {
    std::string method;
    std::string target;
    std::string forwarded;  // request line and the header lines passed on
    std::optional<std::uint64_t> contentLength;
    bool chunked = false;
    bool expectContinue = false;
    int error = 0;  // status to answer when the block is not acceptable
};

Head parseHead(std::string_view block)
{
    Head head;
    auto lineEnd = block.find("\r\n");
    std::string_view requestLine = block.substr(0, lineEnd);
    auto firstSpace = requestLine.find(' ');
    auto secondSpace = firstSpace == std::string_view::npos ? std::string_view::npos
                                                            : requestLine.find(' ', firstSpace + 1);
    head.method = std::string(requestLine.substr(0, firstSpace));
    if (secondSpace == std::string_view::npos || firstSpace == 0 || secondSpace == firstSpace + 1) {
        head.error = 400;
        return head;
    }
    head.target = std::string(requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1));
    head.forwarded = std::string(requestLine) + "\r\n";
    std::size_t at = lineEnd == std::string_view::npos ? block.size() : lineEnd + 2;
    while (at < block.size()) {
        auto end = block.find("\r\n", at);
        std::string_view line = block.substr(at, end == std::string_view::npos ? end : end - at);
        at = end == std::string_view::npos ? block.size() : end + 2;
        auto colon = line.find(':');
        std::string_view name = colon == std::string_view::npos ? line : line.substr(0, colon);
        if (colon == std::string_view::npos || name.empty()
            || name.find_first_of(" \t") != std::string_view::npos) {
            head.error = 400;
            return head;
        }
        std::string_view value = trim(line.substr(colon + 1));
        if (equalsFolded(name, "Content-Length")) {
            std::uint64_t length = 0;
            auto [end2, ec] = std::from_chars(value.data(), value.data() + value.size(), length);
            if (ec != std::errc() || end2 != value.data() + value.size() || value.empty()
                || (head.contentLength && *head.contentLength != length)) {
                head.error = 400;
                return head;
            }
            head.contentLength = length;
        } else if (equalsFolded(name, "Transfer-Encoding")) {
            if (!equalsFolded(value, "chunked")) {
                head.error = 501;
                return head;
            }
            head.chunked = true;
        } else if (equalsFolded(name, "Expect")) {
            head.expectContinue = equalsFolded(value, "100-continue");
        } else {
            head.forwarded.append(line).append("\r\n");
        }
    }
    // Both framings at once is how requests are smuggled past proxies.
    if (head.chunked && head.contentLength)
        head.error = 400;
    return head;
}

}  // namespace

HttpConnection::HttpConnection(int fd, HttpLimits limits, Handler handler, Refused refused)
    : fd_(fd)
    , limits_(limits)
    , handler_(std::move(handler))
    , refused_(std::move(refused))
{
}

HttpConnection::~HttpConnection()
{
    ::close(fd_);
}

void HttpConnection::shutdown()
{
    ::shutdown(fd_, SHUT_RDWR);
}

void HttpConnection::run()
{
    while (serveOne()) { }
}

bool HttpConnection::fill(Deadline deadline)
{
    char chunk[16384];
    for (;;) {
        int left = msUntil(deadline);
        if (left == 0)
            return false;
        pollfd p { fd_, POLLIN, 0 };
        int ready = ::poll(&p, 1, left);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            continue;
        if (got <= 0)
            return false;
        buffer_.append(chunk, static_cast<std::size_t>(got));
        return true;
    }
}

bool HttpConnection::writeAll(int fd, const char* data, std::size_t size)
{
    std::size_t done = 0;
    auto stallDeadline = Clock::now() + kWriteStall;
    while (done < size) {
        ssize_t n = ::send(fd, data + done, size - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            stallDeadline = Clock::now() + kWriteStall;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return false;
        int left = msUntil(stallDeadline);
        pollfd p { fd, POLLOUT, 0 };
        if (left == 0 || ::poll(&p, 1, left) == 0)
            return false;
    }
    return true;
}

bool HttpConnection::readLine(Deadline deadline, std::string& line)
{
    std::size_t end;
    while ((end = buffer_.find("\r\n")) == std::string::npos) {
        if (buffer_.size() > kMaxChunkLineBytes || !fill(deadline))
            return false;
    }
    line = buffer_.substr(0, end);
    buffer_.erase(0, end + 2);
    return true;
}

int HttpConnection::readChunked(Deadline deadline, std::string& body)
{
    std::string line;
    for (;;) {
        if (!readLine(deadline, line))
            return 400;
        std::string_view size = line;
        size = trim(size.substr(0, size.find(';')));
        std::uint64_t chunk = 0;
        auto [end, ec] = std::from_chars(size.data(), size.data() + size.size(), chunk, 16);
        if (ec != std::errc() || end != size.data() + size.size() || size.empty())
            return 400;
        if (chunk == 0)
            break;
        if (chunk > limits_.maxBodyBytes - body.size())
            return 413;
        while (buffer_.size() < chunk + 2) {
            if (!fill(deadline))
                return 400;
        }
        if (buffer_.compare(chunk, 2, "\r\n") != 0)
            return 400;
        body.append(buffer_, 0, chunk);
        buffer_.erase(0, chunk + 2);
    }
    // Trailer fields are read and dropped, up to the empty line.
    std::size_t trailerBytes = 0;
    do {
        if (!readLine(deadline, line))
            return 400;
        trailerBytes += line.size();
        if (trailerBytes > kMaxHeaderBytes)
            return 431;
    } while (!line.empty());
    return 0;
}

void HttpConnection::refuse(const std::string& method, const std::string& target, int status)
{
    if (refused_ && !method.empty())
        refused_(method, target.substr(0, target.find('?')), status);
    std::string body
        = "{\"error_code\":" + std::to_string(status) + ",\"msg\":\"" + reasonOf(status) + "\"}";
    std::string text = "HTTP/1.1 " + std::to_string(status) + " " + reasonOf(status)
        + "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size())
        + "\r\nConnection: close\r\n\r\n" + body;
    if (!writeAll(fd_, text.data(), text.size()))
        return;
    ::shutdown(fd_, SHUT_WR);
    buffer_.clear();
    buffer_.shrink_to_fit();
    // A short lingering close, bounded in bytes and time, then the socket closes.
    char sink[16384];
    std::size_t dropped = 0;
    auto deadline = Clock::now() + kLingerTime;
    while (dropped < kLingerBytes) {
        int left = msUntil(deadline);
        pollfd p { fd_, POLLIN, 0 };
        if (left == 0 || ::poll(&p, 1, left) <= 0)
            break;
        ssize_t got = ::recv(fd_, sink, sizeof sink, 0);
        if (got <= 0)
            break;
        dropped += static_cast<std::size_t>(got);
    }
}

bool HttpConnection::serveOne()
{
    if (buffer_.empty() && !fill(Clock::now() + limits_.idleTimeout))
        return false;
    const Deadline headerDeadline = Clock::now() + limits_.headerTimeout;
    std::size_t end;
    for (;;) {
        // Empty lines before a request line are allowed.
        while (buffer_.starts_with("\r\n"))
            buffer_.erase(0, 2);
        end = buffer_.find("\r\n\r\n");
        if (end != std::string::npos || buffer_.size() > kMaxHeaderBytes)
            break;
        if (!fill(headerDeadline))
            return false;  // too slow, or gone: dropped without an answer
    }
    if (end == std::string::npos || end + 4 > kMaxHeaderBytes) {
        Head partial = parseHead(buffer_.substr(0, buffer_.find("\r\n")));
        refuse(partial.method, partial.target, 431);
        return false;
    }
    Head head = parseHead(std::string_view(buffer_).substr(0, end + 2));
    buffer_.erase(0, end + 4);
    if (head.error) {
        refuse(head.method, head.target, head.error);
        return false;
    }
    const std::uint64_t declared = head.contentLength.value_or(0);
    if (declared > limits_.maxBodyBytes) {
        refuse(head.method, head.target, 413);
        return false;
    }
    if (head.expectContinue) {
        static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
        if (!writeAll(fd_, kContinue.data(), kContinue.size()))
            return false;
    }
    const Deadline bodyDeadline = Clock::now() + limits_.bodyTimeout;
    std::string request = std::move(head.forwarded);
    if (head.chunked) {
        std::string body;
        if (int status = readChunked(bodyDeadline, body)) {
            refuse(head.method, head.target, status);
            return false;
        }
        request += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
        request += body;
    } else {
        while (buffer_.size() < declared) {
            if (!fill(bodyDeadline))
                return false;
        }
        request += "Content-Length: " + std::to_string(declared) + "\r\n\r\n";
        request.append(buffer_, 0, declared);
        // Keep only what follows (a pipelined request), not the body's buffer.
        std::string rest = buffer_.substr(declared);
        buffer_.swap(rest);
    }
    return handler_(std::move(request), fd_);
}

}  // namespace imserver::internal
