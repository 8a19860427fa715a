// The contacts root. Children are made on first use (the corp drawer at load, the phone-book
// and card lists on their first tab switch), so an unopened tab never asks for its data.
#include "app/UI/contacts/PXContactRootVC.h"

#include "app/UI/contacts/PXContactSelectVC.h"
#include "app/UI/contacts/PXContactVC.h"
#include "app/UI/contacts/PXContactsScreens.h"
#include "app/UI/contacts/PXDepartmentVC.h"
#include "app/UI/contacts/PXRelateCorpListSelectorVC.h"
#include "app/UI/contacts/internal/ContactsLook.h"
#include "app/account/JTProfile.h"
#include "app/common/Alert.h"
#include "app/common/JTNavigationStyle.h"
#include "app/contacts/JTContactsDatabase.h"
#include "app/service/JTPlatformManager.h"

#include "platform/device/Analytics.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ChildTransition.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <cassert>

using namespace contactsinternal;

namespace {

// In the order of Tab: the position is the tab's number, the button's place and its tag offset
// from kTagBase.
constexpr const char* kTabTitles[] = { "个人", "单位", "名片" };

}  // namespace

std::shared_ptr<PXContactRootVC> PXContactRootVC::create(std::optional<PXRelateCorpInfoModel> model)
{
    return std::shared_ptr<PXContactRootVC>(new PXContactRootVC(std::move(model)));
}

std::shared_ptr<PXContactRootVC> PXContactRootVC::createSelector(
    std::optional<PXRelateCorpInfoModel> model)
{
    return std::shared_ptr<PXContactRootVC>(new PXContactRootVC(std::move(model), true));
}

// Sets the state straight after construction, before anything can load the view.
std::shared_ptr<PXContactRootVC> PXContactRootVC::createSelector(
    std::shared_ptr<PXContactPickState> pick, std::optional<PXRelateCorpInfoModel> model)
{
    auto root = createSelector(std::move(model));
    root->setPickState(std::move(pick));
    return root;
}

void PXContactRootVC::setdisEnableSelectedUsers(
    const PXContactPickState::People& fixed, PXContactPickState::FinishBlock finishBlock)
{
    setPickState(PXContactPickState::create(fixed, std::move(finishBlock)));
}

void PXContactRootVC::setPickState(std::shared_ptr<PXContactPickState> pick)
{
    // viewDidLoad() hands pick_ to the bar and to the corp list. A state set later would leave
    // those two on the old one.
    assert(selector_ && !isViewLoaded() && "a picking's state goes to a picker before it loads");
    pick_ = std::move(pick);
}

// Null until the tab's list has been made, which for the personal and card tabs is their first
// opening.
std::shared_ptr<PXContactSelectVC> PXContactRootVC::selectListVC(Tab tab) const
{
    return selectLists_[static_cast<std::size_t>(tab)];
}

// Needs pick_ and searchBar_ in place, as the list takes both here.
std::shared_ptr<PXContactSelectVC> PXContactRootVC::makeSelectList(
    ContactListKind kind, const std::string& relateCorpID)
{
    auto list = std::make_shared<PXContactSelectVC>(pick_, kind, relateCorpID);
    list->setSearchBar(searchBar_);
    if (kind == ContactListKind::Enterprise)
        list->setContactType(corpContactType());
    // Stored under the kind's number but read by selectListVC() under the tab's number, so the two
    // enums must number their lists alike.
    selectLists_[static_cast<std::size_t>(kind)] = list;
    return list;
}

// Gives no value outside a picker. In a picker the result is true even if the current tab has no
// list to pass the person to.
std::optional<bool> PXContactRootVC::deleteItemContacterID(
    const std::shared_ptr<JTContacter>& contacter)
{
    if (!selector_)
        return std::nullopt;
    if (auto list = selectListVC(currentTab_))
        list->deleteItemContacterID(contacter);
    return true;
}

PXContactRootVC::PXContactRootVC(std::optional<PXRelateCorpInfoModel> model, bool selector)
    : model_(std::move(model))
    , selector_(selector)
{
    // Without a model the ID stays empty, which here stands for the user's own corp.
    if (model_)
        relateCorpID_ = std::to_string(model_->id);
    edgesForExtendedLayout = ui::RectEdge::None;
}

