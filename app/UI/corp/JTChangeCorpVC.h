// "切换团队": the user's corps with a check mark on the current one, and "创建团队". A tap on
// a corp enters it (the current one too) and posts ZIDChangeCorpSuccessNtf; a refused login
// leaves the mark where it was. The list is loaded once, when the view loads. Main thread only.
#pragma once

#include "app/api/models/JTModels.h"
#include "app/common/RXBaseViewController.h"

#include "platform/ui/TableView.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class JTChangeCorpVC : public RXBaseViewController,
                       public ui::TableViewDataSource,
                       public ui::TableViewDelegate {
public:
    static constexpr const char* kTitle = "切换团队";
    static constexpr const char* kCreateRowText = "创建团队";
    static constexpr const char* kLoadingText = "正在获取企业";

    [[nodiscard]] std::string className() const override { return "JTChangeCorpVC"; }

    [[nodiscard]] std::shared_ptr<ui::TableView> tableView() const { return tableView_; }
    [[nodiscard]] const std::vector<std::shared_ptr<JTCorpInfo>>& corps() const
    {
        return corpArray_;
    }
    // True from the view's loading until the corp list has come or failed.
    [[nodiscard]] bool isLoading() const { return loading_; }
    // Shows `corps` as the list (what the server's answer does). View loaded.
    void showCorps(std::vector<std::shared_ptr<JTCorpInfo>> corps);
    // True when `corp` is the current corp (its id equals the stored corp id as text).
    [[nodiscard]] static bool isCurrentCorp(const JTCorpInfo& corp);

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

    std::shared_ptr<ui::TableView> tableView_;
    std::vector<std::shared_ptr<JTCorpInfo>> corpArray_;
    bool loading_ = false;
};
