/*
 * Pins the frames a feed row gets for its header, text, pictures, likers and comments, as exact
 * numbers. A fixed-advance measurer replaces real fonts, so each width and height can be worked
 * out by hand from character counts and font sizes. The helpers build moments and entries, and
 * setting a moment on a WorkQuanCellFrame computes the frames, which the tests then read. Later
 * parts are placed under earlier ones, so a change to one height moves what follows and the total
 * row height.
 */
#include "app/UI/workCircle/WorkQuanCellFrame.h"

#include "platform/ui/Screen.h"
#include "platform/ui/Text.h"
#include "tests/platform/ui/UiTestSupport.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// Line heights are products of 1.2, which doubles do not hold exactly.
::testing::AssertionResult near(const ui::Rect& a, const ui::Rect& b)
{
    const double e = 1e-9;
    if (std::abs(a.x() - b.x()) < e && std::abs(a.y() - b.y()) < e
        && std::abs(a.width() - b.width()) < e && std::abs(a.height() - b.height()) < e)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
        << "(" << a.x() << ", " << a.y() << ", " << a.width() << ", " << a.height() << ") is not ("
        << b.x() << ", " << b.y() << ", " << b.width() << ", " << b.height() << ")";
}

// Every character advances its font size and lines are 1.2 × the size high: at font 12 a name
// of two characters is 24 × 14.4, a "," 12 wide.
class WorkQuanCellFrameTest : public ui::testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // The measurer and the screen size are global, so they are set before each test; a test
        // that needs another width sets it before it lays out.
        ui::TextMeasurer::setShared(std::make_shared<ui::FixedAdvanceMeasurer>(1.0, 1.2));
        ui::Screen::setSize({ 320, 568 });
    }
    static std::shared_ptr<EmployeeModel> person(const std::string& name)
    {
        auto p = std::make_shared<EmployeeModel>();
        p->name = name;
        return p;
    }
    static std::shared_ptr<EcircleMoment> moment(
        const std::string& content = "", std::size_t pictures = 0)
    {
        auto m = std::make_shared<EcircleMoment>();
        m->userInfo = person("");
        m->content = content;
        // The pictures are default ones, as only their number matters to these tests.
        if (pictures > 0)
            m->imageModelArray = std::vector<imageModel>(pictures);
        return m;
    }
    static std::shared_ptr<EcircleMomentDelivery> entry(
        const std::string& name, const std::string& content = "", const std::string& reply = "")
    {
        auto d = std::make_shared<EcircleMomentDelivery>();
        d->userInfo = person(name);
        d->content = content;
        if (!reply.empty())
            d->replyUserinfo = person(reply);
        return d;
    }
    static WorkQuanCellFrame layout(const std::shared_ptr<EcircleMoment>& m, int expand = 0)
    {
        WorkQuanCellFrame f;
        // The fold state has to be there before setStatus, which computes the frames from it; set
        // afterwards it would leave the folded layout in place.
        f.expandStatus = expand;
        f.setStatus(m);
        return f;
    }
    static std::string repeated(const std::string& s, int n)
    {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += s;
        return out;
    }
};

TEST_F(WorkQuanCellFrameTest, RowHeightsByScreenWidthAndPictures)
{
    struct Case {
        const char* name;
        double width;
        std::size_t pictures;
        ui::Rect picture;
        double height;
    };
    // The bare row at 320 is 61 of header, 33 of strip and 2.5 below: 96.5. At 375 the total is
    // scaled by 375/320, giving 113.0859375. Pictures add 5 above each line of them: one adds 5 +
    // 95, three add 5 + 80, four or five take two lines and add 2 × 85 = 170, nine take three and
    // add 255.
    for (const Case& c : {
             Case { "bare at 320", 320, 0, {}, 96.5 },
             Case { "bare at 375", 375, 0, {}, 113.0859375 },
             Case { "one picture", 320, 1, { 12, 66, 95, 95 }, 196.5 },
             Case { "three pictures", 320, 3, { 12, 66, 80, 80 }, 181.5 },
             Case { "four pictures", 320, 4, { 12, 66, 80, 80 }, 266.5 },
             Case { "five pictures", 320, 5, { 12, 66, 80, 80 }, 266.5 },
             Case { "nine pictures", 320, 9, { 12, 66, 80, 80 }, 351.5 },
         }) {
        SCOPED_TRACE(c.name);
        ui::Screen::setSize({ c.width, 568 });
        WorkQuanCellFrame f = layout(moment("", c.pictures));
        EXPECT_DOUBLE_EQ(f.cellheght, c.height);
        EXPECT_EQ(f.pictureframe, c.picture);
        EXPECT_FALSE(f.detailTag);
        EXPECT_EQ(f.textframe.height(), 0);
    }
}

