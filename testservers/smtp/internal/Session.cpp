// The stand-in's SMTP dialogue. Replies follow the usual submission server's codes, with
// enhanced status codes; the tests rely on: 530 before TLS or AUTH, 535 on bad credentials,
// 550 5.1.1 for a scripted recipient, 550 5.7.1 for a scripted sender, 421 at a scripted step,
// 552 past the size limit.
#include "testservers/smtp/internal/Session.h"

#include "testservers/smtp/internal/Auth.h"
#include "testservers/smtp/internal/Lmtp.h"
#include "testservers/smtp/internal/State.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace smtpserver::internal {
namespace {

constexpr std::size_t kCommandLineLimit = 64 * 1024;
constexpr std::size_t kDataLineLimit = 1024 * 1024;
constexpr int kHandshakeMs = 10000;

std::string upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The address inside "<...>" after a "FROM:" or "TO:" prefix; nothing when malformed.
std::optional<std::string> pathArgument(const std::string& argument, const std::string& prefix)
{
    if (upper(argument.substr(0, prefix.size())) != prefix)
        return std::nullopt;
    std::size_t at = prefix.size();
    while (at < argument.size() && argument[at] == ' ')
        ++at;
    if (at >= argument.size() || argument[at] != '<')
        return std::nullopt;
    const std::size_t close = argument.find('>', at);
    if (close == std::string::npos)
        return std::nullopt;
    return argument.substr(at + 1, close - at - 1);
}

}  // namespace

Session::Session(int fd, std::shared_ptr<SmtpServer::State> state, bool tlsFromStart)
    : fd_(fd)
    , state_(std::move(state))
    , tls_(tlsFromStart)
{
    std::lock_guard lock(state_->mutex);
    recordIndex_ = state_->connections.size();
    ConnectionRecord record;
    record.tls = tlsFromStart;
    state_->connections.push_back(std::move(record));
}

Session::~Session()
{
    if (ssl_)
        SSL_free(ssl_);
    if (fd_ >= 0)
        ::close(fd_);
}

void Session::shutdown()
{
    ::shutdown(fd_, SHUT_RDWR);
}

template <typename F> void Session::recordConnection(F&& change)
{
    std::lock_guard lock(state_->mutex);
    change(state_->connections[recordIndex_]);
}

void Session::run()
{
    // OpenSSL writes with write(), which raises SIGPIPE on a closed socket; on this thread the
    // signal stays pending instead of ending the process.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    serve();
    // A transaction cut inside DATA is recorded as such (reply 0); one given up before DATA
    // leaves no record.
    if (inData_)
        finish(0);
}

// I/O ----

bool Session::fill()
{
    char chunk[65536];
    for (;;) {
        if (closed_)
            return false;
        int n;
        short wait = POLLIN;
        if (ssl_) {
            n = SSL_read(ssl_, chunk, sizeof chunk);
            if (n <= 0) {
                const int error = SSL_get_error(ssl_, n);
                if (error == SSL_ERROR_WANT_WRITE)
                    wait = POLLOUT;
                else if (error != SSL_ERROR_WANT_READ) {
                    closed_ = true;
                    return false;
                }
            }
        } else {
            n = static_cast<int>(::recv(fd_, chunk, sizeof chunk, 0));
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                closed_ = true;
                return false;
            }
        }
        if (n > 0) {
            buffer_.append(chunk, static_cast<std::size_t>(n));
            return true;
        }
        pollfd p { fd_, wait, 0 };
        const int ready = ::poll(&p, 1, static_cast<int>(state_->options.idleTimeout.count()));
        if (ready == 0 || (ready < 0 && errno != EINTR)) {
            closed_ = true;  // idle too long
            return false;
        }
    }
}

Session::Read Session::readLine(std::string& line, std::size_t limit)
{
    std::size_t end;
    while ((end = buffer_.find('\n')) == std::string::npos) {
        if (buffer_.size() > limit)
            return Read::TooLong;
        if (!fill())
            return Read::Closed;
    }
    if (end > limit)
        return Read::TooLong;
    line.assign(buffer_, 0, end);
    buffer_.erase(0, end + 1);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return Read::Line;
}

bool Session::write(std::string_view bytes)
{
    while (!bytes.empty() && !closed_) {
        short wait = POLLOUT;
        if (ssl_) {
            const int n = SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size()));
            if (n > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(n));
                continue;
            }
            const int error = SSL_get_error(ssl_, n);
            if (error == SSL_ERROR_WANT_READ)
                wait = POLLIN;
            else if (error != SSL_ERROR_WANT_WRITE)
                closed_ = true;
        } else {
            const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                closed_ = true;
        }
        if (closed_)
            break;
        pollfd p { fd_, wait, 0 };
        if (::poll(&p, 1, static_cast<int>(state_->options.idleTimeout.count())) <= 0)
            closed_ = true;
    }
    return !closed_;
}

