// The read reports of urgent letters, with a small per-user store of the "read" reports the
// server has not confirmed. A failed "read" is kept under the signed-in user in the user
// defaults and sent again when the network comes back and after the next login, until the
// server answers it; a report already on its way is not sent twice. "read_later" is sent once
// and never kept: losing it loses nothing the server needs. Main thread only; every
// completion runs once, on the main queue.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

class JTJMXReadReports {
public:
    static constexpr const char* kDefaultsKey = "JMXPendingReadReports";

    [[nodiscard]] static JTJMXReadReports& shared();

    // Reports `action` ("read" or "read_later") for letter `jid`; `done(ok)` when the server
    // answered.
    void send(const std::string& jid, const std::string& action, std::function<void(bool)> done);
    // Sends every kept report of the signed-in user again.
    void resendPending();
    // The kept reports of the signed-in user, oldest first.
    [[nodiscard]] std::vector<std::string> pending() const;
    // Resends on network return and login from now on (once however often called).
    void startObserving();

private:
    void keep(const std::string& jid);
    void drop(const std::string& jid);
    void sendRead(const std::string& jid, std::function<void(bool)> done);

    std::set<std::string> inFlight_;
    bool observing_ = false;
};
