// The member list. The store object is made on main when a load starts, so it keeps the user
// and corp of that moment even when the corp changes while the queue works; the grouping is
// built privately on the data queue and replaces the shown one on main only if no newer load
// started meanwhile. The queue reads only what rows show; the records of rows coming into view
// are read on main from that same store.
#include "app/UI/corp/JTCorpMemberVC.h"

#include "app/Categories/ui/LayoutScale.h"
#include "app/UI/corp/JTChangeMemberInfoVC.h"
#include "app/UI/corp/internal/CorpRules.h"
#include "app/account/JTProfile.h"
#include "app/common/Alert.h"
#include "app/contacts/JTContactsDatabase.h"
#include "app/service/JTPlatformManager.h"

#include "platform/foundation/Log.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

#include <utility>

namespace {

// A static inside the function is built on first use, so the setter works at any point of
// start-up. It starts empty, which viewDidLoad takes as no search.
JTCorpMemberVC::SearchAttacher& searchAttacher()
{
    static JTCorpMemberVC::SearchAttacher attacher;
    return attacher;
}

JTCorpMemberVC::InviteScreenFactory& inviteFactory()
{
    static JTCorpMemberVC::InviteScreenFactory factory;
    return factory;
}

// Freeing 50,000 members takes the main thread some 20 ms; a background queue does it instead.
void releaseOffMain(std::shared_ptr<CorpMemberSections> sections)
{
    // An empty grouping is cheap and is just dropped here. Otherwise the block takes over the
    // caller's pointer, so the members go when the block resets it.
    if (sections && sections->memberCount() > 0)
        foundation::DispatchQueue::global(foundation::QueuePriority::Background)
            ->async([sections = std::move(sections)]() mutable { sections.reset(); });
}

}  // namespace

void JTCorpMemberVC::setSearchAttacher(SearchAttacher attacher)
{
    searchAttacher() = std::move(attacher);
}

const JTCorpMemberVC::SearchAttacher& JTCorpMemberVC::installedSearchAttacher()
{
    return searchAttacher();
}

// Read at each tap on the add area, so a factory set later also serves pages already open; the
// search attacher is read just once per page, in viewDidLoad.
void JTCorpMemberVC::setInviteScreenFactory(InviteScreenFactory factory)
{
    inviteFactory() = std::move(factory);
}

JTCorpMemberVC::JTCorpMemberVC(foundation::Value adminArray)
    : adminArray_(std::move(adminArray))
{
}

JTCorpMemberVC::~JTCorpMemberVC()
{
    // Moves the grouping out first; left in place, its members would be freed along with the page,
    // on the thread that drops it.
    releaseOffMain(std::make_shared<CorpMemberSections>(std::move(sections_)));
}

void JTCorpMemberVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::white());
    initNavigationBar(kTitle, std::nullopt, std::nullopt, std::nullopt, std::nullopt);

    const ui::Size screen = ui::Screen::size();
    // On a 667-high screen bars is 64 + 49 = 113, so the table ends at 554, where addMembersView_
    // and its top line begin; on a 736-high one it is 111 and they meet at 625.
    const double bars = (screen.height == 736 ? 62 : 64) + 49;
    searchBar_ = std::make_shared<ui::SearchBar>(ui::Rect { 0, 0, screen.width, 44 });
    searchBar_->setPlaceholder("搜索：联系人, 聊天记录");
    table_ = std::make_shared<ui::TableView>(
        ui::Rect { 0, 0, screen.width, screen.height - bars }, ui::TableViewStyle::Grouped);
    table_->setBackgroundColor(ui::Color::rgb(235, 235, 235));
    table_->separatorStyle = ui::TableViewSeparatorStyle::None;
    table_->setTableHeaderView(searchBar_);
    auto self = std::static_pointer_cast<JTCorpMemberVC>(shared_from_this());
    table_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    table_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    view()->addSubview(table_);
    if (searchAttacher())
        searchDisplay_ = searchAttacher()(searchBar_, weak_from_this());

    addMembersView_
        = std::make_shared<ui::View>(ui::Rect { 0, screen.height - bars, screen.width, 50 });
    auto label = std::make_shared<ui::Label>(
        corprules::textBox({ (screen.width - 64) / 2, 17, screen.width, 16 }, layout::scaled(16)));
    label->setText("添加成员");
    label->setTextColor(ui::Color::rgb(92, 154, 254));
    label->setFont(ui::Font::named("SourceHanSansCN-Normal", layout::scaled(16)));
    addMembersView_->addSubview(label);
    // The page owns the view, the view its recognizer and that the closure; a strong pointer here
    // would keep the page alive for good.
    std::weak_ptr<JTCorpMemberVC> weak = self;
    addMembersView_->addGestureRecognizer(
        std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
            if (auto page = weak.lock())
                page->addMemberPress();
        }));
    view()->addSubview(addMembersView_);
    auto topLine = std::make_shared<ui::View>(
        ui::Rect { 0, screen.height - bars, layout::scaled(375), layout::scaled(0.5f) });
    topLine->setBackgroundColor(ui::Color::rgb(220, 220, 220));
    view()->addSubview(topLine);
}

