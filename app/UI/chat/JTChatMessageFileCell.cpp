// The body is parsed on every build and refill, so a refilled bubble never keeps the previous
// entry. Sizes marked "scaled" in the layout follow layoutScaleFactor; the rest are points.
#include "app/UI/chat/JTChatMessageFileCell.h"

#include "app/Categories/ui/LayoutScale.h"
#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/UI/chat/JTChatMessageTextCell.h"
#include "app/UI/chat/JTCloudFileOpening.h"
#include "app/api/models/JTWorkRecords.h"
#include "app/common/Alert.h"
#include "app/storage/DataHelpers.h"
#include "app/storage/JTCurrentUserProvider.h"
#include "app/storage/UserFolders.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Text.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns a message body holding one cloud-disk entry into a tappable file row. Both create and
// reuseCell end in the same path: parse the body into model_, let the base class fill the row,
// then have layoutContent apply the frames that measure works out. A tap runs messagePress, which
// asks decideCloudFileOpening what to do with the entry and pushes the resulting screen on the
// navigation controller above the row. A body that yields no entry leaves model_ null, and the row
// is then laid out without icon, name or size.
constexpr const char* kTag = "chat";

// Shared by the label on screen and the one used for measuring; a setting changed for only one of
// them would make measured widths disagree with what is drawn. Detection is off so that a file
// name resembling an address or number stays plain text.
void configureName(ui::EmoticonLabel& label)
{
    label.setFont(ui::Font::system(15));
    label.setNumberOfLines(1);
    label.setLineBreakMode(ui::LineBreakMode::TruncateTail);
    label.setDetectsWebAddresses(false);
    label.setDetectsEmailAddresses(false);
    label.setDetectsPhoneNumbers(false);
    label.setPictureLookup(&JTChatMessageTextCell::emoticonPicture);
}

// Built on first use, then reused for every measurement and deliberately never deleted. Each
// caller must set its own text first, because the previous name is still in it.
ui::EmoticonLabel& measuringName()
{
    static auto* label = [] {
        auto* l = new ui::EmoticonLabel();
        configureName(*l);
        return l;
    }();
    return *label;
}

}  // namespace

// The strings go to ui::Image::named as they stand, so their spelling is part of the lookup. Codes
// outside 1 to 11, including 0, give an empty name, and layoutContent then clears the icon.
std::string JTChatMessageFileCell::iconNameForFileType(std::uint32_t fileType)
{
    switch (fileType) {
    case 1:
        return "pdf_icon";
    case 2:
        return "txt";
    case 3:
        return "excel_icon";
    case 4:
        return "ppt_icon";
    case 5:
        return "doc";
    case 6:
    case 7:
        return "file_zip";
    case 8:
    case 9:
        return "jpg";
    case 10:
        return "music_icon";
    case 11:
        return "vedio";
    default:
        return {};
    }
}

std::shared_ptr<JTCloudFileModel> JTChatMessageFileCell::fileModelFromBody(const std::string& msg)
{
    if (msg.empty())
        return nullptr;
    foundation::Value parsed = foundation::Json::parse(msg);
    // Valid JSON is not enough: an array such as [1] parses but holds no entry, so it is turned
    // away before the model is built.
    if (!parsed.isDictionary())
        return nullptr;
    return JTCloudFileModel::initWith(parsed);
}

