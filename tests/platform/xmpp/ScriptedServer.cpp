// The XMPP scripts of the scripted server, as steps of tests/support/ScriptedPeer.
#include "tests/platform/xmpp/ScriptedServer.h"

namespace xmpptest {
namespace {

using testsupport::ScriptStep;

// The stream element is left open, since it encloses everything sent until the stream closes. The
// same header is sent again once TLS is up.
constexpr const char* kHeader
    = "<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
      "xmlns:stream='http://etherx.jabber.org/streams' from='orbalt.test' id='s1' version='1.0'>";
constexpr const char* kStartTlsFeatures
    = "<stream:features><starttls xmlns='urn:ietf:params:xml:ns:xmpp-tls'><required/></starttls>"
      "</stream:features>";
constexpr const char* kPlainFeatures
    = "<stream:features><mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>"
      "<mechanism>PLAIN</mechanism></mechanisms></stream:features>";

// Turns a script choice into the ordered steps for the peer. All three scripts begin by waiting
// for the client's header, and the clear-text one returns early, so the steps after it belong to
// the two STARTTLS scripts.
std::vector<ScriptStep> stepsFor(ScriptedServer::Script script)
{
    // The client's stream header ends with "'>" after "<stream:stream".
    std::vector<ScriptStep> steps { ScriptStep::expect("<stream:stream"),
        ScriptStep::expect("'>") };
    if (script == ScriptedServer::Script::NoStartTls) {
        steps.push_back(ScriptStep::send(std::string(kHeader) + kPlainFeatures));
        // The script waits for a closing tag here, not for <auth>: a client that insists on TLS
        // gives up on this offer.
        steps.push_back(ScriptStep::expect("</stream:stream>"));
        steps.push_back(ScriptStep::close());
        return steps;
    }
    std::string proceed = "<proceed xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>";
    // Joined to the proceed string so that one send step carries both, ahead of the startTls step.
    if (script == ScriptedServer::Script::InjectAfterProceed)
        proceed += kPlainFeatures;
    steps.push_back(ScriptStep::send(std::string(kHeader) + kStartTlsFeatures));
    steps.push_back(ScriptStep::expect("<starttls"));
    steps.push_back(ScriptStep::send(proceed));
    steps.push_back(ScriptStep::startTls());
    // After the handshake the client opens a new stream, so its second header is awaited before
    // the features go out again.
    steps.push_back(ScriptStep::expect("'>"));
    steps.push_back(ScriptStep::send(std::string(kHeader) + kPlainFeatures));
    steps.push_back(ScriptStep::expect("<auth"));
    steps.push_back(ScriptStep::close());
    return steps;
}

}  // namespace

ScriptedServer::ScriptedServer(Script script, std::string certFile, std::string keyFile)
{
    testsupport::ScriptedPeer::Settings settings;
    settings.script = stepsFor(script);
    settings.certFile = std::move(certFile);
    settings.keyFile = std::move(keyFile);
    peer_ = std::make_unique<testsupport::ScriptedPeer>(std::move(settings));
}

}  // namespace xmpptest
