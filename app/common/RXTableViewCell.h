// A table cell whose content slides left on a left swipe and uncovers a row of coloured action
// buttons behind it, the first title at the right edge. The delegate hears of presses and is
// told before the cell opens, so it can close the other open cells. Main thread only.
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

#include <memory>
#include <string>
#include <vector>

class RXTableViewCell;

// Both calls are optional.
class RXTableViewCellDelegate {
public:
    virtual ~RXTableViewCellDelegate() = default;
    // `index` is the title's index; the cell stays open.
    virtual void buttonClicked(long index, ui::IndexPath indexPath) { }
    virtual void closeOtherCellLeftSwipe() { }
};

class RXTableViewCell : public ui::TableViewCell {
public:
    // Length of the slide, seconds.
    static constexpr double kSlideSeconds = 0.3;

    // With `isHidden` the values are stored and nothing else is built: a plain cell without
    // layers, buttons or swipes.
    RXTableViewCell(ui::TableViewCellStyle style, std::string reuseIdentifier,
        std::vector<std::string> buttonTitles, std::vector<ui::Color> buttonColors,
        double contentHeight, ui::IndexPath indexPath,
        std::weak_ptr<RXTableViewCellDelegate> delegate, bool isHidden = false);
    [[nodiscard]] std::string className() const override { return "RXTableViewCell"; }

    // Re-points a reused cell: closed, the new buttons, height, row and delegate.
    void reuseCell(std::vector<std::string> buttonTitles, std::vector<ui::Color> buttonColors,
        double contentHeight, ui::IndexPath indexPath,
        std::weak_ptr<RXTableViewCellDelegate> delegate);
    // Slides the content back (unless scrollDisabled); the delegates call it on other cells.
    void closeSwipe();
    // Slides back without touching swipeLeft.
    void changeFrame();

    [[nodiscard]] bool swipeLeft() const { return swipeLeft_; }
    bool scrollDisabled = false;
    [[nodiscard]] ui::IndexPath indexPath() const { return indexPath_; }
    [[nodiscard]] double contentHeight() const { return contentHeight_; }
    [[nodiscard]] const std::vector<std::string>& buttonTitles() const { return buttonTitles_; }
    // The sliding layer (holding the content view) and the layer of buttons behind it; null
    // for a hidden cell.
    [[nodiscard]] std::shared_ptr<ui::View> contentCellView() const { return contentCellView_; }
    [[nodiscard]] std::shared_ptr<ui::View> buttonContentView() const { return btnContentView_; }
    // Left edge of the leftmost button; the row is (screen width − this) wide.
    [[nodiscard]] double buttonMaxX() const { return btnMaxX_; }
    // One button's width for `title`: its width in the 16-point system font plus 20.
    [[nodiscard]] static double buttonWidth(const std::string& title);

private:
    void loadButton();
    void swipe(bool left);
    void buttonPressed(long index);

    std::weak_ptr<RXTableViewCellDelegate> delegate_;
    std::shared_ptr<ui::View> contentCellView_;
    std::shared_ptr<ui::View> btnContentView_;
    std::vector<std::string> buttonTitles_;
    std::vector<ui::Color> buttonColors_;
    double contentHeight_ = 0;
    double btnMaxX_ = 0;
    ui::IndexPath indexPath_;
    bool swipeLeft_ = false;
};
