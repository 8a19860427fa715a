// The "+" menu: built once over a blurred picture of the key window (read with the corp switch
// at building only), shown with a spring-like opening and hidden with a short closing, then
// taken off the window and kept by the list for its next showing. Main thread only.
#include "app/UI/conversations/JTSessionFunctionView.h"

#include "app/Categories/ui/LayoutScale.h"
#include "app/account/JTProfile.h"
#include "platform/device/Analytics.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/TextUnits.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageBlur.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowSnapshot.h"

#include <numbers>
#include <utility>

namespace {

constexpr const char* kLogTag = "FunctionMenu";

// Design lengths at 667 points, scaled by layoutScaleFactor.
constexpr float kItemSide = 80;
constexpr float kItemGap = 155;  // from the chat item's top to the conference item's top
constexpr float kTitleFontSize = 11;
constexpr float kTitleTop = 100;  // the title sits under the picture
// The close mark is not scaled.
constexpr double kMarkRightInset = 32;
constexpr double kMarkTop = 36;
constexpr double kMarkSide = 13.5;

// Items start their opening from 0.4 of the scale they have.
constexpr double kOpeningShrink = 0.4;
constexpr double kClosingShrink = 0.001;
constexpr double kOpeningSeconds = 0.6;
constexpr double kClosingSeconds = 0.2;

const ui::AffineTransform kMarkClosed = ui::AffineTransform::rotation(std::numbers::pi);

// An item: its picture fills the button and the title hangs below it, pushed there by a top
// title inset larger than the button. The toolkit insets the title's own frame, which leaves
// it no height at all; the title keeps its size about the centre the insets give instead.
class FunctionItemButton : public ui::Button {
public:
    using ui::Button::Button;

    void layoutSubviews() override
    {
        ui::Button::layoutSubviews();
        ui::Label& title = titleLabel();
        const ui::Point centre = title.frame().center();
        const ui::Size size = title.sizeThatFits({ 0, 0 });
        title.setFrame(
            { centre.x - size.width / 2, centre.y - size.height / 2, size.width, size.height });
    }
};

ui::AffineTransform shrunk(const ui::AffineTransform& t, double factor)
{
    return ui::AffineTransform::scale(factor, factor).concat(t);
}

}  // namespace

// Building ----

std::shared_ptr<JTSessionFunctionView> JTSessionFunctionView::createWithDelegate(
    std::weak_ptr<JTSessionFunctionViewDelegate> delegate)
{
    auto menu = std::make_shared<JTSessionFunctionView>(Passkey {}, std::move(delegate));
    menu->build();
    return menu;
}

JTSessionFunctionView::JTSessionFunctionView(
    Passkey, std::weak_ptr<JTSessionFunctionViewDelegate> delegate)
    : ui::View(ui::Screen::bounds())
    , delegate_(std::move(delegate))
{
}

JTSessionFunctionView::~JTSessionFunctionView() = default;

void JTSessionFunctionView::build()
{
    const ui::Rect whole = bounds();

    backImageView_ = std::make_shared<ui::ImageView>(whole);
    backImageView_->setImage(blurredScreenPicture());
    addSubview(backImageView_);

    contentView_ = std::make_shared<ui::View>(whole);
    addSubview(contentView_);

    cancelImageView_ = std::make_shared<ui::ImageView>(
        ui::Rect { whole.width() - kMarkRightInset, kMarkTop, kMarkSide, kMarkSide });
    cancelImageView_->setImage(ui::Image::named("msg_add_cancel"));
    cancelImageView_->setTransform(kMarkClosed);
    contentView_->addSubview(cancelImageView_);

    const double side = layout::scaled(kItemSide);
    const double chatY = (whole.height() - side) / 2.5;
    JTSkinColor cor18 = JTProfile::shareInstance()->getSkinColorWithType("cor18");
    createSessionBtn_ = makeItem("发起聊天", "icon_发起聊天",
        ui::Color { cor18.red, cor18.green, cor18.blue, cor18.alpha }, chatY);
    std::weak_ptr<JTSessionFunctionView> weakSelf
        = std::static_pointer_cast<JTSessionFunctionView>(shared_from_this());
    createSessionBtn_->addTarget(
        weakSelf, [this](ui::Control&) { createSessionAction(); }, ui::ControlEvent::TouchUpInside);

    if (isTeleconferenceSwitchOn(JTProfile::shareInstance()->getcorpSwitches())) {
        teleconferenceBtn_ = makeItem("电话会议", "msg_telmeet", ui::Color::rgb(255, 122, 115),
            chatY + layout::scaled(kItemGap));
        teleconferenceBtn_->addTarget(
            weakSelf, [this](ui::Control&) { teleconferenceAction(); },
            ui::ControlEvent::TouchUpInside);
    }

    auto onGesture = [weakSelf](ui::GestureRecognizer& recognizer) {
        if (auto self = weakSelf.lock())
            self->gestureAction(recognizer);
    };
    contentView_->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(onGesture));
    contentView_->addGestureRecognizer(std::make_shared<ui::PanGestureRecognizer>(onGesture));
}

