// One SMTP connection of the stand-in, on its listener thread: the dialogue, AUTH, the
// transaction, and the hand-over to LMTP. Blocking in style over a non-blocking socket (poll
// with the idle time-out), so that shutdown() from another thread ends it at once.
#pragma once

#include "testservers/common/Listener.h"
#include "testservers/smtp/SmtpServer.h"

#include <openssl/ssl.h>

#include <memory>
#include <optional>
#include <string>

namespace smtpserver::internal {

class Session : public testservers::Listener::Connection {
public:
    Session(int fd, std::shared_ptr<SmtpServer::State> state, bool tlsFromStart);
    ~Session() override;

    // Overrides of Listener::Connection:
    void run() override;
    void shutdown() override;

private:
    enum class Read { Line, Closed, TooLong };

    void serve();
    Read readLine(std::string& line, std::size_t limit);
    bool fill();
    bool write(std::string_view bytes);
    bool reply(const std::string& line) { return write(line + "\r\n"); }
    bool handshake();
    // True when the script fails `step`: the 421 is written and the connection ends.
    bool scriptedFailure(Step step);

    bool ehlo(const std::string& argument, bool extended);
    bool startTls();
    bool auth(const std::string& argument);
    bool mailFrom(const std::string& argument);
    bool rcptTo(const std::string& argument);
    bool data();
    void finish(int reply);
    void resetTransaction();
    // Updates this connection's record under the lock.
    template <typename F> void recordConnection(F&& change);

    int fd_;
    std::shared_ptr<SmtpServer::State> state_;
    SSL* ssl_ = nullptr;
    bool tls_ = false;
    bool inData_ = false;  // between 354 and the final dot
    bool ehloSeen_ = false;
    std::string identity_;
    std::string mechanism_;
    std::size_t recordIndex_ = 0;
    std::string buffer_;
    bool closed_ = false;
    std::optional<Transaction> transaction_;
};

}  // namespace smtpserver::internal
