// A one-connection XMPP server on a raw socket that follows a script, for the TLS refusal
// tests: it offers STARTTLS or not, may inject plaintext after <proceed/>, serves a chosen
// certificate, and records every byte the client sent (plaintext, and decrypted after TLS).
// The scripts run on tests/support/ScriptedPeer.
#pragma once

#include "tests/support/ScriptedPeer.h"

#include <cstdint>
#include <memory>
#include <string>

namespace xmpptest {

class ScriptedServer {
public:
    enum class Script {
        StartTls,  // STARTTLS, then PLAIN offered over TLS
        NoStartTls,  // PLAIN offered in the clear
        InjectAfterProceed,  // <proceed/> and fake features in the same segment
    };

    ScriptedServer(Script script, std::string certFile, std::string keyFile);

    [[nodiscard]] std::uint16_t port() const { return peer_->port(); }
    // Everything the client sent so far.
    [[nodiscard]] std::string received() const { return peer_->received(); }
    [[nodiscard]] bool handshakeSucceeded() const { return peer_->handshakeSucceeded(); }

private:
    std::unique_ptr<testsupport::ScriptedPeer> peer_;
};

}  // namespace xmpptest
