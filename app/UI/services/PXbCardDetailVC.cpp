// The business-card page. The values shown and the parameters sent are this screen's own; the
// rows are built anew for every request (ten rows, no reuse), from the shown values.
#include "app/UI/services/PXbCardDetailVC.h"

#include "app/UI/contacts/PXContactDetailCells.h"
#include "app/UI/contacts/PXContactUIModel.h"
#include "app/UI/contacts/PXDialURL.h"
#include "app/account/JTUserInfoManager.h"
#include "app/common/Alert.h"
#include "app/service/JTPlatformManager.h"

#include "platform/foundation/Log.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Color.h"
#include "platform/ui/ImageViewWebCache.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

#include <cmath>
#include <utility>

namespace {

// The position in this list is the row number used throughout the screen: the constructor fills
// the values in the same order, store() maps the same numbers to parameters, missingFieldsText()
// reads rows 0 and 1, and cellForRow() gives rows 1 and 2 their call buttons. Moving a label means
// changing all of them together.
constexpr const char* kRowLabels[PXbCardDetailVC::kRowCount]
    = { "姓名", "手机号", "电话", "职务", "部门", "公司", "地址", "传真", "邮箱", "网址" };

// Empty text counts as blank too, since the search then finds nothing. Only ASCII space, tab, CR
// and LF are skipped, so a full-width space counts as content.
bool isBlank(const std::string& text)
{
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

}  // namespace

std::optional<std::string> PXbCardDetailVC::missingFieldsText(
    const std::vector<std::string>& shownValues)
{
    // A row beyond the end of the list counts as blank, so a short or empty list is accepted and
    // reported as missing fields instead of being read out of range.
    auto blankAt
        = [&](std::size_t row) { return row >= shownValues.size() || isBlank(shownValues[row]); };
    const bool noName = blankAt(0), noPhone = blankAt(1);
    if (!noName && !noPhone)
        return std::nullopt;
    // Starts true and stays true only while each row is blank. With just a duty in row 3 it turns
    // false, and the text asks for name and number; with ten blank rows, or none, the text says
    // the card was not recognised.
    bool nothingRead = true;
    for (std::size_t row = 0; row < shownValues.size(); ++row)
        nothingRead = nothingRead && blankAt(row);
    if (nothingRead)
        return "未能识别名片，请填写姓名和手机号";
    if (noName && noPhone)
        return "未识别出姓名和手机号，请填写";
    return noName ? "未识别出姓名，请填写" : "未识别出手机号，请填写";
}

std::string PXbCardDetailVC::saveFailedText(
    PXbCardDetailVCType type, const std::optional<std::string>& reason)
{
    std::string text = type == PXbCardDetailVCType::New ? kConfirmFailedText : kUpdateFailedText;
    // A reason made only of whitespace is dropped, so the alert never ends in an empty second
    // line.
    if (reason && !isBlank(*reason))
        text += "\n" + *reason;
    return text;
}

PXbCardDetailVC::PXbCardDetailVC(
    const std::shared_ptr<PXContactUIModel>& model, PXbCardDetailVCType type)
    : type_(type)
{
    // Stands in for a null model, so the copying below needs no checks. It must be a named local
    // because m refers to it until the constructor ends.
    const PXContactUIModel empty;
    const PXContactUIModel& m = model ? *model : empty;
    imgBigLink_ = m.imgBigLink;
    // Every parameter gets a value, so every key of the mode is sent, "" where the card has none.
    param_.old_phone = m.phone;
    // Both phone parameters start with the card's number, but store() changes only this one. After
    // an edit old_phone still holds the number the card was opened with, so the request carries
    // both.
    param_.bnew_phone = m.phone;
    param_.name = m.name;
    param_.fix_phone = m.fixPhone;
    param_.duty = m.duty;
    param_.dept = m.department;
    param_.corp = m.company;
    param_.addr = m.address;
    param_.fax = m.fax;
    param_.email = m.email;
    param_.site = m.website;
    param_.imgBigLink = m.imgBigLink;
    param_.imgSmallLink = m.imgSmallLink;
    contentArray_.assign(std::begin(kRowLabels), std::end(kRowLabels));
    // Must follow the order of kRowLabels, as the two arrays are read with the same row index.
    contentDetailArray_ = { m.name, m.phone, m.fixPhone, m.duty, m.department, m.company, m.address,
        m.fax, m.email, m.website };
}

PXbCardDetailVC::~PXbCardDetailVC()
{
    // The observer callbacks registered in viewDidLoad() capture a plain this, so they have to be
    // gone before the object is.
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

// Computed anew from the screen size at each call, so the keyboard handlers can return to the full
// frame without having saved it. On a screen 568 high the table starts at 170 and is 334 high.
ui::Rect PXbCardDetailVC::tableFrame()
{
    const ui::Size screen = ui::Screen::size();
    return { 0, kHeaderHeight, screen.width, screen.height - 234 };
}

void PXbCardDetailVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    initNavigationBar("名片详情", "back", std::nullopt, std::nullopt,
        type_ == PXbCardDetailVCType::New ? "完成" : "编辑");

    const ui::Size screen = ui::Screen::size();
    topView_ = std::make_shared<ui::ImageView>(ui::Rect { 0, 0, screen.width, kHeaderHeight });
    topView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    topView_->setClipsToBounds(true);
    auto placeholder = ui::Image::named("bcard_detail_placeholder");
    if (imgBigLink_.empty())
        topView_->setImage(placeholder);
    else
        ui::setImageWithURL(*topView_, imgBigLink_, placeholder);
    view()->addSubview(topView_);

    tableView_ = std::make_shared<ui::TableView>(tableFrame());
    tableView_->separatorStyle = ui::TableViewSeparatorStyle::None;
    tableView_->setBackgroundColor(ui::Color::rgb(245, 245, 245));
    // shared_from_this() needs the screen to be owned by a shared_ptr already, which is why the
    // table is wired here and not in the constructor.
    tableView_->setDataSource(
        std::dynamic_pointer_cast<ui::TableViewDataSource>(shared_from_this()));
    tableView_->setDelegate(std::dynamic_pointer_cast<ui::TableViewDelegate>(shared_from_this()));
    view()->addSubview(tableView_);

    auto& center = foundation::NotificationCenter::defaultCenter();
    center.addObserver(this, ui::kKeyboardWillShowNotification,
        [this](const foundation::Notification& n) { keyboardWillShow(n); });
    center.addObserver(this, ui::kKeyboardWillHideNotification,
        [this](const foundation::Notification& n) { keyboardWillHide(n); });
}

void PXbCardDetailVC::viewDidAppear(bool animated)
{
    RXBaseViewController::viewDidAppear(animated);
    if (type_ != PXbCardDetailVCType::New || toldMissing_)
        return;
    // Set before the check and whatever its result, so coming back to this screen does not show
    // the hint a second time.
    toldMissing_ = true;
    // A photo that could not be read opens as an empty form; the user is told what to fill.
    if (auto text = missingFieldsText(contentDetailArray_))
        Alert::showPopInfoWithTimeout(view(), *text);
}

long PXbCardDetailVC::numberOfRowsInSection(ui::TableView&, long)
{
    return static_cast<long>(contentArray_.size());
}

std::optional<double> PXbCardDetailVC::heightForRow(ui::TableView&, ui::IndexPath)
{
    return kRowHeight;
}

std::shared_ptr<ui::TableViewCell> PXbCardDetailVC::cellForRow(ui::TableView&, ui::IndexPath p)
{
    auto cell = std::make_shared<PXContactPhoneMessageCell>();
    cell->setCallShown(p.row == 1 || p.row == 2);
    cell->setMessageShown(p.row == 1);
    // The screen holds the table and the table its cells, so a strong pointer in the cell's
    // callbacks would close a cycle and keep the screen alive. A callback that runs after the
    // screen is gone does nothing.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    cell->onCall = [weak](const std::string& text) {
        if (auto self = std::static_pointer_cast<PXbCardDetailVC>(weak.lock()))
            self->callBtnClick(text);
    };
    cell->onMessage = [weak](const std::string& text) {
        if (auto self = std::static_pointer_cast<PXbCardDetailVC>(weak.lock()))
            self->messageBtnClick(text);
    };
    auto& field = cell->contentDetailTextField();
    // The tag is the only link from a field back to its row: textFieldShouldEndEditing() hands it
    // to store().
    field.setTag(p.row);
    field.setDelegate(std::dynamic_pointer_cast<ui::TextFieldDelegate>(shared_from_this()));
    // Evaluated when the row is built, so a change of isEdit_ reaches the fields only through
    // reloadData().
    field.setUserInteractionEnabled(isEdit_ || type_ == PXbCardDetailVCType::New);
    const auto row = static_cast<std::size_t>(p.row);
    cell->contentLabel().setText(row < contentArray_.size() ? contentArray_[row] : "");
    field.setText(row < contentDetailArray_.size() ? contentDetailArray_[row] : "");
    return cell;
}

