/*
 * Shows one corp contact as a header, a two-section table and a message button. The constructor
 * turns the contact into number rows once, and the table callbacks then read those rows and the
 * contact's corp fields. Taps in the number cells come back through weak callbacks to the dialling
 * methods, while the message button only posts a notification that carries the contact. Later
 * changes to the contact's numbers do not reach numberRows_.
 */
#include "app/UI/contacts/PXCorpContactDetailVC.h"

#include "app/UI/contacts/PXContactDetailCells.h"
#include "app/UI/contacts/PXDialURL.h"
#include "app/UI/contacts/internal/ContactsLook.h"
#include "app/api/models/JTModels.h"
#include "app/common/JTAvatarImageView.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Screen.h"

using namespace contactsinternal;

namespace {

// The third entry also marks the mail row: cellForRow compares a row's type with it to hide the
// call and SMS buttons.
constexpr const char* kNumberTypes[] = { "手机号", "短号", "邮箱" };
constexpr const char* kCorpLabels[] = { "公司", "部门", "职位" };

}  // namespace

// A null contact is replaced by an empty one, so the other methods can dereference contacter_
// without checking.
PXCorpContactDetailVC::PXCorpContactDetailVC(std::shared_ptr<JTContacter> contacter)
    : contacter_(contacter ? std::move(contacter) : std::make_shared<JTContacter>())
{
    numberRows_.emplace_back(kNumberTypes[0], contacter_->phone);
    // A short number of 0 counts as none and gets no row, while phone and mail keep theirs even
    // when empty. With 0 the page has two rows and mail is at index 1; with 678 it has three and
    // mail is at index 2.
    if (contacter_->shortNum != 0)
        numberRows_.emplace_back(kNumberTypes[1], std::to_string(contacter_->shortNum));
    numberRows_.emplace_back(kNumberTypes[2], contacter_->email);
}

void PXCorpContactDetailVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    setNavBarWithTitle("个人详情");
    const ui::Size screen = ui::Screen::size();
    const double w = screen.width;
    const ui::Color blue = rgb(92, 154, 254);

    topView_ = std::make_shared<ui::View>(ui::Rect { 0, 0, w, 100 });
    topView_->setBackgroundColor(blue);
    headImageView_ = JTAvatarImageView::createWithContacter({ 15, 20, 60, 60 }, contacter_);
    // Half of the 60-point side, which makes the square avatar a circle; the clipping below cuts
    // the picture to it.
    headImageView_->setCornerRadius(30);
    headImageView_->setClipsToBounds(true);
    headImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    // 15 + 60 + 15 = 90, so the texts start 15 points to the right of the avatar.
    const double left = headImageView_->frame().maxX() + 15;
    nameLabel_ = makeLabel({ left, 20, w - left, 20 }, 17, ui::Color::white(), contacter_->name);
    signLabel_ = makeLabel(
        { left, nameLabel_->frame().maxY() + 10, w - left, 20 }, 14, ui::Color::white());
    signLabel_->setText("个性签名，后续添加...");
    topView_->addSubview(headImageView_);
    topView_->addSubview(nameLabel_);
    topView_->addSubview(signLabel_);

    tableView_ = std::make_shared<ui::TableView>(ui::Rect { 0, 100, w, screen.height - 64 - 44 });
    tableView_->setBackgroundColor(ui::Color::white());
    tableView_->separatorStyle = ui::TableViewSeparatorStyle::None;
    // The cast goes sideways from the controller to its data-source base, so it has to be a
    // dynamic one. shared_from_this also needs the page to be owned by a shared_ptr already, which
    // rules out doing this in the constructor.
    tableView_->setDataSource(
        std::dynamic_pointer_cast<ui::TableViewDataSource>(shared_from_this()));
    tableView_->setDelegate(std::dynamic_pointer_cast<ui::TableViewDelegate>(shared_from_this()));

    sendMesgBtn_ = std::make_shared<ui::Button>(ui::Rect { 0, screen.height - 64 - 44, w, 44 });
    sendMesgBtn_->setBackgroundColor(blue);
    sendMesgBtn_->setTitle("即时消息");
    sendMesgBtn_->setTitleColor(ui::Color::white());
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    sendMesgBtn_->addAction(
        [weak](ui::Control&) {
            if (auto self = std::static_pointer_cast<PXCorpContactDetailVC>(weak.lock()))
                self->sendMessage();
        },
        ui::ControlEvent::TouchUpInside);

    view()->addSubview(topView_);
    view()->addSubview(tableView_);
    view()->addSubview(sendMesgBtn_);
}