// Works without a cell: it reads only its arguments, the scale factor and text measurements. A
// null model counts as an empty name and size, so both widths are zero.
JTChatMessageFileCell::Geometry JTChatMessageFileCell::measure(
    const JTCloudFileModel* model, bool isLeft, double timeRowBottom, double screenWidth)
{
    const double k = layout::layoutScaleFactor();
    const double t = timeRowBottom;
    Geometry g;
    std::string name = model ? model->fileName : std::string();
    std::string sizeText = model ? model->fileSize : std::string();
    double nameWidth = 0;
    if (!name.empty()) {
        // Emoticon pictures count towards the width, so the name is measured by the same kind of
        // label that draws it. The cap is 320 scaled points; longer names are truncated.
        auto& label = measuringName();
        label.setEmoticonText(name);
        nameWidth = std::min(label.preferredSizeWithMaxWidth(320 * k).width, 320 * k);
    }
    ui::Size sizeSize;
    if (!sizeText.empty()) {
        ui::TextLayoutOptions o;
        o.numberOfLines = 1;
        sizeSize = ui::TextMeasurer::shared().measure(sizeText, ui::Font::system(15), o);
    }
    double side = 60 * k;
    // The left bubble starts at t + 6 and is 84 * k high, so 12 * k remains above and below the 60
    // * k square.
    double squareTop = t + 6 + 12 * k;
    // The name's designed line is 15 high; the size sits below that line, not below the
    // taller frame the glyphs need.
    ui::Rect nameLine;
    if (isLeft) {
        g.square = { 37 + 35 * k, squareTop, side, side };
        nameLine = { g.square.maxX() + 5 * k, t + 17.5, nameWidth, 15 };
    } else {
        // The avatar sits 55 from the right at every width, so the gap before it is not scaled.
        nameLine = { screenWidth - 65 - nameWidth, t + 17.5, nameWidth, 15 };
        // The own side is built from right to left, so the name line must be known before the
        // square. With k = 1, a 375-point screen and a 100-point name, the name starts at 210 and
        // the square at 145.
        g.square = { nameLine.x() - 5 * k - side, squareTop, side, side };
    }
    g.name = chatbubble::glyphFrame(nameLine, ui::Font::system(15));
    // Relative to the square, since the icon is its subview: 7.5 + 45 + 7.5 fills the 60 and
    // centres it. The other frames share the row's coordinates.
    g.icon = { 7.5 * k, 7.5 * k, 45 * k, 45 * k };
    g.size = { nameLine.x(), nameLine.maxY() + 10 * k, sizeSize.width, sizeSize.height };
    if (isLeft) {
        double width = g.name.maxX() + 10 <= 57 ? 57 : g.name.maxX() - 10 * k;
        g.bubble = { 37, t + 6, width, 84 * k };
    } else {
        double right = screenWidth - 35;
        double left = g.square.x() - 10 * k;
        double bottom = std::max(g.square.maxY(), g.size.maxY());
        // 57 is the narrowest bubble. Otherwise it runs from 10 * k before the square to 35 from
        // the screen's right edge; in the example above, from 135 to 340, a width of 205.
        double width = g.name.maxX() - g.square.x() + 10 <= 57 ? 57 : right - left;
        g.bubble = { right - width, t + 6, width, bottom - g.name.y() + 23 };
    }
    // Depends on neither the name nor the side: with k = 1 and a time row of 20 it is 127.
    g.rowHeight = 84 * k + 23 + t;
    return g;
}

std::shared_ptr<JTChatMessageFileCell> JTChatMessageFileCell::create(std::string reuseIdentifier,
    const std::shared_ptr<MessageModel>& message, const std::shared_ptr<JTSessionInfo>& session,
    bool isShowTimeStamp, std::weak_ptr<JTChatMessageFileCellDelegate> delegate)
{
    auto cell = std::make_shared<JTChatMessageFileCell>(std::move(reuseIdentifier));
    cell->reuseCell(message, session, isShowTimeStamp, std::move(delegate));
    return cell;
}

JTChatMessageFileCell::JTChatMessageFileCell(std::string reuseIdentifier)
    : JTChatMessageBaseCell(std::move(reuseIdentifier))
{
}

void JTChatMessageFileCell::reuseCell(const std::shared_ptr<MessageModel>& message,
    const std::shared_ptr<JTSessionInfo>& session, bool isShowTimeStamp,
    std::weak_ptr<JTChatMessageFileCellDelegate> delegate)
{
    delegate_ = std::move(delegate);
    // Must come before fill, because layoutContent reads model_. A null message is treated as an
    // empty body and clears the previous entry.
    model_ = fileModelFromBody(message ? message->msg : std::string());
    fill(message, session, isShowTimeStamp);
    // The action captures nothing and works on the cell passed to it, so it holds no reference to
    // the row. The cast holds because this class installs the action on its own cells only.
    installTap([](JTChatMessageBaseCell& cell) {
        static_cast<JTChatMessageFileCell&>(cell).messagePress();
    });
}

