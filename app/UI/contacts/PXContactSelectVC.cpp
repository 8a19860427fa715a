// The conference picker's list. The picking's state is shared with the other lists and roots of
// one picking; this list keeps only the states of the rows it shows, computed when its rows
// change (so a number ticked in another tab meanwhile is refused here with an alert).
#include "app/UI/contacts/PXContactSelectVC.h"

#include "app/Categories/StringTests.h"
#include "app/UI/contacts/JTContactsSelectedBar.h"
#include "app/UI/contacts/PXContactRootVC.h"
#include "app/UI/contacts/PXContactSelectCell.h"
#include "app/UI/contacts/internal/ContactsLook.h"
#include "app/common/Alert.h"
#include "app/contacts/JTContactsDatabase.h"
#include "app/service/JTPlatformManager.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Screen.h"

#include <cassert>
#include <cmath>
#include <cstdlib>
#include <span>
#include <unordered_map>

using namespace contactsinternal;

namespace {

// Holds the one factory shared by all picker lists. It is returned by reference so that
// installCardCell can replace it, and it stays empty until then, which cellForRow tests before
// using it.
PXContactSelectVC::CardCellFactory& cardCellFactory()
{
    static PXContactSelectVC::CardCellFactory factory;
    return factory;
}

using Pick = PXContactPickState::Pick;

// The records of a corp list's people: read from the store by the membership each row stood
// for, many per read, as a tap on the row would have read them; what the row showed for a
// person who left the store meanwhile.
class CorpRecords : public PXContactPickState::RecordMaker {
public:
    // The company name and corp id are fixed for the maker's lifetime; recordMaker builds a new
    // maker when the company name changes.
    CorpRecords(std::shared_ptr<JTContactsDatabase> store, std::string company, bool isRelateCorp,
        std::int64_t corpID)
        : store_(std::move(store))
        , company_(std::move(company))
        , isRelateCorp_(isRelateCorp)
        , corpID_(corpID)
    {
    }

    // Works in two passes: it collects the membership ids for a single store read, then fills each
    // pick in place. A person or entry that is already set is kept, so running it again on the
    // same picks changes nothing.
    void makeRecords(std::span<Pick* const> picks) const override
    {
        std::vector<std::int64_t> memberships;
        for (const Pick* p : picks) {
            // Zero stands for no membership and is not looked up. Such a pick normally ends up
            // with what its row showed.
            if (p->membershipID)
                memberships.push_back(p->membershipID);
        }
        // Keyed by contacterID because the store's answer is matched by person, not by position.
        // If one person comes back through two memberships, emplace keeps the first record.
        std::unordered_map<std::string, std::shared_ptr<JTContacter>> stored;
        if (store_ && !memberships.empty()) {
            for (auto& c : store_->getContactsWithMembershipIDs(memberships))
                stored.emplace(c->contacterID, std::move(c));
        }
        for (Pick* p : picks) {
            if (auto found = stored.find(p->contacterID); found != stored.end()) {
                if (!p->person)
                    p->person = person(*found->second);
                // The bar's entry shares the stored object, while the person is a separate model
                // built from it.
                if (!p->entry)
                    p->entry = found->second;
                continue;
            }
            // Reached when the store is null, the pick had no membership or the person was not
            // found. Name, number and visibility then come from the pick itself.
            if (!p->person) {
                JTContacter shown;
                shown.contacterID = p->contacterID;
                shown.name = p->name;
                shown.phone = p->phone;
                shown.visible = p->visible;
                p->person = person(shown);
            }
            if (!p->entry) {
                auto c = std::make_shared<JTContacter>();
                c->contacterID = p->contacterID;
                c->name = p->name;
                c->phone = p->phone;
                c->visible = p->visible;
                c->corpID = corpID_;
                p->entry = std::move(c);
            }
        }
    }

private:
    // Both the stored and the fallback path go through here, so each person carries the list's
    // company and related-corp mark, which are taken from the list and not from the contacter.
    [[nodiscard]] PXContactPickState::Person person(const JTContacter& c) const
    {
        auto p = PXContactUIModel::modelWithJTContacter(c);
        p->company = company_;
        p->isRelateCorp = isRelateCorp_;
        return p;
    }

