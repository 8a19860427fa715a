// "Ravo有礼": three promotion cards (sign-in, recommending colleagues, using the app), each
// opening its page only when the user's feature flag for it is set; the flags are read at
// every tap. Keeps the tab bar hidden while it is on screen. Main thread only.
#pragma once

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <array>
#include <functional>
#include <memory>
#include <string>

struct PXFunctionsPermission;

class giftThreeViewController : public ui::ViewController,
                                public ui::TableViewDataSource,
                                public ui::TableViewDelegate {
public:
    static constexpr const char* kTitle = "Ravo有礼";
    static constexpr const char* kDeadlineText = "活动截止时间：2017年12月31日";
    static constexpr std::array<const char*, 3> kActivityImages
        = { "签到有礼.jpg", "推荐有礼.jpg", "使用有礼.jpg" };
    static constexpr const char* kPage = "ravo_gift";

    // The page a card opens; nullptr opens nothing (logged by the caller).
    using Opener = std::function<std::shared_ptr<ui::ViewController>(int section)>;

    explicit giftThreeViewController(Opener opener);
    [[nodiscard]] std::string className() const override { return "giftThreeViewController"; }

    // A card's title: its picture's name up to the first ".".
    [[nodiscard]] static std::string cardTitle(int section);
    // Whether `flags` open the card of `section`; no flags open nothing.
    [[nodiscard]] static bool isOpen(
        const std::optional<PXFunctionsPermission>& flags, int section);

    [[nodiscard]] std::shared_ptr<ui::TableView> table() const { return table_; }

    // Overrides of ViewController:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // Overrides of TableViewDataSource:
    [[nodiscard]] long numberOfSections(ui::TableView&) override
    {
        return static_cast<long>(kActivityImages.size());
    }
    [[nodiscard]] long numberOfRowsInSection(ui::TableView&, long) override { return 1; }
    [[nodiscard]] std::shared_ptr<ui::TableViewCell> cellForRow(
        ui::TableView&, ui::IndexPath path) override;
    // Overrides of TableViewDelegate:
    [[nodiscard]] std::optional<double> heightForRow(ui::TableView&, ui::IndexPath) override;
    [[nodiscard]] std::optional<double> heightForHeaderInSection(ui::TableView&, long) override
    {
        return 0.0;
    }
    [[nodiscard]] std::optional<double> heightForFooterInSection(ui::TableView&, long) override
    {
        return 0.0;
    }
    void didSelectRow(ui::TableView&, ui::IndexPath path) override;

private:
    Opener opener_;
    std::shared_ptr<ui::TableView> table_;
};
