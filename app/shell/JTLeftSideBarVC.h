// The side drawer's left menu: a header with the signed-in user that opens his account page,
// and four rows (corp account, switch corp, about, settings), each opening its screen on the
// selected tab through the drawer. Each opening of the menu refreshes the user once (a refresh
// already running is not started again). Main thread only. Its rows are JTLeftSideBarCell.
#pragma once

#include "app/shell/TYDrawerSliderVC.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <string>

class JTAvatarImageView;

namespace ui {
class ImageView;
class Label;
}  // namespace ui

class JTLeftSideBarCell : public ui::TableViewCell {
public:
    static constexpr double kHeight = 70;

    // Row 0 shows the current corp's name in place of `title`.
    JTLeftSideBarCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier,
        ui::IndexPath indexPath, const std::string& title, const std::string& imageName);
    [[nodiscard]] std::string className() const override { return "JTLeftSideBarCell"; }

    [[nodiscard]] const std::shared_ptr<ui::ImageView>& iconView() const { return icon_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& titleView() const { return title_; }

private:
    std::shared_ptr<ui::ImageView> icon_;
    std::shared_ptr<ui::Label> title_;
};

class JTLeftSideBarVC : public ui::ViewController,
                        public ui::TableViewDataSource,
                        public ui::TableViewDelegate,
                        public TYDrawerSliderVCDelegate {
public:
    static constexpr double kWidth = 250;
    static constexpr double kHeaderHeight = 138;

    enum class Row { CorpAccount = 0, ChangeCorp, About, Settings };
    using ScreenMaker = std::function<std::shared_ptr<ui::ViewController>()>;
    // The own record's refresh: calls `success` or `failure` once, on the main queue.
    using UserRefresh
        = std::function<void(std::function<void()> success, std::function<void()> failure)>;

    // The screen a row opens; nullptr restores the built-in maker (the shell's about and
    // settings pages; none for the corp rows). A row without a maker opens nothing (logged).
    // The header opens the own account page.
    static void setScreenMaker(Row row, ScreenMaker maker);
    // How the menu refreshes the own record (nullptr restores the service call).
    static void setUserRefresh(UserRefresh refresh);

    [[nodiscard]] std::string className() const override { return "JTLeftSideBarVC"; }

    [[nodiscard]] const std::shared_ptr<ui::TableView>& tableView() const { return table_; }
    [[nodiscard]] const std::shared_ptr<ui::View>& headerView() const { return header_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& nameLabel() const { return nameLabel_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& phoneLabel() const { return phoneLabel_; }
    [[nodiscard]] bool isRefreshing() const { return refreshing_; }

    // Overrides of ViewController:
    void viewDidLoad() override;

    // Overrides of TableViewDataSource and TableViewDelegate:
    [[nodiscard]] long numberOfRowsInSection(ui::TableView&, long section) override;
    [[nodiscard]] std::shared_ptr<ui::TableViewCell> cellForRow(
        ui::TableView&, ui::IndexPath path) override;
    [[nodiscard]] std::optional<double> heightForRow(ui::TableView&, ui::IndexPath) override
    {
        return JTLeftSideBarCell::kHeight;
    }
    void didSelectRow(ui::TableView& table, ui::IndexPath path) override;

    // Overrides of TYDrawerSliderVCDelegate:
    void leftSideViewDidShow() override;

private:
    void createHeaderView();
    void headerPress();
    void fillHeader();

    std::shared_ptr<ui::TableView> table_;
    std::shared_ptr<ui::View> header_;
    std::shared_ptr<JTAvatarImageView> avatar_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::Label> phoneLabel_;
    bool refreshing_ = false;
};
