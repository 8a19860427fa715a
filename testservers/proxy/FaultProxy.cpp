// The proxy's worker: one poll loop over the listener, a wake pipe and every connection pair.
// Delayed chunks wait in per-direction queues with their due time; the poll time-out is the
// next due time. Cuts use SO_LINGER 0 so close() sends RST rather than FIN.
#include "testservers/proxy/FaultProxy.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <poll.h>
#include <string_view>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace faultproxy {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Relays TCP connections through one worker thread, while the public methods change or read shared
// state under a mutex. Each round of run() serves pending cuts, polls, accepts at most one client
// and connects it to the target, reads into the per-direction queues, forwards the chunks that are
// due and finally closes the pairs that ended. start() opens the wake pipe through which setters
// break the worker out of poll(), and stop() joins the worker before it closes any descriptor.
// Armed cuts and holds count bytes when they are forwarded, not when they are read.
struct Chunk {
    SteadyClock::time_point due;
    std::string bytes;
};

// The two sockets of one relayed connection. The client descriptor also identifies the pair when a
// hold is recorded, because indexes into the list shift as pairs are erased.
struct Pair {
    int client = -1;
    int server = -1;
    std::deque<Chunk> toServer;
    std::deque<Chunk> toClient;
    // A side that closed or failed is read no more; the pair ends once what it sent is passed.
    bool clientEnded = false;
    bool serverEnded = false;
};

// With a zero linger time, bytes still in the send buffer are discarded too, so the peer may miss
// data that was already written.
void resetAndClose(int fd)
{
    if (fd < 0)
        return;
    linger l { 1, 0 };
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    ::close(fd);
}

// Tries each resolved address in turn and returns the first socket that connects, or -1 when the
// name does not resolve or no address answers.
int connectTo(const std::string& host, std::uint16_t port)
{
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list) != 0)
        return -1;
    int fd = -1;
    for (addrinfo* ai = list; ai; ai = ai->ai_next) {
        fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0)
            continue;
        if (::connect(fd, ai->ai_addr, ai->ai_addrlen) == 0)
            break;
        ::close(fd);
        // Reset so that a failure on the last address leaves -1 rather than the number of a closed
        // descriptor.
        fd = -1;
    }
    ::freeaddrinfo(list);
    if (fd >= 0) {
        // Without this, Nagle's algorithm could merge small writes and hide the splitting and
        // trickling that the proxy produces.
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    return fd;
}

bool writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return; otherwise SIGPIPE
        // would by default end the whole process. send() may take only part of the data, hence the
        // loop.
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

// Everything the worker and the callers share. The mutex guards the settings, counters and pairs;
// `stopping` is atomic because the worker's loop condition reads it without the lock.
struct FaultProxy::State {
    mutable std::mutex mutex;
    int listener = -1;
    // Read end first, write end second. Both are non-blocking: the worker drains the pipe until it
    // is empty, and a caller never stalls on a full one.
    int wake[2] = { -1, -1 };
    std::thread worker;
    std::atomic<bool> stopping { false };
    Mode mode = Mode::Pass;
    double delay = 0;
    std::size_t chunkBytes = 0;
    bool rejectNew = false;
    std::uint64_t cutsAsked = 0;  // cutAll() calls so far
    std::uint64_t cutsDone = 0;  // the calls the worker has carried out
    std::condition_variable cutServed;
    std::vector<Pair> pairs;
    std::size_t accepted = 0;
    std::uint64_t forwarded = 0;
    std::uint64_t forwardedToClient = 0;
    // The armed cut-after-bytes: its direction and the bytes still to forward before it.
    std::optional<std::pair<Direction, std::uint64_t>> byteCut;
    std::uint64_t byteCutsDone = 0;
    // The armed hold-after-bytes, and the held connection (its client descriptor) once reached.
    std::optional<std::pair<Direction, std::uint64_t>> byteHold;
    std::optional<std::pair<Direction, int>> held;