TEST_F(WorkQuanCellFrameTest, HeaderAndStripFrames)
{
    auto m = moment();
    m->userInfo = person("张伟");
    m->userInfo->orgName = repeated("研", 30) + " ";  // two lines at 240 wide: cut to one
    WorkQuanCellFrame f = layout(m);
    EXPECT_EQ(f.iconframe, (ui::Rect { 19, 13, 38, 38 }));
    EXPECT_TRUE(near(f.nameframe, { 69, 13, 32, 19.2 }));
    // Size 14 in 240 holds 17 whole characters, hence 17 × 14 = 238 wide, and one line is 14 × 1.2
    // = 16.8 high. The top is the name's bottom, 13 + 19.2, plus 7.
    EXPECT_TRUE(near(f.companyframe, { 69, 39.2, 238, 16.8 }));
    EXPECT_EQ(f.viewframe, (ui::Rect { 0, 61, 320, 33 }));
    // Each icon starts 19 to the left of its number, and the like pair stands 53 to the left of
    // the comment pair.
    EXPECT_EQ(f.commentNumframe, (ui::Rect { 291, 13, 14, 14 }));
    EXPECT_EQ(f.commentframe, (ui::Rect { 272, 13, 14, 14 }));
    EXPECT_EQ(f.likeNumframe, (ui::Rect { 238, 13, 14, 14 }));
    EXPECT_EQ(f.zanframe, (ui::Rect { 219, 13, 14, 14 }));
    EXPECT_EQ(f.preferIcoFrame, (ui::Rect { 13, 2.5, 11.5, 10.5 }));
    EXPECT_EQ(f.topIcoFrame, ui::Rect {});
}

// At 320 the text is 307 wide: 21 characters a line at size 14 (16.8 high, fitted to whole
// points), 20 at size 15 (18 high, six lines 108).
TEST_F(WorkQuanCellFrameTest, LongTextFoldsAtSixLinesOfSizeFifteen)
{
    struct Case {
        const char* name;
        int characters;
        int expand;
        bool detail;
        double height;
        double width;
    };
    // 100 characters at 21 a line make 5 lines, 5 × 16.8 = 84. 189 make 9 lines when unfolded,
    // 151.2 rounded up to 152, but folded they get the fixed 6 × 18 = 108 and the 20 × 15 = 300
    // width of size 15. The short text is one line, 16.8 rounded up to 17, and an expand state of
    // 1 keeps its button although nothing is hidden.
    for (const Case& c : {
             Case { "fits", 100, 0, false, 84, 294 },
             Case { "folded", 189, 0, true, 108, 300 },
             Case { "unfolded", 189, 1, true, 152, 294 },
             Case { "short but unfolded", 10, 1, true, 17, 140 },
         }) {
        SCOPED_TRACE(c.name);
        WorkQuanCellFrame f = layout(moment(repeated("中", c.characters)), c.expand);
        EXPECT_EQ(f.detailTag, c.detail);
        EXPECT_DOUBLE_EQ(f.textframe.height(), c.height);
        EXPECT_DOUBLE_EQ(f.textframe.width(), c.width);
        EXPECT_EQ(f.textframe.origin, (ui::Point { 13, 61 }));
        if (c.detail) {
            // The button is two characters of size 14 wide and sits 12 under the text; the strip
            // then starts at its bottom instead of the text's.
            EXPECT_TRUE(near(f.detailframe, { 13, 61 + c.height + 12, 28, 16.8 }));
            EXPECT_DOUBLE_EQ(f.detailBtnPos, f.detailframe.maxY());
            EXPECT_DOUBLE_EQ(f.viewframe.y(), f.detailframe.maxY());
        } else {
            EXPECT_EQ(f.detailBtnPos, 0);
            EXPECT_DOUBLE_EQ(f.viewframe.y(), f.textframe.maxY());
        }
    }
}

TEST_F(WorkQuanCellFrameTest, PicturesStartUnderTheTextOrTheAvatar)
{
    WorkQuanCellFrame withText = layout(moment("周会", 2));
    // 61 + 17 (one line) + 15.
    EXPECT_DOUBLE_EQ(withText.pictureframe.y(), 93);
    WorkQuanCellFrame without = layout(moment("", 2));
    // Without a text the gap is 5 below the header's 61, not the 15 used under a text.
    EXPECT_DOUBLE_EQ(without.pictureframe.y(), 66);
}

