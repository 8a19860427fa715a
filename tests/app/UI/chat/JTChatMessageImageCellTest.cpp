/*
 * Checks the picture bubble from thumbnail size and placement through loading, send progress,
 * reuse, tapping and resending. The fixture installs an ImageLoader through chatbubble and runs a
 * small image server, and the tests build cells from messages made by picture(). A received
 * picture takes its size from the message and its content from the link, while an own picture
 * takes both from its file in the conversation folder. Loading is asynchronous, so tests wait for
 * the loader's pending fetches to reach zero, then let the test clock run until idle, and only
 * then look at views, files and request counts.
 */
#include "app/UI/chat/JTChatMessageImageCell.h"

#include "app/UI/chat/internal/ChatBubbleSupport.h"
#include "app/UI/chat/model/JTChatNotifications.h"
#include "app/common/JTAvatarImageView.h"
#include "tests/app/UI/chat/ChatTestSupport.h"
#include "tests/support/ImageServer.h"

#include "platform/foundation/DiskCache.h"
#include "platform/foundation/HttpClient.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Drive.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/Renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace chattest {
namespace {

// Records which delegate calls a cell makes, tagged with the message id. Only the rectangle of the
// latest browser call is kept.
class RecordingImageDelegate : public JTChatMessageImageCellDelegate {
public:
    std::vector<std::string> calls;
    ui::Rect rect;
    void showImageBrowserWithMessageModel(
        const std::shared_ptr<MessageModel>& m, const ui::Rect& r) override
    {
        calls.push_back("browser:" + m->messageID);
        rect = r;
    }
    void forwardMessage(const std::shared_ptr<MessageModel>& m) override
    {
        calls.push_back("forward:" + m->messageID);
    }
};

// A PNG of w x h pixels in one colour.
std::string pictureBytes(int w, int h)
{
    // Tests also store these PNG bytes under names ending in ".jpg". That works because the
    // picture is decoded by its content and not by its extension.
    ui::ImageContext context({ double(w), double(h) });
    context.context().fillRect({ 0, 0, double(w), double(h) }, ui::Color { 0.2, 0.5, 0.8, 1 });
    auto png = context.makeImage()->encodePNG();
    return std::string(png->begin(), png->end());
}

class JTChatMessageImageCellTest : public ChatTest {
protected:
    void SetUp() override
    {
        ChatTest::SetUp();
        loader = std::make_shared<ui::ImageLoader>(nullptr);
        // Must happen before a test creates its first cell, since the cells fetch through the
        // loader installed here. Each test gets a new loader, so no picture is remembered from an
        // earlier one.
        chatbubble::setImageLoader(loader);
        folder = *chatbubble::conversationFolder("s1");
    }
    void TearDown() override
    {
        // The order matters. The loader is detached and released first so nothing new starts
        // through it, then requests still under way are awaited, then the work they queued is run.
        // Only after that may the base class take down what those callbacks could still use.
        chatbubble::setImageLoader(nullptr);
        loader.reset();
        EXPECT_TRUE(foundation::RunLoop::main().runUntil(
            [] { return foundation::HttpClient::shared().inFlightCount() == 0; }, 10.0));
        clock_->runUntilIdle();
        ChatTest::TearDown();
    }
    // Builds a picture message without text. The width and height are strings, as the model stores
    // them, and are the size the message claims, which need not be that of the real picture. An
    // empty link leaves nothing to download.
    std::shared_ptr<MessageModel> picture(bool incoming, const std::string& name,
        const std::string& link, const std::string& w = "100", const std::string& h = "100")
    {
        auto m = text("", incoming);
        m->fileType = MessageModel::kPicture;
        m->imageChatData = std::make_shared<ChatImageDataModel>();
        m->imageChatData->imageName = name;
        m->imageChatData->middleLink = link;
        m->imageChatData->width = w;
        m->imageChatData->height = h;
        return m;
    }
    static bool waitUntil(const std::function<bool()>& done)
    {
        // Turns the main run loop until the condition holds, for at most 10 seconds. The result
        // must be asserted, or a timeout would pass unnoticed.
        return foundation::RunLoop::main().runUntil(done, 10.0);
    }
    std::string url(const std::string& path) const { return server.url(path); }

