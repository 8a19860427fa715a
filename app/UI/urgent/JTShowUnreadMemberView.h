// The sheet of members who have not read an own urgent letter: a window-wide dimmed layer
// with a 238-point bottom sheet holding a grid of avatars and names under "未读人（n）". It
// reads the contacts store once when made and follows no later report. Tapping a member opens
// his page (through `showContacter`) and closes the sheet; the close button closes it; the
// dimmed area does nothing. Main thread only.
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class JTContacter;

class JTShowUnreadMemberView : public ui::View,
                               public ui::CollectionViewDataSource,
                               public ui::CollectionViewDelegate {
public:
    static constexpr double kSheetHeight = 238;
    static constexpr double kGridHeight = 197;
    using ShowContacter = std::function<void(const std::string& contacterID)>;

    // `frame` is the window's bounds; `unread` the letter's unread ids; the creator never shows.
    [[nodiscard]] static std::shared_ptr<JTShowUnreadMemberView> create(const ui::Rect& frame,
        const std::vector<std::string>& unread, const std::string& creatorID,
        ShowContacter showContacter);
    JTShowUnreadMemberView(const ui::Rect& frame, std::string creatorID, ShowContacter show);
    [[nodiscard]] std::string className() const override { return "JTShowUnreadMemberView"; }

    // The contacts to show: in the given order, the creator and ids without a contact left out,
    // each id once.
    [[nodiscard]] std::vector<std::shared_ptr<JTContacter>> GetContacterDataFromLocalBase(
        const std::vector<std::string>& ids) const;
    void CloseView();

    [[nodiscard]] const std::vector<std::shared_ptr<JTContacter>>& members() const
    {
        return members_;
    }
    [[nodiscard]] std::string headerText() const;
    [[nodiscard]] std::shared_ptr<ui::View> unreadMemberView() const { return sheet_; }
    [[nodiscard]] std::shared_ptr<ui::CollectionView> collectionView() const { return grid_; }
    [[nodiscard]] std::shared_ptr<ui::Button> closeButton() const { return close_; }

    // Overrides of CollectionViewDataSource and CollectionViewDelegate:
    long numberOfItemsInSection(ui::CollectionView&, long section) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItem(
        ui::CollectionView& view, ui::IndexPath p) override;
    std::shared_ptr<ui::CollectionReusableView> viewForSupplementaryElement(
        ui::CollectionView& view, const std::string& kind, ui::IndexPath p) override;
    void didSelectItem(ui::CollectionView& view, ui::IndexPath p) override;

private:
    void build(const std::vector<std::string>& unread);

    std::string creatorID_;
    ShowContacter showContacter_;
    std::vector<std::shared_ptr<JTContacter>> members_;
    std::shared_ptr<ui::View> sheet_;
    std::shared_ptr<ui::CollectionView> grid_;
    std::shared_ptr<ui::Button> close_;
};
