// Network reachability in the platform's shape. On Linux the network counts as reachable when
// a non-loopback interface is up and running with an address, or when the watched host (or
// the configured server host) is on loopback, so the app works against local test servers on
// a machine without a network. Interfaces named like mobile modems (wwan*, ppp*, rmnet*)
// count as WWAN, every other one as Wi-Fi. A started notifier reads the status again whenever
// the kernel announces that a link or an address changed (a netlink socket, one thread for the
// process, asleep until then), or, where that socket cannot be had, every few seconds on the
// shared Clock, and posts kReachabilityChangedNotification (object: the monitor) on the main
// queue whenever the status changed. Tests force the status with setStatusOverride().
#pragma once

#include "platform/foundation/Clock.h"
#include "platform/foundation/Value.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace foundation {

inline constexpr const char* kReachabilityChangedNotification = "kReachabilityChangedNotification";

enum class NetworkStatus : int {
    NotReachable = 0,
    ReachableViaWiFi = 1,
    ReachableViaWWAN = 2,
};

class Reachability : public Object {
public:
    // Monitors of the internet in general, of the local Wi-Fi, or of one host (a name or an
    // address; it is not resolved, only checked for loopback).
    [[nodiscard]] static std::shared_ptr<Reachability> forInternetConnection();
    [[nodiscard]] static std::shared_ptr<Reachability> forLocalWiFi();
    [[nodiscard]] static std::shared_ptr<Reachability> withHostName(std::string host);

    // The server host the app talks to; when it is on loopback every monitor reports Wi-Fi.
    static void setServerHost(std::string host);
    // Forces every monitor's status (nullopt: probe the interfaces again). Started notifiers
    // see the change at once: they poll on the calling thread, which should be the main one.
    static void setStatusOverride(std::optional<NetworkStatus> status);
    // True for "localhost", names under ".localhost", 127.0.0.0/8 and ::1.
    [[nodiscard]] static bool isLoopbackHost(std::string_view host);
    // The end of the process's interface watch (main thread, at the end of a run): its thread
    // is stopped and joined; notifiers started later poll on the clock. False when it could
    // not be told to stop.
    static bool endInterfaceWatch();

    ~Reachability() override;

    [[nodiscard]] NetworkStatus currentReachabilityStatus() const;
    [[nodiscard]] bool isReachable() const
    {
        return currentReachabilityStatus() != NetworkStatus::NotReachable;
    }
    [[nodiscard]] bool isReachableViaWiFi() const
    {
        return currentReachabilityStatus() == NetworkStatus::ReachableViaWiFi;
    }
    [[nodiscard]] bool isReachableViaWWAN() const
    {
        return currentReachabilityStatus() == NetworkStatus::ReachableViaWWAN;
    }
    [[nodiscard]] const std::string& hostName() const { return host_; }
    [[nodiscard]] std::string className() const override { return "Reachability"; }

    // Starts following the status: on the kernel's word, or else by polling every
    // `intervalSeconds` on the shared Clock. The status at the start is taken as known and not
    // posted. Starting twice restarts.
    void startNotifier(double intervalSeconds = 2.0);
    void stopNotifier();
    [[nodiscard]] bool isNotifying() const;
    // Started, and following the kernel's announcements rather than polling.
    [[nodiscard]] bool isWatchingInterfaces() const;
    // Reads the status now and posts the notification when it changed since the last
    // reading (a monitor's very first reading counts as a change). Returns the status read.
    NetworkStatus poll();

private:
    enum class Kind { Internet, LocalWiFi, Host };
    Reachability(Kind kind, std::string host);
    void scheduleNext();

    const Kind kind_;
    const std::string host_;
    mutable std::mutex mutex_;
    std::optional<NetworkStatus> lastStatus_;
    std::shared_ptr<Clock> clock_;  // polling only
    TimerID timer_ = 0;
    double interval_ = 0;
    bool notifying_ = false;
};

// Tests: the kernel's announcements switched off (notifiers started afterwards poll on the
// clock); the interfaces read as `status` without anyone being told (nullopt: read them); one
// announcement played as the watch's thread hears it.
struct ReachabilityTestApi {
    static void setInterfaceWatchAllowed(bool allowed);
    static void setInterfaceStatus(std::optional<NetworkStatus> status);
    static void interfacesChanged();
};

}  // namespace foundation
