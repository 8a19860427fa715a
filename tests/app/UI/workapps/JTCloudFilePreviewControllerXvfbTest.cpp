// The cloud preview of a kept text file in the real web engine under a private Xvfb, signed in
// as 10001 against the stand-in: the file declares no charset, so it shows as UTF-8 when it
// reads so and otherwise as GB18030, never as the engine's Latin-1. The engine works in real
// time in its own process, so the waits have a real-time bound.
#include "app/UI/workapps/JTCloudFilePreviewController.h"

#include "app/UI/workapps/JTCloudFileRow.h"
#include "app/storage/JTCloudFileCache.h"
#include "tests/app/UI/workapps/ConferenceTestSupport.h"
#include "tests/app/UI/workapps/WorkAppsXvfb.h"
#include "tests/platform/ui/web/PageProcess.h"

#include "platform/foundation/Json.h"
#include "platform/ui/web/WebView.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr double kEngineSeconds = 30.0;

class CloudPreviewEngineTest : public conferencetest::ConferenceUiTest {
protected:
    void SetUp() override
    {
        ConferenceUiTest::SetUp();
        if (std::string why; !workappstest::useSharedXvfb(why))
            GTEST_SKIP() << "no private X server: " << why;
        signIn();
    }
    void TearDown() override
    {
        page.reset();
        ConferenceUiTest::TearDown();
    }
    static bool engineWait(const std::function<bool()>& done)
    {
        return foundation::RunLoop::main().runUntil(done, kEngineSeconds);
    }
    std::string run(const std::string& script)
    {
        std::optional<foundation::Result<foundation::Value>> result;
        page->webView()->evaluateJavaScript(
            script, [&](foundation::Result<foundation::Value> r) { result.emplace(std::move(r)); });
        if (!engineWait([&] { return result.has_value(); }) || !result->ok())
            return "<no answer>";
        return result->value().string();
    }

    std::shared_ptr<JTCloudFilePreviewController> page;
};

TEST_F(CloudPreviewEngineTest, KeptTextFileShowsInTheCharsetItIsWrittenIn)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::string text;  // as the page shows it
        std::string characterSet;  // as the page names it
    };
    const std::vector<Case> cases = {
        { "utf8.txt", "会议纪要：周一 9:00\n", "会议纪要：周一 9:00\n", "UTF-8" },
        // "会议纪要" as Notepad of a Chinese Windows saves it.
        { "gbk.txt", "\xBB\xE1\xD2\xE9\xBC\xCD\xD2\xAA\n", "会议纪要\n", "gb18030" },
        { "main.cpp", "int main() { return 0; }\n", "int main() { return 0; }\n", "UTF-8" },
    };
    auto cache = JTCloudFileCache::current();
    ASSERT_TRUE(cache);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto path = cache->pathFor("3013", "1", c.name);
        ASSERT_TRUE(path);
        std::filesystem::create_directories(std::filesystem::path(*path).parent_path());
        std::ofstream(*path, std::ios::binary) << c.bytes;

        page = std::make_shared<JTCloudFilePreviewController>(
            ui::WebRequest { cloudrow::fileURL(*path) }, c.name, false);
        open(page);
        ASSERT_EQ(page->webView()->engineProblem(), "");
        // Each preview starts a page process of its own: waited for on its own.
        ASSERT_TRUE(ui::testing::startPageProcess(*page->webView()));
        ASSERT_TRUE(engineWait([&] { return !page->activityIndicatorView()->isAnimating(); }));
        EXPECT_TRUE(page->noticeLabel()->isHidden());
        EXPECT_EQ(run("document.contentType"), "text/plain");
        EXPECT_EQ(run("document.characterSet"), c.characterSet);
        EXPECT_EQ(run("document.body.textContent"), c.text);
        EXPECT_FALSE(page->webView()->javaScriptEnabled());
    }
}

}  // namespace
