// A table row: a content view with a title, a detail text and an image laid out by style, an
// accessory mark, and a grey highlight while touched or selected.
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ui {

enum class TableViewCellStyle { Default, Value1, Value2, Subtitle };
enum class TableViewCellAccessory {
    None,
    DisclosureIndicator,
    DetailDisclosureButton,
    Checkmark,
    DetailButton
};
enum class TableViewCellSelectionStyle { None, Default };

class TableViewCell : public View {
public:
    explicit TableViewCell(
        TableViewCellStyle style = TableViewCellStyle::Default, std::string reuseIdentifier = {});
    [[nodiscard]] std::string className() const override { return "TableViewCell"; }

    [[nodiscard]] const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    [[nodiscard]] View& contentView() { return *contentView_; }
    [[nodiscard]] std::shared_ptr<View> contentViewPtr() const { return contentView_; }
    // The style's title, detail and image, made on first use: most cells are custom and never
    // ask for them. Made, they lie under the content view's own subviews in this order.
    [[nodiscard]] Label& textLabel();
    [[nodiscard]] Label& detailTextLabel();
    [[nodiscard]] ImageView& imageView();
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
    // Called before the table hands out a reused cell; closes swiped buttons.
    virtual void prepareForReuse();

    // Swiped buttons ----
    // Slides the content left to uncover one button per (title, colour), the first at the
    // right edge; `pressed` gets the index of the tapped one.
    void openSwipeButtons(std::vector<std::pair<std::string, Color>> buttons,
        std::function<void(std::size_t)> pressed);
    void closeSwipeButtons();
    [[nodiscard]] bool isSwipeOpen() const { return swipeButtons_ != nullptr; }
    // The layer behind the content that holds the buttons, right to left; null when closed.
    [[nodiscard]] std::shared_ptr<View> swipeButtonsView() const { return swipeButtons_; }

    void layoutSubviews() override;
    void drawRect(GraphicsContext& g, const Rect& rect) override;

private:
    // Puts a default part made late where the constructor used to put it: above those of the
    // image, title and detail before it, under everything else.
    void placeDefaultPart(const std::shared_ptr<View>& part);

    TableViewCellStyle style_;
    std::string reuseIdentifier_;
    std::shared_ptr<View> contentView_;
    std::shared_ptr<Label> textLabel_;
    std::shared_ptr<Label> detailTextLabel_;
    std::shared_ptr<ImageView> imageView_;
    std::shared_ptr<View> swipeButtons_;
    double swipeWidth_ = 0;
    bool selected_ = false;
    bool highlighted_ = false;
};

}  // namespace ui
