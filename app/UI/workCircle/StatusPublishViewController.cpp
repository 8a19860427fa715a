// The composer. The text rule runs after every change, pad included: more than 2000 UTF-16
// units are cut back to 2000 with the toast, except while the Chinese keyboard still composes
// (its marked text is not text yet). "完成" is enabled by text or pictures, and never while a
// publish runs; the pad's send key obeys it. Slots are laid out anew from the picture list
// after every change. Blocks hold the screen weakly.
#include "app/UI/workCircle/StatusPublishViewController.h"

#include "app/Categories/NSUtilEmotion.h"
#include "app/UI/workCircle/WorkCircleUiSupport.h"
#include "app/UI/workCircle/logic/FindingInterface.h"
#include "app/common/Alert.h"
#include "app/common/JTImagePickerController.h"
#include "app/storage/NetworkState.h"
#include "platform/device/Camera.h"
#include "platform/device/PhotoLibrary.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/TextUnits.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <regex>

namespace {

constexpr double kSlotSide = 65;
constexpr double kPadHeight = 200;
constexpr double kToolbarHeight = 44;
const ui::Color kEnabledTitle = ui::Color::rgb(139, 178, 247);
const ui::Color kDisabledTitle = ui::Color::rgb(185, 193, 201);
constexpr const char* kCameraRefused
    = "请到\"设置->隐私->相机\"功能中，找到应用程序\"Orbalt\"开启权限";
constexpr const char* kAlbumRefused
    = "请到\"设置->隐私->照片\"功能中，找到应用程序\"Orbalt\"开启权限";

// Four slots to a row with a step of 75, which is the 65-point side plus a 10-point gap. Slot 5
// falls in column 1 of row 1: x = 15 + 75 = 90, y = 10 + 75 = 85.
ui::Rect slotFrame(std::size_t k)  // k from 0
{
    return { 15 + 75 * static_cast<double>(k % 4), 10 + 75 * static_cast<double>(k / 4), kSlotSide,
        kSlotSide };
}

// The first `units` UTF-16 units of `text`, one less when that would split a pair.
std::string firstUnits(const std::string& text, std::size_t units)
{
    // Looks at the last unit that would be kept. If it is a high surrogate, its partner lies just
    // past the cut and half a character would remain, so a limit of 2000 then yields 1999 units.
    // The caller makes sure that the text is longer than `units`.
    if (units > 0) {
        const char16_t last = foundation::characterAtIndex(text, units - 1);
        if (last >= 0xD800 && last <= 0xDBFF)
            --units;
    }
    return foundation::substringToIndex(text, units);
}

// Two 64-bit numbers give 32 hex digits, and with ".jpg" and the closing zero that takes 37 of the
// 64 bytes. The generator is seeded once and kept between calls without a lock, so calls must not
// overlap on different threads.
std::string newFileName()
{
    static std::mt19937_64 random { std::random_device {}() };
    char name[64];
    std::snprintf(name, sizeof name, "%016llx%016llx.jpg",
        static_cast<unsigned long long>(random()), static_cast<unsigned long long>(random()));
    return name;
}

void showToastOnKeyWindow(const std::string& text)
{
    if (auto window = ui::Application::shared().keyWindow())
        Alert::showPopInfoWithTimeout(window, text);
}

void showAlert(const std::string& title, const std::string& message,
    std::weak_ptr<ui::AlertViewDelegate> delegate)
{
    auto alert = std::make_shared<ui::AlertView>(
        title, message, std::move(delegate), "确定", std::vector<std::string> {});
    alert->show();
}

}  // namespace

std::shared_ptr<StatusPublishViewController> StatusPublishViewController::create()
{
    return std::make_shared<StatusPublishViewController>();
}

// The address list is a shared object from the start because the picture browser later works on
// the same list. The emoticon codes are read once here and serve the backspace rule in
// shouldChangeText().
StatusPublishViewController::StatusPublishViewController()
    : imagePaths_(std::make_shared<std::vector<std::string>>())
{
    // The text area starts under the bar, not behind it.
    edgesForExtendedLayout = ui::RectEdge::None;
    for (const auto& code : NSUtil::loadEmotionArray().array())
        expressionArray_.push_back(code.string());
}

