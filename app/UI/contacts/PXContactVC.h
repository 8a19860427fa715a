// One browsing list of the contacts tab: the phone book (letter groups and index, or a search's
// matches), a corp's address book (filtered by the drawer's department) or the business cards
// (swiped away with "删除"). It answers searches and department choices posted for its kind
// and contact type, offers calling through the call pop-up and opens the person pages.
// Main thread only.
#pragma once

#include "app/UI/contacts/PXContactBaseVC.h"

#include <memory>
#include <string>

class PXContactUIModel;

namespace ui {
class Label;
}  // namespace ui

class PXContactVC : public PXContactBaseVC,
                    public ui::TableViewDataSource,
                    public ui::TableViewDelegate {
public:
    PXContactVC(ContactListKind kind, std::string relateCorpID);
    ~PXContactVC() override;
    [[nodiscard]] std::string className() const override { return "PXContactVC"; }

    // What the notifications and taps do.
    void refreshContactWithSearchText(const foundation::Dictionary& userInfo);
    void refreshTableViewWithDepartment(const foundation::Dictionary& userInfo);
    void callBtnClickWithPXContactUIModel(const std::shared_ptr<PXContactUIModel>& model);
    void pxBCardCallBtnClickWithPXContactUIModel(const std::shared_ptr<PXContactUIModel>& model);
    void deleteCardAt(long row);
    // The band over a corp list that names the department shown; null while the list shows
    // the whole corp or a search.
    [[nodiscard]] std::shared_ptr<ui::Label> departmentLabel() const;

    // Overrides of ViewController:
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // Overrides of TableViewDataSource and TableViewDelegate:
    long numberOfSections(ui::TableView&) override;
    long numberOfRowsInSection(ui::TableView&, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath p) override;
    std::vector<std::string> sectionIndexTitles(ui::TableView&) override;
    long sectionForSectionIndexTitle(ui::TableView&, const std::string&, long index) override;
    bool canEditRow(ui::TableView&, ui::IndexPath) override;
    void commitEditingStyle(
        ui::TableView&, ui::TableViewCellEditingStyle, ui::IndexPath p) override;
    std::optional<std::string> titleForDeleteConfirmationButton(
        ui::TableView&, ui::IndexPath) override
    {
        return std::string("删除");
    }
    std::optional<double> heightForHeaderInSection(ui::TableView&, long) override;
    std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView&, long section) override;
    void didSelectRow(ui::TableView&, ui::IndexPath p) override;

protected:
    std::shared_ptr<ui::TableViewDataSource> tableDataSource() override;
    std::shared_ptr<ui::TableViewDelegate> tableDelegate() override;

private:
    void updateDepartmentBand();

    bool observingSearch_ = false;
    std::string departmentName_;
    std::shared_ptr<ui::View> departmentBand_;
};
