// The image picker's photo grid of one album, and its cell with the tick. Ticks go through
// the shared JTImagePickerSelection, so the grid and its preview apply one limit. Main
// thread only; the album's list loads on a global queue behind the loading box, and each
// thumbnail on a global queue when its cell first comes on screen.
#pragma once

#include "app/common/JTImagePickerController.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/ImageView.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

class JTImagePickerSelection;
namespace media {
class ImagePickerThumbnails;
class ImagePickerToolbar;
}  // namespace media

class JTPhotoCollectionViewCellDelegate {
public:
    virtual ~JTPhotoCollectionViewCellDelegate() = default;
    [[nodiscard]] virtual std::optional<bool> shouldDeselectItemAtIndexPath(ui::IndexPath)
    {
        return std::nullopt;
    }
    [[nodiscard]] virtual std::optional<bool> shouldSelectItemAtIndexPath(ui::IndexPath)
    {
        return std::nullopt;
    }
    virtual void didDeselectItemAtIndexPath(ui::IndexPath) { }
    virtual void didSelectItemAtIndexPath(ui::IndexPath) { }
};

class JTPhotoCollectionViewCell : public ui::CollectionViewCell {
public:
    JTPhotoCollectionViewCell();
    [[nodiscard]] std::string className() const override { return "JTPhotoCollectionViewCell"; }

    [[nodiscard]] const std::shared_ptr<ui::ImageView>& imageView() const { return imageView_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& selectedBtn() const { return tick_; }
    std::weak_ptr<JTPhotoCollectionViewCellDelegate> delegate;
    ui::IndexPath indexPath;
    void setImage(std::shared_ptr<ui::Image> image) { imageView_->setImage(std::move(image)); }
    [[nodiscard]] bool isSelectedTick() const { return tick_->isSelected(); }
    // Sets the tick; turning it on pops it.
    void setIsSelected(bool selected);

    // Overrides of CollectionViewCell:
    void prepareForReuse() override;
    void layoutSubviews() override;

private:
    void tickTapped();
    std::shared_ptr<ui::ImageView> imageView_;
    std::shared_ptr<ui::Button> tick_;
};

class JTImagePickerPhotosVC : public RXBaseViewController,
                              public ui::CollectionViewDataSource,
                              public ui::CollectionViewDelegate,
                              public JTPhotoCollectionViewCellDelegate {
public:
    JTImagePickerPhotosVC(device::PhotoAlbum assetsGroup, std::int64_t limitCount,
        std::shared_ptr<JTImagePickerSendBlock> sendActionBlock);
    ~JTImagePickerPhotosVC() override;
    [[nodiscard]] std::string className() const override { return "JTImagePickerPhotosVC"; }

    [[nodiscard]] const std::vector<device::PhotoAsset>& assetArray() const { return assets_; }
    [[nodiscard]] const std::shared_ptr<JTImagePickerSelection>& selection() const
    {
        return selection_;
    }
    [[nodiscard]] const std::shared_ptr<ui::CollectionView>& collectionView() const
    {
        return collection_;
    }
    [[nodiscard]] const media::ImagePickerToolbar& toolbar() const { return *toolbar_; }
    // How many of the album's pictures have been read for thumbnails so far.
    [[nodiscard]] std::size_t thumbnailsRead() const;

    // Overrides of RXBaseViewController: "取消" closes the picker.
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void rightBtnPressed() override;
    // Overrides of CollectionViewDataSource and CollectionViewDelegate:
    long numberOfItemsInSection(ui::CollectionView&, long) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItem(
        ui::CollectionView&, ui::IndexPath p) override;
    void didSelectItem(ui::CollectionView&, ui::IndexPath p) override;
    // Overrides of JTPhotoCollectionViewCellDelegate:
    std::optional<bool> shouldDeselectItemAtIndexPath(ui::IndexPath) override { return true; }
    std::optional<bool> shouldSelectItemAtIndexPath(ui::IndexPath p) override;
    void didDeselectItemAtIndexPath(ui::IndexPath p) override;
    void didSelectItemAtIndexPath(ui::IndexPath p) override;

private:
    void loadAssets();
    void assetsLoaded(std::vector<device::PhotoAsset> assets);

    device::PhotoAlbum group_;
    std::shared_ptr<device::PhotoLibrary> library_;
    std::vector<device::PhotoAsset> assets_;
    std::unique_ptr<media::ImagePickerThumbnails> thumbnails_;
    std::shared_ptr<JTImagePickerSelection> selection_;
    std::shared_ptr<JTImagePickerSendBlock> send_;
    std::shared_ptr<ui::CollectionView> collection_;
    std::unique_ptr<media::ImagePickerToolbar> toolbar_;
};

// Shows the limit alert ("您最多只能选择%ld张照片", "我知道了").
void showImagePickerLimitAlert(std::int64_t limitCount);
// "发送": the screen-sized pictures of the picks in tick order go to the block (once), then the
// picker closes.
void sendImagePickerPicks(ui::ViewController& screen, const std::vector<device::PhotoAsset>& assets,
    const JTImagePickerSelection& selection, const std::shared_ptr<JTImagePickerSendBlock>& send);