    std::shared_ptr<JTContactsDatabase> store_;
    std::string company_;
    bool isRelateCorp_;
    std::int64_t corpID_;
};

// The records of phone-book and card people, whose rows hold their person already: the bar's
// entry is the stored colleague with that number, else a new one keyed by the row's id or the
// number's hash.
class OtherRecords : public PXContactPickState::RecordMaker {
public:
    explicit OtherRecords(std::shared_ptr<JTContactsDatabase> store)
        : store_(std::move(store))
    {
    }

    // Fills only what is missing. For the entry the order matters: an existing one wins, then the
    // stored colleague with the same number, and only then a new contacter made from the pick.
    void makeRecords(std::span<Pick* const> picks) const override
    {
        for (Pick* p : picks) {
            if (!p->person) {
                p->person = std::make_shared<PXContactUIModel>();
                p->person->ID = p->contacterID;
                p->person->name = p->name;
                p->person->phone = p->phone;
                p->person->visible = p->visible;
            }
            if (p->entry)
                continue;
            if (store_)
                p->entry = store_->getLocalContacterWithPhoneNum(p->phone);
            if (p->entry)
                continue;
            auto c = std::make_shared<JTContacter>();
            // The hash gives a person without an id a non-empty key that is the same for equal
            // numbers. std::hash promises equal results only within one run of the program, so
            // this id must not be saved and compared after a restart.
            c->contacterID = !p->contacterID.empty()
                ? p->contacterID
                : std::to_string(std::hash<std::string> {}(p->phone));
            c->name = p->name;
            c->phone = p->phone;
            c->visible = p->visible;
            p->entry = std::move(c);
        }
    }

private:
    std::shared_ptr<JTContactsDatabase> store_;
};

}  // namespace

// Replaces the factory for all lists at once. Passing an empty one makes card rows fall back to
// PXContactSelectCell.
void PXContactSelectVC::installCardCell(CardCellFactory factory)
{
    cardCellFactory() = std::move(factory);
}

// The picking's state must not be null: refreshSelectType and the tap handlers use it without a
// test, and the assert is active only in builds without NDEBUG.
PXContactSelectVC::PXContactSelectVC(
    std::shared_ptr<PXContactPickState> pick, ContactListKind kind, std::string relateCorpID)
    : PXContactBaseVC(kind, std::move(relateCorpID))
    , pick_(std::move(pick))
{
    assert(pick_ && "a picker list needs the picking's shared state");
}

