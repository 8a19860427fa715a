/*
 * Lays out one row of the More page, building either the own row or a feature row from sizes
 * scaled to the screen width. The layout choice is remembered so that the table's owner can tell
 * whether a reused cell fits another row. Texts and pictures are filled in by the caller
 * afterwards.
 */
#include "app/shell/MoreTableViewCell.h"

#include "app/Categories/ui/LayoutScale.h"
#include "app/shell/internal/ShellPageStyle.h"

#include "platform/ui/Screen.h"

#include <cassert>

void MoreTableViewCell::configuringCell(bool isProfile, bool hidesLine)
{
    // titleImage is set in both layouts, so it marks a cell already laid out; a second pass would
    // add a second set of views.
    assert(!titleImage && "a More row is laid out once");
    using layout::widthScaled;
    isProfile_ = isProfile;
    hidesBottomLine_ = hidesLine;
    double screenWidth = ui::Screen::size().width;
    ui::Color textColor = shellpages::skinColor("cor1");
    nameLabel = std::make_shared<ui::Label>();
    nameLabel->setTextColor(textColor);
    if (isProfile) {
        double row = widthScaled(kProfileRowHeight);
        double side = widthScaled(56);
        titleImage = JTAvatarImageView::create({ widthScaled(10), (row - side) / 2, side, side });
        titleImage->setBackgroundColor(ui::Color::rgb(128, 0, 128));
        nameLabel->setFrame(
            { widthScaled(76), widthScaled(12), widthScaled(100), widthScaled(28) });
        nameLabel->setFont(ui::Font::system(widthScaled(16)));
        telPhoneLabel = std::make_shared<ui::Label>(
            ui::Rect { widthScaled(76), widthScaled(40), widthScaled(120), widthScaled(28) });
        telPhoneLabel->setFont(ui::Font::system(widthScaled(16)));
        telPhoneLabel->setTextColor(textColor);
        contentView().addSubview(titleImage);
        contentView().addSubview(nameLabel);
        contentView().addSubview(telPhoneLabel);
        // The own row ends here with bottomLine null; in a feature row telPhoneLabel stays null
        // instead.
        return;
    }
    // At 320 points the row is 80 * 0.5625 = 45 high, so the 20-point icon starts at (45 - 20) / 2
    // = 12.5.
    double row = widthScaled(kItemRowHeight);
    double side = widthScaled(20);
    titleImage = JTAvatarImageView::create({ widthScaled(10), (row - side) / 2, side, side });
    double nameX = widthScaled(40);
    nameLabel->setFrame({ nameX, (row - side) / 2, screenWidth - nameX, side });
    bottomLine = std::make_shared<ui::View>(ui::Rect { nameX, row - 1, screenWidth - nameX, 0.5 });
    bottomLine->setBackgroundColor(ui::Color::hex(0xDEDEDE));
    bottomLine->setHidden(hidesLine);
    contentView().addSubview(titleImage);
    contentView().addSubview(nameLabel);
    contentView().addSubview(bottomLine);
}
