// The keyboard view: key rows for letters or digits, sliding in over 0.25 s. The notifications
// go out before the slide, as the screens expect to animate alongside it.
#include "platform/ui/Keyboard.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Window.h"

namespace ui {

// Reads back the nested dictionary that show() and hide() put under kKeyboardFrameEndKey, so the
// four key names here must match the ones set there.
Rect keyboardFrameEnd(const foundation::Notification& n)
{
    const foundation::Value& f = n.userInfo[kKeyboardFrameEndKey];
    return { f["x"].doubleValue(), f["y"].doubleValue(), f["width"].doubleValue(),
        f["height"].doubleValue() };
}

double keyboardAnimationDuration(const foundation::Notification& n)
{
    return n.userInfo[kKeyboardAnimationDurationKey].doubleValue();
}

KeyboardView::KeyboardView()
{
    setBackgroundColor(Color::rgb(209, 213, 219));
}

// Gives 216 for a 320-point window and 226 from 414 points up. show() derives the end frame from
// it, and buildKeys() divides whatever height the view then has into four rows.
double KeyboardView::heightForWidth(double width)
{
    return width >= 414 ? 226 : 216;
}

void KeyboardView::setKeyboardType(KeyboardType t)
{
    // An unchanged type is skipped only while keys exist; with an empty list the call still asks
    // for a redraw, which builds them.
    if (t == type_ && !keys_.empty())
        return;
    type_ = t;
    keys_.clear();
    setNeedsDisplay();
}

void KeyboardView::setReturnKeyType(ReturnKeyType t)
{
    if (t == returnType_)
        return;
    returnType_ = t;
    // The return key's label is stored in keys_, so the list is dropped here and built again on
    // the next draw.
    keys_.clear();
    setNeedsDisplay();
}

std::string KeyboardView::returnKeyLabel(ReturnKeyType t)
{
    switch (t) {
    case ReturnKeyType::Default:
        return "换行";
    case ReturnKeyType::Go:
        return "前往";
    case ReturnKeyType::Next:
        return "下一项";
    case ReturnKeyType::Done:
        return "完成";
    case ReturnKeyType::Send:
        return "发送";
    case ReturnKeyType::Search:
        return "搜索";
    case ReturnKeyType::Join:
        return "加入";
    }
    // A value that no case names gets the same label as Default.
    return "换行";
}

std::vector<std::string> KeyboardView::keyLabels()
{
    if (keys_.empty())
        buildKeys();
    std::vector<std::string> labels;
    for (const auto& k : keys_)
        labels.push_back(k.label);
    return labels;
}

// Lays the keys out from the current bounds, so keys_ must be cleared whenever the size, the type
// or the return key changes. It runs lazily from drawRect() and keyLabels().
void KeyboardView::buildKeys()
{
    keys_.clear();
    double w = bounds().width(), h = bounds().height();
    bool digits = type_ == KeyboardType::NumberPad || type_ == KeyboardType::PhonePad
        || type_ == KeyboardType::DecimalPad;
    if (digits) {
        const char* labels[] = { "1", "2", "3", "4", "5", "6", "7", "8", "9", "", "0", "⌫" };
        // At 320 by 216 a key is (320 - 8) / 3 = 104 wide and a row is (216 - 10) / 4 = 51.5 high.
        // The "5" (i = 4, column 1, row 1) then lies at x = 108, y = 57.5.
        double kw = (w - 8) / 3, kh = (h - 10) / 4;
        for (int i = 0; i < 12; ++i) {
            const char* label = labels[i];
            if (!*label) {
                // The empty tenth cell becomes the decimal point on a decimal pad and stays a gap
                // on the others. Positions come from i, not from the number of keys added, so "0"
                // keeps the middle column either way.
                if (type_ != KeyboardType::DecimalPad)
                    continue;
                label = ".";
            }
            std::string l(label);
            keys_.push_back({ { 2 + (i % 3) * (kw + 2), 4 + (i / 3) * (kh + 2), kw, kh - 2 }, l,
                l == "⌫" ? "\b" : l });
        }
        return;
    }
    const char* rows[] = { "qwertyuiop", "asdfghjkl", "zxcvbnm" };
    double kw = w / 10, kh = (h - 12) / 4;
    for (int r = 0; r < 3; ++r) {
        std::string row = rows[r];
        // Centres the shorter rows: at width 320 a key takes 32, so nine letters start at (320 -
        // 288) / 2 = 16 and seven at 48.
        double x0 = (w - row.size() * kw) / 2;
        for (std::size_t i = 0; i < row.size(); ++i) {
            std::string k(1, row[i]);
            keys_.push_back({ { x0 + i * kw + 3, 6 + r * (kh + 1), kw - 6, kh - 6 }, k, k });
        }
    }
    double y = 6 + 3 * (kh + 1);
    // Backspace is added before the bottom row to keep the top-to-bottom order that keyLabels()
    // reports. At width 320 it starts at 275, just right of the third row's end at 272.
    keys_.push_back({ { w - 1.5 * kw + 3, 6 + 2 * (kh + 1), 1.5 * kw - 6, kh - 6 }, "⌫", "\b" });
    keys_.push_back({ { 2.5 * kw, y, 5 * kw, kh - 6 }, "空格", " " });
    keys_.push_back(
        { { w - 2.5 * kw + 3, y, 2.5 * kw - 6, kh - 6 }, returnKeyLabel(returnType_), "\n" });
}

void KeyboardView::show(View& window)
{
    double h = heightForWidth(window.bounds().width());
    Rect end { 0, window.bounds().height() - h, window.bounds().width(), h };
    bool wasShown = shown_;
    shown_ = true;
    // The window's width may differ from the last showing, so the keys are laid out again for the
    // new bounds.
    keys_.clear();
    foundation::Dictionary frame;
    frame.set("x", end.x());
    frame.set("y", end.y());
    frame.set("width", end.width());
    frame.set("height", end.height());
    foundation::Dictionary info;
    info.set(kKeyboardFrameEndKey, frame);
    info.set(kKeyboardAnimationDurationKey, kKeyboardAnimationDuration);
    // A keyboard coming up starts just below the window; one already shown slides from where it
    // stands. In a 320 by 568 window the start is y = 568 and the end y = 352.
    if (!wasShown)
        setFrame({ 0, window.bounds().height(), end.width(), h });
    window.addSubview(shared_from_this());
    foundation::NotificationCenter::defaultCenter().post(kKeyboardWillShowNotification, {}, info);
    View::animate(
        kKeyboardAnimationDuration, [&] { setFrame(end); },
        [info](bool) {
            foundation::NotificationCenter::defaultCenter().post(
                kKeyboardDidShowNotification, {}, info);
        });
}

void KeyboardView::hide(View& window)
{
    if (!shown_)
        return;
    // Cleared before the slide, so a second hide() does nothing and the completion below can tell
    // whether show() was called meanwhile.
    shown_ = false;
    Rect end { 0, window.bounds().height(), window.bounds().width(), bounds().height() };
    foundation::Dictionary frame;
    frame.set("x", end.x());
    frame.set("y", end.y());
    frame.set("width", end.width());
    frame.set("height", end.height());
    foundation::Dictionary info;
    info.set(kKeyboardFrameEndKey, frame);
    info.set(kKeyboardAnimationDurationKey, kKeyboardAnimationDuration);
    foundation::NotificationCenter::defaultCenter().post(kKeyboardWillHideNotification, {}, info);
    std::weak_ptr<View> weak = weak_from_this();
    View::animate(
        kKeyboardAnimationDuration, [&] { setFrame(end); },
        [weak, info](bool) {
            auto self = std::static_pointer_cast<KeyboardView>(weak.lock());
            // The view stays in the window until the slide is over. If show() ran during it,
            // shown_ is true again and the view must not be removed.
            if (self && !self->shown_)
                self->removeFromSuperview();
            foundation::NotificationCenter::defaultCenter().post(
                kKeyboardDidHideNotification, {}, info);
        });
}

void KeyboardView::drawRect(GraphicsContext& g, const Rect&)
{
    if (keys_.empty())
        buildKeys();
    Font font = Font::system(type_ == KeyboardType::Default ? 18 : 22);
    for (const auto& k : keys_) {
        bool special = k.text == "\b" || k.text == "\n";
        g.fillRoundedRect(k.frame.offsetBy(0, 1), 5, Color::rgb(136, 138, 142));
        g.fillRoundedRect(k.frame, 5, special ? Color::rgb(171, 177, 186) : Color::white());
        // size() counts bytes: in UTF-8 a letter takes one and "⌫" three, so they keep the large
        // font, while "空格" takes six and gets the smaller one.
        Font f = k.label.size() > 3 ? Font::system(14) : font;
        double lh = f.lineHeight();
        g.drawText(k.label, { k.frame.x(), k.frame.midY() - lh / 2, k.frame.width(), lh }, f,
            Color::black(), TextAlignment::Center,
            { { kUnlimited, kUnlimited }, 1, LineBreakMode::Clip });
    }
}

void KeyboardView::touchesEnded(const Touches& t)
{
    if (t.empty() || keys_.empty())
        return;
    Point p = t.front()->locationIn(this);
    Window* w = window();
    if (!w)
        return;
    for (const auto& k : keys_) {
        // Letter keys are drawn 6 narrower than their column, so growing each frame by 3 closes
        // the gaps between neighbours. On the digit pad the grown frames overlap, and the earlier
        // key in the list wins.
        if (!k.frame.insetBy(-3, -3).contains(p))
            continue;
        if (k.text == "\b")
            w->pressBackspace();
        else if (k.text == "\n")
            w->pressReturnKey();
        else
            w->typeText(k.text);
        return;
    }
}

}  // namespace ui
