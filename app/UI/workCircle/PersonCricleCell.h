// The row of one moment on a person's time line: the day text, a dot on the vertical line,
// the text with emoticons and links (folded to six lines with "全文", unfolded with "收起"),
// the pictures in a grid and a thin bar with the like and comment buttons and their counts.
// The end marker and the two placeholders are drawn as grey text without the bar. The cell
// measures nothing at draw time but its own text and changes nothing itself: likes, folding,
// pictures, the detail and links go to its delegate (the screen), held weakly. Sizes in
// units u = screen width / 320 where the layout says so. Main thread only.
#pragma once

#include "app/UI/workCircle/logic/WorkCircleRecords.h"

#include "platform/ui/EmoticonLabel.h"
#include "platform/ui/TableViewCell.h"

#include <memory>
#include <string>
#include <vector>

namespace ui {
class Button;
class Image;
class Label;
}  // namespace ui

class PersonCricleCellDelegate {
public:
    virtual ~PersonCricleCellDelegate() = default;
    // "全文" or "收起" of row `row`: fold or unfold `moment` and lay the row out again.
    virtual void personCellToggleExpanded(const std::shared_ptr<EcircleMoment>& moment, int row)
        = 0;
    // The like button: like (true) or withdraw the like of `moment`.
    virtual void personCellLike(const std::shared_ptr<EcircleMoment>& moment, bool like) = 0;
    virtual void personCellOpenDetail(const std::shared_ptr<EcircleMoment>& moment) = 0;
    // Picture `index` of `moment`; `rects` every picture in window coordinates, `shown` their
    // current images, in order.
    virtual void personCellShowPictures(const std::shared_ptr<EcircleMoment>& moment,
        std::size_t index, const std::vector<ui::Rect>& rects,
        const std::vector<std::shared_ptr<ui::Image>>& shown)
        = 0;
    // An http(s) URL to open.
    virtual void personCellOpenLink(const std::string& url) = 0;
};

class PersonCricleCell : public ui::TableViewCell, public ui::EmoticonLabelDelegate {
public:
    static constexpr const char* kReuseIdentifier = "Cell";
    static constexpr long kDayTag = 1;
    static constexpr long kDividerTag = 2;
    static constexpr long kTextTag = 3;
    static constexpr long kBarTag = 9;
    static constexpr long kLineTag = 40;
    static constexpr long kDotTag = 50;
    static constexpr long kShowAllTag = 60;
    static constexpr long kFoldTag = 61;
    static constexpr long kFirstPictureTag = 20000000;

    PersonCricleCell();
    [[nodiscard]] std::string className() const override { return "PersonCricleCell"; }

    // Set before drawView ----
    std::shared_ptr<EcircleMoment> cricleMoment;
    bool isFirstMoment = false;
    bool isLastMoment = false;
    bool timeLabelIsHidden = false;
    int cellIndex = 0;
    std::weak_ptr<PersonCricleCellDelegate> delegate;

    // Draws `cricleMoment` at the cell's current height, replacing what was drawn before.
    void drawView();
    // Redraws the like button and the counts from the record (an answer arrived).
    void refreshBar();

    // Measuring, shared with the screen's row heights ----
    // The text's height in the full (unlimited) and the short (six lines) label, 245 wide.
    struct FoldSizes {
        double full = 0;
        double folded = 0;
        [[nodiscard]] bool isLong() const { return full > folded; }
    };
    [[nodiscard]] static FoldSizes foldSizes(const std::string& content);
    // The row's height without the first row's extra 10: base (41 for the end marker, else
    // 66) + text + pictures.
    [[nodiscard]] static double rowHeight(const EcircleMoment& m);
    [[nodiscard]] static bool isSpecialText(const std::string& content);

    // The views, for tests ----
    [[nodiscard]] const std::shared_ptr<ui::Label>& dayLabel() const { return day_; }
    [[nodiscard]] const std::shared_ptr<ui::EmoticonLabel>& textLabel() const { return text_; }
    // "全文" or "收起"; null without one.
    [[nodiscard]] const std::shared_ptr<ui::Button>& foldButton() const { return fold_; }
    [[nodiscard]] const std::vector<std::shared_ptr<ui::Button>>& pictures() const
    {
        return pictures_;
    }
    // Null for the text rows.
    [[nodiscard]] const std::shared_ptr<ui::View>& bar() const { return bar_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& likeButton() const { return like_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& likeCountLabel() const { return likeCount_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& commentButton() const { return comment_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& commentCountLabel() const
    {
        return commentCount_;
    }
    [[nodiscard]] const std::shared_ptr<ui::View>& timeLine() const { return line_; }
    [[nodiscard]] const std::shared_ptr<ui::View>& dot() const { return dot_; }

    // Overrides of EmoticonLabelDelegate:
    void emoticonLabelDidSelectLink(
        ui::EmoticonLabel& label, const std::string& link, ui::EmoticonLinkType type) override;

private:
    void clear();
    void buildLine(double height);
    void buildText(const EcircleMoment& m, double width);
    void buildPictures(const EcircleMoment& m);
    void buildBar(const EcircleMoment& m, double height);
    void pictureTapped(std::size_t index);
    [[nodiscard]] std::weak_ptr<PersonCricleCell> weakSelf();

    std::shared_ptr<ui::View> line_;
    std::shared_ptr<ui::View> dot_;
    std::shared_ptr<ui::Label> day_;
    std::shared_ptr<ui::EmoticonLabel> text_;
    std::shared_ptr<ui::Button> fold_;
    std::vector<std::shared_ptr<ui::Button>> pictures_;
    std::shared_ptr<ui::Image> pictureDefault_;
    std::shared_ptr<ui::View> bar_;
    std::shared_ptr<ui::Button> comment_;
    std::shared_ptr<ui::Label> commentCount_;
    std::shared_ptr<ui::Button> like_;
    std::shared_ptr<ui::Label> likeCount_;
    std::vector<std::shared_ptr<ui::View>> drawn_;
};
