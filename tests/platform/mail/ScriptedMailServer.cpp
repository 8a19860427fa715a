/*
 * Plays an IMAP or SMTP server for client tests, answering from a Config that stays unchanged once
 * the thread runs. The constructor opens the listener and starts one thread; run() accepts clients
 * one at a time and hands each Connection to serveImap or serveSmtp, which loop over reading a
 * line, applying the scripted faults and sending a reply. Connection hides whether bytes travel in
 * the clear or over TLS and records what it reads. The recorded strings are shared with the test's
 * thread under mutex_, while flags and counters are atomics. The destructor wakes the thread by
 * shutting its sockets down and then joins it.
 */
#include "tests/platform/mail/ScriptedMailServer.h"

#include "tests/support/LoopbackSocket.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cctype>
#include <csignal>
#include <cstring>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace mailtest {

namespace {

std::string upper(std::string text)
{
    // The cast to unsigned char is needed because std::toupper is undefined for negative values,
    // which a plain char can hold for bytes above 127.
    for (char& ch : text)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return text;
}

// How many arguments a command takes, as RFC 3501 and the extensions the client uses write it;
// a command not listed is held to the syntax alone.
struct Arity {
    std::size_t least;
    std::size_t most;
};
// The largest size_t, so the test for too many arguments can never be true for a command with this
// limit.
constexpr std::size_t kAny = static_cast<std::size_t>(-1);

// Expects the name in upper case, with a UID command joined to its second word by one blank, as
// imapCommandFault builds it.
std::optional<Arity> arityOf(const std::string& command)
{
    // The counts are of words at the top level: a parenthesised list, a quoted string or a
    // literal's marker is one word. "STORE 1 +FLAGS (\Seen)" has three, and APPEND takes a mailbox
    // and a literal with optional flags and date between them, hence two to four.
    static const std::map<std::string, Arity> kArities = {
        { "CAPABILITY", { 0, 0 } },
        { "NOOP", { 0, 0 } },
        { "LOGOUT", { 0, 0 } },
        { "STARTTLS", { 0, 0 } },
        { "IDLE", { 0, 0 } },
        { "CHECK", { 0, 0 } },
        { "CLOSE", { 0, 0 } },
        { "EXPUNGE", { 0, 0 } },
        { "NAMESPACE", { 0, 0 } },
        { "UNSELECT", { 0, 0 } },
        { "LOGIN", { 2, 2 } },
        { "AUTHENTICATE", { 1, 2 } },
        { "SELECT", { 1, 2 } },
        { "EXAMINE", { 1, 2 } },
        { "CREATE", { 1, 1 } },
        { "DELETE", { 1, 1 } },
        { "SUBSCRIBE", { 1, 1 } },
        { "UNSUBSCRIBE", { 1, 1 } },
        { "RENAME", { 2, 2 } },
        { "LIST", { 2, 2 } },
        { "LSUB", { 2, 2 } },
        { "XLIST", { 2, 2 } },
        { "STATUS", { 2, 2 } },
        { "APPEND", { 2, 4 } },
        { "FETCH", { 2, 3 } },
        { "STORE", { 3, 3 } },
        { "COPY", { 2, 2 } },
        { "MOVE", { 2, 2 } },
        { "SEARCH", { 1, kAny } },
        { "ENABLE", { 1, kAny } },
        { "ID", { 1, 1 } },
        { "UID FETCH", { 2, 3 } },
        { "UID STORE", { 3, 3 } },
        { "UID COPY", { 2, 2 } },
        { "UID MOVE", { 2, 2 } },
        { "UID SEARCH", { 1, kAny } },
        { "UID EXPUNGE", { 1, 1 } },
    };
    auto found = kArities.find(command);
    return found == kArities.end() ? std::nullopt : std::optional<Arity>(found->second);
}

}  // namespace

