// The test accessors of the hub: its stream, its reply router and its modules.
#pragma once

#include "app/EIM_XMPP/XMPPManager.h"
#include "platform/xmpp/Reconnect.h"

#include <cstddef>
#include <memory>

class XMPPManagerTestApi {
public:
    static std::shared_ptr<xmpp::Stream> stream(XMPPManager& m) { return m.stream_; }
    static std::size_t pendingReplies(XMPPManager& m) { return m.router_.pendingCount(); }
    static std::shared_ptr<xmpp::Roster> rosterModule(XMPPManager& m) { return m.rosterModule_; }
    static std::shared_ptr<xmpp::Reconnect> reconnectModule(XMPPManager& m)
    {
        return m.reconnectModule_;
    }
};
