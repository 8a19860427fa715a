// The older about page "关于Orbalt": logo, the current version, a "检查更新" row that checks
// nothing, and the app's download code, which a long press saves into the photo library's
// camera roll with a toast telling how the save went. Sizes follow the 667-point rule. Main
// thread only.
#pragma once

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <optional>
#include <string>

class AboutViewController : public ui::ViewController,
                            public ui::TableViewDataSource,
                            public ui::TableViewDelegate {
public:
    static constexpr const char* kCodeImageName = "about_download_code";

    AboutViewController();
    ~AboutViewController() override;
    [[nodiscard]] std::string className() const override { return "AboutViewController"; }

    // The row's action; the page has no update check of its own.
    void checkUpDate() { }
    // Saves the code picture when a long press begins; other states of `gesture` do nothing.
    // The toast with the outcome goes up later, on the main queue.
    void saveCodeImage(const ui::GestureRecognizer& gesture);

    [[nodiscard]] std::shared_ptr<ui::Label> label_version() const { return labelVersion_; }
    [[nodiscard]] std::shared_ptr<ui::TableView> tableView() const { return tableView_; }
    [[nodiscard]] std::shared_ptr<ui::ImageView> orbaltImageView() const { return logo_; }
    [[nodiscard]] std::shared_ptr<ui::ImageView> codeImageView() const { return code_; }

    // Overrides of ViewController:
    void viewDidLoad() override;
    // Overrides of TableViewDataSource:
    long numberOfRowsInSection(ui::TableView&, long) override { return 1; }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, ui::IndexPath p) override;
    // Overrides of TableViewDelegate:
    std::optional<double> heightForRow(ui::TableView&, ui::IndexPath) override { return 44.0; }
    void didSelectRow(ui::TableView& table, ui::IndexPath p) override;

private:
    void showSaveResult(bool success);

    std::shared_ptr<ui::ImageView> logo_;
    std::shared_ptr<ui::Label> labelVersion_;
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::ImageView> code_;
};