// Works in one pass that splits the line into words and returns at the first fault of syntax, then
// looks up how many arguments the command may have. The text returned becomes the end of the BAD
// reply in serveImap.
std::string imapCommandFault(const std::string& line)
{
    // The arguments at the top level, split where a strict server splits them: one blank
    // between two, none before, after or doubled, none just inside a parenthesis.
    std::vector<std::string> words;
    std::string word;
    // Round and square brackets share this count. A blank separates words only at zero, so
    // "BODY[HEADER.FIELDS (From To)]" stays one word.
    int depth = 0;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            word += c;
            // A backslash takes the next character with it, so an escaped quote does not end the
            // string. Blanks and brackets inside quotes are plain text.
            if (c == '\\' && i + 1 < line.size())
                word += line[++i];
            else if (c == '"')
                quoted = false;
            continue;
        }
        if (c == ' ') {
            // Both ends of the line count as blanks, so the one test also catches a leading or
            // trailing blank: in "a1 NOOP " the last character has nothing behind it and is
            // refused.
            const char before = i > 0 ? line[i - 1] : ' ';
            const char after = i + 1 < line.size() ? line[i + 1] : ' ';
            if (before == ' ' || before == '(' || after == ' ' || after == ')')
                return "a blank with no argument after it";
            if (depth == 0) {
                words.push_back(std::move(word));
                // A moved-from string has an unspecified value, so it is cleared before the next
                // word. A blank inside brackets skips this block and is added to the word below.
                word.clear();
                continue;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == '(' || c == '[') {
            ++depth;
        } else if (c == ')' || c == ']') {
            // Tested at each closing bracket, because ")(" would be back at zero by the end of the
            // line.
            if (--depth < 0)
                return "a closing bracket that closes nothing";
        } else if (c == '\r' || c == '\n' || c == '\0') {
            return "a control character";
        }
        word += c;
    }
    if (quoted || depth != 0)
        return "an unclosed string or bracket";
    // The last word has no blank after it to push it in the loop.
    words.push_back(std::move(word));
    // The first word is the tag and the second the command. An empty line yields one empty word
    // and a lone tag one word, so both end here.
    if (words.size() < 2 || words[0].empty())
        return "no command";
    std::string command = upper(words[1]);
    // Index of the first argument: 2 after tag and command, 3 when UID takes a second word. "a1
    // UID FETCH 1:* (FLAGS)" has five words and so two arguments.
    std::size_t first = 2;
    if (command == "UID" && words.size() > 2) {
        command += " " + upper(words[2]);
        first = 3;
    }
    // Cannot wrap below zero: there are at least two words here, and at least three where `first`
    // is 3.
    const std::size_t arguments = words.size() - first;
    if (std::optional<Arity> arity = arityOf(command)) {
        if (arguments > arity->most)
            return "Unexpected extra arguments to " + command;
        if (arguments < arity->least)
            return "Missing arguments to " + command;
    }
    return {};
}

// The state of one client, used on the server thread alone. It owns the TLS objects but not `fd`,
// which run() closes. `buffer` holds bytes that were received but not yet taken by readLine or
// readBytes.
struct ScriptedMailServer::Connection {
    ScriptedMailServer& server;
    int fd = -1;
    SSL_CTX* ctx = nullptr;
    SSL* ssl = nullptr;
    std::string buffer;

    // SSL_set_fd leaves the descriptor open when the SSL object is freed, so run() can still close
    // it. No SSL_shutdown is made, so a TLS client sees the connection end without a close notice.
    ~Connection()
    {
        if (ssl)
            SSL_free(ssl);
        if (ctx)
            SSL_CTX_free(ctx);
    }

    // Waits for one chunk and returns false on end of stream or error.
    bool fill()
    {
        char chunk[16384];
        const int n = ssl ? SSL_read(ssl, chunk, sizeof chunk)
                          : static_cast<int>(::recv(fd, chunk, sizeof chunk, 0));
        if (n <= 0)
            return false;
        // Taken only after the blocking read, so a test can ask for received() while the server
        // waits. The bytes are recorded before any command in them is answered, so a client that
        // has its reply finds the command in the record.
        std::lock_guard lock(server.mutex_);
        server.received_.append(chunk, static_cast<std::size_t>(n));
        if (!ssl)
            server.clear_.append(chunk, static_cast<std::size_t>(n));
        buffer.append(chunk, static_cast<std::size_t>(n));
        return true;
    }

    // Takes one line from the buffer and reads more only when no newline is there: "a1 NOOP\r\na2"
    // gives "a1 NOOP" and leaves "a2" for the next call. A last line without a newline is not
    // delivered; the call returns false.
    bool readLine(std::string& line)
    {
        for (;;) {
            const std::size_t eol = buffer.find('\n');
            if (eol != std::string::npos) {
                line = buffer.substr(0, eol + 1);
                buffer.erase(0, eol + 1);
                while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
                    line.pop_back();
                return true;
            }
            if (!fill())
                return false;
        }
    }

