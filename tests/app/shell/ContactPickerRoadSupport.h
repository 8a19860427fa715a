// The contact picker as road tests reach it: presented over a screen in a navigation of its own,
// and its rows found by the person they show.
#pragma once

#include "app/UI/contacts/JTContactSelectorCell.h"
#include "app/UI/contacts/JTContactSelectorVC.h"

#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"

#include <functional>
#include <memory>

namespace shelltest {

// The picker `over` presents, once it lists the corp's people; nothing before.
inline std::shared_ptr<JTContactSelectorVC> listedPickerOver(ui::ViewController& over)
{
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(over.presentedViewController());
    auto picker
        = nav ? std::dynamic_pointer_cast<JTContactSelectorVC>(nav->topViewController()) : nullptr;
    return picker && picker->contactsTableView()->numberOfSections() > 1 ? picker : nullptr;
}

// The picker's first row whose person `matches`, scrolled into view.
inline std::shared_ptr<JTContactSelectorCell> pickerRow(
    JTContactSelectorVC& picker, const std::function<bool(const JTContacter&)>& matches)
{
    auto table = picker.contactsTableView();
    for (long s = 0; s < table->numberOfSections(); ++s)
        for (long r = 0; r < table->numberOfRowsInSection(s); ++r) {
            table->scrollToRow({ s, r }, ui::TableViewScrollPosition::Middle, false);
            table->layoutIfNeeded();
            auto cell = std::dynamic_pointer_cast<JTContactSelectorCell>(
                table->cellForRowAtIndexPath({ s, r }));
            if (cell && cell->contacter() && matches(*cell->contacter()))
                return cell;
        }
    return nullptr;
}

}  // namespace shelltest
