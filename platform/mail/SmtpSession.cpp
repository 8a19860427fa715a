// SMTP over libetpan and our stream, on the session's own thread: one connection per send
// (connect, EHLO, STARTTLS when so set, AUTH as offered, MAIL, RCPT each, DATA, QUIT). A send
// is never repeated; a cut inside DATA fails with code 1 and the user decides.
#include "platform/mail/SmtpSession.h"

#include "platform/mail/internal/Envelope.h"
#include "platform/mail/internal/MailStream.h"
#include "platform/mail/internal/SessionThread.h"

#include <libetpan/libetpan.h>

#include <mutex>
#include <utility>

namespace mail {

namespace {

// Shared by the session and the logging callback of each stream, so a logger set later also takes
// effect on a connection already open. The callback runs with the mutex held, so a logger must not
// call setConnectionLogger itself: std::mutex is not recursive.
struct LoggerBox {
    std::mutex mutex;
    ConnectionLogger logger;
};

// What progressThunk gets through libetpan's untyped context pointer. It lives on the stack of the
// sending job, so the pointer is good only while that job's send() runs.
struct Progress {
    std::shared_ptr<internal::SessionThread> thread;
    ProgressHandler handler;
};

// Called by libetpan on the session thread while the message data goes out. It reports nothing
// itself but passes each step to the thread's complete().
void progressThunk(size_t current, size_t maximum, void* context)
{
    auto* progress = static_cast<Progress*>(context);
    if (!progress->handler)
        return;
    // The closure takes its own copy of the handler, since the Progress object may be gone by the
    // time the closure runs.
    ProgressHandler handler = progress->handler;
    progress->thread->complete([handler, current, maximum] { handler(current, maximum); });
}

// One SMTP connection, used by one job at a time.
class SmtpConnection {
public:
    SmtpConnection(SessionSettings settings, std::shared_ptr<LoggerBox> logger)
        : settings_(std::move(settings))
        , logger_(std::move(logger))
    {
    }
    ~SmtpConnection() { close(); }
    SmtpConnection(const SmtpConnection&) = delete;
    SmtpConnection& operator=(const SmtpConnection&) = delete;

    // Final for this connection: nothing clears cancelled_, so each later open() fails with
    // "cancelled". Cancelling the stream as well ends work already under way.
    void cancel()
    {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
        if (stream_)
            stream_->cancel();
    }
    // Cuts the running check short; the next job may connect again after resume().
    void interrupt()
    {
        std::lock_guard lock(mutex_);
        interrupted_ = true;
        if (stream_)
            stream_->cancel();
    }
    void resume()
    {
        std::lock_guard lock(mutex_);
        interrupted_ = false;
    }

