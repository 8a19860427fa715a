// Dovecot set-up for the mail tests. The master runs in a process group of its own, so that
// stop() and kill() reach its login, auth and imap processes too, and with a parent-death
// signal, so that a crashed test binary leaves no server behind. doveadm needs the running
// server (its auth service answers the user lookups), so the folders are made at first start.
#include "tests/support/DovecotServer.h"

#include "tests/support/LoopbackSocket.h"
#include "tests/support/RawMailClient.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <map>
#include <memory>
#include <pwd.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace testsupport {
namespace {

// Dovecot 2.3's own list after login, less UIDPLUS and MOVE.
constexpr const char* kCapabilityWithoutUidPlusMove
    = "IMAP4rev1 SASL-IR LOGIN-REFERRALS ID ENABLE IDLE SORT SORT=DISPLAY THREAD=REFERENCES "
      "THREAD=REFS THREAD=ORDEREDSUBJECT MULTIAPPEND URL-PARTIAL CATENATE UNSELECT CHILDREN "
      "NAMESPACE LIST-EXTENDED I18NLEVEL=1 CONDSTORE QRESYNC ESEARCH ESORT SEARCHRES WITHIN "
      "CONTEXT=SEARCH LIST-STATUS BINARY SNIPPET=FUZZY PREVIEW=FUZZY PREVIEW STATUS=SIZE "
      "SAVEDATE LITERAL+ NOTIFY";

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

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

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

std::vector<std::string> splitTabs(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        fields.push_back(line.substr(start, tab - start));
    fields.push_back(line.substr(start));
    return fields;
}

std::optional<std::uint32_t> parseNumber(const std::string& text)
{
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Values of a tab-formatted doveadm answer: the header line, then one row per line.
std::vector<std::vector<std::string>> tabRows(const std::string& out)
{
    std::vector<std::vector<std::string>> rows;
    const std::vector<std::string> all = lines(out);
    // An empty row is a value too: a message without flags.
    for (std::size_t i = 1; i < all.size(); ++i)
        rows.push_back(splitTabs(all[i]));
    return rows;
}

struct SharedInstance {
    std::unique_ptr<DovecotServer> server;
    std::string failure;
    bool tried = false;
};

std::map<DovecotServer::Variant, SharedInstance>& sharedInstances()
{
    // Destroyed at exit, which stops the servers and removes their folders.
    static std::map<DovecotServer::Variant, SharedInstance> instances;
    return instances;
}

}  // namespace

DovecotServer::DovecotServer(Variant variant)
    : variant_(variant)
{
    for (const char* user : kUsers)
        passwords_.emplace_back(user, kPassword);
}

DovecotServer::~DovecotServer()
{
    tearDown();
}

DovecotServer* DovecotServer::shared(Variant variant)
{
    SharedInstance& instance = sharedInstances()[variant];
    if (!instance.tried) {
        instance.tried = true;
        auto server = std::make_unique<DovecotServer>(variant);
        if (server->setUp())
            instance.server = std::move(server);
        else
            instance.failure = server->failure();
    }
    return instance.server.get();
}

std::string DovecotServer::sharedFailure(Variant variant)
{
    return sharedInstances()[variant].failure;
}

bool DovecotServer::fail(std::string why)
{
    failure_ = std::move(why);
    return false;
}

std::string DovecotServer::address(const std::string& user)
{
    return user + "@" + kDomain;
}

std::string DovecotServer::maildir(const std::string& user) const
{
    return dir_ + "/mail/" + kDomain + "/" + user + "/Maildir";
}

// Life cycle ----

bool DovecotServer::prepare()
{
    if (prepared_)
        return true;
    if (std::system("command -v dovecot >/dev/null 2>&1 && command -v doveadm >/dev/null 2>&1")
        != 0)
        return fail("dovecot is not installed (scripts/setup installs dovecot-imapd and "
                    "dovecot-lmtpd)");
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orbalt-dovecot-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return fail("mkdtemp failed");
    dir_ = pattern;
    // The mail and login users only traverse it.
    ::chmod(dir_.c_str(), 0755);

    // The test CA and certificates are made once per build folder; the lock keeps two test
    // binaries started together from writing them at the same time.
    certDir_ = std::string(ORBALT_BINARY_DIR) + "/mail-test-certs";
    const ProcessResult certs = runProcess({ "flock", certDir_ + ".lock",
        std::string(ORBALT_SOURCE_DIR) + "/tests/support/make-test-certs.sh", certDir_ });
    if (!certs.ok())
        return fail("make-test-certs.sh failed: " + certs.err);
    std::error_code error;
    std::filesystem::create_directories(dir_ + "/certs", error);
    for (const char* name : { "server.pem", "server.key" })
        std::filesystem::copy_file(certDir_ + "/" + name, dir_ + "/certs/" + name,
            std::filesystem::copy_options::overwrite_existing, error);
    if (error)
        return fail("cannot copy the certificates: " + error.message());

    if (isRoot()) {
        // getpwnam() answers in one static buffer: each answer is read before the next call.
        if (!::getpwnam("dovecot") || !::getpwnam("dovenull"))
            return fail("the users dovecot and dovenull are needed (the dovecot-core package)");
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody)
            return fail("the user nobody is needed");
        mailUid_ = nobody->pw_uid;
        const group* nogroup = ::getgrnam("nogroup");
        if (!nogroup)
            return fail("the group nogroup is needed");
        mailGid_ = nogroup->gr_gid;
    } else {
        mailUid_ = ::getuid();
        mailGid_ = ::getgid();
    }
    for (const char* user : kUsers) {
        for (const char* sub : { "cur", "new", "tmp" })
            std::filesystem::create_directories(maildir(user) + "/" + sub, error);
        if (error)
            return fail("cannot make the Maildir of " + std::string(user));
    }
    if (isRoot()) {
        // The mail processes run as nobody and make their files under these.
        bool owned = ::chown((dir_ + "/mail").c_str(), mailUid_, mailGid_) == 0;
        for (const auto& entry :
            std::filesystem::recursive_directory_iterator(dir_ + "/mail", error))
            owned = owned && ::lchown(entry.path().c_str(), mailUid_, mailGid_) == 0;
        if (!owned || error)
            return fail("cannot hand the Maildirs to the mail user");
    }

