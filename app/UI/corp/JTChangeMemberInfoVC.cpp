// The member editing page. Service answers reach the page through a weak pointer.
#include "app/UI/corp/JTChangeMemberInfoVC.h"

#include "app/Categories/ui/LayoutScale.h"
#include "app/UI/corp/internal/CorpRules.h"
#include "app/account/JTProfile.h"
#include "app/common/Alert.h"
#include "app/service/JTPlatformManager.h"

#include "platform/ui/AlertView.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

#include <cassert>
#include <utility>
#include <vector>

namespace {

// Shows one member in three rows and lets the name be changed or the member be removed.
// viewDidLoad builds the rows through createItemView and finds each text field again by its tag.
// Edits pass through textFieldDidChange, which trims the name and switches the save button;
// rightBtnPressed then sends it. Removal goes from delMemberPress, which asks, to delMemberReq,
// which sends the request. Both requests cover the page with a loading view and, on success, pop
// it.
constexpr const char* kFont = "SourceHanSansCN-Normal";

}  // namespace

// The member must not be null: viewDidLoad and both requests dereference it unchecked, and the
// assert is active only in builds without NDEBUG. The page shares ownership of the member with the
// caller.
JTChangeMemberInfoVC::JTChangeMemberInfoVC(std::shared_ptr<JTContacter> contacter, bool isAdmin)
    : contacter_(std::move(contacter))
    , isAdmin_(isAdmin)
{
    assert(contacter_ && "the member page needs a member");
}

// The name is inserted as it stands, between angle brackets: "A" gives "…无法登录团队<A>，是否确认移除？".
std::string JTChangeMemberInfoVC::removalQuestion(const std::string& corpName)
{
    return "移除成员后，该成员将无法登录团队<" + corpName + ">，是否确认移除？";
}

void JTChangeMemberInfoVC::viewDidLoad()
{
    using layout::scaled;
    RXBaseViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::rgb(245, 245, 245));
    initNavigationBar("编辑成员", std::nullopt, std::nullopt, std::nullopt, "保存");

    auto nameRow
        = createItemView({ 0, scaled(15), scaled(375), scaled(50) }, "姓名", kNameTag, false);
    // The tag must be the one passed to createItemView just above; with another one the cast
    // yields null and the next line would dereference it.
    nameField_ = std::dynamic_pointer_cast<ui::TextField>(nameRow->viewWithTag(kNameTag));
    nameField_->setText(contacter_->name);
    std::weak_ptr<JTChangeMemberInfoVC> weak
        = std::static_pointer_cast<JTChangeMemberInfoVC>(shared_from_this());
    // The page owns the field and the field owns this action, so capturing a shared_ptr here would
    // form a cycle and the page would never be freed.
    nameField_->addAction(
        [weak](ui::Control&) {
            if (auto self = weak.lock())
                self->textFieldDidChange();
        },
        ui::ControlEvent::EditingChanged);

    // Each block is placed from the bottom of the one before. With a scale of 1 the name row ends
    // at 65, the note spans 75 to 90, the phone row 100 to 150, the e-mail row 150 to 200, and the
    // removal row starts at 220.
    const ui::Rect noteBox { scaled(20), nameRow->frame().maxY() + scaled(10), scaled(375),
        scaled(15) };
    auto note = std::make_shared<ui::Label>(corprules::textBox(noteBox, scaled(15)));
    note->setText("手机号需成员本人修改");
    note->setTextColor(ui::Color::rgb(102, 102, 102));
    note->setFont(ui::Font::named(kFont, scaled(15)));
    view()->addSubview(note);

    // This is the one row with a line, since the e-mail row follows it without a gap.
    auto phoneRow = createItemView(
        { 0, noteBox.maxY() + scaled(10), scaled(375), scaled(50) }, "手机号", kPhoneTag, true);
    phoneField_ = std::dynamic_pointer_cast<ui::TextField>(phoneRow->viewWithTag(kPhoneTag));
    phoneField_->setText(contacter_->phone);
    phoneField_->setEnabled(false);
    auto emailRow = createItemView(
        { 0, phoneRow->frame().maxY(), scaled(375), scaled(50) }, "邮箱", kEmailTag, false);
    emailField_ = std::dynamic_pointer_cast<ui::TextField>(emailRow->viewWithTag(kEmailTag));
    emailField_->setText(contacter_->email);
    emailField_->setEnabled(false);

    // Returning here leaves delMemberView_ null, so callers of delMemberView() must expect null on
    // an administrator's page.
    if (isAdmin_)
        return;  // administrators are not removed from here
    delMemberView_ = std::make_shared<ui::View>(
        ui::Rect { 0, emailRow->frame().maxY() + scaled(20), scaled(375), scaled(50) });
    delMemberView_->setBackgroundColor(ui::Color::white());
    auto remove = std::make_shared<ui::Label>(corprules::textBox(
        { (scaled(375) - 64) / 2, scaled(17), scaled(375), scaled(16) }, scaled(16)));
    remove->setText("移除成员");
    remove->setTextColor(ui::Color::rgb(255, 0, 0));
    remove->setFont(ui::Font::named(kFont, scaled(16)));
    delMemberView_->addSubview(remove);
    // The recognizer hangs on a view the page owns, so it too holds the page weakly to avoid an
    // ownership cycle.
    delMemberView_->addGestureRecognizer(
        std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
            if (auto self = weak.lock())
                self->delMemberPress();
        }));
    view()->addSubview(delMemberView_);
}

