// The one-time introduction of urgent letters: a dimmed full-window view with a card that
// explains the three-minute SMS fallback and a "知道了" button, which replaces the card with the
// composer. As the composer's delegate it removes itself before it hands a letter on or when
// the composer closes. Main thread only.
#pragma once

#include "app/UI/urgent/JTChatJMXView.h"

#include "platform/foundation/Value.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>

namespace ui {
class Button;
class ImageView;
class Label;
}  // namespace ui

class JTChatJMXIntroductionDelegate {
public:
    virtual ~JTChatJMXIntroductionDelegate() = default;
    // A letter written in the composer that the introduction opened.
    virtual void sendJMXText(const foundation::Dictionary& content, const std::string& type) = 0;
};

class JTChatJMXIntroduction : public ui::View, public JTChatJMXViewDelegate {
public:
    static constexpr const char* kText = "三分钟消息未达，自动转为短信发送。通知到位，一个不少!";

    [[nodiscard]] static std::shared_ptr<JTChatJMXIntroduction> create(
        const ui::Rect& frame, std::weak_ptr<JTChatJMXIntroductionDelegate> delegate);
    JTChatJMXIntroduction(
        const ui::Rect& frame, std::weak_ptr<JTChatJMXIntroductionDelegate> delegate);
    [[nodiscard]] std::string className() const override { return "JTChatJMXIntroduction"; }

    // Held for as long as the introduction lives (the delegate is held weakly).
    void keep(std::shared_ptr<void> owner) { kept_ = std::move(owner); }

    // "知道了".
    void knowBtn();

    [[nodiscard]] const std::shared_ptr<ui::View>& introductionView() const { return card_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& knowButton() const { return knowBtn_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& introductionLabel() const { return label_; }
    // The composer "知道了" opened; null before.
    [[nodiscard]] const std::shared_ptr<JTChatJMXView>& composer() const { return composer_; }

    // Overrides of JTChatJMXViewDelegate:
    void sendJMXMessage(const foundation::Dictionary& content, const std::string& type) override;
    void JMXClosed() override;

private:
    void build();

    std::weak_ptr<JTChatJMXIntroductionDelegate> delegate_;
    std::shared_ptr<void> kept_;
    std::shared_ptr<ui::View> card_;
    std::shared_ptr<ui::View> header_;
    std::shared_ptr<ui::ImageView> logo_;
    std::shared_ptr<ui::Label> label_;
    std::shared_ptr<ui::Button> knowBtn_;
    std::shared_ptr<ui::Label> knowLabel_;
    std::shared_ptr<JTChatJMXView> composer_;
};