    // GoogleTest builds a new fixture for each test, so request counts start at zero every time.
    testsupport::ImageServer server;
    std::shared_ptr<ui::ImageLoader> loader;
    std::shared_ptr<RecordingImageDelegate> delegate = std::make_shared<RecordingImageDelegate>();
    std::string folder;
};

// Large pictures are shrunk by shape, and no side ends below 70. 2000 x 1000 becomes 154 x 77, but
// 3000 x 1000 would be only about 51 high at that width and is raised to 70. For tall pictures the
// height also depends on the screen: 139.4 at 568, 135 at 667 and 131.88 at 736, while the width
// stays 82.5.
TEST_F(JTChatMessageImageCellTest, ResizeOfImageFollowsTheShapeAndTheScreen)
{
    struct Case {
        ui::Size in;
        double screenHeight;
        ui::Size out;
    };
    for (const Case& c : std::vector<Case> {
             { { 1000, 2000 }, 667, { 82.5, 135 } },
             { { 1000, 2000 }, 736, { 82.5, 131.88 } },
             { { 1000, 2000 }, 568, { 82.5, 139.4 } },
             { { 100, 3000 }, 667, { 70, 135 } },  // narrow: at least 70 wide
             { { 2000, 1000 }, 667, { 154, 77 } },
             { { 3000, 1000 }, 667, { 154, 70 } },
             { { 100, 100 }, 667, { 70, 70 } },
             { { 100.5, 100 }, 667, { 70, 70 } },  // the difference is cut to 0
             { { 150, 100 }, 667, { 150, 100 } },
             { { 165, 165 }, 667, { 165, 165 } },
             { { 0, 0 }, 667, { 70, 70 } },
         }) {
        SCOPED_TRACE(
            testing::Message() << c.in.width << "x" << c.in.height << "@" << c.screenHeight);
        ui::Size out = JTChatMessageImageCell::resizeOfImage(c.in, c.screenHeight);
        EXPECT_NEAR(out.width, c.out.width, 1e-4);
        EXPECT_NEAR(out.height, c.out.height, 1e-4);
    }
}

// Compares a built cell with the static measure(), which must agree because one gives the row's
// height and the other fills the row. A time row moves picture and avatar down by 10 and makes the
// row 10 higher, from 126 to 136.
TEST_F(JTChatMessageImageCellTest, GeometryOfBothSidesWithAndWithoutTimeRow)
{
    struct Case {
        bool incoming, timeRow;
        ui::Rect picture, avatar;
        double rowHeight;
    };
    for (const Case& c : std::vector<Case> {
             // The view holds the bubble's tail and margin beside the avatar, 22 wide.
             { true, false, { 37, 16, 172, 100 }, { 15, 21, 40, 40 }, 126 },
             { true, true, { 37, 26, 172, 100 }, { 15, 31, 40, 40 }, 136 },
             { false, false, { 166, 16, 172, 100 }, { 320, 21, 40, 40 }, 126 },
         }) {
        SCOPED_TRACE(testing::Message() << c.incoming << c.timeRow);
        auto m = picture(c.incoming, "p.jpg", "", "150", "100");
        // Without the file an own bubble would fall back to 70 x 70, whatever size the message
        // claims. The received one needs no file, as its size comes from the message.
        if (!c.incoming) {  // the own side reads its file
            ASSERT_TRUE(foundation::FileManager::defaultManager().createDirectory(folder));
            auto png = pictureBytes(150, 100);
            ASSERT_TRUE(foundation::FileManager::defaultManager().writeAtomically(
                std::filesystem::path(folder) / "p.jpg", png));
        }
        auto cell = JTChatMessageImageCell::create(
            JTChatMessageImageCell::kIdentifier, m, session("s1"), c.timeRow, delegate);
        EXPECT_EQ(cell->contentImageView()->frame(), c.picture);
        // The body is the thumbnail's size.
        EXPECT_EQ(cell->contentImageView()->bodyRect().size, (ui::Size { 150, 100 }));
        EXPECT_EQ(cell->avatarView()->frame(), c.avatar);
        // This height covers the picture plus 12 and leaves the time row out: 112 in all three
        // cases, even where the measured row is 136.
        EXPECT_DOUBLE_EQ(cell->heightForCell, c.picture.height() + 12);
        auto g = JTChatMessageImageCell::measure({ 150, 100 }, c.incoming, c.timeRow, 375, 667);
        EXPECT_EQ(g.picture, c.picture);
        EXPECT_DOUBLE_EQ(g.rowHeight, c.rowHeight);
    }
}

// The same picture in a received and in an own bubble: it sits in its bubble's body the same
// way on both sides, mirrored, with no strip of the bubble's frame picture beside it.
TEST_F(JTChatMessageImageCellTest, BothSidesShowThePictureMirroredInTheirBubble)
{
    // A view 22 wider than its body (the tail and margin beside the avatar), and a picture of
    // the body's proportions inside its one-point border.
    const double allowance = JTShapedImageView::kAvatarSideAllowance;
    const ui::Size size { 150 + allowance, 100 };
    struct Box {
        // Starts inside out, so the first matching pixel sets all four edges. If none matches,
        // minX stays above maxX and the ASSERT_LT checks after drawing fail.
        double minX = 1e9, maxX = -1, minY = 1e9, maxY = -1;
    };
    // Where the picture (all red) shows in the drawn bubble, in points.
    auto drawnPicture = [&](bool isLeft) {
        auto view = JTShapedImageView::create({ 0, 0, size.width, size.height }, isLeft);
        // The body is 150 x 100 with a one-point border, so 148 x 98 fills the inside exactly and
        // is neither cropped nor stretched.
        ui::ImageContext red({ 148, 98 });
        red.context().fillRect({ 0, 0, 148, 98 }, ui::Color { 1, 0, 0, 1 });
        view->setImage(red.makeImage());
        auto drawn = ui::Renderer::renderImage(*view);
        Box box;
        for (int y = 0; drawn && y < drawn->pixelHeight(); ++y) {
            for (int x = 0; x < drawn->pixelWidth(); ++x) {
                ui::Color c = drawn->pixelColor(x, y);
                // Accepts only nearly pure, nearly opaque red. Blended pixels along the edges drop
                // out, which is one reason the comparisons below allow a point of difference.
                if (c.red < 0.8 || c.green > 0.2 || c.blue > 0.2 || c.alpha < 0.8)
                    continue;
                // Converts pixels to points. A pixel covers 1 / scale points, so the far edges add
                // that much: at scale 2, pixel 343 runs from 171.5 to 172.
                double px = x / drawn->scale(), py = y / drawn->scale();
                box.minX = std::min(box.minX, px);
                box.maxX = std::max(box.maxX, px + 1 / drawn->scale());
                box.minY = std::min(box.minY, py);
                box.maxY = std::max(box.maxY, py + 1 / drawn->scale());
            }
        }
        return box;
    };
    Box received = drawnPicture(true), own = drawnPicture(false);
    ASSERT_LT(received.minX, received.maxX);
    ASSERT_LT(own.minX, own.maxX);
    // The tail side of one is the tail side of the other, the far side the far side.
    EXPECT_NEAR(received.minX, size.width - own.maxX, 1.0);
    EXPECT_NEAR(size.width - received.maxX, own.minX, 1.0);
    EXPECT_NEAR(received.minY, own.minY, 1.0);
    EXPECT_NEAR(size.height - received.maxY, size.height - own.maxY, 1.0);
    // The bubble's frame shows at most its one-point border beside the picture; the tail and
    // margin stay clear of it.
    EXPECT_LE(size.width - received.maxX, 1.0);
    EXPECT_LE(own.minX, 1.0);
    // With an allowance of 22 the received picture starts near 23, and the own one ends near 172 -
    // 22 - 1 = 149.
    EXPECT_NEAR(received.minX, allowance + 1, 1.0);
    EXPECT_NEAR(own.maxX, size.width - allowance - 1, 1.0);
}

// Progress arrives as notifications that reach every picture view, so each view has to pick out
// its own by message id. The checks follow each post directly, without running the loop, so the
// views must react during the post.
TEST_F(JTChatMessageImageCellTest, SendProgressShowsTheRingOfItsMessageOnly)
{
    // No such file exists, so this own bubble is 70 x 70 despite the 1000 x 2000 in its message.
    // It stands by as a view whose ring must stay hidden through all the posts below.
    auto m = picture(false, "none.jpg", "", "1000", "2000");
    auto cell = JTChatMessageImageCell::create(
        JTChatMessageImageCell::kIdentifier, m, session("s1"), false, delegate);
    auto view = JTShapedImageView::create({ 0, 0, 154, 100 }, false);
    view->messageID = "m-1";
    auto& ring = *view->radialProgressView();
    EXPECT_TRUE(ring.isHidden());
    // The initial text carries a percent sign; the values set by progress do not.
    EXPECT_EQ(ring.centerLabel().text(), "0%");
    auto& center = foundation::NotificationCenter::defaultCenter();
    struct Step {
        const char* id;
        double progress;
        bool hidden;
        std::string label;
    };
    // A foreign id changes nothing, not even the label. Progress is a fraction shown as a
    // percentage, so 0.5 reads "50", and 1.7 is held at "100".
    for (const Step& s : std::vector<Step> {
             { "other", 0.3, true, "0%" },
             { "m-1", 0.5, false, "50" },
             { "m-1", 1.7, false, "100" },
         }) {
        SCOPED_TRACE(s.id);
        center.post(chatntf::kSendProgress, {},
            foundation::Dictionary {
                { chatntf::kMessageIdKey, s.id }, { chatntf::kProgressKey, s.progress } });
        EXPECT_EQ(ring.isHidden(), s.hidden);
        EXPECT_EQ(ring.centerLabel().text(), s.label);
    }
    // Completion carries a whole message model instead of a bare id. Only its messageID is filled
    // in, which is enough for the view to recognise it and hide the ring.
    auto done = std::make_shared<MessageModel>();
    done->messageID = "m-1";
    center.post(chatntf::kSendComplete, {},
        foundation::Dictionary { { chatntf::kMessageModelKey, foundation::Value(done) } });
    EXPECT_TRUE(ring.isHidden());

    // 70 x 70 has no room for a ring.
    auto small = JTShapedImageView::create({ 0, 0, 70, 70 }, true);
    small->messageID = "m-2";
    center.post(chatntf::kSendProgress, {},
        foundation::Dictionary {
            { chatntf::kMessageIdKey, "m-2" }, { chatntf::kProgressKey, 0.5 } });
    EXPECT_TRUE(small->radialProgressView()->isHidden());
    EXPECT_TRUE(cell->contentImageView()->radialProgressView()->isHidden());
}

// Each row downloads one link for a received picture and then checks the folder and the view. The
// ServerError row sends a valid picture with status 500, so the status alone must be enough to
// reject it.
TEST_F(JTChatMessageImageCellTest, DownloadKeepsTheFirstJpegOnly)
{
    struct Case {
        const char* name;
        std::string body;
        int status;
        bool fileBefore;
        bool written;  // a new JPEG is in the folder afterwards
    };
    auto& files = foundation::FileManager::defaultManager();
    int n = 0;
    for (const Case& c : std::vector<Case> {
             { "Fresh", pictureBytes(300, 200), 200, false, true },
             { "ExistingFileStays", pictureBytes(300, 200), 200, true, false },
             { "NotAPicture", "<html>oops</html>", 200, false, false },
             { "ServerError", pictureBytes(300, 200), 500, false, false },
         }) {
        SCOPED_TRACE(c.name);
        // A new link and file name per row, such as "/pic1.png" with "in1.jpg", keep the loader's
        // memory, the folder and the request count of one row from affecting the next.
        std::string path = "/pic" + std::to_string(++n) + ".png";
        std::string name = "in" + std::to_string(n) + ".jpg";
        server.serve(path, c.body, c.status);
        auto target = std::filesystem::path(folder) / name;
        if (c.fileBefore) {
            ASSERT_TRUE(files.createDirectory(folder));
            ASSERT_TRUE(files.writeAtomically(target, std::string("first copy")));
        }
        auto cell = JTChatMessageImageCell::create(JTChatMessageImageCell::kIdentifier,
            picture(true, name, url(path), "300", "200"), session("s1"), false, delegate);
        ASSERT_TRUE(waitUntil([&] { return loader->pendingFetchCount() == 0; }));
        // The fetch being over does not mean its result has been handled. Work queued on the test
        // clock has to run before the file and the view are checked.
        clock_->runUntilIdle();
        EXPECT_EQ(server.requests(path), 1);
        EXPECT_TRUE(cell->contentImageView()->radialProgressView()->isHidden());
        auto kept = files.contents(target);
        if (c.fileBefore) {
            ASSERT_TRUE(kept);
            // The stored text is not even a picture, yet it must survive: a file already under
            // that name is left alone whatever it holds.
            EXPECT_EQ(std::string(kept->begin(), kept->end()), "first copy");
        } else if (c.written) {
            ASSERT_TRUE(kept);
            auto decoded = ui::Image::decode(*kept);
            ASSERT_TRUE(decoded);
            // The file keeps the full 300 pixels of width, not the reduced size the bubble shows
            // it at.
            EXPECT_EQ(decoded->pixelWidth(), 300);
            EXPECT_NE(cell->contentImageView()->image(), nullptr);
        } else {
            EXPECT_FALSE(files.fileExists(target));
            EXPECT_EQ(cell->contentImageView()->image(), nullptr);
        }
    }
}

// The file name comes with the message, so it may hold path separators, be ".." or be empty. Such
// a picture is shown but never stored.
TEST_F(JTChatMessageImageCellTest, HostileNameWritesNothingOutsideTheFolder)
{
    server.serve("/evil.png", pictureBytes(120, 90));
    for (const char* name : { "../escape.jpg", "a/b.jpg", "..", "" }) {
        SCOPED_TRACE(name);
        // Together with the differing query after each link, this makes every round fetch again,
        // so a picture remembered from the previous name cannot stand in for a download.
        loader->clearMemory();
        auto cell = JTChatMessageImageCell::create(JTChatMessageImageCell::kIdentifier,
            picture(true, name, url("/evil.png") + "?" + name), session("s1"), false, delegate);
        ASSERT_TRUE(waitUntil([&] { return loader->pendingFetchCount() == 0; }));
        clock_->runUntilIdle();
        EXPECT_NE(cell->contentImageView()->image(), nullptr);  // still shown
    }
    auto& files = foundation::FileManager::defaultManager();
    // This is where "../escape.jpg" would land if the name were simply joined to the folder.
    EXPECT_FALSE(files.fileExists(std::filesystem::path(folder).parent_path() / "escape.jpg"));
    auto listing = files.contentsOfDirectory(folder);
    // Both a folder that was never made and an empty one are fine. A subfolder "a" left by
    // "a/b.jpg" would show up in this listing.
    EXPECT_TRUE(!listing || listing->empty());
}

// The file is 1000 x 2000, the link serves 10 x 10 and the message claims 100 x 100. The body size
// of 82.5 x 135 can therefore only have come from the file.
TEST_F(JTChatMessageImageCellTest, OwnPictureComesFromItsFileWithoutDownload)
{
    auto& files = foundation::FileManager::defaultManager();
    ASSERT_TRUE(files.createDirectory(folder));
    ASSERT_TRUE(files.writeAtomically(
        std::filesystem::path(folder) / "mine.jpg", pictureBytes(1000, 2000)));
    server.serve("/mine.png", pictureBytes(10, 10));
    auto cell = JTChatMessageImageCell::create(JTChatMessageImageCell::kIdentifier,
        picture(false, "mine.jpg", url("/mine.png")), session("s1"), false, delegate);
    clock_->runUntilIdle();
    EXPECT_EQ(server.requests("/mine.png"), 0);
    ASSERT_NE(cell->contentImageView()->image(), nullptr);
    EXPECT_EQ(cell->contentImageView()->bodyRect().size, (ui::Size { 82.5, 135 }));

    // Without its file the own side is 70 x 70 and falls back to the link.
    auto missing = JTChatMessageImageCell::create(JTChatMessageImageCell::kIdentifier,
        picture(false, "gone.jpg", url("/mine.png")), session("s1"), false, delegate);
    EXPECT_EQ(missing->contentImageView()->bodyRect().size, (ui::Size { 70, 70 }));
    ASSERT_TRUE(waitUntil([&] { return loader->pendingFetchCount() == 0; }));
    // The count covers both bubbles, so the single request belongs to the one without a file.
    EXPECT_EQ(server.requests("/mine.png"), 1);
}

// The first message turns on everything a received one must not show: the retry mark, the
// turn-task mark and the time row. The refill has to undo each of them as well as replace the
// picture.
TEST_F(JTChatMessageImageCellTest, RefillNeverShowsThePreviousPicture)
{
    auto own = picture(false, "x.jpg", "", "150", "100");
    own->msgSendState = 2;
    own->isTurnTask = true;
    auto cell = JTChatMessageImageCell::create(
        JTChatMessageImageCell::kIdentifier, own, session("s1"), true, delegate);
    std::string png = pictureBytes(4, 4);
    // The message has neither a file nor a link, so the picture is set by hand to have something
    // that could wrongly remain.
    cell->contentImageView()->setImage(ui::Image::decode(foundation::Data(png.begin(), png.end())));
    auto before = cell->contentImageView();
    // Counted while only the old picture view exists, as the figure to return to.
    std::size_t observers = foundation::NotificationCenter::defaultCenter().observationCount();

    cell->reuseCell(picture(true, "y.jpg", ""), session("s1"), false, delegate);
    EXPECT_NE(cell->contentImageView(), before);
    EXPECT_EQ(before->superview(), nullptr);
    EXPECT_EQ(cell->contentImageView()->image(), nullptr);
    EXPECT_TRUE(cell->msgRetryBtn()->isHidden());
    EXPECT_TRUE(cell->turnTaskImageView()->isHidden());
    EXPECT_EQ(cell->timeStampLabel(), nullptr);
    // This pointer still keeps the replaced view alive. It has to be let go before counting, or
    // the observers of both views would be included.
    before.reset();
    // The old picture view's observers went with it; the new one has its two.
    EXPECT_EQ(foundation::NotificationCenter::defaultCenter().observationCount(), observers);
}

// A refill of the message a bubble already shows keeps its picture view (and the picture
// composed into the bubble's shape); anything else builds a new one.
enum class PictureRefill { SameOwn, OwnFileRewritten, OtherOwnMessage, SameReceivedShown };

// One refill and what must come of it. keepsView and samePicture are separate because a new view
// may still show the picture decoded earlier, as in the OtherOwnMessage row.
struct RefillCase {
    const char* name;
    PictureRefill refill;
    bool keepsView;
    // Whether the picture shown is the one decoded before (an unchanged file is not read again).
    bool samePicture;
    ui::Size size;
    // GoogleTest prints parameters in its output; without this it would dump the raw bytes of the
    // struct.
    friend void PrintTo(const RefillCase& c, std::ostream* os) { *os << c.name; }
};

class PictureRefillTest : public JTChatMessageImageCellTest,
                          public testing::WithParamInterface<RefillCase> { };

TEST_P(PictureRefillTest, KeepsTheViewOnlyForTheSameShownPicture)
{
    const RefillCase& c = GetParam();
    auto& files = foundation::FileManager::defaultManager();
    ASSERT_TRUE(files.createDirectory(folder));
    const auto path = std::filesystem::path(folder) / "mine.jpg";
    ASSERT_TRUE(files.writeAtomically(path, pictureBytes(1000, 2000)));
    bool received = c.refill == PictureRefill::SameReceivedShown;
    auto m = received ? picture(true, "theirs.jpg", url("/theirs.png"))
                      : picture(false, "mine.jpg", "");
    auto cell = JTChatMessageImageCell::create(
        JTChatMessageImageCell::kIdentifier, m, session("s1"), false, delegate);
    // The link is not served, so the received bubble gets its picture by hand. Without one it
    // would not count as already shown.
    if (received) {
        std::string png = pictureBytes(4, 4);
        cell->contentImageView()->setImage(
            ui::Image::decode(foundation::Data(png.begin(), png.end())));
    }
    auto before = cell->contentImageView();
    // Holding both the view and the picture keeps their addresses from being reused, so the
    // pointer comparisons below cannot match by chance.
    auto shown = before->image();
    ASSERT_NE(shown, nullptr);

    switch (c.refill) {
    case PictureRefill::SameOwn:
    case PictureRefill::SameReceivedShown:
        break;
    case PictureRefill::OwnFileRewritten:
        // Swaps the sides under the same name. The message is unchanged, so only the file itself
        // can reveal that the shown picture is out of date, and the new body must be 154 x 77.
        ASSERT_TRUE(files.writeAtomically(path, pictureBytes(2000, 1000)));
        break;
    case PictureRefill::OtherOwnMessage:
        m = picture(false, "mine.jpg", "");
        // A different message object naming the same file: the view has to be rebuilt, but the
        // unchanged file gives the same decoded picture.
        break;
    }
    cell->reuseCell(m, session("s1"), false, delegate);
    EXPECT_EQ(cell->contentImageView() == before, c.keepsView);
    EXPECT_EQ(before->superview() != nullptr, c.keepsView);
    EXPECT_EQ(cell->contentImageView()->bodyRect().size, c.size);
    EXPECT_EQ(cell->contentImageView()->image() == shown, c.samePicture);
    EXPECT_NE(cell->contentImageView()->image(), nullptr);
}

// The received row expects 70 x 70 because its message claims 100 x 100, which is laid out at the
// minimum size; the 4 x 4 picture set by hand has no say. The lambda names each test after its
// row, so the names must be unique and made only of characters GoogleTest accepts.
INSTANTIATE_TEST_SUITE_P(, PictureRefillTest,
    testing::Values(RefillCase { "SameOwn", PictureRefill::SameOwn, true, true, { 82.5, 135 } },
        RefillCase {
            "OwnFileRewritten", PictureRefill::OwnFileRewritten, false, false, { 154, 77 } },
        RefillCase {
            "OtherOwnMessage", PictureRefill::OtherOwnMessage, false, true, { 82.5, 135 } },
        RefillCase {
            "SameReceivedShown", PictureRefill::SameReceivedShown, true, true, { 70, 70 } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(JTChatMessageImageCellTest, TapOpensTheBrowserFromTheWindowRectangle)
{
    auto m = picture(true, "t.jpg", "", "150", "100");
    auto cell = JTChatMessageImageCell::create(
        JTChatMessageImageCell::kIdentifier, m, session("s1"), false, delegate);
    // The offset of 100 makes window coordinates differ from the cell's own. The picture's y of 16
    // becomes 116, and x is 37 + 22 = 59, so a rectangle left in cell coordinates would fail the
    // last check.
    cell->setFrame({ 0, 100, 375, 126 });
    window->addSubview(cell);
    ASSERT_TRUE(ui::drive::tap(*cell->contentImageView()));
    cell->forward();
    EXPECT_EQ(delegate->calls,
        (std::vector<std::string> { "browser:" + m->messageID, "forward:" + m->messageID }));
    // Without a picture yet, from the bubble's body (past its tail beside the avatar).
    EXPECT_EQ(delegate->rect, (ui::Rect { 59, 116, 150, 100 }));
}

// A failed message addressed to the user's own id. Going through the retry dialog must post no
// progress or completion and must leave the failed state as it was.
TEST_F(JTChatMessageImageCellTest, ResendToOneselfKeepsTheRetryMark)
{
    auto own = picture(false, "self.jpg", "", "150", "100");
    own->to = kMe;
    own->msgSendState = 2;
    auto cell = JTChatMessageImageCell::create(
        JTChatMessageImageCell::kIdentifier, own, session("s1"), false, delegate);
    // Starts listening before the retry, so that a notification posted at any step of it would be
    // caught.
    Recorder progress({ chatntf::kSendProgress, chatntf::kSendComplete });
    cell->msgRetryBtnAction();
    ASSERT_TRUE(ui::AlertView::current());
    // The retry mark only raises an alert, so the outcome can be judged only after a button is
    // chosen and the queued work has run.
    ui::AlertView::current()->dismissWithClickedButtonIndex(1);
    clock_->runUntilIdle();
    EXPECT_FALSE(cell->msgRetryBtn()->isHidden());
    EXPECT_TRUE(progress.posts.empty());
    EXPECT_EQ(own->msgSendState, 2);
}

}  // namespace
}  // namespace chattest
