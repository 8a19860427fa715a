// IMAP and SMTP scripts for tests/support/ScriptedPeer, for the mail sessions' TLS matrix,
// STARTTLS injection and credential tests. Each script answers what a client must send before
// it can log in, then holds the connection and records what came (the client's credentials
// must never appear in receivedInClear(), nor anywhere when TLS failed).
//
// IMAP: the greeting carries no capability list, so the client asks with CAPABILITY; answers
// carry the tag of the command they answer. SMTP: EHLO, then STARTTLS.
#pragma once

#include "tests/support/ScriptedPeer.h"

#include <memory>
#include <string>
#include <vector>

namespace testsupport {

enum class StartTlsScript {
    Offered,  // STARTTLS offered and accepted; after the handshake the server waits
    NotOffered,  // the capability list has no STARTTLS; the server waits
    Refused,  // offered, but the STARTTLS command is refused
    InjectAfterGoAhead,  // the go-ahead and one more response in the same write, then TLS
};

// IMAP on a port that starts in the clear.
[[nodiscard]] std::vector<ScriptStep> imapStartTlsScript(StartTlsScript script);
// IMAP with TLS from the first byte: greeting, CAPABILITY, then the server waits (use with
// ScriptedPeer::Settings::tlsFromStart).
[[nodiscard]] std::vector<ScriptStep> imapTlsScript();
// SMTP on a port that starts in the clear.
[[nodiscard]] std::vector<ScriptStep> smtpStartTlsScript(StartTlsScript script);
// SMTP with TLS from the first byte: greeting, EHLO with AUTH, then the server waits.
[[nodiscard]] std::vector<ScriptStep> smtpTlsScript();

// A peer running `script` with the certificate `certBase` ("server", "expired", "wronghost",
// "untrusted") from the test certificate folder `certDir`.
[[nodiscard]] std::unique_ptr<ScriptedPeer> makeScriptedPeer(std::vector<ScriptStep> script,
    const std::string& certDir, const std::string& certBase, bool tlsFromStart);

}  // namespace testsupport
