// The older about page. Its layout stands in for the interface file it was once made from: logo,
// version line, the one-row table and the download code below it. The long press on the code
// saves the picture through the shared photo library, whose completion runs on the library's
// queue; the toast goes up on the main queue, and only while the page is alive.
#include "app/shell/AboutViewController.h"

#include "app/Categories/ui/LayoutScale.h"
#include "app/common/Alert.h"

#include "platform/device/PhotoLibrary.h"
#include "platform/foundation/AppInfo.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Screen.h"

namespace {

const ui::Color kDark = ui::Color::white(51.0 / 255);
const ui::Color kLine = ui::Color::white(220.0 / 255);

}  // namespace

AboutViewController::AboutViewController() = default;
AboutViewController::~AboutViewController() = default;

// Lays the page out from top to bottom. Each frame starts at the lower edge of the view before it,
// so the views must be created in this order: at scale 1 the logo covers 40 to 100 and the label
// starts at 112.
void AboutViewController::viewDidLoad()
{
    using layout::scaled;
    setTitle("关于Orbalt");
    edgesForExtendedLayout = ui::RectEdge::None;
    view()->setBackgroundColor(ui::Color::clear());
    const double w = ui::Screen::size().width;

    logo_ = std::make_shared<ui::ImageView>(
        ui::Rect { (w - scaled(60)) / 2, scaled(40), scaled(60), scaled(60) });
    logo_->setImage(ui::Image::named("AppLogo"));
    view()->addSubview(logo_);

    ui::Font font = ui::Font::system(14);
    labelVersion_ = std::make_shared<ui::Label>(
        ui::Rect { 0, logo_->frame().maxY() + scaled(12), w, font.lineHeight() });
    labelVersion_->setFont(font);
    labelVersion_->setTextColor(kDark);
    labelVersion_->setTextAlignment(ui::TextAlignment::Center);
    labelVersion_->setText("当前版本 (" + foundation::AppInfo::shortVersion() + ")");
    view()->addSubview(labelVersion_);

    // The fixed 44 points equal the height heightForRow() gives the single row, so nothing is cut
    // off with scrolling turned off.
    tableView_ = std::make_shared<ui::TableView>(
        ui::Rect { 0, labelVersion_->frame().maxY() + scaled(25), w, 44 });
    tableView_->setBackgroundColor(ui::Color::clear());
    // The table's own separators are hidden because cellForRow() draws its lines itself.
    tableView_->separatorColor = ui::Color::clear();
    tableView_->scrollEnabled = false;
    // shared_from_this() needs a page that a shared_ptr already owns, so this could not be done in
    // the constructor.
    auto self = std::static_pointer_cast<AboutViewController>(shared_from_this());
    tableView_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    tableView_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    view()->addSubview(tableView_);

    code_ = std::make_shared<ui::ImageView>(ui::Rect {
        (w - scaled(150)) / 2, tableView_->frame().maxY() + scaled(45), scaled(150), scaled(150) });
    code_->setImage(ui::Image::named(kCodeImageName));
    code_->setUserInteractionEnabled(true);
    // The page owns the picture, which owns the recognizer and its block. A strong pointer in the
    // block would close that circle and the page would never be freed.
    std::weak_ptr<AboutViewController> weak = self;
    code_->addGestureRecognizer(
        std::make_shared<ui::LongPressGestureRecognizer>([weak](ui::GestureRecognizer& g) {
            if (auto page = weak.lock())
                page->saveCodeImage(g);
        }));
    view()->addSubview(code_);
}

std::shared_ptr<ui::TableViewCell> AboutViewController::cellForRow(ui::TableView&, ui::IndexPath)
{
    // A new cell is built on each call, so the lines added below cannot pile up on a reused one.
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "AboutCell");
    cell->textLabel().setText("检查更新");
    cell->textLabel().setTextColor(kDark);
    cell->accessoryType = ui::TableViewCellAccessory::DisclosureIndicator;
    cell->setBackgroundColor(ui::Color::white());
    const double w = ui::Screen::size().width;
    // Each line is 0.5 high, so the second one, at 43.5, ends exactly at the row's lower edge of
    // 44.
    for (double y : { 0.0, 43.5 }) {
        auto line = std::make_shared<ui::View>(ui::Rect { 0, y, w, 0.5 });
        line->setBackgroundColor(kLine);
        cell->addSubview(line);
    }
    return cell;
}

void AboutViewController::didSelectRow(ui::TableView& table, ui::IndexPath p)
{
    // Takes the highlight off again, as the row opens no other page.
    table.deselectRow(p, true);
    checkUpDate();
}

void AboutViewController::saveCodeImage(const ui::GestureRecognizer& gesture)
{
    // A long press reports further states while the finger moves and lifts; letting only the first
    // through saves one picture per press.
    if (gesture.state() != ui::GestureState::Began)
        return;
    auto image = code_ ? code_->image() : nullptr;
    if (!image)
        return;
    std::weak_ptr<AboutViewController> weak
        = std::static_pointer_cast<AboutViewController>(shared_from_this());
    // The change block holds the image itself, so the save can finish after the page is gone. The
    // page is held weakly and is needed only for the toast.
    device::PhotoLibrary::shared()->performChanges(
        [image](device::PhotoChangeRequest& request) { (void)request.createAsset(*image); },
        [weak](bool success, const std::optional<foundation::Error>& error) {
            // Logged on the library's queue, before the hop to the main queue, so a failure is
            // recorded even when no page is left to show it.
            if (error)
                foundation::logWarning("shell", "download code not saved: " + error->description());
            foundation::DispatchQueue::main()->async([weak, success] {
                if (auto page = weak.lock())
                    page->showSaveResult(success);
            });
        });
}

// Touches the view, so it has to run on the main queue; the completion above sees to that.
void AboutViewController::showSaveResult(bool success)
{
    Alert::showPopInfoWithTimeout(view(), success ? "保存图片成功" : "保存图片失败");
}
