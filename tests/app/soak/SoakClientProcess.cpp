// Spawning, reading and reaping one soak client. fork() runs in a process full of threads (the
// stand-in, the proxy, the clock), so the child calls only async-signal-safe functions between
// fork and exec: every string it needs is made before the fork.
#include "tests/app/soak/SoakClientProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <sstream>
#include <utility>

#ifndef SOAK_CLIENT_PATH
#error "SOAK_CLIENT_PATH names the soak client executable"
#endif

namespace soaktest {
namespace {

std::vector<std::string> words(const std::string& line)
{
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

// Starts at -1 because from_chars leaves the value untouched when no number can be read or it does
// not fit an int. Digits before other text still count: "12x" gives 12, "x12" gives -1.
int toInt(std::string_view text)
{
    int value = -1;
    (void)std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// The value of "key=value" in `w`, -1 when it is not that key.
int keyed(const std::string& w, std::string_view key)
{
    // With key "sent", the word "sent=4" gives 4, while "sent" alone is too short and gives -1.
    // The check for '=' keeps a longer key that merely begins with this one from matching.
    if (w.size() <= key.size() || w.compare(0, key.size(), key) != 0 || w[key.size()] != '=')
        return -1;
    return toInt(std::string_view(w).substr(key.size() + 1));
}

// One lock and one signal for every client, so that a wait may look at several. Recursive: a
// waiting predicate reads states through state().
std::recursive_mutex& board()
{
    static std::recursive_mutex mutex;
    return mutex;
}

std::condition_variable_any& news()
{
    // The _any variant is needed because std::condition_variable works only with a plain
    // std::mutex, and the board is recursive.
    static std::condition_variable_any changed;
    return changed;
}

std::chrono::steady_clock::time_point deadline(double seconds)
{
    // A fixed point in time, so wake-ups that do not satisfy the waiter never lengthen its wait.
    // The cast turns fractional seconds into the clock's own ticks.
    return std::chrono::steady_clock::now()
        + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(seconds));
}

}  // namespace

bool waitForClients(const std::function<bool()>& done, double seconds)
{
    std::unique_lock lock(board());
    // The predicate runs under the lock, once before any sleep and again after each wake-up.
    // Sleeping gives up one level of the recursive lock, so a caller must not hold the board
    // already, or no reader or reaper could post news.
    return news().wait_until(lock, deadline(seconds), done);
}

std::unique_ptr<ClientProcess> ClientProcess::start(
    const ClientConfig& c, const std::string& logPath, std::string* error)
{
    std::vector<std::string> args { SOAK_CLIENT_PATH, "--home", c.home, "--user", c.user, "--corp",
        c.corp, "--config-url", c.configUrl, "--ca", c.ca, "--app-key", c.appKey, "--peer", c.peer,
        "--count", std::to_string(c.count), "--prefix", c.prefix, "--pace-ms",
        std::to_string(c.paceMs) };
    if (c.sendAtStart)
        args.emplace_back("--send-at-start");
    if (c.dieAfterReceipt)
        args.emplace_back("--die-after-receipt");
    if (c.dieAfterSend)
        args.emplace_back("--die-after-send");
    // These pointers lead into the strings of `args`, so they are taken only after its last
    // addition: growth could move the strings.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int in[2], out[2];
    // Close-on-exec keeps these ends out of a client started later; a copy of the write end held
    // there would delay the end of this client's output. The copies dup2 makes on 0, 1 and 2 lose
    // the flag and survive the exec.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
        *error = std::string("pipe: ") + std::strerror(errno);
        return nullptr;
    }
    int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (log < 0) {
        *error = "cannot open " + logPath;
        return nullptr;
    }
    const pid_t parent = ::getpid();
    // Linux ties the parent-death signal to the thread that forks, so start() belongs on a thread
    // that outlives the client.
    pid_t pid = ::fork();
    if (pid < 0) {
        *error = std::string("fork: ") + std::strerror(errno);
        return nullptr;
    }
    if (pid == 0) {
        // The child: async-signal-safe calls only.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, no signal would come; the changed parent id
        // shows that case.
        if (::getppid() != parent)
            ::_exit(126);
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(log, 2);
        ::close_range(3, ~0U, 0);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(log);
    std::unique_ptr<ClientProcess> p(new ClientProcess());
    p->pid_ = pid;
    p->stdin_ = in[1];
    p->stdout_ = out[0];
    // The threads start only after the pid and descriptors are set, since they read them without
    // the lock. The raw pointer stays valid because the destructor joins both threads.
    p->reader_ = std::thread([raw = p.get()] { raw->readLines(); });
    p->reaper_ = std::thread([raw = p.get()] {
        // Waited for without reaping first, so that kill() (under the lock) never signals a
        // pid the system has handed to another process meanwhile.
        siginfo_t info {};
        while (::waitid(P_PID, id_t(raw->pid_), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) { }
        std::lock_guard lock(board());
        int status = 0;
        // Returns at once, as the child has already ended; this call frees the pid, in the same
        // locked stretch that sets `exited`.
        while (::waitpid(raw->pid_, &status, 0) < 0 && errno == EINTR) { }
        raw->state_.exited = true;
        raw->state_.exitStatus = status;
        news().notify_all();
    });
    return p;
}

ClientProcess::~ClientProcess()
{
    if (!state().exited)
        kill();
    if (reaper_.joinable())
        reaper_.join();
    if (stdin_ >= 0)
        ::close(stdin_);
    // The child's end is closed once it is reaped, so the reader sees the end of the pipe.
    if (reader_.joinable())
        reader_.join();
    // Closed only after the reader has ended, since it reads from this descriptor until then.
    if (stdout_ >= 0)
        ::close(stdout_);
}

void ClientProcess::command(const std::string& line)
{
    std::string text = line + "\n";
    std::size_t at = 0;
    // A pipe may take only part of the text, so the rest is written from where the last write
    // stopped.
    while (at < text.size()) {
        ssize_t n = ::write(stdin_, text.data() + at, text.size() - at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;  // the client is gone; its state says so
        at += std::size_t(n);
    }
}

void ClientProcess::kill()
{
    {
        // The lock must end with this block: the wait below could not let the reaper in if an
        // outer level were still held.
        std::lock_guard lock(board());
        if (!state_.exited)
            ::kill(pid_, SIGKILL);
    }
    (void)waitFor([](const ClientState& s) { return s.exited; }, 60);
}

bool ClientProcess::waitFor(
    const std::function<bool(const ClientState&)>& done, double seconds) const
{
    return waitForClients([&] { return done(state_); }, seconds);
}

bool ClientProcess::waitForNews(int events, double seconds) const
{
    // News that came before the call counts too. With 10 lines read, a status answer is the 11th;
    // waiting with 11 then returns at the 12th.
    return waitFor(
        [events](const ClientState& s) { return s.events > events || s.exited; }, seconds);
}

std::optional<ClientStatus> ClientProcess::status(double seconds)
{
    // Counted before the command goes out, so that a quick answer is not missed.
    int before = state().statusAnswers;
    command("status");
    if (!waitFor([before](const ClientState& s) { return s.statusAnswers > before || s.exited; },
            seconds))
        return std::nullopt;
    ClientState now = state();
    // The wait also ends on exit; without a new answer, the stored status would be an old one.
    if (now.statusAnswers <= before)
        return std::nullopt;
    return now.status;
}

bool ClientProcess::quit(double seconds)
{
    command("quit");
    // The exit can be seen before "bye" is parsed, so both threads must have finished before the
    // result is judged.
    return waitFor([](const ClientState& s) { return s.exited && s.outputEnded; }, seconds)
        && state().bye && WIFEXITED(state().exitStatus) && WEXITSTATUS(state().exitStatus) == 0;
}

ClientState ClientProcess::state() const
{
    std::lock_guard lock(board());
    return state_;
}

void ClientProcess::readLines()
{
    std::string pending;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(stdout_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            std::lock_guard lock(board());
            state_.outputEnded = true;
            news().notify_all();
            break;
        }
        // Reads ignore line ends: "sent 4 ab" followed by "c\nbye\n" yields the lines "sent 4 abc"
        // and "bye". A last piece without a newline is never parsed.
        pending.append(buffer, std::size_t(n));
        std::size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            parse(line);
        }
    }
}

void ClientProcess::parse(const std::string& line)
{
    auto w = words(line);
    std::lock_guard lock(board());
    ClientState& s = state_;
    // Blank and unknown lines count as well, so waitForNews wakes on them.
    ++s.events;
    if (w.empty()) {
        // nothing
    } else if (w[0] == "ready") {
        s.ready = true;
        for (const auto& x : w) {
            if (int v = keyed(x, "created"); v >= 0)
                s.createdAtStart = v;
            if (int v = keyed(x, "received"); v >= 0)
                s.receivedAtStart = v;
        }
    } else if (w[0] == "logged-in") {
        ++s.logins;
    } else if (w[0] == "sent" && w.size() >= 3) {
        // "sent 7 abc" stores "abc" under 7; a later line for 7 replaces it.
        s.sent[toInt(w[1])] = w[2];
    } else if (w[0] == "settled" && w.size() >= 4) {
        int k = toInt(w[1]);
        s.settled[k] = toInt(w[3]);
        s.settledIDs[k] = w[2];
    } else if (w[0] == "received" && w.size() >= 2) {
        s.received = toInt(w[1]);
    } else if (w[0] == "status") {
        // Built afresh, so a key absent from this answer falls back to its default instead of
        // keeping an older figure.
        ClientStatus st;
        for (const auto& x : w) {
            if (int v = keyed(x, "logged-in"); v >= 0)
                st.loggedIn = v == 1;
            if (int v = keyed(x, "created"); v >= 0)
                st.created = v;
            if (int v = keyed(x, "sending"); v >= 0)
                st.sending = v;
            if (int v = keyed(x, "sent"); v >= 0)
                st.sent = v;
            if (int v = keyed(x, "failed"); v >= 0)
                st.failed = v;
            if (int v = keyed(x, "received"); v >= 0)
                st.received = v;
        }
        s.status = st;
        ++s.statusAnswers;
    } else if (w[0] == "resending" && w.size() >= 2) {
        s.resending = toInt(w[1]);
        ++s.resendAnswers;
    } else if (w[0] == "dying") {
        s.dying = true;
    } else if (w[0] == "bye") {
        s.bye = true;
    } else if (w[0] == "error") {
        s.errors.push_back(line);
    }
    // Sent for every line, because one signal serves the waits on all clients.
    news().notify_all();
}

}  // namespace soaktest
