/*
 * Hosts three contact pages under one navigation bar and flips between them. The getters build
 * each page on first request; viewDidLoad requests all three, shows the corp drawer first and puts
 * the tab buttons in the title view. A tab press travels by tag through btnClick to childFor, and
 * the end of the flip moves currentVC_. While switching_ is set further tab presses are dropped,
 * so one flip runs at a time.
 */
#include "app/UI/contacts/PXContactsRootVC.h"

#include "app/UI/contacts/PXContactOldVC.h"
#include "app/UI/contacts/PXCorpContactVC.h"
#include "app/UI/contacts/PXDepartmentVC.h"
#include "app/UI/contacts/internal/ContactsLook.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ChildTransition.h"

using namespace contactsinternal;

namespace {

// Indexed like tabs_ and the values of Tab, so the three must keep the same order.
constexpr const char* kTabTitles[] = { "个人", "单位", "名片" };

}  // namespace

PXContactsRootVC::PXContactsRootVC()
{
    edgesForExtendedLayout = ui::RectEdge::None;
}

std::shared_ptr<PXContactOldVC> PXContactsRootVC::personalContactVC()
{
    if (!personal_)
        personal_ = std::make_shared<PXContactOldVC>();
    return personal_;
}

std::shared_ptr<ui::SideDrawerController> PXContactsRootVC::companyDeckVC()
{
    // corp_ and department_ are filled only together with deck_, so their own getters return null
    // until this has run once.
    if (!deck_) {
        corp_ = std::make_shared<PXCorpContactVC>();
        department_ = std::make_shared<PXDepartmentVC>(currentCorpID(), "");
        deck_ = ui::SideDrawerController::create(corp_, department_, 0.4);
    }
    return deck_;
}

std::shared_ptr<ui::ViewController> PXContactsRootVC::bCardDrawerVC()
{
    if (!card_) {
        card_ = std::make_shared<ui::ViewController>();
        card_->view()->setBackgroundColor(ui::Color::rgb(0, 0, 255));
    }
    return card_;
}

std::shared_ptr<ui::ViewController> PXContactsRootVC::childFor(Tab tab)
{
    switch (tab) {
    case Tab::Personal:
        return personalContactVC();
    case Tab::Corp:
        return companyDeckVC();
    case Tab::Card:
        return bCardDrawerVC();
    }
    return nullptr;
}

void PXContactsRootVC::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::white());
    // Goes through every tab so that all children exist and are attached before any flip; the code
    // below relies on deck_ and corp_ being set by this loop.
    for (Tab tab : { Tab::Personal, Tab::Corp, Tab::Card }) {
        auto child = childFor(tab);
        addChildViewController(child);
        child->view()->setFrame(view()->bounds());
    }
    view()->addSubview(deck_->view());
    currentVC_ = deck_;

    // The button callbacks hold the page weakly: it owns the buttons, and a strong pointer in them
    // would keep it alive for good.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    expand_ = std::make_shared<ui::Button>(ui::Rect { 0, 300, 50, 30 });
    expand_->setTitle("展开");
    expand_->setBackgroundColor(ui::Color::rgb(0, 0, 255));
    expand_->addAction(
        [weak](ui::Control&) {
            if (auto self = std::static_pointer_cast<PXContactsRootVC>(weak.lock()))
                self->btn();
        },
        ui::ControlEvent::TouchUpInside);
    corp_->view()->addSubview(expand_);

    auto titleView = std::make_shared<ui::View>(ui::Rect { 0, 0, 210, 30 });
    titleView->setBackgroundColor(ui::Color::rgb(255, 0, 0));
    for (std::size_t i = 0; i < tabs_.size(); ++i) {
        auto button
            = std::make_shared<ui::Button>(ui::Rect { 70.0 * static_cast<double>(i), 0, 70, 30 });
        button->setTitle(kTabTitles[i]);
        // The tag carries the tab: the second button gets 5200 + 1 = 5201, which btnClick turns
        // back into index 1, Tab::Corp.
        button->setTag(kTagBase + static_cast<long>(i));
        button->addAction(
            [weak](ui::Control& c) {
                if (auto self = std::static_pointer_cast<PXContactsRootVC>(weak.lock()))
                    self->btnClick(c.tag());
            },
            ui::ControlEvent::TouchUpInside);
        titleView->addSubview(button);
        tabs_[i] = std::move(button);
    }
    navigationItem().titleView = titleView;
    // The "右" item changes nothing on this screen.
    navigationItem().rightBarButtonItem = std::make_shared<ui::BarButtonItem>("右", nullptr);
    navigationItemChanged();
}

void PXContactsRootVC::btnClick(long tag)
{
    const long index = tag - kTagBase;
    if (index < 0 || index >= static_cast<long>(tabs_.size()) || switching_)
        return;
    auto next = childFor(static_cast<Tab>(index));
    // Pressing the tab already shown must not start a flip from a page to itself.
    if (next == currentVC_)
        return;
    switching_ = true;
    // The frame given at load may be out of date, so the incoming page takes the present bounds.
    next->view()->setFrame(view()->bounds());
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    auto from = currentVC_;
    ui::transitionBetweenChildren(*this, from, next, kFlipSeconds, [weak, next](bool finished) {
        auto self = std::static_pointer_cast<PXContactsRootVC>(weak.lock());
        if (!self)
            return;
        // Cleared whether or not the flip finished; otherwise an interrupted one would block the
        // tabs for good.
        self->switching_ = false;
        // An unfinished flip leaves the previous tab current.
        if (finished)
            self->currentVC_ = next;
    });
}

void PXContactsRootVC::btn()
{
    if (deck_)
        deck_->toggleLeftSide(true);
}
