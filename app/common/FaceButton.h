// A button that swaps the keyboard for the emotion keyboard: while it is first responder its
// FaceView stands at the bottom of the window in the keyboard's place, editing inputTextView.
// Main thread only.
#pragma once

#include "app/common/FaceView.h"
#include "platform/ui/Button.h"

#include <functional>
#include <memory>
#include <string>

class FaceButtonDelegate {
public:
    virtual ~FaceButtonDelegate() = default;
    virtual void sendFace(const std::shared_ptr<FaceTextInput>& input) { }
};

class FaceButton : public ui::Button, public FaceViewDelegate {
public:
    static constexpr double kKeyboardHeight = 195;

    explicit FaceButton(const ui::Rect& frame = {});
    ~FaceButton() override;

    [[nodiscard]] std::string className() const override { return "FaceButton"; }

    bool isMessage = false;
    std::shared_ptr<FaceTextInput> inputTextView;
    std::function<void(ui::Button&)> faceClick;
    std::weak_ptr<FaceButtonDelegate> delegate;

    // The keyboard, made on first use with this button's settings; the same one afterwards.
    [[nodiscard]] std::shared_ptr<FaceView> inputView();

    // Overrides of Responder:
    [[nodiscard]] bool canBecomeFirstResponder() const override { return true; }
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;

    // Overrides of FaceViewDelegate:
    void sendFaceButtClick(const std::shared_ptr<FaceTextInput>& input) override;

private:
    std::shared_ptr<FaceView> inputView_;
};
