// The plumbing every stream extension shares: attached to one stream at a time (held weakly),
// a serial queue of its own on which it receives the stream's events, and a list of its own
// delegates. While attached, a relay stands in the stream's delegate list for the extension;
// detaching drops the relay, so events already queued for it are dropped with it. Extensions
// are held by std::shared_ptr (their create() factories); attach and detach take any thread.
#pragma once

#include "platform/foundation/DispatchQueue.h"
#include "platform/xmpp/MulticastDelegate.h"
#include "platform/xmpp/Stream.h"

#include <memory>
#include <mutex>

namespace xmpp {

// The stream events reach an extension through its StreamDelegate overrides, on queue(), and
// only while it is attached: an extension is never registered with a stream by hand.
class Extension : protected StreamDelegate, public std::enable_shared_from_this<Extension> {
public:
    ~Extension() override;
    Extension(const Extension&) = delete;
    Extension& operator=(const Extension&) = delete;

    // Attaches to `stream`, detaching from another stream first. Attaching to the stream it is
    // attached to already changes nothing.
    void attach(const std::shared_ptr<Stream>& stream);
    // Detaches. No event that has not begun on queue() reaches the extension afterwards, and
    // stream() answers null, so the extension sends nothing more. Harmless when detached.
    void detach();

    // The attached stream; null when detached or when the stream is gone.
    [[nodiscard]] std::shared_ptr<Stream> stream() const;
    [[nodiscard]] bool isAttached() const { return stream() != nullptr; }
    // The serial queue the extension receives events and does its work on.
    [[nodiscard]] const std::shared_ptr<foundation::DispatchQueue>& queue() const { return queue_; }

protected:
    // Works on `queue` when it is serial (order matters to every extension), otherwise on a
    // new serial queue named `label`.
    Extension(std::shared_ptr<foundation::DispatchQueue> queue, const char* label);

    // Hooks on the caller's thread of attach() and detach(), which run one at a time. They
    // must not call attach() or detach(). willAttach runs before the first event can arrive;
    // didDetach after the last new event was cut off.
    virtual void willAttach(Stream&) { }
    virtual void didDetach() { }
    // The StreamEvents groups the extension takes, asked once at attach(); an extension that
    // handles no messages or send reports leaves them out so they do not wake its queue.
    [[nodiscard]] virtual unsigned streamEvents() const { return StreamEvents::kAll; }

    // This extension as its own type, for callbacks that keep it alive or watch it.
    template <class Self> [[nodiscard]] std::shared_ptr<Self> shared()
    {
        return std::static_pointer_cast<Self>(shared_from_this());
    }

private:
    class Relay;
    void detachLocked();

    std::shared_ptr<foundation::DispatchQueue> queue_;
    std::mutex attachMutex_;  // held through attach() and detach(), hooks included
    mutable std::mutex mutex_;  // guards stream_ and relay_
    std::weak_ptr<Stream> stream_;
    std::shared_ptr<Relay> relay_;
};

// An extension that reports to delegates of its own, each on the queue it registered with.
// Delegates are held weakly; one that is gone is skipped.
template <class Delegate> class ExtensionWithDelegates : public Extension {
public:
    void addDelegate(
        const std::shared_ptr<Delegate>& delegate, std::shared_ptr<foundation::DispatchQueue> queue)
    {
        delegates_.add(delegate, std::move(queue));
    }
    void removeDelegate(const Delegate* delegate) { delegates_.remove(delegate); }

protected:
    using Extension::Extension;
    [[nodiscard]] const MulticastDelegate<Delegate>& delegates() const { return delegates_; }

private:
    MulticastDelegate<Delegate> delegates_;
};

}  // namespace xmpp
