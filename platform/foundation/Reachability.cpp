// Reachability by interface inspection (getifaddrs) instead of a routing daemon. Started
// notifiers look again when the kernel announces a change of a link or an address on a netlink
// socket, which one thread reads, asleep in poll() until something changes: an idle app on a
// quiet network makes no wake-up for it. Where no such socket opens, notifiers poll on the
// clock instead. Live notifiers are kept in a weak list so that a forced status, or the
// kernel's word, reaches them at once.
#include "platform/foundation/Reachability.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/OwnThreads.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <thread>
#include <vector>

namespace foundation {
namespace {

std::mutex stateMutex;
std::string serverHost;
std::optional<NetworkStatus> statusOverride;
std::vector<std::weak_ptr<Reachability>> notifiers;
bool interfaceWatchAllowed = true;
std::optional<NetworkStatus> interfaceStatus;  // tests: the interfaces' status as read

// Every started notifier reads the status again (and posts when it changed).
void pollNotifiers()
{
    std::vector<std::shared_ptr<Reachability>> live;
    {
        std::lock_guard lock(stateMutex);
        for (const auto& weak : notifiers) {
            if (auto notifier = weak.lock())
                live.push_back(std::move(notifier));
        }
    }
    // Outside the lock: observers may read the status again.
    for (const auto& notifier : live)
        if (notifier->isNotifying())
            notifier->poll();
}

// A burst of the kernel's messages (an interface coming up sends several) makes one pass of
// the notifiers on the main queue.
std::atomic<bool> passQueued { false };

void interfacesChanged()
{
    if (passQueued.exchange(true))
        return;
    DispatchQueue::main()->async([] {
        passQueued.store(false);
        pollNotifiers();
    });
}

// The kernel's link and address announcements, read by a thread of its own until the run's end
// stops it (endInterfaceWatch). Opened once, by the first notifier; false when netlink cannot be
// had. Never destroyed: a notifier started while the process exits still finds it.
struct InterfaceWatch {
    int fd = -1;
    int stop[2] = { -1, -1 };  // a byte on stop[1] ends the thread
    std::thread thread;
    bool ended = false;
};

InterfaceWatch& interfaceWatch()
{
    static auto* watch = new InterfaceWatch();
    return *watch;
}

void readInterfaceChanges(int fd, int stop)
{
    nameOwnThread("netlink");
    alignas(nlmsghdr) char buffer[8192];
    pollfd ready[2] = { { fd, POLLIN, 0 }, { stop, POLLIN, 0 } };
    for (;;) {
        if (::poll(ready, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (ready[1].revents != 0)
            break;
        // What the message says does not matter: the interfaces are read afresh. A full
        // socket (ENOBUFS) lost some, which is a change all the same.
        bool changed = false;
        for (;;) {
            ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0 || (n < 0 && errno == ENOBUFS)) {
                changed = true;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            break;
        }
        if (changed)
            interfacesChanged();
    }
}

// Under stateMutex.
bool startInterfaceWatch()
{
    InterfaceWatch& watch = interfaceWatch();
    if (watch.thread.joinable())
        return true;
    if (watch.ended || watch.fd >= 0)
        return false;  // ended, or failed to start once
    int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0)
        return false;
    sockaddr_nl address {};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::pipe2(watch.stop, O_CLOEXEC) != 0) {
        ::close(fd);
        watch.ended = true;
        return false;
    }
    watch.fd = fd;
    watch.thread = std::thread(readInterfaceChanges, fd, watch.stop[0]);
    return true;
}

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

bool isModemInterface(std::string_view name)
{
    return startsWith(name, "wwan") || startsWith(name, "wwp") || startsWith(name, "ppp")
        || startsWith(name, "rmnet");
}

// The best interface status: Wi-Fi (any non-modem link) beats WWAN beats nothing.
NetworkStatus probeInterfaces(bool wifiOnly)
{
    struct ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return NetworkStatus::NotReachable;
    std::unique_ptr<struct ifaddrs, void (*)(struct ifaddrs*)> guard(list, &::freeifaddrs);
    NetworkStatus best = NetworkStatus::NotReachable;
    for (struct ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || !entry->ifa_name)
            continue;
        int family = entry->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6)
            continue;
        unsigned flags = entry->ifa_flags;
        if (!(flags & IFF_UP) || !(flags & IFF_RUNNING) || (flags & IFF_LOOPBACK))
            continue;
        if (isModemInterface(entry->ifa_name)) {
            if (!wifiOnly && best == NetworkStatus::NotReachable)
                best = NetworkStatus::ReachableViaWWAN;
            continue;
        }
        return NetworkStatus::ReachableViaWiFi;
    }
    return best;
}

}  // namespace

// Factories and process-wide settings ----------------------------------------------------------

Reachability::Reachability(Kind kind, std::string host)
    : kind_(kind)
    , host_(std::move(host))
{
}

Reachability::~Reachability()
{
    if (timer_ != 0 && clock_)
        clock_->cancel(timer_);
}

std::shared_ptr<Reachability> Reachability::forInternetConnection()
{
    return std::shared_ptr<Reachability>(new Reachability(Kind::Internet, {}));
}

std::shared_ptr<Reachability> Reachability::forLocalWiFi()
{
    return std::shared_ptr<Reachability>(new Reachability(Kind::LocalWiFi, {}));
}

std::shared_ptr<Reachability> Reachability::withHostName(std::string host)
{
    return std::shared_ptr<Reachability>(new Reachability(Kind::Host, std::move(host)));
}

void Reachability::setServerHost(std::string host)
{
    std::lock_guard lock(stateMutex);
    serverHost = std::move(host);
}