StatusPublishViewController::~StatusPublishViewController()
{
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

// Works only once a shared_ptr owns the screen, so it must not be called from the constructor.
std::weak_ptr<StatusPublishViewController> StatusPublishViewController::weakSelf()
{
    return std::static_pointer_cast<StatusPublishViewController>(shared_from_this());
}

std::filesystem::path StatusPublishViewController::pictureFolder()
{
    std::string uid = workcircle::currentUid();
    // Each user gets a folder of their own. Without a uid the name "_" stands in, since an empty
    // component would put the pictures straight into the common "img" folder.
    return foundation::AppHome::caches() / "file" / "img" / (uid.empty() ? "_" : uid);
}

// Clears the folders of all users, not just the current one, along with pictures that an open
// composer may still refer to. Errors, such as a missing folder, are dropped through `ec`.
void StatusPublishViewController::removeWaitingPictures()
{
    std::error_code ec;
    std::filesystem::remove_all(foundation::AppHome::caches() / "file" / "img", ec);
}

// Layout -----------------------------------------------------------------------------------

void StatusPublishViewController::viewDidLoad()
{
    // The order below matters: layoutSlots() needs the picture area, and layoutToolbar() reads the
    // pad's hidden state and frame, so it comes after both the toolbar and the pad exist.
    const double W = ui::Screen::bounds().width(), H = ui::Screen::bounds().height();
    setTitle("动态发布");
    view()->setBackgroundColor(ui::Color::white());
    auto weak = weakSelf();

    cancel_ = ui::Button::create();
    cancel_->setFrame({ 10, 0, 50, 44 });
    cancel_->setTitle("取消");
    cancel_->titleLabel().setFont(ui::Font::system(15));
    cancel_->setTitleColor(ui::Color::white());
    cancel_->setTitleColor(kEnabledTitle, ui::ControlState::Highlighted);
    cancel_->addAction(
        [weak](ui::Control&) {
            if (auto self = weak.lock())
                self->cancelBtnClick();
        },
        ui::ControlEvent::TouchUpInside);
    navigationItem().leftBarButtonItem = std::make_shared<ui::BarButtonItem>(cancel_);
    finish_ = ui::Button::create();
    finish_->setFrame({ W - 60, 0, 50, 44 });
    finish_->setTitle("完成");
    finish_->titleLabel().setFont(ui::Font::system(15));
    finish_->setTitleColor(ui::Color::white());
    finish_->setTitleColor(kDisabledTitle, ui::ControlState::Disabled);
    finish_->setTitleColor(kDisabledTitle, ui::ControlState::Highlighted);
    // Off at the start because the composer opens without text or pictures; updateFinish() decides
    // from then on.
    finish_->setEnabled(false);
    finish_->addAction(
        [weak](ui::Control&) {
            if (auto self = weak.lock())
                self->publishBtnClick();
        },
        ui::ControlEvent::TouchUpInside);
    navigationItem().rightBarButtonItem = std::make_shared<ui::BarButtonItem>(finish_);
    navigationItemChanged();

    auto ground = std::make_shared<ui::View>(ui::Rect { 0, 0, W, 102 });
    ground->setBackgroundColor(ui::Color::white());
    textView_ = std::make_shared<UIMyTextView>(ui::Rect { 10, 0, W - 15, 102 });
    textView_->font = ui::Font::system(15);
    textView_->setDelegate(weak);
    placeholder_ = std::make_shared<ui::Label>(ui::Rect { 5, 7, 200, 20 });
    placeholder_->setText(kPlaceholder);
    placeholder_->setTextColor(ui::Color::rgb(128, 128, 128));
    placeholder_->setFont(ui::Font::system(15));
    textView_->addSubview(placeholder_);
    ground->addSubview(textView_);
    view()->addSubview(ground);

    pictureArea_ = std::make_shared<ui::View>(ui::Rect { 0, 100, W, H - 166 });
    pictureArea_->setBackgroundColor(ui::Color::white());
    auto tap = std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        if (g.state() != ui::GestureState::Ended)
            return;
        if (auto self = weak.lock())
            self->textView_->resignFirstResponder();
    });
    // The tap that puts the keyboard away must not swallow touches meant for the slots and delete
    // marks, which lie in the same area.
    tap->setCancelsTouchesInView(false);
    pictureArea_->addGestureRecognizer(tap);
    view()->addSubview(pictureArea_);
    layoutSlots();

    toolbar_ = std::make_shared<ui::View>(ui::Rect { 0, 0, W, kToolbarHeight });
    toolbar_->setBackgroundColor(ui::Color::rgb(247, 247, 247));
    emotion_ = ui::Button::create();
    emotion_->setFrame({ 7.5, 0, 44, 44 });
    emotion_->setImage(workcircle::skinImage("icon_expression"));
    emotion_->setImage(workcircle::skinImage("chat_keybord"), ui::ControlState::Selected);
    emotion_->addAction(
        [weak](ui::Control&) {
            // The selected state doubles as the memory of which input is up: selected means the
            // pad, and the next tap goes back to the keyboard.
            if (auto self = weak.lock())
                self->showEmotionPad(!self->emotion_->isSelected());
        },
        ui::ControlEvent::TouchUpInside);
    toolbar_->addSubview(emotion_);
    view()->addSubview(toolbar_);
    pad_ = JTEmotionPad::create({ 0, 0, W, kPadHeight }, weak);
    pad_->setHidden(true);
    view()->addSubview(pad_);
    layoutToolbar();
}

