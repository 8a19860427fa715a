/*
 * Builds the paged emotion keyboard and forwards its taps. create() sets up the scroll view and
 * page control, then loadEmotion() fills one view per page from the key and picture tables, with
 * sizes and frames computed by emotionpad. Button handlers reach the pad weakly and the pad
 * reaches its delegate weakly, so a tap after either is gone does nothing. Scrolling only moves
 * the page indicator.
 */
#include "app/common/JTEmotionPad.h"

#include "app/Categories/NSUtilEmotion.h"
#include "app/common/JTEmotionPadLayout.h"
#include "platform/ui/Screen.h"

#include <utility>

// Leaves the scroll view and page control null. loadEmotion() and scrollViewDidScroll() use both
// unchecked, so a usable pad has to come from create().
JTEmotionPad::JTEmotionPad(const ui::Rect& frame)
    : ui::View(frame)
{
}

std::shared_ptr<JTEmotionPad> JTEmotionPad::create(
    const ui::Rect& frame, std::weak_ptr<JTEmotionPadDelegate> delegate)
{
    // A shared_ptr must own the pad before the rest runs: the scroll delegate and the weak
    // references taken in loadEmotion() depend on it, which a constructor could not offer.
    auto pad = std::make_shared<JTEmotionPad>(frame);
    pad->delegate_ = std::move(delegate);
    pad->setBackgroundColor(ui::Color::white());

    pad->emotionScrollView_ = std::make_shared<ui::ScrollView>(pad->bounds());
    pad->emotionScrollView_->pagingEnabled = true;
    pad->emotionScrollView_->showsHorizontalScrollIndicator = false;
    pad->emotionScrollView_->showsVerticalScrollIndicator = false;
    pad->emotionScrollView_->setDelegate(std::static_pointer_cast<ui::ScrollViewDelegate>(pad));
    pad->addSubview(pad->emotionScrollView_);

    ui::Size size = frame.size;
    // Added after the scroll view, so it lies over that view's bottom strip. Pages stop 20 points
    // short of the pad's height and leave the strip free.
    pad->emojiPageControl_ = std::make_shared<ui::PageControl>(ui::Rect { 0,
        size.height - emotionpad::kPageControlHeight, size.width, emotionpad::kPageControlHeight });
    pad->emojiPageControl_->setBackgroundColor(ui::Color::clear());
    pad->emojiPageControl_->currentPageIndicatorTintColor = ui::Color::black();
    pad->emojiPageControl_->pageIndicatorTintColor = ui::Color::gray();
    pad->emojiPageControl_->setCurrentPage(0);
    pad->addSubview(pad->emojiPageControl_);

    // Has to come last, as it fills the scroll view and sets the page control's count.
    pad->loadEmotion();
    return pad;
}

void JTEmotionPad::loadEmotion()
{
    // Walks a copy, because removing a page changes the list of subviews. The class name test
    // leaves other subviews of the scroll view in place.
    for (const auto& page : std::vector(emotionScrollView_->subviews()))
        if (page->className() == "JTEmotionPadPage")
            page->removeFromSuperview();

    std::vector<std::string> keys;
    // Held here: a range over a temporary's array would outlive the temporary.
    const foundation::Value emotions = NSUtil::loadEmotionArray();
    for (const auto& key : emotions.array())
        if (key.isString())
            keys.push_back(key.string());
    foundation::Value pictures = NSUtil::loadEmotionDic();

    ui::Size pad = bounds().size;
    emotionpad::Metrics metrics = emotionpad::metricsForScreenHeight(ui::Screen::size().height);
    auto pages = emotionpad::pages(keys, metrics);
    // The pad owns the buttons through the scroll view and its pages; a strong capture in their
    // handlers would be a cycle that keeps the pad alive.
    std::weak_ptr<ui::View> weakSelf = weak_from_this();
    for (std::size_t k = 0; k < pages.size(); ++k) {
        // A plain view named for the drive helpers and the rebuild above.
        class Page : public ui::View {
        public:
            using ui::View::View;
            [[nodiscard]] std::string className() const override { return "JTEmotionPadPage"; }
        };
        // Pages stand side by side: on a pad 320 wide the third one (k = 2) starts at 640.
        auto page = std::make_shared<Page>(
            ui::Rect { double(k) * pad.width, 0, pad.width, pad.height - 20 });
        for (std::size_t i = 0; i < pages[k].size(); ++i) {
            const std::string& key = pages[k][i];
            // The position in the page list is also the slot on screen. pages() has already put
            // the backspace key in the list, so it needs no placing of its own.
            auto button = std::make_shared<JTEmojiButton>(
                emotionpad::keyFrame(int(i), metrics.columns, pad));
            button->setBackgroundColor(ui::Color::clear());
            button->emojiKey = key;
            if (key == emotionpad::kBackspaceKey) {
                button->setImage(ui::Image::named("backspace"));
                button->addAction(
                    [weakSelf](ui::Control&) {
                        if (auto self = weakSelf.lock())
                            std::static_pointer_cast<JTEmotionPad>(self)->deleteAction();
                    },
                    ui::ControlEvent::TouchUpInside);
            } else {
                button->setImage(ui::Image::named(pictures.dictionary().get(key).string()));
                // The downcast of the control holds because this handler is added only to a
                // JTEmojiButton.
                button->addAction(
                    [weakSelf](ui::Control& control) {
                        if (auto self = weakSelf.lock())
                            std::static_pointer_cast<JTEmotionPad>(self)->emojiBtnAction(
                                static_cast<JTEmojiButton&>(control));
                    },
                    ui::ControlEvent::TouchUpInside);
            }
            page->addSubview(button);
        }
        // Pages scroll as a whole, so each one carries its own send key.
        auto send = std::make_shared<ui::Button>(emotionpad::sendFrame(metrics.columns, pad));
        send->setBackgroundColor(ui::Color::rgb(59, 160, 237));
        send->setTitle(kSendTitle);
        send->addAction(
            [weakSelf](ui::Control&) {
                if (auto self = weakSelf.lock())
                    std::static_pointer_cast<JTEmotionPad>(self)->sendAction();
            },
            ui::ControlEvent::TouchUpInside);
        page->addSubview(send);
        emotionScrollView_->addSubview(page);
        // Ends at page count times pad width, 960 for three pages of 320, so paging can reach the
        // last page.
        emotionScrollView_->setContentSize({ double(k + 1) * pad.width, pad.height });
    }
    emojiPageControl_->setNumberOfPages(int(pages.size()));
}

void JTEmotionPad::scrollViewDidScroll(ui::ScrollView& scrollView)
{
    // The indicator changes during the drag, as soon as half of the next page is in view.
    emojiPageControl_->setCurrentPage(
        emotionpad::pageAtOffset(scrollView.contentOffset().x, scrollView.frame().size.width));
}

void JTEmotionPad::emojiBtnAction(const JTEmojiButton& button)
{
    if (auto delegate = delegate_.lock())
        delegate->inputEmotion(button.emojiKey);
}

void JTEmotionPad::deleteAction()
{
    if (auto delegate = delegate_.lock())
        delegate->deleteWithEmotionPad();
}

void JTEmotionPad::sendAction()
{
    if (auto delegate = delegate_.lock())
        delegate->sendMessageWithEmotionPad();
}
