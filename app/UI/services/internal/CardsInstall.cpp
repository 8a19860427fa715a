// The business cards' part of the services: the contacts tab's card page, card camera and card
// row, installed into the contacts' hooks (read, changed, installed again, so the other parts
// may install theirs in any order), and the card screens opened by name over fixture cards.
#include "app/Categories/ui/ColorEX.h"
#include "app/UI/contacts/PXContactUIModel.h"
#include "app/UI/services/BCardCameraVC.h"
#include "app/UI/services/PXPhotoManageView.h"
#include "app/UI/services/PXbCardContactCell.h"
#include "app/UI/services/PXbCardDetailVC.h"
#include "app/UI/services/internal/ServicesParts.h"
#include "app/account/JTProfile.h"
#include "app/common/RXBaseViewController.h"
#include "app/common/ScreenRegistry.h"

#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"

#include <utility>
#include <vector>

namespace {

// The capture under way; the next scan replaces it. Never destroyed: at exit its camera screen
// would outlive the toolkit it belongs to.
std::shared_ptr<PXPhotoManageView>& currentCapture()
{
    // Made on the first call and left on the heap, so no destructor for it runs at exit. Callers
    // get a reference to the one slot and assign through it.
    static auto* capture = new std::shared_ptr<PXPhotoManageView>();
    return *capture;
}

// Makes a fresh card on each call, so a caller may add to its card without changing another
// screen's. Fields other than these four keep the model's defaults.
std::shared_ptr<PXContactUIModel> fixtureCard(
    const char* name, const char* phone, const char* duty, const char* company)
{
    auto card = std::make_shared<PXContactUIModel>();
    card->name = name;
    card->phone = phone;
    card->duty = duty;
    card->company = company;
    return card;
}

// Starts from the four basic fields and adds the landline, department, address, fax, email and
// website, so the read-only detail page has those to show as well.
std::shared_ptr<PXContactUIModel> fixtureFullCard()
{
    auto card = fixtureCard("孙丽", "13700000001", "采购经理", "远山贸易有限公司");
    card->fixPhone = "010-62345678";
    card->department = "采购部";
    card->address = "北京市海淀区中关村大街1号";
    card->fax = "010-62345679";
    card->email = "sunli@yuanshan.example";
    card->website = "www.yuanshan.example";
    return card;
}

// The card list's rows on their own, as the card tab draws them.
class CardRowsScreen : public RXBaseViewController,
                       public ui::TableViewDataSource,
                       public ui::TableViewDelegate {
public:
    // The third card's name, duty and company are far longer than the others' and the fourth has
    // an empty duty and company, so one look at the list shows how a row copes with both extremes.
    CardRowsScreen()
        : cards_ { fixtureCard("孙丽", "13700000001", "采购经理", "远山贸易有限公司"),
            fixtureCard("钱峰", "13700000002", "销售总监", "蓝海贸易有限公司"),
            fixtureCard("Alexandra Konstantinopoulou-Whitfield", "13700000003",
                "Senior Vice President of International Business Development",
                "Northwind Trading Company Limited"),
            fixtureCard("周敏", "13700000004", "", "") }
    {
    }
    [[nodiscard]] std::string className() const override { return "CardRowsScreen"; }
    void viewDidLoad() override
    {
        RXBaseViewController::viewDidLoad();
        initNavigationBar("名片", std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        const ui::Size screen = ui::Screen::size();
        // The table starts at y 0 and gives up 64 points of height for the bars above it: a 320 by
        // 568 screen gets a table of 320 by 504.
        table_
            = std::make_shared<ui::TableView>(ui::Rect { 0, 0, screen.width, screen.height - 64 });
        table_->separatorStyle = ui::TableViewSeparatorStyle::None;
        // shared_from_this needs the screen to be owned by a shared_ptr already, which is not yet
        // so in the constructor; that is why the table is wired here. The casts are needed because
        // it returns a pointer to a base class, not to the table interfaces.
        table_->setDataSource(
            std::dynamic_pointer_cast<ui::TableViewDataSource>(shared_from_this()));
        table_->setDelegate(std::dynamic_pointer_cast<ui::TableViewDelegate>(shared_from_this()));
        view()->addSubview(table_);
    }
    long numberOfRowsInSection(ui::TableView&, long) override
    {
        return static_cast<long>(cards_.size());
    }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, ui::IndexPath p) override
    {
        // Gives null both when there is no cell to reuse and when the one returned is of another
        // class; either way a new cell is made below.
        auto cell = std::dynamic_pointer_cast<PXbCardContactCell>(
            table.dequeueReusableCell(PXbCardContactCell::kReuseIdentifier));
        if (!cell)
            cell = std::make_shared<PXbCardContactCell>();
        // Runs for new and reused cells alike, so a reused one takes on this row's card. The index
        // is not checked here: it relies on the table asking for no more rows than
        // numberOfRowsInSection reports.
        cell->setupUIWithModel(cards_[static_cast<std::size_t>(p.row)]);
        return cell;
    }
    std::optional<double> heightForRow(ui::TableView&, ui::IndexPath) override { return 80.0; }

private:
    std::vector<std::shared_ptr<PXContactUIModel>> cards_;
    std::shared_ptr<ui::TableView> table_;
};

// In a navigation controller whose bar takes the skin's colour, as the contacts tab's does.
void openInNavigation(ui::Window& window, const std::shared_ptr<ui::ViewController>& screen)
{
    auto nav = ui::NavigationController::create(screen);
    auto profile = JTProfile::shareInstance();
    // Without a profile, c is just a placeholder and is not used: the bar then takes the fixed
    // blue 58, 150, 236, the same one creditslook::skinColor falls back to.
    const JTSkinColor c = profile ? profile->getSkinColorWithType("bgcor6") : JTSkinColor {};
    colorex::setNavigationBarBackGroundColor(*nav,
        profile ? ui::Color { c.red, c.green, c.blue, c.alpha } : ui::Color::rgb(58, 150, 236),
        false);
    window.setRootViewController(nav);
}

}  // namespace