void StatusPublishViewController::viewWillAppear(bool animated)
{
    auto& center = foundation::NotificationCenter::defaultCenter();
    // Clearing first keeps one observer per notification even when the screen appears twice
    // without disappearing in between; otherwise a keyboard move would be handled twice.
    center.removeObserver(this);
    auto weak = weakSelf();
    center.addObserver(
        this, ui::kKeyboardWillShowNotification, [weak](const foundation::Notification& n) {
            if (auto self = weak.lock())
                self->keyboardMoved(ui::keyboardFrameEnd(n).height());
        });
    center.addObserver(
        this, ui::kKeyboardWillHideNotification, [weak](const foundation::Notification&) {
            if (auto self = weak.lock())
                self->keyboardMoved(0);
        });
}

void StatusPublishViewController::viewDidAppear(bool animated)
{
    // In the window by now: the keyboard comes up with the composer.
    textView_->becomeFirstResponder();
}

void StatusPublishViewController::viewWillDisappear(bool animated)
{
    // While another screen covers this one, its keyboard must not move this toolbar.
    // viewWillAppear() registers again on return.
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

void StatusPublishViewController::keyboardMoved(double height)
{
    keyboardHeight_ = height;
    layoutToolbar();
}

void StatusPublishViewController::layoutToolbar()
{
    // The bar rides on the keyboard, or on the pad while the pad is up.
    const double bottom = view()->bounds().height();
    const bool padShown = !pad_->isHidden();
    // The larger of the two wins, because keyboard and pad overlap at the bottom edge and do not
    // stack. In a view 600 high with only the pad up, the bar sits at 600 - 200 - 44 = 356; a
    // keyboard of 300 on top of that moves it to 256.
    const double under = std::max(keyboardHeight_, padShown ? kPadHeight : 0.0);
    toolbar_->setFrame(
        { 0, bottom - under - kToolbarHeight, view()->bounds().width(), kToolbarHeight });
    pad_->setFrame({ 0, bottom - kPadHeight, view()->bounds().width(), kPadHeight });
}

// Old views leave the picture area before the lists are cleared, since after that nothing here
// could still reach them. The blocks below capture the picture's index by value. That index holds
// only because every change to images_ ends in a call to this method, so a new place that edits
// images_ must do the same.
void StatusPublishViewController::layoutSlots()
{
    for (auto& s : slots_)
        s->removeFromSuperview();
    for (auto& m : marks_)
        m->removeFromSuperview();
    slots_.clear();
    marks_.clear();
    if (addSlot_)
        addSlot_->removeFromSuperview();
    addSlot_.reset();
    auto weak = weakSelf();
    for (std::size_t i = 0; i < images_.size(); ++i) {
        auto slot = ui::Button::create();
        slot->setFrame(slotFrame(i));
        slot->setTag(static_cast<long>(i) + 1);
        slot->setBackgroundImage(images_[i]);
        slot->addAction(
            [weak, i](ui::Control&) {
                if (auto self = weak.lock())
                    self->showPicture(i);
            },
            ui::ControlEvent::TouchUpInside);
        // The mark is added after its slot and so lies above it; it covers the slot's top right
        // corner and takes the touches there.
        pictureArea_->addSubview(slot);
        slots_.push_back(slot);
        auto mark = ui::Button::create();
        mark->setFrame({ slot->frame().maxX() - 10, slot->frame().y() - 6, 16, 16 });
        mark->setTag(slot->tag() + 31);
        mark->setBackgroundImage(workcircle::skinImage("delPhoto"));
        mark->addAction(
            [weak, i](ui::Control&) {
                if (auto self = weak.lock())
                    self->deletePicture(i);
            },
            ui::ControlEvent::TouchUpInside);
        pictureArea_->addSubview(mark);
        marks_.push_back(mark);
    }
    // With the limit reached there is no add slot and addSlot_ stays null. Below the limit it
    // takes the next free place: after three pictures it is slot 3, the last in the first row,
    // with tag 4.
    if (images_.size() >= kMaxPictures)
        return;
    addSlot_ = ui::Button::create();
    addSlot_->setFrame(slotFrame(images_.size()));
    addSlot_->setTag(static_cast<long>(images_.size()) + 1);
    addSlot_->setBackgroundImage(workcircle::skinImage("addPhoto"));
    addSlot_->addAction(
        [weak](ui::Control&) {
            auto self = weak.lock();
            if (!self)
                return;
            auto sheet = std::make_shared<ui::ActionSheet>("添加图片",
                std::weak_ptr<ui::ActionSheetDelegate> {}, "取消", "拍照",
                std::vector<std::string> { "从相册选择" });
            std::weak_ptr<StatusPublishViewController> again = self;
            // The sheet owns this handler, so it captures itself weakly to avoid a cycle. The
            // camera entry was passed as the destructive button, which is why that index maps to 0
            // and the remaining entry, the album, maps to 1.
            sheet->handler = [again, sheet = std::weak_ptr<ui::ActionSheet>(sheet)](long index) {
                auto s = sheet.lock();
                auto owner = again.lock();
                if (!s || !owner || index == s->cancelButtonIndex())
                    return;
                owner->addPictureFrom(index == s->destructiveButtonIndex() ? 0 : 1);
            };
            sheet->showInView(self->view());
        },
        ui::ControlEvent::TouchUpInside);
    pictureArea_->addSubview(addSlot_);
}

// Text -------------------------------------------------------------------------------------

std::string StatusPublishViewController::trimmedText() const
{
    const std::string& t = textView_->text();
    const char* blank = " \t\r\n";
    std::size_t b = t.find_first_not_of(blank);
    if (b == std::string::npos)
        return {};
    return t.substr(b, t.find_last_not_of(blank) - b + 1);
}

void StatusPublishViewController::updateFinish()
{
    // The length is taken from the whole text, not the trimmed one. It can pass the limit while a
    // composition is still open, as applyTextRules() cuts nothing then, and this test keeps the
    // button off if a picture is added at that moment.
    const bool enabled = !publishing_ && (!trimmedText().empty() || !images_.empty())
        && foundation::utf16Length(textView_->text()) <= kMaxUnits;
    finish_->setEnabled(enabled);
    // The pressed colour has to follow the state, because viewDidLoad() gave it the disabled grey.
    finish_->setTitleColor(enabled ? kEnabledTitle : kDisabledTitle, ui::ControlState::Highlighted);
}

void StatusPublishViewController::applyTextRules()
{
    // Marked text is already visible in the field, so the placeholder has to make way for it
    // before the early return below.
    placeholder_->setHidden(!textView_->text().empty() || textView_->hasMarkedText());
    // The Chinese keyboard's composition is not text yet: nothing is cut while it lasts.
    if (textView_->hasMarkedText() && textView_->textInputMode().primaryLanguage == "zh-Hans")
        return;
    if (foundation::utf16Length(textView_->text()) > kMaxUnits) {
        // The flag makes textViewDidChange() ignore a change reported by this setText(), so the
        // rules do not start again inside themselves.
        applyingRules_ = true;
        textView_->setText(firstUnits(textView_->text(), kMaxUnits));
        applyingRules_ = false;
        Alert::showPopInfoWithTimeout(view(), kTooLongText);
    }
    updateFinish();
}

// Applies only when one unit is deleted and the text from that unit to the end is exactly "]".
// With "[x]" among the codes, backspace at the end of "hi[x]" leaves "hi". A deletion in the
// middle, or an ending that is no known code, returns nullopt and leaves the decision open.
std::optional<bool> StatusPublishViewController::shouldChangeText(
    ui::TextView& view, foundation::TextRange range, const std::string& replacement)
{
    // Backspace on the "]" that ends the text takes the whole emoticon code with it.
    if (!replacement.empty() || range.length != 1)
        return std::nullopt;
    const std::string& text = view.text();
    if (foundation::substringFromIndex(text, range.location) != "]")
        return std::nullopt;
    for (const auto& code : expressionArray_) {
        // Both sides are compared as bytes from the end. The size test comes first because the
        // subtraction would wrap for a code longer than the text.
        if (code.size() <= text.size()
            && text.compare(text.size() - code.size(), code.size(), code) == 0) {
            textView_->setText(text.substr(0, text.size() - code.size()));
            applyTextRules();
            // The text has already been shortened here, so the view's own deletion of the "]" must
            // not follow.
            return false;
        }
    }
    return std::nullopt;
}

void StatusPublishViewController::textViewDidChange(ui::TextView&)
{
    if (!applyingRules_)
        applyTextRules();
}

// The pad ----------------------------------------------------------------------------------

void StatusPublishViewController::showEmotionPad(bool show)
{
    // The states change together: the pad is shown or hidden before layoutToolbar() reads it, and
    // the field gives up or takes the focus so that keyboard and pad swap places.
    emotion_->setSelected(show);
    if (show) {
        textView_->resignFirstResponder();
        pad_->setHidden(false);
        // Drops the old height at once, so the bar goes straight down to the pad without waiting
        // for the keyboard's hide notification.
        keyboardHeight_ = 0;
    } else {
        pad_->setHidden(true);
        textView_->becomeFirstResponder();
    }
    layoutToolbar();
}

// The code goes to the end of the text, wherever the cursor is. At 1998 units a code of four would
// make 2002, so it is refused whole and the text stays as it was.
void StatusPublishViewController::inputEmotion(const std::string& key)
{
    // A code that does not fit in the 2000 units is not half inserted.
    if (foundation::utf16Length(textView_->text()) + foundation::utf16Length(key) > kMaxUnits) {
        Alert::showPopInfoWithTimeout(view(), kTooLongText);
        return;
    }
    textView_->setText(textView_->text() + key);
    applyTextRules();
}

void StatusPublishViewController::deleteWithEmotionPad()
{
    std::string text = textView_->text();
    // std::regex over char counts bytes, so the 12 allowed between the brackets hold at most four
    // Chinese characters in UTF-8. A longer code needs a larger bound here.
    static const std::regex kTrailingCode(R"(\[[^\[\]]{1,12}\]$)");
    std::smatch match;
    const foundation::Value table = NSUtil::loadEmotionDic();
    // Brackets alone are not enough: the match must also have an entry in the emoticon table. An
    // ordinary "[abc]" typed by the user falls to the branch below and loses only its "]".
    if (std::regex_search(text, match, kTrailingCode) && !table[match.str(0)].string().empty()) {
        text.resize(text.size() - static_cast<std::size_t>(match.length(0)));
    } else if (!text.empty()) {
        // One character: both units of a pair above U+FFFF.
        const std::size_t units = foundation::utf16Length(text);
        const char16_t last = foundation::characterAtIndex(text, units - 1);
        // A low surrogate at the end means the character takes two units. "a" followed by one such
        // character is 3 units long and is cut to 1, while "ab" goes from 2 to 1. Empty text skips
        // both branches and stays empty.
        const bool pair = units >= 2 && last >= 0xDC00 && last <= 0xDFFF;
        text = foundation::substringToIndex(text, units - (pair ? 2 : 1));
    }
    textView_->setText(text);
    applyTextRules();
}

void StatusPublishViewController::sendMessageWithEmotionPad()
{
    // The pad's send key is the "完成" button: not while it is off or a publish runs.
    if (finish_->isEnabled() && !publishing_)
        publishBtnClick();
}

// Pictures ---------------------------------------------------------------------------------

void StatusPublishViewController::addPictureFrom(long sheetIndex)
{
    auto weak = weakSelf();
    if (sheetIndex == 0) {
        auto camera = device::Camera::shared();
        auto status = camera->authorizationStatus();
        if (status == device::AuthorizationStatus::Restricted
            || status == device::AuthorizationStatus::Denied) {
            // Passing this screen as delegate brings the keyboard back when the alert closes,
            // through clickedButtonAtIndex(). The alert for a missing camera has no delegate and
            // does not do so.
            showAlert("提示", kCameraRefused, weak);
            return;
        }
        if (!camera->isSourceTypeAvailable(device::ImagePickerSourceType::Camera)) {
            showAlert("提示", "你没有摄像头", {});
            return;
        }
        camera->whenAuthorized([weak] {
            auto self = weak.lock();
            if (!self)
                return;
            auto picture = device::Camera::shared()->takePicture();
            if (!picture) {
                foundation::logWarning(
                    "workcircle", "no picture from the camera: " + picture.error().description());
                return;
            }
            // Only an upright copy is added, so the preview and the upload show the same
            // orientation. If none can be made, nothing is added.
            if (auto upright = picture.value()->upright())
                self->addPictures({ upright });
        });
        return;
    }
    auto library = device::PhotoLibrary::shared();
    auto status = library->authorizationStatus();
    if (status == device::AuthorizationStatus::Restricted
        || status == device::AuthorizationStatus::Denied) {
        showAlert("提示", kAlbumRefused, weak);
        return;
    }
    // Tells the picker how many more pictures fit. The unsigned subtraction cannot wrap, because
    // addPictures() stops adding at kMaxPictures.
    const auto room = static_cast<std::int64_t>(kMaxPictures - images_.size());
    PickedBlock picked = [weak](std::vector<std::shared_ptr<ui::Image>> images) {
        if (auto self = weak.lock())
            self->addPictures(images);
    };
    // makeAlbumPicker, when set, takes the place of the standard picker and gets the same room and
    // block. If it returns null, nothing is presented.
    std::shared_ptr<ui::ViewController> picker = makeAlbumPicker
        ? makeAlbumPicker(room, std::move(picked))
        : JTImagePickerController::create(room, std::move(picked));
    if (picker)
        presentViewController(picker, true);
}

// Keeps two lists in step: images_ holds the pictures that are shown and uploaded, imagePaths_ the
// matching addresses for the browser. Entry k in one belongs to entry k in the other, so both grow
// together for each picture. Null images and those beyond the limit are skipped in both.
void StatusPublishViewController::addPictures(const std::vector<std::shared_ptr<ui::Image>>& images)
{
    const std::filesystem::path folder = pictureFolder();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // Replaces the folder's permissions so that only the owner can read, write or enter it, also
    // when the folder existed before.
    std::filesystem::permissions(
        folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace, ec);
    for (const auto& image : images) {
        if (!image || images_.size() >= kMaxPictures)
            continue;
        const std::string name = newFileName();
        const std::filesystem::path file = folder / name;
        // This copy on disk is for the browser; publishing encodes the picture again from images_
        // at quality 1.0.
        if (auto jpeg = image->encodeJPEG(0.9)) {
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(jpeg->data()),
                static_cast<std::streamsize>(jpeg->size()));
            if (out)
                files_.push_back(file);
        }
        images_.push_back(image);
        // The address is relative to the caches folder with a leading slash, such as
        // "1#/file/img/<uid>/<name>.jpg".
        const std::string relative
            = "/" + std::filesystem::relative(file, foundation::AppHome::caches()).string();
        imagePaths_->push_back("1#" + relative);
    }
    layoutSlots();
    updateFinish();
}