    // A write that fails because the pipe is full loses nothing, since the bytes already in it
    // will wake the worker anyway.
    void poke() const
    {
        const char b = 1;
        [[maybe_unused]] auto n = ::write(wake[1], &b, 1);
    }
};

FaultProxy::FaultProxy(std::string targetHost, std::uint16_t targetPort)
    : targetHost_(std::move(targetHost))
    , targetPort_(targetPort)
    , state_(std::make_unique<State>())
{
}

// Destroying a std::thread that is still joinable would terminate the process, so the worker has
// to be joined here.
FaultProxy::~FaultProxy()
{
    stop();
}

bool FaultProxy::start(std::uint16_t port)
{
    State& s = *state_;
    s.listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s.listener < 0)
        return false;
    const int one = 1;
    ::setsockopt(s.listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The checks run in order and stop at the first failure, so one clean-up of the listener
    // serves all three.
    if (::bind(s.listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0
        || ::listen(s.listener, 64) != 0 || ::pipe2(s.wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        ::close(s.listener);
        s.listener = -1;
        return false;
    }
    // With port 0 the system picks the port at bind time; asking the socket is how port() gets the
    // real number.
    socklen_t len = sizeof addr;
    ::getsockname(s.listener, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Started last, because run() polls the listener and the wake pipe straight away.
    s.worker = std::thread([this] { run(); });
    return true;
}

void FaultProxy::stop()
{
    State& s = *state_;
    if (!s.worker.joinable())
        return;
    // Set before the poke, so that the worker finds the flag once it wakes and does not go back to
    // waiting.
    s.stopping = true;
    s.poke();
    {
        // Taking the lock before notifying closes a gap: a cutAll() caller that has just tested
        // its condition but is not yet asleep would otherwise miss the wake-up and sit out its
        // time-out.
        std::lock_guard lock(s.mutex);
        s.cutServed.notify_all();
    }
    s.worker.join();
    for (Pair& p : s.pairs) {
        ::close(p.client);
        ::close(p.server);
    }
    s.pairs.clear();
    ::close(s.listener);
    ::close(s.wake[0]);
    ::close(s.wake[1]);
    s.listener = -1;
}

void FaultProxy::setMode(Mode mode)
{
    std::lock_guard lock(state_->mutex);
    state_->mode = mode;
    state_->poke();
}

// No poke is needed: chunks already queued keep their due times, so the time-out the worker is
// polling with stays right. Only later reads use the new delay.
void FaultProxy::setDelay(double seconds)
{
    std::lock_guard lock(state_->mutex);
    state_->delay = seconds;
}

void FaultProxy::setChunkBytes(std::size_t bytes)
{
    std::lock_guard lock(state_->mutex);
    state_->chunkBytes = bytes;
}

void FaultProxy::cutAll()
{
    State& s = *state_;
    std::unique_lock lock(s.mutex);
    // Each call takes a number and waits until the worker's count reaches it. If calls 4 and 5 are
    // both pending, one pass sets the done count to 5 and releases both callers.
    const std::uint64_t ticket = ++s.cutsAsked;
    s.poke();
    // Without a running worker nobody would serve the request, and the wait below would only run
    // into its time-out.
    if (!s.worker.joinable())
        return;
    // Done when this returns: a cut still pending would reset the next connection instead.
    s.cutServed.wait_for(
        lock, std::chrono::seconds(5), [&] { return s.cutsDone >= ticket || s.stopping; });
}

void FaultProxy::setRejectNew(bool reject)
{
    std::lock_guard lock(state_->mutex);
    state_->rejectNew = reject;
}

std::size_t FaultProxy::connectionCount() const
{
    std::lock_guard lock(state_->mutex);
    return state_->pairs.size();
}

std::size_t FaultProxy::acceptedCount() const
{
    std::lock_guard lock(state_->mutex);
    return state_->accepted;
}

void FaultProxy::cutAfterBytes(Direction direction, std::uint64_t bytes)
{
    std::lock_guard lock(state_->mutex);
    state_->byteCut.emplace(direction, bytes);
    state_->poke();
}

void FaultProxy::cancelCutAfterBytes()
{
    std::lock_guard lock(state_->mutex);
    state_->byteCut.reset();
}

std::uint64_t FaultProxy::byteCutsDone() const
{
    std::lock_guard lock(state_->mutex);
    return state_->byteCutsDone;
}

void FaultProxy::holdAfterBytes(Direction direction, std::uint64_t bytes)
{
    std::lock_guard lock(state_->mutex);
    // Drops a hold in progress, so the bytes it kept become due again; the poke lets the worker
    // send them without waiting for other traffic.
    state_->held.reset();
    state_->byteHold.emplace(direction, bytes);
    state_->poke();
}

void FaultProxy::releaseHold()
{
    std::lock_guard lock(state_->mutex);
    state_->byteHold.reset();
    state_->held.reset();
    state_->poke();
}

bool FaultProxy::isHolding() const
{
    std::lock_guard lock(state_->mutex);
    return state_->held.has_value();
}

std::uint64_t FaultProxy::bytesForwarded() const
{
    std::lock_guard lock(state_->mutex);
    return state_->forwarded;
}

std::uint64_t FaultProxy::bytesForwarded(Direction direction) const
{
    std::lock_guard lock(state_->mutex);
    // Only the total and the client-bound share are counted; the server-bound figure is their
    // difference, which holds because both are updated under one lock.
    return direction == Direction::ToClient ? state_->forwardedToClient
                                            : state_->forwarded - state_->forwardedToClient;
}

void FaultProxy::run()
{
    State& s = *state_;
    char buffer[16384];
    while (!s.stopping) {
        // Rebuilt every round because pairs come and go. Entries 0 and 1 are fixed as listener and
        // wake pipe, and the connections start at 2.
        std::vector<pollfd> fds;
        fds.push_back({ s.listener, POLLIN, 0 });
        fds.push_back({ s.wake[0], POLLIN, 0 });
        int timeoutMs = -1;
        {
            std::lock_guard lock(s.mutex);
            // Cuts are served before the poll set is built, so no descriptor closed here gets into
            // it. Queued chunks vanish with their pairs.
            if (s.cutsDone < s.cutsAsked) {
                for (Pair& p : s.pairs) {
                    resetAndClose(p.client);
                    resetAndClose(p.server);
                }
                s.pairs.clear();
                s.cutsDone = s.cutsAsked;
                s.cutServed.notify_all();
            }
            const auto now = SteadyClock::now();
            for (Pair& p : s.pairs) {
                // A socket at end of file stays readable, so polling it again would make the loop
                // spin while the pair waits for its queue to empty.
                if (!p.clientEnded)
                    fds.push_back({ p.client, POLLIN, 0 });
                if (!p.serverEnded)
                    fds.push_back({ p.server, POLLIN, 0 });
                for (auto* q : { &p.toServer, &p.toClient }) {
                    const Direction way
                        = q == &p.toServer ? Direction::ToServer : Direction::ToClient;
                    // A held queue must not set the time-out: its head may be long overdue, and
                    // the worker would wake at once, over and over, with nothing to send.
                    if (q->empty()
                        || (s.held && s.held->first == way && s.held->second == p.client))
                        continue;
                    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
                        q->front().due - now)
                                          .count();
                    // The conversion to milliseconds rounds down, so one is added to avoid waking
                    // too early: a chunk due in 2.4 ms gives 2, then 3. An overdue chunk by a
                    // millisecond or more gives 0.
                    const int ms = wait < 0 ? 0 : static_cast<int>(wait) + 1;
                    timeoutMs = timeoutMs < 0 ? ms : std::min(timeoutMs, ms);
                }
            }
        }
        if (::poll(fds.data(), fds.size(), timeoutMs) < 0 && errno != EINTR)
            break;
        if (fds[1].revents & POLLIN) {
            while (::read(s.wake[0], buffer, sizeof buffer) > 0) { }
        }
        std::lock_guard lock(s.mutex);
        if (fds[0].revents & POLLIN) {
            const int client = ::accept4(s.listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                // Counted before the outcome is known, so acceptedCount() includes clients that
                // are rejected or whose target cannot be reached.
                ++s.accepted;
                const int server = s.rejectNew ? -1 : connectTo(targetHost_, targetPort_);
                if (server < 0) {
                    resetAndClose(client);
                } else {
                    const int one = 1;
                    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                    s.pairs.push_back({ client, server, {}, {} });
                }
            }
        }
        // Read what arrived; pairs are matched by descriptor since the list may have grown.
        std::vector<std::size_t> dead;
        for (std::size_t i = 2; i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            for (std::size_t k = 0; k < s.pairs.size(); ++k) {
                Pair& p = s.pairs[k];
                if (fds[i].fd != p.client && fds[i].fd != p.server)
                    continue;
                // Called only after poll() reported the socket, so it does not wait for data.
                // Whatever exceeds the buffer stays in the socket and is reported again next
                // round.
                const ssize_t n = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
                // End of file and errors are treated alike: the side is only marked, so that bytes
                // it sent earlier can still go out.
                if (n <= 0) {
                    (fds[i].fd == p.client ? p.clientEnded : p.serverEnded) = true;
                    break;
                }
                if (s.mode == Mode::BlackHole)
                    break;
                auto& queue = fds[i].fd == p.client ? p.toServer : p.toClient;
                const auto step = std::chrono::microseconds(static_cast<long>(s.delay * 1e6));
                const auto size = static_cast<std::size_t>(n);
                // Never zero, because a read that gets here returned at least one byte; a zero
                // piece would keep the loop below from advancing.
                const std::size_t piece = s.chunkBytes > 0 ? s.chunkBytes : size;
                auto due = SteadyClock::now();
                // Pieces wait their turn behind the ones of an earlier read.
                if (s.chunkBytes > 0 && !queue.empty())
                    due = std::max(due, queue.back().due);
                // With 1000-byte pieces and a delay of 0.1 s, a read of 2500 bytes becomes pieces
                // of 1000, 1000 and 500, due after 0.1, 0.2 and 0.3 s. Without a piece size the
                // whole read is one chunk.
                for (std::size_t at = 0; at < size; at += piece) {
                    due += step;
                    queue.push_back({ due, std::string(buffer + at, std::min(piece, size - at)) });
                }
                break;
            }
        }
        // Forward what is due.
        const auto now = SteadyClock::now();
        std::vector<std::size_t> cut;
        for (std::size_t k = 0; k < s.pairs.size(); ++k) {
            Pair& p = s.pairs[k];
            bool cutHere = false;
            // A cut ends the work on this pair at once, so the other direction sends nothing more.
            // After a failed write the other direction still gets its turn.
            for (int direction = 0; direction < 2 && !cutHere; ++direction) {
                auto& queue = direction == 0 ? p.toServer : p.toClient;
                const int to = direction == 0 ? p.server : p.client;
                const Direction way = direction == 0 ? Direction::ToServer : Direction::ToClient;
                if (s.held && s.held->first == way && s.held->second == p.client)
                    continue;
                // Chunks leave strictly in queue order. In black-hole mode those queued before the
                // switch stay here and go out once the mode changes back.
                while (!queue.empty() && queue.front().due <= now && s.mode != Mode::BlackHole) {
                    std::string_view bytes = queue.front().bytes;
                    // An armed hold that this chunk reaches forwards the bytes before it and
                    // keeps the rest at the head of the queue.
                    bool holdHere = false;
                    if (s.byteHold && s.byteHold->first == way) {
                        // With 10 bytes left and chunks of 6 and 8, the first passes and leaves 4;
                        // the second sends 4 bytes and keeps the other 4. Because the test
                        // includes equality, the count left over never reaches zero in the branch
                        // below.
                        if (bytes.size() >= s.byteHold->second) {
                            bytes = bytes.substr(0, s.byteHold->second);
                            holdHere = true;
                        } else {
                            s.byteHold->second -= bytes.size();
                        }
                    }
                    if (holdHere) {
                        s.forwarded += bytes.size();
                        if (way == Direction::ToClient)
                            s.forwardedToClient += bytes.size();
                        // The view points into the queued string, so the write has to come before
                        // the erase.
                        const bool sent = bytes.empty() || writeAll(to, bytes.data(), bytes.size());
                        queue.front().bytes.erase(0, bytes.size());
                        // When the hold falls exactly on the end of a chunk nothing is left of it,
                        // and an empty chunk must not stay at the head.
                        if (queue.front().bytes.empty())
                            queue.pop_front();
                        s.byteHold.reset();
                        s.held.emplace(way, p.client);
                        if (!sent)
                            dead.push_back(k);
                        break;
                    }
                    // An armed cut that this chunk reaches takes only the bytes before it.
                    if (s.byteCut && s.byteCut->first == way) {
                        // Unlike a hold, a cut throws away the rest of the chunk. An armed count
                        // of 0 is met by any chunk, which then sends nothing.
                        if (bytes.size() >= s.byteCut->second) {
                            bytes = bytes.substr(0, s.byteCut->second);
                            cutHere = true;
                        } else {
                            s.byteCut->second -= bytes.size();
                        }
                    }
                    // Counted before the write so a reader that got the bytes sees the count.
                    s.forwarded += bytes.size();
                    if (way == Direction::ToClient)
                        s.forwardedToClient += bytes.size();
                    bool ok = true;
                    if (s.mode == Mode::SplitBytes) {
                        for (std::size_t b = 0; b < bytes.size() && ok; ++b)
                            ok = writeAll(to, bytes.data() + b, 1);
                    } else if (!bytes.empty()) {
                        ok = writeAll(to, bytes.data(), bytes.size());
                    }
                    // Popped only now because the view still refers to this string during the
                    // write.
                    queue.pop_front();
                    if (cutHere) {
                        s.byteCut.reset();
                        ++s.byteCutsDone;
                        cut.push_back(k);
                        break;
                    }
                    if (!ok) {
                        dead.push_back(k);
                        break;
                    }
                }
            }
        }
        // A side that ended, once what it sent (held bytes too) has passed: close the other side
        // the same way (FIN). Closing at once would drop a held answer whose server closed the
        // kept-alive connection meanwhile. A cut resets both (RST).
        for (std::size_t k = 0; k < s.pairs.size(); ++k) {
            const Pair& p = s.pairs[k];
            if ((p.clientEnded && p.toServer.empty()) || (p.serverEnded && p.toClient.empty()))
                dead.push_back(k);
        }
        // Pairs are collected here and erased after all the passes, so the indexes gathered above
        // stay valid. The flag is true for a reset.
        std::vector<std::pair<std::size_t, bool>> ended;
        for (std::size_t k : dead)
            ended.emplace_back(k, false);
        for (std::size_t k : cut)
            ended.emplace_back(k, true);
        // By index, the reset first where a pair is both.
        std::sort(ended.begin(), ended.end(), [](const auto& a, const auto& b) {
            // One pair can be listed several times. With 3, 1, 3 dead and 1 cut, sorting puts the
            // reset entry of 1 ahead of its plain one, and the duplicate removal keeps reset 1 and
            // plain 3.
            return a.first != b.first ? a.first < b.first : a.second > b.second;
        });
        ended.erase(std::unique(ended.begin(), ended.end(),
                        [](const auto& a, const auto& b) { return a.first == b.first; }),
            ended.end());
        // Runs from the highest index down, since erasing a pair shifts those behind it: 3 goes
        // first, and 1 still names the same pair.
        for (auto it = ended.rbegin(); it != ended.rend(); ++it) {
            Pair& p = s.pairs[it->first];
            if (it->second) {
                resetAndClose(p.client);
                resetAndClose(p.server);
            } else {
                ::close(p.client);
                ::close(p.server);
            }
            s.pairs.erase(s.pairs.begin() + static_cast<long>(it->first));
        }
    }
}

}  // namespace faultproxy
