// The notifications' two-tab header: "新消息" and "历史消息" side by side over a hairline,
// with an accent underline under the tab shown. Sizes in units u = screen width / 320. The
// screen attaches the buttons' actions. Main thread only.
#pragma once

#include "platform/ui/View.h"

#include <memory>
#include <string>

namespace ui {
class Button;
}

class NewsClassifyView : public ui::View {
public:
    static constexpr double kHeight = 38;

    explicit NewsClassifyView(double width);
    [[nodiscard]] std::string className() const override { return "NewsClassifyView"; }

    // Styles the tab shown: its title dark, the other's grey, the underline under it.
    void setNewsListClickStyle();
    void setHistoryListClickStyle();

    [[nodiscard]] const std::shared_ptr<ui::Button>& newsListBtn() const { return news_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& historyListBtn() const { return history_; }
    [[nodiscard]] const std::shared_ptr<ui::View>& newsBorder() const { return newsBorder_; }
    [[nodiscard]] const std::shared_ptr<ui::View>& historyBorder() const { return historyBorder_; }

private:
    std::shared_ptr<ui::Button> news_;
    std::shared_ptr<ui::Button> history_;
    std::shared_ptr<ui::View> divisionBorder_;
    std::shared_ptr<ui::View> bottomBorder_;
    std::shared_ptr<ui::View> newsBorder_;
    std::shared_ptr<ui::View> historyBorder_;
};
