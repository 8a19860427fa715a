// The chat screens' delegate in the app: hands a chat's conversation copy back to the
// conversation list at the root of the chat's navigation stack. Main thread only.
#pragma once

#include "app/UI/chat/JTChatVC.h"

#include <memory>

class ShellChatDelegate : public JTChatDelegate {
public:
    explicit ShellChatDelegate(std::weak_ptr<JTChatVC> chat)
        : chat_(std::move(chat))
    {
    }
    void willUpdateChatSession(const std::shared_ptr<JTSessionInfo>& session) override;

private:
    std::weak_ptr<JTChatVC> chat_;
};