    // Builds a ready connection from nothing, dropping any earlier one first. On success smtp_ and
    // stream_ are set and the login step is done; on each failure both are released again, so
    // callers have nothing to clean up.
    foundation::Result<void> open()
    {
        close();
        {
            // The flags are tested and stream_ is set under one lock. A cancel() from another
            // thread therefore either comes first and is seen here, or comes later and finds a
            // stream to cancel; it cannot slip between the two.
            std::lock_guard lock(mutex_);
            if (cancelled_ || interrupted_)
                return makeError(ErrorCode::Connection, "cancelled");
            internal::MailStream::Options options;
            options.host = settings_.host;
            options.port = settings_.port;
            options.caFile = settings_.caFile;
            options.protocol = internal::Protocol::Smtp;
            options.timeoutSeconds = settings_.timeoutSeconds;
            options.logger = [box = logger_](ConnectionLogType type, const std::string& line) {
                std::lock_guard lock(box->mutex);
                if (box->logger)
                    box->logger(type, line);
            };
            stream_ = internal::MailStream::create(std::move(options));
        }
        std::shared_ptr<internal::MailStream> stream = stream_;
        Scope scope(stream_);
        if (!stream->connect(settings_.kind == ConnectionKind::Tls))
            return failure(MAILSMTP_ERROR_STREAM, ErrorCode::Connection, "connect");
        mailstream* s = stream->makeLibetpanStream();
        smtp_ = mailsmtp_new(0, nullptr);
        if (!s || !smtp_) {
            // The stream belongs to smtp_ only once mailsmtp_connect has been given it, so until
            // then it has to be closed separately.
            if (s)
                mailstream_close(s);
            return failure(MAILSMTP_ERROR_MEMORY, ErrorCode::Connection, "connect");
        }
        int r = mailsmtp_connect(smtp_, s);
        if (r != MAILSMTP_NO_ERROR)
            return failure(r, ErrorCode::Connection, "greeting");
        r = mailesmtp_ehlo(smtp_);
        if (r != MAILSMTP_NO_ERROR)
            return failure(r, ErrorCode::Connection, "EHLO");
        if (settings_.kind == ConnectionKind::StartTls) {
            // The esmtp bits come from the EHLO reply just read. Without the offer the attempt
            // ends here, and neither login nor message goes out unencrypted when StartTls is set.
            if (!(smtp_->esmtp & MAILSMTP_ESMTP_STARTTLS)) {
                close();
                return makeError(ErrorCode::TlsNotAvailable, "the server does not offer STARTTLS");
            }
            r = mailesmtp_starttls(smtp_);
            if (r != MAILSMTP_NO_ERROR) {
                // A go-ahead that failed anyway had something behind it: an injection.
                const bool injected = smtp_->response_code == 220;
                // The reply code had to be read before this call, because failure() frees smtp_. A
                // refusal such as 454 gives TlsNotAvailable, while 220 followed by an error gives
                // Connection.
                auto error = failure(
                    r, injected ? ErrorCode::Connection : ErrorCode::TlsNotAvailable, "STARTTLS");
                close();
                return error;
            }
            // Tells the stream how many bytes libetpan has already read from the connection but
            // not yet used at the moment of the switch to TLS.
            if (!stream->startTls(smtp_->stream->read_buffer_len))
                return failure(MAILSMTP_ERROR_STREAM, ErrorCode::Connection, "STARTTLS");
            r = mailesmtp_ehlo(smtp_);  // what was offered in the clear does not count
            if (r != MAILSMTP_NO_ERROR)
                return failure(r, ErrorCode::Connection, "EHLO");
        }
        return authenticate();
    }

    // Runs one whole send on a fresh connection. Sender and recipients are checked before open(),
    // so a message that lacks either fails without any network traffic.
    foundation::Result<void> send(const std::string& messageData, Progress* progress)
    {
        internal::Envelope envelope = internal::envelopeFor(messageData);
        if (envelope.from.empty())
            return makeError(ErrorCode::NoSender, "the message has no From address");
        if (envelope.recipients.empty())
            return makeError(ErrorCode::NoRecipient, "the message has no recipient");
        if (auto ok = open(); !ok)
            return ok;
        Scope scope(stream_);
        int r = mailsmtp_mail(smtp_, envelope.from.c_str());
        if (r != MAILSMTP_NO_ERROR)
            return failure(r, ErrorCode::SendMessage, "MAIL FROM");
        // One refused recipient fails the whole send. As this happens before DATA, the message
        // then reaches none of them: with three recipients and the second refused, the first gets
        // nothing either.
        for (const std::string& to : envelope.recipients) {
            r = mailsmtp_rcpt(smtp_, to.c_str());
            if (r != MAILSMTP_NO_ERROR)
                return failure(r, ErrorCode::SendMessage, "RCPT TO");
        }
        r = mailsmtp_data(smtp_);
        if (r != MAILSMTP_NO_ERROR)
            return failure(r, ErrorCode::SendMessage, "DATA");
        // libetpan ends the data with CRLF "." CRLF itself; a final line break of ours would
        // add an empty line to the message.
        std::string_view data = envelope.data;
        // Just one line break is taken off: "Hi\r\n" goes out as "Hi", and "Hi\r\n\r\n" keeps its
        // first CRLF.
        if (data.ends_with("\r\n"))
            data.remove_suffix(2);
        else if (data.ends_with("\n"))
            data.remove_suffix(1);
        mailsmtp_set_progress_callback(smtp_, progressThunk, progress);
        r = mailsmtp_data_message(smtp_, data.data(), data.size());
        // Cleared before the result is looked at, so that on failure too libetpan keeps no pointer
        // to the caller's Progress.
        mailsmtp_set_progress_callback(smtp_, nullptr, nullptr);
        if (r != MAILSMTP_NO_ERROR)
            return failure(r, ErrorCode::SendMessage, "message data");
        // The server has accepted the message by now, so the result of QUIT is ignored; an error
        // here must not make a delivered message look unsent.
        mailsmtp_quit(smtp_);
        close();
        return {};
    }

