/*
 * Builds step lists for the opening of an IMAP or SMTP session, and the peer that is given them.
 * The STARTTLS builders share one shape: greeting, first capability exchange, go-ahead, TLS, then
 * the capability exchange again, with an early end when the upgrade is not offered or is refused.
 * The other two builders hold a single exchange and leave TLS to the peer's settings. Each list
 * ends in a hold step.
 */
#include "tests/support/ScriptedMailServer.h"

namespace testsupport {
namespace {

constexpr const char* kImapGreeting = "* OK Scripted IMAP server ready\r\n";
constexpr const char* kImapAuthCapabilities = "IMAP4rev1 AUTH=PLAIN AUTH=LOGIN IDLE UIDPLUS";
constexpr const char* kSmtpGreeting = "220 scripted.orbalt.test ESMTP\r\n";
// In SMTP a "-" after the code announces another line and a blank marks the last one, so "250
// 8BITMIME" has to stay at the end.
constexpr const char* kSmtpAuthEhlo
    = "250-scripted.orbalt.test\r\n250-AUTH PLAIN LOGIN CRAM-MD5\r\n250 8BITMIME\r\n";

ScriptStep imapCapability(const std::string& capabilities)
{
    // IMAP closes a command with a line bearing the tag the client chose, which a fixed script
    // cannot know, hence {tag}. The untagged data has to come before that line.
    return ScriptStep::send(
        "* CAPABILITY " + capabilities + "\r\n{tag} OK Capability completed\r\n");
}

}  // namespace

std::vector<ScriptStep> imapStartTlsScript(StartTlsScript script)
{
    std::vector<ScriptStep> steps { ScriptStep::send(kImapGreeting),
        ScriptStep::expect("CAPABILITY\r\n") };
    if (script == StartTlsScript::NotOffered) {
        steps.push_back(imapCapability(std::string("IMAP4rev1 LOGINDISABLED")));
        steps.push_back(ScriptStep::hold());
        return steps;
    }
    steps.push_back(imapCapability("IMAP4rev1 STARTTLS LOGINDISABLED"));
    steps.push_back(ScriptStep::expect("STARTTLS\r\n"));
    switch (script) {
    case StartTlsScript::Refused:
        steps.push_back(ScriptStep::send("{tag} NO STARTTLS is not available now\r\n"));
        steps.push_back(ScriptStep::hold());
        return steps;
    // Both lines are one send step, so the untagged CAPABILITY follows the go-ahead as plain text,
    // ahead of the startTls step. The rest runs as in a normal upgrade.
    case StartTlsScript::InjectAfterGoAhead:
        steps.push_back(ScriptStep::send(
            "{tag} OK Begin TLS negotiation now\r\n* CAPABILITY IMAP4rev1 AUTH=PLAIN\r\n"));
        break;
    default:
        steps.push_back(ScriptStep::send("{tag} OK Begin TLS negotiation now\r\n"));
        break;
    }
    steps.push_back(ScriptStep::startTls());
    // What a client learned before the handshake no longer counts, so it has to ask again; the
    // AUTH= mechanisms are in this second answer.
    steps.push_back(ScriptStep::expect("CAPABILITY\r\n"));
    steps.push_back(imapCapability(kImapAuthCapabilities));
    steps.push_back(ScriptStep::hold());
    return steps;
}

// Has no startTls step, so the peer needs tlsFromStart for this to run under TLS.
std::vector<ScriptStep> imapTlsScript()
{
    return { ScriptStep::send(kImapGreeting), ScriptStep::expect("CAPABILITY\r\n"),
        imapCapability(kImapAuthCapabilities), ScriptStep::hold() };
}

std::vector<ScriptStep> smtpStartTlsScript(StartTlsScript script)
{
    std::vector<ScriptStep> steps { ScriptStep::send(kSmtpGreeting), ScriptStep::expect("EHLO ") };
    if (script == StartTlsScript::NotOffered) {
        // Offers AUTH without STARTTLS, where the IMAP script says LOGINDISABLED.
        steps.push_back(ScriptStep::send(kSmtpAuthEhlo));
        steps.push_back(ScriptStep::hold());
        return steps;
    }
    steps.push_back(
        ScriptStep::send("250-scripted.orbalt.test\r\n250-STARTTLS\r\n250 8BITMIME\r\n"));
    steps.push_back(ScriptStep::expect("STARTTLS\r\n"));
    switch (script) {
    case StartTlsScript::Refused:
        steps.push_back(ScriptStep::send("454 4.7.0 TLS not available due to local problem\r\n"));
        steps.push_back(ScriptStep::hold());
        return steps;
    case StartTlsScript::InjectAfterGoAhead:
        steps.push_back(ScriptStep::send("220 2.0.0 Ready to start TLS\r\n250 injected\r\n"));
        break;
    default:
        steps.push_back(ScriptStep::send("220 2.0.0 Ready to start TLS\r\n"));
        break;
    }
    steps.push_back(ScriptStep::startTls());
    steps.push_back(ScriptStep::expect("EHLO "));
    steps.push_back(ScriptStep::send(kSmtpAuthEhlo));
    steps.push_back(ScriptStep::hold());
    return steps;
}

std::vector<ScriptStep> smtpTlsScript()
{
    return { ScriptStep::send(kSmtpGreeting), ScriptStep::expect("EHLO "),
        ScriptStep::send(kSmtpAuthEhlo), ScriptStep::hold() };
}

std::unique_ptr<ScriptedPeer> makeScriptedPeer(std::vector<ScriptStep> script,
    const std::string& certDir, const std::string& certBase, bool tlsFromStart)
{
    ScriptedPeer::Settings settings;
    settings.script = std::move(script);
    // With certDir "certs" and certBase "good" the pair is "certs/good.pem" and "certs/good.key".
    settings.certFile = certDir + "/" + certBase + ".pem";
    settings.keyFile = certDir + "/" + certBase + ".key";
    settings.tlsFromStart = tlsFromStart;
    return std::make_unique<ScriptedPeer>(std::move(settings));
}

}  // namespace testsupport
