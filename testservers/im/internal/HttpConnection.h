// One HTTP/1.1 connection of the IM stand-in server. It reads each request's header block and
// body itself, under the time-outs and the body cap, so that a slow or oversized request costs
// no more than the cap allows; only a complete request goes on to the handler (cpp-httplib's
// parsing and routing in HttpServices). Runs on the listener's thread for the connection.
#pragma once

#include "testservers/common/Listener.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace imserver::internal {

struct HttpLimits {
    std::size_t maxBodyBytes = 16u << 20;
    std::chrono::milliseconds headerTimeout { 5000 };
    std::chrono::milliseconds bodyTimeout { 30000 };
    std::chrono::milliseconds idleTimeout { 5000 };
};

class HttpConnection : public testservers::Listener::Connection {
public:
    // Serves one complete request: its header block (Transfer-Encoding and Expect taken out,
    // Content-Length set) and body. Writes the answer to `fd`; false when the connection must
    // close afterwards.
    using Handler = std::function<bool(std::string request, int fd)>;
    // A request answered here without reaching the handler (413, 431, 400): method, path
    // without the query, status.
    using Refused
        = std::function<void(const std::string& method, const std::string& path, int status)>;

    // Takes the non-blocking `fd` over.
    HttpConnection(int fd, HttpLimits limits, Handler handler, Refused refused);
    ~HttpConnection() override;
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;

    // Overrides of testservers::Listener::Connection:
    void run() override;
    void shutdown() override;

    // A header block larger than this is answered 431.
    static constexpr std::size_t kMaxHeaderBytes = 64 * 1024;

    // Writes all of `data` to a non-blocking socket; false when the peer stops taking bytes for
    // kWriteStall or the socket fails.
    [[nodiscard]] static bool writeAll(int fd, const char* data, std::size_t size);
    static constexpr std::chrono::seconds kWriteStall { 10 };

private:
    using Deadline = std::chrono::steady_clock::time_point;

    // One request; false when the connection is to close.
    bool serveOne();
    // Reads what is there into buffer_, waiting until `deadline`; false on time-out, end of
    // stream or error.
    bool fill(Deadline deadline);
    // The next CRLF-terminated line of a chunked body, without the CRLF.
    bool readLine(Deadline deadline, std::string& line);
    // Reads a chunked body into `body`; 0 when done, else the status to answer.
    int readChunked(Deadline deadline, std::string& body);
    // Answers `status` and closes: the rest of the request is not read.
    void refuse(const std::string& method, const std::string& target, int status);

    int fd_;
    HttpLimits limits_;
    Handler handler_;
    Refused refused_;
    std::string buffer_;  // read but not yet used
};

}  // namespace imserver::internal
