// A throw-away Dovecot on 127.0.0.1 for the mail tests: config from
// testservers/dovecot/dovecot.conf.in, free ports for IMAP with TLS from the first byte, IMAP
// with STARTTLS and LMTP, the test CA's server certificate, users in a passwd-file, Maildir
// under a temporary folder that also holds base_dir and state_dir. Run as root, mail processes
// run as nobody/nogroup; run as another user, as that user.
//
// shared() starts one instance per variant and test binary on first use and stops it when the
// binary exits (also when it crashes: the server gets SIGTERM when the thread that started it
// ends, so start it from the test's main thread). Tests may
// stop, kill and restart it; it comes back on the same ports. The doveadm helpers work whether
// or not the server runs. Not thread-safe: call from the test's thread.
#pragma once

#include "tests/support/Subprocess.h"

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

class RawMailClient;

class DovecotServer {
public:
    enum class Variant {
        Full,  // Dovecot's own capability list, UIDPLUS and MOVE included
        NoUidPlusMove,  // the same list without UIDPLUS and MOVE, after login
    };

    static constexpr const char* kDomain = "orbalt.test";
    // Every user's password at start; setPassword() changes one.
    static constexpr const char* kPassword = "m4il-Pa55";
    // Made at start; log in as "<user>@orbalt.test" (address()).
    static constexpr const char* kUsers[] = { "alice", "bob", "carol", "dave" };
    // Folders made at start besides INBOX, in UTF-8 (mUTF-7 on the wire). The last of each
    // sits under a parent that does not exist and is listed \Noselect ("Projects", "Archive").
    static constexpr const char* kAliceFolders[]
        = { "已发送", "草稿箱", "已删除", "Junk", "Projects/2026" };
    static constexpr const char* kBobFolders[]
        = { "Sent Messages", "Drafts", "Deleted Messages", "Archive/2025" };
    static constexpr char kSeparator = '/';

    explicit DovecotServer(Variant variant = Variant::Full);
    ~DovecotServer();  // tearDown()
    DovecotServer(const DovecotServer&) = delete;
    DovecotServer& operator=(const DovecotServer&) = delete;

    // The binary's running instance of `variant`, started on the first call; nullptr when it
    // could not start (failure() says why).
    [[nodiscard]] static DovecotServer* shared(Variant variant = Variant::Full);
    [[nodiscard]] static std::string sharedFailure(Variant variant = Variant::Full);

    // Life cycle ----
    // Folder, certificates, config, users and their folders; the server does not run yet, so a
    // caller may fill a Maildir first. False with failure() set.
    [[nodiscard]] bool prepare();
    // prepare() when not done, then start(), on other free ports when the first ones are taken.
    [[nodiscard]] bool setUp();
    // Starts the master and waits until all three ports accept. True when already running.
    [[nodiscard]] bool start();
    // SIGTERM, then SIGKILL to what is left after 1.5 s; every Dovecot process is gone and
    // its ports are free when it returns.
    void stop();
    // SIGKILL to every Dovecot process at once, as a crash: connections drop without a word.
    void kill();
    // stop() (or nothing when stopped) and start() on the same ports.
    [[nodiscard]] bool restart();
    // stop() and remove the folder (kept when ORBALT_KEEP_DOVECOT is set).
    void tearDown();
    [[nodiscard]] bool isRunning() const { return pid_ > 0; }
    [[nodiscard]] const std::string& failure() const { return failure_; }

    // Where ----
    [[nodiscard]] Variant variant() const { return variant_; }
    [[nodiscard]] std::uint16_t imapsPort() const { return imapsPort_; }  // TLS from the first byte
    [[nodiscard]] std::uint16_t starttlsPort() const { return starttlsPort_; }  // IMAP + STARTTLS
    [[nodiscard]] std::uint16_t lmtpPort() const { return lmtpPort_; }
    [[nodiscard]] const std::string& directory() const { return dir_; }
    [[nodiscard]] std::string configFile() const { return dir_ + "/dovecot.conf"; }
    // The passwd-file ("user@domain:{PLAIN}password::::::" lines); the SMTP stand-in reads it.
    [[nodiscard]] std::string passwdFile() const { return dir_ + "/users"; }
    // The test CA that clients trust, and the folder with every test certificate
    // (tests/support/make-test-certs.sh).
    [[nodiscard]] std::string caFile() const { return certDir_ + "/ca.pem"; }
    [[nodiscard]] const std::string& certDir() const { return certDir_; }
    // The user's Maildir ("cur", "new", "tmp" and ".<mUTF-7 name>" folders); files written
    // there before start() must belong to mailUid()/mailGid().
    [[nodiscard]] std::string maildir(const std::string& user) const;
    [[nodiscard]] uid_t mailUid() const { return mailUid_; }
    [[nodiscard]] gid_t mailGid() const { return mailGid_; }
    [[nodiscard]] std::string log() const;

