// The image picker's grid. The album's assets are listed on a global queue (names and dates,
// no picture read); the collection view is made on the main queue once the list is there, so
// nothing reads it while it grows. Square thumbnails are made on a global queue as cells come
// on screen, so an album of thousands opens after reading one screenful. The grid opens at the
// album's end.
#include "app/common/JTImagePickerPhotosVC.h"

#include "app/common/Alert.h"
#include "app/common/JTImagePickerSelection.h"
#include "app/common/JTPhotoPreviewVC.h"
#include "app/common/internal/ImagePickerThumbnails.h"
#include "app/common/internal/ImagePickerToolbar.h"
#include "app/common/internal/MediaLayout.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Screen.h"

namespace {
constexpr const char* kCellID = "photoCell";
// Thumbnails are made at scale 2 so they stay sharp on the screen.
constexpr double kThumbnailScale = 2;
}  // namespace

// JTPhotoCollectionViewCell --------------------------------------------------------------------

JTPhotoCollectionViewCell::JTPhotoCollectionViewCell()
    : imageView_(std::make_shared<ui::ImageView>())
    , tick_(std::make_shared<ui::Button>())
{
    imageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    // Aspect fill lets a picture reach past its frame, so without clipping it would draw over the
    // neighbouring cells.
    imageView_->setClipsToBounds(true);
    contentView().addSubview(imageView_);
    tick_->setImage(ui::Image::named("choose_photo_n"));
    tick_->setImage(ui::Image::named("choose_photo_h"), ui::ControlState::Selected);
    // The action reaches the cell through the button's parent chain: the cell owns the button.
    tick_->addAction(
        [](ui::Control& c) {
            // The walk starts at the button's parent and passes the content view before it meets
            // the cell; if no cell is found, the tap does nothing.
            for (ui::View* v = c.superviewPtr(); v; v = v->superviewPtr()) {
                if (auto* cell = dynamic_cast<JTPhotoCollectionViewCell*>(v)) {
                    cell->tickTapped();
                    return;
                }
            }
        },
        ui::ControlEvent::TouchUpInside);
    contentView().addSubview(tick_);
}

// The pop is two steps: the button grows to 1.2 times its size over 0.1 seconds, then the
// completion block puts the identity transform back. Turning the tick off returns early and
// animates nothing.
void JTPhotoCollectionViewCell::setIsSelected(bool selected)
{
    tick_->setSelected(selected);
    if (!selected)
        return;
    std::weak_ptr<ui::Button> weak = tick_;
    ui::View::animate(
        0.1,
        [weak] {
            if (auto t = weak.lock())
                t->setTransform(ui::AffineTransform::scale(1.2, 1.2));
        },
        [weak](bool) {
            if (auto t = weak.lock())
                t->setTransform(ui::AffineTransform::identity());
        });
}

// The delegate is asked first and told last. Its answer has three values: only an explicit false
// stops the tap, while nullopt, the default of the delegate interface, lets it through. With no
// delegate the tick just flips on screen and no selection is updated.
void JTPhotoCollectionViewCell::tickTapped()
{
    bool on = tick_->isSelected();
    auto d = delegate.lock();
    if (!d) {
        tick_->setSelected(!on);
        return;
    }
    // `on` is the state before the tap, so a ticked cell asks about deselecting and an unticked
    // one about selecting.
    std::optional<bool> allowed = on ? d->shouldDeselectItemAtIndexPath(indexPath)
                                     : d->shouldSelectItemAtIndexPath(indexPath);
    if (allowed && !*allowed)
        return;
    setIsSelected(!on);
    if (on)
        d->didDeselectItemAtIndexPath(indexPath);
    else
        d->didSelectItemAtIndexPath(indexPath);
}

void JTPhotoCollectionViewCell::prepareForReuse()
{
    ui::CollectionViewCell::prepareForReuse();
    // Set on the button directly, since a recycled cell should change without the pop. The picture
    // and index path are replaced later in cellForItem().
    tick_->setSelected(false);
}

void JTPhotoCollectionViewCell::layoutSubviews()
{
    ui::CollectionViewCell::layoutSubviews();
    ui::Size size = bounds().size;
    imageView_->setFrame({ 0, 0, size.width, size.height });
    // The tick is a 27-point square held 2 points off the right and bottom edges; in a cell 100
    // points wide it starts at x = 71.
    tick_->setFrame({ size.width - 27 - 2, size.height - 27 - 2, 27, 27 });
}

// Shared actions -------------------------------------------------------------------------------

void showImagePickerLimitAlert(std::int64_t limitCount)
{
    auto alert = std::make_shared<ui::AlertView>(std::string(), imagePickerLimitMessage(limitCount),
        std::weak_ptr<ui::AlertViewDelegate>(), "我知道了", std::vector<std::string> {});
    alert->show();
}

