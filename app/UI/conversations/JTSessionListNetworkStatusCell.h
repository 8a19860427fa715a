// The conversation list's network row: one centred grey line on a pale blue band, shown while
// the network is lost. The label hides itself while its text is empty. Main thread only.
#pragma once

#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

#include <memory>
#include <optional>
#include <string>

class JTSessionListNetworkStatusCell : public ui::TableViewCell {
public:
    static constexpr double kRowHeight = 30;
    // The design sizes of the label, scaled by layoutScaleFactor.
    static constexpr float kLabelWidth = 300;
    static constexpr float kLabelY = 11;
    static constexpr float kLabelHeight = 12;
    static constexpr float kFontSize = 12;

    // `labelFrame` places the label inside the row.
    JTSessionListNetworkStatusCell(ui::TableViewCellStyle style, std::string reuseIdentifier,
        const ui::Rect& labelFrame, const std::string& labelContent);
    [[nodiscard]] std::string className() const override
    {
        return "JTSessionListNetworkStatusCell";
    }

    // A dequeued row: the text when one is given, otherwise the text it had.
    void reuseCellWithIdentifier(
        const std::string& reuseIdentifier, const std::optional<std::string>& labelContent);

    // The label's frame for a screen `screenWidth` points wide, by the layout rule: 300 wide,
    // centred, its text line centred 17 points down (each by the rule).
    [[nodiscard]] static ui::Rect labelFrameForWidth(double screenWidth);

    [[nodiscard]] const std::shared_ptr<ui::Label>& label() const { return label_; }

private:
    void setLabelContent(const std::string& text);

    std::shared_ptr<ui::Label> label_;
};