// Both lists lose the same index, which keeps them aligned. The file stays listed in files_ and is
// deleted with the others when the composer finishes or is cancelled.
void StatusPublishViewController::deletePicture(std::size_t index)
{
    if (index >= images_.size())
        return;
    images_.erase(images_.begin() + static_cast<long>(index));
    if (index < imagePaths_->size())
        imagePaths_->erase(imagePaths_->begin() + static_cast<long>(index));
    layoutSlots();
    updateFinish();
}

void StatusPublishViewController::circlePhotoDeleteByIndex(long index)
{
    // The browser removes the entry from the shared address list itself.
    if (index < 0 || static_cast<std::size_t>(index) >= images_.size())
        return;
    // Only the picture goes here. Erasing from imagePaths_ as well would drop a second address and
    // shift all that follow.
    images_.erase(images_.begin() + index);
    layoutSlots();
    updateFinish();
}

void StatusPublishViewController::showPicture(std::size_t index)
{
    if (index >= images_.size())
        return;
    auto browser = std::make_shared<PhotoBrowserViewController>();
    browser->deleteButtonShow = true;
    // The list is shared, not copied, so an entry deleted in the browser is gone here too;
    // circlePhotoDeleteByIndex() then removes the matching picture.
    browser->urlArray = imagePaths_;
    browser->delegate = weakSelf();
    browser->selectedPhNum = static_cast<long>(index);
    browser->pageType = 1;
    // One rectangle per slot in picture order, so rectangle k belongs to address k.
    for (const auto& slot : slots_)
        browser->btnRectArray.push_back(slot->convertRectTo(slot->bounds(), nullptr));
    presentViewController(browser, false);
}