// Runs start to finish on the calling thread, reading one full picture after another. Rows outside
// `assets` and pictures that cannot be read are skipped, so the block can get fewer images than
// there are ticks, or an empty list.
void sendImagePickerPicks(ui::ViewController& screen, const std::vector<device::PhotoAsset>& assets,
    const JTImagePickerSelection& selection, const std::shared_ptr<JTImagePickerSendBlock>& send)
{
    auto library = device::PhotoLibrary::shared();
    ui::Size screenSize = ui::Screen::size();
    std::vector<std::shared_ptr<ui::Image>> images;
    for (long row : selection.rows()) {
        if (row < 0 || row >= static_cast<long>(assets.size()))
            continue;
        auto full = library->fullImage(assets[static_cast<std::size_t>(row)]);
        if (!full)
            continue;
        ui::Size size = full->size();
        // One factor for both sides keeps the proportions, and the cap of 1.0 means small pictures
        // are never enlarged. With a 375 x 667 screen at scale 2, a 3000 x 4000 picture gives
        // min(1, 0.25, 0.33) = 0.25 and is sent as 750 x 1000.
        double fit = std::min({ 1.0, screenSize.width * ui::Screen::scale() / size.width,
            screenSize.height * ui::Screen::scale() / size.height });
        images.push_back(fit < 1 ? full->scaledTo({ size.width * fit, size.height * fit }) : full);
    }
    if (send && *send) {
        // The function object is shared with the other screens of the picker, so it is taken out
        // and emptied before the call. A second send, even one made from inside the block, then
        // finds nothing to call. The explicit nullptr matters because a moved-from std::function
        // has no guaranteed state.
        auto block = std::move(*send);
        *send = nullptr;
        block(std::move(images));
    }
    if (auto nav = screen.navigationController())
        nav->dismissViewController(true);
}

// JTImagePickerPhotosVC ------------------------------------------------------------------------

JTImagePickerPhotosVC::JTImagePickerPhotosVC(device::PhotoAlbum assetsGroup,
    std::int64_t limitCount, std::shared_ptr<JTImagePickerSendBlock> sendActionBlock)
    : group_(std::move(assetsGroup))
    , library_(device::PhotoLibrary::shared())
    , selection_(std::make_shared<JTImagePickerSelection>(limitCount))
    , send_(std::move(sendActionBlock))
{
}

// Defined here because the header only forward-declares the thumbnail and toolbar classes, and
// unique_ptr needs the complete types to destroy them.
JTImagePickerPhotosVC::~JTImagePickerPhotosVC() = default;

std::size_t JTImagePickerPhotosVC::thumbnailsRead() const
{
    // There is no thumbnail maker until assetsLoaded() has run, hence the 0.
    return thumbnails_ ? thumbnails_->requestedCount() : 0;
}

void JTImagePickerPhotosVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    initNavigationBar(group_.title + " (" + std::to_string(group_.assetCount) + ")", std::nullopt,
        std::nullopt, std::nullopt, "取消");

    // The box stays up while the list is read; assetsLoaded() takes it down.
    Alert::showLoadingView(view(), "加载相册");
    ui::Size screen = ui::Screen::size();
    std::weak_ptr<JTImagePickerPhotosVC> self
        = std::static_pointer_cast<JTImagePickerPhotosVC>(shared_from_this());
    // The toolbar must exist before loadAssets(), because assetsLoaded() places the grid beneath
    // its view. Its callback holds the controller weakly: the controller owns the toolbar, so a
    // strong pointer would keep both alive forever.
    toolbar_ = std::make_unique<media::ImagePickerToolbar>(
        screen.width, screen.height - media::barsHeight(), [self] {
            if (auto vc = self.lock())
                sendImagePickerPicks(*vc, vc->assets_, *vc->selection_, vc->send_);
        });
    view()->addSubview(toolbar_->view());
    loadAssets();
}

void JTImagePickerPhotosVC::loadAssets()
{
    std::weak_ptr<JTImagePickerPhotosVC> weak
        = std::static_pointer_cast<JTImagePickerPhotosVC>(shared_from_this());
    // The library and album identifier are copied into the block, so the global queue never
    // touches the controller's own fields.
    auto library = library_;
    std::string album = group_.localIdentifier;
    foundation::DispatchQueue::global()->async([weak, library, album] {
        if (weak.expired())
            return;  // the grid has gone: read nothing
        std::vector<device::PhotoAsset> assets;
        // A listing that fails leaves `assets` empty; the grid then still appears, with no items,
        // and the loading box still goes away.
        if (auto listed = library->assets(album))
            assets = std::move(*listed);
        foundation::DispatchQueue::main()->async([weak, assets = std::move(assets)]() mutable {
            if (auto vc = weak.lock())
                vc->assetsLoaded(std::move(assets));
        });
    });
}

