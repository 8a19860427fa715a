// The member grid. Workload: up to 500 members, their people given by the host (read off the
// main thread) or read from the contacts store in one query when the grid is made; the grid is
// rebuilt rather than reloaded after a refresh or an addition. Cells exist for the part of the grid
// on screen only, and are reused as the host scrolls. Removal keeps the room's member list (the
// host's record) and the grid's own list in step.
#include "app/UI/chat/JTMemberManagerView.h"

#include "app/EIM_XMPP/Model/RoomInfoModel.h"
#include "app/UI/chat/JTMemberCollectionViewCell.h"
#include "app/UI/chat/model/JTChatGroupSettingModel.h"
#include "app/account/JTUserInfoManager.h"
#include "app/api/models/JTModels.h"
#include "app/contacts/JTContactsDatabase.h"

#include "platform/device/Analytics.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <cassert>
#include <unordered_map>
#include <unordered_set>

namespace {

constexpr const char* kHeaderIdentifier = "memberHeader";

class MemberHeader : public ui::CollectionReusableView {
public:
    explicit MemberHeader(const ui::Rect& frame = {})
        : ui::CollectionReusableView(frame)
    {
        auto title = std::make_shared<ui::Label>(ui::Rect { 15, 8, 200, 18 });
        title->setText("群成员");
        title->setFont(ui::Font::system(14));
        title->setTextColor(ui::Color::rgb(102, 102, 102));
        addSubview(title);
    }
    // Null until viewForSupplementaryElement first hands this header out; a reused header keeps
    // its label and only gets new text.
    std::shared_ptr<ui::Label> count;
};

std::string countTextFor(std::size_t n)
{
    return "群成员" + std::to_string(n) + "人";
}

}  // namespace

std::shared_ptr<JTMemberManagerView> JTMemberManagerView::create(
    std::shared_ptr<RoomInfoModel> room, std::weak_ptr<JTMemberManagerViewDelegate> delegate,
    Remover remover, std::shared_ptr<const People> people)
{
    // Construction takes two steps because build() calls shared_from_this(), which works only once
    // a shared_ptr owns the view. `people` is read during build() alone; the grid keeps the
    // contacts it picks, not the map.
    auto view = std::make_shared<JTMemberManagerView>(
        std::move(room), std::move(delegate), std::move(remover));
    view->build(people.get());
    return view;
}

// The height of 100 holds only until build() ends in fitToContent(), which sets the real one. The
// shown part starts as one screen height from the top.
JTMemberManagerView::JTMemberManagerView(std::shared_ptr<RoomInfoModel> room,
    std::weak_ptr<JTMemberManagerViewDelegate> delegate, Remover remover)
    : ui::View({ 0, 0, ui::Screen::size().width, 100 })
    , room_(std::move(room))
    , delegate_(std::move(delegate))
    , remover_(std::move(remover))
    , partHeight_(ui::Screen::size().height)
{
    assert(room_ && "the member grid needs a room record");
}

void JTMemberManagerView::build(const People* people)
{
    const double width = ui::Screen::size().width;
    // Without a room owner ownerID_ stays empty. The empty test below then keeps an empty user id
    // from passing as the owner and getting the remove item.
    if (room_->roomOwner)
        ownerID_ = JTChatGroupSettingModel::contactIDOf(room_->roomOwner->userName);
    const auto uid = JTUserInfoManager::shareInstance()->getUID();
    isOwner_ = !ownerID_.empty() && ownerID_ == uid;

    // One read for the whole list, then member-list order; members not in the store are left out.
    std::vector<std::string> ids;
    ids.reserve(room_->roomMemberList.size());
    for (const auto& m : room_->roomMemberList)
        if (m)
            if (auto id = JTChatGroupSettingModel::contactIDOf(m->userName); !id.empty())
                ids.push_back(std::move(id));
    // Declared outside the branch because `people` may point at it until the end of build().
    People read;
    if (!people) {
        if (auto store = JTContactsDatabase::create(); store && !ids.empty())
            for (auto& c : store->getContactsWithIDs(ids))
                if (c)
                    read.emplace(c->contacterID, c);
        people = &read;
    }
    // Walking `ids` rather than the map keeps the host's order. With ids 7, 3, 7, 9 and no contact
    // for 9, the grid shows 7, 3. Null contacts are dropped too, so later code can dereference the
    // entries of contacterArray_.
    std::unordered_set<std::string> shown;
    for (const auto& id : ids)
        if (auto it = people->find(id); it != people->end() && it->second
            && shown.insert(id).second)  // a member listed twice shows once
            contacterArray_.push_back(it->second);

    // At a width of 375 the insets leave 345 points, room for six 40-point items with 20 between
    // them (340). Eight items then take two rows, and the content is 32 + 55 + 10 + 55 + 10 = 162
    // high.
    auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
    layout->itemSize = { 40, 55 };
    layout->sectionInset = { 0, 15, 10, 15 };
    layout->minimumLineSpacing = 10;
    layout->minimumInteritemSpacing = 20;
    layout->headerReferenceSize = { width, kHeaderHeight };
    collectionView_ = std::make_shared<ui::CollectionView>(ui::Rect { 0, 0, width, 100 }, layout);
    // The host's table scrolls the grid; this view only follows.
    collectionView_->scrollEnabled = false;
    collectionView_->showsVerticalScrollIndicator = false;
    collectionView_->setBackgroundColor(ui::Color::white());
    setBackgroundColor(ui::Color::white());
    collectionView_->registerClass<JTMemberCollectionViewCell>(
        JTMemberCollectionViewCell::kIdentifier);
    collectionView_->registerSupplementaryClass<MemberHeader>(
        ui::kCollectionElementKindSectionHeader, kHeaderIdentifier);
    auto self = std::static_pointer_cast<JTMemberManagerView>(shared_from_this());
    collectionView_->setDataSource(std::static_pointer_cast<ui::CollectionViewDataSource>(self));
    collectionView_->setDelegate(std::static_pointer_cast<ui::CollectionViewDelegate>(self));
    addSubview(collectionView_);
    refreshCollectionView();
}