    if (!choosePorts() || !writeUsers())
        return false;
    prepared_ = true;
    return true;
}

bool DovecotServer::choosePorts()
{
    const std::vector<std::uint16_t> ports = freePorts(3);
    if (ports.size() != 3)
        return fail("no three free ports");
    imapsPort_ = ports[0];
    starttlsPort_ = ports[1];
    lmtpPort_ = ports[2];
    return writeConfig();
}

bool DovecotServer::writeConfig()
{
    std::string config
        = readFile(std::string(ORBALT_SOURCE_DIR) + "/testservers/dovecot/dovecot.conf.in");
    if (config.empty())
        return fail("cannot read testservers/dovecot/dovecot.conf.in");
    std::string internalUser = "dovecot", internalGroup = "dovecot", loginUser = "dovenull";
    if (!isRoot()) {
        const passwd* me = ::getpwuid(::getuid());
        const group* myGroup = ::getgrgid(::getgid());
        if (!me || !myGroup)
            return fail("the current user has no name");
        internalUser = loginUser = me->pw_name;
        internalGroup = myGroup->gr_name;
    }
    replaceAll(config, "@RUN_DIR@", dir_ + "/run");
    replaceAll(config, "@DIR@", dir_);
    replaceAll(config, "@IMAPS_PORT@", std::to_string(imapsPort_));
    replaceAll(config, "@IMAP_PORT@", std::to_string(starttlsPort_));
    replaceAll(config, "@LMTP_PORT@", std::to_string(lmtpPort_));
    replaceAll(config, "@INTERNAL_USER@", internalUser);
    replaceAll(config, "@INTERNAL_GROUP@", internalGroup);
    replaceAll(config, "@LOGIN_USER@", loginUser);
    replaceAll(config, "@MAIL_UID@", std::to_string(mailUid_));
    replaceAll(config, "@MAIL_GID@", std::to_string(mailGid_));
    replaceAll(config, "@IMAP_CAPABILITY@",
        variant_ == Variant::NoUidPlusMove
            ? std::string("  imap_capability = ") + kCapabilityWithoutUidPlusMove
            : std::string());
    std::ofstream out(configFile(), std::ios::binary | std::ios::trunc);
    out << config;
    return out ? true : fail("cannot write " + configFile());
}

