// The create panel: a card with the title's text view over "取消" and "创建". Any text,
// blanks included, enables "创建"; only the press checks that more than blanks was typed.
#include "app/UI/tasks/JTTaskCreatePanel.h"

#include "app/Categories/StringTests.h"
#include "app/common/Alert.h"

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

#include <utility>

namespace {

const ui::Color kBorder = ui::Color::rgb(220, 220, 220);
const ui::Color kBlue = ui::Color::rgb(92, 154, 254);
const ui::Color kGrey = ui::Color::rgb(153, 153, 153);

}  // namespace

// The text view's delegate: a small object of its own, so the panel needs no second base.
class JTTaskCreatePanel::TextWatcher : public ui::TextViewDelegate {
public:
    // The reference is weak because the panel owns the watcher through watcher_; a strong one back
    // would keep both alive for good.
    explicit TextWatcher(std::weak_ptr<ui::View> panel)
        : panel_(std::move(panel))
    {
    }
    void textViewDidChange(ui::TextView&) override
    {
        // lock() gives null once the panel is being destroyed, so a late change is dropped. The
        // static cast holds because initSubviews() passes in only the panel's own pointer.
        if (auto panel = std::static_pointer_cast<JTTaskCreatePanel>(panel_.lock()))
            panel->textDidChange();
    }

private:
    std::weak_ptr<ui::View> panel_;
};

std::shared_ptr<JTTaskCreatePanel> JTTaskCreatePanel::create(const ui::Rect& frame)
{
    // The panel must sit in a shared_ptr before initSubviews() runs, because weak_from_this()
    // yields nothing inside the constructor. That is also why the views are not built there:
    // beginEdit(), reset() and textDidChange() rely on initSubviews() having run.
    auto panel = std::make_shared<JTTaskCreatePanel>(frame);
    panel->initSubviews();
    panel->beginEdit();
    return panel;
}

JTTaskCreatePanel::JTTaskCreatePanel(const ui::Rect& frame)
    : ui::View(frame)
{
    setClipsToBounds(true);
    setBackgroundColor(ui::Color::clear());
}

void JTTaskCreatePanel::initSubviews()
{
    bgView_ = std::make_shared<ui::View>();
    bgView_->setBackgroundColor(ui::Color::white());
    bgView_->setCornerRadius(5);
    bgView_->setBorderWidth(1);
    bgView_->setBorderColor(kBorder);
    addSubview(bgView_);

    tv_ = std::make_shared<ui::TextView>();
    tv_->setCornerRadius(5);
    tv_->setBorderWidth(1);
    tv_->setBorderColor(kBorder);
    tv_->textColor = ui::Color::rgb(51, 51, 51);
    tv_->font = ui::Font::system(16);
    watcher_ = std::make_shared<TextWatcher>(weak_from_this());
    tv_->setDelegate(watcher_);
    bgView_->addSubview(tv_);

    placeholder_ = std::make_shared<ui::Label>(ui::Rect { 5, 7, 150, 20 });
    placeholder_->setText(kPlaceholder);
    placeholder_->setTextColor(kGrey);
    placeholder_->setFont(ui::Font::system(16));
    placeholder_->setBackgroundColor(ui::Color::clear());
    tv_->addSubview(placeholder_);

    std::weak_ptr<ui::View> weak = weak_from_this();
    // The helper captures by reference, as it runs only within this call. The action it installs
    // outlives the call, so it copies the weak pointer and the method pointer instead.
    auto button
        = [&](const char* title, const ui::Color& colour, void (JTTaskCreatePanel::*act)()) {
              auto b = ui::Button::create();
              b->setTitle(title);
              b->setTitleColor(colour);
              b->titleLabel().setFont(ui::Font::system(16));
              b->addAction(
                  [weak, act](ui::Control&) {
                      if (auto self = std::static_pointer_cast<JTTaskCreatePanel>(weak.lock()))
                          ((*self).*act)();
                  },
                  ui::ControlEvent::TouchUpInside);
              bgView_->addSubview(b);
              return b;
          };
    btnCancel_ = button("取消", kBlue, &JTTaskCreatePanel::cancel);
    btnOk_ = button("创建", kGrey, &JTTaskCreatePanel::ok);
    // Matches the empty text and the grey title, since textDidChange() has not run yet.
    btnOk_->setEnabled(false);
    layoutSubviews();
}

void JTTaskCreatePanel::layoutSubviews()
{
    ui::View::layoutSubviews();
    // A layout pass may come before initSubviews() has made the card.
    if (!bgView_)
        return;
    // In a panel 320 wide the card is 310 wide and the text view 300. The text view ends at 5 + 77
    // = 82, which leaves two buttons of 155 by 44 below it.
    bgView_->setFrame({ 5, 5, bounds().width() - 10, 126 });
    const double w = bgView_->bounds().width();
    tv_->setFrame({ 5, 5, w - 10, 77 });
    const double top = tv_->frame().maxY();
    const double h = bgView_->bounds().height() - top;
    btnCancel_->setFrame({ 0, top, w / 2, h });
    btnOk_->setFrame({ w / 2, top, w / 2, h });
}

void JTTaskCreatePanel::reset()
{
    tv_->setText("");
    // Called directly, so the button and the placeholder follow whether or not setText() notifies
    // the watcher.
    textDidChange();
}

void JTTaskCreatePanel::beginEdit()
{
    (void)tv_->becomeFirstResponder();
}

void JTTaskCreatePanel::endEdit()
{
    (void)tv_->resignFirstResponder();
}

void JTTaskCreatePanel::textDidChange()
{
    const bool empty = tv_->text().empty();
    btnOk_->setEnabled(!empty);
    btnOk_->setTitleColor(empty ? kGrey : kBlue);
    placeholder_->setHidden(!empty);
}

void JTTaskCreatePanel::cancel()
{
    // The keyboard goes before the delegate hears of it. The typed text stays until reset() is
    // called.
    endEdit();
    if (auto delegate = delegate_.lock())
        delegate->taskCreatePanelDidCancel(*this);
}

void JTTaskCreatePanel::ok()
{
    // A copy, so the title stays intact if the delegate calls reset() while handling it.
    const std::string text = tv_->text();
    // A refused title returns before endEdit(), so the text and the keyboard stay and the user can
    // go on typing.
    if (trim(text).empty()) {
        Alert::showPopInfoWithTimeout(shared_from_this(), kEmptyTitleToast);
        return;
    }
    endEdit();
    if (auto delegate = delegate_.lock())
        delegate->taskCreatePanel(*this, text);
}
