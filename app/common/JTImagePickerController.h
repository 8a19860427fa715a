// The image picker: a modal navigation stack of the album list, the photo grid of one album
// and a paging preview. The user ticks up to a limit of photos and presses "发送"; the send
// block gets the ticked photos, screen-sized, in the order they were ticked, and the picker
// closes itself. Pictures come from the shared device::PhotoLibrary. Main thread only.
#pragma once

#include "app/common/RXBaseViewController.h"
#include "platform/device/PhotoLibrary.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace media {
class ImagePickerThumbnails;
}  // namespace media

// Called at most once, on the main thread, with the picked photos.
using JTImagePickerSendBlock = std::function<void(std::vector<std::shared_ptr<ui::Image>>)>;

class JTImagePickerController : public ui::NavigationController {
public:
    // A picker rooted at a new album list; a limit of 0 or less lets nothing be ticked. The
    // caller presents it modally.
    [[nodiscard]] static std::shared_ptr<JTImagePickerController> create(
        std::int64_t limitCount, JTImagePickerSendBlock sendActionBlock);
    [[nodiscard]] std::string className() const override { return "JTImagePickerController"; }
};

class JTImagePickerGroupVC : public RXBaseViewController,
                             public ui::TableViewDataSource,
                             public ui::TableViewDelegate {
public:
    JTImagePickerGroupVC(std::int64_t limitCount, JTImagePickerSendBlock sendActionBlock);
    ~JTImagePickerGroupVC() override;
    [[nodiscard]] std::string className() const override { return "JTImagePickerGroupVC"; }

    [[nodiscard]] const std::vector<device::PhotoAlbum>& groupArray() const { return groups_; }
    [[nodiscard]] const std::shared_ptr<ui::TableView>& groupTableView() const { return table_; }

    // Overrides of RXBaseViewController: "取消" closes the picker.
    void viewDidLoad() override;
    void rightBtnPressed() override;
    // Overrides of TableViewDataSource and TableViewDelegate:
    long numberOfRowsInSection(ui::TableView&, long) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath p) override;
    void didSelectRow(ui::TableView&, ui::IndexPath p) override;

private:
    // Asks for access, then reads the albums off the main thread; albumsListed() takes them.
    void listAlbums();
    void albumsListed(std::vector<device::PhotoAlbum> albums,
        std::vector<device::PhotoAsset> posters, const std::optional<foundation::Error>& error);
    void showAccessFailure(const std::string& description);

    std::shared_ptr<device::PhotoLibrary> library_;
    std::vector<device::PhotoAlbum> groups_;
    std::unique_ptr<media::ImagePickerThumbnails> posters_;  // by row, made as rows show
    std::shared_ptr<ui::TableView> table_;
    std::int64_t limitCount_;
    // Shared with every grid: "发送" anywhere ends the picker once.
    std::shared_ptr<JTImagePickerSendBlock> sendActionBlock_;
};
