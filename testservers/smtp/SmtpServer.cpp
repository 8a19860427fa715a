// Wiring of the SMTP stand-in: the TLS context, two listeners on testservers::Listener, the
// script and the records the sessions fill.
#include "testservers/smtp/SmtpServer.h"

#include "testservers/smtp/internal/Session.h"
#include "testservers/smtp/internal/State.h"

#include <openssl/err.h>

#include <fcntl.h>
#include <unistd.h>

namespace smtpserver {

// Sets up a mail server whose two listeners create a session per connection, one kind speaking TLS
// from the start and the other in the clear. The server, the listener callbacks and the sessions
// meet in one shared state: tests write the script there and read the records, all under its
// mutex. start() builds the TLS context before it opens a port, and stop() acts only on listeners
// that exist, so it also serves a start that failed halfway.
SmtpServer::SmtpServer(Options options)
    : state_(std::make_shared<State>(std::move(options)))
{
}

SmtpServer::~SmtpServer()
{
    stop();
}

bool SmtpServer::start(std::string* error)
{
    auto fail = [&](const std::string& what) {
        if (error) {
            char detail[256] = "";
            ERR_error_string_n(ERR_get_error(), detail, sizeof detail);
            *error = what + (detail[0] ? std::string(": ") + detail : std::string());
        }
        return false;
    };
    SSL_CTX* tls = SSL_CTX_new(TLS_server_method());
    if (!tls)
        return fail("SSL_CTX_new");
    state_->tls = tls;
    SSL_CTX_set_min_proto_version(tls, TLS1_2_VERSION);
    if (SSL_CTX_use_certificate_chain_file(tls, state_->options.certFile.c_str()) != 1)
        return fail("cannot load the certificate " + state_->options.certFile);
    // The key is also checked against the certificate loaded just before, so a mismatched pair
    // fails here rather than in the first handshake.
    if (SSL_CTX_use_PrivateKey_file(tls, state_->options.keyFile.c_str(), SSL_FILETYPE_PEM) != 1
        || SSL_CTX_check_private_key(tls) != 1)
        return fail("cannot load the key " + state_->options.keyFile);

    // The sessions hold the state, not the server: a late connection thread never outlives it.
    auto makeListener = [this](std::uint16_t port, bool tlsFromStart) {
        testservers::Listener::Settings settings;
        settings.port = port;
        settings.maxConnections = 64;
        // The state owns the listeners, so a callback with a strong reference would form a cycle
        // and keep the state alive for good.
        std::weak_ptr<State> weak = state_;
        return std::make_unique<testservers::Listener>(settings,
            [weak, tlsFromStart](int fd) -> std::shared_ptr<testservers::Listener::Connection> {
                auto state = weak.lock();
                // Once the state is gone there is no session to take over the descriptor, so it is
                // closed here.
                if (!state) {
                    ::close(fd);
                    return nullptr;
                }
                return std::make_shared<internal::Session>(fd, state, tlsFromStart);
            });
    };
    state_->tlsListener = makeListener(state_->options.tlsPort, true);
    state_->starttlsListener = makeListener(state_->options.starttlsPort, false);
    std::string why;
    // The second listener is not tried when the first fails. If only the second fails, stop()
    // shuts the first one again.
    if (!state_->tlsListener->start(&why) || !state_->starttlsListener->start(&why)) {
        stop();
        if (error)
            *error = why;
        return false;
    }
    return true;
}

void SmtpServer::stop()
{
    if (state_->tlsListener)
        state_->tlsListener->stop();
    if (state_->starttlsListener)
        state_->starttlsListener->stop();
}

std::uint16_t SmtpServer::tlsPort() const
{
    // Gives 0 until start() has created the listener.
    return state_->tlsListener ? state_->tlsListener->port() : 0;
}

std::uint16_t SmtpServer::starttlsPort() const
{
    return state_->starttlsListener ? state_->starttlsListener->port() : 0;
}

// Script ----

void SmtpServer::refuseRecipient(const std::string& address)
{
    std::lock_guard lock(state_->mutex);
    state_->refusedRecipients.insert(address);
}

void SmtpServer::refuseSender(const std::string& address)
{
    std::lock_guard lock(state_->mutex);
    state_->refusedSenders.insert(address);
}

void SmtpServer::failAt(std::optional<Step> step)
{
    std::lock_guard lock(state_->mutex);
    // One step at a time: a new value replaces the old one, and an empty optional switches the
    // failure off.
    state_->failStep = step;
}

void SmtpServer::setOAuthToken(const std::string& user, const std::string& token)
{
    std::lock_guard lock(state_->mutex);
    if (token.empty())
        state_->oauthTokens.erase(user);
    else
        state_->oauthTokens[user] = token;
}

void SmtpServer::clearScript()
{
    std::lock_guard lock(state_->mutex);
    state_->refusedRecipients.clear();
    state_->refusedSenders.clear();
    state_->failStep.reset();
    state_->oauthTokens.clear();
}

// Records ----

std::vector<Transaction> SmtpServer::transactions() const
{
    std::lock_guard lock(state_->mutex);
    return state_->transactions;
}

std::vector<ConnectionRecord> SmtpServer::connections() const
{
    // Returns a copy made under the lock, so the caller can read it while sessions go on writing.
    std::lock_guard lock(state_->mutex);
    return state_->connections;
}

bool SmtpServer::waitForTransactions(std::size_t count, std::chrono::milliseconds wait) const
{
    std::unique_lock lock(state_->mutex);
    // Returns true at once if enough are recorded already and false at the time-out. The count is
    // of what the list holds now, so it starts again from zero after clearRecords().
    return state_->recorded.wait_for(
        lock, wait, [&] { return state_->transactions.size() >= count; });
}

// After three connections, connections() still returns three entries, now blank, whereas
// transactions() returns none.
void SmtpServer::clearRecords()
{
    std::lock_guard lock(state_->mutex);
    state_->transactions.clear();
    // Open sessions keep their index into this list; their entries stay, emptied.
    for (ConnectionRecord& connection : state_->connections)
        connection = ConnectionRecord {};
}

}  // namespace smtpserver
