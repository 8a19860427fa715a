#include "app/UI/urgent/JTShowUnreadMemberView.h"

#include "app/UI/chat/JTMemberCollectionViewCell.h"
#include "app/api/models/JTModels.h"
#include "app/contacts/JTContactsDatabase.h"
#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <algorithm>
#include <unordered_set>

namespace {

constexpr const char* kHeadIdentifier = "collectionHeadViewReuseIdentifier";

class UnreadHeader : public ui::CollectionReusableView {
public:
    explicit UnreadHeader(const ui::Rect& frame = {})
        : ui::CollectionReusableView(frame)
    {
        // (15, 8, 200, 12) as laid out, 2 points more each way for the glyphs.
        title = std::make_shared<ui::Label>(ui::Rect { 15, 6, 200, 16 });
        title->setFont(ui::Font::system(12));
        title->setTextColor(ui::Color::white(0.2));
        title->setTextAlignment(ui::TextAlignment::Left);
        addSubview(title);
    }
    std::shared_ptr<ui::Label> title;
};

}  // namespace

std::shared_ptr<JTShowUnreadMemberView> JTShowUnreadMemberView::create(const ui::Rect& frame,
    const std::vector<std::string>& unread, const std::string& creatorID,
    ShowContacter showContacter)
{
    auto view
        = std::make_shared<JTShowUnreadMemberView>(frame, creatorID, std::move(showContacter));
    view->build(unread);
    return view;
}

JTShowUnreadMemberView::JTShowUnreadMemberView(
    const ui::Rect& frame, std::string creatorID, ShowContacter show)
    : ui::View(frame)
    , creatorID_(std::move(creatorID))
    , showContacter_(std::move(show))
{
    setBackgroundColor(ui::Color::white(0, 0.5));
}

std::vector<std::shared_ptr<JTContacter>> JTShowUnreadMemberView::GetContacterDataFromLocalBase(
    const std::vector<std::string>& ids) const
{
    std::vector<std::shared_ptr<JTContacter>> found;
    if (ids.empty())
        return found;
    auto store = JTContactsDatabase::create();
    if (!store)
        return found;
    std::unordered_set<std::string> seen;
    for (const auto& id : ids) {
        if (id == creatorID_ || !seen.insert(id).second)
            continue;
        if (auto contact = store->getLocalContacterWithContactID(id))
            found.push_back(std::move(contact));
    }
    return found;
}

void JTShowUnreadMemberView::build(const std::vector<std::string>& unread)
{
    members_ = GetContacterDataFromLocalBase(unread);
    const double w = bounds().width(), h = bounds().height();

    sheet_ = std::make_shared<ui::View>(ui::Rect { 0, h - kSheetHeight, w, kSheetHeight });
    sheet_->setBackgroundColor(ui::Color::white());
    sheet_->setClipsToBounds(true);
    addSubview(sheet_);

    auto logo = std::make_shared<ui::ImageView>(ui::Image::namedIfExists("jmx_logo"));
    logo->setFrame({ w / 2 - 57.5 / 2, 20 - 17.0 / 2, 57.5, 17 });
    sheet_->addSubview(logo);

    close_ = ui::Button::create();
    close_->setFrame({ w - 45, 0, 40, 40 });
    close_->contentEdgeInsets = { 12.5, 12.5, 12.5, 12.5 };
    close_->setImage(ui::Image::namedIfExists("jmx_close"));
    std::weak_ptr<ui::View> weak = weak_from_this();
    close_->addAction(
        [weak](ui::Control&) {
            if (auto self = std::static_pointer_cast<JTShowUnreadMemberView>(weak.lock()))
                self->CloseView();
        },
        ui::ControlEvent::TouchUpInside);
    sheet_->addSubview(close_);

    auto line = std::make_shared<ui::View>(ui::Rect { 0, 40, w, 1 });
    line->setBackgroundColor(ui::Color::white(220.0 / 255));
    sheet_->addSubview(line);

    auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
    layout->itemSize = { 40, 55 };
    layout->sectionInset = { 15, 15, 10, 15 };
    layout->minimumLineSpacing = 10;
    layout->minimumInteritemSpacing = 5;
    layout->headerReferenceSize = { w, 20 };
    grid_ = std::make_shared<ui::CollectionView>(ui::Rect { 0, 41, w, kGridHeight }, layout);
    grid_->setBackgroundColor(ui::Color::white());
    grid_->registerClass<JTMemberCollectionViewCell>(JTMemberCollectionViewCell::kIdentifier);
    grid_->registerSupplementaryClass<UnreadHeader>(
        ui::kCollectionElementKindSectionHeader, kHeadIdentifier);
    auto self = std::static_pointer_cast<JTShowUnreadMemberView>(shared_from_this());
    grid_->setDataSource(std::static_pointer_cast<ui::CollectionViewDataSource>(self));
    grid_->setDelegate(std::static_pointer_cast<ui::CollectionViewDelegate>(self));
    grid_->reloadData();
    ui::Size content = grid_->collectionViewLayout().contentSize();
    grid_->setFrame({ 0, 41, std::max(content.width, w), std::min(content.height, kGridHeight) });
    sheet_->addSubview(grid_);
}

std::string JTShowUnreadMemberView::headerText() const
{
    return "未读人（" + std::to_string(members_.size()) + "）";
}

void JTShowUnreadMemberView::CloseView()
{
    removeFromSuperview();
}

long JTShowUnreadMemberView::numberOfItemsInSection(ui::CollectionView&, long)
{
    return static_cast<long>(members_.size());
}

std::shared_ptr<ui::CollectionViewCell> JTShowUnreadMemberView::cellForItem(
    ui::CollectionView& view, ui::IndexPath p)
{
    auto cell = std::static_pointer_cast<JTMemberCollectionViewCell>(
        view.dequeueReusableCell(JTMemberCollectionViewCell::kIdentifier, p));
    if (p.row >= 0 && static_cast<std::size_t>(p.row) < members_.size())
        cell->configureWithContacter(members_[static_cast<std::size_t>(p.row)], false, false);
    return cell;
}

std::shared_ptr<ui::CollectionReusableView> JTShowUnreadMemberView::viewForSupplementaryElement(
    ui::CollectionView& view, const std::string& kind, ui::IndexPath p)
{
    auto header = std::static_pointer_cast<UnreadHeader>(
        view.dequeueReusableSupplementaryView(kind, kHeadIdentifier, p));
    header->title->setText(headerText());
    return header;
}

void JTShowUnreadMemberView::didSelectItem(ui::CollectionView&, ui::IndexPath p)
{
    if (p.row < 0 || static_cast<std::size_t>(p.row) >= members_.size() || !showContacter_)
        return;
    auto keep = shared_from_this();
    showContacter_(members_[static_cast<std::size_t>(p.row)]->contacterID);
    removeFromSuperview();
}
