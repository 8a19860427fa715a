// The signature screen. "确定" and the Return key save the same way; the Return key's newline
// is never put into the text. Only the server's own refusal is worded as the emoji message;
// other failures show the error's text.
#include "app/UI/account/signViewController.h"

#include "app/Categories/ui/LayoutScale.h"
#include "app/UI/account/internal/ProfileForms.h"
#include "app/account/JTProfile.h"
#include "app/common/Alert.h"
#include "app/service/JTPlatformManager.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/TextUnits.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

using layout::widthScaled;

void signViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    edgesForExtendedLayout = ui::RectEdge::None;
    view()->setBackgroundColor(ui::Color::white());
    setTitle("个性签名");
    // The button is kept by this screen's own navigation item, so a strong pointer in its handler
    // would form a cycle and the screen would never be freed.
    std::weak_ptr<signViewController> weak
        = std::static_pointer_cast<signViewController>(shared_from_this());
    auto sure = std::make_shared<ui::BarButtonItem>("确定", [weak] {
        if (auto self = weak.lock())
            self->changeSig();
    });
    navigationItem().rightBarButtonItem = sure;

    double width = ui::Screen::size().width;
    // The 4-point left margin and the 8 points taken off the width leave equal margins on both
    // sides: on a 320-point screen the text view runs from 4 to 316.
    signContent_ = std::make_shared<ui::TextView>(
        ui::Rect { widthScaled(4), widthScaled(4), width - widthScaled(8), widthScaled(80) });
    signContent_->font = ui::Font::system(widthScaled(15));
    JTSkinColor c = JTProfile::shareInstance()->getSkinColorWithType("cor1");
    signContent_->textColor = ui::Color { c.red, c.green, c.blue, c.alpha };
    signContent_->setText("");
    signContent_->setDelegate(weak);
    view()->addSubview(signContent_);

    // The hint starts with no size and gets one from sizeToFit, which must come after the text and
    // font are set. It lies inside the text view, so it moves with the content.
    initTextLabel_ = std::make_shared<ui::Label>(ui::Rect { widthScaled(4), widthScaled(4), 0, 0 });
    initTextLabel_->setText("请输入个性签名，1～30个字");
    initTextLabel_->setFont(ui::Font::system(widthScaled(15)));
    initTextLabel_->setTextColor(ui::Color::rgb(199, 199, 205));
    initTextLabel_->sizeToFit();
    signContent_->addSubview(initTextLabel_);
}

std::optional<bool> signViewController::textViewShouldBeginEditing(ui::TextView&)
{
    // The hint goes as soon as editing starts, not at the first typed character.
    initTextLabel_->setHidden(true);
    return true;
}

void signViewController::textViewDidChange(ui::TextView&)
{
    // The limit is applied after the change, so pasted text is cut too: 32 letters become the
    // first 30. Text within the limit is not written back, which leaves it undisturbed and also
    // ends the matter if setting the text reports another change.
    std::string cut = profileforms::prefixUtf16(signContent_->text(), kMaxLength);
    if (cut != signContent_->text())
        signContent_->setText(cut);
}

std::optional<bool> signViewController::shouldChangeText(
    ui::TextView&, foundation::TextRange, const std::string& replacement)
{
    // Only a replacement that is exactly one newline counts as the Return key; a longer pasted
    // text that contains newlines goes in.
    if (replacement != "\n")
        return true;
    // Return saves; the newline itself never reaches the text.
    changeSig(false);
    return false;
}

void signViewController::changeSig(bool reportsFailure)
{
    foundation::logInfo("account", "上传签名");
    std::string text = signContent_->text();
    std::weak_ptr<signViewController> weak
        = std::static_pointer_cast<signViewController>(shared_from_this());
    // The text is copied into the success handler, so the delegate gets what was sent even if the
    // field has been edited since.
    JTPlatformManager::setSignatureWithSignature(
        text,
        [weak, text] {
            auto self = weak.lock();
            if (!self)
                return;
            // The delegate hears of the new signature before the pop, while this screen is still
            // on the stack.
            if (auto delegate = self->delegateForSignature.lock())
                delegate->signatureChangedCallback(text);
            if (auto nav = self->navigationController())
                nav->popViewController(true);
        },
        [weak, reportsFailure](const JTError& error) {
            auto self = weak.lock();
            if (!self || !reportsFailure)
                return;
            // Status 400 gets the fixed emoji wording; a failure with another status, such as 500,
            // shows the error's own text.
            Alert::showPopInfoWithTimeout(self->view(),
                error.statusCode == kRefusedStatus ? "暂不支持输入法表情" : error.displayText());
        });
}
