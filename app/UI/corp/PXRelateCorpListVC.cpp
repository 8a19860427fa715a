/*
 * Shows the two corp sections in a table and turns taps into calls on the model. Rows are read
 * straight from the model, so each change to its lists or mode must be followed by a reload. Edit
 * mode swaps the row type and adds a bar with select-all, download and delete. Downloads from a
 * row's button and from the bar take the same path, which reports each result on its own.
 */
#include "app/UI/corp/PXRelateCorpListVC.h"

#include "app/UI/corp/PXRealteCorpListSelectCell.h"
#include "app/common/Alert.h"

#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

#include <utility>

namespace {

// One factory shared by all instances, created on first use. Until one is set, tapping a
// downloaded corp opens nothing.
PXRelateCorpListVC::ContactsScreenFactory& contactsFactory()
{
    static PXRelateCorpListVC::ContactsScreenFactory factory;
    return factory;
}

}  // namespace

// The factory is read at the time of a tap, so setting it also affects screens already open.
void PXRelateCorpListVC::setContactsScreenFactory(ContactsScreenFactory factory)
{
    contactsFactory() = std::move(factory);
}

// An empty downloader is passed through, and the model then uses its default.
PXRelateCorpListVC::PXRelateCorpListVC(PXRelateCorpListModel::Corps downloaded,
    PXRelateCorpListModel::Corps others, PXRelateCorpListModel::Downloader downloader)
    : model_(PXRelateCorpListModel::create(
        std::move(downloaded), std::move(others), std::move(downloader)))
{
}

void PXRelateCorpListVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    initNavigationBar(kTitle, std::nullopt, std::nullopt, std::nullopt, std::string("编辑"));
    const ui::Size screen = ui::Screen::size();
    // On a 667 high screen the table is 603 high. The bar below starts at 559 and is 44 high, so
    // it ends at 603 too and covers the table's last 44 points.
    tableView_ = std::make_shared<ui::TableView>(
        ui::Rect { 0, 0, screen.width, screen.height - 64 }, ui::TableViewStyle::Plain);
    tableView_->setBackgroundColor(ui::Color::rgb(245, 245, 245));
    tableView_->separatorStyle = ui::TableViewSeparatorStyle::None;
    auto self = std::static_pointer_cast<PXRelateCorpListVC>(shared_from_this());
    tableView_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    tableView_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    view()->addSubview(tableView_);

    // Built now, shown only in edit mode.
    bottomView_ = std::make_shared<ui::View>(ui::Rect { 0, screen.height - 108, screen.width, 44 });
    bottomView_->setBackgroundColor(ui::Color::lightGray());
    // The page keeps the bar, and the bar its buttons; a strong capture in their handlers would
    // close a cycle and keep the page alive.
    std::weak_ptr<PXRelateCorpListVC> weak = self;
    const std::pair<long, const char*> buttons[]
        = { { kSelectAllTag, "全选" }, { kDownloadTag, "下载" }, { kDeleteTag, "删除" } };
    // On a 320 wide screen the buttons start at 0, 135 and 270: left, centre and right.
    const double xs[] = { 0, (screen.width - 50) / 2, screen.width - 50 };
    for (std::size_t i = 0; i < 3; ++i) {
        auto button = std::make_shared<ui::Button>(ui::Rect { xs[i], 0, 50, 44 });
        // The tag tells btnClick() which action was tapped, so one handler serves all three
        // buttons.
        button->setTag(buttons[i].first);
        button->setTitle(buttons[i].second);
        button->setTitleColor(ui::Color::rgb(0, 122, 255));
        button->addTarget(
            self,
            [weak](ui::Control& control) {
                if (auto page = weak.lock())
                    page->btnClick(control.tag());
            },
            ui::ControlEvent::TouchUpInside);
        bottomView_->addSubview(button);
    }
}

// The model switches first; the title, the bar and the rows then follow its new state.
void PXRelateCorpListVC::rightBtnPressed()
{
    model_->toggleEdit();
    setRightItemTitle(model_->isEdit() ? "取消" : "编辑");
    if (model_->isEdit())
        view()->addSubview(bottomView_);
    else
        bottomView_->removeFromSuperview();
    // The two modes use different cell classes, so the visible rows have to be rebuilt.
    tableView_->reloadData();
}

