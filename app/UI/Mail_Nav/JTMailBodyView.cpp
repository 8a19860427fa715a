#include "app/UI/Mail_Nav/JTMailBodyView.h"

#include "platform/foundation/TextUnits.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Text.h"

#include <algorithm>
#include <utility>

JTMailBodyView::JTMailBodyView(const ui::Rect& frame)
    : ui::View(frame)
{
}

void JTMailBodyView::setDocument(mailcompose::MailBodyDocument document)
{
    document_ = std::move(document);
    caret_ = 0;
    setNeedsDisplay();
}

void JTMailBodyView::setCaret(std::size_t index)
{
    caret_ = std::min(index, document_.length());
    setNeedsDisplay();
}

ui::TextLayoutOptions JTMailBodyView::options() const
{
    ui::TextLayoutOptions o;
    o.maxSize = { bounds().width(), ui::kUnlimited };
    return o;
}

double JTMailBodyView::heightThatFits(double width) const
{
    ui::TextLayoutOptions o;
    o.maxSize = { width, ui::kUnlimited };
    double h = ui::TextMeasurer::shared().measure(document_.attributedString(font), font, o).height;
    return std::max(h, ui::TextMeasurer::shared().lineHeight(font));
}

void JTMailBodyView::insertText(const std::string& text)
{
    document_.replace({ caret_, 0 }, text);
    caret_ += foundation::utf16Length(text);
    setNeedsDisplay();
}

void JTMailBodyView::deleteBackward()
{
    if (caret_ == 0)
        return;
    // One code point back: two units for a character outside the basic plane.
    const std::string all = document_.text();
    std::size_t end = foundation::utf8OffsetOfUtf16Index(all, caret_);
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(all[start]) & 0xC0) == 0x80)
        --start;
    std::size_t units = foundation::utf16Length(std::string_view(all).substr(start, end - start));
    document_.replace({ caret_ - units, units }, "");
    caret_ -= units;
    setNeedsDisplay();
}

void JTMailBodyView::didBecomeFirstResponder()
{
    editing_ = true;
    setNeedsDisplay();
    if (onBeginEditing)
        onBeginEditing();
}

void JTMailBodyView::didResignFirstResponder()
{
    editing_ = false;
    setNeedsDisplay();
    if (onEndEditing)
        onEndEditing();
}

std::optional<ui::Rect> JTMailBodyView::textInputRect() const
{
    return ui::TextMeasurer::shared().caretRect(
        document_.attributedString(font), font, options(), caret_);
}

void JTMailBodyView::touchesEnded(const ui::Touches& t)
{
    if (t.empty())
        return;
    ui::Point p = t.front()->locationIn(this);
    caret_ = ui::TextMeasurer::shared().caretIndexAt(
        document_.attributedString(font), font, options(), p);
    if (!editing_)
        becomeFirstResponder();
    setNeedsDisplay();
}

void JTMailBodyView::drawRect(ui::GraphicsContext& g, const ui::Rect& /*rect*/)
{
    ui::AttributedString shown = document_.attributedString(font);
    g.drawText(shown, bounds(), font, textColor, ui::TextAlignment::Left, options());
    if (editing_) {
        ui::Rect c = ui::TextMeasurer::shared().caretRect(shown, font, options(), caret_);
        g.fillRect({ c.x(), c.y(), 2, c.height() }, ui::Color::rgb(59, 160, 237));
    }
}
