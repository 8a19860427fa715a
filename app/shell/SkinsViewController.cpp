/*
 * Shows the skins of kJTSkins as a three-column grid, opens a preview for the tapped one and
 * applies it on request. The grid page copies the table into two parallel lists when its view
 * loads, then serves as both data source and delegate of its collection view. A tap reads the
 * table again, fills the preview's public fields and pushes it; the preview uses them while
 * loading its view, so they must be set before that. Applying stores the skin number first, then
 * repaints the bar and the button, and pops back to the grid last.
 */
#include "app/shell/SkinsViewController.h"

#include "app/Categories/ui/ColorEX.h"
#include "app/Categories/ui/LayoutScale.h"
#include "app/account/JTProfile.h"
#include "app/shell/homeCollectionViewCell.h"
#include "app/shell/internal/ShellPageStyle.h"

#include "platform/device/Analytics.h"
#include "platform/foundation/Log.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBarController.h"

namespace {

constexpr const char* kHeaderIdentifier = "SupplementaryViewHeaderIdentify";
constexpr const char* kFooterIdentifier = "SupplementaryViewFooterIdentify";
const ui::Color kLineGrey = ui::Color::rgb(220, 220, 220);

}  // namespace

// Grid -------------------------------------------------------------------------------------------

SkinsViewController::SkinsViewController() = default;
SkinsViewController::~SkinsViewController() = default;

void SkinsViewController::viewDidLoad()
{
    edgesForExtendedLayout = ui::RectEdge::None;
    if (auto tabs = tabBarController())
        tabs->setTabBarHidden(true);
    setTitle("更换皮肤");
    // Both lists keep the table's order, so one row number means the same skin in the lists, in
    // the cells and in didSelectItem, which indexes kJTSkins itself.
    for (const JTSkinEntry& skin : kJTSkins) {
        namesAll_.push_back(skin.name);
        imgNamesAll_.push_back(skin.image);
    }
    ui::Size screen = ui::Screen::size();
    grid_
        = std::make_shared<ui::CollectionView>(ui::Rect { 0, 0, screen.width, screen.height - 64 },
            std::make_shared<ui::CollectionViewFlowLayout>());
    grid_->setBackgroundColor(ui::Color::white());
    grid_->showsHorizontalScrollIndicator = false;
    grid_->showsVerticalScrollIndicator = false;
    // The cell class and both supplementary classes are registered before the data source is set,
    // because the callbacks dequeue views by these identifiers.
    grid_->registerClass<homeCollectionViewCell>(kCellIdentifier);
    grid_->registerSupplementaryClass<ui::CollectionReusableView>(
        ui::kCollectionElementKindSectionHeader, kHeaderIdentifier);
    grid_->registerSupplementaryClass<ui::CollectionReusableView>(
        ui::kCollectionElementKindSectionFooter, kFooterIdentifier);
    // shared_from_this needs a shared_ptr that already owns the page, so this belongs here and
    // could not move to the constructor.
    auto self = std::static_pointer_cast<SkinsViewController>(shared_from_this());
    grid_->setDataSource(self);
    grid_->setDelegate(self);
    view()->setBackgroundColor(ui::Color::white());
    view()->addSubview(grid_);
}

void SkinsViewController::viewWillAppear(bool animated)
{
    ui::ViewController::viewWillAppear(animated);
    // The page name must stay equal to the one passed to endPage in viewWillDisappear, or the
    // begin and end calls no longer pair up.
    device::Analytics::shared()->beginPage("person_scanlife");
}

void SkinsViewController::viewWillDisappear(bool animated)
{
    ui::ViewController::viewWillDisappear(animated);
    device::Analytics::shared()->endPage("person_scanlife");
}

long SkinsViewController::numberOfItemsInSection(ui::CollectionView&, long)
{
    return static_cast<long>(namesAll_.size());
}

