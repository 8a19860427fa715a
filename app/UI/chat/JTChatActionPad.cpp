// The plus pad. Items sit in a fixed grid whose column gap spreads the four 67.5-point buttons
// over the screen's width; the seen flags are read once, when the pad is built, so a flag set
// by another pad shows only in pads made later. The pickers are made per tap.
#include "app/UI/chat/JTChatActionPad.h"

#include "app/Categories/ui/LayoutScale.h"
#include "app/UI/chat/JTChatToolbar.h"
#include "app/common/JTImagePickerController.h"
#include "platform/device/Analytics.h"
#include "platform/device/Camera.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace {

// Only the key's presence counts, never its value: a stored "NO" or false would also read as seen.
bool isSeen(const char* key)
{
    return !foundation::UserDefaults::standard()->objectForKey(key).isAbsent();
}

// Resetting a flag means removing its object, because isSeen takes any other stored value as seen
// too.
void markSeen(const char* key)
{
    foundation::UserDefaults::standard()->setObject(foundation::Value("YES"), key);
}

// Told to the default center without any payload. secretAction posts it on each tap, voiceAction
// and locationAction only while their flag is still unset.
void postTrackPointRemove()
{
    foundation::NotificationCenter::defaultCenter().post(kJMXTrackPointRemoveNtf);
}

// The pointer comes in by reference, so the reset clears the pad's own member and its getter
// returns null from then on. A mark that was never made, or is already dropped, is left at the
// null check, which lets callers skip testing for it.
void dropMark(std::shared_ptr<ui::ImageView>& mark)
{
    if (!mark)
        return;
    mark->removeFromSuperview();
    mark.reset();
}

// An item's title stands under its picture: the title edge insets shift the centred title as
// the phone platform does, rather than shrinking its frame.
class ActionPadItem : public ui::Button {
public:
    using ui::Button::Button;
    void layoutSubviews() override
    {
        // The base class lays out first so that the title frame set below has the last word.
        ui::Button::layoutSubviews();
        ui::Label& title = titleLabel();
        ui::Size t = ui::TextMeasurer::shared().measure(title.text(), title.font());
        // The inset must be allowed to make the height negative. For an item 67.5 high with a top
        // inset of 87.5, the area starts at 87.5 with height -20, so midY is 87.5 - 10 = 77.5,
        // which is 10 points below the picture's lower edge. Clamping the height to 0 would push
        // the title down to 87.5.
        ui::Rect area = bounds().inset(titleEdgeInsets);
        double midY = area.y() + area.height() / 2;
        title.setFrame(
            { area.x() + (area.width() - t.width) / 2, midY - t.height / 2, t.width, t.height });
    }
};

// Null when there is no key window as well as when that window has no root controller, so callers
// have to test the result.
std::shared_ptr<ui::ViewController> presenter()
{
    auto window = ui::Application::shared().keyWindow();
    return window ? window->rootViewController() : nullptr;
}

}  // namespace

JTChatActionPad::JTChatActionPad(const ui::Rect& frame)
    : ui::View(frame)
{
}

// Building is kept out of the constructor because build() and addItem() call shared_from_this(),
// which needs a shared_ptr that already owns the pad. A pad made through the public constructor
// alone has no scroll view and no items.
std::shared_ptr<JTChatActionPad> JTChatActionPad::create(const ui::Rect& frame,
    std::weak_ptr<JTChatActionPadDelegate> delegate, bool isShowJMX, std::int64_t sessionType)
{
    auto pad = std::make_shared<JTChatActionPad>(frame);
    pad->delegate_ = std::move(delegate);
    pad->openAppSettings = [] { foundation::logInfo("chat", "no settings page to open"); };
    pad->build(isShowJMX, sessionType);
    return pad;
}

// Four items leave five equal gaps, the outer margins included. On a screen 320 wide the gap is
// (320 - 270) / 5 = 10, so column 1 starts at 10 + 77.5 = 87.5. Any row other than 1 lands on the
// second row, and a screen narrower than 270 would give a negative gap and overlapping items.
ui::Rect JTChatActionPad::itemFrame(int row, int column)
{
    double gap = (ui::Screen::size().width - 4 * kItemSide) / 5;
    return { gap + column * (kItemSide + gap), row == 1 ? kRow1Top : kRow2Top, kItemSide,
        kItemSide };
}

