// Attachment of an extension to a stream. The stream holds its delegates weakly and locks each
// one when an event runs on the delegate's queue; the relay is owned by the extension for the
// length of one attachment only, so dropping it is what cuts off events already in flight.
#include "platform/xmpp/Extension.h"

#include <cassert>
#include <utility>

namespace xmpp {

// Passes the stream's events on to the extension while both exist.
class Extension::Relay final : public StreamDelegate {
public:
    explicit Relay(std::weak_ptr<Extension> owner)
        : owner_(std::move(owner))
    {
    }

    // Overrides of StreamDelegate:
    void streamDidConnect(Stream& s) override
    {
        if (auto o = owner_.lock())
            o->streamDidConnect(s);
    }
    void streamConnectDidTimeout(Stream& s) override
    {
        if (auto o = owner_.lock())
            o->streamConnectDidTimeout(s);
    }
    void streamDidAuthenticate(Stream& s) override
    {
        if (auto o = owner_.lock())
            o->streamDidAuthenticate(s);
    }
    void streamDidNotAuthenticate(Stream& s, const XmlElement& failure) override
    {
        if (auto o = owner_.lock())
            o->streamDidNotAuthenticate(s, failure);
    }
    bool streamDidReceiveIQ(Stream& s, const XmlElement& iq) override
    {
        auto o = owner_.lock();
        return o && o->streamDidReceiveIQ(s, iq);
    }
    void streamDidReceiveMessage(Stream& s, const XmlElement& message) override
    {
        if (auto o = owner_.lock())
            o->streamDidReceiveMessage(s, message);
    }
    void streamDidReceivePresence(Stream& s, const XmlElement& presence) override
    {
        if (auto o = owner_.lock())
            o->streamDidReceivePresence(s, presence);
    }
    void streamDidReceiveError(Stream& s, const XmlElement& error) override
    {
        if (auto o = owner_.lock())
            o->streamDidReceiveError(s, error);
    }
    void streamDidSend(Stream& s, const XmlElement& element) override
    {
        if (auto o = owner_.lock())
            o->streamDidSend(s, element);
    }
    void streamDidFailToSend(
        Stream& s, const XmlElement& element, const foundation::Error& error) override
    {
        if (auto o = owner_.lock())
            o->streamDidFailToSend(s, element, error);
    }
    void streamDidDisconnect(Stream& s, const std::optional<foundation::Error>& error) override
    {
        if (auto o = owner_.lock())
            o->streamDidDisconnect(s, error);
    }

private:
    std::weak_ptr<Extension> owner_;
};

Extension::Extension(std::shared_ptr<foundation::DispatchQueue> queue, const char* label)
    : queue_(queue && queue->isSerial() ? std::move(queue)
                                        : foundation::DispatchQueue::createSerial(label))
{
}

Extension::~Extension()
{
    // The relay dies with us; this only keeps the stream's list from holding a dead entry.
    if (auto stream = stream_.lock())
        stream->removeDelegate(relay_.get());
}

void Extension::attach(const std::shared_ptr<Stream>& stream)
{
    assert(stream && "attach needs a stream");
    std::weak_ptr<Extension> self = weak_from_this();
    assert(!self.expired() && "extensions are made by their create() factories");
    std::lock_guard attachLock(attachMutex_);
    if (this->stream() == stream)
        return;
    detachLocked();
    willAttach(*stream);
    auto relay = std::make_shared<Relay>(std::move(self));
    {
        std::lock_guard lock(mutex_);
        stream_ = stream;
        relay_ = relay;
    }
    stream->addDelegate(relay, queue_, streamEvents());
}

void Extension::detach()
{
    std::lock_guard attachLock(attachMutex_);
    detachLocked();
}

void Extension::detachLocked()
{
    std::shared_ptr<Relay> relay;
    std::shared_ptr<Stream> stream;
    {
        std::lock_guard lock(mutex_);
        if (!relay_)
            return;
        relay = std::exchange(relay_, nullptr);
        stream = std::exchange(stream_, {}).lock();
    }
    if (stream)
        stream->removeDelegate(relay.get());
    // Tasks already queued hold the relay weakly: once it dies here they find nothing.
    relay.reset();
    didDetach();
}

std::shared_ptr<Stream> Extension::stream() const
{
    std::lock_guard lock(mutex_);
    return stream_.lock();
}

}  // namespace xmpp
