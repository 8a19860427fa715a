/*
 * Joins a selection bar to a side drawer whose centre is a contact list or a blank page and whose
 * left side is a department list; both lists get the corp's id as text. viewDidLoad builds the
 * drawer first, because the later lines frame deckVC_ and expandBtn_, then makes the bar, nests
 * both views and places the button last. A press on the button swaps its picture and toggles the
 * left side.
 */
#include "app/UI/contacts/PXRelateContactVC.h"

#include "app/UI/contacts/PXContactVC.h"
#include "app/UI/contacts/PXDepartmentVC.h"
#include "app/UI/contacts/internal/ContactsLook.h"

#include "platform/foundation/Log.h"
#include "platform/ui/Screen.h"

using namespace contactsinternal;

// The constructor is private, so the screen is held by a shared pointer from the start;
// viewDidLoad and setUpDeckVC need that for shared_from_this and weak_from_this.
std::shared_ptr<PXRelateContactVC> PXRelateContactVC::create(
    PXRelateCorpInfoModel model, std::uint64_t vcType)
{
    return std::shared_ptr<PXRelateContactVC>(new PXRelateContactVC(std::move(model), vcType));
}

PXRelateContactVC::PXRelateContactVC(PXRelateCorpInfoModel model, std::uint64_t vcType)
    : model_(std::move(model))
    , currentVCType_(vcType)
{
    edgesForExtendedLayout = ui::RectEdge::None;
}

void PXRelateContactVC::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::white());
    setUpDeckVC();
    const ui::Size screen = ui::Screen::size();
    dic_ = std::make_shared<JTContacterMap>();
    searchBar_ = JTContactsSelectedBar::create({ 0, 0, screen.width, kBarHeight }, dic_, true,
        std::dynamic_pointer_cast<JTContactsSelectedBarDelegate>(shared_from_this()));
    searchBar_->recoveryTextFieldObservation();
    navigationItem().title = model_.name;
    navigationItemChanged();
    addChildViewController(deckVC_);
    // The content stays below the navigation bar, so the drawer ends at the screen's bottom.
    const double bars = screen.height == 736 ? 62 : 64;
    // At a screen height of 667 the bars take 64, so the drawer gets 667 - 64 - 50 = 553 points;
    // at 736 it gets 624.
    deckVC_->view()->setFrame({ 0, kBarHeight, screen.width, screen.height - bars - kBarHeight });
    view()->addSubview(searchBar_);
    view()->addSubview(deckVC_->view());
    // The button's place follows the list's height, known once the drawer has its frame.
    auto centre = deckVC_->centreViewController()->view();
    expandBtn_->setFrame({ 0, centre->bounds().height() - 94 - 60, 30, 60 });
}

void PXRelateContactVC::setUpDeckVC()
{
    const std::string corpID = std::to_string(model_.id);
    departmentVC_ = std::make_shared<PXDepartmentVC>(corpID, kContactType);
    std::shared_ptr<ui::ViewController> centre;
    // Kind 0 alone builds a list; with another value contactVC_ stays null and the drawer gets a
    // blank centre.
    if (currentVCType_ == 0) {
        contactVC_ = std::make_shared<PXContactVC>(ContactListKind::Enterprise, corpID);
        // The list answers the department choices of its own tree only.
        contactVC_->setContactType(kContactType);
        centre = contactVC_;
    } else {
        foundation::logInfo("contacts", "关联通讯录的选择器还未添加");
        centre = std::make_shared<ui::ViewController>();
        centre->view()->setBackgroundColor(ui::Color::white());
    }
    deckVC_ = ui::SideDrawerController::create(centre, departmentVC_);
    expandBtn_ = std::make_shared<ui::Button>();
    expandBtn_->setBackgroundImage(skinIcon("icon_arrow"));
    // The screen owns the button, so a strong capture in its action would keep both alive in a
    // cycle.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    expandBtn_->addAction(
        [weak](ui::Control&) {
            if (auto self = std::static_pointer_cast<PXRelateContactVC>(weak.lock()))
                self->btnClick();
        },
        ui::ControlEvent::TouchUpInside);
    centre->view()->addSubview(expandBtn_);
    leftViewIsOpen_ = false;
}

void PXRelateContactVC::btnClick()
{
    // The picture is chosen from the flag before it flips: false shows the back arrow and becomes
    // true, true shows the plain arrow and becomes false.
    expandBtn_->setBackgroundImage(skinIcon(leftViewIsOpen_ ? "icon_arrow" : "icon_arrow_back"));
    leftViewIsOpen_ = !leftViewIsOpen_;
    deckVC_->toggleLeftSide(true);
}

void PXRelateContactVC::textFieldTextDidChange(const std::string&)
{
    // The field is shown but searches nothing on this screen.
}