std::shared_ptr<ui::Button> JTSessionFunctionView::makeItem(
    const std::string& title, const std::string& imageName, const ui::Color& titleColour, double y)
{
    const double side = layout::scaled(kItemSide);
    auto item = std::make_shared<FunctionItemButton>(
        ui::Rect { (bounds().width() - side) / 2, y, side, side });
    item->setBackgroundImage(ui::Image::named(imageName));
    item->setTitle(title);
    item->setTitleColor(titleColour);
    item->titleLabel().setFont(ui::Font::system(layout::scaled(kTitleFontSize)));
    item->titleEdgeInsets = { layout::scaled(kTitleTop), 0, 0, 0 };
    item->setTransform(ui::AffineTransform::scale(kOpeningShrink, kOpeningShrink));
    contentView_->addSubview(item);
    return item;
}

bool JTSessionFunctionView::isTeleconferenceSwitchOn(const std::optional<std::string>& switches)
{
    // Flags are read by character (UTF-16 unit), as the server counts them.
    constexpr std::size_t kConferenceFlag = 10;
    if (!switches)
        return false;
    const std::u16string flags = foundation::utf8ToUtf16(*switches);
    if (flags.size() <= kConferenceFlag)
        return false;
    const char16_t flag = flags[kConferenceFlag];
    return (flag >= u'1' && flag <= u'9') || flag == u'Y' || flag == u'y' || flag == u'T'
        || flag == u't';
}

std::shared_ptr<ui::Image> JTSessionFunctionView::blurredScreenPicture()
{
    auto window = ui::Application::shared().keyWindow();
    if (!window) {
        foundation::logWarning(kLogTag, "no key window to take a picture of");
        return nullptr;
    }
    auto picture = ui::snapshotWindow(*window, ui::Screen::size());
    auto jpeg = picture->encodeJPEG(kPictureQuality);
    auto squeezed = jpeg ? ui::Image::decode(*jpeg) : nullptr;
    if (!squeezed) {
        foundation::logWarning(kLogTag, "the screen picture could not be coded as JPEG");
        return nullptr;
    }
    return ui::boxBlur(*squeezed, kPictureBlur);
}

// Showing and hiding ----

void JTSessionFunctionView::show()
{
    auto window = ui::Application::shared().keyWindow();
    if (!window) {
        foundation::logWarning(kLogTag, "no key window to show the menu on");
        return;
    }
    ++transition_;
    window->addSubview(shared_from_this());
    for (const auto& item : { createSessionBtn_, teleconferenceBtn_ })
        if (item)
            item->setTransform(shrunk(item->transform(), kOpeningShrink));
    // The toolkit applies the end state at once; the renderer draws the way there.
    ui::View::animate(kOpeningSeconds, [this] {
        backImageView_->setAlpha(1);
        contentView_->setBackgroundColor(ui::Color::white(1.0, 0.5));
        cancelImageView_->setTransform(ui::AffineTransform::identity());
        for (const auto& item : { createSessionBtn_, teleconferenceBtn_ })
            if (item)
                item->setTransform(ui::AffineTransform::identity());
    });
}

void JTSessionFunctionView::hide()
{
    const unsigned hiding = ++transition_;
    ui::View::animate(
        kClosingSeconds,
        [this] {
            backImageView_->setAlpha(0);
            contentView_->setBackgroundColor(ui::Color::clear());
            cancelImageView_->setTransform(kMarkClosed);
            for (const auto& item : { createSessionBtn_, teleconferenceBtn_ })
                if (item)
                    item->setTransform(shrunk(item->transform(), kClosingShrink));
        },
        [weakSelf = weak_from_this(), hiding](bool) {
            auto self = std::static_pointer_cast<JTSessionFunctionView>(weakSelf.lock());
            if (self && self->transition_ == hiding)
                self->removeFromSuperview();
        });
}

// Actions ----

void JTSessionFunctionView::createSessionAction()
{
    device::Analytics::shared()->event("Creat_Session");
    if (auto delegate = delegate_.lock())
        delegate->createSession();
}

void JTSessionFunctionView::teleconferenceAction()
{
    device::Analytics::shared()->event("Creat_TeleConference");
    if (auto delegate = delegate_.lock())
        delegate->teleconference();
}

void JTSessionFunctionView::gestureAction(ui::GestureRecognizer& recognizer)
{
    if (!isInsideAnItem(recognizer.locationInView(contentView_.get())))
        hide();
}

bool JTSessionFunctionView::isInsideAnItem(ui::Point p) const
{
    for (const auto& item : { createSessionBtn_, teleconferenceBtn_ })
        if (item && item->frame().contains(p))
            return true;
    return false;
}