bool DovecotServer::writeUsers()
{
    // Written beside and renamed, so that Dovecot never reads half a file.
    const std::string next = passwdFile() + ".new";
    {
        std::ofstream out(next, std::ios::binary | std::ios::trunc);
        for (const auto& [user, password] : passwords_)
            out << address(user) << ":{PLAIN}" << password << "::::::\n";
        if (!out)
            return fail("cannot write the passwd-file");
    }
    // Only Dovecot's auth worker (the internal user when run as root) reads the passwords.
    ::chmod(next.c_str(), 0600);
    if (isRoot()) {
        const passwd* internal = ::getpwnam("dovecot");
        if (!internal || ::chown(next.c_str(), internal->pw_uid, internal->pw_gid) != 0)
            return fail("cannot hand the passwd-file to the dovecot user");
    }
    if (::rename(next.c_str(), passwdFile().c_str()) != 0)
        return fail("cannot replace the passwd-file");
    return true;
}

bool DovecotServer::setUp()
{
    if (!prepare())
        return false;
    // A free port can be taken by another process between freePort() and Dovecot's bind; the
    // first start then tries other ports (later restarts keep theirs).
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (start())
            return true;
        if (std::filesystem::exists(dir_ + "/folders-made") || !choosePorts())
            return false;
    }
    return false;
}

bool DovecotServer::waitForPorts(double seconds)
{
    // Ends early when the master exits (a port taken, a bad setting).
    const auto end = std::chrono::steady_clock::now()
        + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            ::kill(-pid_, SIGKILL);
            pid_ = -1;
            return false;
        }
        if (waitForPort(imapsPort_, 0.05) && waitForPort(starttlsPort_, 0.05)
            && waitForPort(lmtpPort_, 0.05))
            return true;
    }
    return false;
}

bool DovecotServer::start()
{
    if (pid_ > 0)
        return true;
    if (!prepare())
        return false;
    // The child reopens stdout, which would write the parent's unflushed output a second time.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        const std::string out = dir_ + "/stdout.log";
        if (!std::freopen(out.c_str(), "a", stdout) || !std::freopen(out.c_str(), "a", stderr))
            ::_exit(126);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        const std::string config = configFile();
        ::execlp("dovecot", "dovecot", "-F", "-c", config.c_str(), nullptr);
        ::_exit(127);
    }
    if (pid < 0)
        return fail("fork failed");
    ::setpgid(pid, pid);
    pid_ = pid;
    if (!waitForPorts(20)) {
        stop();
        return fail("dovecot did not start:\n" + log());
    }
    // The folders are made once; a restart finds them on disk.
    const std::string marker = dir_ + "/folders-made";
    if (!std::filesystem::exists(marker)) {
        std::string missing;
        for (const char* folder : kAliceFolders)
            if (missing.empty() && !createFolder("alice", folder))
                missing = std::string("alice's folder ") + folder;
        for (const char* folder : kBobFolders)
            if (missing.empty() && !createFolder("bob", folder))
                missing = std::string("bob's folder ") + folder;
        if (!missing.empty()) {
            stop();
            return fail("cannot create " + missing + ":\n" + log());
        }
        std::ofstream(marker) << "yes\n";
    }
    return true;
}