// Takes the height the layout worked out, so the collection view must have been laid out with the
// current items first. The shown part is applied again because showPart() clamps it to the frame
// height just set.
void JTMemberManagerView::fitToContent()
{
    auto size = collectionView_->collectionViewLayout().contentSize();
    auto f = frame();
    f.size.height = size.height;
    setFrame(f);
    showPart(partTop_, partHeight_);
}

void JTMemberManagerView::showPart(double top, double height)
{
    // Stored as given, before clamping, so that a later fitToContent() can apply the same request
    // to a grid of another height.
    partTop_ = top;
    partHeight_ = height;
    // The collection view covers the shown part only and looks at the same part of its content,
    // so its items stay where the whole grid would put them and the rest have no cells.
    const double whole = frame().height();
    // For a grid 400 high, top 300 and height 667 give 300 to 400. Top -50 gives 0 to 400. Top 500
    // gives 400 to 400, an empty frame with no items to show. `from` never exceeds `whole`, which
    // the second clamp needs for its bounds.
    const double from = std::clamp(top, 0.0, whole);
    const double to = std::clamp(top + height, from, whole);
    collectionView_->setFrame({ 0, from, frame().width(), to - from });
    // The offset equals the frame's origin, so the two cancel out: an item at 350 in the content
    // appears at 350 in this view for whatever part is shown.
    collectionView_->setContentOffset({ 0, from });
    collectionView_->layoutIfNeeded();
}

void JTMemberManagerView::refreshCollectionView()
{
    // Reload, then layout, then fit: the content height is right only after the layout has seen
    // the new items.
    collectionView_->reloadData();
    collectionView_->layoutIfNeeded();
    fitToContent();
}

std::string JTMemberManagerView::countText() const
{
    return countTextFor(contacterArray_.size());
}

// Items ----

long JTMemberManagerView::numberOfItemsInSection(ui::CollectionView&, long)
{
    // The add item follows the members, and the owner gets the remove item after it. Three members
    // make five items for the owner, with add at 3 and remove at 4, and four items for others.
    // cellForItem and didSelectItem rely on the same positions.
    return static_cast<long>(contacterArray_.size()) + (isOwner_ ? 2 : 1);
}

std::shared_ptr<ui::CollectionViewCell> JTMemberManagerView::cellForItem(
    ui::CollectionView& view, ui::IndexPath p)
{
    auto cell = std::static_pointer_cast<JTMemberCollectionViewCell>(
        view.dequeueReusableCell(JTMemberCollectionViewCell::kIdentifier, p));
    const auto n = static_cast<long>(contacterArray_.size());
    if (p.row < n) {
        const auto& c = contacterArray_[static_cast<std::size_t>(p.row)];
        // The mode is passed along because the edit notifications reach only cells that exist when
        // they are posted; one scrolled in later learns it here.
        cell->configureWithContacter(c, c && c->contacterID == ownerID_, isEditing_);
    } else {
        cell->configureWithImage(p.row == n ? "group_add" : "group_delete");
    }
    return cell;
}

std::shared_ptr<ui::CollectionReusableView> JTMemberManagerView::viewForSupplementaryElement(
    ui::CollectionView& view, const std::string& kind, ui::IndexPath p)
{
    auto header = std::static_pointer_cast<MemberHeader>(
        view.dequeueReusableSupplementaryView(kind, kHeaderIdentifier, p));
    if (!header->count) {
        const double width = ui::Screen::size().width;
        header->count = std::make_shared<ui::Label>(ui::Rect { width - 115, 9, 100, 16 });
        header->count->setFont(ui::Font::system(12));
        header->count->setTextColor(ui::Color::rgb(102, 102, 102));
        header->count->setTextAlignment(ui::TextAlignment::Right);
        header->addSubview(header->count);
    }
    header->count->setText(countText());
    // Remembered so that a removal can change the count without reloading the header.
    countLabel_ = header->count;
    return header;
}

