// A barrier on the signed-in user's own IM stream, the app library's counterpart of
// RawXmppClient::roundTrip: a ping sent through the library, whose answer the stand-in writes
// after everything it queued for that stream before, and which the library handles after every
// stanza that came before it. For tests whose counts rise with what reaches the user: wait for
// at least n, take this round trip, settle the queues, then expect exactly n.
#pragma once

#include "app/EIM_XMPP/XMPPManager.h"

#include "platform/foundation/RunLoop.h"
#include "platform/xmpp/Namespaces.h"
#include "platform/xmpp/XmlElement.h"

#include <memory>
#include <optional>
#include <string>

namespace testsupport {

// True once the answer came back to the library. Then whatever the stand-in sent the user before
// has been read and handed on, and whatever the user sent before is in the stand-in's log. Work
// the library or the app queued elsewhere (a store write, a main-queue hop) may still run: settle
// it with the clock. False when the user has no authenticated stream or no answer came within
// `realSeconds` of real time. Fires no timers.
[[nodiscard]] inline bool imRoundTrip(double realSeconds = 20)
{
    static int counter = 0;
    auto hub = XMPPManager::defaultManager();
    if (!hub || !hub->isLogined())
        return false;
    xmpp::XmlElement iq { "iq" };
    iq.setAttribute("type", "get");
    iq.setAttribute("id", "test-barrier-" + std::to_string(++counter));
    iq.addChild(xmpp::XmlElement { "ping", xmpp::ns::kPing });
    // Shared: an answer that comes after the wait gave up writes into it harmlessly.
    auto answered = std::make_shared<std::optional<bool>>();
    hub->sendIQ(
        std::move(iq), [answered](const xmpp::XmlElement* reply) { *answered = reply != nullptr; });
    const bool came = foundation::RunLoop::main().runUntil(
        [answered] { return answered->has_value(); }, realSeconds);
    return came && answered->value_or(false);
}

}  // namespace testsupport