bool Session::handshake()
{
    ssl_ = SSL_new(state_->tls);
    if (!ssl_ || SSL_set_fd(ssl_, fd_) != 1)
        return false;
    const auto deadline
        = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHandshakeMs);
    for (;;) {
        const int ok = SSL_accept(ssl_);
        if (ok == 1)
            return true;
        const int error = SSL_get_error(ssl_, ok);
        if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE)
            return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p { fd_, static_cast<short>(error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT), 0 };
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            return false;
    }
}

bool Session::scriptedFailure(Step step)
{
    {
        std::lock_guard lock(state_->mutex);
        if (state_->failStep != step)
            return false;
    }
    reply("421 4.3.2 Service not available, closing transmission channel");
    if (transaction_)
        finish(421);
    closed_ = true;
    return true;
}

// Dialogue ----

void Session::serve()
{
    if (tls_ && !handshake())
        return;
    if (scriptedFailure(Step::Greeting))
        return;
    if (!reply("220 " + state_->options.domain + " ESMTP Orbalt test stand-in"))
        return;
    for (;;) {
        std::string line;
        const Read read = readLine(line, kCommandLineLimit);
        if (read == Read::Closed)
            return;
        if (read == Read::TooLong) {
            reply("500 5.5.2 Line too long");
            return;
        }
        const std::size_t space = line.find(' ');
        const std::string verb = upper(line.substr(0, space));
        const std::string argument = space == std::string::npos ? "" : line.substr(space + 1);
        recordConnection([&](ConnectionRecord& c) { c.commands.push_back(verb); });

        bool keepGoing = true;
        if (verb == "EHLO" || verb == "HELO")
            keepGoing = ehlo(argument, verb == "EHLO");
        else if (verb == "STARTTLS")
            keepGoing = startTls();
        else if (verb == "AUTH")
            keepGoing = auth(argument);
        else if (verb == "MAIL")
            keepGoing = mailFrom(argument);
        else if (verb == "RCPT")
            keepGoing = rcptTo(argument);
        else if (verb == "DATA")
            keepGoing = data();
        else if (verb == "RSET") {
            resetTransaction();
            keepGoing = reply("250 2.0.0 Ok");
        } else if (verb == "NOOP")
            keepGoing = reply("250 2.0.0 Ok");
        else if (verb == "QUIT") {
            reply("221 2.0.0 Bye");
            return;
        } else
            keepGoing = reply("502 5.5.2 Error: command not recognized");
        if (!keepGoing || closed_)
            return;
    }
}

bool Session::ehlo(const std::string& argument, bool extended)
{
    if (scriptedFailure(Step::Ehlo))
        return false;
    if (argument.empty())
        return reply("501 5.5.4 Syntax: EHLO hostname");
    resetTransaction();
    ehloSeen_ = true;
    recordConnection([&](ConnectionRecord& c) { c.ehlo = argument; });
    const std::string& domain = state_->options.domain;
    if (!extended)
        return reply("250 " + domain);
    std::string lines = "250-" + domain + "\r\n";
    lines += "250-SIZE " + std::to_string(state_->options.maxMessageBytes) + "\r\n";
    lines += "250-8BITMIME\r\n";
    if (!tls_)
        lines += "250-STARTTLS\r\n";
    else
        lines += "250-AUTH PLAIN LOGIN CRAM-MD5 XOAUTH2\r\n";
    lines += "250 ENHANCEDSTATUSCODES\r\n";
    return write(lines);
}

bool Session::startTls()
{
    if (tls_)
        return reply("503 5.5.1 Error: TLS already active");
    if (scriptedFailure(Step::StartTls))
        return false;
    if (!reply("220 2.0.0 Ready to start TLS"))
        return false;
    // Anything the client sent after STARTTLS in the clear is dropped, never read as if it
    // had come through TLS.
    buffer_.clear();
    if (!handshake())
        return false;
    tls_ = true;
    ehloSeen_ = false;
    resetTransaction();
    recordConnection([](ConnectionRecord& c) {
        c.tls = true;
        c.startedTls = true;
    });
    return true;
}

