// The skins: a grid of the ten skins (SkinsViewController) and the preview of one with its
// apply button (certainSkinViewController). Applying stores the skin number in JTProfile, which
// posts `appSkinChangedNtf` so the tab bar and the other observers redraw, skins the navigation
// bar at once and returns to the grid. Main thread only.
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct JTSkinEntry {
    const char* name;  // shown under the preview
    const char* image;  // the preview image
    int skinType;  // the number the profile stores and the resources carry
};
// The grid's order; the numbers are not in row order.
inline constexpr JTSkinEntry kJTSkins[] = {
    { "标准主题", "默认", 0 },
    { "党政军", "皮肤_政党", 2 },
    { "金融", "皮肤_金融", 3 },
    { "烟草", "皮肤_烟草", 8 },
    { "交通", "皮肤_交通", 4 },
    { "能源", "皮肤_能源", 1 },
    { "教育", "皮肤_教育", 5 },
    { "旅游", "皮肤_旅游", 6 },
    { "医疗", "皮肤_医疗", 9 },
    { "商群", "皮肤_商群", 7 },
};

class SkinsViewController : public ui::ViewController,
                            public ui::CollectionViewDataSource,
                            public ui::CollectionViewDelegate {
public:
    static constexpr const char* kCellIdentifier = "CellReuseIdentify";

    SkinsViewController();
    ~SkinsViewController() override;
    [[nodiscard]] std::string className() const override { return "SkinsViewController"; }

    [[nodiscard]] std::shared_ptr<ui::CollectionView> functionBlockInCollectionView() const
    {
        return grid_;
    }

    // Overrides of ViewController:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    // Overrides of CollectionViewDataSource:
    long numberOfItemsInSection(ui::CollectionView&, long) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItem(
        ui::CollectionView& view, ui::IndexPath p) override;
    std::shared_ptr<ui::CollectionReusableView> viewForSupplementaryElement(
        ui::CollectionView& view, const std::string& kind, ui::IndexPath p) override;
    // Overrides of CollectionViewDelegate:
    void didSelectItem(ui::CollectionView&, ui::IndexPath p) override;
    std::optional<ui::Size> sizeForItem(ui::CollectionView&, ui::IndexPath) override;
    std::optional<ui::EdgeInsets> insetForSection(ui::CollectionView&, long) override
    {
        return ui::EdgeInsets { 0, 0, 10, 0 };
    }
    std::optional<double> minimumLineSpacingForSection(ui::CollectionView&, long) override
    {
        return 0.0;
    }
    std::optional<double> minimumInteritemSpacingForSection(ui::CollectionView&, long) override
    {
        return 0.0;
    }

private:
    std::vector<std::string> namesAll_;
    std::vector<std::string> imgNamesAll_;
    std::shared_ptr<ui::CollectionView> grid_;
};

class certainSkinViewController : public ui::ViewController {
public:
    certainSkinViewController();
    ~certainSkinViewController() override;
    [[nodiscard]] std::string className() const override { return "certainSkinViewController"; }

    // Set by the grid before the push.
    std::string skinName;
    std::string imgName;
    int skinType = 0;

    // The preview image names: the base name, then "_1" to "_3".
    [[nodiscard]] std::vector<std::string> getAllImageForShow() const;
    void applyThisSkin();

    [[nodiscard]] std::shared_ptr<ui::Button> applyBtn() const { return applyBtn_; }
    [[nodiscard]] std::shared_ptr<ui::ScrollView> previewScrollView() const { return preview_; }

    // Overrides of ViewController:
    void viewDidLoad() override;

private:
    // The current skin's colour behind a title that reads on it.
    void paintApplyButton();

    std::shared_ptr<ui::Button> applyBtn_;
    std::shared_ptr<ui::ScrollView> preview_;
};