    void quit()
    {
        // QUIT is sent only over a link that still works. With nothing open, or after a stream
        // failure, only close() runs, so a repeated call does no harm.
        if (smtp_ && stream_ && stream_->failure() == internal::StreamFailure::None) {
            Scope scope(stream_);
            mailsmtp_quit(smtp_);
        }
        close();
    }

private:
    // Pairs beginCommand() with endCommand() across every early return. It holds its own reference
    // because failure() calls close(), which resets the member before this destructor runs.
    class Scope {
    public:
        explicit Scope(std::shared_ptr<internal::MailStream> stream)
            : stream_(std::move(stream))
        {
            if (stream_)
                stream_->beginCommand();
        }
        ~Scope()
        {
            if (stream_)
                stream_->endCommand();
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        std::shared_ptr<internal::MailStream> stream_;  // outlives a close() inside
    };

    // An OAuth2 token takes precedence over a password and is tried whatever the server offers.
    // When neither branch applies, for instance with an empty username, r keeps its initial value
    // and the connection goes on without a login.
    foundation::Result<void> authenticate()
    {
        int r = MAILSMTP_NO_ERROR;
        if (!settings_.oauth2Token.empty()) {
            r = mailsmtp_oauth2_authenticate(
                smtp_, settings_.username.c_str(), settings_.oauth2Token.c_str());
        } else if (!settings_.username.empty() && smtp_->auth != MAILSMTP_AUTH_NOT_CHECKED) {
            // The first match in this order wins: a server offering both PLAIN and LOGIN gets
            // PLAIN, and one that also offers CRAM-MD5 gets that.
            const char* mechanism = (smtp_->auth & MAILSMTP_AUTH_CRAM_MD5) ? "CRAM-MD5"
                : (smtp_->auth & MAILSMTP_AUTH_PLAIN)                      ? "PLAIN"
                : (smtp_->auth & MAILSMTP_AUTH_LOGIN)                      ? "LOGIN"
                                                                           : nullptr;
            if (!mechanism)
                return {};  // nothing we speak is offered: send without AUTH
            r = mailesmtp_auth_sasl(smtp_, mechanism, settings_.host.c_str(), nullptr, nullptr,
                settings_.username.c_str(), settings_.username.c_str(), settings_.password.c_str(),
                nullptr);
        }
        if (r == MAILSMTP_NO_ERROR)
            return {};
        // Tells a lost link from a refused login. For a refusal r is replaced, as failure() would
        // otherwise report some codes, such as MAILSMTP_ERROR_MEMORY, as a connection error.
        const bool linkFailed
            = stream_->failure() != internal::StreamFailure::None || r == MAILSMTP_ERROR_STREAM;
        return failure(linkFailed ? r : MAILSMTP_ERROR_AUTH_AUTHENTICATION_FAILED,
            ErrorCode::Authentication, "AUTH");
    }

    // Turns a failed step into an error and closes the connection, so smtp_ must not be used
    // afterwards. A stream failure outranks libetpan's code, and that outranks the server's reply.
    // For example, 550 to RCPT TO gives SendMessageNotAllowed, but 550 to EHLO stays Connection,
    // because only SendMessage is refined.
    foundation::Error failure(int code, ErrorCode refused, const char* what)
    {
        std::string detail = std::string(what) + " failed";
        ErrorCode result = refused;
        const internal::StreamFailure streamFailure
            = stream_ ? stream_->failure() : internal::StreamFailure::None;
        if (streamFailure != internal::StreamFailure::None) {
            detail += ": " + stream_->failureText();
            result = streamFailure == internal::StreamFailure::Certificate ? ErrorCode::Certificate
                                                                           : ErrorCode::Connection;
        } else if (code == MAILSMTP_ERROR_STREAM || code == MAILSMTP_ERROR_CONNECTION_REFUSED
            || code == MAILSMTP_ERROR_MEMORY) {
            result = ErrorCode::Connection;
        } else if (smtp_ && smtp_->response_code == 550 && refused == ErrorCode::SendMessage) {
            // A refused recipient or sender ("550 5.7.1" for a sender not allowed).
            result = ErrorCode::SendMessageNotAllowed;
        }
        // The reply text belongs to smtp_, so it is copied before close(). After a stream failure
        // it is left out, since it may be the answer to an earlier command.
        if (smtp_ && smtp_->response && streamFailure == internal::StreamFailure::None)
            detail += std::string(": ") + smtp_->response;
        close();
        return makeError(result, std::move(detail));
    }

