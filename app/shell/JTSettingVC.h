// The settings page "设置": whether the system lets the app notify (read when the row is
// built) and the signed-in user's three switches, read from and written straight to
// JTProfile: message sound, vibration, and voice messages through the earpiece. Sizes follow
// the 667-point rule. Main thread only.
#pragma once

#include "app/common/RXBaseViewController.h"

#include "platform/ui/SmallControls.h"
#include "platform/ui/TableView.h"

#include <memory>
#include <optional>
#include <string>

class JTSettingVC : public RXBaseViewController,
                    public ui::TableViewDataSource,
                    public ui::TableViewDelegate {
public:
    static constexpr const char* kCellIdentifier = "SettingViewCell";

    JTSettingVC();
    ~JTSettingVC() override;
    [[nodiscard]] std::string className() const override { return "JTSettingVC"; }

    void soundSwitch(ui::Switch& control);
    void vibrateSwitch(ui::Switch& control);
    void handsetSwitch(ui::Switch& control);

    [[nodiscard]] std::shared_ptr<ui::TableView> tableView() const { return table_; }

    // Overrides of ViewControllerBase:
    void leftBtnPressed() override;
    // Overrides of ViewController:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    // Overrides of TableViewDataSource:
    long numberOfSections(ui::TableView&) override { return 3; }
    long numberOfRowsInSection(ui::TableView&, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, ui::IndexPath p) override;
    // Overrides of TableViewDelegate:
    std::optional<double> heightForRow(ui::TableView&, ui::IndexPath) override;
    std::optional<double> heightForHeaderInSection(ui::TableView&, long section) override;
    std::optional<double> heightForFooterInSection(ui::TableView&, long) override { return 0.01; }

private:
    std::shared_ptr<ui::TableView> table_;
};
