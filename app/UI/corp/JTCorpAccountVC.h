// The current corp's page: its name (administrators rename it), "管理团队成员" for
// administrators, and "退出团队" or, for administrators, "删除团队". Administrators are the user
// ids of the corp information's "admins", compared as decimal text. After leaving or dissolving,
// the user picks his next corp, or is signed out (VUDArorerOvuvoviRid) when none is left; a
// failed corp list shows the picker without a list, which loads (and retries) itself.
// Main thread only.
#pragma once

#include "app/common/RXBaseViewController.h"

#include "platform/foundation/Value.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/TableView.h"

#include <memory>
#include <optional>
#include <string>

class JTCorpAccountVC : public RXBaseViewController,
                        public ui::TableViewDataSource,
                        public ui::TableViewDelegate {
public:
    static constexpr const char* kExitQuestion = "退出团队后，你将无法登录该团队，确定退出？";
    static constexpr const char* kDeleteQuestion
        = "删除团队后，全体成员均无法登录该团队，确定删除？";

    [[nodiscard]] std::string className() const override { return "JTCorpAccountVC"; }

    // True when `admins` (the "admins" of the corp information) names `userID`.
    [[nodiscard]] static bool isAdminIn(const foundation::Value& admins, const std::string& userID);

    [[nodiscard]] bool isAdmin() const { return isAdmin_; }
    [[nodiscard]] const std::string& corpName() const { return corpName_; }
    [[nodiscard]] const foundation::Value& adminArray() const { return adminArray_; }
    [[nodiscard]] std::shared_ptr<ui::TableView> tableView() const { return tableView_; }

    // True from the view's loading until the corp information has come or failed.
    [[nodiscard]] bool isLoading() const { return loading_; }
    // Takes the corp information's administrators (what the server's answer does). View loaded.
    void showCorpInfo(const foundation::Value& info);

    void exitCorp();
    void deleteCorp();

    // Overrides of ViewController:
    void viewDidLoad() override;

    // Overrides of TableViewDataSource:
    [[nodiscard]] long numberOfSections(ui::TableView&) override { return 2; }
    [[nodiscard]] long numberOfRowsInSection(ui::TableView&, long section) override;
    [[nodiscard]] std::shared_ptr<ui::TableViewCell> cellForRow(
        ui::TableView&, ui::IndexPath path) override;
    // Overrides of TableViewDelegate:
    [[nodiscard]] std::optional<double> heightForRow(ui::TableView&, ui::IndexPath) override;
    [[nodiscard]] std::optional<double> heightForHeaderInSection(ui::TableView&, long) override;
    [[nodiscard]] std::optional<double> heightForFooterInSection(ui::TableView&, long) override;
    void didSelectRow(ui::TableView&, ui::IndexPath path) override;

private:
    void initData();
    void rename(const std::string& name);
    void leave(bool dissolve);
    void getUserCorpReq();
    std::weak_ptr<JTCorpAccountVC> weakSelf();

    std::shared_ptr<ui::TableView> tableView_;
    std::string corpID_;
    std::string corpName_;
    bool isAdmin_ = false;
    bool loading_ = false;
    foundation::Value adminArray_;
};
