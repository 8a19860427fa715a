/*
 * Lets the user type an opinion and send it to the platform. Each edit passes through
 * textViewDidChange, which cuts the text to the limit and rewrites the counter; the button leads
 * to submitFB, which checks the text once more, shows a loading box and sends. Both answers hold
 * the page weakly, so they cope with a page that has gone.
 */
#include "app/shell/FeedBackViewController.h"

#include "app/common/Alert.h"
#include "app/service/JTPlatformManager.h"
#include "app/storage/NetworkState.h"

#include "platform/foundation/TextUnits.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

#include <algorithm>

namespace {

std::string counterText(std::size_t length)
{
    return "(" + std::to_string(length) + "/" + std::to_string(FeedBackViewController::kMaxLength)
        + ")";
}

}  // namespace

FeedBackViewController::FeedBackViewController() = default;
FeedBackViewController::~FeedBackViewController() = default;

void FeedBackViewController::viewDidLoad()
{
    edgesForExtendedLayout = ui::RectEdge::None;
    setTitle("帮助与反馈");
    view()->setBackgroundColor(ui::Color::white());
    double w = ui::Screen::size().width;
    // The input takes 150 of these points; the counter starts 5 below it at 155 and is 25 high, so
    // it ends exactly at 180.
    constexpr double kContainerHeight = 180;

    container_ = std::make_shared<ui::View>(ui::Rect { 15, 15, w - 30, kContainerHeight });
    container_->setBorderWidth(1);
    container_->setBorderColor(ui::Color::white(220.0 / 255));
    container_->setCornerRadius(4);
    view()->addSubview(container_);

    input_
        = std::make_shared<UIPlaceHolderTextView>(ui::Rect { 0, 0, w - 30, kContainerHeight - 30 });
    input_->setPlaceholder("欢迎您对「Orbalt」提出宝贵意见");
    input_->font = ui::Font::boldSystem(14);
    input_->setBackgroundColor(ui::Color::clear());
    input_->setDelegate(std::static_pointer_cast<FeedBackViewController>(shared_from_this()));
    container_->addSubview(input_);

    counter_
        = std::make_shared<ui::Label>(ui::Rect { 0, input_->frame().maxY() + 5, w - 30 - 8, 25 });
    counter_->setTextColor(ui::Color::gray());
    counter_->setTextAlignment(ui::TextAlignment::Right);
    counter_->setFont(ui::Font::boldSystem(14));
    counter_->setText(counterText(0));
    container_->addSubview(counter_);

    submit_ = std::make_shared<ui::Button>(
        ui::Rect { 15, container_->frame().maxY() + 20, w - 30, 44 });
    submit_->setTitle("提交");
    submit_->setTitleColor(ui::Color::white());
    submit_->setBackgroundColor(ui::Color::tint());
    submit_->setCornerRadius(4);
    // The page owns the button through submit_, so the button's action must not own the page.
    std::weak_ptr<FeedBackViewController> weak
        = std::static_pointer_cast<FeedBackViewController>(shared_from_this());
    submit_->addAction(
        [weak](ui::Control&) {
            if (auto page = weak.lock())
                page->submitFB();
        },
        ui::ControlEvent::TouchUpInside);
    view()->addSubview(submit_);
}

void FeedBackViewController::touchesBegan(const ui::Touches& t)
{
    view()->endEditing(true);
    ui::ViewController::touchesBegan(t);
}

// Lengths are UTF-16 units, not bytes or visible characters: a common Chinese character counts
// one, most emoji two. A paste that makes 503 units is cut to the first 500.
void FeedBackViewController::textViewDidChange(ui::TextView&)
{
    if (foundation::utf16Length(input_->text()) > kMaxLength) {
        Alert::showPopInfoWithTimeout(view(), "字数超过500");
        input_->setText(foundation::substringToIndex(input_->text(), kMaxLength));
    }
    // Measured again after the cut, so the counter does not show the length that was refused.
    counter_->setText(counterText(foundation::utf16Length(input_->text())));
}

void FeedBackViewController::submitFB()
{
    view()->endEditing(true);
    if (!NSUtil::networkExist())
        Alert::showPopInfoWithTimeout(view(), "无网络连接，请检查网络设置");
    std::string text = input_->text();
    // An empty text counts as blank too, because all_of is true for an empty range. Tabs and
    // full-width spaces count as content.
    bool blank = std::all_of(
        text.begin(), text.end(), [](char c) { return c == ' ' || c == '\r' || c == '\n'; });
    if (blank) {
        Alert::showPopInfoWithTimeout(view(), "反馈信息不能为空！");
        return;
    }
    if (foundation::utf16Length(text) > kMaxLength) {
        Alert::showPopInfoWithTimeout(view(), "反馈信息不能大于500字！");
        return;
    }
    Alert::showLoadingView(view(), "正在提交");
    std::weak_ptr<FeedBackViewController> weak
        = std::static_pointer_cast<FeedBackViewController>(shared_from_this());
    JTPlatformManager::setFeedBackWithString(
        text,
        [weak] {
            // Closed before the page is looked up: the box must go even when the page has gone.
            Alert::dismissLoadingView();
            auto page = weak.lock();
            if (!page)
                return;
            // The page is looked up anew in the callback, because it may disappear while the toast
            // is showing.
            Alert::showPopInfoWithTimeout(page->view(), "提交成功", [weak] {
                auto page = weak.lock();
                if (auto nav = page ? page->navigationController() : nullptr)
                    nav->popToRootViewController(true);
            });
        },
        [weak](const JTError&) {
            if (auto page = weak.lock())
                Alert::showPopInfoWithTimeout(page->view(), "提交失败");
            else
                Alert::dismissLoadingView();
        });
}