    // Reads `count` bytes, appended to `into` when given.
    bool readBytes(std::size_t count, std::string* into = nullptr)
    {
        // The buffer may already hold some or all of the bytes, and more than `count` of them;
        // what lies beyond stays for the next readLine.
        while (buffer.size() < count)
            if (!fill())
                return false;
        if (into)
            into->append(buffer, 0, count);
        buffer.erase(0, count);
        return true;
    }

    bool send(const std::string& text)
    {
        if (!ssl)
            return testsupport::sendAll(fd, text);
        // By default SSL_write on a blocking socket succeeds only once the whole text is written,
        // so no loop is needed.
        return SSL_write(ssl, text.data(), static_cast<int>(text.size())) > 0;
    }

    // Makes a fresh context for this connection and does the handshake on the same descriptor.
    // From then on a set `ssl` switches fill() and send() to TLS, and fill() stops adding to
    // clear_.
    bool startTls()
    {
        ctx = SSL_CTX_new(TLS_server_method());
        if (!ctx || SSL_CTX_use_certificate_chain_file(ctx, server.config_.certFile.c_str()) != 1
            || SSL_CTX_use_PrivateKey_file(ctx, server.config_.keyFile.c_str(), SSL_FILETYPE_PEM)
                != 1)
            return false;
        ssl = SSL_new(ctx);
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) != 1) {
            SSL_free(ssl);
            // Reset so that the destructor does not free it a second time. The context stays and
            // is freed there.
            ssl = nullptr;
            return false;
        }
        // Set only after a complete handshake and never cleared, so it tells whether any
        // connection so far reached TLS.
        server.tlsUp_.store(true);
        return true;
    }
};

ScriptedMailServer::ScriptedMailServer(Config config)
    : config_(std::move(config))
{
    // SSL_write to a client that hung up (the cases that make it hang up) must not end the
    // test binary.
    ::signal(SIGPIPE, SIG_IGN);
    // The listener and port_ must be set before the thread starts, since run() accepts on the one
    // and the test connects to the other.
    listener_ = testsupport::listenOnLoopback(&port_, 1);
    thread_ = std::thread([this] { run(); });
}

ScriptedMailServer::~ScriptedMailServer()
{
    // The flag comes before the shutdowns, which end a blocked accept or read on the thread; a
    // thread woken earlier could go on to accept the next client.
    stopping_.store(true);
    if (listener_ >= 0)
        ::shutdown(listener_, SHUT_RDWR);
    if (const int fd = clientFd_.load(); fd >= 0)
        ::shutdown(fd, SHUT_RDWR);
    // The listener is closed only after the join, so its number cannot be given to another file
    // while the thread may still accept on it.
    thread_.join();
    if (listener_ >= 0)
        ::close(listener_);
}

std::string ScriptedMailServer::received() const
{
    // The getters return copies made under the lock, because the server thread may change the
    // member while the test looks at its copy.
    std::lock_guard lock(mutex_);
    return received_;
}

std::string ScriptedMailServer::receivedInClear() const
{
    std::lock_guard lock(mutex_);
    return clear_;
}

std::vector<std::string> ScriptedMailServer::refused() const
{
    std::lock_guard lock(mutex_);
    return refused_;
}

std::string ScriptedMailServer::lastData() const
{
    std::lock_guard lock(mutex_);
    return lastData_;
}

void ScriptedMailServer::run()
{
    while (!stopping_.load()) {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        // Accepting fails once the destructor has shut the listener down, and that ends the
        // thread.
        if (fd < 0)
            return;
        // Published before stopping_ is tested again, while the destructor sets stopping_ before
        // it loads this. Whichever comes first, either the destructor sees the descriptor or this
        // thread sees the flag, so the join does not wait for a silent client.
        clientFd_.store(fd);
        // fetch_add returns the count before this client, so only the very first gets true. A
        // connection whose TLS handshake fails is counted too and uses up that place.
        const bool first = connections_.fetch_add(1) == 0;
        if (!stopping_.load()) {
            Connection c { *this, fd, nullptr, nullptr, {} };
            if (!config_.tlsFromStart || c.startTls()) {
                if (config_.protocol == Protocol::Imap)
                    serveImap(c, first);
                else
                    serveSmtp(c, first);
            }
        }
        // Cleared before the close, so a destructor that loads it afterwards does not find the
        // number of a closed descriptor. The Connection is already gone, its TLS objects freed
        // while the descriptor was open.
        clientFd_.store(-1);
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
    }
}