// Each appearance reads the local store first and loads again once the server refresh succeeds.
// The queue must exist before loadFrom, which posts to it.
void JTCorpMemberVC::viewWillAppear(bool animated)
{
    RXBaseViewController::viewWillAppear(animated);
    // A new queue for every appearance, so nothing of an older one runs ahead of it.
    dataQueue_ = foundation::DispatchQueue::createSerial("data.queue");
    // Decides whether the refresh shows its loading view: a first appearance holds 0 members and
    // shows it, a return to a filled list refreshes silently.
    const bool held = sections_.memberCount() > 0;
    loadFrom(JTContactsDatabase::create());
    getCorpContactsOnline(held);
}

void JTCorpMemberVC::loadFrom(std::shared_ptr<JTContactsDatabase> store)
{
    // If an appearance's read is number 1 and the refresh starts number 2 before 1 lands, 1 no
    // longer equals the counter and is dropped on arrival.
    const std::uint64_t generation = ++loadGeneration_;
    std::weak_ptr<JTCorpMemberVC> weak
        = std::static_pointer_cast<JTCorpMemberVC>(shared_from_this());
    foundation::Value admins = adminArray_;
    // The block locks the weak page only on main, so the data queue can never hold the last
    // reference and destroy the page there.
    dataQueue_->async([weak, generation, admins, store = std::move(store)] {
        auto built = std::make_shared<CorpMemberSections>(CorpMemberSections::load(store, admins));
        foundation::DispatchQueue::main()->async([weak, generation, built]() mutable {
            auto self = weak.lock();
            if (!self || generation != self->loadGeneration_) {
                releaseOffMain(std::move(built));  // a newer load is on its way
                return;
            }
            // The old grouping is moved out before the new one comes in; assigning over it would
            // free the old members here on main. Swap and reload share one main block, so the
            // table learns of the new counts at once.
            auto shown = std::make_shared<CorpMemberSections>(std::move(self->sections_));
            self->sections_ = std::move(*built);
            releaseOffMain(std::move(shown));
            self->swappedGeneration_ = generation;
            self->table_->reloadData();
        });
    });
}

void JTCorpMemberVC::getCorpContactsOnline(bool silent)
{
    if (!silent)
        Alert::showLoadingView(view(), kLoadingText);
    refreshing_ = true;
    std::weak_ptr<JTCorpMemberVC> weak
        = std::static_pointer_cast<JTCorpMemberVC>(shared_from_this());
    const std::string corp = JTProfile::shareInstance()->getCorpID().value_or("0");
    JTPlatformManager::getCorpContactsOnlineWithCorpID(
        corp,
        [weak, silent] {
            // Runs before the page check: the loading view must go even when the page has died
            // meanwhile.
            if (!silent)
                Alert::dismissLoadingView();
            if (auto self = weak.lock()) {
                // isLoading stays true after this callback, as loadFrom raises loadGeneration_
                // before it returns.
                self->refreshing_ = false;
                self->loadFrom(JTContactsDatabase::create());
            }
        },
        [weak, silent](const JTError& error) {
            if (auto self = weak.lock())
                self->refreshing_ = false;
            // After a failure the rows read from the store stay. A silent refresh leaves the
            // loading view alone, as it never showed one.
            if (silent)
                return;
            Alert::dismissLoadingView();
            foundation::logWarning("corp", "member refresh failed: " + error.displayText());
        });
}

