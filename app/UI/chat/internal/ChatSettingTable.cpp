/*
 * Builds the pieces that chat settings screens put together: a table, a section band, switch rows,
 * a confirmation sheet and the step to a contact's detail. It keeps no state; each function works
 * on what it is given, and choices go back to the caller through the callbacks passed in.
 */
#include "app/UI/chat/internal/ChatSettingTable.h"

#include "app/UI/contacts/JTContactsDetailVC.h"
#include "app/common/JTGlobalActionSheet.h"

#include "platform/ui/AlertView.h"
#include "platform/ui/Color.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SmallControls.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

#include <utility>
#include <vector>

namespace chatsetting {

namespace {

ui::Color grey(int v)
{
    return ui::Color::rgb(v, v, v);
}

}  // namespace

std::shared_ptr<ui::TableView> makeTable(const std::shared_ptr<ui::TableViewDataSource>& source,
    const std::shared_ptr<ui::TableViewDelegate>& delegate)
{
    const auto size = ui::Screen::size();
    // A screen 736 high loses 62 points and any other height 64, so 667 leaves a table of 603.
    auto table = std::make_shared<ui::TableView>(
        ui::Rect { 0, 0, size.width, size.height - (size.height == 736 ? 62 : 64) });
    table->separatorStyle = ui::TableViewSeparatorStyle::None;
    table->setBackgroundColor(grey(245));
    table->setDataSource(source);
    table->setDelegate(delegate);
    return table;
}

std::shared_ptr<ui::View> sectionBand()
{
    auto band = std::make_shared<ui::View>(ui::Rect { 0, 0, ui::Screen::size().width, 5 });
    band->setBackgroundColor(grey(245));
    return band;
}

void makeSwitchRow(ui::TableViewCell& cell, long row, bool on, bool withLine,
    std::function<void(int tag, bool on)> changed)
{
    // Every row other than 0 gets the silence title, so callers must pass only the two rows meant
    // here.
    cell.textLabel().setText(row == 0 ? "置顶聊天" : "静音聊天");
    cell.selectionStyle = ui::TableViewCellSelectionStyle::None;
    auto toggle = std::make_shared<ui::Switch>();
    toggle->setOn(on);
    const int tag = static_cast<int>(row);
    // The handler reads the state from the control it is handed. Capturing the shared pointer to
    // the switch instead would make the switch own itself through its own action.
    toggle->addAction([changed = std::move(changed), tag](
                          ui::Control& c) { changed(tag, static_cast<ui::Switch&>(c).isOn()); },
        ui::ControlEvent::ValueChanged);
    cell.accessoryView = toggle;
    if (withLine) {
        // Half a point high and ending exactly at the row's bottom: it starts at 49.5 of 50.
        auto line = std::make_shared<ui::View>(
            ui::Rect { 0, kRowHeight - 0.5, ui::Screen::size().width, 0.5 });
        line->setBackgroundColor(grey(229));
        cell.contentView().addSubview(line);
    }
}

void confirmDestructive(const std::shared_ptr<ui::View>& view, const std::string& title,
    std::function<void()> confirmed)
{
    // No delegate is given, as the answer arrives through the handler set below.
    auto sheet = std::make_shared<JTGlobalActionSheet>(std::string {},
        std::weak_ptr<ui::ActionSheetDelegate> {}, "取消", title, std::vector<std::string> {});
    sheet->setCanGlobalDismiss(true);
    // The sheet owns its handler, so the plain pointer back to it lives as long as the handler.
    sheet->handler = [confirmed = std::move(confirmed), sheet = sheet.get()](long index) {
        // Every other index, such as that of the cancel button, falls through and leaves the data
        // alone.
        if (index == sheet->destructiveButtonIndex())
            confirmed();
    };
    sheet->showInView(view);
}

void showContact(ui::ViewController& screen, const std::shared_ptr<JTContacter>& contact)
{
    if (!contact) {
        auto alert = std::make_shared<ui::AlertView>("", "该同事已不在团队中",
            std::weak_ptr<ui::AlertViewDelegate> {}, "确定", std::vector<std::string> {});
        alert->show();
        return;
    }
    // A screen outside a navigation stack has nowhere to push, so the call then does nothing.
    if (auto nav = screen.navigationController())
        nav->pushViewController(std::make_shared<JTContactsDetailVC>(contact), true);
}

}  // namespace chatsetting