    void close()
    {
        // libetpan's session is freed first, while the stream beneath it still exists. The lock is
        // taken only afterwards because it guards stream_ and the two flags; smtp_ is used by the
        // session thread's jobs without it.
        if (smtp_) {
            mailsmtp_free(smtp_);
            smtp_ = nullptr;
        }
        std::lock_guard lock(mutex_);
        if (stream_)
            stream_->cancel();
        stream_.reset();
    }

    SessionSettings settings_;
    std::shared_ptr<LoggerBox> logger_;
    mailsmtp* smtp_ = nullptr;
    std::shared_ptr<internal::MailStream> stream_;
    std::mutex mutex_;
    bool cancelled_ = false;
    bool interrupted_ = false;
};

using Work = internal::SessionThread::Work;

}  // namespace

struct SmtpSession::Impl {
    std::shared_ptr<LoggerBox> logger = std::make_shared<LoggerBox>();
    std::shared_ptr<SmtpConnection> connection;
    std::shared_ptr<internal::SessionThread> thread;
};

SmtpSession::SmtpSession(SessionSettings settings)
    : impl_(std::make_shared<Impl>())
{
    auto connection = std::make_shared<SmtpConnection>(std::move(settings), impl_->logger);
    impl_->thread = internal::SessionThread::start(connection);
    std::weak_ptr<SmtpConnection> weak = connection;
    // The hooks are kept by the thread and hold only a weak reference, so they do not keep the
    // connection alive and do nothing once it is gone.
    impl_->thread->setCancel([weak] {
        if (auto c = weak.lock())
            c->cancel();
    });
    impl_->thread->setInterrupt([weak] {
        if (auto c = weak.lock())
            c->interrupt();
    });
    impl_->connection = std::move(connection);
}

SmtpSession::~SmtpSession()
{
    // Jobs use a bare SmtpConnection pointer, so the thread is stopped before the session gives up
    // its reference.
    impl_->thread->stop();
    impl_->connection.reset();
}

void SmtpSession::setConnectionLogger(ConnectionLogger logger)
{
    std::lock_guard lock(impl_->logger->mutex);
    impl_->logger->logger = std::move(logger);
}

void SmtpSession::checkAccount(Completion<void> done)
{
    SmtpConnection* c = impl_->connection.get();
    auto thread = impl_->thread;
    thread->post(
        [c, thread, done = std::move(done)] {
            // Clears an interrupt left from before this job, which would otherwise make open()
            // fail at once. A cancel() stays in force.
            c->resume();
            foundation::Result<void> result = c->open();
            // Only a successful check needs a goodbye; a failed open() has already closed
            // everything.
            if (result)
                c->quit();
            thread->complete([done, result] {
                if (done)
                    done(result);
            });
        },
        Work::Read);
}

void SmtpSession::sendMessage(
    std::string messageData, ProgressHandler progress, Completion<void> done)
{
    SmtpConnection* c = impl_->connection.get();
    auto thread = impl_->thread;
    thread->post(
        [c, thread, data = std::move(messageData), progress = std::move(progress),
            done = std::move(done)] {
            c->resume();
            // Stays alive until send() returns, which is as long as libetpan holds its address.
            Progress context { thread, progress };
            foundation::Result<void> result = c->send(data, &context);
            thread->complete([done, result] {
                if (done)
                    done(result);
            });
        },
        Work::Write);
}

void SmtpSession::cancelReads()
{
    impl_->thread->cancelReads();
}

int SmtpSession::pendingWrites() const
{
    return impl_->thread->pendingWrites();
}

void SmtpSession::disconnect()
{
    SmtpConnection* c = impl_->connection.get();
    // Posted rather than called directly, because smtp_ has no lock and belongs to the session
    // thread.
    impl_->thread->post([c] { c->quit(); }, Work::Write);
}

}  // namespace mail
