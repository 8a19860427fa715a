// The description editor's view: layout of text area, header and tool bar, the pictures'
// fetches and the album and camera. Pictures arrive on main and only then touch the document.
#include "app/UI/tasks/JTRichTextView.h"

#include "app/UI/tasks/internal/TaskCamera.h"
#include "app/UI/tasks/logic/JTTaskLogic.h"
#include "app/common/JTImagePickerController.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>

namespace {

const ui::Color kToolLine = ui::Color::rgb(220, 220, 220);

// Null when there is no key window, so callers have to check before presenting on it.
std::shared_ptr<ui::ViewController> rootScreen()
{
    auto window = ui::Application::shared().keyWindow();
    return window ? window->rootViewController() : nullptr;
}

}  // namespace

// Construction -----------------------------------------------------------------------------------

JTRichTextView::JTRichTextView(const ui::Rect& frame)
    : ui::View(frame)
{
}

// build() calls shared_from_this(), which needs a shared_ptr that already owns the view. That is
// why it runs here and not in the constructor.
std::shared_ptr<JTRichTextView> JTRichTextView::create(const ui::Rect& frame)
{
    std::shared_ptr<JTRichTextView> view(new JTRichTextView(frame));
    view->build();
    return view;
}

// The keyboard observer is registered under this pointer, so it has to be removed under the same
// one before the address can be reused.
JTRichTextView::~JTRichTextView()
{
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

// Runs once, from create(). The text area is added first so that the tool bar and header lie above
// it.
void JTRichTextView::build()
{
    setBackgroundColor(ui::Color::white());
    std::weak_ptr<JTRichTextView> weak
        = std::static_pointer_cast<JTRichTextView>(shared_from_this());
    contentView_ = std::make_shared<RichTextContentView>(weak);
    addSubview(contentView_);

    // Makes a tool bar button that calls the given member function on a tap. The closure holds the
    // view weakly because the view owns the button: a strong capture would form a cycle and
    // neither would be freed.
    auto button = [weak](const char* image, void (JTRichTextView::*action)()) {
        auto b = std::make_shared<ui::Button>();
        b->setImage(ui::Image::named(image));
        b->addAction(
            [weak, action](ui::Control&) {
                if (auto s = weak.lock())
                    ((*s).*action)();
            },
            ui::ControlEvent::TouchUpInside);
        return b;
    };

    toolBar_ = std::make_shared<ui::View>();
    toolBar_->setBackgroundColor(ui::Color::white());
    toolBar_->setAlpha(0);
    btn4Pic_ = button("thing_edit_pic", &JTRichTextView::pickPicture);
    btn4HideKeyboard_ = button("thing_edit_keyboard", &JTRichTextView::hideKeyboard);
    btn4Photo_ = button("thing_edit_camera", &JTRichTextView::takePhoto);
    for (const auto& b : { btn4Pic_, btn4HideKeyboard_, btn4Photo_ })
        toolBar_->addSubview(b);
    // Two separators between the buttons, hairlines along the top and the bottom.
    for (int i = 0; i < 4; ++i) {
        auto line = std::make_shared<ui::View>();
        line->setBackgroundColor(kToolLine);
        toolBar_->addSubview(line);
        // The order gives each line its role in layoutSubviews(): 0 and 1 are the separators, 2
        // the top hairline, 3 the bottom one.
        toolLines_.push_back(line);
    }
    addSubview(toolBar_);

    headerView_ = std::make_shared<ui::View>();
    headerView_->setBackgroundColor(ui::Color { 242.0 / 255, 242.0 / 255, 242.0 / 255, 1 });
    headerView_->setAlpha(0);
    btnCancel_ = std::make_shared<ui::Button>();
    btnCancel_->setImage(ui::Image::named("thing_cancel"));
    // Cancel and confirm only tell the delegate. The view neither restores the old content nor
    // leaves edit mode by itself, and without a delegate a tap does nothing.
    btnCancel_->addAction(
        [weak](ui::Control&) {
            auto s = weak.lock();
            if (!s)
                return;
            if (auto d = s->delegate_.lock())
                d->richTextViewDidCancel(*s);
        },
        ui::ControlEvent::TouchUpInside);
    btnEnsure_ = std::make_shared<ui::Button>();
    btnEnsure_->setImage(ui::Image::named("thing_right"));
    btnEnsure_->addAction(
        [weak](ui::Control&) {
            auto s = weak.lock();
            if (!s)
                return;
            if (auto d = s->delegate_.lock())
                d->richTextViewWillFinishEdit(*s);
        },
        ui::ControlEvent::TouchUpInside);
    headerView_->addSubview(btnCancel_);
    headerView_->addSubview(btnEnsure_);
    addSubview(headerView_);

    foundation::NotificationCenter::defaultCenter().addObserver(
        this, ui::kKeyboardWillShowNotification, [weak](const foundation::Notification& n) {
            if (auto s = weak.lock())
                s->keyboardWillShow(n);
        });
    // Has to come last: layoutSubviews() uses all the buttons, both bars and four tool lines
    // without null checks.
    layoutSubviews();
}

// Content ----------------------------------------------------------------------------------------

void JTRichTextView::setContent(const foundation::Array& content)
{
    content_ = content;
    std::weak_ptr<JTRichTextView> weak
        = std::static_pointer_cast<JTRichTextView>(shared_from_this());
    auto pictures = document_.setContent(content, weak);
    for (const auto& attachment : pictures) {
        // Held weakly because the reply can come after the picture was deleted or the document
        // replaced; the late bytes are then dropped.
        std::weak_ptr<ImageTextAttachment> weakPicture = attachment;
        JTTaskLogic().getDescriptionResourceWithParameter(
            foundation::Value(attachment->imageParam),
            [weak, weakPicture](const foundation::Data& bytes) {
                // Both weak pointers are locked inside the main queue block, so the check holds at
                // the moment the picture is changed, not merely when the bytes arrived.
                foundation::DispatchQueue::main()->async([weak, weakPicture, bytes] {
                    auto s = weak.lock();
                    auto picture = weakPicture.lock();
                    if (!s || !picture)
                        return;
                    picture->image = ui::Image::decode(bytes);
                    picture->refreshBounds();
                    s->documentChanged();
                });
            },
            [] { foundation::logInfo("tasks", "failure to get description image"); });
    }
    // Picture bounds are refreshed here before the content height is taken from the document.
    restyle();
    calculateContentHeight();
}

// Not const, because it also refreshes the kept copy. Edits show up in lastContent() only after
// this has been called.
foundation::Array JTRichTextView::content()
{
    content_ = document_.content();
    return content_;
}

std::vector<JTRichTextView::AdditionImage> JTRichTextView::additionImageSet() const
{
    // Pictures are chosen by the "type" in their parameters, which insertLocalPicture() sets to
    // "local". Each entry shares the attachment with the document, so a change made through it
    // reaches the document as well.
    std::vector<AdditionImage> out;
    for (const auto& [at, picture] : document_.pictures()) {
        if (picture->imageParam.get("type").string() == "local")
            out.push_back({ picture->image, picture });
    }
    return out;
}

void JTRichTextView::insertImage(std::shared_ptr<ui::Image> image, foundation::Dictionary param)
{
    std::weak_ptr<JTRichTextView> weak
        = std::static_pointer_cast<JTRichTextView>(shared_from_this());
    // The document reports whether it took the picture, and only then is the text laid out again.
    // It receives the view weakly, since the view owns the document.
    if (document_.insertImage(std::move(image), std::move(param), weak))
        restyle();
}

void JTRichTextView::documentChanged()
{
    restyle();
}

// Pictures come first, because refresh() copies their bounds into the blocks it lays out.
void JTRichTextView::restyle()
{
    for (const auto& [at, picture] : document_.pictures())
        picture->refreshBounds();
    if (contentView_)
        contentView_->refresh();
}

// The width left for a line of text: a 320 point text area with side insets of 15 and padding of 5
// on both sides gives 320 - 30 - 10 = 280. The result is not clamped and turns negative below 40
// points, which is why imageMaxWidth4Attachement() applies a minimum of 0.
double JTRichTextView::textWidth() const
{
    const double width = contentView_ ? contentView_->bounds().width() : bounds().width();
    return width - RichTextContentView::kInset.left - RichTextContentView::kInset.right
        - 2 * RichTextContentView::kLinePadding;
}

std::optional<double> JTRichTextView::imageMaxWidth4Attachement(ImageTextAttachment&)
{
    return std::max(0.0, textWidth());
}

void JTRichTextView::calculateContentHeight()
{
    // kNotComputed doubles as the "not yet" mark, so the height is taken from the document once
    // and later calls return at once.
    if (contentHeight_ != kNotComputed)
        return;
    contentHeight_
        = document_.contentHeight(textWidth(), defaultFont, RichTextContentView::kInset.bottom);
}

// State ------------------------------------------------------------------------------------------

void JTRichTextView::setEditable(bool editable)
{
    if (editable == editable_)
        return;
    // Set before the keyboard is given up, so canBecomeFirstResponder() already answers no while
    // the text area resigns.
    editable_ = editable;
    if (!editable_ && contentView_ && contentView_->isFirstResponder())
        (void)contentView_->resignFirstResponder();
    layoutSubviews();
}

// A view 300 high with 180 of content becomes 180 high; with 400 of content it stays at 300. The
// height is computed first because the comparison needs a real value, not kNotComputed.
void JTRichTextView::cutToFit()
{
    calculateContentHeight();
    ui::Rect f = frame();
    if (contentHeight_ < f.height())
        f.size.height = contentHeight_;
    setFrame(f);
    contentView_->setUserInteractionEnabled(false);
}

// Layout -----------------------------------------------------------------------------------------

void JTRichTextView::layoutSubviews()
{
    ui::View::layoutSubviews();
    const double w = bounds().width();
    const double h = bounds().height();
    // Room for the bars depends on willBeEditable_, not editable_, so the text keeps its place
    // when editing is switched on or off. At a height of 480 the text area starts at 60 and is 480
    // - 60 - 50 = 370 high; a view shorter than 110 gives it 0. Changing the flag shows only at
    // the next layout.
    if (willBeEditable_)
        contentView_->setFrame(
            { 0, kHeaderHeight, w, std::max(0.0, h - kHeaderHeight - kToolBarHeight) });
    else
        contentView_->setFrame({ 0, 0, w, h });
    // The line width follows the frame, so the blocks have to be laid out again after each change
    // of it.
    contentView_->refresh();

    // When not editable, the tool bar waits just below the bottom edge and the header just above
    // the top, both transparent. A layout inside an animation therefore slides and fades them.
    toolBar_->setFrame({ 0, editable_ ? h - kToolBarHeight : h, w, kToolBarHeight });
    toolBar_->setAlpha(editable_ ? 1 : 0);
    // Three equal buttons and two separators of one point fill the width. At 320 a button is 106
    // wide: buttons start at 0, 107 and 214, separators at 106 and 213.
    const double bw = (w - 2) / 3;
    btn4Pic_->setFrame({ 0, 0, bw, kToolBarHeight });
    btn4HideKeyboard_->setFrame({ bw + 1, 0, bw, kToolBarHeight });
    btn4Photo_->setFrame({ 2 * bw + 2, 0, bw, kToolBarHeight });
    toolLines_[0]->setFrame({ bw, 5, 1, 40 });
    toolLines_[1]->setFrame({ 2 * bw + 1, 5, 1, 40 });
    toolLines_[2]->setFrame({ 0, 0, w, 1 });
    toolLines_[3]->setFrame({ 0, kToolBarHeight - 1, w, 1 });

    headerView_->setFrame({ 0, editable_ ? 0 : -kHeaderHeight, w, kHeaderHeight });
    headerView_->setAlpha(editable_ ? 1 : 0);
    btnCancel_->setFrame({ 5, 20, 50, 40 });
    btnEnsure_->setFrame({ w - 55, 20, 50, 40 });
}

// Tool bar and keyboard --------------------------------------------------------------------------

void JTRichTextView::growToScreenAfterKeyboard()
{
    // Gives up the keyboard, then waits a quarter of a second before setting the height to the
    // whole screen, which undoes the shrinking done by keyboardWillShow(). The view may be gone by
    // then, hence the weak pointer.
    if (contentView_->isFirstResponder())
        (void)contentView_->resignFirstResponder();
    std::weak_ptr<JTRichTextView> weak
        = std::static_pointer_cast<JTRichTextView>(shared_from_this());
    foundation::Clock::shared()->after(0.25, [weak] {
        auto s = weak.lock();
        if (!s)
            return;
        ui::Rect f = s->frame();
        f.size.height = ui::Screen::size().height;
        s->setFrame(f);
        s->layoutSubviews();
    });
}

void JTRichTextView::hideKeyboard()
{
    growToScreenAfterKeyboard();
}

void JTRichTextView::insertLocalPicture(const std::shared_ptr<ui::Image>& image)
{
    // The picker and the camera both end here, so a missing picture is dropped in one place.
    if (!image)
        return;
    foundation::Dictionary param;
    param.set("type", foundation::Value("local"));
    param.set("tag", foundation::Value(JTTaskLogic::generateUniqueCode() + ".jpg"));
    insertImage(image, std::move(param));
}

void JTRichTextView::pickPicture()
{
    // The keyboard is dismissed even if there turns out to be no screen to present the picker on.
    growToScreenAfterKeyboard();
    auto root = rootScreen();
    if (!root)
        return;
    std::weak_ptr<JTRichTextView> weak
        = std::static_pointer_cast<JTRichTextView>(shared_from_this());
    auto picker = JTImagePickerController::create(
        1, [weak](std::vector<std::shared_ptr<ui::Image>> images) {
            auto s = weak.lock();
            // An empty result inserts nothing; otherwise only the first picture is used.
            if (s && !images.empty())
                s->insertLocalPicture(images.front());
        });
    root->presentViewController(picker, true);
}

void JTRichTextView::takePhoto()
{
    growToScreenAfterKeyboard();
    std::weak_ptr<JTRichTextView> weak
        = std::static_pointer_cast<JTRichTextView>(shared_from_this());
    tasksui::takeUprightPhoto([weak](const std::shared_ptr<ui::Image>& picture) {
        if (auto s = weak.lock())
            s->insertLocalPicture(picture);
    });
}

void JTRichTextView::keyboardWillShow(const foundation::Notification& n)
{
    // The notification is sent for any text input in the app, so the view resizes only when its
    // own text area has the focus.
    if (!contentView_->isFirstResponder())
        return;
    // Read now and captured by value, so the animation block does not depend on the notification
    // still existing.
    const double keyboard = ui::keyboardFrameEnd(n).height();
    std::weak_ptr<JTRichTextView> weak
        = std::static_pointer_cast<JTRichTextView>(shared_from_this());
    ui::View::animate(ui::keyboardAnimationDuration(n), [weak, keyboard] {
        auto s = weak.lock();
        if (!s)
            return;
        ui::Rect f = s->frame();
        // Taken from the screen, not from the current height, so repeated notifications do not
        // shrink the view further. A 568 point screen with a 216 point keyboard gives 352 each
        // time.
        f.size.height = ui::Screen::size().height - keyboard;
        s->setFrame(f);
        // Laid out inside the animation block so that the tool bar moves up together with the
        // frame.
        s->layoutSubviews();
    });
}

// Text area --------------------------------------------------------------------------------------

RichTextContentView::RichTextContentView(std::weak_ptr<JTRichTextView> owner)
    : owner_(std::move(owner))
{
    setBackgroundColor(ui::Color::clear());
}

// Also decides acceptsText() and whether a tap opens the keyboard, so a read-only or destroyed
// owner blocks typing at all three places.
bool RichTextContentView::canBecomeFirstResponder() const
{
    auto owner = owner_.lock();
    return owner && owner->editable();
}

void RichTextContentView::insertText(const std::string& text)
{
    auto owner = owner_.lock();
    // Empty text is ignored, so it cannot be used to delete the selection. The return key arrives
    // here too, as "\n".
    if (!owner || !owner->editable() || text.empty())
        return;
    auto& doc = owner->document();
    // Replaces the selected range, or inserts at the cursor when nothing is selected; the view is
    // redrawn only if the document really changed.
    if (doc.change(doc.selectedRange(), text))
        owner->documentChanged();
}

void RichTextContentView::deleteBackward()
{
    auto owner = owner_.lock();
    if (!owner || !owner->editable())
        return;
    if (owner->document().deleteBackward())
        owner->documentChanged();
}

void RichTextContentView::touchesEnded(const ui::Touches&)
{
    if (canBecomeFirstResponder())
        (void)becomeFirstResponder();
}

// Turns the document into a flat list of blocks with fixed frames, which drawRect() then draws
// without measuring again. Anything that changes text, font, picture bounds or width has to be
// followed by a call to this.
void RichTextContentView::refresh()
{
    blocks_.clear();
    auto owner = owner_.lock();
    if (!owner)
        return;
    const auto& doc = owner->document();
    // Picture positions are matched against indexes into the UTF-16 text, so the walk below counts
    // UTF-16 units. UTF-8 bytes would put pictures in the wrong place after the first non-ASCII
    // character.
    const std::u16string text = foundation::utf8ToUtf16(doc.plainText());
    // At least 1, so a text area that is still tiny or has no frame does not hand the measurer a
    // zero or negative width.
    const double width
        = std::max(1.0, bounds().width() - kInset.left - kInset.right - 2 * kLinePadding);
    const double x = kInset.left + kLinePadding;
    double y = kInset.top;
    // Font and line spacing have to match those in drawRect(), or the text would not fit the frame
    // reserved for it.
    auto measure = [&](const std::string& run) {
        ui::AttributedString s(run, owner->defaultFont);
        s.setLineSpacing(10);
        ui::TextLayoutOptions options;
        options.maxSize = { width, ui::kUnlimited };
        return ui::TextMeasurer::shared().measure(s, owner->defaultFont, options).height;
    };
    // A picture's own line breaks are not drawn as empty lines: the one before it ends the
    // text above, the one after it starts the text below.
    std::u16string run;
    // Closes the collected text as one block and moves y below it. For "a\n", a picture and "\nb"
    // the blocks are "a", the picture and "b"; a run holding only one line break leaves no block.
    auto flush = [&] {
        if (!run.empty() && run.back() == u'\n')
            run.pop_back();
        if (!run.empty()) {
            std::string utf8 = foundation::utf16ToUtf8(run);
            const double h = measure(utf8);
            blocks_.push_back({ std::move(utf8), nullptr, { x, y, width, h } });
            y += h;
        }
        run.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The unit at a picture's index stands for the picture itself, so it is never added to the
        // run.
        auto it = doc.pictures().find(i);
        if (it == doc.pictures().end()) {
            run += text[i];
            continue;
        }
        flush();
        // The lines around a picture keep the text's line spacing from it.
        const ui::Rect b = it->second->bounds;
        // With y at 30 and a picture 100 high, the picture covers 35 to 135 and the next block
        // starts at 140.
        y += kPictureGap;
        blocks_.push_back({ {}, it->second, { x, y, b.width(), b.height() } });
        y += b.height() + kPictureGap;
        // Skips one line break only; a second one stays in the next run and shows as an empty
        // line.
        if (i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
    }
    flush();
    // The content is exactly as wide as the view, so the text scrolls only vertically.
    setContentSize({ bounds().width(), y + kInset.bottom });
    setNeedsDisplay();
}

void RichTextContentView::drawRect(ui::GraphicsContext& g, const ui::Rect&)
{
    auto owner = owner_.lock();
    if (!owner)
        return;
    // The renderer has already moved the drawing by the scroll offset (the bounds' origin).
    for (const auto& block : blocks_) {
        const ui::Rect& r = block.frame;
        // A picture that has not arrived, or has no image, leaves its reserved space blank.
        if (block.picture) {
            if (block.picture->image)
                g.drawImage(*block.picture->image, r);
            continue;
        }
        ui::AttributedString s(block.text, owner->defaultFont, owner->defaultColor);
        s.setLineSpacing(10);
        g.drawText(s, r, owner->defaultFont, owner->defaultColor, ui::TextAlignment::Left);
    }
}