void PXRelateCorpListVC::btnClick(long tag)
{
    if (tag == kSelectAllTag) {
        model_->selectAll();
        tableView_->reloadData();
        return;
    }
    if (tag == kDownloadTag) {
        // A copy, because selection() returns a live reference and a finished download removes its
        // corp from it.
        const auto chosen = model_->selection(PXRelateCorpListModel::kOtherSection);
        for (const auto& corp : chosen)
            downloadBtnClickWithCorpID(std::to_string(corp.id));
        return;
    }
    if (tag != kDeleteTag)
        return;
    // The model leaves edit mode whatever this returns, so the title and table are brought back to
    // browse mode in both cases.
    const bool deleted = model_->deleteSelected();
    // Weak, so the pending popup does not keep the bar alive after the screen has gone.
    std::weak_ptr<ui::View> bar = bottomView_;
    Alert::showPopInfoWithTimeout(view(), deleted ? "删除成功" : "企业没被下载", [bar] {
        if (auto shown = bar.lock())
            shown->removeFromSuperview();
    });
    setRightItemTitle("编辑");
    tableView_->reloadData();
}

// Serves the row's button and, once per chosen corp, the bar's download button. The reload on
// success moves the corp to the downloaded section; a failure leaves the lists as they were, so
// only the message appears.
void PXRelateCorpListVC::downloadBtnClickWithCorpID(const std::string& corpID)
{
    std::weak_ptr<PXRelateCorpListVC> weak
        = std::static_pointer_cast<PXRelateCorpListVC>(shared_from_this());
    model_->download(corpID, [weak](bool ok) {
        auto self = weak.lock();
        if (!self)
            return;
        if (ok)
            self->tableView_->reloadData();
        Alert::showPopInfoWithTimeout(self->view(), ok ? "下载成功" : "下载失败");
    });
}

long PXRelateCorpListVC::numberOfRowsInSection(ui::TableView&, long section)
{
    return static_cast<long>(model_->corps(section).size());
}

std::shared_ptr<ui::TableViewCell> PXRelateCorpListVC::cellForRow(
    ui::TableView& table, ui::IndexPath path)
{
    const auto& corps = model_->corps(path.section);
    // Not range-checked: it relies on the table asking only for rows that numberOfRowsInSection()
    // has counted, and so on a reload after each list change.
    const auto& corp = corps[static_cast<std::size_t>(path.row)];
    const bool downloaded = path.section == PXRelateCorpListModel::kDownloadedSection;
    if (model_->isEdit()) {
        // Each mode has its own reuse id. An empty queue or a cell of another class gives null
        // here, and a new cell is made.
        auto cell = std::dynamic_pointer_cast<PXRealteCorpListSelectCell>(
            table.dequeueReusableCell(PXRealteCorpListSelectCell::kReuseID));
        if (!cell)
            cell = std::make_shared<PXRealteCorpListSelectCell>();
        // selectType() gives only 1 or 2, so a reused cell's old mark is always replaced.
        cell->setupUIWithModel(corp, model_->selectType(path.section, path.row), downloaded);
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<PXRelateCorpListCell>(
        table.dequeueReusableCell(PXRelateCorpListCell::kReuseID));
    if (!cell)
        cell = std::make_shared<PXRelateCorpListCell>();
    // Needed for new cells as well as reused ones; without it a tap on the download button reaches
    // nobody.
    cell->setDelegate(std::static_pointer_cast<PXRelateCorpListVC>(shared_from_this()));
    cell->setupUIWithModel(corp, downloaded);
    // Set on every use, so a reused row never keeps the other section's state.
    cell->downloadBtn()->setHidden(downloaded);
    cell->downloadImageView()->setHidden(downloaded);
    return cell;
}

void PXRelateCorpListVC::didSelectRow(ui::TableView& table, ui::IndexPath path)
{
    if (model_->isEdit()) {
        model_->toggleSelection(path.section, path.row);
        // Only this row is reloaded, as a toggle changes no other row's mark.
        table.reloadRows({ path }, ui::TableViewRowAnimation::None);
        return;
    }
    if (path.section == PXRelateCorpListModel::kOtherSection) {
        Alert::showPopInfoWithTimeout(view(), "您还未下载该企业数据！");
        return;
    }
    const auto& corps = model_->downloaded();
    if (path.row < 0 || static_cast<std::size_t>(path.row) >= corps.size())
        return;
    auto nav = navigationController();
    // Tested before the call, because calling an empty std::function throws.
    auto screen = contactsFactory() ? contactsFactory()(corps[static_cast<std::size_t>(path.row)])
                                    : nullptr;
    // Without a navigation controller or a screen from the factory, the tap has no effect.
    if (nav && screen)
        nav->pushViewController(screen, true);
}
