// The More tab's root: the signed-in user's own row, seven feature rows (QR code, skins,
// sharing, questions, password, about, settings) and the logout row, in groups of 1, 5, 2 and
// 1. It also holds the picture-cache clearing and the logout request that the older settings
// page repeats. Sizes follow the 320-point width rule. Main thread only.
#pragma once

#include "app/UI/account/PersonalViewController.h"

#include "platform/foundation/Value.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class MoreViewController : public ui::ViewController,
                           public updateAvartarDelegate,
                           public ui::TableViewDataSource,
                           public ui::TableViewDelegate {
public:
    static constexpr const char* kCellIdentifier = "MORESIDENTIFIER";
    // The product's web site; the questions page lives under it.
    static constexpr const char* kProductSiteUrl = "https://www.orbalt.com.cn";
    static constexpr const char* kQuestionsPath = "/zoz_uz/QA/index.html";

    MoreViewController();
    ~MoreViewController() override;
    [[nodiscard]] std::string className() const override { return "MoreViewController"; }

    // The one-field password page, then the server's change (shared with the account page).
    void changePWD();
    // Removes everything under file/img/ of the caches folder on a global queue; `done`, when
    // given, runs on the main queue afterwards. Entries that cannot be removed stay.
    static void clearCaches(std::function<void()> done = nullptr);
    // The toast "正在退出", then `VUDArorerOvuvoviRid` once it has gone; first, when the mail
    // cache keeps drafts or Sent copies the server lacks, they are stored once more and the
    // user is asked before any that remain go (mailwrites::leaveKeptMail).
    void loginOut();

    [[nodiscard]] std::shared_ptr<ui::TableView> itemsForMoreToTableView() const { return table_; }
    // PNG of the last avatar reported by the own profile page; empty until then.
    [[nodiscard]] const foundation::Data& imageData() const { return imageData_; }

    // Overrides of ViewController:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    // Overrides of updateAvartarDelegate:
    void updateAvartar(std::shared_ptr<ui::Image> avatar) override;
    // Overrides of TableViewDataSource:
    long numberOfSections(ui::TableView&) override { return 4; }
    long numberOfRowsInSection(ui::TableView&, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, ui::IndexPath p) override;
    // Overrides of TableViewDelegate:
    std::optional<double> heightForRow(ui::TableView&, ui::IndexPath p) override;
    std::optional<double> heightForHeaderInSection(ui::TableView&, long section) override;
    void didSelectRow(ui::TableView&, ui::IndexPath p) override;

private:
    void push(const std::shared_ptr<ui::ViewController>& screen, bool hidesBottomBar);
    void openOwnCard();
    void openQuestions();

    std::vector<std::string> keys_;
    std::vector<std::string> values_;
    std::shared_ptr<const JTUserInfo> userInfo_;
    foundation::Data imageData_;
    std::shared_ptr<ui::TableView> table_;
};