// Builds a white row with a title and a text field, adds it to the page and returns it, so the
// caller need not add it again. The field is reachable only through the tag.
std::shared_ptr<ui::View> JTChangeMemberInfoVC::createItemView(
    const ui::Rect& frame, const std::string& text, long tag, bool isShowLine)
{
    using layout::scaled;
    const double w = frame.width();
    const double h = frame.height();
    auto row = std::make_shared<ui::View>(frame);
    row->setBackgroundColor(ui::Color::white());
    auto title = std::make_shared<ui::Label>(corprules::textBox(
        { scaled(21), (h - scaled(15)) / 2, scaled(60), scaled(16) }, scaled(16)));
    title->setText(text);
    title->setFont(ui::Font::named(kFont, scaled(16)));
    row->addSubview(title);
    // Centred vertically: at a scale of 1, a row 50 high puts the field at (50 - 30) / 2 = 10,
    // ending at 40.
    auto field = std::make_shared<ui::TextField>(
        ui::Rect { scaled(91), (h - scaled(30)) / 2, w - scaled(90), scaled(30) });
    field->clearButtonMode = ui::TextFieldViewMode::WhileEditing;
    field->setTag(tag);
    row->addSubview(field);
    if (isShowLine) {
        // Starts level with the title and runs to the right edge, as 21 + 354 = 375.
        auto line = std::make_shared<ui::View>(ui::Rect { scaled(21), h - 0.5, scaled(354), 0.5 });
        line->setBackgroundColor(ui::Color::rgb(220, 220, 220));
        row->addSubview(line);
    }
    view()->addSubview(row);
    return row;
}

void JTChangeMemberInfoVC::textFieldDidChange()
{
    std::string cut = corprules::cutToUnits(nameField_->text(), corprules::kMemberNameUnits);
    // The field is written only when something was cut off, so ordinary typing does not reset its
    // text. With the limit of 20, a name of 21 Latin letters loses its last one.
    if (cut != nameField_->text())
        nameField_->setText(cut);
    // Judged by the trimmed text, which is what the field now holds.
    if (auto save = rightBarButton())
        save->setEnabled(!cut.empty());
}

void JTChangeMemberInfoVC::rightBtnPressed()
{
    // Editing ends before the name is read for the request below.
    view()->endEditing(true);
    Alert::showLoadingView(view(), "正在修改");
    std::weak_ptr<JTChangeMemberInfoVC> weak
        = std::static_pointer_cast<JTChangeMemberInfoVC>(shared_from_this());
    JTPlatformManager::modifyCorpMemberName(
        nameField_->text(), contacter_,
        [weak] {
            Alert::dismissLoadingView();
            // The page may have been closed while the request ran, so the pop needs both a living
            // page and a navigation controller.
            if (auto self = weak.lock(); self && self->navigationController())
                self->navigationController()->popViewController(true);
        },
        [](const JTError& error) {
            // The page stays open with the typed name, so the user can save again.
            Alert::dismissLoadingView();
            corprules::showErrorAlert(error.displayText());
        });
}

void JTChangeMemberInfoVC::delMemberPress()
{
    // A missing corp name gives an empty pair of brackets in the question. No delegate is passed;
    // the answer arrives through handler.
    auto alert = std::make_shared<ui::AlertView>(
        removalQuestion(JTProfile::shareInstance()->getCorpName().value_or("")), "",
        std::weak_ptr<ui::AlertViewDelegate> {}, "取消", std::vector<std::string> { "移除" });
    std::weak_ptr<JTChangeMemberInfoVC> weak
        = std::static_pointer_cast<JTChangeMemberInfoVC>(shared_from_this());
    alert->handler = [weak](long index) {
        auto self = weak.lock();
        if (!self)
            return;
        self->view()->endEditing(true);
        // Index 1 is the removal button, the first title after cancel. Any other index just closes
        // the keyboard.
        if (index == 1)
            self->delMemberReq();
    };
    alert->show();
}

void JTChangeMemberInfoVC::delMemberReq()
{
    Alert::showLoadingView(view(), "正在删除");
    std::weak_ptr<JTChangeMemberInfoVC> weak
        = std::static_pointer_cast<JTChangeMemberInfoVC>(shared_from_this());
    // The member is identified by corp id and contacterID; a missing corp id is sent as the text
    // "0".
    JTPlatformManager::deleteCorpMember(
        JTProfile::shareInstance()->getCorpID().value_or("0"), contacter_->contacterID,
        [weak] {
            Alert::dismissLoadingView();
            if (auto self = weak.lock(); self && self->navigationController())
                self->navigationController()->popViewController(true);
        },
        [](const JTError& error) {
            Alert::dismissLoadingView();
            corprules::showErrorAlert(error.displayText());
        });
}
