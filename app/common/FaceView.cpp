/*
 * Builds a paged strip of emotion keys and turns key presses into edits of the attached text
 * input. Each press reads the text and caret, lets the emotiontext functions work out the result,
 * and writes back first the text and then the caret. Key buttons find their emotion by index in
 * faceNameArray_, so the buttons and that table are rebuilt together. The page dots and the
 * strip's scroll offset keep each other in step. Views come from create(), since the setup needs
 * an object that a shared_ptr already owns.
 */
#include "app/common/FaceView.h"

#include "app/Categories/NSUtilEmotion.h"
#include "app/common/EmotionTextEdit.h"

#include <cmath>
#include <utility>

namespace {

const ui::Color kStripGrey = ui::Color::rgb(245, 245, 245);

}  // namespace

FaceView::FaceView(const ui::Rect& frame)
    : ui::View(frame)
{
}

// The strip is drawn before the page control exists, so the page count is handed to the control
// here; later redraws update it themselves.
std::shared_ptr<FaceView> FaceView::create(const ui::Rect& frame, bool isFromMessage)
{
    auto view = std::make_shared<FaceView>(frame);
    view->setBackgroundColor(kStripGrey);
    view->drawfaceview();
    double h = frame.size.height, w = frame.size.width;
    // The actions are stored in subviews this view owns, so a strong pointer in them would keep
    // the view alive for ever.
    std::weak_ptr<ui::View> weakView = view;

    // The dots take y 145 to 165, just under the last key row, which ends at 140, and are centred
    // on the 320-point page.
    view->facePageControl_
        = std::make_shared<ui::PageControl>(ui::Rect { 110, kStripHeight - 20, 100, 20 });
    view->facePageControl_->setNumberOfPages(view->pagecount_);
    view->facePageControl_->setCurrentPage(0);
    view->facePageControl_->pageIndicatorTintColor = ui::Color::rgb(179, 179, 179);
    view->facePageControl_->currentPageIndicatorTintColor = ui::Color::rgb(122, 120, 120);
    view->facePageControl_->addAction(
        [weakView](ui::Control& control) {
            auto self = std::static_pointer_cast<FaceView>(weakView.lock());
            if (!self)
                return;
            int page = static_cast<ui::PageControl&>(control).currentPage();
            self->faceView_->setContentOffset({ page * kPageWidth, 0 }, true);
        },
        ui::ControlEvent::ValueChanged);
    view->addSubview(view->facePageControl_);

    auto bar = std::make_shared<ui::View>(ui::Rect { 0, h - 30, 320, 30 });
    bar->setBackgroundColor(kStripGrey);
    view->addSubview(bar);

    // Only one kind of emotion exists, so the type key changes nothing.
    auto type = std::make_shared<ui::Button>(ui::Rect { 0, h - 30, 50, 30 });
    type->setTag(kTypeButtonTag);
    type->setBackgroundImage(ui::Image::named("icon_express_smile_pre"));
    view->addSubview(type);

    view->sendButton_ = std::make_shared<ui::Button>(ui::Rect { w - 50, h - 30, 50, 30 });
    view->sendButton_->setImage(ui::Image::named("face_send_pre"));
    view->sendButton_->addAction(
        [weakView](ui::Control&) {
            if (auto self = std::static_pointer_cast<FaceView>(weakView.lock()))
                self->sendFace();
        },
        ui::ControlEvent::TouchUpInside);
    // The key is built in either case, so sendButton() is not null after create(); without
    // isFromMessage it is hidden and disabled.
    view->sendButton_->setHidden(!isFromMessage);
    view->sendButton_->setEnabled(isFromMessage);
    view->addSubview(view->sendButton_);
    return view;
}

// Slots run left to right, then down, then on to the next page. Slot 20 is column 6, row 2 of page
// 0, at (270, 96); slot 24 is column 3, row 0 of page 1, at x = 320 + 132 + 6 = 458, y = 8.
ui::Rect FaceView::slotFrame(int slot)
{
    int page = slot / kSlotsPerPage, inPage = slot % kSlotsPerPage;
    int column = inPage % kColumns, row = inPage / kColumns;
    return { kPageWidth * page + 44.0 * column + 6, 44.0 * row + 8, 44, 44 };
}