ui::Rect JTChatMessageFileCell::layoutContent()
{
    auto& content = contentView();
    // The views are made on the first layout and kept; everything below this block is set again
    // each time, since a refill can change the entry and the side.
    if (!square_) {
        square_ = std::make_shared<ui::View>();
        square_->setBackgroundColor(ui::Color::white(242.0 / 255));
        content.addSubview(square_);
        icon_ = std::make_shared<ui::ImageView>();
        square_->addSubview(icon_);
        name_ = std::make_shared<ui::EmoticonLabel>();
        configureName(*name_);
        content.addSubview(name_);
        size_ = std::make_shared<ui::Label>();
        size_->setFont(ui::Font::system(15));
        size_->setLineBreakMode(ui::LineBreakMode::TruncateTail);
        content.addSubview(size_);
    }
    Geometry g = measure(model_.get(), isLeft(), timeRowBottom(), screenWidth());
    const double k = layout::layoutScaleFactor();
    square_->setFrame(g.square);
    square_->setCornerRadius(3 * k);
    icon_->setFrame(g.icon);
    std::string icon = model_ ? iconNameForFileType(model_->fileType) : std::string();
    // A null image removes the icon left by the row's previous message.
    icon_->setImage(icon.empty() ? nullptr : ui::Image::named(icon));
    ui::Color colour = isLeft() ? ui::Color::white(51.0 / 255) : ui::Color::white();
    name_->setTextColor(colour);
    name_->setEmoticonText(model_ ? model_->fileName : std::string());
    name_->setFrame(g.name);
    name_->setHidden(!model_ || model_->fileName.empty());
    size_->setTextColor(colour);
    size_->setText(model_ ? model_->fileSize : std::string());
    size_->setFrame(g.size);
    size_->setHidden(!model_ || model_->fileSize.empty());
    // Keeps the content above the bubble picture, which the base class draws behind it.
    for (auto* v : { static_cast<ui::View*>(square_.get()), static_cast<ui::View*>(name_.get()),
             static_cast<ui::View*>(size_.get()) })
        content.bringSubviewToFront(v);
    return g.bubble;
}

std::shared_ptr<JTChatMessageCommonDelegate> JTChatMessageFileCell::commonDelegate() const
{
    // Null once the screen that owns the delegate is gone.
    return delegate_.lock();
}

void JTChatMessageFileCell::resend()
{
    msgRetryBtn()->setHidden(true);
    // The body is JSON carried as a text message, so the text resend sends it unchanged.
    resendText(messageModel());
}

std::shared_ptr<ui::ViewController> JTChatMessageFileCell::holdingViewController() const
{
    // Starts at the superview, so a row not currently in a view tree yields null.
    for (auto v = superview(); v; v = v->superview())
        if (auto controller = v->viewController())
            return controller;
    return nullptr;
}

void JTChatMessageFileCell::messagePress()
{
    auto provider = JTCurrentUserProvider::current();
    // Without a current user the folder stays unset and corp empty, and the decision is made with
    // no cache directory.
    std::optional<std::string> folder;
    std::string corp;
    if (provider) {
        corp = provider->corpID();
        folder = NSUtil::cloudDiscCacheDir(provider->userID(), corp);
    }
    JTCloudFileDecision d = decideCloudFileOpening(model_.get(), folder);
    auto toast = [](const std::string& text) {
        if (auto window = ui::Application::shared().keyWindow())
            Alert::showPopInfoWithTimeout(window, text);
    };
    std::shared_ptr<ui::ViewController> screen;
    auto screens = cloudFileScreens();
    switch (d.opening) {
    case JTCloudFileOpening::EmptyFile:
        toast("这是个空文件...");
        return;
    case JTCloudFileOpening::Unsupported:
        toast("手机不支持查看此文件...");
        return;
    case JTCloudFileOpening::Ignore:
        return;
    case JTCloudFileOpening::PictureViewer:
        if (screens)
            screen = screens->pictureViewer(d.localExists ? d.localPath : "", model_, corp);
        break;
    // On success openLocalCopy has shown the file itself, so nothing is pushed. If it returns
    // false, or there is no holder or screen provider, screen stays null and the tap ends at the
    // log line below.
    case JTCloudFileOpening::LocalPreview:
        // A kept copy opens where it opened after its download (a sound in the player).
        if (auto holder = holdingViewController(); holder && screens
            && screens->openLocalCopy(
                *holder, d.localPath, model_->fileName, model_->fileName, corp))
            return;
        break;
    case JTCloudFileOpening::OnlinePreview:
        if (screens)
            screen = screens->onlinePreview(model_, corp);
        break;
    case JTCloudFileOpening::Download:
        if (screens)
            screen = screens->download(model_, corp);
        break;
    }
    if (!screen) {
        foundation::logInfo(kTag, "no cloud-disk screen for " + model_->fileName);
        return;
    }
    // Looked up at tap time rather than stored, since the row may have moved to another view tree.
    // With no navigation controller nothing is shown.
    auto holder = holdingViewController();
    auto navigation = holder ? holder->navigationController() : nullptr;
    if (navigation)
        navigation->pushViewController(screen, true);
}