// Order matters here: the assets and the thumbnail maker are in place before the collection view
// exists, since its data source calls read both.
void JTImagePickerPhotosVC::assetsLoaded(std::vector<device::PhotoAsset> assets)
{
    assets_ = std::move(assets);
    double side = media::thumbnailSide(ui::Screen::size().width);
    std::weak_ptr<JTImagePickerPhotosVC> weak
        = std::static_pointer_cast<JTImagePickerPhotosVC>(shared_from_this());
    thumbnails_ = std::make_unique<media::ImagePickerThumbnails>(library_, ui::Size { side, side },
        kThumbnailScale, [weak](long row, const std::shared_ptr<ui::Image>& image) {
            auto vc = weak.lock();
            if (!vc || !vc->collection_)
                return;
            // By the time a thumbnail is ready its row may have scrolled away or its cell may
            // serve another row. The cast yields null for a missing cell, and the row check keeps
            // a picture out of the wrong one.
            auto cell = std::dynamic_pointer_cast<JTPhotoCollectionViewCell>(
                vc->collection_->cellForItemAtIndexPath({ 0, row }));
            if (cell && cell->indexPath.row == row)
                cell->setImage(image);
        });
    thumbnails_->setAssets(assets_);
    ui::Size screen = ui::Screen::size();
    auto layout = media::thumbnailGridLayout(screen.width);
    // The grid ends where the toolbar starts, so its last row is not covered.
    collection_ = std::make_shared<ui::CollectionView>(
        ui::Rect { 0, 0, screen.width,
            screen.height - media::barsHeight() - media::ImagePickerToolbar::kHeight },
        layout);
    collection_->setBackgroundColor(ui::Color::white());
    collection_->registerClass<JTPhotoCollectionViewCell>(kCellID);
    auto self = std::static_pointer_cast<JTImagePickerPhotosVC>(shared_from_this());
    collection_->setDataSource(self);
    collection_->setDelegate(self);
    view()->insertSubviewBelow(collection_, toolbar_->view().get());
    Alert::dismissLoadingView();
    collection_->reloadData();
    // The last index is size - 1, which would be -1 for an empty album. The scroll follows
    // reloadData() so that the view already knows its items.
    if (!assets_.empty()) {
        collection_->scrollToItem({ 0, static_cast<long>(assets_.size()) - 1 },
            ui::CollectionViewScrollPosition::Top, false);
    }
}

void JTImagePickerPhotosVC::rightBtnPressed()
{
    if (auto nav = navigationController())
        nav->dismissViewController(true);
}

// This can run before the list has loaded, when there is no collection view yet. On return from
// the preview, both the ticks and the toolbar count are refreshed from the shared selection.
void JTImagePickerPhotosVC::viewWillAppear(bool animated)
{
    RXBaseViewController::viewWillAppear(animated);
    if (collection_)
        collection_->reloadData();  // ticks made in the preview show here
    if (toolbar_)
        toolbar_->update(selection_->count(), true);
}

long JTImagePickerPhotosVC::numberOfItemsInSection(ui::CollectionView&, long)
{
    return static_cast<long>(assets_.size());
}

std::shared_ptr<ui::CollectionViewCell> JTImagePickerPhotosVC::cellForItem(
    ui::CollectionView& view, ui::IndexPath p)
{
    // The static cast relies on assetsLoaded() having registered this cell class under the same
    // identifier.
    auto cell
        = std::static_pointer_cast<JTPhotoCollectionViewCell>(view.dequeueReusableCell(kCellID, p));
    // A reused cell shows nothing of its last row while this row's thumbnail is made.
    cell->setImage(thumbnails_ ? thumbnails_->thumbnail(p.row) : nullptr);
    cell->delegate = std::static_pointer_cast<JTImagePickerPhotosVC>(shared_from_this());
    // The cell must carry its current path, because both its tick callbacks and the late thumbnail
    // check identify the row by it.
    cell->indexPath = p;
    // Goes past setIsSelected() so that scrolling or reloading does not make ticked cells pop.
    cell->selectedBtn()->setSelected(selection_->contains(p.row));
    return cell;
}

void JTImagePickerPhotosVC::didSelectItem(ui::CollectionView&, ui::IndexPath p)
{
    if (!navigationController())
        return;
    // The preview works on the same selection and send block as the grid, so ticks and sending
    // carry over between the two.
    auto preview = std::make_shared<JTPhotoPreviewVC>(assets_, selection_, p, send_);
    navigationController()->pushViewController(preview, true);
}

std::optional<bool> JTImagePickerPhotosVC::shouldSelectItemAtIndexPath(ui::IndexPath)
{
    // The alert is shown here and the false makes tickTapped() stop before it changes the button.
    // A limit of 0 takes this path on the first tap.
    if (selection_->canAdd())
        return true;
    showImagePickerLimitAlert(selection_->limitCount());
    return false;
}

void JTImagePickerPhotosVC::didSelectItemAtIndexPath(ui::IndexPath p)
{
    selection_->add(p.row);
    toolbar_->update(selection_->count(), true);
}

void JTImagePickerPhotosVC::didDeselectItemAtIndexPath(ui::IndexPath p)
{
    // Later picks move up and keep their order: ticks 5, 9, 2 become 5, 2 when 9 is removed, and
    // ticking 9 again puts it last.
    selection_->remove(p.row);
    toolbar_->update(selection_->count(), true);
}