// The observers added in viewDidLoad capture a plain this, so they have to be gone before the
// object is.
PXContactSelectVC::~PXContactSelectVC()
{
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

// The list is its own data source and delegate. shared_from_this needs the list to be owned by a
// shared_ptr already, so neither getter may be called from the constructor.
std::shared_ptr<ui::TableViewDataSource> PXContactSelectVC::tableDataSource()
{
    return std::dynamic_pointer_cast<ui::TableViewDataSource>(shared_from_this());
}

std::shared_ptr<ui::TableViewDelegate> PXContactSelectVC::tableDelegate()
{
    return std::dynamic_pointer_cast<ui::TableViewDelegate>(shared_from_this());
}

// The base goes first because buildBottomBar resizes the table and adds to the view. The states
// are computed before the closing reload, since cellForRow reads them by row index.
void PXContactSelectVC::viewDidLoad()
{
    PXContactBaseVC::viewDidLoad();
    refreshSelectType();
    buildBottomBar();
    auto& center = foundation::NotificationCenter::defaultCenter();
    center.addObserver(this, kNotiRefreshContactForSearch,
        [this](const foundation::Notification& n) { refreshContactWithSearchText(n.userInfo); });
    // Only a corp list has departments to choose from, so the other kinds do not listen for a
    // choice.
    if (currentVCType() == ContactListKind::Enterprise) {
        center.addObserver(
            this, kNotiRefreshCorpContactWithDepartment, [this](const foundation::Notification& n) {
                refreshTableViewWithDepartment(n.userInfo);
            });
    }
    // The lists of the user's own corp listen here, while tapRow in a related corp's list posts.
    // This way a tick made in a related corp's list also refreshes the search bar of the own-corp
    // lists that share the picking.
    if (relateCorpID_.empty()) {
        center.addObserver(
            this, kHeadIconsShouldUpdateNtf, [this](const foundation::Notification&) {
                if (auto bar = searchBar_.lock())
                    bar->refreshView();
            });
    }
    table_->reloadData();
}

// Sizes scale with the screen width relative to 320 points, while the 50 and 44 points taken off
// the height are fixed. On a 375 by 667 screen r is 1.171875, the bar is 70.3125 high and the
// table gets 667 - 50 - 44 - 70.3125 = 502.6875, with the bar starting right below it.
void PXContactSelectVC::buildBottomBar()
{
    const ui::Size screen = ui::Screen::size();
    const double r = screen.width / 320;
    const double tableHeight = screen.height - 50 - 44 - 60 * r;
    table_->setFrame({ 0, 0, screen.width, tableHeight });
    bottomBar_ = std::make_shared<ui::View>(ui::Rect { 0, tableHeight, screen.width, 60 * r });
    bottomBar_->setBackgroundColor(ui::Color::white());
    view()->addSubview(bottomBar_);
    // The list holds the buttons and the buttons hold their actions, so a strong pointer in the
    // action would form a cycle and the list would never be freed.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    auto make = [&](double x, const char* title, void (PXContactSelectVC::*action)()) {
        auto button = std::make_shared<ui::Button>(ui::Rect { x * r, 8 * r, 89 * r, 30 * r });
        button->setBackgroundColor(skinColor("bgcor6"));
        button->setTitle(title);
        button->setTitleColor(ui::Color::white());
        // Keeps the font at a whole point size: at r = 1.171875, 17 * r is about 19.9 and becomes
        // 19.
        button->titleLabel().setFont(ui::Font::system(std::trunc(17 * r)));
        button->setCornerRadius(5 * r);
        button->setClipsToBounds(true);
        button->addAction(
            [weak, action](ui::Control&) {
                if (auto self = std::static_pointer_cast<PXContactSelectVC>(weak.lock()))
                    ((*self).*action)();
            },
            ui::ControlEvent::TouchUpInside);
        bottomBar_->addSubview(button);
        return button;
    };
    // At r = 1 the two buttons cover 47 to 136 and 185 to 274, which leaves nearly equal margins
    // of 47 and 46 on a 320-point screen.
    selectAll_ = make(47, "全选", &PXContactSelectVC::selectAllClick);
    finish_ = make(185, "确定", &PXContactSelectVC::finishSelectUsers);
}

void PXContactSelectVC::viewWillAppear(bool animated)
{
    // The base would load the cards and reload without this list's states: load them here.
    RXBaseViewController::viewWillAppear(animated);  // NOLINT(bugprone-parent-virtual-call)
    // Cards are fetched again on every appearance; the phone-book and corp lists keep the rows and
    // states they have.
    if (currentVCType() == ContactListKind::BCard)
        reloadCards();
}

// Asks the service for the cards and returns at once; the rows change only when the answer
// arrives. The weak pointer lets the list go away in between, and a failure is only logged,
// leaving the present rows as they are.
void PXContactSelectVC::reloadCards()
{
    ++cardLoads_;
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // Service blocks arrive on the main queue, where the lists and the shared state live.
    JTPlatformManager::getAllBCardWithUserID(
        currentUserID(),
        [weak](const std::vector<PXbCardModel>& cards) {
            auto self = std::static_pointer_cast<PXContactSelectVC>(weak.lock());
            if (!self)
                return;
            // The order is fixed: new cards change the rows, the states are then computed for
            // those rows, and only then may the table ask for cells.
            self->model_.setCards(cards);
            self->refreshSelectType();
            self->table_->reloadData();
        },
        [](const JTError& error) {
            foundation::logWarning("contacts", "获取所有名片失败！！！ " + error.displayText());
        });
}

