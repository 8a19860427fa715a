// What stands between the chat screen and the urgent-letter views it opens: the composer's and
// the introduction's delegate, which hands their letters to the sender and closes the composer
// through the chat. Held by the view it serves; the chat is held weakly. Main thread only.
#pragma once

#include "app/UI/urgent/JTChatJMXIntroduction.h"
#include "app/UI/urgent/JTChatJMXView.h"
#include "app/UI/urgent/JTJMXSender.h"

#include <memory>
#include <string>

class JTChatVC;
class JTSessionInfo;

class JTChatJMXHost : public JTChatJMXViewDelegate, public JTChatJMXIntroductionDelegate {
public:
    JTChatJMXHost(std::shared_ptr<JTSessionInfo> session, JTJMXSender::Host host,
        std::function<void()> closeComposer);

    // The chat's entry: the introduction (full window) or the composer, each holding its host.
    [[nodiscard]] static std::shared_ptr<ui::View> entry(bool introduction,
        const std::shared_ptr<JTSessionInfo>& session, std::weak_ptr<JTChatVC> chat);

    [[nodiscard]] const std::shared_ptr<JTJMXSender>& sender() const { return sender_; }

    // Overrides of JTChatJMXViewDelegate:
    void sendJMXMessage(const foundation::Dictionary& content, const std::string& type) override;
    void JMXClosed() override;
    // Overrides of JTChatJMXIntroductionDelegate:
    void sendJMXText(const foundation::Dictionary& content, const std::string& type) override;

private:
    std::shared_ptr<JTJMXSender> sender_;
    std::function<void()> closeComposer_;
};