// Returning from here is how the script closes the connection, as run() closes the descriptor
// next. Each command passes the literals, silence, cut and grammar steps in that order before it
// is answered.
void ScriptedMailServer::serveImap(Connection& c, bool first)
{
    if (!c.send(config_.imapGreeting))
        return;
    bool loggedIn = false;
    bool silent = false;
    std::string line;
    while (c.readLine(line)) {
        const std::size_t space = line.find(' ');
        const std::string tag = line.substr(0, space);
        std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        std::string command = upper(rest.substr(0, rest.find(' ')));
        if (command == "UID") {
            // Skips "UID " so that "UID fetch 1" becomes the command "UID FETCH", the form used in
            // the config and in the branches below.
            std::string sub = rest.size() > 4 ? rest.substr(4) : std::string();
            command = upper("UID " + sub.substr(0, sub.find(' ')));
        }
        // Each client literal ({n}) arrives after a continuation; the command goes on after it.
        // `line` keeps the "{n}" markers, `literals` their bytes.
        std::string literals;
        // Each turn takes one literal and then the rest of the line, which may end in another. "a1
        // LOGIN {5}", then " {9}", then an empty rest leave `line` as "a1 LOGIN {5} {9}" and
        // `literals` as the 14 bytes joined without a separator.
        for (std::string piece = line; piece.ends_with("}");) {
            const std::size_t open = piece.rfind('{');
            const std::size_t length = open == std::string::npos
                ? 0
                : std::strtoul(piece.c_str() + open + 1, nullptr, 10);
            if (open == std::string::npos || !c.send("+ go on\r\n")
                || !c.readBytes(length, &literals) || !c.readLine(piece))
                return;
            line += piece;
        }
        // Stays set for the rest of the connection. The loop goes on reading, so the client meets
        // a time-out and not a closed socket.
        silent = silent || (!config_.silentFrom.empty() && command == config_.silentFrom);
        if (silent)
            continue;
        // Stands before the grammar check, so a command that triggers the cut never reaches
        // refused_.
        if (first && !config_.cutOnCommand.empty() && command == config_.cutOnCommand)
            return;
        // As a strict server: a blank after the command, or an argument it does not take, is
        // refused before anything is done.
        if (const std::string fault = imapCommandFault(line); !fault.empty()) {
            {
                // Recorded before the BAD is sent, so a client that has the reply finds the line
                // in refused(). The lock ends before the send, which may block.
                std::lock_guard lock(mutex_);
                refused_.push_back(line);
            }
            if (!c.send((tag.empty() ? std::string("*") : tag) + " BAD " + fault + "\r\n"))
                return;
            continue;
        }
        std::string reply;
        if (command == "CAPABILITY") {
            // STARTTLS is listed only while the connection is in the clear, and the extra
            // capabilities only after a login, so a client that never asks again misses them.
            const bool offer = !c.ssl && config_.startTls != StartTls::NotOffered;
            reply = std::string("* CAPABILITY IMAP4rev1 IDLE AUTH=PLAIN AUTH=XOAUTH2")
                + (config_.uidplus ? " UIDPLUS" : "") + (offer ? " STARTTLS" : "")
                + (loggedIn ? config_.extraCapabilities : std::string()) + "\r\n";
            if (!config_.listCapabilities)
                reply.clear();
            // Replaces the line built above, also when listCapabilities is false.
            if (config_.untagged.contains(command))
                reply = config_.untagged.at(command);
            reply += tag + " OK done\r\n";
        } else if (command == "STARTTLS") {
            if (config_.startTls == StartTls::Refused) {
                reply = tag + " NO not now\r\n";
            } else {
                std::string goAhead = tag + " OK begin TLS\r\n";
                // The extra line goes out in the same send as the go-ahead, before the handshake.
                // It is therefore clear text that the client may already hold in its buffer when
                // TLS begins.
                if (config_.startTls == StartTls::AcceptedWithInjection)
                    goAhead += "* CAPABILITY IMAP4rev1 AUTH=PLAIN injected\r\n";
                if (!c.send(goAhead) || !c.startTls())
                    return;
                // The tagged OK has already gone out in the clear, so nothing more is sent for
                // this command.
                continue;
            }
        } else if (command == "LOGIN") {
            // Looks for the password anywhere in the command or its literals, so a quoted and a
            // literal argument both work. The user name is not compared.
            loggedIn = (line + literals).find(config_.password) != std::string::npos;
            reply = loggedIn ? tag + " OK logged in\r\n"
                             : tag + " NO [AUTHENTICATIONFAILED] wrong password\r\n";
        } else if (command == "AUTHENTICATE") {
            // Any credentials pass and no continuation is sent; the tagged OK comes at once.
            loggedIn = true;
            reply = tag + " OK authenticated\r\n";
        } else if ((command == "SELECT" || command == "EXAMINE")
            && (first || config_.selectRefusedOnEveryLogin) && !config_.selectRefusal.empty()) {
            // A BYE belongs to no command, so it goes out untagged and the connection ends. Any
            // other refusal answers the tag and leaves the connection open.
            if (config_.selectRefusal.starts_with("BYE")) {
                c.send("* " + config_.selectRefusal + "\r\n");
                return;
            }
            reply = tag + " " + config_.selectRefusal + "\r\n";
        } else if (command == "SELECT" || command == "EXAMINE") {
            // Three messages and a next UID of 4 agree with each other and with UID 3, which the
            // part answers below use.
            reply = "* 3 EXISTS\r\n* 0 RECENT\r\n";
            if (!config_.selectUidValidity.empty())
                reply += "* OK [UIDVALIDITY " + config_.selectUidValidity + "] ok\r\n";
            reply += "* OK [UIDNEXT 4] ok\r\n";
            if (config_.untagged.contains(command))
                reply += config_.untagged.at(command);
            reply += tag + " OK [READ-WRITE] selected\r\n";
        } else if (command == "FETCH" || command == "UID FETCH") {
            const std::size_t part = line.find("BODY.PEEK[2]<");
            const std::size_t whole = line.find("BODY.PEEK[");
            std::string section;
            if (whole != std::string::npos) {
                const std::size_t close = line.find(']', whole);
                // "BODY.PEEK[" is 10 characters long, so for "BODY.PEEK[1.2]" this cuts out "1.2".
                section = line.substr(whole + 10, close - whole - 10);
            }
            // A "<" after the bracket asks for a piece and is left to the next branch. If the
            // bracket ends the line, the index equals the size and the string yields a null
            // character.
            if (config_.sections.contains(section) && line[line.find(']', whole) + 1] != '<') {
                const std::string& body = config_.sections.at(section);
                reply = "* 1 FETCH (UID 1 BODY[" + section + "] {" + std::to_string(body.size())
                    + "}\r\n" + body + ")\r\n";
            } else if (part != std::string::npos && !config_.partData.empty()) {
                // The marker is 13 characters long, so `p` stands on the offset. For "<8.4>" the
                // first number stops at the dot and the second starts after it: offset 8, length
                // 4.
                const char* p = line.c_str() + part + 13;
                char* end = nullptr;
                const std::size_t offset = std::strtoul(p, &end, 10);
                const std::size_t length = std::strtoul(end + 1, nullptr, 10);
                // With 10 bytes of data, offset 8 and length 4 give the last 2 bytes. An offset at
                // or past the end gives an empty literal; substr would throw for one past the end.
                const std::string piece = offset < config_.partData.size()
                    ? config_.partData.substr(offset, length)
                    : std::string();
                reply = "* 1 FETCH (UID 3 BODY[2]<" + std::to_string(offset) + "> {"
                    + std::to_string(piece.size()) + "}\r\n" + piece + ")\r\n";
            } else if (line.find("BODYSTRUCTURE") != std::string::npos
                && !config_.structureResponse.empty()) {
                reply = config_.structureResponse;
            } else {
                reply = config_.fetchResponse;
            }
            reply += tag + " " + config_.fetchStatus + "\r\n";
            // fetch_add gives the total before this reply, which includes the tagged status line.
            const std::size_t before = fetchBytes_.fetch_add(reply.size());
            if (first && config_.cutFetchAfterBytes > 0
                && before + reply.size() > config_.cutFetchAfterBytes) {
                // With a limit of 1000 and 700 bytes already sent, a 500-byte reply is cut to 300.
                // The difference cannot wrap, since the first connection ends as soon as a reply
                // would pass the limit.
                c.send(reply.substr(0, config_.cutFetchAfterBytes - before));
                return;
            }
        } else if (command == "IDLE") {
            if (!c.send("+ idling\r\n" + config_.idleEvent))
                return;
            // Lines other than DONE are dropped here. `line` is overwritten, but `tag` is its own
            // copy and still names the IDLE command.
            while (c.readLine(line) && line != "DONE") { }
            reply = tag + " OK idle done\r\n";
        } else if (config_.untagged.contains(command)) {
            // Tested before UID SEARCH and LOGOUT, so a scripted entry for either replaces the
            // built-in answer, and such a LOGOUT leaves the connection open.
            reply = config_.untagged.at(command) + tag + " OK done\r\n";
        } else if (command == "UID SEARCH") {
            reply = "* SEARCH " + config_.searchResult + "\r\n" + tag + " OK searched\r\n";
        } else if (command == "LOGOUT") {
            c.send("* BYE bye\r\n" + tag + " OK bye\r\n");
            return;
        } else {
            reply = tag + " OK done\r\n";
        }
        if (!c.send(reply))
            return;
    }
}

