// Prosody set-up for the tests. Prosody refuses to run as root, so as root it is started
// through setpriv as the prosody user, with its folder handed to that user.
#include "tests/platform/xmpp/ProsodyServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <pwd.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace xmpptest {
namespace {

// Before the first test, a gtest environment prepares one server object: it makes a folder under
// /tmp, copies the certificates in, fills in the config template, registers the users and forks
// the server. gServer is set only when all of that worked; otherwise it stays null and gFailure
// holds the reason, so a test must check shared() before using it. start() and stop() reuse the
// same folder, config and port, so a restarted server is found where it was. tearDown() ends the
// process before deleting its folder.
ProsodyServer* gServer = nullptr;
std::string gFailure;

// A file that cannot be opened gives an empty string, not an error.
std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The search resumes behind the inserted text, so a `to` that contains `from` cannot loop. `from`
// must not be empty, as an empty string matches at every position.
void replaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

bool isRoot()
{
    return ::geteuid() == 0;
}

std::string asProsodyUser(const std::string& command)
{
    return isRoot() ? "setpriv --reuid=prosody --regid=prosody --init-groups " + command : command;
}

class ProsodyEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        // Static, so the object outlives SetUp() and gServer stays valid until the program ends.
        static ProsodyServer server;
        if (server.setUp())
            gServer = &server;
    }
    void TearDown() override
    {
        if (gServer)
            gServer->tearDown();
    }
};

// The initialiser runs before main(), which registers the environment in time for the test run.
// gtest takes ownership of the object, so nothing here deletes it.
[[maybe_unused]] testing::Environment* const kEnvironment
    = testing::AddGlobalTestEnvironment(new ProsodyEnvironment);

}  // namespace

ProsodyServer* ProsodyServer::shared()
{
    return gServer;
}
const std::string& ProsodyServer::failure()
{
    return gFailure;
}

bool ProsodyServer::runProsodyctl(const std::string& args)
{
    // The shell opens the log before setpriv changes the user, so the redirection works with the
    // caller's rights.
    const std::string command = asProsodyUser("prosodyctl --config " + config_ + " " + args) + " >>"
        + dir_ + "/prosodyctl.log 2>&1";
    return std::system(command.c_str()) == 0;
}

bool ProsodyServer::setUp()
{
    if (std::system("command -v prosody >/dev/null 2>&1") != 0) {
        gFailure = "prosody is not installed (scripts/setup installs it)";
        return false;
    }
    // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer to a
    // literal.
    char pattern[] = "/tmp/orbalt-prosody-XXXXXX";
    if (!::mkdtemp(pattern)) {
        gFailure = "mkdtemp failed";
        return false;
    }
    // mkdtemp creates the folder with mode 0700; the wider mode set next lets other users enter
    // it.
    dir_ = pattern;
    ::chmod(dir_.c_str(), 0755);
    // The test CA and certificates are made once per build folder.
    certDir_ = std::string(ORBALT_BINARY_DIR) + "/xmpp-test-certs";
    const std::string makeCerts = std::string(ORBALT_SOURCE_DIR)
        + "/tests/support/make-test-certs.sh " + certDir_ + " >/dev/null";
    if (std::system(makeCerts.c_str()) != 0) {
        gFailure = "make-test-certs.sh failed";
        return false;
    }
    const std::string copy = "mkdir -p " + dir_ + "/certs " + dir_ + "/data && cp " + certDir_
        + "/server.pem " + certDir_ + "/server.key " + dir_ + "/certs/";
    if (std::system(copy.c_str()) != 0) {
        gFailure = "cannot copy the certificates";
        return false;
    }
    // Chosen before the config is written, because the number goes into it, and kept for later
    // restarts.
    port_ = freePort();
    std::string config
        = readFile(std::string(ORBALT_SOURCE_DIR) + "/testservers/prosody/prosody.cfg.lua.in");
    replaceAll(config, "@DIR@", dir_);
    replaceAll(config, "@C2S_PORT@", std::to_string(port_));
    config_ = dir_ + "/prosody.cfg.lua";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // prosodyctl reads it.
    std::ofstream(config_) << config;
    // This comes after the files were written as root and before the first prosodyctl call, which
    // already runs as the prosody user.
    if (isRoot() && std::system(("chown -R prosody:prosody " + dir_).c_str()) != 0) {
        gFailure = "cannot hand the folder to the prosody user";
        return false;
    }
    for (const char* user : kUsers) {
        if (!runProsodyctl(std::string("register ") + user + " " + kDomain + " " + kPassword)) {
            gFailure = std::string("prosodyctl register failed for ") + user;
            return false;
        }
    }
    if (!start()) {
        gFailure = "prosody did not start:\n" + log();
        return false;
    }
    return true;
}

bool ProsodyServer::start()
{
    if (pid_ > 0)
        return true;
    const pid_t pid = ::fork();
    if (pid == 0) {
        const std::string out = dir_ + "/stdout.log";
        // Append mode keeps the output of earlier runs when a test restarts the server.
        if (!std::freopen(out.c_str(), "a", stdout) || !std::freopen(out.c_str(), "a", stderr))
            ::_exit(126);
        // Prosody goes with the test binary even when the binary crashes.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (isRoot()) {
            // Changing the user clears the death signal; setpriv sets it again afterwards.
            ::execlp("setpriv", "setpriv", "--reuid=prosody", "--regid=prosody", "--init-groups",
                "--pdeathsig=TERM", "prosody", "--config", config_.c_str(), "-F", nullptr);
        } else {
            ::execlp("prosody", "prosody", "--config", config_.c_str(), "-F", nullptr);
        }
        ::_exit(127);
    }
    if (pid < 0)
        return false;
    pid_ = pid;
    // A successful fork says nothing about the exec, so only an open port counts as started. On
    // failure stop() also reaps the child and resets pid_.
    if (!waitForPort(port_, 20)) {
        stop();
        return false;
    }
    return true;
}

void ProsodyServer::stop()
{
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    // Allows 100 waits of 50 ms, about 5 seconds, for a clean exit before SIGKILL. With WNOHANG,
    // waitpid returns 0 while the child still runs.
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
    // The reset makes isRunning() false and lets start() fork again.
    pid_ = -1;
}

std::string ProsodyServer::log() const
{
    return readFile(dir_ + "/prosody.log") + readFile(dir_ + "/stdout.log");
}

void ProsodyServer::tearDown()
{
    stop();
    // The variable's presence alone keeps the folder, even with an empty value.
    if (!dir_.empty() && std::getenv("ORBALT_KEEP_PROSODY") == nullptr)
        std::filesystem::remove_all(dir_);
}

}  // namespace xmpptest