bool Session::auth(const std::string& argument)
{
    if (!tls_)
        return reply("530 5.7.0 Must issue a STARTTLS command first");
    if (!ehloSeen_)
        return reply("503 5.5.1 Error: send EHLO first");
    if (!identity_.empty())
        return reply("503 5.5.1 Error: already authenticated");
    if (transaction_)
        return reply("503 5.5.1 Error: MAIL transaction in progress");
    if (scriptedFailure(Step::Auth))
        return false;
    const std::size_t space = argument.find(' ');
    const std::string mechanism = upper(argument.substr(0, space));
    std::optional<std::string> initial;
    if (space != std::string::npos)
        initial = argument.substr(space + 1);
    recordConnection([&](ConnectionRecord& c) { c.authAttempts.push_back(mechanism); });

    // One client response, from the AUTH line when it came with one ("=" is an empty one).
    auto response = [&](const std::string& challenge) -> std::optional<std::string> {
        std::string text;
        if (initial) {
            text = *initial == "=" ? "" : *initial;
            initial.reset();
        } else {
            if (!reply("334 " + challenge))
                return std::nullopt;
            if (readLine(text, kCommandLineLimit) != Read::Line)
                return std::nullopt;
        }
        if (text == "*")
            return std::nullopt;
        return base64Decode(text);
    };
    auto refuse = [&]() { return reply("535 5.7.8 Error: authentication failed"); };
    const std::string& passwd = state_->options.passwdFile;

    std::string user;
    bool proved = false;
    if (mechanism == "PLAIN") {
        const auto decoded = response("");
        if (!decoded)
            return closed_ ? false : reply("501 5.7.0 Authentication aborted");
        const std::size_t first = decoded->find('\0');
        const std::size_t second
            = first == std::string::npos ? first : decoded->find('\0', first + 1);
        if (second == std::string::npos)
            return refuse();
        user = decoded->substr(first + 1, second - first - 1);
        const auto password = passwordOf(passwd, user);
        proved = password && equalSecrets(*password, decoded->substr(second + 1));
    } else if (mechanism == "LOGIN") {
        const auto name = response(base64Encode("Username:"));
        if (!name)
            return closed_ ? false : reply("501 5.7.0 Authentication aborted");
        const auto secret = response(base64Encode("Password:"));
        if (!secret)
            return closed_ ? false : reply("501 5.7.0 Authentication aborted");
        user = *name;
        const auto password = passwordOf(passwd, user);
        proved = password && equalSecrets(*password, *secret);
    } else if (mechanism == "CRAM-MD5") {
        if (initial)
            return reply("501 5.7.0 CRAM-MD5 takes no initial response");
        const std::string challenge = "<" + std::to_string(::getpid()) + "."
            + std::to_string(state_->nextId++) + "@" + state_->options.domain + ">";
        const auto answer = response(base64Encode(challenge));
        if (!answer)
            return closed_ ? false : reply("501 5.7.0 Authentication aborted");
        const std::size_t space = answer->rfind(' ');
        if (space == std::string::npos)
            return refuse();
        user = answer->substr(0, space);
        const auto password = passwordOf(passwd, user);
        proved = password
            && equalSecrets(cramMd5Digest(*password, challenge), answer->substr(space + 1));
    } else if (mechanism == "XOAUTH2") {
        const auto decoded = response("");
        if (!decoded)
            return closed_ ? false : reply("501 5.7.0 Authentication aborted");
        // "user=" U ^A "auth=Bearer " T ^A ^A
        static constexpr std::string_view kUser = "user=",
                                          kAuth = "\x01"
                                                  "auth=Bearer ";
        const std::size_t authAt = decoded->find(kAuth);
        if (decoded->compare(0, kUser.size(), kUser) != 0 || authAt == std::string::npos
            || decoded->size() < authAt + kAuth.size() + 2
            || decoded->compare(decoded->size() - 2, 2, "\x01\x01") != 0)
            return refuse();
        user = decoded->substr(kUser.size(), authAt - kUser.size());
        const std::string token
            = decoded->substr(authAt + kAuth.size(), decoded->size() - 2 - authAt - kAuth.size());
        std::lock_guard lock(state_->mutex);
        const auto it = state_->oauthTokens.find(user);
        proved = it != state_->oauthTokens.end() && equalSecrets(it->second, token);
    } else {
        return reply("504 5.5.4 Unrecognized authentication type");
    }
    if (!proved || user.empty())
        return refuse();
    identity_ = user;
    mechanism_ = mechanism;
    recordConnection([&](ConnectionRecord& c) {
        c.authMechanism = mechanism;
        c.authIdentity = user;
    });
    return reply("235 2.7.0 Authentication successful");
}