PXContactRootVC::~PXContactRootVC()
{
    // The skin observer captures a bare this, so it must be gone before the object is.
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

// One of four names, from picker or not and related corp or own. The corp list, the department
// tree and the corp search notification all get it from here, so they agree.
std::string PXContactRootVC::corpContactType() const
{
    if (selector_)
        return model_ ? "relateEnterpriseSelector" : "enterpriseSelector";
    return model_ ? "relateEnterpriseDefault" : "enterpriseDefault";
}

// The order matters: the pick state goes into the bar, the bar into the lists, and the centre list
// into the drawer.
void PXContactRootVC::viewDidLoad()
{
    ViewControllerBase::viewDidLoad();
    setUpOnViewDidLoad();
    view()->setBackgroundColor(ui::Color::white());
    const ui::Size screen = ui::Screen::size();

    // A picker given no state starts with nobody fixed and no finish block, so the lists and the
    // bar always have a state to work on.
    if (selector_ && !pick_)
        pick_ = PXContactPickState::create({}, nullptr);
    // Outside a picker pick_ is null, and the cast passes that null on as the bar's source.
    searchBar_ = JTContactsSelectedBar::create({ 0, 0, screen.width, kBarHeight },
        std::static_pointer_cast<JTContactsSelectedBarSource>(pick_), true,
        std::dynamic_pointer_cast<JTContactsSelectedBarDelegate>(shared_from_this()));
    searchBar_->setBackgroundColor(ui::Color::rgb(245, 246, 247));

    // The corp drawer: the corp list in the centre, its department tree on the left.
    std::shared_ptr<ui::ViewController> centre;
    if (selector_) {
        centre = makeSelectList(ContactListKind::Enterprise, relateCorpID_);
    } else {
        corp_ = std::make_shared<PXContactVC>(ContactListKind::Enterprise, relateCorpID_);
        corp_->setContactType(corpContactType());
        corp_->setSearchBar(searchBar_);
        centre = corp_;
    }
    // The tree needs a real corp ID, so the user's own corp is named explicitly here, while its
    // list above gets an empty one.
    department_ = std::make_shared<PXDepartmentVC>(
        model_ ? relateCorpID_ : currentCorpID(), corpContactType());
    drawer_ = ui::SideDrawerController::create(centre, department_);
    addChildViewController(drawer_);
    drawer_->view()->setFrame({ 0, kBarHeight, screen.width,
        selector_ ? screen.height - kBarHeight : screen.height - 44 });
    expandBtn_ = std::make_shared<ui::Button>();
    // Offset 3 follows the tabs' 0 to 2, which lets btnClick() serve all four buttons.
    expandBtn_->setTag(kTagBase + 3);
    // Weak, because the button is held by a view under this controller and a strong capture would
    // be a cycle.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    expandBtn_->addAction(
        [weak](ui::Control& c) {
            if (auto self = std::static_pointer_cast<PXContactRootVC>(weak.lock()))
                self->btnClick(c.tag());
        },
        ui::ControlEvent::TouchUpInside);
    // Placed in the centre list's view and not in the root's, so it belongs to the corp tab alone.
    centre->view()->addSubview(expandBtn_);
    // Set before changeSkin(), which chooses the arrow by it. That call also gives the button its
    // first frame, so the drawer must have its own by then.
    leftViewIsOpen_ = false;
    changeSkin();

    view()->addSubview(drawer_->view());
    view()->addSubview(searchBar_);
    // The drawer is the child on screen and also what childFor() returns for the corp tab, so the
    // first transition starts from the right controller.
    currentVC_ = drawer_;
    buildSwitcher();
    foundation::NotificationCenter::defaultCenter().addObserver(this, JTProfile::kAppSkinChangedNtf,
        [this](const foundation::Notification&) { changeSkin(); });
}