void Reachability::setStatusOverride(std::optional<NetworkStatus> status)
{
    std::vector<std::shared_ptr<Reachability>> live;
    {
        std::lock_guard lock(stateMutex);
        statusOverride = status;
        for (const auto& weak : notifiers) {
            if (auto notifier = weak.lock())
                live.push_back(std::move(notifier));
        }
    }
    // Outside the lock: observers may read the status again.
    for (const auto& notifier : live)
        notifier->poll();
}

bool Reachability::isLoopbackHost(std::string_view host)
{
    std::string name(host);
    std::transform(name.begin(), name.end(), name.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (!name.empty() && name.back() == '.')
        name.pop_back();
    if (name.size() > 2 && name.front() == '[' && name.back() == ']')
        name = name.substr(1, name.size() - 2);
    if (name == "localhost" || (name.size() > 10 && name.ends_with(".localhost")))
        return true;
    struct in_addr v4;
    if (::inet_pton(AF_INET, name.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    struct in6_addr v6;
    if (::inet_pton(AF_INET6, name.c_str(), &v6) == 1)
        return IN6_IS_ADDR_LOOPBACK(&v6);
    return false;
}

// Status ---------------------------------------------------------------------------------------

NetworkStatus Reachability::currentReachabilityStatus() const
{
    std::string server;
    {
        std::lock_guard lock(stateMutex);
        if (statusOverride)
            return *statusOverride;
        server = serverHost;
    }
    // Local servers answer without any network; a loopback host is as good as Wi-Fi.
    if ((kind_ == Kind::Host && isLoopbackHost(host_))
        || (!server.empty() && isLoopbackHost(server)))
        return NetworkStatus::ReachableViaWiFi;
    {
        std::lock_guard lock(stateMutex);
        if (interfaceStatus)
            return kind_ == Kind::LocalWiFi && *interfaceStatus == NetworkStatus::ReachableViaWWAN
                ? NetworkStatus::NotReachable
                : *interfaceStatus;
    }
    return probeInterfaces(kind_ == Kind::LocalWiFi);
}

bool Reachability::endInterfaceWatch()
{
    std::thread thread;
    {
        std::lock_guard lock(stateMutex);
        InterfaceWatch& watch = interfaceWatch();
        watch.ended = true;
        if (!watch.thread.joinable())
            return true;
        const char byte = 1;
        if (::write(watch.stop[1], &byte, 1) != 1)
            return false;  // the thread cannot be told: it stays, asleep in poll()
        thread = std::move(watch.thread);
    }
    thread.join();
    InterfaceWatch& watch = interfaceWatch();
    for (int* fd : { &watch.fd, &watch.stop[0], &watch.stop[1] }) {
        ::close(*fd);
        *fd = -1;
    }
    return true;
}

// Notifier -------------------------------------------------------------------------------------

void Reachability::startNotifier(double intervalSeconds)
{
    stopNotifier();
    NetworkStatus now = currentReachabilityStatus();
    bool watched = false;
    {
        std::lock_guard lock(stateMutex);
        watched = interfaceWatchAllowed && startInterfaceWatch();
    }
    {
        std::lock_guard lock(mutex_);
        lastStatus_ = now;
        interval_ = std::max(intervalSeconds, 0.1);
        clock_ = watched ? nullptr : Clock::shared();
        notifying_ = true;
    }
    {
        std::lock_guard lock(stateMutex);
        std::erase_if(notifiers, [](const auto& weak) { return weak.expired(); });
        notifiers.push_back(std::static_pointer_cast<Reachability>(shared_from_this()));
    }
    if (!watched)
        scheduleNext();
}

void Reachability::stopNotifier()
{
    std::shared_ptr<Clock> clock;
    TimerID timer = 0;
    {
        std::lock_guard lock(mutex_);
        if (!notifying_)
            return;
        notifying_ = false;
        clock = clock_;
        std::swap(timer, timer_);
    }
    if (timer != 0 && clock)
        clock->cancel(timer);
    std::lock_guard lock(stateMutex);
    std::erase_if(notifiers, [this](const auto& weak) {
        auto notifier = weak.lock();
        return !notifier || notifier.get() == this;
    });
}

bool Reachability::isNotifying() const
{
    std::lock_guard lock(mutex_);
    return notifying_;
}

void Reachability::scheduleNext()
{
    std::weak_ptr<Object> weak = weak_from_this();
    std::lock_guard lock(mutex_);
    if (!notifying_ || !clock_)
        return;
    timer_ = clock_->after(
        interval_,
        [weak] {
            auto self = std::static_pointer_cast<Reachability>(weak.lock());
            if (!self || !self->isNotifying())
                return;
            self->poll();
            self->scheduleNext();
        },
        DispatchQueue::main());
}

bool Reachability::isWatchingInterfaces() const
{
    std::lock_guard lock(mutex_);
    return notifying_ && !clock_;
}

void ReachabilityTestApi::setInterfaceWatchAllowed(bool allowed)
{
    std::lock_guard lock(stateMutex);
    interfaceWatchAllowed = allowed;
}

void ReachabilityTestApi::setInterfaceStatus(std::optional<NetworkStatus> status)
{
    std::lock_guard lock(stateMutex);
    interfaceStatus = status;
}

void ReachabilityTestApi::interfacesChanged()
{
    foundation::interfacesChanged();
}

NetworkStatus Reachability::poll()
{
    NetworkStatus now = currentReachabilityStatus();
    {
        std::lock_guard lock(mutex_);
        if (lastStatus_ == now)
            return now;
        lastStatus_ = now;
    }
    Dictionary userInfo { { "status", Value(static_cast<int>(now)) } };
    NotificationCenter::defaultCenter().post(
        kReachabilityChangedNotification, Value(shared_from_this()), std::move(userInfo));
    return now;
}

}  // namespace foundation
