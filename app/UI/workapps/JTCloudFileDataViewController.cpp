// The folder list. Its request's blocks come back on the main queue; a list that was closed
// meanwhile is held weakly and ignores them. Each load replaces the rows whole.
#include "app/UI/workapps/JTCloudFileDataViewController.h"

#include "app/UI/chat/JTCloudFileOpening.h"
#include "app/UI/workapps/JTCloudFileDataCell.h"
#include "app/UI/workapps/JTCloudFileDownLoadVC.h"
#include "app/UI/workapps/JTCloudFileRow.h"
#include "app/account/JTProfile.h"
#include "app/api/models/JTWorkRecords.h"
#include "app/common/Alert.h"
#include "app/service/JTPlatformManager.h"
#include "app/storage/JTCloudFileCache.h"

#include "platform/foundation/Log.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

#include <utility>

namespace {

// Shared by the page, the table and the section's header and footer, so the space around the rows
// reads as one background.
const ui::Color kCloudListGrey = ui::Color::rgb(235, 235, 235);

}  // namespace

// An empty id becomes nullopt here, so directoryID_ holds either a non-empty id or nothing, and
// the root folder has a single form in the request. An empty title is kept as it is and replaced
// only when the view loads.
JTCloudFileDataViewController::JTCloudFileDataViewController(
    std::optional<std::string> directoryID, std::string classTitle)
    : directoryID_(directoryID && !directoryID->empty() ? std::move(directoryID) : std::nullopt)
    , classTitle_(std::move(classTitle))
{
}

void JTCloudFileDataViewController::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    setNavBarWithTitle(classTitle_.empty() ? kRootTitle : classTitle_);
    view()->setBackgroundColor(kCloudListGrey);
    const ui::Size screen = ui::Screen::size();
    tableView_ = std::make_shared<ui::TableView>(
        ui::Rect { 0, 0, screen.width, screen.height - 64 }, ui::TableViewStyle::Grouped);
    tableView_->setBackgroundColor(kCloudListGrey);
    tableView_->separatorInset = ui::EdgeInsets {};
    auto self = std::static_pointer_cast<JTCloudFileDataViewController>(shared_from_this());
    tableView_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    tableView_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    view()->addSubview(tableView_);
    std::weak_ptr<JTCloudFileDataViewController> weak = self;
    // The page owns the header through refreshHeader_, so a strong capture in the header's block
    // would keep both alive for good.
    refreshHeader_ = ui::RefreshHeader::attach(tableView_, [weak] {
        if (auto page = weak.lock())
            page->getCloudFilesOnline();
    });
    // The first load goes the same way as a pull, through the header's block;
    // getCloudFilesOnline() is not called directly here.
    refreshHeader_->beginRefreshing(true);
}

void JTCloudFileDataViewController::getCloudFilesOnline()
{
    // Stays true until showFiles() or loadFailed() clears it; each answer ends in one of the two.
    loading_ = true;
    std::weak_ptr<JTCloudFileDataViewController> weak
        = std::static_pointer_cast<JTCloudFileDataViewController>(shared_from_this());
    // Started here on the main thread: the service reads the current corp from the profile,
    // which only the main thread may touch; the request itself runs on the HTTP client's thread.
    JTPlatformManager::getCloudFilesListWithDirectoryID(
        directoryID_,
        [weak](const Files& files) {
            if (auto page = weak.lock())
                page->showFiles(files);
        },
        [weak](const JTError&) {
            if (auto page = weak.lock())
                page->loadFailed();
        });
}

// The request's block has the list by const reference, so the call copies the vector but shares
// the models; that copy is then moved into files_.
void JTCloudFileDataViewController::showFiles(Files files)
{
    loading_ = false;
    files_ = std::move(files);
    if (files_.empty()) {
        // There is no delegate, so the tap arrives in the handler. It goes back only if the page
        // still exists and sits in a navigation controller.
        auto alert = std::make_shared<ui::AlertView>("", kEmptyText,
            std::weak_ptr<ui::AlertViewDelegate> {}, "确定", std::vector<std::string> {});
        std::weak_ptr<JTCloudFileDataViewController> weak
            = std::static_pointer_cast<JTCloudFileDataViewController>(shared_from_this());
        alert->handler = [weak](long index) {
            auto page = weak.lock();
            if (page && index == 0)
                if (auto nav = page->navigationController())
                    nav->popViewController(true);
        };
        alert->show();
    }
    // Both views are null until viewDidLoad() has run, and this method is public, so a list may be
    // handed over before then.
    if (tableView_)
        tableView_->reloadData();
    if (refreshHeader_)
        refreshHeader_->endRefreshing();
}

// Leaves files_ and the table alone, so rows from an earlier load stay on screen and can still be
// tapped.
void JTCloudFileDataViewController::loadFailed()
{
    loading_ = false;
    foundation::logWarning("CloudFiles", "数据获取失败");
    if (refreshHeader_)
        refreshHeader_->endRefreshing();
}

long JTCloudFileDataViewController::numberOfRowsInSection(ui::TableView&, long)
{
    return static_cast<long>(files_.size());
}