void FaceView::drawfaceview()
{
    // A redraw replaces the whole strip, so the old one with its keys has to leave first.
    if (faceView_)
        faceView_->removeFromSuperview();
    faceView_ = std::make_shared<ui::ScrollView>(ui::Rect { 0, 0, kPageWidth, kStripHeight });
    faceView_->pagingEnabled = true;
    faceView_->showsHorizontalScrollIndicator = false;
    faceView_->showsVerticalScrollIndicator = false;
    faceView_->setBackgroundColor(kStripGrey);
    faceView_->setDelegate(std::static_pointer_cast<ui::ScrollViewDelegate>(
        std::static_pointer_cast<FaceView>(shared_from_this())));

    faceNameArray_.clear();
    // Held here: a range over a temporary's array would outlive the temporary.
    const foundation::Value emotions = NSUtil::loadEmotionArray();
    // Entries that are not strings are skipped, so an index counts only the keys kept here.
    for (const auto& key : emotions.array())
        if (key.isString())
            faceNameArray_.push_back(key.string());

    std::weak_ptr<ui::View> weakSelf = weak_from_this();
    int slot = 0;
    int count = int(faceNameArray_.size());
    for (int n = 0; n < count; ++n) {
        // slot runs ahead of n by one for each delete key placed so far, so emotion 20 sits in
        // slot 21. The index kept in the button is n, which is what the key table needs.
        auto button = std::make_shared<FaceViewButton>(slotFrame(slot++));
        button->buttonIndex = n;
        button->imageview = std::make_shared<ui::ImageView>(ui::Rect { 7, 7, 30, 30 });
        button->imageview->setImage(
            ui::Image::named("emotion/expression_" + std::to_string(n + 1)));
        button->addSubview(button->imageview);
        button->addAction(
            [weakSelf](ui::Control& control) {
                if (auto self = std::static_pointer_cast<FaceView>(weakSelf.lock()))
                    self->faceButtClick(static_cast<FaceViewButton&>(control));
            },
            ui::ControlEvent::TouchUpInside);
        faceView_->addSubview(button);
        // Every page ends with a delete key, the last one too.
        if ((n + 1) % kEmotionsPerPage == 0 || n + 1 == count) {
            auto del = std::make_shared<ui::Button>(slotFrame(slot++));
            del->setImage(ui::Image::named("tenpay_del_press"));
            del->addAction(
                [weakSelf](ui::Control& control) {
                    if (auto self = std::static_pointer_cast<FaceView>(weakSelf.lock()))
                        self->faceDeleteButtClick(static_cast<ui::Button&>(control));
                },
                ui::ControlEvent::TouchUpInside);
            faceView_->addSubview(del);
        }
    }
    // The strip is as wide as the pages the keys fill.
    pagecount_ = (slot + kSlotsPerPage - 1) / kSlotsPerPage;
    faceView_->setContentSize({ kPageWidth * pagecount_, kStripHeight });
    if (facePageControl_)
        facePageControl_->setNumberOfPages(pagecount_);
    // Goes in at the back, so the page dots, the bar and the lower keys stay in front after a
    // redraw.
    insertSubview(faceView_, 0);
}

// Inserts at the start of the selection, or at 0 in an empty text. faceClick runs last, so its
// handler already sees the new text and caret.
void FaceView::faceButtClick(FaceViewButton& button)
{
    if (!inputTextView || button.buttonIndex < 0
        || std::size_t(button.buttonIndex) >= faceNameArray_.size())
        return;
    const std::string& key = faceNameArray_[std::size_t(button.buttonIndex)];
    std::string text = inputTextView->text();
    std::size_t caret = text.empty() ? 0 : inputTextView->selectedRange().location;
    emotiontext::Edit edit = emotiontext::insertKey(text, caret, key);
    inputTextView->setText(edit.text);
    inputTextView->setSelectedRange({ edit.caret, 0 });
    if (faceClick)
        faceClick(button);
}

// With nothing before the caret the input is left untouched and no callback runs. Removing a whole
// "[key]" changes the text but does not call faceClick; removing an emoji or a character does.
void FaceView::faceDeleteButtClick(ui::Button& button)
{
    if (!inputTextView)
        return;
    auto edit = emotiontext::deleteBeforeCaret(
        inputTextView->text(), inputTextView->selectedRange().location, faceNameArray_);
    if (!edit)
        return;
    inputTextView->setText(edit->text);
    inputTextView->setSelectedRange({ edit->caret, 0 });
    if (!edit->removedKey && faceClick)
        faceClick(button);
}

void FaceView::sendFace()
{
    if (auto d = delegate.lock())
        d->sendFaceButtClick(inputTextView);
}

// The page changes once a full page width has passed: offset 319 is still page 0, 320 is page 1.
// The control is null while create() first draws the strip.
void FaceView::scrollViewDidScroll(ui::ScrollView& scrollView)
{
    if (facePageControl_)
        facePageControl_->setCurrentPage(
            int(std::floor(scrollView.contentOffset().x / kPageWidth)));
}
