// The composer's body as styled runs: the mail's HTML read by mail::HtmlText, edited in place
// (typed text takes the style of the text before it), drawn as ui::AttributedString and written
// back to HTML for the builder. Ranges are UTF-16 units, as the text views count them.
#pragma once

#include "platform/foundation/TextUnits.h"
#include "platform/mail/HtmlText.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Text.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mailcompose {

struct BodyRun {
    std::string text;  // UTF-8, "\n" for a line break
    mail::TextStyle style;
    std::optional<std::uint32_t> background;  // 0xRRGGBB; shown only, not written to HTML

    bool operator==(const BodyRun&) const = default;
};

class MailBodyDocument {
public:
    MailBodyDocument() = default;
    explicit MailBodyDocument(std::vector<BodyRun> runs);
    [[nodiscard]] static MailBodyDocument fromHtml(std::string_view html);

    [[nodiscard]] const std::vector<BodyRun>& runs() const { return runs_; }
    [[nodiscard]] std::string text() const;
    [[nodiscard]] std::size_t length() const;

    // Replaces the UTF-16 range (clamped to the text) with `text`. Inserted text takes the
    // style of the character before the range's start (the first run's at the start).
    void replace(foundation::TextRange range, std::string_view text);
    // `other` after this document's text.
    void append(const MailBodyDocument& other);

    // For drawing: sizes in points as given, colours, underline, links in the link colour.
    [[nodiscard]] ui::AttributedString attributedString(const ui::Font& baseFont) const;
    // A UTF-8 HTML document of the runs (see mail::runsToHtml).
    [[nodiscard]] std::string html() const;

private:
    void merge();
    std::vector<BodyRun> runs_;
};

}  // namespace mailcompose