// Needs actionScrollView_ to exist already, since the button goes into it and not into the pad
// itself. The frame comes from the grid, and the member function passed as the action runs on a
// touch lifted inside the button.
std::shared_ptr<ui::Button> JTChatActionPad::addItem(
    const char* title, const char* image, int row, int column, void (JTChatActionPad::*action)())
{
    auto b = std::make_shared<ActionPadItem>(itemFrame(row, column));
    b->setBackgroundImage(ui::Image::named(image));
    b->setTitle(title);
    b->setTitleColor(ui::Color { 0.6, 0.6, 0.6, 1 });
    b->titleLabel().setFont(ui::Font::system(10));
    b->titleEdgeInsets = { 87.5, 0, 0, 0 };  // the title stands under the picture
    // The pad owns the button and the button owns this closure, so a strong pointer here would
    // form a cycle and keep the pad alive for good.
    std::weak_ptr<JTChatActionPad> weak
        = std::static_pointer_cast<JTChatActionPad>(shared_from_this());
    b->addAction(
        [weak, action](ui::Control&) {
            if (auto self = weak.lock())
                ((*self).*action)();
        },
        ui::ControlEvent::TouchUpInside);
    actionScrollView_->addSubview(b);
    return b;
}

// The mark is a sibling of the button in the scroll view, not its child, so hiding or moving the
// button leaves the mark where it is. It is added after the button to lie on top of it. With dx 45
// its 22 points end at 67, just inside the 67.5-point item.
std::shared_ptr<ui::ImageView> JTChatActionPad::addMark(const ui::Rect& item, double dx)
{
    auto mark = std::make_shared<ui::ImageView>(ui::Image::named("jmx_new"));
    mark->setFrame({ item.x() + dx, item.y() + 3, 22, 9 });
    actionScrollView_->addSubview(mark);
    return mark;
}

void JTChatActionPad::build(bool isShowJMX, std::int64_t sessionType)
{
    setBackgroundColor(ui::Color::white());
    actionScrollView_ = std::make_shared<ui::ScrollView>(bounds());
    actionScrollView_->pagingEnabled = true;
    actionScrollView_->setDelegate(std::static_pointer_cast<ui::ScrollViewDelegate>(
        std::static_pointer_cast<JTChatActionPad>(shared_from_this())));
    addSubview(actionScrollView_);

    picBtn_ = addItem("图片", "msg_pic", 1, 0, &JTChatActionPad::picBtnAction);
    cameraBtn_ = addItem("拍照", "msg_camera", 1, 1, &JTChatActionPad::cameraBtnAction);
    teleConferenceBtn_
        = addItem("电话会议", "msg_telmeeting", 1, 2, &JTChatActionPad::teleConferenceAction);
    secretMsgBtn_ = addItem("鸡毛信", "msg_jmx", 1, 3, &JTChatActionPad::secretAction);
    if (!isSeen(kNewFeatureJMX))
        newJMXImageView_ = addMark(secretMsgBtn_->frame(), 45);

    // Session type 1 is a group. A group gets no voice item, so the location item moves from
    // column 2 to column 1 and the second row has no hole.
    const bool isGroup = sessionType == 1;
    if (!isGroup && isShowJMX) {
        voiceBtn_ = addItem("语音通话", "msg_tel", 2, 1, &JTChatActionPad::voiceAction);
        if (!isSeen(kNewFeatureVoiceCall))
            newVOIPImageView_ = addMark(voiceBtn_->frame(), 45);
    }
    if (isShowJMX) {
        historyBtn_ = addItem("云消息", "msg_cloud", 2, 0, &JTChatActionPad::historyAction);
        // Unlike the fixed 45 of the other marks, this offset follows the layout scale: at scale 1
        // it is 67.5 - 20 = 47.5, so the mark reaches 2 points beyond the item's right edge.
        if (!isSeen(kNewFeatureHistory))
            history_Msg_new
                = addMark(historyBtn_->frame(), kItemSide - 20 * layout::layoutScaleFactor());
        locationBtn_ = addItem(
            "位置", "msg_icon_location_nor", 2, isGroup ? 1 : 2, &JTChatActionPad::locationAction);
        if (!isSeen(kNewFeatureLocation))
            newLocImageView_ = addMark(locationBtn_->frame(), 45);
    } else {
        // These two items are hidden but still exist, so their getters return buttons, whereas the
        // history, voice and location getters return null in this case.
        for (auto* item : { &teleConferenceBtn_, &secretMsgBtn_ })
            (*item)->setHidden(true);
        // The mark needs hiding on its own, because it does not follow its button's hidden state.
        if (newJMXImageView_)
            newJMXImageView_->setHidden(true);
    }
}

// Items --------------------------------------------------------------------------------------