// While the phone book shows groups, the picker lists everyone in one flat run taken from flat_.
// Otherwise, as after a search that hides the groups, the rows are the model's section 0. rowAt,
// personAt and this method must make the same choice, or an index would mean different people in
// each.
long PXContactSelectVC::rowCount() const
{
    if (currentVCType() == ContactListKind::Personal && model_.showsGroups())
        return static_cast<long>(flat_.size());
    return model_.numberOfRows(0);
}

// Gives a light view of a row for scanning long lists. The id, name and number are pointers into
// the list's own data, so a ref must not be kept once the rows change. A row that does not exist
// gives null pointers, which callers detect by testing phone, and the person may be null even for
// a valid row.
PXContactSelectVC::RowRef PXContactSelectVC::rowAt(long row) const
{
    if (row < 0 || row >= rowCount())
        return {};
    if (currentVCType() == ContactListKind::Personal && model_.showsGroups()) {
        const Person& p = flat_[static_cast<std::size_t>(row)];
        return { &p->ID, &p->name, &p->phone, p->visible, 0, p };
    }
    auto [lean, person] = model_.shownRowAt(row);
    if (!lean)
        return {};
    return { &lean->contacterID, &lean->name, &lean->phone, lean->visible, lean->membershipID,
        std::move(person) };
}

// An index beyond the computed states reads as Free, so a cell asked for before refreshSelectType
// has run is still drawn.
PXContactSelectVC::RowState PXContactSelectVC::stateAt(long row) const
{
    return row >= 0 && row < static_cast<long>(states_.size())
        ? states_[static_cast<std::size_t>(row)]
        : RowState::Free;
}

// Returns the full person for display or for a tap, where the ref from rowAt may have none. Out of
// range gives null.
PXContactSelectVC::Person PXContactSelectVC::personAt(long row)
{
    if (row < 0 || row >= rowCount())
        return nullptr;
    if (currentVCType() == ContactListKind::Personal && model_.showsGroups())
        return flat_[static_cast<std::size_t>(row)];
    return model_.personAt(0, row);
}

// Rebuilds states_ so that entry i belongs to row i. It has to run after each change of the rows
// and before the table reloads, because taps index states_ by row without a range check of their
// own. The flat phone book is filled only while it is empty, so later calls just recompute the
// states.
void PXContactSelectVC::refreshSelectType()
{
    if (currentVCType() == ContactListKind::Personal && model_.showsGroups() && flat_.empty())
        flat_ = model_.fullList();
    const long n = rowCount();
    states_.clear();
    states_.reserve(static_cast<std::size_t>(n));
    for (long i = 0; i < n; ++i) {
        RowRef ref = rowAt(i);
        // A row without data still gets an entry; skipping it would shift the states of all rows
        // after it.
        states_.push_back(ref.phone ? pick_->stateOf(*ref.phone) : RowState::Free);
    }
}

// The ref must come from an existing row, since its pointers are followed unchecked. The entry is
// left null for the record maker to fill.
PXContactPickState::Pick PXContactSelectVC::pickOf(const RowRef& ref, Person person)
{
    return { *ref.id, *ref.name, *ref.phone, ref.visible, ref.membershipID, std::move(person),
        nullptr };
}

// One maker is shared by the ticks of this list and reused until the root department's name
// changes. A new object is then made instead of altering the old one, so whoever still holds the
// earlier maker keeps the company name it was made with.
std::shared_ptr<const PXContactPickState::RecordMaker> PXContactSelectVC::recordMaker()
{
    if (maker_ && makerCompany_ == model_.rootDepartmentName())
        return maker_;
    makerCompany_ = model_.rootDepartmentName();
    if (currentVCType() == ContactListKind::Enterprise) {
        const std::string corp = listCorpID();
        // strtoll turns an empty or non-numeric corp id into 0 and reports no error.
        maker_ = std::make_shared<CorpRecords>(contacterDB_, makerCompany_, !relateCorpID_.empty(),
            std::strtoll(corp.c_str(), nullptr, 10));
    } else {
        maker_ = std::make_shared<OtherRecords>(contacterDB_);
    }
    return maker_;
}

