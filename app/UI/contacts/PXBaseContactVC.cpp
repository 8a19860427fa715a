/*
 * Builds the search bar and table once the view loads, with the bar riding as the table's header
 * so that it scrolls with the rows.
 */
#include "app/UI/contacts/PXBaseContactVC.h"

#include "platform/ui/Screen.h"

const std::shared_ptr<ui::TableView>& PXBaseContactVC::mainTableView()
{
    if (!mainTableView_) {
        const ui::Size screen = ui::Screen::size();
        mainTableView_ = std::make_shared<ui::TableView>(
            ui::Rect { 0, 0, screen.width, screen.height - 49 - 44 }, ui::TableViewStyle::Plain);
        mainTableView_->separatorStyle = ui::TableViewSeparatorStyle::SingleLine;
        mainTableView_->sectionIndexColor = ui::Color::rgb(255, 0, 0);
        // shared_from_this needs a screen already held by a shared_ptr, so the first call must not
        // come from a constructor.
        mainTableView_->setDataSource(
            std::dynamic_pointer_cast<ui::TableViewDataSource>(shared_from_this()));
        mainTableView_->setDelegate(
            std::dynamic_pointer_cast<ui::TableViewDelegate>(shared_from_this()));
    }
    return mainTableView_;
}

// With zero sections this is not asked for; a derived screen that reports rows but keeps this
// override shows blank cells.
std::shared_ptr<ui::TableViewCell> PXBaseContactVC::cellForRow(ui::TableView&, ui::IndexPath)
{
    return std::make_shared<ui::TableViewCell>();
}

void PXBaseContactVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    setupUI();
}

void PXBaseContactVC::setupUI()
{
    searchBar_ = std::make_shared<ui::SearchBar>(ui::Rect { 0, 64, ui::Screen::size().width, 44 });
    searchBar_->setPlaceholder("搜索");
    mainTableView()->setTableHeaderView(searchBar_);
    view()->addSubview(mainTableView());
}