void JTChatActionPad::picBtnAction()
{
    auto root = presenter();
    if (!root)
        return;
    std::weak_ptr<JTChatActionPad> weak
        = std::static_pointer_cast<JTChatActionPad>(shared_from_this());
    auto picker = JTImagePickerController::create(
        kAlbumLimit, [weak](std::vector<std::shared_ptr<ui::Image>> pictures) {
            // The picker can still be open when the pad is gone, in which case the pictures are
            // dropped. The delegate is locked anew for each picture, so a chat that disappears
            // halfway through simply gets no more of them.
            auto self = weak.lock();
            if (!self)
                return;
            for (const auto& picture : pictures)
                if (auto d = self->delegate_.lock())
                    d->sendImage(picture, 1.0);
        });
    root->presentViewController(picker, true);
}

void JTChatActionPad::cameraBtnAction()
{
    auto camera = device::Camera::shared();
    // A refusal is tested before the hardware, so a user who has denied access sees the settings
    // alert even on a device without a camera.
    auto status = camera->authorizationStatus();
    if (status == device::AuthorizationStatus::Restricted
        || status == device::AuthorizationStatus::Denied) {
        auto alert = std::make_shared<ui::AlertView>(kDeniedTitle, kDeniedMessage,
            std::static_pointer_cast<ui::AlertViewDelegate>(
                std::static_pointer_cast<JTChatActionPad>(shared_from_this())),
            "确定", std::vector<std::string> { "马上设置" });
        alert->show();
        return;
    }
    if (!camera->isSourceTypeAvailable(device::ImagePickerSourceType::Camera)) {
        showNoCamera();
        return;
    }
    std::weak_ptr<JTChatActionPad> weak
        = std::static_pointer_cast<JTChatActionPad>(shared_from_this());
    // A status that is not yet decided also gets this far, so the picture is taken only once
    // access is granted. The pad is held weakly because the answer may come after it has gone.
    camera->whenAuthorized([weak] {
        if (auto self = weak.lock())
            self->takeCameraPicture();
    });
}

// Each failure is logged, but the user sees an alert only for the device's Unavailable error. The
// domain is compared along with the code, since the same number in another domain may mean
// something else.
void JTChatActionPad::takeCameraPicture()
{
    auto picture = device::Camera::shared()->takePicture();
    if (!picture) {
        foundation::logWarning(
            "chat", "no picture from the camera: " + picture.error().description());
        if (picture.error().domain == device::kDeviceErrorDomain
            && picture.error().code == static_cast<int>(device::DeviceError::Unavailable))
            showNoCamera();
        return;
    }
    // The shot is turned before it is handed over, and one that cannot be turned is not sent.
    auto upright = picture.value()->upright();
    if (!upright)
        return;
    if (auto d = delegate_.lock())
        d->sendImage(upright, 1.0);
}

// The alert gets an empty delegate, so closing it never reaches clickedButtonAtIndex.
void JTChatActionPad::showNoCamera()
{
    auto alert = std::make_shared<ui::AlertView>(kNoCameraTitle, kNoCameraMessage,
        std::weak_ptr<ui::AlertViewDelegate>(), "确定", std::vector<std::string> {});
    alert->show();
}

// The index alone decides, which works because the camera permission alert is the only one created
// here with the pad as its delegate. Another such alert would have to be told apart by the first
// parameter. Index 1 is the "马上设置" button.
void JTChatActionPad::clickedButtonAtIndex(ui::AlertView&, long index)
{
    if (index == 1 && openAppSettings)
        openAppSettings();
}

void JTChatActionPad::teleConferenceAction()
{
    device::Analytics::shared()->event("Start_Conference_ChatVC");
    if (auto d = delegate_.lock())
        d->startTeleConference();
}

void JTChatActionPad::secretAction()
{
    device::Analytics::shared()->event("Send_JMX");
    dropMark(newJMXImageView_);
    postTrackPointRemove();
    if (auto d = delegate_.lock())
        d->sendSecret(nullptr);
}

void JTChatActionPad::historyAction()
{
    device::Analytics::shared()->event("msg_showHistory");
    if (auto d = delegate_.lock())
        d->showHistory();
}

void JTChatActionPad::voiceAction()
{
    // The first-use work hangs on the stored flag, so once it is written later taps go straight to
    // the delegate and post no further notification.
    if (!isSeen(kNewFeatureVoiceCall)) {
        dropMark(newVOIPImageView_);
        markSeen(kNewFeatureVoiceCall);
        postTrackPointRemove();
    }
    if (auto d = delegate_.lock())
        d->startVoice();
}

void JTChatActionPad::locationAction()
{
    device::Analytics::shared()->event("send_location");
    if (!isSeen(kNewFeatureLocation)) {
        dropMark(newLocImageView_);
        markSeen(kNewFeatureLocation);
        postTrackPointRemove();
    }
    // The mark and flag are settled before this call, so they are up to date whatever the delegate
    // does, and even if it is already gone.
    if (auto d = delegate_.lock())
        d->sendLocation();
}
