// Automatic reconnection with back-off. Runs on its own serial queue; timers fire there.
#include "platform/xmpp/Reconnect.h"

#include "platform/foundation/Log.h"

#include <algorithm>

namespace xmpp {
namespace {

// Failures that another attempt can cure: the stream's own, unless it says retrying cannot
// help (refused certificates, a login elsewhere).
bool isTransient(const std::optional<foundation::Error>& error)
{
    // A disconnect without an error counts as deliberate and gives false, as does an error from
    // another domain.
    return error && error->domain == kStreamErrorDomain
        && error->retry != foundation::RetryHint::Never;
}

}  // namespace

std::shared_ptr<Reconnect> Reconnect::create(std::shared_ptr<foundation::Clock> clock)
{
    return std::shared_ptr<Reconnect>(new Reconnect(std::move(clock)));
}

Reconnect::Reconnect(std::shared_ptr<foundation::Clock> clock)
    : Extension(nullptr, "xmpp.reconnect")
    , clock_(clock ? std::move(clock) : foundation::Clock::shared())
{
}

Reconnect::~Reconnect()
{
    std::lock_guard lock(mutex_);
    if (pending_)
        clock_->cancel(*pending_);
}

void Reconnect::willAttach(Stream& stream)
{
    std::lock_guard lock(mutex_);
    // A stream that is already authenticated may not report it again, so the state is read here;
    // otherwise its first drop would be ignored.
    armed_ = stream.isAuthenticated();
}

void Reconnect::didDetach()
{
    stop();
}

void Reconnect::stop()
{
    // The delay and the attempt count are left as they are; only a new authentication puts the
    // delay back to its first value.
    std::lock_guard lock(mutex_);
    if (pending_)
        clock_->cancel(*pending_);
    pending_.reset();
    armed_ = false;
    reconnecting_ = false;
}

bool Reconnect::isWaiting() const
{
    std::lock_guard lock(mutex_);
    return pending_.has_value();
}

int Reconnect::attempts() const
{
    std::lock_guard lock(mutex_);
    return attempts_;
}

void Reconnect::streamDidAuthenticate(Stream&)
{
    std::lock_guard lock(mutex_);
    armed_ = true;
    reconnecting_ = false;
    delaySeconds_ = kFirstDelaySeconds;
}

void Reconnect::streamDidDisconnect(Stream&, const std::optional<foundation::Error>& error)
{
    std::lock_guard lock(mutex_);
    // Until the stream has authenticated, a disconnect schedules nothing.
    if (!armed_)
        return;
    // Failures of our own attempts keep backing off; anything else ends reconnection.
    if (!isTransient(error)) {
        armed_ = false;
        reconnecting_ = false;
        return;
    }
    if (pending_)
        clock_->cancel(*pending_);
    const double delay = delaySeconds_;
    // The current delay is taken before doubling, so failures in a row wait 1, 2, 4, 8, 16, 32 and
    // then 60 s, since 64 is capped.
    delaySeconds_ = std::min(delaySeconds_ * 2, kMaxDelaySeconds);
    // The timer holds the extension weakly, so a waiting attempt does not keep it alive.
    std::weak_ptr<Reconnect> weak = shared<Reconnect>();
    pending_ = clock_->after(
        delay,
        [weak] {
            if (auto self = weak.lock())
                self->attempt();
        },
        queue());
    foundation::logInfo("xmpp", "reconnecting in " + std::to_string(delay) + " s");
}

void Reconnect::attempt()
{
    std::shared_ptr<Stream> stream;
    {
        std::lock_guard lock(mutex_);
        pending_.reset();
        // stop() may have run after the timer fired but before this lock was taken; the flag
        // catches that case.
        if (!armed_)
            return;
        stream = this->stream();
        ++attempts_;
        reconnecting_ = true;
    }
    // The lock is released by now: mutex_ is not recursive, and the stream callbacks take it too.
    if (!stream || !stream->isDisconnected())
        return;
    if (!stream->connect(kConnectTimeoutSeconds))
        foundation::logWarning("xmpp", "reconnect attempt could not start");
}

}  // namespace xmpp