// Climbs to the nearest PXContactRootVC so that a toast is shown over the whole root screen and
// not just this list. Without such a parent it uses the list's own view.
std::shared_ptr<ui::View> PXContactSelectVC::rootView() const
{
    for (auto parent = parentViewController(); parent; parent = parent->parentViewController()) {
        if (std::dynamic_pointer_cast<PXContactRootVC>(parent))
            return parent->view();
    }
    return const_cast<PXContactSelectVC*>(this)->view();
}

// Brings the bar and the table up to date after the picking changed: one row when its index is
// given, the whole table otherwise. It does not compute states, so the caller must have updated
// states_ first.
void PXContactSelectVC::changed(std::optional<long> row)
{
    if (auto bar = searchBar_.lock())
        bar->refreshView();
    if (row)
        table_->reloadRows({ { 0, *row } });
    else
        table_->reloadData();
}

// Toggles one row. The shared state is asked whether the number is fixed, but the row's own state
// decides between unticking and ticking. Each refusal returns before states_ or the table is
// touched.
void PXContactSelectVC::tapRow(long row)
{
    RowRef ref = rowAt(row);
    if (!ref.phone || pick_->isFixed(*ref.phone))
        return;
    auto& state = states_[static_cast<std::size_t>(row)];
    if (state == RowState::Chosen) {
        state = RowState::Free;
        (void)pick_->remove(*ref.phone);
    } else {
        // Checked only when ticking, so a row that is already chosen can be unticked whatever its
        // number looks like.
        if (!isMobilePhoneNumber(*ref.phone))
            return Alert::showPopInfoWithTimeout(rootView(), kInvalidMobileToast);
        // Also catches two rows of this list with the same number: after row 3 is ticked, row 7
        // still reads Free until the states are recomputed, and a tap on it ends here.
        if (pick_->isAdded(*ref.phone)) {
            auto alert = std::make_shared<ui::AlertView>("", kAlreadyChosenMessage,
                std::weak_ptr<ui::AlertViewDelegate> {}, "确定", std::vector<std::string> {});
            alert->show();
            return;
        }
        // A tapped row shows its record already; reading it moves no row.
        Person person = ref.person ? ref.person : personAt(row);
        // The row turns Chosen only after the shared state has accepted the pick; if add refuses,
        // it stays as it was.
        if (!person || !pick_->add(pickOf(ref, std::move(person)), recordMaker()))
            return;
        state = RowState::Chosen;
    }
    changed(row);
    if (!relateCorpID_.empty())
        foundation::NotificationCenter::defaultCenter().post(kHeadIconsShouldUpdateNtf);
}

// Adds each row that can be added and never unticks one. Of 10 rows with 1 bad number, 2 fixed and
// 3 already chosen people, it adds 4 and logs 1 invalid and 3 duplicates, as add refuses the 3 and
// their rows stay Chosen.
void PXContactSelectVC::selectAllClick()
{
    const long n = rowCount();
    // The row count is an upper limit on the new ticks, so making room once avoids growing step by
    // step during the loop.
    pick_->reserve(static_cast<std::size_t>(n));
    // Ticks keep what the rows show; the records are made when someone asks for them.
    const auto maker = recordMaker();
    std::size_t invalid = 0, duplicate = 0;
    for (long i = 0; i < n; ++i) {
        RowRef ref = rowAt(i);
        if (!ref.phone)
            continue;
        if (!isMobilePhoneNumber(*ref.phone)) {
            ++invalid;
            continue;
        }
        auto& state = states_[static_cast<std::size_t>(i)];
        // Fixed people are passed over without being counted. The shared state is asked too, as
        // the row's state is only a snapshot.
        if (state == RowState::Fixed || pick_->isFixed(*ref.phone))
            continue;
        // The add's own probe is the duplicate test.
        if (pick_->add(pickOf(ref, std::move(ref.person)), maker))
            state = RowState::Chosen;
        else
            ++duplicate;
    }
    if (invalid || duplicate) {
        foundation::logInfo("contacts",
            "全选: " + std::to_string(invalid) + " 个手机号码格式不正确, "
                + std::to_string(duplicate) + " 个已存在");
    }
    changed(std::nullopt);
}