bool Session::mailFrom(const std::string& argument)
{
    if (!tls_)
        return reply("530 5.7.0 Must issue a STARTTLS command first");
    if (identity_.empty())
        return reply("530 5.7.0 Authentication required");
    if (transaction_)
        return reply("503 5.5.1 Error: nested MAIL command");
    const auto from = pathArgument(argument, "FROM:");
    if (!from)
        return reply("501 5.5.4 Syntax: MAIL FROM:<address>");
    Transaction started;
    started.tls = tls_;
    started.authMechanism = mechanism_;
    started.authIdentity = identity_;
    started.mailFrom = *from;
    started.reply = -1;  // open
    transaction_ = std::move(started);
    if (scriptedFailure(Step::MailFrom))
        return false;
    const std::size_t sizeAt = upper(argument).find(" SIZE=");
    if (sizeAt != std::string::npos
        && std::strtoull(argument.c_str() + sizeAt + 6, nullptr, 10)
            > state_->options.maxMessageBytes) {
        finish(552);
        return reply("552 5.3.4 Message size exceeds fixed limit");
    }
    bool refused;
    {
        std::lock_guard lock(state_->mutex);
        refused = state_->refusedSenders.count(*from) > 0;
    }
    if (refused) {
        finish(550);
        return reply(
            "550 5.7.1 <" + *from + ">: Sender address rejected: not owned by user " + identity_);
    }
    return reply("250 2.1.0 Ok");
}

bool Session::rcptTo(const std::string& argument)
{
    if (!transaction_)
        return reply("503 5.5.1 Error: need MAIL command");
    const auto to = pathArgument(argument, "TO:");
    if (!to || to->empty())
        return reply("501 5.5.4 Syntax: RCPT TO:<address>");
    if (scriptedFailure(Step::RcptTo))
        return false;
    bool refused;
    {
        std::lock_guard lock(state_->mutex);
        refused = state_->refusedRecipients.count(*to) > 0;
    }
    if (refused) {
        transaction_->refusedRecipients.push_back(*to);
        return reply("550 5.1.1 <" + *to + ">: Recipient address rejected: User unknown");
    }
    transaction_->recipients.push_back(*to);
    return reply("250 2.1.5 Ok");
}

bool Session::data()
{
    if (!transaction_)
        return reply("503 5.5.1 Error: need MAIL command");
    if (transaction_->recipients.empty())
        return reply("554 5.5.1 Error: no valid recipients");
    if (scriptedFailure(Step::Data))
        return false;
    if (!reply("354 End data with <CR><LF>.<CR><LF>"))
        return false;
    std::string& body = transaction_->data;
    bool tooLarge = false;
    inData_ = true;
    for (;;) {
        std::string line;
        const Read read = readLine(line, kDataLineLimit);
        if (read == Read::Closed)
            return false;  // recorded as cut by run()
        if (read == Read::TooLong) {
            inData_ = false;
            finish(500);
            reply("500 5.5.2 Line too long");
            return false;
        }
        if (line == ".") {
            inData_ = false;
            break;
        }
        if (!line.empty() && line[0] == '.')
            line.erase(0, 1);
        if (tooLarge)
            continue;
        if (body.size() + line.size() + 2 > state_->options.maxMessageBytes) {
            tooLarge = true;
            body.clear();
            continue;
        }
        body += line;
        body += "\r\n";
    }
    if (tooLarge) {
        finish(552);
        return reply("552 5.3.4 Message size exceeds fixed limit");
    }
    if (scriptedFailure(Step::DataEnd))
        return false;
    if (state_->options.lmtpPort != 0) {
        const LmtpResult delivery = deliverOverLmtp(state_->options.lmtpPort,
            transaction_->mailFrom, transaction_->recipients, body, std::chrono::seconds(30));
        transaction_->delivered = delivery.delivered;
        transaction_->deliveryError = delivery.error;
    }
    const std::uint64_t id = state_->nextId++;
    finish(250);
    return reply("250 2.0.0 Ok: queued as " + std::to_string(id));
}

void Session::finish(int code)
{
    if (!transaction_)
        return;
    transaction_->reply = code;
    {
        std::lock_guard lock(state_->mutex);
        state_->transactions.push_back(std::move(*transaction_));
    }
    state_->recorded.notify_all();
    transaction_.reset();
}

void Session::resetTransaction()
{
    // A transaction given up before DATA leaves no record.
    transaction_.reset();
}

}  // namespace smtpserver::internal
