// The "+" menu of the conversation list: a full-screen view over a blurred picture of the key
// window that offers starting a chat and, when the corp's switch allows it, a phone
// conference. It does nothing itself: a choice goes to the delegate, which hides the menu.
// The picture and the conference item are decided once, when the menu is made; the list keeps
// the menu and shows it again on every later press. Main thread only.
#pragma once

#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <string>

namespace ui {
class Button;
class GestureRecognizer;
class Image;
class ImageView;
}  // namespace ui

class JTSessionFunctionViewDelegate {
public:
    virtual ~JTSessionFunctionViewDelegate() = default;
    // The user chose "发起聊天".
    virtual void createSession() { }
    // The user chose "电话会议".
    virtual void teleconference() { }
};

class JTSessionFunctionView : public ui::View {
    struct Passkey {
        explicit Passkey() = default;
    };

public:
    // JPEG quality the screen picture is squeezed through before the blur (the blur hides the
    // loss) and the blur factor (a box of 9 pixels).
    static constexpr double kPictureQuality = 0.01;
    static constexpr double kPictureBlur = 0.08;

    // A menu the size of the screen, already holding the blurred picture of the key window
    // (none when there is no key window) and its items, not yet on screen. The delegate is
    // held weakly.
    [[nodiscard]] static std::shared_ptr<JTSessionFunctionView> createWithDelegate(
        std::weak_ptr<JTSessionFunctionViewDelegate> delegate);

    // Use createWithDelegate: the items' actions need the menu's own weak pointer.
    JTSessionFunctionView(Passkey, std::weak_ptr<JTSessionFunctionViewDelegate> delegate);
    ~JTSessionFunctionView() override;
    [[nodiscard]] std::string className() const override { return "JTSessionFunctionView"; }

    // Puts the menu on top of the key window and animates it open; nothing without a key
    // window.
    void show();
    // Animates it closed, then removes it from its superview (unless shown again meanwhile).
    void hide();

    // Item actions: record the analytics event, then tell the delegate when it still exists.
    // The menu stays open; the delegate hides it.
    void createSessionAction();
    void teleconferenceAction();
    // Every tap and pan on the content view: outside both items' frames the menu hides.
    void gestureAction(ui::GestureRecognizer& recognizer);

    // Parts, for the list and for tests ----
    [[nodiscard]] const std::shared_ptr<ui::ImageView>& backImageView() const
    {
        return backImageView_;
    }
    [[nodiscard]] const std::shared_ptr<ui::View>& contentView() const { return contentView_; }
    [[nodiscard]] const std::shared_ptr<ui::ImageView>& cancelImageView() const
    {
        return cancelImageView_;
    }
    [[nodiscard]] const std::shared_ptr<ui::Button>& createSessionBtn() const
    {
        return createSessionBtn_;
    }
    // Null when the corp's switch was off when the menu was made.
    [[nodiscard]] const std::shared_ptr<ui::Button>& teleconferenceBtn() const
    {
        return teleconferenceBtn_;
    }

    // The corp switch text turns the conference item on: longer than 10 characters and the
    // one at index 10 a digit 1–9 or one of Y, y, T, t.
    [[nodiscard]] static bool isTeleconferenceSwitchOn(const std::optional<std::string>& switches);
    // The key window's picture squeezed through JPEG and blurred; null without a key window
    // or when the picture cannot be coded.
    [[nodiscard]] static std::shared_ptr<ui::Image> blurredScreenPicture();

private:
    void build();
    [[nodiscard]] std::shared_ptr<ui::Button> makeItem(const std::string& title,
        const std::string& imageName, const ui::Color& titleColour, double y);
    [[nodiscard]] bool isInsideAnItem(ui::Point p) const;

    std::weak_ptr<JTSessionFunctionViewDelegate> delegate_;
    std::shared_ptr<ui::ImageView> backImageView_;
    std::shared_ptr<ui::View> contentView_;
    std::shared_ptr<ui::ImageView> cancelImageView_;
    std::shared_ptr<ui::Button> createSessionBtn_;
    std::shared_ptr<ui::Button> teleconferenceBtn_;
    // Counts showings and hidings, so that a hiding's late completion does not take away a
    // menu shown again since.
    unsigned transition_ = 0;
};