// Taps ----

void JTMemberManagerView::didSelectItem(ui::CollectionView& view, ui::IndexPath p)
{
    view.deselectItem(p);
    const auto n = static_cast<long>(contacterArray_.size());
    auto delegate = delegate_.lock();
    // The add item does nothing while editing, but the tap still ends here and is not taken for a
    // member's.
    if (p.row == n) {
        if (!isEditing_ && delegate) {
            device::Analytics::shared()->event("Add_Member");
            delegate->addBuddyToGroup();
        }
        return;
    }
    // Only the owner has an item at this position. setEditing() has already flipped isEditing_
    // when it is tested below, so the delegate hears about the mode just entered.
    if (p.row == n + 1) {
        setEditing(!isEditing_);
        if (delegate) {
            if (isEditing_) {
                device::Analytics::shared()->event("GroupMember_Edit");
                delegate->groupMemberEditBegin();
            } else
                delegate->groupMemberEditEnd();
        }
        return;
    }
    if (p.row < 0 || p.row >= n)
        return;
    if (isEditing_) {
        askToRemove(p.row);
        return;
    }
    if (delegate)
        delegate->showContacterDetail(contacterArray_[static_cast<std::size_t>(p.row)]);
}

void JTMemberManagerView::setEditing(bool editing)
{
    // The flag changes before the post, so cells configured from then on agree with those that get
    // the notification.
    isEditing_ = editing;
    foundation::NotificationCenter::defaultCenter().post(
        editing ? kGroupMemberEditBeginNtf : kGroupMemberEditEndNtf);
}

void JTMemberManagerView::groupMemberEditDone()
{
    setEditing(false);
}

void JTMemberManagerView::askToRemove(long item)
{
    // Only the owner edits, and the owner comes first: the first item is the user's own.
    if (!isEditing_ || item <= 0 || item >= static_cast<long>(contacterArray_.size()))
        return;
    // Kept as a position while the alert is up; confirmRemoval() checks it against the list again,
    // which may have become shorter by then.
    itemForDelete_ = item;
    auto alert = std::make_shared<ui::AlertView>(
        contacterArray_[static_cast<std::size_t>(item)]->name, kConfirmMessage,
        std::weak_ptr<ui::AlertViewDelegate> {}, "取消", std::vector<std::string> { "确定" });
    std::weak_ptr<JTMemberManagerView> weak
        = std::static_pointer_cast<JTMemberManagerView>(shared_from_this());
    // Index 1 is the confirming button and other answers change nothing. The weak pointer lets the
    // grid go away while the alert is still up.
    alert->handler = [weak](long index) {
        auto self = weak.lock();
        if (self && index == 1)
            self->confirmRemoval();
    };
    alert->show();
}

void JTMemberManagerView::confirmRemoval()
{
    if (!itemForDelete_ || !remover_)
        return;
    const auto item = *itemForDelete_;
    if (item <= 0 || item >= static_cast<long>(contacterArray_.size()))
        return;
    // From here the member is held by pointer instead of position, so changes to the list during
    // the request cannot make the answer hit a neighbour.
    auto contact = contacterArray_[static_cast<std::size_t>(item)];
    std::weak_ptr<JTMemberManagerView> weak
        = std::static_pointer_cast<JTMemberManagerView>(shared_from_this());
    remover_(contact->contacterID, [weak, contact](bool ok) {
        auto self = weak.lock();
        if (!self)
            return;
        // The pending item is cleared on refusal as well; another try starts again from
        // askToRemove().
        self->itemForDelete_.reset();
        if (!ok)
            return;
        // Found again by identity: the list may have changed while the server answered.
        auto& list = self->contacterArray_;
        auto it = std::find(list.begin(), list.end(), contact);
        if (it == list.end())
            return;
        // The index is taken before the erase makes the iterator invalid. The array shrinks before
        // deleteItems() so that the item count the data source reports already matches: with five
        // members and the owner's two extra items, 7 becomes 6.
        const auto index = static_cast<long>(it - list.begin());
        list.erase(it);
        self->collectionView_->deleteItems({ ui::IndexPath { 0, index } });
        // Null until a header has been asked for. Deleting an item does not set the header's text,
        // so it is done here.
        if (self->countLabel_)
            self->countLabel_->setText(self->countText());
        // Layout comes first so that fitToContent() reads the height without the removed item,
        // which may be a row less.
        self->collectionView_->layoutIfNeeded();
        self->fitToContent();
    });
}
