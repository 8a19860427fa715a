// The one-field edit page. Both ways to save (the bar's "保存" and the return key) go through
// save(), so the length rule cannot be skipped by pressing return.
#include "app/common/JTTextFiledVC.h"

#include "app/common/Alert.h"

#include "platform/foundation/TextUnits.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

#include <cassert>
#include <cstdio>
#include <utility>

namespace {

// Width of the empty left view that pushes the text in, so that it starts at the same x as the
// title label.
constexpr double kFieldInset = 20;

bool isBlank(const std::string& text)
{
    // An empty text counts as blank too. Only ASCII white space is looked for, so a full-width
    // space is content.
    return text.find_first_not_of(" \t\r\n\v\f") == std::string::npos;
}

}  // namespace

JTTextFiledVC::JTTextFiledVC(std::string title, std::string titleDesc, std::string content,
    int minLen, int maxLen, bool isSecure, Complete complete)
    : title_(std::move(title))
    , titleDesc_(std::move(titleDesc))
    , content_(std::move(content))
    , minLen_(minLen)
    , maxLen_(maxLen)
    , isSecure_(isSecure)
    , complete_(std::move(complete))
{
    // save() calls the completion unchecked, and calling an empty std::function throws.
    assert(complete_ && "the edit page hands its text to a completion");
}

JTTextFiledVC::JTTextFiledVC(std::string title, std::string content, int minLen, int maxLen,
    bool isSecure, Complete complete)
    : JTTextFiledVC(title, title, std::move(content), minLen, maxLen, isSecure, std::move(complete))
{
}

// The zeros mean no minimum and no maximum.
JTTextFiledVC::JTTextFiledVC(std::string title, std::string content, Complete complete)
    : JTTextFiledVC(title, title, std::move(content), 0, 0, false, std::move(complete))
{
}

std::optional<std::string> JTTextFiledVC::refusal(
    const std::string& text, int minLen, bool refuseBlank)
{
    // Tested before the length, so three spaces with a minimum of 6 get the "empty" message and
    // not the "too short" one.
    if (refuseBlank && isBlank(text))
        return "输入内容不能为空";
    if (minLen > 0 && foundation::utf16Length(text) < static_cast<std::size_t>(minLen)) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "输入内容不能少于%d位", minLen);
        return buffer;
    }
    return std::nullopt;
}

std::string JTTextFiledVC::limited(const std::string& text, int maxLen)
{
    // The test for 0 or less must come first: a negative limit cast to size_t would become a huge
    // number.
    if (maxLen <= 0 || foundation::utf16Length(text) <= static_cast<std::size_t>(maxLen))
        return text;
    // The limit counts UTF-16 units but substr counts bytes. With maxLen 2, "张三丰" is cut at byte 6
    // and leaves "张三".
    return text.substr(
        0, foundation::utf8OffsetOfUtf16Index(text, static_cast<std::size_t>(maxLen)));
}

void JTTextFiledVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::rgb(245, 245, 245));
    // Must run before rightBarButton() is asked for below, since the "保存" button is made from this
    // title.
    initNavigationBar(title_, std::nullopt, std::nullopt, std::nullopt, "保存");

    titleLabel_ = std::make_shared<ui::Label>(ui::Rect { 20, 20, 300, 20 });
    titleLabel_->setText(titleDesc_);
    titleLabel_->setTextColor(ui::Color::rgb(102, 102, 102));
    titleLabel_->setFont(ui::Font::system(16));
    view()->addSubview(titleLabel_);

    textField_ = std::make_shared<ui::TextField>(ui::Rect { 0, 45, ui::Screen::size().width, 44 });
    textField_->setText(content_);
    textField_->setLeftView(std::make_shared<ui::View>(ui::Rect { 0, 0, kFieldInset, 44 }));
    textField_->leftViewMode = ui::TextFieldViewMode::Always;
    // shared_from_this() needs a page already owned by a shared_ptr, so this cannot move into the
    // constructor.
    textField_->setDelegate(std::static_pointer_cast<JTTextFiledVC>(shared_from_this()));
    textField_->borderStyle = ui::TextBorderStyle::None;
    textField_->clearButtonMode = ui::TextFieldViewMode::WhileEditing;
    textField_->setBackgroundColor(ui::Color::white());
    textField_->contentVerticalAlignment = ui::ContentVerticalAlignment::Center;
    textField_->returnKeyType = ui::ReturnKeyType::Done;
    textField_->secureTextEntry = isSecure_;
    // The field belongs to this page's view, which the page owns.
    textField_->addAction(
        [this](ui::Control&) { textFieldDidChange(); }, ui::ControlEvent::EditingChanged);
    view()->addSubview(textField_);

    // Start state: with a minimum of 6, "abc" leaves the button disabled; with no minimum an empty
    // text does.
    if (auto save = rightBarButton()) {
        std::size_t length = foundation::utf16Length(content_);
        save->setEnabled(minLen_ > 0 ? length >= static_cast<std::size_t>(minLen_) : length > 0);
    }
}

void JTTextFiledVC::viewDidAppear(bool animated)
{
    RXBaseViewController::viewDidAppear(animated);
    textField_->becomeFirstResponder();
}

void JTTextFiledVC::textFieldDidChange()
{
    // The field is written back only when something was cut, so ordinary typing does not touch it.
    std::string cut = limited(textField_->text(), maxLen_);
    if (cut != textField_->text())
        textField_->setText(cut);
    // With no minimum the comparison is length >= 0, so a field the user has emptied can be saved,
    // unlike one that started empty. max() keeps a negative minimum from turning into a huge
    // size_t.
    if (auto save = rightBarButton())
        save->setEnabled(
            foundation::utf16Length(cut) >= static_cast<std::size_t>(std::max(minLen_, 0)));
}

bool JTTextFiledVC::save(const std::string& text, bool refuseBlank)
{
    // A refused text leaves the page up and the completion uncalled.
    if (auto why = refusal(text, minLen_, refuseBlank)) {
        Alert::showPopInfoWithTimeout(view(), *why);
        return false;
    }
    // Popping may drop the last owner of this page; keep it until the completion has run.
    auto self = shared_from_this();
    if (auto nav = navigationController())
        nav->popViewController(true);
    complete_(text);
    return true;
}

// "保存" is enabled for an empty text only when no minimum is set; that empty text is saved.
void JTTextFiledVC::rightBtnPressed()
{
    // Passing false lets a text of spaces through here, if it is long enough; the return key
    // refuses it.
    save(textField_->text(), false);
}

void JTTextFiledVC::leftBtnPressed()
{
    if (auto nav = navigationController())
        nav->popViewController(true);
}

std::optional<bool> JTTextFiledVC::textFieldShouldReturn(ui::TextField&)
{
    // Editing ends before the text is checked, so it has ended even when the text is refused and
    // the page stays.
    view()->endEditing(true);
    return save(textField_->text(), true);
}
