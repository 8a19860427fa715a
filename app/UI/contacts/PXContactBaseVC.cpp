/*
 * Shows one table over a list model whose source depends on its kind: the phone book, a corp in
 * the local store, or business cards from the service. The first two are read once, when the view
 * loads; cards are fetched again at each appearance. setupUI has to run before setupData, which
 * reloads the table that setupUI makes.
 */
#include "app/UI/contacts/PXContactBaseVC.h"

#include "app/UI/contacts/PXContactManager.h"
#include "app/UI/contacts/PXLocalContactStore.h"
#include "app/UI/contacts/internal/ContactsLook.h"
#include "app/contacts/JTContactsDatabase.h"
#include "app/service/JTPlatformManager.h"

#include "platform/foundation/Log.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Screen.h"

using namespace contactsinternal;

PXContactBaseVC::PXContactBaseVC(ContactListKind kind, std::string relateCorpID)
    : model_(kind)
    , relateCorpID_(std::move(relateCorpID))
{
    contacterDB_ = JTContactsDatabase::create();
    manager_ = PXContactManager::shareManager();
}

// An empty relateCorpID_ stands for the user's own corp; the table height and the last argument of
// loadCorp turn on the same test.
std::string PXContactBaseVC::listCorpID() const
{
    return relateCorpID_.empty() ? currentCorpID() : relateCorpID_;
}

void PXContactBaseVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    setupUI();
    setupData();
}

void PXContactBaseVC::setupUI()
{
    const ui::Size screen = ui::Screen::size();
    view()->setBackgroundColor(rgb(245, 245, 245));
    // The user's own lists give up 44 points more than a related corp's: on a screen 667 high, 508
    // against 552.
    double height = screen.height - 50 - 65 - (relateCorpID_.empty() ? 44 : 0);
    table_ = std::make_shared<ui::TableView>(ui::Rect { 0, 0, screen.width, height });
    table_->setBackgroundColor(rgb(245, 245, 245));
    table_->separatorStyle = ui::TableViewSeparatorStyle::None;
    table_->rowHeight = model_.kind() == ContactListKind::BCard ? 80 : 65;
    table_->setDataSource(tableDataSource());
    table_->setDelegate(tableDelegate());
    view()->addSubview(table_);
}

void PXContactBaseVC::setupData()
{
    switch (model_.kind()) {
    case ContactListKind::Personal: {
        // A missing manager or store counts as Restricted, which neither loads nor alerts, so the
        // dereference below is reached only with a manager. A status not yet determined also
        // leaves the list empty without a word.
        auto status = manager_ && manager_->store() ? manager_->store()->authorizationStatus()
                                                    : device::AuthorizationStatus::Restricted;
        if (status == device::AuthorizationStatus::Authorized)
            model_.loadPhoneBook(*manager_);
        if (status == device::AuthorizationStatus::Denied) {
            auto alert = std::make_shared<ui::AlertView>("提示", kRefusalAlertMessage,
                std::weak_ptr<ui::AlertViewDelegate> {}, "确定", std::vector<std::string> {});
            alert->show();
        }
        break;
    }
    case ContactListKind::Enterprise:
        if (contacterDB_)
            model_.loadCorp(contacterDB_, listCorpID(), !relateCorpID_.empty());
        break;
    // Nothing to read yet: viewWillAppear follows viewDidLoad and fetches the cards.
    case ContactListKind::BCard:
        break;
    }
    table_->reloadData();
}

void PXContactBaseVC::viewWillAppear(bool animated)
{
    RXBaseViewController::viewWillAppear(animated);
    if (model_.kind() == ContactListKind::BCard)
        loadCards();
}

void PXContactBaseVC::loadCards()
{
    // Counts requests started, not answers received.
    ++cardLoads_;
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // Service blocks arrive on the main queue, where the lists live.
    JTPlatformManager::getAllBCardWithUserID(
        currentUserID(),
        [weak](const std::vector<PXbCardModel>& cards) {
            // The answer may come after the screen is gone and is then dropped. A failed request
            // is only logged, so the cards already shown stay.
            auto self = std::static_pointer_cast<PXContactBaseVC>(weak.lock());
            if (!self)
                return;
            self->model_.setCards(cards);
            self->table_->reloadData();
        },
        [](const JTError& error) {
            foundation::logWarning("contacts", "获取所有名片失败！！！ " + error.displayText());
        });
}
