// Stream set-up shared by the functional tests.
#include "tests/platform/xmpp/StreamTestSupport.h"

#include "platform/xmpp/Namespaces.h"
#include "tests/platform/xmpp/ProsodyServer.h"

#include <gtest/gtest.h>

namespace xmpptest {

// Builds streams wired to a Recorder and drives them through connect, login and ping, turning
// asynchronous events into bool results. The Recorder is added as a delegate on the main queue,
// and each wait pumps the main run loop until the recorder shows the expected event or a failure.
// makeClient comes first, then logIn or connectToPeer; roundTrip needs a login to have succeeded.
Client makeClient(const std::shared_ptr<foundation::Clock>& clock, const std::string& user,
    const std::string& resource, std::uint16_t port)
{
    Client client;
    client.stream = xmpp::Stream::create(clock);
    client.recorder = std::make_shared<Recorder>();
    ProsodyServer* server = ProsodyServer::shared();
    client.stream->setHostName("127.0.0.1");
    // An explicit port wins. With 0 the shared server's port is used, or 1 when no server is
    // running, so a client can be built either way.
    client.stream->setHostPort(port ? port : (server ? server->port() : 1));
    if (server)
        client.stream->setTrustedCAFile(server->caFile());
    client.stream->setMyJid(*xmpp::Jid::make(user, ProsodyServer::kDomain, resource));
    client.stream->addDelegate(client.recorder, foundation::DispatchQueue::main());
    return client;
}

bool logIn(Client& client, const std::string& password)
{
    if (!client.stream->connect(10))
        return false;
    // A disconnect also ends the wait, so a refused connection fails at once instead of after 20
    // seconds. Because the wait is then true as well, connects is checked again.
    if (!waitUntil(
            [&] { return client.recorder->connects > 0 || !client.recorder->disconnects.empty(); })
        || client.recorder->connects == 0)
        return false;
    if (!client.stream->authenticate(password.empty() ? ProsodyServer::kPassword : password))
        return false;
    return waitUntil([&] {
        return client.recorder->authentications > 0 || !client.recorder->authFailures.empty()
            || !client.recorder->disconnects.empty();
    }) && client.recorder->authentications > 0;
}

bool connectToPeer(Client& client)
{
    client.stream->setAllowPlaintext(true);
    if (!client.stream->connect(10))
        return false;
    return waitUntil([&] {
        return client.recorder->connects > 0 || !client.recorder->disconnects.empty();
    }) && client.recorder->connects > 0;
}

bool roundTrip(Client& client)
{
    // iqWithId searches every IQ received so far, so each ping needs a fresh id or an earlier
    // answer would match.
    const std::string id = "round-trip-" + client.stream->generateId();
    xmpp::XmlElement ping("iq");
    ping.setAttribute("type", "get").setAttribute("id", id);
    ping.setAttribute("to", ProsodyServer::kDomain);
    ping.addChild(xmpp::XmlElement("ping", xmpp::ns::kPing));
    client.stream->send(ping);
    const bool answered = waitUntil([&] { return client.recorder->iqWithId(id) != nullptr; });
    foundation::RunLoop::main().drain();
    return answered;
}

bool requireProsody()
{
    if (ProsodyServer::shared())
        return true;
    ADD_FAILURE() << "the test Prosody is not running: " << ProsodyServer::failure();
    return false;
}

}  // namespace xmpptest