std::optional<ui::Size> SkinsViewController::sizeForItem(ui::CollectionView&, ui::IndexPath)
{
    double w = ui::Screen::size().width;
    // Three cells fill a row exactly, which relies on the zero spacing between items. The height
    // is 16/9 of the cell's width plus 40: on a screen 360 wide a cell is 120 wide and 213.3 + 40
    // = 253.3 high.
    return ui::Size { w / 3, w * 16 / 27 + 40 };
}

std::shared_ptr<ui::CollectionReusableView> SkinsViewController::viewForSupplementaryElement(
    ui::CollectionView& view, const std::string& kind, ui::IndexPath p)
{
    bool header = kind == ui::kCollectionElementKindSectionHeader;
    if (!header && kind != ui::kCollectionElementKindSectionFooter)
        return nullptr;
    auto v = view.dequeueReusableSupplementaryView(
        kind, header ? kHeaderIdentifier : kFooterIdentifier, p);
    v->setBackgroundColor(ui::Color::hex(0xDEDEDE));
    return v;
}

std::shared_ptr<ui::CollectionViewCell> SkinsViewController::cellForItem(
    ui::CollectionView& view, ui::IndexPath p)
{
    auto cell = view.dequeueReusableCell(kCellIdentifier, p);
    cell->setBackgroundColor(ui::Color::white());
    ui::View& content = cell->contentView();
    // A reused cell still carries the picture, label and lines of its former row; without this
    // they would pile up under the new ones. Taking the last one until none is left avoids
    // iterating over a list that shrinks.
    while (!content.subviews().empty())
        content.subviews().back()->removeFromSuperview();
    ui::Size size = *sizeForItem(view, p);
    auto i = static_cast<std::size_t>(p.row);
    // The picture starts at 8 and is 40 shorter than the cell, so it ends at height - 32, just
    // where the name label begins.
    auto image
        = std::make_shared<ui::ImageView>(ui::Rect { 8, 8, size.width - 16, size.height - 40 });
    image->setImage(ui::Image::namedIfExists(imgNamesAll_[i]));
    content.addSubview(image);
    auto name = std::make_shared<ui::Label>(ui::Rect { 0, size.height - 32, size.width, 32 });
    name->setText(namesAll_[i]);
    name->setTextAlignment(ui::TextAlignment::Center);
    content.addSubview(name);
    auto right = std::make_shared<ui::View>(ui::Rect { size.width - 0.5, 0, 0.5, size.height });
    auto bottom = std::make_shared<ui::View>(ui::Rect { 0, size.height - 1, size.width, 0.5 });
    for (const auto& line : { right, bottom }) {
        line->setBackgroundColor(kLineGrey);
        content.addSubview(line);
    }
    return cell;
}

void SkinsViewController::didSelectItem(ui::CollectionView&, ui::IndexPath p)
{
    // The row indexes a plain array below, which does no bounds check of its own.
    if (p.section != 0 || p.row < 0 || p.row >= static_cast<long>(std::size(kJTSkins)))
        return;
    const JTSkinEntry& skin = kJTSkins[p.row];
    auto preview = std::make_shared<certainSkinViewController>();
    preview->imgName = skin.image;
    preview->skinName = skin.name;
    preview->skinType = skin.skinType;
    // Set on the grid's own navigation item, and before the push, so that the preview comes up
    // with a blank back title.
    navigationItem().backBarButtonItem = std::make_shared<ui::BarButtonItem>(" ", nullptr);
    if (auto nav = navigationController())
        nav->pushViewController(preview, true);
}

// Preview ----------------------------------------------------------------------------------------

certainSkinViewController::certainSkinViewController() = default;
certainSkinViewController::~certainSkinViewController() = default;