TEST_F(WorkQuanCellFrameTest, LikerRectanglesWrapAndEndInDots)
{
    struct Case {
        const char* name;
        std::vector<std::string> likers;
        int likeNum;
        std::vector<ui::Rect> rects;
        double height;
    };
    const std::vector<std::string> four { "张伟", "李娜", "王芳", "刘洋" };
    const std::vector<std::string> five { "赵六", "张伟", "李娜", "王芳", "刘洋" };
    // The first name starts at 31.5; the next one follows after 24 for the name and 14.5 for the
    // comma and its gap: 31.5 + 38.5 = 70.
    const std::vector<ui::Rect> line { { 31.5, 2.5, 24, 14.4 }, { 70, 2.5, 24, 14.4 },
        { 108.5, 2.5, 24, 14.4 }, { 147, 2.5, 24, 14.4 } };
    std::vector<ui::Rect> dotted = line;
    // The dots take a rectangle of their own, three characters of size 12 wide, 5 after the last
    // name's end at 171.
    dotted.push_back({ 176, 2.5, 36, 14.4 });
    const std::string ten = repeated("名", 10);
    // At most four names are laid out here, and a like count above four adds the dots, whether or
    // not the list holds more names. Of the long names, a third on the first line would start at
    // 300.5 and not fit in 298, so it goes to x 0 and one line down, at 2.5 + 14.4 + 2.5 = 19.4.
    for (const Case& c : {
             Case { "four of four", four, 4, line, 118.4 },
             Case { "four of seven", four, 7, dotted, 118.4 },
             Case { "five of five skips the first", five, 5, dotted, 118.4 },
             Case { "long names wrap to x 0", { ten, ten, ten, ten }, 4,
                 { { 31.5, 2.5, 120, 14.4 }, { 166, 2.5, 120, 14.4 }, { 0, 19.4, 120, 14.4 },
                     { 134.5, 19.4, 120, 14.4 } },
                 135.3 },
         }) {
        SCOPED_TRACE(c.name);
        auto m = moment();
        for (const auto& n : c.likers)
            m->likes.push_back(entry(n));
        m->like_num = c.likeNum;
        WorkQuanCellFrame f = layout(m);
        ASSERT_EQ(f.preferUserIcoFrame.size(), c.rects.size());
        for (std::size_t i = 0; i < c.rects.size(); ++i)
            EXPECT_TRUE(near(f.preferUserIcoFrame[i], c.rects[i])) << "rectangle " << i;
        // The dividing line ends 2.5 below the last name. The row adds 94 above and 5 below: 94 +
        // 19.4 + 5 = 118.4, or 94 + 36.3 + 5 = 135.3 with two lines of names.
        EXPECT_NEAR(f.divisionFrame.maxY(), c.rects.back().maxY() + 2.5, 1e-9);
        EXPECT_NEAR(f.cellheght, c.height, 1e-9);
    }
}

TEST_F(WorkQuanCellFrameTest, CommentRowsAreMeasuredWithTheReplyTarget)
{
    // At 320 a comment line is 278 wide: 21 characters at size 13, lines 15.6 high (16 fitted).
    EXPECT_DOUBLE_EQ(WorkQuanCellFrame::getCommentCellHeight(*entry("张伟", "好")), 18.5);
    EXPECT_DOUBLE_EQ(
        WorkQuanCellFrame::getCommentCellHeight(*entry("李娜", repeated("好", 14), "张伟")),
        34.5);  // "李娜回复张伟 : " and 14 more: 23 characters, two lines
    // Without a reply target the line is "李娜 : " and 14 more, 19 characters, so it stays on one
    // line: 16 + 2.5.
    EXPECT_DOUBLE_EQ(
        WorkQuanCellFrame::getCommentCellHeight(*entry("李娜", repeated("好", 14))), 18.5);

    auto m = moment();
    m->comments = { entry("张伟", "好"), entry("李娜", repeated("好", 14), "张伟") };
    WorkQuanCellFrame f = layout(m);
    EXPECT_EQ(f.commentCellHeight, (std::vector<std::string> { "18.5", "34.5" }));
    EXPECT_FLOAT_EQ(f.commentRowHeight(1), 34.5f);
    // Without likers the line sits at -0.5 and the list starts at 0.
    EXPECT_EQ(f.divisionFrame, (ui::Rect { 0, -0.5, 298, 0.5 }));
    // The two rows sum to 53 and the list adds 3. It starts under the strip at 61 + 33 = 94, and 5
    // below it gives the row's 155.
    EXPECT_EQ(f.commentTableFrame, (ui::Rect { 0, 0, 298, 56 }));
    EXPECT_EQ(f.respondFrame, (ui::Rect { 13, 94, 298, 56 }));
    EXPECT_DOUBLE_EQ(f.cellheght, 155);
}

TEST_F(WorkQuanCellFrameTest, FramesForAListAndRelayoutAfterAChange)
{
    EcircleMomentList list { moment(repeated("中", 189)), moment() };
    auto frames = WorkQuanCellFrame::statusFrame(list, { 1, 0 });
    ASSERT_EQ(frames.size(), 2u);
    // The frame holds the very moment it was given, not a copy; the expand states are matched to
    // the moments by position.
    EXPECT_EQ(frames[0]->status(), list[0]);
    EXPECT_EQ(frames[0]->expandStatus, 1);
    EXPECT_DOUBLE_EQ(frames[0]->textframe.height(), 152);
    EXPECT_DOUBLE_EQ(frames[1]->cellheght, 96.5);

    list[1]->likes.push_back(entry("张伟"));
    list[1]->like_num = 1;
    // A changed moment does not move its frames by itself: setStatus has to be called again with
    // it, and the height then grows from 96.5 to 118.4.
    frames[1]->setStatus(list[1]);
    EXPECT_EQ(frames[1]->preferUserIcoFrame.size(), 1u);
    EXPECT_NEAR(frames[1]->cellheght, 118.4, 1e-9);
    EXPECT_TRUE(WorkQuanCellFrame::statusFrame({}, {}).empty());
}

}  // namespace
