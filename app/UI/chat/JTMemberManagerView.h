// The member grid at the top of the group settings: a header with the member count, one item per
// member found in the contacts store (owner first, as the host orders the list), an add item and,
// for the owner only, a remove item that switches the grid into edit mode. In edit mode a tap on
// a member asks to remove it; the removal itself runs through the host's remover and the grid
// then drops the item and stays in edit mode. Main thread only.
#pragma once

#include "platform/ui/CollectionView.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class JTContacter;
class RoomInfoModel;

namespace ui {
class Label;
}

class JTMemberManagerViewDelegate {
public:
    virtual ~JTMemberManagerViewDelegate() = default;
    // A member was tapped outside edit mode; null when the member is not in the contacts store.
    virtual void showContacterDetail(const std::shared_ptr<JTContacter>& contacter) = 0;
    virtual void addBuddyToGroup() = 0;
    virtual void groupMemberEditBegin() = 0;
    virtual void groupMemberEditEnd() = 0;
};

class JTMemberManagerView : public ui::View,
                            public ui::CollectionViewDataSource,
                            public ui::CollectionViewDelegate {
public:
    // Removes the member with `contacterID` from the group and calls `done` once on the main
    // queue with whether the server agreed (the host shows the toasts and saves).
    using Remover
        = std::function<void(const std::string& contacterID, std::function<void(bool ok)> done)>;

    static constexpr double kHeaderHeight = 32;
    static constexpr const char* kConfirmMessage = "确定移除成员？";

    // The members' people by contacter id, read beforehand off the main thread.
    using People = std::unordered_map<std::string, std::shared_ptr<JTContacter>>;

    // A grid over `room` whose member list the host has ordered (owner first), sized to show
    // every item. `people` maps the members to people; without it the contacts store is read.
    [[nodiscard]] static std::shared_ptr<JTMemberManagerView> create(
        std::shared_ptr<RoomInfoModel> room, std::weak_ptr<JTMemberManagerViewDelegate> delegate,
        Remover remover, std::shared_ptr<const People> people = nullptr);
    JTMemberManagerView(std::shared_ptr<RoomInfoModel> room,
        std::weak_ptr<JTMemberManagerViewDelegate> delegate, Remover remover);
    [[nodiscard]] std::string className() const override { return "JTMemberManagerView"; }

    void refreshCollectionView();
    // The part of the grid the screen shows, from `top` (in the grid's own coordinates) and
    // `height` high: only its items have cells. The grid stays as high as all its items; the
    // host's scrolling moves the part. Until told, the part is the screen's height from the top.
    void showPart(double top, double height);
    // Leaves edit mode from outside (the host's "完成"); the delegate is not told.
    void groupMemberEditDone();

    // Asks to remove the member of `item` (as a tap in edit mode does); the alert's second button
    // confirms. Nothing for the first item or outside edit mode.
    void askToRemove(long item);
    // The confirmation's answer: runs the remover for the pending item.
    void confirmRemoval();

    [[nodiscard]] bool isEditing() const { return isEditing_; }
    [[nodiscard]] bool isOwner() const { return isOwner_; }
    [[nodiscard]] const std::vector<std::shared_ptr<JTContacter>>& contacters() const
    {
        return contacterArray_;
    }
    [[nodiscard]] const std::shared_ptr<ui::CollectionView>& collectionView() const
    {
        return collectionView_;
    }
    [[nodiscard]] std::string countText() const;

    // Overrides of ui::CollectionViewDataSource:
    [[nodiscard]] long numberOfItemsInSection(ui::CollectionView&, long section) override;
    [[nodiscard]] std::shared_ptr<ui::CollectionViewCell> cellForItem(
        ui::CollectionView& view, ui::IndexPath p) override;
    [[nodiscard]] std::shared_ptr<ui::CollectionReusableView> viewForSupplementaryElement(
        ui::CollectionView& view, const std::string& kind, ui::IndexPath p) override;
    // Overrides of ui::CollectionViewDelegate:
    void didSelectItem(ui::CollectionView& view, ui::IndexPath p) override;

private:
    void build(const People* people);
    void fitToContent();
    void setEditing(bool editing);

    std::shared_ptr<RoomInfoModel> room_;
    std::weak_ptr<JTMemberManagerViewDelegate> delegate_;
    Remover remover_;
    std::vector<std::shared_ptr<JTContacter>> contacterArray_;
    std::shared_ptr<ui::CollectionView> collectionView_;
    std::shared_ptr<ui::Label> countLabel_;
    std::optional<long> itemForDelete_;
    std::string ownerID_;
    bool isOwner_ = false;
    bool isEditing_ = false;
    double partTop_ = 0;
    double partHeight_ = 0;
};
