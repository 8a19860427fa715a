/*
 * Shows one person's numbers and first mail address in a table under a fixed header. The
 * constructor copies the numbers and the address out of the contact once, and the data source
 * methods read only those copies, so a later change to the contact does not reach the rows.
 * Loading the view builds the header and hooks the table to the controller. A row's call and
 * message buttons come back through weak callbacks and end in PXDialURL, while the two bar buttons
 * pop the page or push the share page.
 */
#include "app/UI/contacts/PXContactOldDetailVC.h"

#include "app/Categories/ui/NSUtilAvatar.h"
#include "app/UI/contacts/JTOlderContactsHooks.h"
#include "app/UI/contacts/PXContactDetailCells.h"
#include "app/UI/contacts/PXContactModel.h"
#include "app/UI/contacts/PXDialURL.h"
#include "app/UI/contacts/internal/ContactsLook.h"

#include "platform/foundation/Value.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

using namespace contactsinternal;

namespace {

constexpr const char* kPhoneCellID = "PXContactDetailPhoneCell";

// Counts UTF-16 units rather than bytes: six full-width digits are 18 bytes of UTF-8 but count as
// 6 here.
std::size_t utf16Length(const std::string& text)
{
    return foundation::Value(text).length();
}

}  // namespace

// A null contact is replaced by an empty model, so contact_ is never null and the other methods
// read it unchecked.
PXContactOldDetailVC::PXContactOldDetailVC(std::shared_ptr<PXContactModel> contact)
    : contact_(contact ? std::move(contact) : std::make_shared<PXContactModel>())
{
    for (const auto& number : contact_->contactDict["phoneNums"].array())
        phoneNums_.push_back(number.string());
    // Only the first address is kept. With none, email_ stays empty and the mail row is still
    // shown, without an address.
    const auto& mails = contact_->contactDict["emailValues"].array();
    if (!mails.empty())
        email_ = mails.front().string();
}

std::string PXContactOldDetailVC::numberType(const std::string& number)
{
    // "123456" has 6 units and is a "短号"; "1234567" has 7 and is a "手机号". Separators count as
    // well, so "123-456" is also a "手机号".
    return utf16Length(number) > 6 ? "手机号" : "短号";
}

void PXContactOldDetailVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    initNavigationBar("个人详情", std::nullopt, std::nullopt, "返回", "二维码");
    const ui::Size screen = ui::Screen::size();
    topView_ = std::make_shared<ui::View>(ui::Rect { 0, 0, screen.width, 86 });
    // (86 - 55) / 2 = 15.5 centres the picture in the 86-point header. The radius of 27.5 is half
    // its side, which with clipping makes it a circle.
    avatarImageView_ = std::make_shared<ui::ImageView>(ui::Rect { 10, (86 - 55) / 2.0, 55, 55 });
    avatarImageView_->setCornerRadius(27.5);
    avatarImageView_->setClipsToBounds(true);
    avatarImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    avatarImageView_->setImage(contact_->headImage
            ? contact_->headImage
            : NSUtil::makeDefaultAvatarImage(contact_->fullName, false));
    // 10 + 55 + 10 = 75, the left edge shared by both labels.
    const double left = avatarImageView_->frame().maxX() + 10;
    contactNameLabel_
        = makeLabel({ left, 15, 100, 20 }, 18, ui::Color::black(), contact_->fullName);
    contactNameLabel_->setBackgroundColor(ui::Color::rgb(255, 255, 0));
    signatureLabel_ = makeLabel({ left, 45, 100, 20 }, 16, ui::Color::black());
    topView_->addSubview(avatarImageView_);
    topView_->addSubview(contactNameLabel_);
    topView_->addSubview(signatureLabel_);

    tableView_ = std::make_shared<ui::TableView>(
        ui::Rect { 0, 86, screen.width, screen.height - 86 }, ui::TableViewStyle::Plain);
    tableView_->setBackgroundColor(ui::Color::white());
    tableView_->rowHeight = 50;
    // cellForRow() uses the dequeued cell without a null test, so it depends on this factory being
    // registered under the same identifier.
    tableView_->registerCellFactory(kPhoneCellID,
        [](const std::string& id) { return std::make_shared<PXContactDetailPhoneCell>(id); });
    // shared_from_this() needs an owning shared_ptr, so this cannot move into the constructor.
    tableView_->setDataSource(
        std::dynamic_pointer_cast<ui::TableViewDataSource>(shared_from_this()));
    tableView_->setDelegate(std::dynamic_pointer_cast<ui::TableViewDelegate>(shared_from_this()));
    view()->addSubview(topView_);
    view()->addSubview(tableView_);
}

long PXContactOldDetailVC::numberOfRowsInSection(ui::TableView&, long)
{
    // The extra row is the mail row: two numbers give three rows, and row 2 is the mail.
    return static_cast<long>(phoneNums_.size()) + 1;
}

std::shared_ptr<ui::TableViewCell> PXContactOldDetailVC::cellForRow(
    ui::TableView& table, ui::IndexPath path)
{
    auto cell = std::dynamic_pointer_cast<PXContactDetailPhoneCell>(
        table.dequeueReusableCell(kPhoneCellID));
    const auto row = static_cast<std::size_t>(path.row);
    // The mail row's index is one past the last number, so phoneNums_[row] may be read only when
    // this is false.
    const bool isMail = row == phoneNums_.size();
    cell->contentLabel().setText(isMail ? email_ : phoneNums_[row]);
    cell->contentTypeLabel().setText(isMail ? "邮箱" : numberType(phoneNums_[row]));
    // Set on every pass, not just for the mail row, because a reused cell keeps the hidden state
    // of its last row.
    cell->leftBtn().setHidden(isMail);
    cell->rightBtn().setHidden(isMail);
    // The controller holds the table and the table its cells, so a strong capture in the callbacks
    // would be a cycle.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    cell->onPhone = [weak](const std::string& number) {
        if (auto self = std::static_pointer_cast<PXContactOldDetailVC>(weak.lock()))
            self->phoneBtnClicked(number);
    };
    cell->onMessage = [weak](const std::string& number) {
        if (auto self = std::static_pointer_cast<PXContactOldDetailVC>(weak.lock()))
            self->messageBtnClicked(number);
    };
    return cell;
}

void PXContactOldDetailVC::phoneBtnClicked(const std::string& number)
{
    (void)PXDialURL::openTel(number);
}

void PXContactOldDetailVC::messageBtnClicked(const std::string& number)
{
    (void)PXDialURL::openSms(number);
}

void PXContactOldDetailVC::leftBtnPressed()
{
    if (auto nav = navigationController())
        (void)nav->popViewController(true);
}

void PXContactOldDetailVC::rightBtnPressed()
{
    // The page comes from an installed hook. Without a hook, a navigation controller or a page
    // made by the hook, the button does nothing.
    const auto& share = JTOlderContactsHooks::installed().shareVC;
    auto nav = navigationController();
    if (!share || !nav)
        return;
    if (auto page = share())
        nav->pushViewController(page, true);
}
