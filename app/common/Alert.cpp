// Toast and loading box. The process-wide state lives here, touched only on the main thread.
// Each toast's timer holds weak references to the overlay and box it made and removes them only
// when they are still the current ones, so a newer toast or loading box survives it.
#include "app/common/Alert.h"

#include "platform/foundation/Clock.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Text.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct State {
    std::shared_ptr<ui::View> overlay;
    std::shared_ptr<ui::View> box;
    std::shared_ptr<ui::Label> label;
    std::shared_ptr<ui::ImageView> animation;
    bool showing = false;
};

State& state()
{
    static State s;
    return s;
}

const char* kFontName = "SourceHanSansCN-Normal";

void makeOverlay(const std::shared_ptr<ui::View>& container)
{
    auto& s = state();
    if (!s.overlay) {
        s.overlay = std::make_shared<ui::View>(container ? container->bounds() : ui::Rect {});
        s.overlay->setBackgroundColor(ui::Color::black().withAlpha(0.2));
        s.overlay->setUserInteractionEnabled(true);
    }
    s.showing = true;
    if (container)
        container->addSubview(s.overlay);
}

ui::Size measure(const std::string& text, double fontSize)
{
    ui::Font font = ui::Font::named(kFontName, fontSize);
    ui::AttributedString attributed(text, font, ui::Color::white());
    ui::TextLayoutOptions o;
    o.maxSize = { ui::Screen::size().width / 2, ui::kUnlimited };
    return ui::TextMeasurer::shared().measure(attributed, font, o);
}

std::shared_ptr<ui::Label> makeLabel(
    const ui::Rect& frame, const std::string& text, double fontSize)
{
    auto label = std::make_shared<ui::Label>(frame);
    label->setNumberOfLines(0);
    label->setText(text);
    label->setTextColor(ui::Color::white());
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setFont(ui::Font::named(kFontName, fontSize));
    return label;
}

}  // namespace

void Alert::showPopInfoWithTimeout(const std::shared_ptr<ui::View>& container,
    const std::string& message, std::function<void()> callback)
{
    dismissLoadingView();
    if (container)
        container->endEditing(true);
    makeOverlay(container);
    auto& s = state();

    ui::Size size = measure(message, 16);
    double w = size.width, h = size.height;
    ui::Size screen = ui::Screen::size();
    s.box = std::make_shared<ui::View>(ui::Rect {
        (screen.width - (w + 40)) / 2, (screen.height - (h + 40)) / 2 - 40, w + 40, h + 40 });
    s.box->setBackgroundColor(ui::Color::black().withAlpha(0.8));
    s.box->setCornerRadius(5);
    s.overlay->addSubview(s.box);
    s.label = makeLabel({ 20, 20, w, h }, message, 16);
    s.box->addSubview(s.label);

    std::weak_ptr<ui::View> ownOverlay = s.overlay;
    std::weak_ptr<ui::View> ownBox = s.box;
    foundation::Clock::shared()->after(1.0, [ownOverlay, ownBox, callback] {
        auto& st = state();
        auto overlay = ownOverlay.lock();
        auto box = ownBox.lock();
        // Only this toast's own views: a newer toast or loading box has replaced the state.
        if (box && st.box == box) {
            box->removeFromSuperview();
            st.box.reset();
            st.label.reset();
        }
        if (overlay && st.overlay == overlay) {
            overlay->removeFromSuperview();
            st.overlay.reset();
            st.showing = false;
        }
        if (callback)
            callback();
    });
}

void Alert::showLoadingView(const std::shared_ptr<ui::View>& container, const std::string& text)
{
    dismissLoadingView();
    if (container)
        container->endEditing(true);
    auto& s = state();
    makeOverlay(container);

    ui::Size size = measure(text, 12);
    double w = size.width, h = size.height;
    // At least 92 wide, and always 10 each side of the text: a text 72 to 92 wide in a box of
    // 92 would be cut by its own label.
    double boxWidth = std::max(92.0, w + 20);
    ui::Size screen = ui::Screen::size();
    s.box = std::make_shared<ui::View>(ui::Rect {
        (screen.width - boxWidth) / 2, (screen.height - (h + 72)) / 2 - 40, boxWidth, h + 72 });
    s.box->setBackgroundColor(ui::Color::black().withAlpha(0.5));
    s.box->setCornerRadius(5);
    s.overlay->addSubview(s.box);

    std::vector<std::shared_ptr<ui::Image>> frames;
    for (int i = 0; i < 50; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "public_loading_%05d", i);
        // A missing frame leaves a gap rather than a placeholder in the spinner.
        if (auto img = ui::Image::namedIfExists(name))
            frames.push_back(img);
    }
    s.animation = std::make_shared<ui::ImageView>(ui::Rect { (boxWidth - 72) / 2, 0, 72, 72 });
    s.animation->setAnimationImages(std::move(frames));
    s.animation->animationDuration = 2.5;
    s.animation->animationRepeatCount = 0;
    s.animation->startAnimating();
    s.box->addSubview(s.animation);

    s.label = makeLabel({ 10, 62, boxWidth - 20, h }, text, 12);
    s.box->addSubview(s.label);
}

void Alert::showLoadingView(const std::shared_ptr<ui::View>& container)
{
    // No string table entry for "Loading": the key itself is shown.
    showLoadingView(container, "Loading");
}

void Alert::dismissLoadingView()
{
    auto& s = state();
    if (s.animation) {
        s.animation->removeFromSuperview();
        s.animation.reset();
    }
    if (s.box) {
        s.box->removeFromSuperview();
        s.box.reset();
    }
    s.label.reset();
    if (s.overlay) {
        s.overlay->removeFromSuperview();
        s.overlay.reset();
    }
    s.showing = false;
}

bool Alert::isAlertViewShowing()
{
    return state().showing;
}
std::shared_ptr<ui::View> Alert::overlayView()
{
    return state().overlay;
}
std::shared_ptr<ui::View> Alert::boxView()
{
    return state().box;
}
std::shared_ptr<ui::Label> Alert::labelView()
{
    return state().label;
}
std::shared_ptr<ui::ImageView> Alert::animationView()
{
    return state().animation;
}
