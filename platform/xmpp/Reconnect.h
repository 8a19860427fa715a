// The reconnect extension: after an unexpected disconnect of a stream that had authenticated,
// connects it again, backing off on the Clock (1 s, doubling to 60 s) while attempts fail.
// A plain disconnect(), a caller's error, a stream error (such as a login elsewhere) and TLS or
// address failures end automatic reconnection until the stream authenticates again. Delegates
// of the stream see the reconnection as an ordinary connect, and authenticate on it.
#pragma once

#include "platform/foundation/Clock.h"
#include "platform/xmpp/Extension.h"

#include <memory>
#include <mutex>
#include <optional>

namespace xmpp {

class Reconnect : public Extension {
public:
    static constexpr double kFirstDelaySeconds = 1.0;
    static constexpr double kMaxDelaySeconds = 60.0;
    static constexpr double kConnectTimeoutSeconds = 10.0;

    [[nodiscard]] static std::shared_ptr<Reconnect> create(
        std::shared_ptr<foundation::Clock> clock = foundation::Clock::shared());
    ~Reconnect() override;

    // Cancels a pending attempt and stops reconnecting until the stream authenticates again
    // (detaching stops it too).
    void stop();

    // Read on any thread.
    [[nodiscard]] bool isWaiting() const;
    [[nodiscard]] int attempts() const;

    // Overrides of StreamDelegate:
    void streamDidAuthenticate(Stream&) override;
    void streamDidDisconnect(Stream&, const std::optional<foundation::Error>& error) override;

private:
    explicit Reconnect(std::shared_ptr<foundation::Clock> clock);
    void attempt();

    // Overrides of Extension:
    void willAttach(Stream& stream) override;
    void didDetach() override;
    // The connection's course only: no messages, no send reports.
    [[nodiscard]] unsigned streamEvents() const override
    {
        return StreamEvents::kAll & ~(StreamEvents::kMessages | StreamEvents::kSends);
    }

    std::shared_ptr<foundation::Clock> clock_;
    mutable std::mutex mutex_;
    bool armed_ = false;  // the stream authenticated since the last stop
    bool reconnecting_ = false;
    std::optional<foundation::TimerID> pending_;
    double delaySeconds_ = kFirstDelaySeconds;
    int attempts_ = 0;
};

}  // namespace xmpp