// Three buttons of 70 points fill the 210-point title view, starting at 0, 70 and 140. The corp
// tab is marked to match the drawer shown at load.
void PXContactRootVC::buildSwitcher()
{
    auto titleView = std::make_shared<ui::View>(ui::Rect { 0, 0, 210, 30 });
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    for (std::size_t i = 0; i < 3; ++i) {
        auto button
            = std::make_shared<ui::Button>(ui::Rect { 70.0 * static_cast<double>(i), 0, 70, 30 });
        button->setTitle(kTabTitles[i]);
        button->setTitleColor(ui::Color::white());
        button->setTag(kTagBase + static_cast<long>(i));
        button->addAction(
            [weak](ui::Control& c) {
                if (auto self = std::static_pointer_cast<PXContactRootVC>(weak.lock()))
                    self->btnClick(c.tag());
            },
            ui::ControlEvent::TouchUpInside);
        // A related corp's root shows its address book only.
        button->setHidden(model_ && i != static_cast<std::size_t>(Tab::Corp));
        titleView->addSubview(button);
        switcher_[i] = button;
    }
    navigationItem().titleView = titleView;
    markSelected(Tab::Corp);
    // A related corp's root has no right button; the user's own corp gets "more", which leads to
    // the related corps.
    setRightButton(model_ ? std::nullopt : std::optional<std::string>("more"));
    // Only the picker's first root gets a cancel button. One opened for a related corp goes
    // without it.
    if (selector_ && !model_) {
        // Leaves the picking without a result.
        setCustomTitleButton(
            [weak] {
                auto self = weak.lock();
                if (!self)
                    return;
                // The picker is presented inside its own navigation controller.
                if (auto nav = self->navigationController())
                    nav->dismissViewController(true);
                else
                    self->dismissViewController(true);
            },
            "取消", true);
    }
}

void PXContactRootVC::markSelected(Tab tab)
{
    // Sizes scale from a width of 320 and the cast cuts the fraction: at 375 the ratio is about
    // 1.17, so the selected title gets 18 (from 18.75) and the others 15 (from 15.23).
    const double ratio = ui::Screen::size().width / 320;
    for (std::size_t i = 0; i < 3; ++i) {
        const bool selected = i == static_cast<std::size_t>(tab);
        switcher_[i]->setAlpha(selected ? 1.0 : 0.6);
        switcher_[i]->titleLabel().setFont(
            ui::Font::system(static_cast<int>(ratio * (selected ? 16 : 13))));
        // The title's box follows its font only when the button lays out again.
        switcher_[i]->setNeedsLayout();
    }
}

void PXContactRootVC::setRightButton(const std::optional<std::string>& image)
{
    // No image means no button: the item is cleared and the bar told of the change.
    if (!image) {
        navigationItem().rightBarButtonItem = nullptr;
        navigationItemChanged();
        return;
    }
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // The image name decides the action when the button is made: "more" opens the related corps,
    // any other name the card scan.
    const bool corp = *image == "more";
    setCustomImageButton(
        [weak, corp] {
            auto self = std::static_pointer_cast<PXContactRootVC>(weak.lock());
            if (!self)
                return;
            if (corp)
                self->enterpriseRightBarBtnClick();
            else
                self->bCardRightBarBtnClick();
        },
        *image, std::nullopt, false);
}

// Returns the tab's controller, making it on first use. Later calls return the same one, so a list
// keeps its state across tab switches.
std::shared_ptr<ui::ViewController> PXContactRootVC::childFor(Tab tab)
{
    const ui::Size screen = ui::Screen::size();
    auto makeSelect = [&](ContactListKind kind) {
        // The array is the cache: a list found here is already a child with its frame set.
        auto list = selectLists_[static_cast<std::size_t>(kind)];
        if (!list) {
            list = makeSelectList(kind, "");
            addChildViewController(list);
            list->view()->setFrame({ 0, kBarHeight, screen.width, screen.height - kBarHeight });
        }
        return std::static_pointer_cast<ui::ViewController>(list);
    };
    // In a picker the corp tab passes this test and ends at the drawer below, as it does outside
    // one.
    if (selector_ && tab != Tab::Corp)
        return makeSelect(
            tab == Tab::Personal ? ContactListKind::Personal : ContactListKind::BCard);
    // Takes the member by reference, so the new list is kept in personal_ or card_ and found there
    // next time.
    auto make = [&](std::shared_ptr<PXContactVC>& list, ContactListKind kind) {
        if (!list) {
            list = std::make_shared<PXContactVC>(kind, "");
            list->setSearchBar(searchBar_);
            addChildViewController(list);
            list->view()->setFrame({ 0, kBarHeight, screen.width, screen.height - 109 });
        }
        return std::static_pointer_cast<ui::ViewController>(list);
    };
    switch (tab) {
    case Tab::Personal:
        return make(personal_, ContactListKind::Personal);
    case Tab::Card:
        return make(card_, ContactListKind::BCard);
    case Tab::Corp:
        break;
    }
    // Reached only for the corp tab, whose drawer was made in viewDidLoad().
    return drawer_;
}