std::shared_ptr<ui::TableViewCell> JTCloudFileDataViewController::cellForRow(
    ui::TableView& table, ui::IndexPath path)
{
    // The cast gives null both when no cell is waiting for reuse and when the waiting one is of
    // another class; either way a new cell is made.
    auto cell = std::dynamic_pointer_cast<JTCloudFileDataCell>(
        table.dequeueReusableCell(JTCloudFileDataCell::kReuseID));
    if (!cell)
        cell = std::make_shared<JTCloudFileDataCell>();
    // The sign is checked before the cast, because a negative row would turn into a huge index. A
    // row outside files_ still gets a cell, but setFile() is not called on it.
    if (path.row >= 0 && static_cast<std::size_t>(path.row) < files_.size())
        cell->setFile(*files_[static_cast<std::size_t>(path.row)]);
    return cell;
}

std::optional<double> JTCloudFileDataViewController::heightForRow(ui::TableView&, ui::IndexPath)
{
    return JTCloudFileDataCell::kHeight;
}

std::optional<double> JTCloudFileDataViewController::heightForHeaderInSection(ui::TableView&, long)
{
    return files_.empty() ? 0.001 : 10.0;
}

std::optional<double> JTCloudFileDataViewController::heightForFooterInSection(
    ui::TableView& table, long)
{
    // Grey under the last row instead of empty cells.
    const double rows = JTCloudFileDataCell::kHeight * static_cast<double>(files_.size());
    // The footer takes what the rows and the 10-point header leave. With a 600-point table, 3 rows
    // need 186, so the footer is 600 - 186 - 10 = 404. With a 500-point table, 8 rows need 496 and
    // the sum gives -6, which the lower bound turns into 0.001.
    const double height = table.bounds().size.height;
    if (!files_.empty() && height > rows)
        return std::max(0.001, height - rows - 10);
    return 0.001;
}

std::shared_ptr<ui::View> JTCloudFileDataViewController::viewForHeaderInSection(
    ui::TableView&, long)
{
    auto v = std::make_shared<ui::View>();
    v->setBackgroundColor(kCloudListGrey);
    return v;
}

std::shared_ptr<ui::View> JTCloudFileDataViewController::viewForFooterInSection(
    ui::TableView&, long)
{
    auto v = std::make_shared<ui::View>();
    v->setBackgroundColor(kCloudListGrey);
    return v;
}

// Picks the next screen from the row's type and whether a copy is kept, and pushes it at the end.
// Cases that show something themselves return early; a case without a screen leaves next null.
void JTCloudFileDataViewController::didSelectRow(ui::TableView&, ui::IndexPath path)
{
    if (path.row < 0 || static_cast<std::size_t>(path.row) >= files_.size())
        return;
    // Copies the shared pointer, so the model outlives a reload that replaces files_ while the new
    // screen uses it.
    auto file = files_[static_cast<std::size_t>(path.row)];
    auto nav = navigationController();
    const std::string name = cloudrow::nameText(file->fileName);
    const std::string corp = JTProfile::shareInstance()->getCorpID().value_or("");
    auto cache = JTCloudFileCache::current();
    // Without a cache the file counts as not kept, and opening() chooses as it would for a file
    // that was not downloaded.
    auto copy
        = cache ? cache->existingCopy(file->fileID, file->version, file->fileName) : std::nullopt;
    auto screens = cloudFileScreens();
    std::shared_ptr<ui::ViewController> next;
    // The two local cases dereference copy unchecked, so opening() may return them only when it
    // was told that a copy exists.
    switch (cloudrow::opening(cloudrow::kind(*file).type, copy.has_value())) {
    case JTCloudFileRowOpening::Folder:
        next = std::make_shared<JTCloudFileDataViewController>(file->fileID, name);
        break;
    case JTCloudFileRowOpening::CannotView:
        Alert::showPopInfoWithTimeout(view(), cloudrow::kCannotViewText);
        return;
    case JTCloudFileRowOpening::Download:
        next = std::make_shared<JTCloudFileDownLoadVC>(file, corp);
        break;
    case JTCloudFileRowOpening::LocalPreview:
        // A kept copy opens where it opened after its download (a sound in the player).
        if (screens && screens->openLocalCopy(*this, *copy, file->fileName, name, corp))
            return;
        // Reached when there is no screens object or it declined the copy; next is still null, so
        // only the log line below follows.
        break;
    case JTCloudFileRowOpening::OnlinePreview:
        next = screens ? screens->onlinePreview(file, corp) : nullptr;
        break;
    case JTCloudFileRowOpening::LocalPicture:
        next = screens ? screens->pictureViewer(*copy, file, corp) : nullptr;
        break;
    case JTCloudFileRowOpening::OnlinePicture:
        next = screens ? screens->pictureViewer("", file, corp) : nullptr;
        break;
    }
    if (!next) {
        foundation::logInfo("CloudFiles", "no screen for this file yet");
        return;
    }
    if (nav)
        nav->pushViewController(next, true);
}
