// Public face of the IM stand-in server: forwards to the hub that owns the state.
#include "testservers/im/ImServer.h"

#include "testservers/im/internal/HttpServices.h"
#include "testservers/im/internal/Hub.h"

namespace imserver {

ImServer::ImServer(Options options)
    : hub_(std::make_unique<internal::Hub>(std::move(options)))
{
}

ImServer::~ImServer()
{
    // The destructor stops the hub while it is still whole. After an explicit stop() this is a
    // second call, so Hub::stop() has to accept being repeated.
    stop();
}

bool ImServer::start(std::string* error)
{
    return hub_->start(error);
}

bool ImServer::restartXmpp(std::string* error)
{
    return hub_->restartXmpp(error);
}

void ImServer::stop()
{
    hub_->stop();
}

std::uint16_t ImServer::xmppPort() const
{
    // Read from the hub at each call; nothing is cached in this class, here or for the HTTP port.
    return hub_->xmppPort;
}

std::uint16_t ImServer::httpPort() const
{
    return hub_->httpPort;
}

void ImServer::setAdvertisedXmppPort(std::uint16_t port)
{
    // Changes what clients are told, not where the server listens: xmppPort() keeps giving the
    // real port.
    hub_->advertisedXmppPort = port;
}

void ImServer::setAdvertisedUploadPort(std::uint16_t port)
{
    hub_->advertisedUploadPort = port;
}

void ImServer::setConferenceRoutesAsGroup(bool routes)
{
    hub_->conferenceRoutesAsGroup = routes;
}

const std::string& ImServer::domain() const
{
    // Passed on as a reference, not a copy, so a caller that needs the text after the server is
    // gone must copy it.
    return hub_->domain();
}

const std::string& ImServer::controlToken() const
{
    return hub_->controlToken();
}

std::string ImServer::portsJson(bool withControlToken) const
{
    // Built by hand, for example {"xmpp":5222,"http":8080,"domain":"orbalt.test"}. The domain
    // comes from the options and so goes through jsonString(), which supplies its quotes; the
    // token is hex text and is quoted here without escaping. The token is left out unless asked
    // for, so the default output can be printed.
    return "{\"xmpp\":" + std::to_string(xmppPort()) + ",\"http\":" + std::to_string(httpPort())
        + ",\"domain\":" + internal::jsonString(domain())
        + (withControlToken ? ",\"controlToken\":\"" + controlToken() + "\"" : std::string()) + "}";
}

bool ImServer::addUser(const UserAccount& user)
{
    return hub_->addUser(user);
}

bool ImServer::addRosterItem(const std::string& owner, const std::string& contact,
    const std::string& subscription, const std::string& name)
{
    return hub_->addRosterItem(owner, contact, subscription, name);
}

bool ImServer::addGroup(const GroupSetup& group)
{
    return hub_->addGroup(group);
}

bool ImServer::sendNotice(const std::string& node, NoticeKind kind, const std::string& title,
    const std::string& content, const std::string& fromNode)
{
    return hub_->sendNotice(node, kind, title, content, fromNode);
}

bool ImServer::sendStanza(const std::string& node, const std::string& xml)
{
    return hub_->sendStanza(node, xml);
}

bool ImServer::kickOff(const std::string& node)
{
    // Shares endStream() with deleteAccount(). The two differ in the stream error's name and in
    // the last argument, which is false here because the account stays.
    return hub_->endStream(node, "conflict", false);
}

bool ImServer::deleteAccount(const std::string& node)
{
    // True has the account removed along with the stream, so the client cannot log in again
    // afterwards as it can after kickOff().
    return hub_->endStream(node, "not-authorized", true);
}

void ImServer::addReplyRule(const ReplyRule& rule)
{
    hub_->addReplyRule(rule);
}

void ImServer::clearReplyRules()
{
    hub_->clearReplyRules();
}

std::size_t ImServer::releaseHeldReplies()
{
    return hub_->releaseHeldReplies();
}

std::vector<Received> ImServer::received() const
{
    return hub_->received();
}

void ImServer::clearReceived()
{
    hub_->clearReceived();
}

void ImServer::forgetStored()
{
    hub_->forgetStored();
}

bool ImServer::waitForReceived(
    const std::function<bool(const Received&)>& match, std::chrono::milliseconds timeout) const
{
    // Blocks the calling thread until a match or the timeout, so `match` should be quick and the
    // caller must not be the thread that is to cause the awaited item.
    return hub_->waitForReceived(match, timeout);
}

bool ImServer::isOnline(const std::string& node) const
{
    return hub_->isOnline(node);
}

int ImServer::offlineCount(const std::string& node) const
{
    return hub_->offlineCount(node);
}

int ImServer::xmppConnectionCount() const
{
    return hub_->xmppConnectionCount();
}

}  // namespace imserver
