// The description document. Pictures are kept by their index in the UTF-16 text; every edit
// moves the ones behind it.
#include "app/UI/tasks/internal/TaskDetailRichText.h"

#include "app/Categories/ui/TextControlEX.h"
#include "app/UI/tasks/logic/JTTaskLogic.h"

#include "platform/ui/Image.h"

#include <algorithm>

namespace {

// Shared by attributed() and contentHeight(), so that the measured height matches the text as laid
// out.
constexpr double kLineSpacing = 10;

}  // namespace

// Callers probe neighbours such as p - 2 without a bounds check, so an index outside the text
// simply answers false.
bool RichTextDocument::isPicture(long index) const
{
    return index >= 0 && pictures_.contains(static_cast<std::size_t>(index));
}

// The location is clamped first and the length against what is left, so the sum cannot overflow:
// in 5 units, {4, 10} becomes {4, 1}.
void RichTextDocument::setSelectedRange(foundation::TextRange range)
{
    const std::size_t n = text_.size();
    range.location = std::min(range.location, n);
    range.length = std::min(range.length, n - range.location);
    selected_ = range;
}

std::vector<RichTextDocument::AttachmentPtr> RichTextDocument::setContent(
    const foundation::Array& content, std::weak_ptr<ImageAttachementDelegate> delegate)
{
    text_.clear();
    pictures_.clear();
    std::vector<AttachmentPtr> made;
    bool previousWasPicture = false;
    for (const auto& item : content) {
        if (item.isString()) {
            text_ += foundation::utf8ToUtf16(item.string());
            previousWasPicture = false;
            continue;
        }
        if (!item.isDictionary())
            continue;
        // A break is added only where none stands. "Hi" and a picture give "Hi", a break at 2, the
        // picture at 3 and a break at 4. A picture that opens the document gets index 1, behind
        // its own break.
        if (!previousWasPicture && (text_.empty() || text_.back() != u'\n'))
            text_ += u'\n';
        auto attachment = std::make_shared<ImageTextAttachment>();
        attachment->delegate = delegate;
        attachment->imageParam = item.dictionary();
        pictures_[text_.size()] = attachment;
        text_ += kPictureUnit;
        text_ += u'\n';
        made.push_back(std::move(attachment));
        previousWasPicture = true;
    }
    selected_ = { text_.size(), 0 };
    return made;
}

ui::AttributedString RichTextDocument::attributed(
    const ui::Font& font, const ui::Color& color) const
{
    ui::AttributedString out(plainText(), font, color);
    // Each picture covers exactly its one placeholder unit, so the map's keys serve as attachment
    // ranges unchanged.
    for (const auto& [at, attachment] : pictures_)
        out.addAttachment(attachment, { at, 1 });
    out.setLineSpacing(kLineSpacing);
    return out;
}

foundation::Array RichTextDocument::content() const
{
    return textcontrol::plainContent(attributed(ui::Font::system(15), ui::Color::black()));
}

// Editing ----------------------------------------------------------------------------------------

RichTextDocument::AttachmentPtr RichTextDocument::insertImage(std::shared_ptr<ui::Image> image,
    foundation::Dictionary param, std::weak_ptr<ImageAttachementDelegate> delegate)
{
    if (!image)
        return nullptr;
    // Signed, because the probes below look one or two units before the cursor and may go
    // negative.
    const long p = static_cast<long>(std::min(selected_.location, text_.size()));
    const long n = static_cast<long>(text_.size());
    auto unit = [&](long i) -> char16_t { return i >= 0 && i < n ? text_[i] : u'\0'; };

    // Each picture ends up with its own two breaks, not one shared with a neighbour. Directly
    // behind a picture two are needed: one closes that picture's line, the other opens the new
    // one. Behind a picture's break, at the start, or after ordinary text, one is enough.
    std::u16string before;
    if (isPicture(p - 1))
        before = u"\n\n";
    else if (isPicture(p - 2) || p == 0 || unit(p - 1) != u'\n')
        before = u"\n";
    // The mirror case: two breaks directly before a picture, one before a picture's leading break,
    // at the end, or before ordinary text. In "AB" with the cursor at 1, both sides get one,
    // giving "A", break, picture at 2, break, "B", with the cursor at 4.
    std::u16string after;
    if (isPicture(p))
        after = u"\n\n";
    else if (isPicture(p + 1) || p >= n || unit(p) != u'\n')
        after = u"\n";

    auto attachment = std::make_shared<ImageTextAttachment>();
    attachment->delegate = std::move(delegate);
    attachment->imageParam = std::move(param);
    attachment->image = std::move(image);
    attachment->refreshBounds();

    const std::u16string inserted = before + kPictureUnit + after;
    // The map is rebuilt because its keys are the positions; pictures at or behind the cursor move
    // by the whole insertion, breaks included.
    std::map<std::size_t, AttachmentPtr> moved;
    for (auto& [at, a] : pictures_)
        moved[at >= static_cast<std::size_t>(p) ? at + inserted.size() : at] = a;
    moved[static_cast<std::size_t>(p) + before.size()] = attachment;
    pictures_ = std::move(moved);
    text_.insert(static_cast<std::size_t>(p), inserted);

    // After the breaks that follow the picture: the one standing there already when none was
    // added.
    std::size_t cursor = static_cast<std::size_t>(p) + inserted.size();
    if (after.empty())
        cursor += 1;
    // Selected text is not replaced by the picture; the selection keeps its length, clamped, and
    // starts at the new cursor.
    const std::size_t length = selected_.length;
    setSelectedRange({ cursor, length });
    return attachment;
}