// Publishing -------------------------------------------------------------------------------

void StatusPublishViewController::setBusy(bool busy)
{
    publishing_ = busy;
    cancel_->setEnabled(!busy);
    updateFinish();
}

void StatusPublishViewController::publishBtnClick()
{
    if (publishing_)
        return;
    textView_->resignFirstResponder();
    // Tested before setBusy() and the loading box, so this return has nothing to undo.
    if (!NSUtil::networkExist()) {
        showToastOnKeyWindow(workcircle::kNoNetworkText);
        return;
    }
    setBusy(true);
    Alert::showLoadingView(view(), "正在发送");
    auto weak = weakSelf();
    if (images_.empty()) {
        // Without pictures the upload is skipped and the moment carries an empty JSON list.
        sendMoment("[]");
        return;
    }
    std::vector<workcircle::JpegPicture> pictures;
    for (const auto& image : images_) {
        // All pictures are encoded before the first request. One that cannot be encoded ends the
        // whole publish, so a moment is not sent with some of its pictures missing.
        auto jpeg = image->encodeJPEG(1.0);
        if (!jpeg) {
            publishFailed(workcircle::kUploadFailedText);
            return;
        }
        pictures.push_back(
            { std::string(jpeg->begin(), jpeg->end()), image->pixelWidth(), image->pixelHeight() });
    }
    // The moment is created only after the upload has succeeded, since its picture text is built
    // from the upload's result. If the screen is gone by then, no moment is sent.
    FindingInterface::uploadImages(std::move(pictures), {}, [weak](const workcircle::Outcome& o) {
        auto self = weak.lock();
        if (!self)
            return;
        if (!o.ok) {
            self->publishFailed(o.message);
            return;
        }
        self->sendMoment(workcircle::imgText(o.result.pictures));
    });
}

