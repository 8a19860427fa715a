// The input bar's screen. Pads sit at the foot of the page with the bar right above them, the
// way the chat screen places them when the keyboard is down.
#include "app/UI/chat/JTChatToolbarScreen.h"

#include "app/Categories/NSUtilEmotion.h"
#include "app/UI/chat/model/JTChatRules.h"
#include "app/api/models/JTSessionInfo.h"
#include "platform/ui/Screen.h"

namespace {

// Shared by the action pad and the bar above it, so the two meet exactly: on a page 667 high the
// pad starts at 542 and a one-line bar covers 482 to 542.
constexpr double kPadHeight = 125;
constexpr double kEmotionPadHeight = 216;

}  // namespace

JTChatToolbarScreen::JTChatToolbarScreen(Layout layout)
    : layout_(layout)
{
}

// `bottom` is the bar's lower edge, the one that stays put as the text grows. The bar holds the
// screen weakly as its delegate while the screen owns the bar, so there is no ownership cycle.
std::shared_ptr<JTChatToolbar> JTChatToolbarScreen::addBar(double bottom)
{
    auto session = std::make_shared<JTSessionInfo>();
    session->sessionID = "10003_1001";
    double width = view()->bounds().width();
    auto self = std::dynamic_pointer_cast<JTChatToolbarScreen>(shared_from_this());
    auto bar = JTChatToolbar::create({ 0, bottom - 60, width, 60 },
        std::static_pointer_cast<JTChatToolbarDelegate>(self), false, false, session);
    // Set separately because create() does not take the ID over from the session.
    bar->sessionID = session->sessionID;
    view()->addSubview(bar);
    // The pads and sendText() work on bars_.back(), so the bar added last is the one they edit.
    bars_.push_back(bar);
    return bar;
}

void JTChatToolbarScreen::viewDidLoad()
{
    view()->setBackgroundColor(ui::Color::rgb(235, 235, 235));
    double height = view()->bounds().height();
    if (layout_ == Layout::Bars) {
        auto one = addBar(20 + 60);
        one->inputTextView()->setText("晚上一起吃饭[微笑]");
        one->refreshToolbarSize();
        // The bottom edge is 152, so a one-line bar would start at y 92, 12 points below the first
        // bar's end at 80.
        auto four = addBar(20 + 60 + 12 + 60);
        // Grown a line at a time, as typing does.
        std::string text;
        for (const char* line : { "明天上午十点在三楼开会，", "请大家准时参加。",
                 "议程：上周回顾，本周计划，", "项目进度与风险。", "请带上笔记本电脑。" }) {
            text += line;
            four->inputTextView()->setText(text);
            four->refreshToolbarSize();
        }
        // It grew upwards; hang it under the one-line bar.
        ui::Rect f = four->frame();
        four->setFrame({ f.x(), 20 + 60 + 12, f.width(), f.height() });
        // Added last on purpose: the action pad opens beneath it, and it has to be bars_.back().
        auto bottom = addBar(height - kPadHeight);
        bottom->inputTextView()->setText(std::string("@王五 ") + "\x1B" + "文件看一下");
        bottom->refreshToolbarSize();
        showActionPad();
    } else {
        auto bar = addBar(height - kEmotionPadHeight);
        bar->inputTextView()->setText("好的[微笑][得意]");
        bar->refreshToolbarSize();
        // Stands for a caret at the end of the text, in the form the emoticon button uses:
        // "好的[微笑][得意]" is 10 units long, so the location is 9.
        showEmotionPad(
            static_cast<std::int64_t>(foundation::utf16Length(bar->inputTextView()->text())) - 1);
    }
}

// Input bar ----------------------------------------------------------------------------------

void JTChatToolbarScreen::showEmotionPad(std::int64_t location)
{
    // Stored before the early return below, so a pad that is already open inserts at the new
    // position.
    emotionLocation_ = location;
    // Each show method closes the other pad first, since both occupy the foot of the page.
    hideActionPad();
    if (emotionPad_)
        return;
    double height = view()->bounds().height();
    auto self = std::dynamic_pointer_cast<JTChatToolbarScreen>(shared_from_this());
    emotionPad_ = JTEmotionPad::create(
        { 0, height - kEmotionPadHeight, view()->bounds().width(), kEmotionPadHeight },
        std::static_pointer_cast<JTEmotionPadDelegate>(self));
    view()->addSubview(emotionPad_);
}

void JTChatToolbarScreen::hideEmotionPad()
{
    if (emotionPad_)
        emotionPad_->removeFromSuperview();
    // Dropping the pointer makes the next showEmotionPad() build a new pad; calling this with no
    // pad open is harmless.
    emotionPad_.reset();
}

void JTChatToolbarScreen::showActionPad()
{
    hideEmotionPad();
    if (actionPad_)
        return;
    double height = view()->bounds().height();
    auto self = std::dynamic_pointer_cast<JTChatToolbarScreen>(shared_from_this());
    actionPad_
        = JTChatActionPad::create({ 0, height - kPadHeight, view()->bounds().width(), kPadHeight },
            std::static_pointer_cast<JTChatActionPadDelegate>(self), false, 0);
    view()->addSubview(actionPad_);
}

void JTChatToolbarScreen::hideActionPad()
{
    if (actionPad_)
        actionPad_->removeFromSuperview();
    actionPad_.reset();
}

// Plays the part of sending by keeping the text in sent_. A text that fails the check stays in the
// bar unchanged, so it can be edited further.
void JTChatToolbarScreen::sendText(const std::string& text)
{
    if (JTChatRules::checkText(text) != JTChatRules::TextCheck::Ok || bars_.empty())
        return;
    // Stored before the box is cleared, because `text` may refer to the text view's own string.
    sent_.push_back(JTChatRules::withoutEndMarks(text));
    bars_.back()->inputTextView()->setText("");
    // The text was set from code, so the bar has to be measured again to fall back to one line.
    bars_.back()->refreshToolbarSize();
}

// Emoticon pad --------------------------------------------------------------------------------

void JTChatToolbarScreen::inputEmotion(const std::string& key)
{
    if (bars_.empty())
        return;
    auto& textView = *bars_.back()->inputTextView();
    auto edit = JTChatRules::insertEmoticon(textView.text(), emotionLocation_, key);
    textView.setText(edit.text);
    // Carried over so that several emoticons picked in a row follow one another.
    emotionLocation_ = edit.selectedLocation;
    // The location is one less than the caret, so a location of 5 puts the caret at 6. Adding 1
    // before the cast turns -1 into 0.
    textView.setSelectedRange({ static_cast<std::size_t>(edit.selectedLocation + 1), 0 });
    bars_.back()->refreshToolbarSize();
}

void JTChatToolbarScreen::deleteWithEmotionPad()
{
    if (bars_.empty())
        return;
    auto dic = NSUtil::loadEmotionDic();
    auto& textView = *bars_.back()->inputTextView();
    textView.setText(JTChatRules::deleteFromPad(
        textView.text(), [&dic](std::string_view k) { return !dic[k].isAbsent(); }));
    // Moves the insertion point to the end of what is left. The cast to signed comes first, so an
    // emptied text gives -1, the value for a caret at the start.
    emotionLocation_ = static_cast<std::int64_t>(foundation::utf16Length(textView.text())) - 1;
    bars_.back()->refreshToolbarSize();
}

void JTChatToolbarScreen::sendMessageWithEmotionPad()
{
    // Takes the same path as Return in the bar, so the same check and the same clearing apply.
    if (!bars_.empty())
        sendText(bars_.back()->inputTextView()->text());
}
