// The image picker's preview. Screen-sized pictures are made only for the cells that show.
#include "app/common/JTPhotoPreviewVC.h"

#include "app/common/JTImagePickerPhotosVC.h"
#include "app/common/JTImagePickerSelection.h"
#include "app/common/internal/FittedImageCell.h"
#include "app/common/internal/ImagePickerToolbar.h"
#include "app/common/internal/MediaLayout.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

#include <algorithm>

namespace {

// Registration and dequeuing must use the same identifier.
constexpr const char* kCellID = "photoPreviewCell";

}  // namespace

// Ticks are kept as row numbers, so assetArray must have the order of the grid that shares the
// selection, or the marks would land on other photos.
JTPhotoPreviewVC::JTPhotoPreviewVC(std::vector<device::PhotoAsset> assetArray,
    std::shared_ptr<JTImagePickerSelection> selection, ui::IndexPath currentIndexPath,
    std::shared_ptr<JTImagePickerSendBlock> sendActionBlock)
    : assets_(std::move(assetArray))
    , selection_(std::move(selection))
    , current_(currentIndexPath)
    , send_(std::move(sendActionBlock))
{
}

// Covers a screen that is freed without a viewWillDisappear() call.
JTPhotoPreviewVC::~JTPhotoPreviewVC()
{
    // The tick lives on the navigation bar, which outlives this screen.
    if (tick_)
        tick_->removeFromSuperview();
}

void JTPhotoPreviewVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    ui::Size screen = ui::Screen::size();
    double height = screen.height - media::barsHeight() - media::ImagePickerToolbar::kHeight;

    auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
    layout->scrollDirection = ui::CollectionViewScrollDirection::Horizontal;
    // Item width plus line spacing equals the page width, so paging stays aligned. On a screen 375
    // wide, cells of 365 start at 5, 380 and 755 while pages start at 0, 375 and 750, which leaves
    // 5 on either side of each photo. Change the width, spacing and insets together.
    layout->itemSize = { screen.width - 10, height - 10 };
    layout->sectionInset = { 5, 5, 5, 5 };
    layout->minimumLineSpacing = 10;
    layout->minimumInteritemSpacing = 5;
    collection_
        = std::make_shared<ui::CollectionView>(ui::Rect { 0, 0, screen.width, height }, layout);
    collection_->pagingEnabled = true;
    collection_->setBackgroundColor(ui::Color::white());
    collection_->registerClass(
        [] { return std::make_shared<media::FittedImageCell>("JTPhotoPreviewCell"); }, kCellID);
    auto self = std::static_pointer_cast<JTPhotoPreviewVC>(shared_from_this());
    collection_->setDataSource(self);
    collection_->setDelegate(self);
    view()->addSubview(collection_);
    collection_->reloadData();
    // Sets the offset that currentRow() reads, so it must come before the updateTick() at the end
    // of this method.
    collection_->scrollToItem(current_, ui::CollectionViewScrollPosition::Left, false);

    std::weak_ptr<JTPhotoPreviewVC> weak = self;
    // Our bar view includes the status area; the tick belongs in the 44-point bar below it.
    tick_ = std::make_shared<ui::Button>(
        ui::Rect { screen.width - 50, ui::NavigationBar::kStatusHeight, 30, 44 });
    tick_->setImage(ui::Image::named("choose_photo_n"));
    tick_->setImage(ui::Image::named("choose_photo_h"), ui::ControlState::Selected);
    // The screen owns the button and the button owns this action; a strong capture would be a
    // cycle that keeps both alive.
    tick_->addAction(
        [weak](ui::Control&) {
            if (auto vc = weak.lock())
                vc->tickTapped();
        },
        ui::ControlEvent::TouchUpInside);

    toolbar_ = std::make_unique<media::ImagePickerToolbar>(
        screen.width, screen.height - media::barsHeight(), [weak] {
            if (auto vc = weak.lock())
                sendImagePickerPicks(*vc, vc->assets_, *vc->selection_, vc->send_);
        });
    toolbar_->update(selection_->count(), false);
    view()->addSubview(toolbar_->view());
    updateTick();
}

void JTPhotoPreviewVC::viewWillAppear(bool animated)
{
    RXBaseViewController::viewWillAppear(animated);
    // The bar is shared by the whole navigation stack, so the tick stays on it only while this
    // screen shows.
    if (auto nav = navigationController())
        nav->navigationBar()->addSubview(tick_);
}

void JTPhotoPreviewVC::viewWillDisappear(bool animated)
{
    RXBaseViewController::viewWillDisappear(animated);
    if (tick_)
        tick_->removeFromSuperview();
}

// Before the view loads, or with no photos, this is the row given at construction. The empty check
// also keeps the clamp's upper bound from falling to -1, below its lower one.
long JTPhotoPreviewVC::currentRow() const
{
    if (!collection_ || assets_.empty())
        return current_.row;
    double width = collection_->bounds().size.width;
    // Rounds to the nearest page: with a width of 375, offset 500 gives 1.83 and so page 1, while
    // offset 600 gives 2.1 and so page 2. The clamp below catches a bounce past the last photo.
    long page = width > 0 ? static_cast<long>(collection_->contentOffset().x / width + 0.5) : 0;
    return std::clamp(page, 0L, static_cast<long>(assets_.size()) - 1);
}

void JTPhotoPreviewVC::updateTick()
{
    // The collection is filled before the tick is made, so a cell displayed in between finds it
    // null.
    if (tick_)
        tick_->setSelected(selection_->contains(currentRow()));
}

void JTPhotoPreviewVC::tickTapped()
{
    if (assets_.empty())
        return;
    long row = currentRow();
    if (tick_->isSelected()) {
        selection_->remove(row);
        tick_->setSelected(false);
    } else {
        // The grid's rule: a limit of 0 lets nothing through here either.
        if (!selection_->add(row)) {
            // Returns before the toolbar update, as a refused photo changes neither the tick nor
            // the count.
            showImagePickerLimitAlert(selection_->limitCount());
            return;
        }
        tick_->setSelected(true);
    }
    toolbar_->update(selection_->count(), true);
}

long JTPhotoPreviewVC::numberOfItemsInSection(ui::CollectionView&, long)
{
    return static_cast<long>(assets_.size());
}

std::shared_ptr<ui::CollectionViewCell> JTPhotoPreviewVC::cellForItem(
    ui::CollectionView& view, ui::IndexPath p)
{
    auto cell
        = std::static_pointer_cast<media::FittedImageCell>(view.dequeueReusableCell(kCellID, p));
    // Tested while still signed, since the cast would turn a negative row into a huge index.
    if (p.row >= 0 && p.row < static_cast<long>(assets_.size())) {
        auto library = device::PhotoLibrary::shared();
        auto full = library->fullImage(assets_[static_cast<std::size_t>(p.row)]);
        cell->setImage(full);
    }
    return cell;
}

// The index path is ignored because a cell displays as soon as its edge slides in, when the page
// nearest to rest may still be the old one.
void JTPhotoPreviewVC::willDisplayCell(ui::CollectionView&, ui::CollectionViewCell&, ui::IndexPath)
{
    updateTick();
}

// Reads the page again once it has come to rest, as no new cell need display after the halfway
// point.
void JTPhotoPreviewVC::scrollViewDidEndDecelerating(ui::ScrollView&)
{
    updateTick();
}
