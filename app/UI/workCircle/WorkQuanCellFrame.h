// The layout of one moment in the timeline: every text is measured once, when the moment is
// assigned, through the text-measuring interface (ui::TextMeasurer, by way of emoticon labels
// kept for measuring), and the frame of every element of the feed cell is stored with the row
// height. The table asks it for heights and the cell only places its views at these frames.
// Sizes are in width units u = screen width / 320 unless written as plain points. Main thread.
#pragma once

#include "app/UI/workCircle/logic/WorkCircleRecords.h"

#include "platform/ui/Geometry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class WorkQuanCellFrame {
public:
    WorkQuanCellFrame() = default;

    // One frame per moment, each with its expand flag (1 unfolded), then its moment assigned.
    // `expanded` is at least as long as `moments`.
    [[nodiscard]] static std::vector<std::shared_ptr<WorkQuanCellFrame>> statusFrame(
        const EcircleMomentList& moments, const std::vector<std::int64_t>& expanded);

    // Stores the moment and lays everything out anew (the only way to recompute: assign the
    // same moment again after its likes, comments or the expand state changed).
    void setStatus(std::shared_ptr<EcircleMoment> moment);
    [[nodiscard]] const std::shared_ptr<EcircleMoment>& status() const { return status_; }
    // 1 when the reader unfolded the text ("收起" shown), anything else folded.
    std::int64_t expandStatus = 0;

    // The height of a comment's row in the feed's comment list.
    [[nodiscard]] static double getCommentCellHeight(const EcircleMomentDelivery& comment);

    // Results of setStatus ----
    bool detailTag = false;  // the text has an expand/collapse button
    double detailBtnPos = 0;  // bottom of that button; 0 without one
    double cellheght = 0;  // the row height
    ui::Rect iconframe;
    ui::Rect nameframe;
    ui::Rect companyframe;
    ui::Rect textframe;
    ui::Rect detailframe;
    ui::Rect pictureframe;  // the first picture; its size is every picture's
    ui::Rect viewframe;  // the bottom strip
    // In the strip's coordinates:
    ui::Rect timeframe, commentframe, commentNumframe, likeNumframe, zanframe;
    ui::Rect respondFrame;  // likers and comments under the strip
    // In the response area's coordinates:
    ui::Rect preferIcoFrame;
    std::vector<ui::Rect> preferUserIcoFrame;  // one per liker shown, one more for "..."
    ui::Rect divisionFrame;
    ui::Rect commentTableFrame;
    // One per comment, oldest first: the row height written with "%g" (read back as a float).
    std::vector<std::string> commentCellHeight;
    ui::Rect cellSeparatorframe;
    // Never laid out: the pinned mark has no place in this layout (the cell marks a pinned
    // moment in the strip instead).
    ui::Rect topIcoFrame, topLblFrame, timeiconframe, deleteButtonframe;

    // Comment row i's height as the list uses it.
    [[nodiscard]] float commentRowHeight(std::size_t i) const;

    // Width unit and screen width of the current layout.
    [[nodiscard]] static double unit();
    [[nodiscard]] static double screenWidth();

private:
    std::shared_ptr<EcircleMoment> status_;
};