std::vector<std::string> certainSkinViewController::getAllImageForShow() const
{
    // For 皮肤_金融 the list is 皮肤_金融, 皮肤_金融_1, 皮肤_金融_2 and 皮肤_金融_3. The names are not checked against
    // the resources here.
    std::vector<std::string> names { imgName };
    for (int i = 1; i <= 3; ++i)
        names.push_back(imgName + "_" + std::to_string(i));
    std::string joined;
    for (const auto& n : names)
        joined += (joined.empty() ? "" : ", ") + n;
    foundation::logDebug("shell", "skin previews: " + joined);
    return names;
}

void certainSkinViewController::viewDidLoad()
{
    using layout::widthScaled;
    // The pictures start below the bar: under it, their top (the "消息" strip) was hidden.
    edgesForExtendedLayout = ui::RectEdge::None;
    view()->setBackgroundColor(ui::Color::white());
    setTitle(skinName);
    double w = ui::Screen::size().width;
    auto names = getAllImageForShow();
    preview_ = std::make_shared<ui::ScrollView>(ui::Rect { 0, 0, w, widthScaled(340) });
    preview_->setBackgroundColor(shellpages::skinColor("bgcor8"));
    preview_->showsHorizontalScrollIndicator = false;
    preview_->showsVerticalScrollIndicator = false;
    preview_->scrollsToTop = false;
    // Each picture takes 190: 180 of width and a gap of 10, after a left margin of 6. Four names
    // give 4 * 190 + 6 = 766; the last picture runs from 576 to 756, which leaves the same gap of
    // 10 at the end. All of it is scaled afterwards.
    preview_->setContentSize(
        { widthScaled(static_cast<double>(names.size()) * 190 + 6), widthScaled(340) });
    for (std::size_t i = 0; i < names.size(); ++i) {
        auto image = std::make_shared<ui::ImageView>(
            ui::Rect { widthScaled(6 + static_cast<double>(i) * 190), widthScaled(10),
                widthScaled(180), widthScaled(320) });
        // A missing preview leaves its frame empty rather than showing a placeholder.
        image->setImage(ui::Image::namedIfExists(names[i]));
        preview_->addSubview(image);
    }
    view()->addSubview(preview_);

    applyBtn_ = std::make_shared<ui::Button>(ui::Rect { widthScaled(20),
        preview_->frame().maxY() + widthScaled(15), w - widthScaled(40), widthScaled(32) });
    applyBtn_->setTitle("应用");
    paintApplyButton();
    // The page owns the button and the button owns this action, so a strong pointer here would
    // keep the page alive for good. Locking it also holds the page while applyThisSkin pops it.
    std::weak_ptr<certainSkinViewController> weak
        = std::static_pointer_cast<certainSkinViewController>(shared_from_this());
    applyBtn_->addAction(
        [weak](ui::Control&) {
            if (auto page = weak.lock())
                page->applyThisSkin();
        },
        ui::ControlEvent::TouchUpInside);
    view()->addSubview(applyBtn_);
}

void certainSkinViewController::paintApplyButton()
{
    const ui::Color background = shellpages::skinColor("bgcor6");
    applyBtn_->setBackgroundColor(background);
    // The grey title reads on a light colour only; every skin colour of ours is a strong one.
    applyBtn_->setTitleColor(colorex::readableTextColor(ui::Color::hex(0x666666), background));
}

void certainSkinViewController::applyThisSkin()
{
    // Stored before anything is repainted, so that the image and colour lookups below work with
    // the new skin.
    JTProfile::shareInstance()->setSkinType(skinType);
    auto nav = navigationController();
    if (nav) {
        auto bar = nav->navigationBar();
        // The image is a plain field, so the bar has to be told to redraw.
        bar->backgroundImage = shellpages::skinImage(shellpages::navigationBarImageName());
        bar->setNeedsDisplay();
    }
    // The page stays visible during the animated pop, so its button takes the new colour as well.
    paintApplyButton();
    foundation::logInfo("shell", "应用当前皮肤：" + std::to_string(skinType));
    if (nav)
        nav->popViewController(true);
}
