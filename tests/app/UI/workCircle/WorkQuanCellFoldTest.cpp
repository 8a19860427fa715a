// A folded text in the feed cell under pango: its frame is six lines of size 15 (narrower than
// its lines at size 14), yet the lines it shows must break where the unfolded text's do, and it
// ends in "…" within the lines its frame holds.
#include "app/UI/workCircle/WorkQuanCell.h"

#include "app/UI/workCircle/WorkQuanCellFrame.h"
#include "tests/app/UI/workCircle/WorkCircleUiTestSupport.h"

#include "platform/foundation/TextUnits.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Text.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace wcui;

class WorkQuanCellFoldTest : public WorkCircleUiTest {
protected:
    std::shared_ptr<WorkQuanCell> cellFor(const std::string& text, std::int64_t expanded)
    {
        auto m = std::make_shared<EcircleMoment>();
        m->moment_id = "1";
        m->owner_id = "10002_1001";
        m->create_time = "2026-12-14 09:30:00";
        m->userInfo = std::make_shared<EmployeeModel>();
        m->userInfo->name = "赵敏";
        m->content = text;
        auto frames = WorkQuanCellFrame::statusFrame({ m }, { expanded });
        auto cell = std::make_shared<WorkQuanCell>();
        cell->setStatusFrame(frames[0]);
        return cell;
    }
    // The top of the line each UTF-16 unit of `label`'s text lies on, at its width.
    static std::vector<double> lineTops(const ui::EmoticonLabel& label)
    {
        ui::TextLayoutOptions o;
        o.maxSize = { label.bounds().width(), ui::kUnlimited };
        std::vector<double> tops;
        const std::size_t units = foundation::utf16Length(label.shownText());
        for (std::size_t i = 0; i < units; ++i)
            tops.push_back(ui::TextMeasurer::shared()
                               .caretRect(label.attributedText().value_or(ui::AttributedString()),
                                   label.font(), o, i)
                               .y());
        return tops;
    }
};

TEST_F(WorkQuanCellFoldTest, AFoldedTextBreaksItsLinesWhereTheUnfoldedDoes)
{
    const std::string paragraph
        = "长文测试：今年的目标是把客户满意度提升到百分之九十五以上，同时把交付"
          "周期缩短三成。为此我们会在每个季度做一次复盘，每个月做一次跨部门的沟通"
          "会，每周做一次小组的进度同步。欢迎大家在评论里提出建议，好的建议会在下"
          "次全员会上表彰。也请各位注意信息安全，不要在公开渠道讨论客户资料。谢谢"
          "大家的支持，我们一起努力！";
    const std::string text = paragraph + paragraph;
    for (ui::Size size : { ui::Size { 375, 667 }, ui::Size { 414, 736 }, ui::Size { 320, 568 } }) {
        SCOPED_TRACE(size.width);
        ui::Screen::setSize(size);
        auto folded = cellFor(text, 0);
        auto unfolded = cellFor(text, 1);
        ASSERT_TRUE(folded->expandButton());
        ASSERT_TRUE(unfolded->expandButton());
        const auto& f = *folded->textLabel();
        const auto& u = *unfolded->textLabel();
        EXPECT_GE(f.bounds().width(), u.bounds().width());
        EXPECT_GT(f.numberOfLines(), 0) << "folded: a line limit";
        const auto foldedTops = lineTops(f), unfoldedTops = lineTops(u);
        const double shown = f.numberOfLines() * ui::TextMeasurer::shared().lineHeight(f.font());
        for (std::size_t i = 0; i < foldedTops.size() && i < unfoldedTops.size(); ++i) {
            if (unfoldedTops[i] >= shown)
                break;
            ASSERT_DOUBLE_EQ(foldedTops[i], unfoldedTops[i]) << "unit " << i;
        }
    }
}

}  // namespace