// Runs when a field gives up editing, including when endEditing() in rightBtnPressed() forces it.
// This is where typed text enters param_, and the field is always allowed to end.
std::optional<bool> PXbCardDetailVC::textFieldShouldEndEditing(ui::TextField& field)
{
    store(field.tag(), field.text());
    return true;
}

// Writes an edit to two places, the request parameter and the shown value, so that a rebuilt row
// and the next request agree. For example, row 5 sets corp and contentDetailArray_[5].
void PXbCardDetailVC::store(long row, const std::string& text)
{
    std::optional<std::string>* target = nullptr;
    switch (row) {
    case 0:
        target = &param_.name;
        break;
    case 1:
        target = &param_.bnew_phone;
        break;
    case 2:
        target = &param_.fix_phone;
        break;
    case 3:
        target = &param_.duty;
        break;
    case 4:
        target = &param_.dept;
        break;
    case 5:
        target = &param_.corp;
        break;
    case 6:
        target = &param_.addr;
        break;
    case 7:
        target = &param_.fax;
        break;
    case 8:
        target = &param_.email;
        break;
    case 9:
        target = &param_.site;
        break;
    default:
        // Leaving here for an unknown row also protects the array write at the end, which is
        // reached only with rows 0 to 9.
        return;
    }
    *target = text;
    // The row shows what will be sent, also after the table is rebuilt.
    contentDetailArray_[static_cast<std::size_t>(row)] = text;
}