namespace servicesparts {

// Builds no screen itself. It stores lambdas that make their cards and controllers when called
// with a window, so every opening starts from fresh fixtures. The last member of an entry is a
// second step on the opened window; these screens have none, while "recharge" among the credits
// screens does.
void registerCardScreens(ScreenRegistry& registry)
{
    registry.add({ "card-detail", "a stored business card, read-only until 编辑",
        [](ui::Window& window) {
            openInNavigation(window,
                std::make_shared<PXbCardDetailVC>(
                    fixtureFullCard(), PXbCardDetailVCType::Existing));
        },
        nullptr });
    registry.add({ "card-detail-new", "a business card just recognised from a photo, editable",
        [](ui::Window& window) {
            // The email is added after fixtureCard because that helper takes just the four basic
            // fields.
            auto card = fixtureCard("钱峰", "13700000002", "销售总监", "蓝海贸易有限公司");
            card->email = "qianfeng@lanhai.example";
            openInNavigation(
                window, std::make_shared<PXbCardDetailVC>(card, PXbCardDetailVCType::New));
        },
        nullptr });
    // Set as the window's root directly, without openInNavigation, so the camera has no navigation
    // bar around it.
    registry.add({ "card-camera", "the business-card camera with its shutter and cancel",
        [](ui::Window& window) { window.setRootViewController(std::make_shared<BCardCameraVC>()); },
        nullptr });
    registry.add({ "card-rows", "the card list's rows: photo, name, job title, company, call",
        [](ui::Window& window) { openInNavigation(window, std::make_shared<CardRowsScreen>()); },
        nullptr });
}

void installCards()
{
    // Work on a copy of the factories now installed: beginning with an empty set instead would
    // drop those that other parts have put in.
    PXContactsScreenFactories factories = PXContactsScreens::factories();
    // The contacts side passes the kind of page as a plain number: 1 opens the editable page for a
    // new card, and any other value, such as 0 or 2, opens it as an existing one.
    factories.bCardDetail = [](std::shared_ptr<PXContactUIModel> card, int type) {
        return std::make_shared<PXbCardDetailVC>(
            card, type == 1 ? PXbCardDetailVCType::New : PXbCardDetailVCType::Existing);
    };
    factories.photoManage = [](std::function<void(std::shared_ptr<ui::ViewController>)> show,
                                std::function<void(std::shared_ptr<PXContactUIModel>)> done) {
        PXPhotoManageViewDelegate delegate;
        delegate.showPhotographVC = std::move(show);
        // Passes on the recognised card and drops the picture, since the contacts' callback has no
        // parameter for it. An empty callback is allowed and simply ends the capture without a
        // report.
        delegate.didFinishCameraPhotoInfo = [done = std::move(done)](std::shared_ptr<ui::Image>,
                                                std::shared_ptr<PXContactUIModel> card) {
            if (done)
                done(std::move(card));
        };
        // Store the capture before starting it, so the slot already owns it while initPhotograph
        // runs and after this lambda returns. The assignment also lets go of the previous capture,
        // so a second scan takes the first one's place.
        currentCapture() = PXPhotoManageView::create(std::move(delegate));
        currentCapture()->initPhotograph();
    };
    // Uses the identifier the caller asks for, so the cell can be found again under the caller's
    // own name; CardRowsScreen above relies on the cell's default one.
    factories.bCardCell = [](const std::string& reuseIdentifier) {
        return std::make_shared<PXbCardContactCell>(reuseIdentifier);
    };
    PXContactsScreens::install(std::move(factories));
}

}  // namespace servicesparts