    // Users ----
    [[nodiscard]] static std::string address(const std::string& user);
    // Rewrites the user's line in the passwd-file; Dovecot reads it again at the next login.
    [[nodiscard]] bool setPassword(const std::string& user, const std::string& password);
    [[nodiscard]] std::string password(const std::string& user) const;

    // doveadm helpers; `user` is the name before "@", folders are UTF-8 ----
    // Runs `doveadm -c <config> <args...>`.
    [[nodiscard]] ProcessResult doveadm(
        const std::vector<std::string>& args, const std::string& input = {}) const;
    // Saves `message` (raw bytes, CRLF or LF) into the folder; the new message's UID.
    [[nodiscard]] std::optional<std::uint32_t> saveMessage(
        const std::string& user, const std::string& folder, const std::string& message) const;
    // Saves `messages` into the folder in their order, in one IMAP session: a doveadm run
    // costs a busy machine most of a second. False when any is refused.
    [[nodiscard]] bool saveMessages(const std::string& user, const std::string& folder,
        const std::vector<std::string>& messages) const;
    // UIDs in the folder, ascending; nothing when the folder cannot be read.
    [[nodiscard]] std::optional<std::vector<std::uint32_t>> uids(
        const std::string& user, const std::string& folder) const;
    // The message's flags, sorted, without \Recent (which belongs to one session); nothing
    // when there is no such message.
    [[nodiscard]] std::optional<std::vector<std::string>> flags(
        const std::string& user, const std::string& folder, std::uint32_t uid) const;
    // `flags` separated by spaces ("\\Seen $Forwarded").
    [[nodiscard]] bool addFlags(const std::string& user, const std::string& folder,
        std::uint32_t uid, const std::string& flags) const;
    [[nodiscard]] bool removeFlags(const std::string& user, const std::string& folder,
        std::uint32_t uid, const std::string& flags) const;
    [[nodiscard]] bool replaceFlags(const std::string& user, const std::string& folder,
        std::uint32_t uid, const std::string& flags) const;
    // The raw message as stored; nothing when there is no such message.
    [[nodiscard]] std::optional<std::string> messageData(
        const std::string& user, const std::string& folder, std::uint32_t uid) const;
    // Removes the message now (no \Deleted step).
    [[nodiscard]] bool expunge(
        const std::string& user, const std::string& folder, std::uint32_t uid) const;
    [[nodiscard]] std::optional<std::uint32_t> uidValidity(
        const std::string& user, const std::string& folder) const;
    [[nodiscard]] std::optional<std::uint32_t> uidNext(
        const std::string& user, const std::string& folder) const;
    [[nodiscard]] bool createFolder(const std::string& user, const std::string& folder) const;
    // Deletes the folder with its messages.
    [[nodiscard]] bool deleteFolder(const std::string& user, const std::string& folder) const;
    // Leaves the user without the folder, whether or not it was there: empty when it is gone,
    // else what doveadm said. For a test's cleanup, which other suites' listings depend on.
    [[nodiscard]] std::string removeFolder(
        const std::string& user, const std::string& folder) const;
    // Deletes and creates the folder again: empty, with a new UIDVALIDITY.
    [[nodiscard]] bool recreateFolder(const std::string& user, const std::string& folder) const;
    // Folder names (UTF-8) as doveadm lists them, \Noselect parents included.
    [[nodiscard]] std::vector<std::string> folders(const std::string& user) const;
    // Open IMAP and LMTP connections (`doveadm who`), of one user or of all when empty.
    [[nodiscard]] int connectionCount(const std::string& user = {}) const;

private:
    bool fail(std::string why);
    bool choosePorts();  // and writes the configuration for them
    bool writeConfig();
    bool writeUsers();
    [[nodiscard]] bool waitForPorts(double seconds);
    void waitUntilPortsClosed() const;
    // Logged in as `user` on the TLS port.
    [[nodiscard]] bool openImap(RawMailClient& imap, const std::string& user) const;
    // APPENDs `messages` to a folder IMAP can name as it is; their UIDs into `uids` when given.
    [[nodiscard]] bool append(const std::string& user, const std::string& folder,
        const std::vector<std::string>& messages, std::vector<std::uint32_t>* uids) const;
    [[nodiscard]] bool changeFlags(const char* verb, const std::string& user,
        const std::string& folder, std::uint32_t uid, const std::string& flags) const;

    Variant variant_;
    std::string dir_;
    std::string certDir_;
    std::string failure_;
    std::vector<std::pair<std::string, std::string>> passwords_;
    std::uint16_t imapsPort_ = 0;
    std::uint16_t starttlsPort_ = 0;
    std::uint16_t lmtpPort_ = 0;
    uid_t mailUid_ = 0;
    gid_t mailGid_ = 0;
    bool prepared_ = false;
    pid_t pid_ = -1;
};

}  // namespace testsupport
