// Pending fixed-id IQ requests: FIFO queues per (id, target) with time-outs on the Clock.
#include "app/EIM_XMPP/ReplyRouter.h"

#include "platform/foundation/DispatchQueue.h"

#include <algorithm>
#include <cassert>
#include <cctype>

namespace {

// Addresses compare without resource and without ASCII case, as address preparation folds
// node and domain.
std::string canonical(std::string_view address)
{
    // With no slash, find() gives npos and the whole address is kept: "Ann@Host/phone" and
    // "ann@host" both become "ann@host".
    std::string out(address.substr(0, address.find('/')));
    std::transform(out.begin(), out.end(), out.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

}  // namespace

ReplyRouter::ReplyRouter(std::shared_ptr<foundation::Clock> clock)
    : clock_(std::move(clock))
    , self_(std::make_shared<ReplyRouter*>(this))
{
    assert(clock_ && "a ReplyRouter needs a clock");
}

ReplyRouter::~ReplyRouter()
{
    // Handlers are dropped here without being called, unlike in failAll().
    for (auto& [key, queue] : waiting_)
        for (auto& w : queue)
            clock_->cancel(w.timer);
}

void ReplyRouter::expect(const xmpp::XmlElement& request, Handler handler, double timeoutSeconds)
{
    assert(handler && "a waiting request needs a handler");
    Key key { request.attribute("id"), canonical(request.attribute("to")) };
    // Tells apart requests with the same id and target, and shows which is older across different
    // queues.
    std::uint64_t serial = nextSerial_++;
    std::weak_ptr<ReplyRouter*> weak = self_;
    // Captures the key and serial, not an iterator, because the queue may be erased and made anew
    // before the timer fires.
    auto timer = clock_->after(
        timeoutSeconds,
        [weak, key, serial] {
            if (auto self = weak.lock())
                (*self)->timeOut(key, serial);
        },
        foundation::DispatchQueue::main());
    waiting_[key].push_back(Waiting { serial, std::move(handler), timer });
}

bool ReplyRouter::route(
    const xmpp::XmlElement& iq, const std::string& ownBare, const std::string& domain)
{
    std::string type = iq.attribute("type");
    std::transform(type.begin(), type.end(), type.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // "get" and "set" are requests from the other side, not replies, so they are left to the
    // caller.
    if (type != "result" && type != "error")
        return false;
    const std::string& id = iq.attribute("id");
    const std::string from = canonical(iq.attribute("from"));
    const bool fromServer = from.empty() || from == canonical(domain)
        || (!ownBare.empty() && from == canonical(ownBare));

    // The request that went to the sender; failing that, when the server itself answers, the
    // oldest request with this id.
    auto chosen = waiting_.end();
    auto exact = waiting_.find(Key { id, from });
    if (exact != waiting_.end() && !exact->second.empty()) {
        chosen = exact;
    } else if (fromServer) {
        // Keys sort by id and then target, so the empty target is the lowest start for this id and
        // the loop visits all its targets.
        for (auto it = waiting_.lower_bound(Key { id, std::string() });
             it != waiting_.end() && it->first.first == id; ++it) {
            if (it->second.empty())
                continue;
            // Each queue's front is its oldest, so comparing fronts is enough: with fronts 7 and
            // 4, the request with serial 4 is chosen.
            if (chosen == waiting_.end()
                || it->second.front().serial < chosen->second.front().serial)
                chosen = it;
        }
    }
    if (chosen == waiting_.end())
        return false;
    // Taken out before its handler runs, so the handler may call expect() again and a repeated
    // reply cannot reach it twice.
    Waiting w = std::move(chosen->second.front());
    chosen->second.pop_front();
    if (chosen->second.empty())
        waiting_.erase(chosen);
    clock_->cancel(w.timer);
    w.handler(&iq);
    return true;
}

void ReplyRouter::failAll()
{
    // Emptied into a local list first, so a request added by a handler waits normally and is not
    // failed in this round.
    std::vector<Waiting> all;
    for (auto& [key, queue] : waiting_)
        for (auto& w : queue)
            all.push_back(std::move(w));
    waiting_.clear();
    // The map runs by id and target; sorting by serial restores the order of sending.
    std::sort(all.begin(), all.end(),
        [](const Waiting& a, const Waiting& b) { return a.serial < b.serial; });
    for (auto& w : all) {
        clock_->cancel(w.timer);
        w.handler(nullptr);
    }
}

std::size_t ReplyRouter::pendingCount() const
{
    std::size_t n = 0;
    for (const auto& [key, queue] : waiting_)
        n += queue.size();
    return n;
}

void ReplyRouter::timeOut(const Key& key, std::uint64_t serial)
{
    auto it = waiting_.find(key);
    // Normal when the request was already answered or failed while its time-out was on the way.
    if (it == waiting_.end())
        return;
    auto& queue = it->second;
    auto w = std::find_if(
        queue.begin(), queue.end(), [serial](const Waiting& x) { return x.serial == serial; });
    if (w == queue.end())
        return;
    // Moved out because erasing destroys the entry; the handler runs last, when no iterator is
    // needed any more.
    Handler handler = std::move(w->handler);
    queue.erase(w);
    if (queue.empty())
        waiting_.erase(it);
    handler(nullptr);
}
