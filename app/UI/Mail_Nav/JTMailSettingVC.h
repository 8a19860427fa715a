// The mail settings "邮箱设置": the stored accounts with the current one marked, and "添加账号".
// A tap on another account switches to it (the home screen follows the success and pops back);
// a swipe deletes one (after the question of mailwrites::leaveKeptMail when it keeps drafts
// or Sent copies the server lacks), the current one handing over to the first that remains.
// Main thread only.
#pragma once

#include "app/UI/Mail_Nav/engine/JTMailAccount.h"
#include "app/common/RXBaseViewController.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/TableView.h"

#include <memory>
#include <string>
#include <vector>

class JTMailSettingVC : public RXBaseViewController,
                        public ui::TableViewDataSource,
                        public ui::TableViewDelegate {
public:
    static constexpr const char* kTitle = "邮箱设置";
    static constexpr const char* kSwitching = "正在切换账号...";

    ~JTMailSettingVC() override;
    [[nodiscard]] std::string className() const override { return "JTMailSettingVC"; }

    [[nodiscard]] const std::shared_ptr<ui::TableView>& tableView() const { return table_; }
    [[nodiscard]] const std::vector<std::shared_ptr<JTMailAccount>>& accounts() const
    {
        return accounts_;
    }
    // The address whose switch runs now; empty when none.
    [[nodiscard]] const std::string& switchingUserName() const { return switching_; }

    void switchCurrentAccount(const JTMailAccount& account);
    void addMailAccount();

    // Overrides of ViewController:
    void viewDidLoad() override;
    // Overrides of TableViewDataSource:
    long numberOfSections(ui::TableView&) override { return 2; }
    long numberOfRowsInSection(ui::TableView&, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, ui::IndexPath p) override;
    bool canEditRow(ui::TableView&, ui::IndexPath p) override { return p.section == 0; }
    void commitEditingStyle(
        ui::TableView& table, ui::TableViewCellEditingStyle style, ui::IndexPath p) override;
    // Overrides of TableViewDelegate:
    std::optional<double> heightForRow(ui::TableView&, ui::IndexPath) override;
    std::optional<double> heightForHeaderInSection(ui::TableView&, long) override;
    std::optional<double> heightForFooterInSection(ui::TableView&, long) override { return 0.1; }
    std::optional<std::string> titleForDeleteConfirmationButton(
        ui::TableView&, ui::IndexPath) override
    {
        return "删除账号";
    }
    void didSelectRow(ui::TableView& table, ui::IndexPath p) override;

private:
    void readAccounts();
    // The account's record, secrets and cache go, and its row; the current one hands over.
    void deleteAccount(const std::string& userName);
    void loginFail(const foundation::Notification& n);

    std::vector<std::shared_ptr<JTMailAccount>> accounts_;
    std::string switching_;
    std::shared_ptr<ui::TableView> table_;
};
