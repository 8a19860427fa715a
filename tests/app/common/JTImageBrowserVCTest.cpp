#include "app/common/JTImageBrowserVC.h"

#include "app/EIM_XMPP/Model/MessageModel.h"
#include "platform/ui/GraphicsContext.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/TempHome.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::shared_ptr<MessageModel> picture(std::int64_t fileType, std::string name)
{
    auto m = std::make_shared<MessageModel>();
    m->fileType = fileType;
    m->imageChatData = std::make_shared<ChatImageDataModel>();
    m->imageChatData->imageName = std::move(name);
    return m;
}

void writePicture(const fs::path& file, double width)
{
    ui::ImageContext ctx({ width, 10 }, 1);
    ctx.context().fillRect({ 0, 0, width, 10 }, ui::Color::rgb(10, 200, 30));
    ASSERT_TRUE(ctx.makeImage()->writePNG(file));
}

class JTImageBrowserVCTest : public ui::testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        folder_ = home_.path() / "session";
        fs::create_directories(folder_);
        for (int i = 0; i < 4; ++i)
            writePicture(folder_ / ("p" + std::to_string(i) + ".png"), 10 + i);
        // A picture beside the conversation's folder that a peer's name must not reach.
        writePicture(home_.path() / "secret.png", 99);
    }
    testsupport::TempHome home_;
    fs::path folder_;
};

TEST_F(JTImageBrowserVCTest, LoadsPicturesOfTheFolderOnly)
{
    struct Case {
        const char* name;
        std::vector<std::shared_ptr<MessageModel>> messages;
        std::string current;
        std::vector<double> widths;
        long currentIndex;
    };
    const Case cases[] = {
        { "OpensAtTheTappedPicture",
            { picture(1, "p0.png"), picture(1, "p1.png"), picture(1, "p2.png") }, "p1.png",
            { 10, 11, 12 }, 1 },
        { "AnimatedPicturesAndTextsAreLeftOut",
            { picture(-1, "p0.png"), picture(0, "p1.png"), picture(1, "p2.png") }, "p2.png", { 12 },
            0 },
        { "MissingFileOpensAtThePictureBefore",
            { picture(1, "p0.png"), picture(1, "gone.png"), picture(1, "p3.png") }, "gone.png",
            { 10, 13 }, 0 },
        { "NamesLeavingTheFolderAreSkipped",
            { picture(1, "../secret.png"), picture(1, "/etc/passwd"), picture(1, "p2.png"),
                picture(1, ".."), picture(1, "") },
            "p2.png", { 12 }, 0 },
        { "UnknownNameOpensAtTheFirst", { picture(1, "p0.png"), picture(1, "p1.png") }, "none",
            { 10, 11 }, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JTChatPictures pictures = loadChatPictures(folder_.string(), c.messages, c.current);
        std::vector<double> widths;
        for (const auto& image : pictures.images)
            widths.push_back(image->size().width);
        EXPECT_EQ(widths, c.widths);
        EXPECT_EQ(pictures.currentIndex, c.currentIndex);
    }
}

}  // namespace
