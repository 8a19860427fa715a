// The "+" menu: building over the key window's picture, showing and hiding. Main thread only.
#include "app/UI/conversations/JTSessionFunctionView.h"

#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"

#include <utility>

std::shared_ptr<JTSessionFunctionView> JTSessionFunctionView::createWithDelegate(
    std::weak_ptr<JTSessionFunctionViewDelegate> delegate)
{
    return std::make_shared<JTSessionFunctionView>(std::move(delegate));
}

JTSessionFunctionView::JTSessionFunctionView(std::weak_ptr<JTSessionFunctionViewDelegate> delegate)
    : ui::View(ui::Screen::bounds())
    , delegate_(std::move(delegate))
{
}

JTSessionFunctionView::~JTSessionFunctionView() = default;

void JTSessionFunctionView::show() { }

void JTSessionFunctionView::hide()
{
    removeFromSuperview();
}

void JTSessionFunctionView::createSessionAction()
{
    if (auto delegate = delegate_.lock())
        delegate->createSession();
}

void JTSessionFunctionView::teleconferenceAction()
{
    if (auto delegate = delegate_.lock())
        delegate->teleconference();
}

void JTSessionFunctionView::gestureAction(ui::GestureRecognizer& recognizer)
{
    (void)recognizer;
}

bool JTSessionFunctionView::isTeleconferenceSwitchOn(const std::optional<std::string>& switches)
{
    (void)switches;
    return false;
}
