/*
 * Puts an emotion keyboard into the window while the button has focus and takes it out when focus
 * goes. The keyboard is built once, and its key presses and send requests are passed on to the
 * button's own callback and delegate.
 */
#include "app/common/FaceButton.h"

#include "platform/ui/Window.h"

FaceButton::FaceButton(const ui::Rect& frame)
    : ui::Button(frame)
{
}

FaceButton::~FaceButton()
{
    // The keyboard may still stand in the window; it must not outlive its button there.
    if (inputView_)
        inputView_->removeFromSuperview();
}

std::shared_ptr<FaceView> FaceButton::inputView()
{
    if (inputView_)
        return inputView_;
    inputView_ = FaceView::create({ 0, 0, 320, kKeyboardHeight }, isMessage);
    inputView_->inputTextView = inputTextView;
    // shared_from_this needs a button that a shared_ptr already owns.
    inputView_->delegate = std::static_pointer_cast<FaceViewDelegate>(
        std::static_pointer_cast<FaceButton>(shared_from_this()));
    // A strong capture would make a cycle: button, keyboard, callback, button.
    std::weak_ptr<ui::View> weakSelf = weak_from_this();
    inputView_->faceClick = [weakSelf](ui::Button& button) {
        auto self = std::static_pointer_cast<FaceButton>(weakSelf.lock());
        if (self && self->faceClick)
            self->faceClick(button);
    };
    return inputView_;
}

void FaceButton::didBecomeFirstResponder()
{
    ui::Window* window = this->window();
    if (!window)
        return;
    auto keyboard = inputView();
    // Set again on each showing, as the keyboard outlives a change of input.
    keyboard->inputTextView = inputTextView;
    ui::Rect bounds = window->bounds();
    keyboard->setFrame({ 0, bounds.size.height - kKeyboardHeight, 320, kKeyboardHeight });
    window->addSubview(keyboard);
}

void FaceButton::didResignFirstResponder()
{
    if (inputView_)
        inputView_->removeFromSuperview();
}

void FaceButton::sendFaceButtClick(const std::shared_ptr<FaceTextInput>& input)
{
    if (auto d = delegate.lock())
        d->sendFace(input);
}
