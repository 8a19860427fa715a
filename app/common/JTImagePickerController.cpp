// The image picker's controller and album list. Albums are read when the list loads; the
// largest opens at once (the first of equal counts), and the back button leads to the list.
#include "app/common/JTImagePickerController.h"

#include "app/common/JTImagePickerPhotosVC.h"
#include "app/common/JTImagePickerSelection.h"
#include "app/common/internal/MediaLayout.h"
#include "platform/foundation/Log.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"

namespace {
constexpr const char* kTag = "JTImagePicker";
}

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
    auto albums = library_->albums();
    if (!albums) {
        showAccessFailure(albums.error().description());
        return;
    }
    groups_ = std::move(*albums);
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
    if (auto assets = library_->assets(album.localIdentifier); assets && !assets->empty())
        cell->imageView().setImage(
            library_->thumbnail(assets->back().localIdentifier, { 60, 60 }, 2));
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
