// "手机通讯录": every number of the phone book as a row, grouped by initial, the numbers already
// in the corp's store marked "已添加", and "添加" inviting a number's owner into the current
// corp. The book is read again on every appearance; leaving starts one download of the corp's
// contacts. Without access to the book an alert explains and the screen closes. Rows and
// server calls live in JTInviteFriendModel. Main thread only.
#pragma once

#include "app/UI/corp/JTInviteFriendCell.h"
#include "app/UI/corp/JTInviteFriendModel.h"
#include "app/common/RXBaseViewController.h"

#include "platform/ui/TableView.h"

#include <memory>
#include <string>

class JTInviteFriendVC : public RXBaseViewController,
                         public ui::TableViewDataSource,
                         public ui::TableViewDelegate,
                         public JTInviteFriendCellDelegate {
public:
    static constexpr const char* kTitle = "手机通讯录";
    static constexpr const char* kNoAccessMessage
        = "请到\"设置->隐私->通讯录\"功能中，找到应用程序\"Orbalt\"开启权限";
    static constexpr const char* kEmptyToast = "没有符合规则的联系人";

    // `book` is the phone's address book (the shared one by default).
    explicit JTInviteFriendVC(std::shared_ptr<device::AddressBook> book = nullptr);
    [[nodiscard]] std::string className() const override { return "JTInviteFriendVC"; }

    [[nodiscard]] const std::shared_ptr<JTInviteFriendModel>& model() const { return model_; }
    [[nodiscard]] std::shared_ptr<ui::TableView> friendTableView() const { return table_; }

    // Overrides of JTInviteFriendCellDelegate:
    void inviteFriendAction(const JTInviteFriendModel::Row& row) override;
    // Overrides of ViewController:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // Overrides of TableViewDataSource:
    [[nodiscard]] long numberOfSections(ui::TableView&) override;
    [[nodiscard]] long numberOfRowsInSection(ui::TableView&, long section) override;
    [[nodiscard]] std::shared_ptr<ui::TableViewCell> cellForRow(
        ui::TableView&, ui::IndexPath path) override;
    [[nodiscard]] std::vector<std::string> sectionIndexTitles(ui::TableView&) override;
    // Overrides of TableViewDelegate:
    [[nodiscard]] std::optional<double> heightForRow(ui::TableView&, ui::IndexPath) override
    {
        return JTInviteFriendCell::kHeight;
    }
    [[nodiscard]] std::optional<double> heightForHeaderInSection(ui::TableView&, long) override
    {
        return 20.0;
    }
    [[nodiscard]] std::optional<double> heightForFooterInSection(ui::TableView&, long) override
    {
        return 0.1;
    }
    [[nodiscard]] std::shared_ptr<ui::View> viewForHeaderInSection(
        ui::TableView&, long section) override;
    [[nodiscard]] std::optional<ui::IndexPath> willSelectRow(ui::TableView&, ui::IndexPath) override
    {
        return std::nullopt;
    }

private:
    void readBook();
    void showNoAccessAlert();

    std::shared_ptr<device::AddressBook> book_;
    std::shared_ptr<JTInviteFriendModel> model_;
    std::shared_ptr<ui::TableView> table_;
};