void StatusPublishViewController::sendMoment(const std::string& img)
{
    auto weak = weakSelf();
    auto sent = FindingInterface::createMoment(
        trimmedText(), img, {}, [weak](const workcircle::Outcome& o) {
            auto self = weak.lock();
            if (!self)
                return;
            if (!o.ok) {
                self->publishFailed(o.message);
                return;
            }
            self->finishPublishing();
        });
    // The network went after the upload: the client's toast has replaced the loading box and
    // said so; the moment stays here, to be sent again or cancelled.
    sent->notSent = [weak] {
        auto self = weak.lock();
        if (!self)
            return;
        // The box may already have been replaced, so it is dismissed only if one is still showing.
        if (Alert::animationView())
            Alert::dismissLoadingView();
        self->setBusy(false);
    };
}

// Text, pictures and files are left untouched, so the user can tap finish again. setBusy(false)
// turns both buttons back on.
void StatusPublishViewController::publishFailed(const std::string& message)
{
    Alert::dismissLoadingView();
    showToastOnKeyWindow(message);
    setBusy(false);
}

// The files go only now, after success, because a failed publish still needs them for the browser.
// onPublished runs before close(), while the composer is still presented; the caller's locked
// pointer keeps the screen alive through both.
void StatusPublishViewController::finishPublishing()
{
    Alert::dismissLoadingView();
    setBusy(false);
    removeFiles();
    if (onPublished)
        onPublished();
    close();
}