void DovecotServer::stop()
{
    if (pid_ <= 0)
        return;
    // The master stops its children on SIGTERM; the group catches any it misses.
    ::kill(pid_, SIGTERM);
    int status = 0;
    bool exited = false;
    // The master sometimes waits seconds for an idle login process; the rest of the group
    // is killed after 1.5 s instead.
    for (int i = 0; i < 30 && !exited; ++i) {
        exited = ::waitpid(pid_, &status, WNOHANG) == pid_;
        if (!exited)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(-pid_, SIGKILL);
    if (!exited)
        ::waitpid(pid_, &status, 0);
    pid_ = -1;
    waitUntilPortsClosed();
}

void DovecotServer::kill()
{
    if (pid_ <= 0)
        return;
    ::kill(-pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    waitUntilPortsClosed();
}

void DovecotServer::waitUntilPortsClosed() const
{
    // Children of the group are re-parented and die a moment after the master; a restart can
    // bind the ports once none of them listens.
    for (int i = 0; i < 100; ++i) {
        bool listening = false;
        for (std::uint16_t port : { imapsPort_, starttlsPort_, lmtpPort_ })
            if (probePort(port, 0.1) != PortProbe::Refused)
                listening = true;
        if (!listening)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool DovecotServer::restart()
{
    stop();
    return start();
}

void DovecotServer::tearDown()
{
    stop();
    if (!dir_.empty() && std::getenv("ORBALT_KEEP_DOVECOT") == nullptr) {
        std::error_code error;
        std::filesystem::remove_all(dir_, error);
        dir_.clear();
    }
}

std::string DovecotServer::log() const
{
    return readFile(dir_ + "/dovecot.log") + readFile(dir_ + "/stdout.log");
}

// Users ----

bool DovecotServer::setPassword(const std::string& user, const std::string& password)
{
    auto it = std::find_if(passwords_.begin(), passwords_.end(),
        [&](const auto& entry) { return entry.first == user; });
    if (it == passwords_.end())
        return fail("no such user: " + user);
    it->second = password;
    if (!writeUsers())
        return false;
    if (pid_ <= 0)
        return true;
    // The auth process looks at the file at most once a second; wait until it takes the new
    // password, so that the next login sees it.
    for (int i = 0; i < 50; ++i) {
        if (doveadm({ "auth", "test", address(user), password }).ok())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return fail("dovecot did not take the new password of " + user);
}

std::string DovecotServer::password(const std::string& user) const
{
    for (const auto& [name, password] : passwords_)
        if (name == user)
            return password;
    return {};
}

// doveadm helpers ----

ProcessResult DovecotServer::doveadm(
    const std::vector<std::string>& args, const std::string& input) const
{
    std::vector<std::string> argv { "doveadm", "-c", configFile() };
    argv.insert(argv.end(), args.begin(), args.end());
    return runProcess(argv, input);
}

namespace {

// A name IMAP takes as a quoted string as it is: printable ASCII without quote or backslash.
// Others (UTF-8 names, which IMAP spells in mUTF-7) go through doveadm.
bool quotable(const std::string& folder)
{
    return std::all_of(folder.begin(), folder.end(),
        [](unsigned char c) { return c >= 0x20 && c < 0x7f && c != '"' && c != '\\'; });
}

bool taggedOk(const std::optional<std::vector<std::string>>& lines, const std::string& tag)
{
    return lines && !lines->empty() && lines->back().rfind(tag + " OK", 0) == 0;
}

}  // namespace

std::optional<std::uint32_t> DovecotServer::saveMessage(
    const std::string& user, const std::string& folder, const std::string& message) const
{
    // Over IMAP where it can name the folder: a doveadm run costs a busy machine most of a
    // second, and this took three.
    if (quotable(folder)) {
        std::vector<std::uint32_t> uid;
        if (!append(user, folder, { message }, &uid) || uid.size() != 1)
            return std::nullopt;
        return uid.front();
    }
    const std::optional<std::uint32_t> next = uidNext(user, folder);
    if (!next)
        return std::nullopt;
    if (!doveadm({ "save", "-u", address(user), "-m", folder }, message).ok())
        return std::nullopt;
    // The UID given is UIDNEXT before the save, unless something else arrived meanwhile; the
    // highest UID from that point on is this message's then. (The folder exists: no second
    // status look-up as uids() makes.)
    const ProcessResult result = doveadm({ "-f", "tab", "fetch", "-u", address(user), "uid",
        "mailbox", folder, "uid", std::to_string(*next) + ":*" });
    std::optional<std::uint32_t> newest;
    for (const auto& row : tabRows(result.out))
        if (auto uid = parseNumber(row.at(0)); uid && *uid >= *next)
            newest = std::max(newest.value_or(0), *uid);
    return result.ok() ? newest : std::nullopt;
}

bool DovecotServer::openImap(RawMailClient& imap, const std::string& user) const
{
    return imap.connectTls(imapsPort_) && imap.readLine()
        && taggedOk(
            imap.imapCommand("l", "LOGIN \"" + address(user) + "\" \"" + password(user) + "\""),
            "l");
}

bool DovecotServer::append(const std::string& user, const std::string& folder,
    const std::vector<std::string>& messages, std::vector<std::uint32_t>* uids) const
{
    RawMailClient imap(caFile());
    if (!openImap(imap, user))
        return false;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const std::string tag = "s" + std::to_string(i);
        imap.send(
            tag + " APPEND \"" + folder + "\" {" + std::to_string(messages[i].size()) + "}\r\n");
        auto go = imap.readLine();
        if (!go || go->rfind("+", 0) != 0)
            return false;
        imap.send(messages[i] + "\r\n");
        auto answer = imap.readUntilTagged(tag);
        if (!taggedOk(answer, tag))
            return false;
        if (uids) {
            // "<tag> OK [APPENDUID <validity> <uid>] ..."
            std::istringstream code(answer->back().substr(tag.size() + 4));
            std::string word;
            std::uint32_t validity = 0;
            std::uint32_t uid = 0;
            if (!(code >> word >> validity >> uid) || word != "[APPENDUID")
                return false;
            uids->push_back(uid);
        }
    }
    (void)imap.imapCommand("o", "LOGOUT");
    return true;
}

bool DovecotServer::saveMessages(const std::string& user, const std::string& folder,
    const std::vector<std::string>& messages) const
{
    if (quotable(folder))
        return append(user, folder, messages, nullptr);
    for (const std::string& message : messages)
        if (!saveMessage(user, folder, message))
            return false;
    return true;
}

std::optional<std::vector<std::uint32_t>> DovecotServer::uids(
    const std::string& user, const std::string& folder) const
{
    if (quotable(folder)) {
        RawMailClient imap(caFile());
        if (!openImap(imap, user)
            || !taggedOk(imap.imapCommand("e", "EXAMINE \"" + folder + "\""), "e"))
            return std::nullopt;
        const auto searched = imap.imapCommand("f", "UID SEARCH ALL");
        if (!taggedOk(searched, "f"))
            return std::nullopt;
        std::vector<std::uint32_t> found;
        for (const std::string& line : *searched) {
            if (line.rfind("* SEARCH", 0) != 0)
                continue;
            std::istringstream numbers(line.substr(8));
            for (std::uint32_t uid = 0; numbers >> uid;)
                found.push_back(uid);
        }
        (void)imap.imapCommand("o", "LOGOUT");
        std::sort(found.begin(), found.end());
        return found;
    }
    // A missing folder fetches nothing without an error; its status fails.
    if (!uidNext(user, folder))
        return std::nullopt;
    const ProcessResult result
        = doveadm({ "-f", "tab", "fetch", "-u", address(user), "uid", "mailbox", folder, "all" });
    if (!result.ok())
        return std::nullopt;
    std::vector<std::uint32_t> found;
    for (const auto& row : tabRows(result.out))
        if (auto uid = parseNumber(row.at(0)))
            found.push_back(*uid);
    std::sort(found.begin(), found.end());
    return found;
}

std::optional<std::vector<std::string>> DovecotServer::flags(
    const std::string& user, const std::string& folder, std::uint32_t uid) const
{
    const ProcessResult result = doveadm({ "-f", "tab", "fetch", "-u", address(user), "flags",
        "mailbox", folder, "uid", std::to_string(uid) });
    const auto rows = tabRows(result.out);
    if (!result.ok() || rows.size() != 1)
        return std::nullopt;
    std::vector<std::string> found;
    std::istringstream in(rows[0].at(0));
    for (std::string flag; in >> flag;)
        if (flag != "\\Recent")
            found.push_back(flag);
    std::sort(found.begin(), found.end());
    return found;
}

bool DovecotServer::changeFlags(const char* verb, const std::string& user,
    const std::string& folder, std::uint32_t uid, const std::string& flags) const
{
    // doveadm answers 0 for a UID that is not there; a flag change on nothing is a failure here.
    if (!this->flags(user, folder, uid))
        return false;
    return doveadm({ "flags", verb, "-u", address(user), flags, "mailbox", folder, "uid",
                       std::to_string(uid) })
        .ok();
}

bool DovecotServer::addFlags(const std::string& user, const std::string& folder, std::uint32_t uid,
    const std::string& flags) const
{
    return changeFlags("add", user, folder, uid, flags);
}

bool DovecotServer::removeFlags(const std::string& user, const std::string& folder,
    std::uint32_t uid, const std::string& flags) const
{
    return changeFlags("remove", user, folder, uid, flags);
}

bool DovecotServer::replaceFlags(const std::string& user, const std::string& folder,
    std::uint32_t uid, const std::string& flags) const
{
    return changeFlags("replace", user, folder, uid, flags);
}

std::optional<std::string> DovecotServer::messageData(
    const std::string& user, const std::string& folder, std::uint32_t uid) const
{
    const ProcessResult result = doveadm({ "-f", "pager", "fetch", "-u", address(user), "text",
        "mailbox", folder, "uid", std::to_string(uid) });
    static constexpr std::string_view kPrefix = "text:\n";
    if (!result.ok() || result.out.compare(0, kPrefix.size(), kPrefix) != 0)
        return std::nullopt;
    return result.out.substr(kPrefix.size());
}

bool DovecotServer::expunge(
    const std::string& user, const std::string& folder, std::uint32_t uid) const
{
    if (!flags(user, folder, uid))
        return false;
    return doveadm(
        { "expunge", "-u", address(user), "mailbox", folder, "uid", std::to_string(uid) })
        .ok();
}

std::optional<std::uint32_t> DovecotServer::uidValidity(
    const std::string& user, const std::string& folder) const
{
    const ProcessResult result
        = doveadm({ "-f", "tab", "mailbox", "status", "-u", address(user), "uidvalidity", folder });
    const auto rows = tabRows(result.out);
    if (!result.ok() || rows.size() != 1)
        return std::nullopt;
    return parseNumber(rows[0].back());  // after the folder name
}

std::optional<std::uint32_t> DovecotServer::uidNext(
    const std::string& user, const std::string& folder) const
{
    const ProcessResult result
        = doveadm({ "-f", "tab", "mailbox", "status", "-u", address(user), "uidnext", folder });
    const auto rows = tabRows(result.out);
    if (!result.ok() || rows.size() != 1)
        return std::nullopt;
    return parseNumber(rows[0].back());  // after the folder name
}

bool DovecotServer::createFolder(const std::string& user, const std::string& folder) const
{
    return doveadm({ "mailbox", "create", "-u", address(user), folder }).ok();
}

bool DovecotServer::deleteFolder(const std::string& user, const std::string& folder) const
{
    return doveadm({ "mailbox", "delete", "-u", address(user), folder }).ok();
}

std::string DovecotServer::removeFolder(const std::string& user, const std::string& folder) const
{
    if (!isRunning())
        return "the server is not running: doveadm needs it to find the user";
    std::string said;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const ProcessResult deleted = doveadm({ "mailbox", "delete", "-u", address(user), folder });
        if (deleted.ok())
            return {};
        // Refused: fine when there was no such folder (an empty list is a failed one: every
        // user has an INBOX).
        const std::vector<std::string> left = folders(user);
        if (!left.empty() && std::find(left.begin(), left.end(), folder) == left.end())
            return {};
        said += "doveadm mailbox delete " + folder + " (exit " + std::to_string(deleted.exitCode)
            + "): " + deleted.err + deleted.out + "\n";
    }
    const std::string whole = log();
    return said + whole.substr(whole.size() > 4000 ? whole.size() - 4000 : 0);
}

bool DovecotServer::recreateFolder(const std::string& user, const std::string& folder) const
{
    return deleteFolder(user, folder) && createFolder(user, folder);
}

std::vector<std::string> DovecotServer::folders(const std::string& user) const
{
    const ProcessResult result = doveadm({ "mailbox", "list", "-u", address(user) });
    std::vector<std::string> found;
    if (!result.ok())
        return found;
    for (std::string& line : lines(result.out))
        if (!line.empty())
            found.push_back(std::move(line));
    return found;
}

int DovecotServer::connectionCount(const std::string& user) const
{
    // One line per connection; anvil answers only while the server runs.
    std::vector<std::string> args { "-f", "tab", "who", "-1" };
    if (!user.empty())
        args.push_back(address(user));
    const ProcessResult result = doveadm(args);
    if (!result.ok())
        return 0;
    return static_cast<int>(tabRows(result.out).size());
}

}  // namespace testsupport