std::optional<foundation::TextRange> RichTextDocument::adjustedRange(
    foundation::TextRange range, const std::string& replacement) const
{
    const long a = static_cast<long>(range.location);
    const long b = static_cast<long>(range.length);
    const long n = static_cast<long>(text_.size());
    if (a == 0 && b == 1 && isPicture(1))
        return std::nullopt;  // the line break before a leading picture stays

    long start = a;
    long length = b;
    if (b == 1) {
        // The unit is a picture's leading break when e is 1. That break must stay, so the edit
        // moves one unit back: in "A", break, picture at 2, break, "B", the range {1, 1} becomes
        // {0, 1} and takes the "A".
        const long e = isPicture(a + 1) ? 1 : 0;
        if (isPicture(a - e - 1) || isPicture(a - e)) {
            // Touching a picture or the break behind it takes the picture with both breaks. In the
            // same text {2, 1} and {3, 1} both become {1, 3}, which leaves "AB".
            const long picture = isPicture(a - e - 1) ? a - e - 1 : a - e;
            start = picture - 1;
            length = 3;
        } else {
            start = a - e;
            length = 1;
        }
    } else {
        const long end = a + b;
        // This branch also serves plain insertion, where the length is 0. With a picture at 2,
        // typing at 2 goes to 1, before the leading break, and typing at 3 goes to 4, behind the
        // trailing one. A deletion starts at the leading break instead, so that it goes with the
        // picture.
        if (isPicture(a - 1) || isPicture(a)) {
            const long picture = isPicture(a - 1) ? a - 1 : a;
            if (replacement.empty())
                start = picture - 1;
            else
                start = picture == a ? a - 1 : picture + 2;
        }
        // The end stays where it was while the start moved, hence the floor at 0 when the start
        // passed it. A range ending just behind a picture grows by one to take the trailing break;
        // one ending just before a picture shrinks by one to leave the leading break.
        length = std::max(0L, end - start);
        const long newEnd = start + length;
        if (isPicture(newEnd - 1))
            length += 1;
        else if (isPicture(newEnd) && length > 0)
            length -= 1;
    }
    start = std::clamp(start, 0L, n);
    length = std::clamp(length, 0L, n - start);
    return foundation::TextRange { static_cast<std::size_t>(start),
        static_cast<std::size_t>(length) };
}

void RichTextDocument::replace(foundation::TextRange range, const std::string& replacement)
{
    const std::size_t n = text_.size();
    const std::size_t start = std::min(range.location, n);
    const std::size_t length = std::min(range.length, n - start);
    const std::u16string inserted = foundation::utf8ToUtf16(replacement);
    // Pictures inside the range are in neither branch and so drop out. Those behind it shift by
    // the difference: replacing {2, 3} with one unit moves a picture from 7 to 5. Subtracting
    // first cannot underflow, since the position is at least start plus length.
    std::map<std::size_t, AttachmentPtr> moved;
    for (auto& [at, a] : pictures_) {
        if (at < start)
            moved[at] = a;
        else if (at >= start + length)
            moved[at - length + inserted.size()] = a;
    }
    pictures_ = std::move(moved);
    text_.replace(start, length, inserted);
    // A typed U+FFFC is text, not a picture: only the map says where pictures are.
    selected_ = { start + inserted.size(), 0 };
}

bool RichTextDocument::change(foundation::TextRange range, const std::string& replacement)
{
    auto adjusted = adjustedRange(range, replacement);
    if (!adjusted)
        return false;
    // Only the adjusted range may be applied; the raw one could strip a picture of its breaks. A
    // refusal returns earlier and leaves text and selection untouched.
    replace(*adjusted, replacement);
    return true;
}

bool RichTextDocument::deleteBackward()
{
    if (selected_.length > 0)
        return change(selected_, "");
    if (selected_.location == 0)
        return false;
    // One composed character before the cursor (a surrogate pair or an emoji sequence).
    const std::string utf8 = plainText();
    // Longer sequences are removed whole, so half a surrogate pair never remains: behind "A" and
    // one pair the cursor is at 3 and the range is {1, 2}. A single unit takes the one-unit rules
    // of adjustedRange().
    auto range = foundation::rangeOfComposedCharacterSequenceAtIndex(utf8, selected_.location - 1);
    if (range.length != 1)
        return change(range, "");
    return change({ selected_.location - 1, 1 }, "");
}

// Measuring --------------------------------------------------------------------------------------

ui::Size RichTextDocument::sizeOfTag(const std::string& tag)
{
    const auto size = JTTaskLogic::pictureSizeOf(tag);
    return { size.width, size.height };
}

// Only the placeholder units are taken out of the measured text; the breaks around each picture
// stay and count as lines. No picture has to be loaded for this.
double RichTextDocument::contentHeight(double width, const ui::Font& font, double bottomInset) const
{
    std::u16string remaining;
    double pictures = 0;
    for (std::size_t i = 0; i < text_.size(); ++i) {
        auto it = pictures_.find(i);
        if (it == pictures_.end()) {
            remaining += text_[i];
            continue;
        }
        const ui::Size size = sizeOfTag(it->second->imageParam.get("tag").string());
        // Pictures are only scaled down: 600 wide and 300 high counts 150 at width 300, but its
        // full 300 at width 800.
        if (size.width > 0 && size.height > 0)
            pictures += size.height * std::min(1.0, width / size.width);
    }
    ui::AttributedString text(foundation::utf16ToUtf8(remaining), font);
    text.setLineSpacing(kLineSpacing);
    ui::TextLayoutOptions options;
    options.maxSize = { std::max(width, 1.0), ui::kUnlimited };
    const double textHeight
        = remaining.empty() ? 0 : ui::TextMeasurer::shared().measure(text, font, options).height;
    return textHeight + pictures + bottomInset;
}
