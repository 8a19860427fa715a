// One list of the conference picker (the contacts root in select mode): the phone book (one
// flat section), a corp's address book (the centre of the department drawer) or the business
// cards. Rows are ticked and unticked by number into the picking's shared state, "全选" ticks
// every row shown that may be ticked, "确定" hands the shared list to the finish block once at
// least three people take part. A colleague whose numbers this user may not see is ticked like
// anyone (the conference server dials him; his row keeps the number hidden). It follows the
// searches and department choices posted for its kind and contact type. Main thread only.
#pragma once

#include "app/UI/contacts/PXContactBaseVC.h"
#include "app/UI/contacts/PXContactPickState.h"

#include "platform/ui/Button.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class PXCardContactSelectCellBase;

class PXContactSelectVC : public PXContactBaseVC,
                          public ui::TableViewDataSource,
                          public ui::TableViewDelegate {
public:
    using RowState = PXContactPickState::RowState;
    using Person = PXContactPickState::Person;
    // Posted after a tap in a related corp's list, so the bar of the picker's first root (hidden
    // under the related corp's root) shows the change on return.
    static constexpr const char* kHeadIconsShouldUpdateNtf
        = "com.contactsearchbarheadicons.shouldUpdate";
    static constexpr const char* kInvalidMobileToast = "所选用户手机号码格式不正确";
    static constexpr const char* kAlreadyChosenMessage = "该用户所属号码已选";
    static constexpr const char* kTooFewToast = "参会人员不足3人";

    // The business-card row of the picker; the cards' owner installs it (nullptr: a plain row).
    using CardCellFactory
        = std::function<std::shared_ptr<PXCardContactSelectCellBase>(const std::string& reuse)>;
    static void installCardCell(CardCellFactory factory);

    PXContactSelectVC(
        std::shared_ptr<PXContactPickState> pick, ContactListKind kind, std::string relateCorpID);
    ~PXContactSelectVC() override;
    [[nodiscard]] std::string className() const override { return "PXContactSelectVC"; }

    [[nodiscard]] const std::shared_ptr<PXContactPickState>& pickState() const { return pick_; }
    [[nodiscard]] long rowCount() const;
    [[nodiscard]] RowState stateAt(long row) const;
    // The shown row's person (his record read from the store when not read yet).
    [[nodiscard]] Person personAt(long row);
    [[nodiscard]] const std::shared_ptr<ui::Button>& selectAllButton() const { return selectAll_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& finishButton() const { return finish_; }

    // What the taps and notifications do.
    void tapRow(long row);
    void selectAllClick();
    void finishSelectUsers();
    // The bar's avatar tap, forwarded by the root: unticks the first shown row with that id.
    void deleteItemContacterID(const std::shared_ptr<JTContacter>& contacter);
    void refreshContactWithSearchText(const foundation::Dictionary& userInfo);
    void refreshTableViewWithDepartment(const foundation::Dictionary& userInfo);

    // Overrides of ViewController:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // Overrides of TableViewDataSource and TableViewDelegate:
    long numberOfRowsInSection(ui::TableView&, long) override { return rowCount(); }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath p) override;
    void didSelectRow(ui::TableView& table, ui::IndexPath p) override;

protected:
    std::shared_ptr<ui::TableViewDataSource> tableDataSource() override;
    std::shared_ptr<ui::TableViewDelegate> tableDelegate() override;

private:
    // What a row shows and a tick needs, without building the person's record.
    struct RowRef {
        const std::string* id = nullptr;
        const std::string* name = nullptr;
        const std::string* phone = nullptr;
        bool visible = false;
        std::int64_t membershipID = 0;
        Person person;  // the record, when built
    };
    [[nodiscard]] RowRef rowAt(long row) const;
    // The states of the rows now shown: fixed, else chosen, else free.
    void refreshSelectType();
    void reloadCards();
    // What a tick of the row keeps; `person` is the row's record when built.
    [[nodiscard]] static PXContactPickState::Pick pickOf(const RowRef& ref, Person person);
    // The maker of the records of people ticked here (made again when the corp's name changed).
    [[nodiscard]] std::shared_ptr<const PXContactPickState::RecordMaker> recordMaker();
    void changed(std::optional<long> row);
    // The view of the picker's root, for its toasts; this list's own view when it has no root.
    [[nodiscard]] std::shared_ptr<ui::View> rootView() const;
    void buildBottomBar();

    std::shared_ptr<PXContactPickState> pick_;
    std::vector<RowState> states_;
    // The phone book while no search shows: its whole list as one section.
    std::vector<Person> flat_;
    std::shared_ptr<ui::View> bottomBar_;
    std::shared_ptr<ui::Button> selectAll_, finish_;
    std::shared_ptr<const PXContactPickState::RecordMaker> maker_;
    std::string makerCompany_;
};