void PXbCardDetailVC::leftBtnPressed()
{
    if (auto nav = navigationController())
        nav->popViewController(true);
}

void PXbCardDetailVC::rightBtnPressed()
{
    // A second press while a request runs is ignored, so one card is not sent twice at the same
    // time.
    if (sending_)
        return;
    // The field being typed in gives up its text before anything is decided.
    view()->endEditing(true);
    // The first press on a stored card only unlocks the fields and sends nothing. A new card skips
    // this branch and is sent at the first press.
    if (type_ == PXbCardDetailVCType::Existing && !isEdit_) {
        setRightItemTitle("完成");
        isEdit_ = true;
        tableView_->reloadData();
        return;
    }
    isEdit_ = true;
    // The rows are rebuilt from contentDetailArray_, which endEditing() above has just brought up
    // to date; reloading before that call could lose the text being typed.
    tableView_->reloadData();
    send();
}

// Starts the confirm or the update and passes both outcomes to one closure, so the sending state
// is undone in a single place.
void PXbCardDetailVC::send()
{
    sending_ = true;
    if (auto button = rightBarButton())
        button->setEnabled(false);
    // The request may outlive the screen, for instance when the user goes back while it runs; the
    // answer is then dropped without touching the screen.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    auto finished = [weak](bool ok, std::optional<std::string> reason) {
        auto self = std::static_pointer_cast<PXbCardDetailVC>(weak.lock());
        if (!self)
            return;
        // The state is reset on failure as well as success. isEdit_ stays true, so after a refusal
        // the fields remain editable and the next press sends again.
        self->sending_ = false;
        if (auto button = self->rightBarButton())
            button->setEnabled(true);
        if (ok) {
            if (auto nav = self->navigationController())
                nav->popViewController(true);
            return;
        }
        auto alert = std::make_shared<ui::AlertView>("", saveFailedText(self->type_, reason),
            std::weak_ptr<ui::AlertViewDelegate> {}, "确定", std::vector<std::string> {});
        alert->show();
    };
    const std::string uid = JTUserInfoManager::shareInstance()->getUID();
    auto failed = [finished](const JTError& error) {
        foundation::logWarning("BCard", "card not saved: " + error.displayText());
        // Only the server's own words say why; a transport failure has none.
        finished(false, error.statusCode > 0 ? error.desc : std::nullopt);
    };
    if (type_ == PXbCardDetailVCType::New)
        JTPlatformManager::confirmBCardInfoWithUserId(
            uid, param_, [finished] { finished(true, std::nullopt); }, failed);
    else
        JTPlatformManager::modifyBCardInfoWithUserID(
            uid, param_, [finished] { finished(true, std::nullopt); }, failed);
}

void PXbCardDetailVC::callBtnClick(const std::string& text)
{
    // Only dialable characters reach the dialler; nothing opens when none are left.
    if (!PXDialURL::openTel(text))
        foundation::logInfo("BCard", "nothing to dial");
}

void PXbCardDetailVC::messageBtnClick(const std::string& text)
{
    if (!PXDialURL::openSms(text))
        foundation::logInfo("BCard", "no number for a message");
}

void PXbCardDetailVC::keyboardWillShow(const foundation::Notification& n)
{
    // The height is rounded down to a whole number, so 253.5 is kept as 253.
    keyboardHeight_ = static_cast<int>(std::floor(ui::keyboardFrameEnd(n).height()));
    if (!tableView_)
        return;
    // Starts from the full frame and not the current one, so a repeated notification, say when the
    // keyboard changes height, does not shrink the table twice. A full height of 334 with a
    // keyboard of 253 leaves 81, and the result never goes below 0.
    ui::Rect frame = tableFrame();
    tableView_->setFrame({ frame.minX(), frame.minY(), frame.width(),
        std::max(0.0, frame.height() - keyboardHeight_) });
}

void PXbCardDetailVC::keyboardWillHide(const foundation::Notification& n)
{
    keyboardHeight_ = static_cast<int>(std::floor(ui::keyboardFrameEnd(n).height()));
    if (tableView_)
        tableView_->setFrame(tableFrame());
}