// Covers every file written by this composer, including those of pictures deleted since. Failures
// are ignored, and the cleared list makes a second call harmless.
void StatusPublishViewController::removeFiles()
{
    std::error_code ec;
    for (const auto& file : files_)
        std::filesystem::remove(file, ec);
    files_.clear();
}

// The composer may be presented itself or as part of a presented navigation controller; the first
// presenter found dismisses it. With neither, only the keyboard goes.
void StatusPublishViewController::close()
{
    textView_->resignFirstResponder();
    if (auto presenter = presentingViewController())
        presenter->dismissViewController(true);
    else if (navigationController() && navigationController()->presentingViewController())
        navigationController()->presentingViewController()->dismissViewController(true);
}

void StatusPublishViewController::cancelBtnClick()
{
    textView_->resignFirstResponder();
    if (trimmedText().empty() && images_.empty()) {
        // Needed although no picture is left: one that was added and then deleted still has its
        // file on disk.
        removeFiles();
        close();
        return;
    }
    // Kept as a member so that clickedButtonAtIndex() can tell this question from the permission
    // alerts, which report to the same method.
    cancelAlert_ = std::make_shared<ui::AlertView>(
        "", kCancelQuestion, weakSelf(), "取消", std::vector<std::string> { "确定" });
    cancelAlert_->show();
}

void StatusPublishViewController::clickedButtonAtIndex(ui::AlertView& alert, long index)
{
    // Index 0 is the cancel button and 1 the confirming one. Only confirming this very alert
    // discards the draft; its other button and the permission alerts just give the focus back to
    // the text.
    if (&alert == cancelAlert_.get() && index == 1) {
        cancelAlert_.reset();
        removeFiles();
        close();
        return;
    }
    if (&alert == cancelAlert_.get())
        cancelAlert_.reset();
    textView_->becomeFirstResponder();
}