// Follows the same steps as serveImap, without literals or a grammar check: read a line, apply
// silence and cut, then answer by verb.
void ScriptedMailServer::serveSmtp(Connection& c, bool first)
{
    if (!c.send("220 scripted.orbalt.test ESMTP ready\r\n"))
        return;
    std::string line;
    bool silent = false;
    while (c.readLine(line)) {
        std::string verb = line.substr(0, line.find(' '));
        for (char& ch : verb)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        silent = silent || (!config_.silentFrom.empty() && verb == config_.silentFrom);
        if (silent)
            continue;
        if (first && !config_.cutOnCommand.empty() && verb == config_.cutOnCommand)
            return;
        std::string reply;
        if (verb == "EHLO" || verb == "HELO") {
            const bool offer = !c.ssl && config_.startTls != StartTls::NotOffered;
            // In a multi-line reply a hyphen after the code announces another line and a blank
            // marks the last, so the AUTH line has to stay at the end.
            reply = std::string("250-scripted.orbalt.test\r\n") + (offer ? "250-STARTTLS\r\n" : "")
                + "250-8BITMIME\r\n250 AUTH PLAIN LOGIN\r\n";
        } else if (verb == "STARTTLS") {
            if (config_.startTls == StartTls::Refused) {
                reply = "454 4.7.0 not now\r\n";
            } else {
                std::string goAhead = "220 2.0.0 go ahead\r\n";
                // Sent together with the go-ahead and before the handshake, as in the IMAP case.
                if (config_.startTls == StartTls::AcceptedWithInjection)
                    goAhead += "250 injected\r\n";
                if (!c.send(goAhead) || !c.startTls())
                    return;
                continue;
            }
        } else if (verb == "AUTH") {
            // "AUTH " is 5 characters long, so "AUTH PLAIN abc" gives 10 - 5 = 5 characters,
            // "PLAIN". Without a second blank the length becomes huge and substr stops at the end
            // of the line.
            std::string mechanism = line.substr(5, line.find(' ', 5) - 5);
            const bool initial = line.find(' ', 5) != std::string::npos;
            if (mechanism == "LOGIN") {
                // LOGIN takes two answers, each after its own challenge; the first is skipped when
                // the command already carried it. The answers are not checked, but fill() has
                // recorded them.
                if (!initial && (!c.send("334 VXNlcm5hbWU6\r\n") || !c.readLine(line)))
                    return;
                if (!c.send("334 UGFzc3dvcmQ6\r\n") || !c.readLine(line))
                    return;
            } else if (!initial) {
                // Other mechanisms get one empty challenge when the command brought no initial
                // response.
                if (!c.send("334 \r\n") || !c.readLine(line))
                    return;
            }
            reply = "235 2.7.0 authenticated\r\n";
        } else if (verb == "MAIL") {
            reply = config_.mailReply + "\r\n";
        } else if (verb == "RCPT") {
            reply = config_.rcptReply + "\r\n";
        } else if (verb == "DATA") {
            if (!c.send("354 go on\r\n"))
                return;
            std::string data;
            // A line starting with two dots loses one, so "..a" is kept as ".a", and only a lone
            // dot ends the data. readLine has removed the line ends, so each line gets its CRLF
            // back.
            while (c.readLine(line) && line != ".")
                data += (line.starts_with("..") ? line.substr(1) : line) + "\r\n";
            {
                std::lock_guard lock(mutex_);
                // Stored before the reply goes out and whatever dataReply says, so a refused
                // message can be read through lastData() too.
                lastData_ = data;
            }
            reply = config_.dataReply + "\r\n";
        } else if (verb == "QUIT") {
            c.send("221 2.0.0 bye\r\n");
            return;
        } else {
            // Any other verb is accepted.
            reply = "250 ok\r\n";
        }
        if (!c.send(reply))
            return;
    }
}

}  // namespace mailtest