long PXCorpContactDetailVC::numberOfRowsInSection(ui::TableView&, long section)
{
    // The 3 must match the length of kCorpLabels and of the values array in cellForRow, which are
    // indexed without a bounds check.
    return section == 0 ? static_cast<long>(numberRows_.size()) : 3;
}

std::shared_ptr<ui::TableViewCell> PXCorpContactDetailVC::cellForRow(
    ui::TableView& table, ui::IndexPath path)
{
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    if (path.section == 0) {
        auto cell = std::dynamic_pointer_cast<PXContactDetailPhoneCell>(
            table.dequeueReusableCell(kPhoneCellID));
        if (!cell)
            cell = std::make_shared<PXContactDetailPhoneCell>(kPhoneCellID);
        const auto& [type, value] = numberRows_.at(static_cast<std::size_t>(path.row));
        cell->contentLabel().setText(value);
        cell->contentTypeLabel().setText(type);
        const bool isMail = type == kNumberTypes[2];
        // Set both ways on each pass, because a reused cell may come from a mail row with its
        // buttons hidden or from a phone row with them shown.
        cell->leftBtn().setHidden(isMail);
        cell->rightBtn().setHidden(isMail);
        // Weak, since the page owns the table and a cell holding the page strongly would close an
        // ownership cycle.
        cell->onPhone = [weak](const std::string& number) {
            if (auto self = std::static_pointer_cast<PXCorpContactDetailVC>(weak.lock()))
                self->phoneBtnClicked(number);
        };
        cell->onMessage = [weak](const std::string& number) {
            if (auto self = std::static_pointer_cast<PXCorpContactDetailVC>(weak.lock()))
                self->messageBtnClicked(number);
        };
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<PXContactDetailDepartmentCell>(
        table.dequeueReusableCell(kDepartmentCellID));
    if (!cell)
        cell = std::make_shared<PXContactDetailDepartmentCell>(kDepartmentCellID);
    // Runs parallel to kCorpLabels: row 1 pairs "部门" with deptName. Pointers spare copying the
    // three strings for each row.
    const std::string* values[]
        = { &contacter_->corpName, &contacter_->deptName, &contacter_->duty };
    const auto row = static_cast<std::size_t>(path.row);
    cell->contentLabel().setText(kCorpLabels[row]);
    cell->contentDetailLabel().setText(*values[row]);
    return cell;
}

std::optional<double> PXCorpContactDetailVC::heightForRow(ui::TableView&, ui::IndexPath path)
{
    return path.section == 0 ? 65.0 : 45.0;
}

std::optional<double> PXCorpContactDetailVC::heightForHeaderInSection(ui::TableView&, long section)
{
    // The first section sits directly at the top of the table; the second is set off by a 20-point
    // gap.
    return section == 0 ? 0.0 : 20.0;
}

void PXCorpContactDetailVC::phoneBtnClicked(const std::string& number)
{
    // A number the device cannot dial opens nothing and shows nothing.
    (void)PXDialURL::openTel(number);
}

void PXCorpContactDetailVC::messageBtnClicked(const std::string& number)
{
    (void)PXDialURL::openSms(number);
}

void PXCorpContactDetailVC::sendMessage()
{
    // The page opens no chat itself: whoever observes this notification does, taking the contact
    // from under kUserInfoKey.
    foundation::NotificationCenter::defaultCenter().post(kCreateSessionWithContacterNtf, {},
        foundation::Dictionary { { kUserInfoKey, foundation::Value(contacter_) } });
}
