// Waits for the replies to IQ requests that carry the server's fixed ids. The ids stay on the
// wire as the server expects, so one id may be in flight several times: callbacks wait in a
// queue per (id, target), first in first out, each with a time-out on the Clock. A reply is
// taken only from the address its request went to, or from the server (no `from`, the
// domain, or the own bare address). Main queue only.
#pragma once

#include "platform/foundation/Clock.h"
#include "platform/xmpp/XmlElement.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

class ReplyRouter {
public:
    // The reply, or nullptr when the time-out passed first (or the router was reset).
    using Handler = std::function<void(const xmpp::XmlElement* reply)>;

    explicit ReplyRouter(std::shared_ptr<foundation::Clock> clock);
    ~ReplyRouter();
    ReplyRouter(const ReplyRouter&) = delete;
    ReplyRouter& operator=(const ReplyRouter&) = delete;

    // Waits for the reply to `request` (its "id" and "to" attributes) for `timeoutSeconds`.
    void expect(const xmpp::XmlElement& request, Handler handler, double timeoutSeconds);
    // Hands a "result" or "error" IQ to the oldest request it answers. False when no request
    // waits for it (unknown id, or from an address no waiting request went to).
    bool route(const xmpp::XmlElement& iq, const std::string& ownBare, const std::string& domain);
    // Ends every waiting request with nullptr, oldest first.
    void failAll();
    [[nodiscard]] std::size_t pendingCount() const;

private:
    struct Waiting {
        std::uint64_t serial;
        Handler handler;
        foundation::TimerID timer;
    };
    using Key = std::pair<std::string, std::string>;  // id, target ("" for the server)
    void timeOut(const Key& key, std::uint64_t serial);

    std::shared_ptr<foundation::Clock> clock_;
    std::map<Key, std::deque<Waiting>> waiting_;
    std::uint64_t nextSerial_ = 1;
    // Timers hold this weakly so a time-out after destruction does nothing.
    std::shared_ptr<ReplyRouter*> self_;
};
