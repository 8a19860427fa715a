// A plain LMTP client: LHLO, MAIL, one RCPT per recipient, DATA, and one reply per accepted
// recipient after the final dot. Blocking socket with send and receive time-outs.
#include "testservers/smtp/internal/Lmtp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <optional>

namespace smtpserver::internal {
namespace {

class LineSocket {
public:
    LineSocket(std::uint16_t port, std::chrono::milliseconds timeout)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0)
            return;
        timeval tv {};
        tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
        tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~LineSocket()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    LineSocket(const LineSocket&) = delete;
    LineSocket& operator=(const LineSocket&) = delete;

    [[nodiscard]] bool isOpen() const { return fd_ >= 0; }

    bool send(std::string_view bytes)
    {
        while (!bytes.empty()) {
            const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    // The last line of one reply ("250-..." lines are read past).
    std::optional<std::string> reply()
    {
        for (;;) {
            std::size_t end;
            while ((end = buffer_.find("\r\n")) == std::string::npos) {
                char chunk[4096];
                const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
                if (n <= 0)
                    return std::nullopt;
                buffer_.append(chunk, static_cast<std::size_t>(n));
            }
            std::string line = buffer_.substr(0, end);
            buffer_.erase(0, end + 2);
            if (line.size() < 4 || line[3] != '-')
                return line;
        }
    }

private:
    int fd_ = -1;
    std::string buffer_;
};

bool positive(const std::optional<std::string>& reply)
{
    return reply && !reply->empty() && (*reply)[0] == '2';
}

std::string stuffed(const std::string& data)
{
    std::string out;
    out.reserve(data.size() + data.size() / 64 + 8);
    bool lineStart = true;
    for (char c : data) {
        if (lineStart && c == '.')
            out += '.';
        out += c;
        lineStart = c == '\n';
    }
    if (out.size() < 2 || out.compare(out.size() - 2, 2, "\r\n") != 0)
        out += "\r\n";
    return out;
}

}  // namespace

LmtpResult deliverOverLmtp(std::uint16_t port, const std::string& from,
    const std::vector<std::string>& recipients, const std::string& data,
    std::chrono::milliseconds timeout)
{
    LmtpResult result;
    LineSocket lmtp(port, timeout);
    if (!lmtp.isOpen()) {
        result.error = "cannot connect to LMTP port " + std::to_string(port);
        return result;
    }
    auto fail = [&](const std::string& step, const std::optional<std::string>& reply) {
        result.error = step + ": " + (reply ? *reply : std::string("no answer"));
        return result;
    };
    auto reply = lmtp.reply();
    if (!positive(reply))
        return fail("greeting", reply);
    lmtp.send("LHLO stand-in.orbalt.test\r\n");
    if (!positive(reply = lmtp.reply()))
        return fail("LHLO", reply);
    lmtp.send("MAIL FROM:<" + from + ">\r\n");
    if (!positive(reply = lmtp.reply()))
        return fail("MAIL FROM", reply);
    std::vector<std::string> accepted;
    for (const std::string& to : recipients) {
        lmtp.send("RCPT TO:<" + to + ">\r\n");
        if (positive(reply = lmtp.reply()))
            accepted.push_back(to);
        else if (result.error.empty())
            result.error = "RCPT TO <" + to + ">: " + (reply ? *reply : "no answer");
    }
    if (accepted.empty())
        return result;
    lmtp.send("DATA\r\n");
    reply = lmtp.reply();
    if (!reply || reply->compare(0, 3, "354") != 0)
        return fail("DATA", reply);
    lmtp.send(stuffed(data) + ".\r\n");
    // LMTP answers once per accepted recipient, in order.
    for (const std::string& to : accepted) {
        if (positive(reply = lmtp.reply()))
            result.delivered.push_back(to);
        else if (result.error.empty())
            result.error = "delivery to <" + to + ">: " + (reply ? *reply : "no answer");
    }
    lmtp.send("QUIT\r\n");
    return result;
}

}  // namespace smtpserver::internal
