// The moment detail's share sheet: "分享到" with "微信好友" and "微信朋友圈", "删除" on the user's
// own moment only, and "取消". Every length is a design value for a 320-point screen scaled by
// the screen's width. The sheet only reports which entry was tapped. Main thread only.
#pragma once

#include "platform/ui/View.h"

#include <memory>
#include <string>

namespace ui {
class Button;
}

class ShareWorkCircleView;

class ShareWorkCircleDelegate {
public:
    virtual ~ShareWorkCircleDelegate() = default;
    virtual void share(ShareWorkCircleView& sheet, int shareType) = 0;
};

class ShareWorkCircleView : public ui::View {
public:
    enum ShareType : int { WeChatSession = 1, WeChatTimeline = 2, Delete = 3, Cancel = 4 };

    // `frame` as the owner places it; `isSelf` adds the delete entry.
    [[nodiscard]] static std::shared_ptr<ShareWorkCircleView> create(
        const ui::Rect& frame, bool isSelf, std::weak_ptr<ShareWorkCircleDelegate> delegate);
    ShareWorkCircleView(const ui::Rect& frame, bool isSelf);
    [[nodiscard]] std::string className() const override { return "ShareWorkCircleView"; }

    // The sheet's height on a screen `width` points wide: the whole points of 188·s (own
    // moment) or 148·s, s = width / 320.
    [[nodiscard]] static double heightFor(bool isSelf, double width);

    [[nodiscard]] bool isSelf() const { return isSelf_; }
    // The entry of `type`, null for the delete entry of another person's moment.
    [[nodiscard]] std::shared_ptr<ui::Button> button(int type) const;

private:
    void build();

    bool isSelf_;
    std::weak_ptr<ShareWorkCircleDelegate> delegate_;
};
