// The image picker's paging preview of one album, with the tick on the navigation bar. Its
// ticks are the grid's (the same JTImagePickerSelection), under the same limit. Main thread
// only.
#pragma once

#include "app/common/JTImagePickerController.h"
#include "app/common/RXBaseViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/ImageView.h"

#include <memory>
#include <vector>

class JTImagePickerSelection;
namespace media {
class ImagePickerToolbar;
}

class JTPhotoPreviewVC : public RXBaseViewController,
                         public ui::CollectionViewDataSource,
                         public ui::CollectionViewDelegate {
public:
    JTPhotoPreviewVC(std::vector<device::PhotoAsset> assetArray,
        std::shared_ptr<JTImagePickerSelection> indexPathsForSelectedItems,
        ui::IndexPath currentIndexPath, std::shared_ptr<JTImagePickerSendBlock> sendActionBlock);
    ~JTPhotoPreviewVC() override;
    [[nodiscard]] std::string className() const override { return "JTPhotoPreviewVC"; }

    [[nodiscard]] const std::shared_ptr<ui::Button>& selectedBtn() const { return tick_; }
    [[nodiscard]] const std::shared_ptr<ui::CollectionView>& collectionView() const
    {
        return collection_;
    }
    [[nodiscard]] const media::ImagePickerToolbar& toolbar() const { return *toolbar_; }
    // The photo shown (the page the collection view rests on).
    [[nodiscard]] long currentRow() const;
    void tickTapped();

    // Overrides of ViewController:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    // Overrides of CollectionViewDataSource and CollectionViewDelegate:
    long numberOfItemsInSection(ui::CollectionView&, long) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItem(
        ui::CollectionView&, ui::IndexPath p) override;
    void willDisplayCell(ui::CollectionView&, ui::CollectionViewCell&, ui::IndexPath p) override;
    void scrollViewDidEndDecelerating(ui::ScrollView&) override;

private:
    void updateTick();

    std::vector<device::PhotoAsset> assets_;
    std::shared_ptr<JTImagePickerSelection> selection_;
    ui::IndexPath current_;
    std::shared_ptr<JTImagePickerSendBlock> send_;
    std::shared_ptr<ui::CollectionView> collection_;
    std::shared_ptr<ui::Button> tick_;
    std::unique_ptr<media::ImagePickerToolbar> toolbar_;
};