void JTCorpMemberVC::addMemberPress()
{
    auto nav = navigationController();
    // The first call returns the stored factory, the second runs it; calling an empty
    // std::function would throw, hence the test. Without a screen or a navigation controller
    // nothing is pushed.
    auto screen = inviteFactory() ? inviteFactory()() : nullptr;
    if (nav && screen)
        nav->pushViewController(screen, true);
}

void JTCorpMemberVC::corpMemberAction(const std::shared_ptr<JTContacter>& member)
{
    bool isAdmin = false;
    for (const auto& id : adminArray_.array())
        isAdmin = isAdmin || corprules::sameUserID(id, member->contacterID);
    if (auto nav = navigationController())
        nav->pushViewController(std::make_shared<JTChangeMemberInfoVC>(member, isAdmin), true);
}

long JTCorpMemberVC::numberOfSections(ui::TableView&)
{
    return static_cast<long>(sections_.titles.size());
}

long JTCorpMemberVC::numberOfRowsInSection(ui::TableView&, long section)
{
    if (section < 0 || static_cast<std::size_t>(section) >= sections_.rows.size())
        return 0;
    return static_cast<long>(sections_.rows[static_cast<std::size_t>(section)].size());
}

std::shared_ptr<ui::TableViewCell> JTCorpMemberVC::cellForRow(
    ui::TableView& table, ui::IndexPath path)
{
    // The records of the rows coming into view are read here, a few screenfuls at a time.
    auto member = sections_.recordAt(
        static_cast<std::size_t>(path.section), static_cast<std::size_t>(path.row));
    auto delegate = std::static_pointer_cast<JTCorpMemberVC>(shared_from_this());
    // Null both when no cell waits for reuse and when it is of another type, so either case falls
    // through to a new cell.
    auto cell = std::dynamic_pointer_cast<JTCorpMemberCell>(
        table.dequeueReusableCell(JTCorpMemberCell::kReuseID));
    if (cell) {
        cell->reusedWithContacter(member, delegate);
        return cell;
    }
    return std::make_shared<JTCorpMemberCell>(member, delegate);
}

std::vector<std::string> JTCorpMemberVC::sectionIndexTitles(ui::TableView&)
{
    // The same vector that fills the headers, so index entry n belongs to section n.
    return sections_.titles;
}

std::optional<double> JTCorpMemberVC::heightForRow(ui::TableView&, ui::IndexPath)
{
    // Must match JTCorpMemberCell, whose bottom line runs from 54.5 to 55.
    return 55.0;
}

std::optional<double> JTCorpMemberVC::heightForHeaderInSection(ui::TableView&, long)
{
    return 20.0;
}

std::optional<double> JTCorpMemberVC::heightForFooterInSection(ui::TableView&, long)
{
    return 0.00001;
}

std::shared_ptr<ui::View> JTCorpMemberVC::viewForHeaderInSection(ui::TableView&, long section)
{
    const double width = ui::Screen::size().width;
    auto header = std::make_shared<ui::View>(ui::Rect { 0, 0, width, 20 });
    // 15 high around the 11-point line's centre: an 11-high frame cuts the letters.
    auto label = std::make_shared<ui::Label>(ui::Rect { 20, 2.5, width, 15 });
    // `section` must be below numberOfSections, which counts these same titles; it is not checked
    // here.
    label->setText(sections_.titles[static_cast<std::size_t>(section)]);
    label->setFont(ui::Font::system(11));
    label->setTextColor(ui::Color::rgb(102, 102, 102));
    header->addSubview(label);
    return header;
}