void PXContactRootVC::btnClick(long tag)
{
    // The drawer button is handled before the switching_ test, so it is not held back by a running
    // tab transition.
    if (tag == kTagBase + 3) {
        // Picks the image for the state about to come, as the flag flips only afterwards: an open
        // drawer gets "icon_arrow". changeSkin() reads the flag after the flip, hence its opposite
        // choice.
        expandBtn_->setBackgroundImage(
            skinIcon(leftViewIsOpen_ ? "icon_arrow" : "icon_arrow_back"));
        leftViewIsOpen_ = !leftViewIsOpen_;
        drawer_->toggleLeftSide();
        return;
    }
    const long index = tag - kTagBase;
    // Drops unknown tags, and taps during a transition, since currentVC_ still names the old child
    // until that ends.
    if (index < 0 || index > 2 || switching_)
        return;
    const Tab tab = static_cast<Tab>(index);
    if (tab == currentTab_)
        return;
    // Permission is tested before anything changes, so a refused tap leaves titles, right button
    // and list as they were.
    if (tab == Tab::Personal && !isPermitted(Feature::PersonalContact))
        return showNotPermittedAlert();
    if (tab == Tab::Card && !isPermitted(Feature::Card))
        return showNotPermittedAlert();
    markSelected(tab);
    if (tab == Tab::Personal)
        setRightButton(std::nullopt);
    else if (tab == Tab::Corp)
        setRightButton("more");
    else
        setRightButton(selector_ ? std::nullopt : std::optional<std::string>("saomiao"));
    switchTo(tab);
}

// currentTab_ changes at once, so text typed during the animation searches the new tab. currentVC_
// changes only at the end, as the transition needs the old child. The old tab is kept in previous
// for the completion.
void PXContactRootVC::switchTo(Tab tab)
{
    auto next = childFor(tab);
    const Tab previous = currentTab_;
    currentTab_ = tab;
    switching_ = true;
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    ui::transitionBetweenChildren(*this, currentVC_, next, 1.0, [weak, next, tab, previous](bool) {
        auto self = std::static_pointer_cast<PXContactRootVC>(weak.lock());
        if (!self)
            return;
        // Without this reset every later tab tap would be dropped by btnClick().
        self->switching_ = false;
        self->currentVC_ = next;
        auto field = self->searchBar_->searchTextField();
        // Only a filled field needs the reset; with an empty one no search is posted.
        if (field && !field->text().empty()) {
            self->searchBar_->cleanFilter();
            self->postSearch(tab, "");
            // The list left behind shows everything too, so the empty field never sits over a
            // filtered list when the user comes back.
            self->postSearch(previous, "");
        }
    });
    // The bar stays above whatever list is on screen.
    view()->bringSubviewToFront(searchBar_.get());
}

// Sends a search as a notification instead of calling a list. The tab's number says which list is
// meant, and for the corp tab the contact type is added, as several corp roots can exist at once.
void PXContactRootVC::postSearch(Tab tab, const std::string& text)
{
    foundation::Dictionary info { { "ContactVCType", static_cast<int>(tab) },
        { "SearchBarText", text } };
    if (tab == Tab::Corp)
        info.set("enterpriseContactType", corpContactType());
    foundation::NotificationCenter::defaultCenter().post(
        kNotiRefreshContactForSearch, {}, std::move(info));
}

void PXContactRootVC::textFieldTextDidChange(const std::string& text)
{
    // Searches the selected tab only; an empty text is passed on like any other.
    postSearch(currentTab_, text);
}

