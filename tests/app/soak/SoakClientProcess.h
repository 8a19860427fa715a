// One run of the soak client (orbalt-imsoakclient) as a child process: started with its home and
// settings, its stdout lines read on a thread of their own and kept as the state they report,
// commands written to its stdin, killed with SIGKILL or left to quit. Waits run on real time,
// since the child does, and end on what it reported (a line, its exit), never on a fixed sleep.
//
// The child gets the parent-death signal, so a test that dies takes its clients with it, and
// holds no descriptor of the test besides its own pipes (the proxy's and the stand-in's
// sockets stay the test's alone, so a cut resets them).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace soaktest {

struct ClientConfig {
    std::string home;
    std::string user;
    std::string corp = "1001";
    std::string configUrl;
    std::string ca;
    std::string appKey = "appk";
    std::string peer;  // "<uid>_<corp>"
    int count = 0;
    std::string prefix;
    int paceMs = 20;
    bool sendAtStart = false;
    bool dieAfterReceipt = false;
    bool dieAfterSend = false;
};

// A "status" answer: the client's own rows by state and its received rows, read from its store.
struct ClientStatus {
    bool loggedIn = false;
    int created = 0;
    int sending = 0;
    int sent = 0;
    int failed = 0;
    int received = 0;
};

// What the run reported so far.
struct ClientState {
    bool ready = false;
    int createdAtStart = 0;
    int logins = 0;
    std::map<int, std::string> sent;  // text number -> message id, as this run sent them
    std::map<int, int> settled;  // text number -> last reported state
    std::map<int, std::string> settledIDs;  // text number -> id of its last report
    int receivedAtStart = 0;
    int received = -1;  // last received count, -1 before any change this run
    int statusAnswers = 0;
    ClientStatus status;  // the last answer
    int resendAnswers = 0;
    int resending = 0;  // rows the last "resend-failed" sent again
    bool dying = false;
    bool bye = false;
    bool exited = false;
    // Its stdout read to the end: every line it wrote has been parsed (the exit may be seen
    // before its last lines are).
    bool outputEnded = false;
    int exitStatus = -1;  // wait status as waitpid gives it
    int events = 0;  // lines read, for waits on "anything new"
    std::vector<std::string> errors;  // "error ..." lines

    // Received rows as last reported.
    [[nodiscard]] int receivedNow() const { return received >= 0 ? received : receivedAtStart; }
    // The highest text number this run handed to the library; 0 for none.
    [[nodiscard]] int highestSent() const { return sent.empty() ? 0 : sent.rbegin()->first; }
};

// Until `done()` holds or `seconds` of real time pass; returns done(). Every client's news
// wakes it, so `done` may read the state of several clients.
[[nodiscard]] bool waitForClients(const std::function<bool()>& done, double seconds);

class ClientProcess {
public:
    // Starts the client; nullptr (with `error`) when it cannot be spawned. Its stderr is
    // appended to `logPath`.
    [[nodiscard]] static std::unique_ptr<ClientProcess> start(
        const ClientConfig& config, const std::string& logPath, std::string* error);
    // Kills the client when it still runs.
    ~ClientProcess();
    ClientProcess(const ClientProcess&) = delete;
    ClientProcess& operator=(const ClientProcess&) = delete;

    void command(const std::string& line);
    // SIGKILL, then waits until it is reaped.
    void kill();
    // Until `done(state)` holds or `seconds` of real time pass; returns done(state).
    [[nodiscard]] bool waitFor(
        const std::function<bool(const ClientState&)>& done, double seconds) const;
    // Until the client reports anything after `events` lines, or exits.
    [[nodiscard]] bool waitForNews(int events, double seconds) const;
    // Asks for "status" and waits for its answer.
    [[nodiscard]] std::optional<ClientStatus> status(double seconds);
    // Sends "quit" and waits for "bye" and a clean exit.
    [[nodiscard]] bool quit(double seconds);
    // A copy of what the run reported.
    [[nodiscard]] ClientState state() const;
    // The state itself, for predicates of waitForClients only (they run under the lock).
    [[nodiscard]] const ClientState& view() const { return state_; }
    [[nodiscard]] int pid() const { return pid_; }

private:
    ClientProcess() = default;
    void readLines();
    void parse(const std::string& line);

    int pid_ = -1;
    int stdin_ = -1;
    int stdout_ = -1;
    std::thread reader_;
    std::thread reaper_;
    ClientState state_;  // under the one lock of every client
};

}  // namespace soaktest
