// The strip above the conversation list: the shortcuts "我的群组" and "工作圈" side by side in a
// one-section collection view, and `tip`, the work circle's unread badge on the second icon.
// Every size follows the width rule (s = W / 320). The strip only draws and reports taps; the
// list decides what a tap opens and what `tip` shows. Main thread only.
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class SessionListHeaderStrip : public ui::CollectionViewDataSource,
                               public ui::CollectionViewDelegate {
public:
    static constexpr double kDesignHeight = 75;  // × s
    static constexpr const char* kCellIdentifier = "classifyCollectionViewCell";
    static constexpr long kGroupsItem = 0;
    static constexpr long kWorkCircleItem = 1;

    // A strip for a screen `width` points wide; `tapped` hears the item index of each tap.
    [[nodiscard]] static std::shared_ptr<SessionListHeaderStrip> create(
        double width, std::function<void(long item)> tapped);
    SessionListHeaderStrip(double width, std::function<void(long item)> tapped);

    [[nodiscard]] const std::shared_ptr<ui::CollectionView>& collectionView() const
    {
        return collectionView_;
    }
    // Made with the strip, placed on the work circle's icon when that item is produced.
    [[nodiscard]] const std::shared_ptr<ui::Button>& tip() const { return tip_; }
    // The badge's title for `count` unread notices: empty below 1, "99+" from 100.
    [[nodiscard]] static std::string tipText(std::int64_t count);
    // The strip's height: 75 · s.
    [[nodiscard]] double height() const { return 75 * scale_; }

    // Overrides of ui::CollectionViewDataSource:
    [[nodiscard]] long numberOfItemsInSection(ui::CollectionView&, long section) override;
    [[nodiscard]] std::shared_ptr<ui::CollectionViewCell> cellForItem(
        ui::CollectionView& view, ui::IndexPath p) override;

    // Overrides of ui::CollectionViewDelegate:
    void didSelectItem(ui::CollectionView& view, ui::IndexPath p) override;

private:
    double width_;
    double scale_;  // s = W / 320
    std::function<void(long)> tapped_;
    std::shared_ptr<ui::CollectionView> collectionView_;
    std::shared_ptr<ui::Button> tip_;
};
