// The image picker's controller and album list. When the list loads it asks for the library's
// access; the answer comes later on the library's queue, which then reads the albums off the
// main thread, so by the time the list (or the refusal alert) is shown the picker is on screen
// and the alert goes over it. The largest album opens at once (the first of equal counts), and
// the back button leads to the list. Album posters are made as their rows show.
#include "app/common/JTImagePickerController.h"

#include "app/common/JTImagePickerPhotosVC.h"
#include "app/common/JTImagePickerSelection.h"
#include "app/common/internal/ImagePickerThumbnails.h"
#include "app/common/internal/MediaLayout.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"

namespace {

constexpr const char* kTag = "JTImagePicker";

// What the library's queue hands the list: the albums with the newest picture of each (its
// poster; an empty file for an empty album), or why they cannot be read.
struct AlbumListing {
    std::vector<device::PhotoAlbum> albums;
    std::vector<device::PhotoAsset> posters;
    std::optional<foundation::Error> error;
};

AlbumListing readAlbums(const device::PhotoLibrary& library, device::AuthorizationStatus status)
{
    AlbumListing listing;
    if (status != device::AuthorizationStatus::Authorized) {
        listing.error = device::accessError(status, "photo library");
        return listing;
    }
    auto albums = library.albums();
    if (!albums) {
        listing.error = albums.error();
        return listing;
    }
    listing.albums = std::move(*albums);
    for (const device::PhotoAlbum& album : listing.albums) {
        auto assets = library.assets(album.localIdentifier);
        listing.posters.push_back(
            assets && !assets->empty() ? assets->back() : device::PhotoAsset {});
    }
    return listing;
}

}  // namespace

std::shared_ptr<JTImagePickerController> JTImagePickerController::create(
    std::int64_t limitCount, JTImagePickerSendBlock sendActionBlock)
{
    auto picker = std::make_shared<JTImagePickerController>();
    media::styleNavigationBar(*picker);
    picker->setViewControllers(
        { std::make_shared<JTImagePickerGroupVC>(limitCount, std::move(sendActionBlock)) });
    return picker;
}

JTImagePickerGroupVC::JTImagePickerGroupVC(
    std::int64_t limitCount, JTImagePickerSendBlock sendActionBlock)
    : limitCount_(limitCount)
    , sendActionBlock_(std::make_shared<JTImagePickerSendBlock>(std::move(sendActionBlock)))
{
}

JTImagePickerGroupVC::~JTImagePickerGroupVC() = default;

void JTImagePickerGroupVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    initNavigationBar("相册", std::nullopt, std::nullopt, std::nullopt, "取消");

    ui::Size screen = ui::Screen::size();
    table_ = std::make_shared<ui::TableView>(
        ui::Rect { 0, 0, screen.width, screen.height - media::barsHeight() });
    table_->rowHeight = 70;
    auto self = std::static_pointer_cast<JTImagePickerGroupVC>(shared_from_this());
    table_->setDataSource(self);
    table_->setDelegate(self);
    view()->addSubview(table_);
    listAlbums();
}

void JTImagePickerGroupVC::rightBtnPressed()
{
    if (auto nav = navigationController())
        nav->dismissViewController(true);
}

void JTImagePickerGroupVC::listAlbums()
{
    library_ = device::PhotoLibrary::shared();
    std::weak_ptr<JTImagePickerGroupVC> weak
        = std::static_pointer_cast<JTImagePickerGroupVC>(shared_from_this());
    std::weak_ptr<device::PhotoLibrary> library = library_;
    // Asked on every open: a decided status answers as it stands, an undecided one asks the
    // user first.
    library_->requestAuthorization([weak, library](device::AuthorizationStatus status) {
        auto reader = library.lock();
        if (!reader || weak.expired())
            return;
        foundation::DispatchQueue::main()->async(
            [weak, listing = readAlbums(*reader, status)]() mutable {
                if (auto self = weak.lock())
                    self->albumsListed(
                        std::move(listing.albums), std::move(listing.posters), listing.error);
            });
    });
}

void JTImagePickerGroupVC::albumsListed(std::vector<device::PhotoAlbum> albums,
    std::vector<device::PhotoAsset> posters, const std::optional<foundation::Error>& error)
{
    if (error) {
        showAccessFailure(error->description());
        return;
    }
    groups_ = std::move(albums);
    std::weak_ptr<JTImagePickerGroupVC> weak
        = std::static_pointer_cast<JTImagePickerGroupVC>(shared_from_this());
    posters_ = std::make_unique<media::ImagePickerThumbnails>(
        library_, ui::Size { 60, 60 }, 2, [weak](long row, const std::shared_ptr<ui::Image>&) {
            if (auto self = weak.lock(); self && self->table_)
                self->table_->reloadRows({ ui::IndexPath { 0, row } });
        });
    posters_->setAssets(std::move(posters));
    if (auto largest = imagePickerLargestAlbum(groups_); largest && navigationController()) {
        navigationController()->pushViewController(
            std::make_shared<JTImagePickerPhotosVC>(
                groups_[*largest], limitCount_, sendActionBlock_),
            false);
    }
    table_->reloadData();
}

void JTImagePickerGroupVC::showAccessFailure(const std::string& description)
{
    foundation::logWarning(kTag, "相册访问失败 =" + description);
    foundation::logWarning(kTag,
        description.find("Global denied access") != std::string::npos
            ? "请在'app设置页->照片'设为打开状态."
            : "相册访问失败.");
    auto alert = std::make_shared<ui::AlertView>("提示",
        "请到\"设置->隐私->照片\"功能中，找到应用程序\"Orbalt\"开启权限",
        std::weak_ptr<ui::AlertViewDelegate>(), "确定", std::vector<std::string> {});
    std::weak_ptr<ui::ViewController> weak = shared_from_this();
    alert->handler = [weak](long) {
        if (auto vc = weak.lock(); vc && vc->navigationController())
            vc->navigationController()->dismissViewController(true);
    };
    alert->show();
}

long JTImagePickerGroupVC::numberOfRowsInSection(ui::TableView&, long)
{
    return static_cast<long>(groups_.size());
}

std::shared_ptr<ui::TableViewCell> JTImagePickerGroupVC::cellForRow(ui::TableView&, ui::IndexPath p)
{
    // A fresh cell per row: the list is a handful of albums.
    auto cell = std::make_shared<ui::TableViewCell>();
    if (p.row < 0 || p.row >= static_cast<long>(groups_.size()))
        return cell;
    const device::PhotoAlbum& album = groups_[static_cast<std::size_t>(p.row)];
    cell->textLabel().setText(album.title + " (" + std::to_string(album.assetCount) + ")");
    if (posters_)
        cell->imageView().setImage(posters_->thumbnail(p.row));
    return cell;
}

void JTImagePickerGroupVC::didSelectRow(ui::TableView&, ui::IndexPath p)
{
    if (p.row < 0 || p.row >= static_cast<long>(groups_.size()) || !navigationController())
        return;
    navigationController()->pushViewController(
        std::make_shared<JTImagePickerPhotosVC>(
            groups_[static_cast<std::size_t>(p.row)], limitCount_, sendActionBlock_),
        true);
}