// A picker goes straight to the downloaded corps. Outside one, the server's list is fetched first
// and split into corps already downloaded and the rest.
void PXContactRootVC::enterpriseRightBarBtnClick()
{
    if (!isPermitted(Feature::CorpContact))
        return showNotPermittedAlert();
    const std::string corpID = currentCorpID();
    auto store = JTContactsDatabase::create();
    // If the database cannot be opened, the corps count as not downloaded, and the page can still
    // list them all.
    auto downloaded = store ? store->getHadDownloadRelateCorpsWithCorpID(corpID)
                            : std::vector<PXRelateCorpInfoModel> {};
    if (selector_) {
        // Only downloaded corps can be picked from.
        if (auto nav = navigationController())
            nav->pushViewController(
                std::make_shared<PXRelateCorpListSelectorVC>(std::move(downloaded), pick_), true);
        return;
    }
    Alert::showLoadingView(view(), "正在获取企业");
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // The downloaded corps are copied into the callback because this method has returned by the
    // time the answer comes.
    JTPlatformManager::getRelateCorpsWithCorpID(
        corpID,
        [weak, downloaded](const std::vector<PXRelateCorpInfoModel>& corps) {
            // Done before the test of self, so the loading view also goes away when this screen no
            // longer exists.
            Alert::dismissLoadingView();
            auto self = std::static_pointer_cast<PXContactRootVC>(weak.lock());
            if (!self)
                return;
            std::vector<PXRelateCorpInfoModel> others;
            for (const auto& corp : corps) {
                // Compares by ID: with corps 1, 2 and 3 in the answer and 2 downloaded, others
                // gets 1 and 3 in the answer's order.
                bool held = std::any_of(downloaded.begin(), downloaded.end(),
                    [&](const PXRelateCorpInfoModel& d) { return d.id == corp.id; });
                if (!held)
                    others.push_back(corp);
            }
            // The page comes from a registered factory; without one, or without a navigation
            // controller, the answer is dropped.
            const auto& make = PXContactsScreens::factories().relateCorpList;
            auto nav = self->navigationController();
            if (!make || !nav)
                return;
            if (auto page = make(downloaded, others))
                nav->pushViewController(page, true);
        },
        [](const JTError& error) {
            Alert::dismissLoadingView();
            // Shows the error's own description if it has one, else its general display text.
            auto alert
                = std::make_shared<ui::AlertView>("", error.desc.value_or(error.displayText()),
                    std::weak_ptr<ui::AlertViewDelegate> {}, "确定", std::vector<std::string> {});
            alert->show();
        });
}

void PXContactRootVC::bCardRightBarBtnClick()
{
    // Counted before the camera is looked up, so a tap is recorded even when no camera factory is
    // set.
    device::Analytics::shared()->event("icon_card_scan");
    const auto& camera = PXContactsScreens::factories().photoManage;
    if (!camera)
        return;
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // The factory gets two callbacks: the first presents the controller it supplies, the second
    // receives the scanned card. Both hold the root weakly, as they run at a time the factory
    // chooses.
    camera(
        [weak](std::shared_ptr<ui::ViewController> controller) {
            if (auto self = weak.lock(); self && controller)
                self->presentViewController(controller, true);
        },
        [weak](std::shared_ptr<PXContactUIModel> card) {
            auto self = weak.lock();
            if (!self)
                return;
            // The presented controller is closed even when the card is null. Neither this nor the
            // push below is animated, so the card's page appears directly.
            self->dismissViewController(false);
            const auto& detail = PXContactsScreens::factories().bCardDetail;
            auto nav = self->navigationController();
            if (card && detail && nav) {
                if (auto page = detail(card, 1))
                    nav->pushViewController(page, false);
            }
        });
}

void PXContactRootVC::layoutExpandButton()
{
    if (!drawer_ || !expandBtn_)
        return;
    // Measured from the drawer's view: the 60-point button ends kExpandBottomInset above its
    // bottom edge. With a height of 600 its top is at 540 less the inset.
    const double listHeight = drawer_->view()->bounds().height();
    expandBtn_->setFrame({ 0, listHeight - kExpandBottomInset - 60, 30, 60 });
}

// Runs at load and on each skin notification. It uses expandBtn_ unchecked, so the button must
// exist before the observer is added.
void PXContactRootVC::changeSkin()
{
    layoutExpandButton();
    expandBtn_->setBackgroundImage(skinIcon(leftViewIsOpen_ ? "icon_arrow_back" : "icon_arrow"));
}

void PXContactRootVC::viewWillAppear(bool animated)
{
    ViewControllerBase::viewWillAppear(animated);
    // Brings the bar back in case the page shown before had hidden it.
    if (auto nav = navigationController())
        nav->setNavigationBarHidden(false, animated);
    // Only a picker has pick_, so the ordinary root keeps its navigation style.
    if (pick_)
        JTNavigationStyle::applyToOwnBar(*this);
    // Pairs with the removal in viewWillDisappear(), so the bar follows its text field only while
    // this screen is showing.
    if (searchBar_)
        searchBar_->recoveryTextFieldObservation();
}

void PXContactRootVC::viewWillDisappear(bool animated)
{
    ViewControllerBase::viewWillDisappear(animated);
    // The bar is tested for null because it exists only once the view has loaded.
    if (searchBar_)
        searchBar_->removeTextFieldObservation();
}
