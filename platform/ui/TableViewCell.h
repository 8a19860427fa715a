// A table row: a content view with a title, a detail text and an image laid out by style, an
// accessory mark, and a grey highlight while touched or selected.
#pragma once

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <string>

namespace ui {

enum class TableViewCellStyle { Default, Value1, Value2, Subtitle };
enum class TableViewCellAccessory { None, DisclosureIndicator, Checkmark };
enum class TableViewCellSelectionStyle { None, Default };

class TableViewCell : public View {
public:
    explicit TableViewCell(
        TableViewCellStyle style = TableViewCellStyle::Default, std::string reuseIdentifier = {});
    [[nodiscard]] std::string className() const override { return "TableViewCell"; }

    [[nodiscard]] const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    [[nodiscard]] View& contentView() { return *contentView_; }
    [[nodiscard]] std::shared_ptr<View> contentViewPtr() const { return contentView_; }
    [[nodiscard]] Label& textLabel() { return *textLabel_; }
    [[nodiscard]] Label& detailTextLabel() { return *detailTextLabel_; }
    [[nodiscard]] ImageView& imageView() { return *imageView_; }
    TableViewCellAccessory accessoryType = TableViewCellAccessory::None;
    TableViewCellSelectionStyle selectionStyle = TableViewCellSelectionStyle::Default;
    std::shared_ptr<View> accessoryView;
    EdgeInsets separatorInset { 0, 15, 0, 0 };
    // Set by the table: the hairline along the bottom edge (none when unset).
    std::optional<Color> separatorColor;

    [[nodiscard]] bool isSelected() const { return selected_; }
    virtual void setSelected(bool s, bool animated = false);
    [[nodiscard]] bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool h, bool animated = false);
    // Called before the table hands out a reused cell.
    virtual void prepareForReuse();

    void layoutSubviews() override;
    void drawRect(GraphicsContext& g, const Rect& rect) override;

private:
    TableViewCellStyle style_;
    std::string reuseIdentifier_;
    std::shared_ptr<View> contentView_;
    std::shared_ptr<Label> textLabel_;
    std::shared_ptr<Label> detailTextLabel_;
    std::shared_ptr<ImageView> imageView_;
    bool selected_ = false;
    bool highlighted_ = false;
};

}  // namespace ui