// A false result means the picking cannot be finished yet, so the list is still on screen and can
// show the toast. After a successful finish no member of this list is used, since it may be gone.
void PXContactSelectVC::finishSelectUsers()
{
    // The block may close the picker and with it this list: keep the state alive meanwhile.
    auto pick = pick_;
    if (!pick->finish())
        Alert::showPopInfoWithTimeout(view(), kTooFewToast);
}

// Unticks the person removed outside the table. The first row with the same contacterID is used
// and its number is removed from the shared state; without such a row nothing changes here.
void PXContactSelectVC::deleteItemContacterID(const std::shared_ptr<JTContacter>& contacter)
{
    if (!contacter)
        return;
    const long n = rowCount();
    for (long i = 0; i < n; ++i) {
        RowRef ref = rowAt(i);
        if (!ref.id || *ref.id != contacter->contacterID)
            continue;
        states_[static_cast<std::size_t>(i)] = RowState::Free;
        (void)pick_->remove(*ref.phone);
        changed(i);
        return;
    }
}

// The notification reaches every picker list that is loaded, so each first checks that it is
// meant. The corp type is compared only when the sender gave one, while the list kind must always
// match: a search sent for the cards is ignored by the phone book.
void PXContactSelectVC::refreshContactWithSearchText(const foundation::Dictionary& userInfo)
{
    if (const auto* type = userInfo.find("enterpriseContactType");
        type && type->string() != contactType())
        return;
    if (userInfo.get("ContactVCType").longLongValue() != static_cast<long long>(currentVCType()))
        return;
    const std::string text = userInfo.get("SearchBarText").string();
    model_.applySearch(text);
    // Clearing the search of the card list also fetches the cards again. That answer comes later
    // and refreshes states and table itself, so the steps below serve the rows shown until then.
    if (text.empty() && currentVCType() == ContactListKind::BCard)
        reloadCards();
    refreshSelectType();
    if (table_)
        table_->reloadData();
}

// Follows a choice made in the department drawer. It applies only to a corp list of the same type
// as the sender's, and needs the store because chooseDepartment is given it by reference.
void PXContactSelectVC::refreshTableViewWithDepartment(const foundation::Dictionary& userInfo)
{
    if (currentVCType() != ContactListKind::Enterprise
        || userInfo.get("type").string() != contactType() || !contacterDB_)
        return;
    model_.chooseDepartment(
        *contacterDB_, userInfo.get("corpID").string(), userInfo.get("nodeID").longLongValue());
    // The chosen department brings different rows, so the old states would tick the wrong people.
    refreshSelectType();
    if (table_)
        table_->reloadData();
}

// Card rows use the installed cell when there is one, and everything else uses
// PXContactSelectCell. The two have separate reuse identifiers, so a dequeued cell is of the type
// the cast expects.
std::shared_ptr<ui::TableViewCell> PXContactSelectVC::cellForRow(
    ui::TableView& table, ui::IndexPath p)
{
    auto person = personAt(p.row);
    const RowState state = stateAt(p.row);
    if (currentVCType() == ContactListKind::BCard && cardCellFactory()) {
        auto cell = std::dynamic_pointer_cast<PXCardContactSelectCellBase>(
            table.dequeueReusableCell("PXbCardContactCellID"));
        if (!cell)
            cell = cardCellFactory()("PXbCardContactCellID");
        // A factory that returns null is allowed: the row then falls through to the plain cell
        // below.
        if (cell) {
            cell->selectionStyle = ui::TableViewCellSelectionStyle::None;
            cell->setupUIWithModel(person, state);
            return cell;
        }
    }
    auto cell = std::dynamic_pointer_cast<PXContactSelectCell>(
        table.dequeueReusableCell(PXContactSelectCell::kReuseIdentifier));
    if (!cell)
        cell = std::make_shared<PXContactSelectCell>();
    // A related corp's short numbers mean nothing here.
    const bool shortPhone = currentVCType() == ContactListKind::Enterprise && relateCorpID_.empty();
    cell->setupUIWithModel(person, shortPhone, state);
    return cell;
}

void PXContactSelectVC::didSelectRow(ui::TableView& table, ui::IndexPath p)
{
    // The tick alone shows that a person is chosen, so the table's own selection is dropped at
    // once.
    table.deselectRow(p, false);
    tapRow(p.row);
}
