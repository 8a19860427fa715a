// Text and control helpers. plainContent walks the attachment runs in text order; it skips the
// character after a picture only when that is the editor's line break, so text typed right
// after a picture is never lost.
#include "app/Categories/ui/TextControlEX.h"

#include "app/Categories/ui/TextMeasure.h"

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <sstream>

namespace textcontrol {

// Tests a touch against the button's rectangle, first widening a narrow one evenly on both sides
// so that its centre stays put.
bool buttonTouchAreaContains(const ui::Rect& b, ui::Point p)
{
    ui::Rect area = b;
    if (b.width() < 44) {
        double dx = 44 - b.width();
        double dy = 44 - b.height();
        // Each side grows by half of what is short of 44, and a side already long enough is left
        // alone. Bounds of (0, 0, 30, 20) give dx 14 and dy 24, so the area is (-7, -12, 44, 44);
        // with a height of 60, dy is negative and the height stays 60.
        area = { b.x() - (dx > 0 ? dx / 2 : 0), b.y() - (dy > 0 ? dy / 2 : 0),
            b.width() + (dx > 0 ? dx : 0), b.height() + (dy > 0 ? dy : 0) };
    }
    return area.contains(p);
}

void installButtonTouchArea()
{
    // The rule is set on the class, not on one button, so a single call at start-up is enough. It
    // passes the bounds, so the point has to be in the button's own coordinates.
    ui::Button::setTouchAreaRule(
        [](const ui::Button& b, ui::Point p) { return buttonTouchAreaContains(b.bounds(), p); });
}

std::shared_ptr<ui::Button> buttonWithFrame(
    const ui::Rect& frame, const std::string& title, double fontSize)
{
    auto b = std::make_shared<ui::Button>(frame);
    b->setTitle(title);
    b->setTitleColor(ui::Color::black());
    b->titleLabel().setFont(ui::Font::system(fontSize));
    return b;
}

std::shared_ptr<ui::Label> labelWithFont(const ui::Font& font, const ui::Color& color)
{
    auto l = std::make_shared<ui::Label>();
    l->setTextColor(color);
    l->setFont(font);
    return l;
}

std::shared_ptr<ui::TextField> textFieldWithFont(const ui::Font& font, const ui::Color& color)
{
    auto f = std::make_shared<ui::TextField>();
    f->textColor = color;
    f->font = font;
    return f;
}

void addAttributedStringWithLineSpacing(ui::Label& label, ui::AttributedString text, double spacing)
{
    // Spacing goes in before the label takes the text, and sizeToFit comes last so that it
    // measures the spaced lines. `text` is a copy, so the caller's string keeps its own spacing.
    text.setLineSpacing(spacing);
    label.setAttributedText(std::move(text));
    label.sizeToFit();
}

// Fits the width to the text and keeps origin and height, so the label grows or shrinks at its
// right edge.
void autoResizeWidth(ui::Label& label)
{
    ui::Rect f = label.frame();
    double w = textmeasure::textSize(label.text(), label.font()).width;
    label.setFrame({ f.x(), f.y(), w, f.height() });
}

void autoResizeHeight(ui::Label& label)
{
    ui::Rect f = label.frame();
    // Measured at the label's present width, in a box 500 high.
    double h = textmeasure::sizeWithFontSize(label.text(), label.font(), { f.width(), 500 }).height;
    label.setFrame({ f.x(), f.y(), f.width(), h });
}

void autoResize(ui::Label& label)
{
    // Width first: the height is measured at the width the label has by then, and the other order
    // would use the old one.
    autoResizeWidth(label);
    autoResizeHeight(label);
}

namespace {

// Remembers whether a face is installed. Unknown lasts until the first request, which settles it
// for every size.
enum class FontState { Unknown, Available, Missing };

struct AppFont {
    const char* name;
    bool bold;
    FontState state = FontState::Unknown;
};

// Guards the state of both fonts below; applicationFont and the reset take it.
std::mutex fontMutex;
AppFont regularFont { "FZLTHJW--GB1-0", false };
AppFont boldFont { "FZLTCHJW--GB1-0", true };

ui::Font applicationFont(AppFont& f, double size)
{
    // Used when the face is missing; keeps the weight, so bold text stays bold in the system font.
    auto fallback = [&] { return f.bold ? ui::Font::boldSystem(size) : ui::Font::system(size); };
    std::lock_guard lock(fontMutex);
    if (f.state == FontState::Missing)
        return fallback();
    // The lookup is needed even for a known face, because each size is its own font. Available
    // only spares the family check, while Missing spares the lookup too.
    ui::Font font = ui::Font::named(f.name, size);
    if (f.state == FontState::Available)
        return font;
    // Installed only when fontconfig hands back the face itself, not a stand-in.
    if (font.family() == f.name) {
        f.state = FontState::Available;
        return font;
    }
    f.state = FontState::Missing;
    return fallback();
}

}  // namespace

ui::Font applicationFontOfSize(double size)
{
    return applicationFont(regularFont, size);
}
ui::Font boldApplicationFontOfSize(double size)
{
    return applicationFont(boldFont, size);
}

void resetApplicationFontState()
{
    // Both go back to Unknown, so the next request for each looks its face up again.
    std::lock_guard lock(fontMutex);
    regularFont.state = boldFont.state = FontState::Unknown;
}

double rowHeight(const ui::Font& font)
{
    return font.lineHeight();
}

ui::Size sizeWithText(const ui::Font& font, const std::string& text, double maxWidth)
{
    // The height is practically unlimited, so only maxWidth makes the text wrap.
    return textmeasure::sizeWithFontSize(text, font, { maxWidth, 2147483647.0 });
}

std::string wrapperHead(const std::optional<std::string>& body)
{
    // The body is inserted as it is, so it may contain markup; no body gives an empty page with
    // the same viewport tag.
    return "<!doctype html>\n<html>\n<head>\n<meta content=\"width=device-width\" "
           "id=\"viewport\" name=\"viewport\"/>\n</head>\n<body>\n"
        + body.value_or("") + "\n</body>\n</html>";
}

// Builds JavaScript that sets the page's viewport. It walks the direct children of the head,
// rewrites the first meta tag named viewport, and appends a new one if there is none. For a width
// of "320" the content is "width=320, user-scalable=no".
std::string viewportScript(const std::string& width)
{
    std::string content = "width=" + width + ", user-scalable=no";
    return "var result = '';var viewport = null;var content = null;var document_head = "
           "document.getElementsByTagName( 'head' )[0];var child = document_head.firstChild;"
           "while ( child ){ if ( null == viewport && child.nodeType == 1 && child.nodeName == "
           "'META' && child.getAttribute( 'name' ) == 'viewport' )   {     viewport = child;     "
           "viewport.setAttribute( 'content' , '"
        + content
        + "' );     result = 'fixed meta "
          "tag'; } child = child.nextSibling;}if (null == viewport){ var meta = "
          "document.createElement( 'meta' ); meta.setAttribute( 'name' , 'viewport' ); "
          "meta.setAttribute( 'content' , '"
        + content
        + "' ); "
          "document_head.appendChild( meta );}";
}

// Splits the content at commas and reads the number after "initial-scale=".
// "width=320,initial-scale=0.5" gives 0.5; without that entry the answer is 1, and with several
// the last one wins.
float viewportScaleFromContent(const std::optional<std::string>& content)
{
    if (!content || content->empty())
        return 1.0f;
    float scale = 1.0f;
    std::stringstream pieces(*content);
    std::string piece;
    while (std::getline(pieces, piece, ',')) {
        auto eq = piece.find('=');
        if (eq == std::string::npos || piece.substr(0, eq) != "initial-scale")
            continue;
        std::string value = piece.substr(eq + 1);
        // Cuts the value at a second equals sign, so "initial-scale=2=3" is read as 2.
        if (auto next = value.find('='); next != std::string::npos)
            value = value.substr(0, next);
        scale = std::strtof(value.c_str(), nullptr);  // like floatValue: 0 for no number
    }
    return scale;
}

void showAlertViewWithHandler(
    const std::shared_ptr<ui::AlertView>& alert, std::function<void(ui::AlertView&, long)> handler)
{
    if (!alert)
        return;
    // The alert owns its handler, so a strong pointer captured here would form a cycle and the
    // alert would never be freed.
    std::weak_ptr<ui::AlertView> weak = alert;
    // Set before show(), so no button press can arrive without it. A null handler is allowed: the
    // press is then ignored.
    alert->handler = [weak, handler](long index) {
        if (auto a = weak.lock(); a && handler)
            handler(*a, index);
    };
    alert->show();
}

namespace {

foundation::Value item(const char* type, foundation::Value content)
{
    foundation::Dictionary d;
    d.set("type", type);
    d.set("content", std::move(content));
    return d;
}

bool validRange(const ui::AttributedString& text, foundation::TextRange r)
{
    if (r.location == static_cast<std::size_t>(-1))
        return false;
    // Subtracts instead of adding, so a huge length cannot wrap around and pass. In a text of 10,
    // location 4 allows lengths up to 6, and location 10 allows only 0.
    return r.location <= text.length() && r.length <= text.length() - r.location;
}

}  // namespace

foundation::Array plainContent(const ui::AttributedString& text)
{
    const std::string& s = text.string();
    std::size_t length = text.length();
    foundation::Array items;
    // The first character not yet put into an item. For "ab", a picture, a line break and "cd",
    // the run is at 2 with length 1: "ab" and the picture go out, start becomes 3, then 4 past the
    // break, and "cd" follows at the end.
    std::size_t start = 0;
    for (const auto& run : text.attachmentRuns()) {
        // Other kinds of attachment make no item; their characters stay within the surrounding
        // text item.
        auto image = std::dynamic_pointer_cast<ImageTextAttachment>(run.attachment);
        if (!image)
            continue;
        std::size_t i = run.range.location, n = run.range.length;
        if (i < start)
            continue;  // overlapping runs: the first one already took these characters
        // Added even when empty, so each image item has a text item right before it, also at the
        // start of the text or between two adjacent pictures.
        items.push_back(item("text", foundation::substringWithRange(s, { start, i - start })));
        // A picture without a tag is still an image item; its content is empty.
        foundation::Value tag = image->imageParam["tag"];
        items.push_back(item("image", tag.isAbsent() ? foundation::Value("") : tag));
        start = i + n;
        // The length check keeps a picture at the very end from reading past the text. Only one
        // break is dropped; a second one belongs to the next text item.
        if (start < length && foundation::characterAtIndex(s, start) == u'\n')
            ++start;  // the editor's line break after a picture
    }
    if (start < length)
        items.push_back(item("text", foundation::substringFromIndex(s, start)));
    return items;
}

bool hasImageAtLocation(const ui::AttributedString& text, long index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= text.length())
        return false;
    // Only the start of a run counts, and any attachment will do, not just an ImageTextAttachment.
    for (const auto& run : text.attachmentRuns())
        if (run.range.location == static_cast<std::size_t>(index))
            return true;
    return false;
}

std::size_t firstImageInRange(const ui::AttributedString& text, foundation::TextRange range)
{
    if (!validRange(text, range))
        return kNotFound;
    // A run belongs to the range if it starts inside it, even if it ends beyond; an empty range
    // therefore matches nothing. Runs come in text order, so the first hit is the lowest location.
    for (const auto& run : text.attachmentRuns())
        if (run.range.location >= range.location && run.range.location < range.end())
            return run.range.location;
    return kNotFound;
}

std::optional<std::vector<std::shared_ptr<ImageTextAttachment>>> imagesInRange(
    const ui::AttributedString& text, foundation::TextRange range)
{
    // An invalid range gives nullopt, while a valid one without pictures gives an empty vector, so
    // callers can tell the two apart.
    if (!validRange(text, range))
        return std::nullopt;
    std::vector<std::shared_ptr<ImageTextAttachment>> out;
    for (const auto& run : text.attachmentRuns())
        if (run.range.location >= range.location && run.range.location < range.end())
            if (auto image = std::dynamic_pointer_cast<ImageTextAttachment>(run.attachment))
                out.push_back(image);
    return out;
}

}  // namespace textcontrol
