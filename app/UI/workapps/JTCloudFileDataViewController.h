// One level of the corp's cloud disk: the folder's files, reloaded every time the screen opens
// and on every pull. A folder row pushes that folder's list; a file row opens the picture
// viewer, the preview or the download screen, by its row type and whether JTCloudFileCache
// holds its copy. A failed load leaves the rows as they were; an empty folder says so and goes
// back. Main thread only.
#pragma once

#include "app/common/RXBaseViewController.h"

#include "platform/ui/RefreshHeader.h"
#include "platform/ui/TableView.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class JTCloudFileModel;

class JTCloudFileDataViewController : public RXBaseViewController,
                                      public ui::TableViewDataSource,
                                      public ui::TableViewDelegate {
public:
    static constexpr const char* kRootTitle = "云盘文件";
    static constexpr const char* kEmptyText = "没有文件可看哎";

    using Files = std::vector<std::shared_ptr<JTCloudFileModel>>;

    // The root folder when `directoryID` is empty; `classTitle` empty gives "云盘文件".
    JTCloudFileDataViewController(
        std::optional<std::string> directoryID = std::nullopt, std::string classTitle = {});
    [[nodiscard]] std::string className() const override { return "JTCloudFileDataViewController"; }

    [[nodiscard]] const std::optional<std::string>& directoryID() const { return directoryID_; }
    [[nodiscard]] const Files& files() const { return files_; }
    [[nodiscard]] const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    [[nodiscard]] bool isLoading() const { return loading_; }

    // Loads the folder; the pull-to-refresh header calls it.
    void getCloudFilesOnline();
    // The list as a load hands it over (public for screenshots and tests).
    void showFiles(Files files);
    void loadFailed();

    // Overrides of ViewController:
    void viewDidLoad() override;

    // Overrides of TableViewDataSource:
    [[nodiscard]] long numberOfSections(ui::TableView&) override { return 1; }
    [[nodiscard]] long numberOfRowsInSection(ui::TableView&, long) override;
    [[nodiscard]] std::shared_ptr<ui::TableViewCell> cellForRow(
        ui::TableView& table, ui::IndexPath path) override;
    // Overrides of TableViewDelegate:
    [[nodiscard]] std::optional<double> heightForRow(ui::TableView&, ui::IndexPath) override;
    [[nodiscard]] std::optional<double> heightForHeaderInSection(ui::TableView&, long) override;
    [[nodiscard]] std::optional<double> heightForFooterInSection(ui::TableView&, long) override;
    [[nodiscard]] std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView&, long) override;
    [[nodiscard]] std::shared_ptr<ui::View> viewForFooterInSection(ui::TableView&, long) override;
    void didSelectRow(ui::TableView& table, ui::IndexPath path) override;

private:
    std::optional<std::string> directoryID_;
    std::string classTitle_;
    Files files_;
    bool loading_ = false;
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::RefreshHeader> refreshHeader_;
};
