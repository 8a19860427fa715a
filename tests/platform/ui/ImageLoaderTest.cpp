/*
 * Loads pictures from a test server on loopback and checks where each answer comes from, what is
 * cached and who gets told. The requests are real, so tests wait by pumping the main queue, while
 * the fixture's clock is run by hand. The first tests call the loader directly; the later ones go
 * through image views and buttons that are given a URL. The server can hold a reply until
 * released, which lets a test cancel, reuse or destroy something while a download is under way.
 */
#include "platform/ui/ImageLoader.h"

#include "platform/foundation/DiskCache.h"
#include "platform/foundation/HttpClient.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ImageViewWebCache.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/ImageServer.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace ui {
namespace {

const Color kRed { 1, 0, 0, 1 };
const Color kBlue { 0, 0, 1, 1 };

std::string pngOf(const Color& color)
{
    ImageContext context({ 4, 4 });
    context.context().fillRect({ 0, 0, 4, 4 }, color);
    // Ends up empty if encoding fails, which the server would then send as an empty body.
    std::optional<foundation::Data> png = context.makeImage()->encodePNG();
    return png ? std::string(png->begin(), png->end()) : std::string();
}

bool isColor(const std::shared_ptr<Image>& image, const Color& color)
{
    // No image counts as no match, so a negative check also passes on a view that shows nothing.
    if (!image || image->pixelWidth() == 0)
        return false;
    Color c = image->pixelColor(0, 0);
    return std::abs(c.red - color.red) < 0.02 && std::abs(c.green - color.green) < 0.02
        && std::abs(c.blue - color.blue) < 0.02;
}

struct Answer {
    std::shared_ptr<Image> image;
    std::optional<foundation::Error> error;
    ImageCacheType from = ImageCacheType::None;
};

class ImageLoaderTest : public testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // Made after the base set-up, because makeLoader hands over the base fixture's clock.
        loader = makeLoader();
    }
    void TearDown() override
    {
        // The loader goes first, then its remaining traffic drains while the clock and server
        // still exist; the wait needs the clock, so the base tear-down comes last.
        loader.reset();
        waitForNetworkIdle();
        UiTest::TearDown();
    }

    [[nodiscard]] std::shared_ptr<ImageLoader> makeLoader() const
    {
        // Each call gives a loader with nothing in memory over the same folder on disk, which is
        // how a test plays a restart.
        return std::make_shared<ImageLoader>(
            std::make_shared<foundation::DiskCache>(home.path() / "images", 1 << 20, clock));
    }
    // Real I/O on loopback: pumps the main queue until `done` or ten real seconds pass.
    static bool waitUntil(const std::function<bool()>& done)
    {
        // A false result means the ten seconds ran out, so callers wrap the call in an
        // expectation.
        return foundation::RunLoop::main().runUntil(done, 10.0);
    }
    void waitForNetworkIdle()
    {
        // The HTTP client is shared by the process, so this waits for requests from other loaders
        // as well. Running the clock afterwards carries out work that the last replies may have
        // left queued.
        EXPECT_TRUE(
            waitUntil([] { return foundation::HttpClient::shared().inFlightCount() == 0; }));
        EXPECT_TRUE(clock->runUntilIdle());
    }
    // Loads `url` and waits for the answer.
    Answer loadAndWait(const std::string& url, ImageLoadOptions options = {})
    {
        std::optional<Answer> answer;
        loader->load(url, options, nullptr,
            [&](std::shared_ptr<Image> image, std::optional<foundation::Error> error,
                ImageCacheType from) {
                answer = Answer { image, error, from };
            });
        EXPECT_TRUE(waitUntil([&] { return answer.has_value(); }));
        // After a time-out this is an answer with neither image nor error, and the expectation
        // above has already failed.
        return answer.value_or(Answer {});
    }

    testsupport::TempHome home;
    testsupport::ImageServer server;
    std::shared_ptr<ImageLoader> loader;
};

TEST_F(ImageLoaderTest, DownloadsOnceThenAnswersFromMemoryAndDisk)
{
    server.serve("/a.png", pngOf(kRed));
    Answer first = loadAndWait(server.url("/a.png"));
    ASSERT_FALSE(first.error.has_value());
    EXPECT_TRUE(isColor(first.image, kRed));
    EXPECT_EQ(first.from, ImageCacheType::None);
    EXPECT_TRUE(loader->diskCache()->containsKey(server.url("/a.png")));

    // The memory layer answers inside the call.
    bool answered = false;
    loader->load(server.url("/a.png"), {}, nullptr,
        [&](std::shared_ptr<Image> image, std::optional<foundation::Error>, ImageCacheType from) {
            answered = true;
            EXPECT_EQ(from, ImageCacheType::Memory);
            // The same object as before, so nothing was decoded again.
            EXPECT_EQ(image, first.image);
        });
    EXPECT_TRUE(answered);

    loader = makeLoader();  // same folder, empty memory
    Answer fromDisk = loadAndWait(server.url("/a.png"));
    EXPECT_EQ(fromDisk.from, ImageCacheType::Disk);
    EXPECT_TRUE(isColor(fromDisk.image, kRed));
    EXPECT_EQ(server.requests("/a.png"), 1);
}

TEST_F(ImageLoaderTest, LoadsOfOneURLShareOneDownloadAndSeeItsProgress)
{
    std::string png = pngOf(kBlue);
    server.serve("/shared.png", png);
    // The reply is held so that the second and third load arrive while the first is still open.
    server.hold("/shared.png");
    std::vector<Answer> answers;
    std::vector<std::size_t> lastProgress(3, 0);
    for (int i = 0; i < 3; ++i)
        loader->load(
            server.url("/shared.png"), {},
            [&, i](std::size_t received, std::size_t) { lastProgress[i] = received; },
            [&](std::shared_ptr<Image> image, std::optional<foundation::Error> error,
                ImageCacheType from) {
                answers.push_back({ image, error, from });
            });
    EXPECT_EQ(loader->pendingFetchCount(), 1u);
    ASSERT_TRUE(waitUntil([&] { return server.requests("/shared.png") > 0; }));
    server.release("/shared.png");
    ASSERT_TRUE(waitUntil([&] { return answers.size() >= 3; }));
    // Leaves time for a surplus answer to show up before they are counted.
    waitForNetworkIdle();
    ASSERT_EQ(answers.size(), 3u) << "each load answers once";
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(isColor(answers[i].image, kBlue));
        EXPECT_EQ(answers[i].image, answers[0].image);
        // The last report equals the full body size for each of the three loads, not just the one
        // that started the download.
        EXPECT_EQ(lastProgress[i], png.size());
    }
    EXPECT_EQ(server.requests("/shared.png"), 1);
}

TEST_F(ImageLoaderTest, AFailedDownloadIsNeverCachedAndNotTriedAgainUnlessAsked)
{
    struct Case {
        const char* path;
        int status;
        std::string body;
        std::string domain;
        int code;
    };
    // The 500 row carries a good picture, so the status alone must make it fail; the last row has
    // a good status and a body that will not decode.
    const std::vector<Case> cases {
        { "/missing.png", 404, "", kImageLoaderErrorDomain, int(ImageLoaderError::BadStatus) },
        { "/broken.png", 500, pngOf(kRed), kImageLoaderErrorDomain,
            int(ImageLoaderError::BadStatus) },
        { "/garbage.png", 200, "<html>not a picture</html>", kImageLoaderErrorDomain,
            int(ImageLoaderError::NotAnImage) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string url = server.url(c.path);
        server.serve(c.path, c.body, c.status);
        Answer failed = loadAndWait(url);
        EXPECT_EQ(failed.image, nullptr);
        ASSERT_TRUE(failed.error.has_value());
        EXPECT_EQ(failed.error->domain, c.domain);
        EXPECT_EQ(failed.error->code, c.code);
        EXPECT_FALSE(loader->diskCache()->containsKey(url));
        EXPECT_EQ(loader->cachedImage(url), nullptr);
        EXPECT_TRUE(loader->hasFailed(url));

        // Not tried again in this process: answered at once, no request.
        server.serve(c.path, pngOf(kBlue));
        bool answered = false;
        loader->load(url, {}, nullptr,
            [&](std::shared_ptr<Image> image, std::optional<foundation::Error> error,
                ImageCacheType) {
                answered = true;
                EXPECT_EQ(image, nullptr);
                // Inside the lambda this leaves the callback and not the test.
                ASSERT_TRUE(error.has_value());
                EXPECT_EQ(error->code, int(ImageLoaderError::FailedBefore));
            });
        EXPECT_TRUE(answered);
        // The server would now send a good picture, so an unchanged count shows that the refusal
        // came from the loader.
        EXPECT_EQ(server.requests(c.path), 1);

        // Asking for a retry goes back to the server, and its success wipes the failure mark.
        Answer retried = loadAndWait(url, { .retryFailed = true });
        EXPECT_FALSE(retried.error.has_value());
        EXPECT_TRUE(isColor(retried.image, kBlue));
        EXPECT_FALSE(loader->hasFailed(url));
        EXPECT_EQ(server.requests(c.path), 2);
    }
}

TEST_F(ImageLoaderTest, AnUnreachableServerFailsWithTheTransportError)
{
    const std::string url = "http://127.0.0.1:1/x.png";  // nothing listens on port 1
    Answer failed = loadAndWait(url);
    ASSERT_TRUE(failed.error.has_value());
    // The transport's own domain comes through, not the loader's, because no HTTP status was ever
    // received.
    EXPECT_EQ(failed.error->domain, foundation::kURLErrorDomain);
    EXPECT_FALSE(loader->diskCache()->containsKey(url));
}

TEST_F(ImageLoaderTest, RefreshDownloadsAgainAndAFailedRefreshKeepsTheCachedCopy)
{
    std::string url = server.url("/r.png");
    server.serve("/r.png", pngOf(kRed));
    ASSERT_TRUE(isColor(loadAndWait(url).image, kRed));

    server.serve("/r.png", pngOf(kBlue));
    // Red is already cached by now, yet the refresh must ask the server again and replace it.
    Answer refreshed = loadAndWait(url, { .refreshCached = true });
    EXPECT_TRUE(isColor(refreshed.image, kBlue));
    EXPECT_EQ(server.requests("/r.png"), 2);
    EXPECT_TRUE(isColor(loadAndWait(url).image, kBlue));

    server.serve("/r.png", "", 503);
    // A failed refresh reports its error but must not evict what is stored.
    Answer failed = loadAndWait(url, { .retryFailed = true, .refreshCached = true });
    EXPECT_TRUE(failed.error.has_value());
    EXPECT_TRUE(isColor(loader->cachedImage(url), kBlue));
    // Without this the memory layer could answer, and a lost file on disk would go unnoticed.
    loader->clearMemory();
    EXPECT_TRUE(isColor(loader->cachedImage(url), kBlue));  // still on disk
}

TEST_F(ImageLoaderTest, ACancelledLoadNeverCompletesAndIsNoFailure)
{
    std::string url = server.url("/c.png");
    server.serve("/c.png", pngOf(kRed));
    server.hold("/c.png");
    bool completed = false;
    ImageLoadID id = loader->load(url, {}, nullptr,
        [&](std::shared_ptr<Image>, std::optional<foundation::Error>, ImageCacheType) {
            completed = true;
        });
    ASSERT_TRUE(waitUntil([&] { return server.requests("/c.png") > 0; }));
    loader->cancel(id);
    EXPECT_EQ(loader->pendingFetchCount(), 0u);
    // The reply is let go only after the cancel, which is when a late completion could slip
    // through.
    server.release("/c.png");
    waitForNetworkIdle();
    EXPECT_FALSE(completed);
    EXPECT_EQ(server.requests("/c.png"), 1);
    EXPECT_FALSE(loader->hasFailed(url));
}

// Views ------------------------------------------------------------------------------------

struct ReuseCase {
    // Also used as the test's name, where GoogleTest accepts letters, digits and underscores, and
    // no repeats.
    const char* name;
    bool releaseOldFirst;  // the earlier URL answers before the current one
    int currentStatus;  // the current URL's answer
    bool otherViewWantsOld;  // the earlier download goes on for another view
};

class ImageViewReuseTest : public ImageLoaderTest,
                           public ::testing::WithParamInterface<ReuseCase> { };

// One view is given two URLs in turn, and the two replies are let go in a chosen order. The
// earlier picture must not show at either step.
TEST_P(ImageViewReuseTest, AReusedViewNeverShowsThePreviousURLsPicture)
{
    const ReuseCase& c = GetParam();
    server.serve("/old.png", pngOf(kRed));
    server.serve("/new.png", c.currentStatus == 200 ? pngOf(kBlue) : "", c.currentStatus);
    server.hold("/old.png");
    server.hold("/new.png");
    auto view = std::make_shared<ImageView>(Rect { 0, 0, 40, 40 });
    auto other = std::make_shared<ImageView>(Rect { 0, 0, 40, 40 });
    auto oldPlaceholder = std::make_shared<Image>(2, 2);
    auto newPlaceholder = std::make_shared<Image>(2, 2);

    bool otherDone = false;
    // Starts first, so that the reused view joins this download and giving up its share must not
    // stop it.
    if (c.otherViewWantsOld)
        setImageWithURL(
            *other, server.url("/old.png"), nullptr, [&](auto, auto, auto) { otherDone = true; },
            {}, loader);
    bool oldDone = false, newDone = false;
    setImageWithURL(
        *view, server.url("/old.png"), oldPlaceholder, [&](auto, auto, auto) { oldDone = true; },
        {}, loader);
    EXPECT_EQ(view->image(), oldPlaceholder);
    // The earlier download is on the wire before the view is reused.
    ASSERT_TRUE(waitUntil([&] { return server.requests("/old.png") > 0; }));
    setImageWithURL(
        *view, server.url("/new.png"), newPlaceholder, [&](auto, auto, auto) { newDone = true; },
        {}, loader);
    EXPECT_EQ(view->image(), newPlaceholder);

    const std::vector<const char*> order = c.releaseOldFirst
        ? std::vector { "/old.png", "/new.png" }
        : std::vector { "/new.png", "/old.png" };
    // Both requests have to be open, or the order of release would not decide the order of the
    // replies.
    ASSERT_TRUE(waitUntil([&] { return server.requests("/new.png") > 0; }));
    for (std::size_t step = 0; step < order.size(); ++step) {
        const char* path = order[step];
        server.release(path);
        // The released answer is in once only the other request may still be open.
        std::size_t stillOpen = order.size() - step - 1;
        // At step 0 one request may remain, at step 1 none. Fewer is fine, since the download the
        // view gave up may already have been cancelled.
        ASSERT_TRUE(waitUntil(
            [&] { return foundation::HttpClient::shared().inFlightCount() <= stillOpen; }));
        EXPECT_TRUE(clock->runUntilIdle());
        EXPECT_FALSE(isColor(view->image(), kRed)) << "after " << path;
    }
    // The transfer can end before its completion is queued; wait for the completion itself.
    EXPECT_TRUE(waitUntil([&] {
        clock->runUntilIdle();
        return newDone;
    }));
    EXPECT_FALSE(isColor(view->image(), kRed));
    // The load that was replaced stays silent, even where its download finishes for the other
    // view.
    EXPECT_FALSE(oldDone);
    // A failure leaves the current URL's placeholder in place and does not bring back anything
    // older.
    if (c.currentStatus == 200)
        EXPECT_TRUE(isColor(view->image(), kBlue));
    else
        EXPECT_EQ(view->image(), newPlaceholder);
    if (c.otherViewWantsOld) {
        // The transfer can end before its completion is queued; wait for the answer itself.
        EXPECT_TRUE(waitUntil([&] {
            clock->runUntilIdle();
            return otherDone;
        }));
        EXPECT_TRUE(isColor(other->image(), kRed));
    }
    waitForNetworkIdle();
    EXPECT_EQ(server.requests("/old.png"), 1);
    EXPECT_EQ(server.requests("/new.png"), 1);
}

INSTANTIATE_TEST_SUITE_P(, ImageViewReuseTest,
    ::testing::Values(ReuseCase { "OldAnswersLast", false, 200, false },
        ReuseCase { "OldAnswersFirst", true, 200, false },
        ReuseCase { "OldGoesOnForAnotherView", true, 200, true },
        ReuseCase { "OldGoesOnForAnotherViewAndAnswersLast", false, 200, true },
        ReuseCase { "CurrentFails", false, 404, false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ImageLoaderTest, ButtonStatesLoadIndependently)
{
    server.serve("/normal.png", pngOf(kRed));
    server.serve("/pressed.png", pngOf(kBlue));
    auto button = Button::create();
    int done = 0;
    setImageWithURL(
        *button, server.url("/normal.png"), ControlState::Normal, nullptr,
        [&](auto, auto, auto) { ++done; }, {}, loader);
    // A second load on the same button must not cancel the first, as it would on an image view,
    // because the two states hold separate pictures.
    setImageWithURL(
        *button, server.url("/pressed.png"), ControlState::Highlighted, nullptr,
        [&](auto, auto, auto) { ++done; }, {}, loader);
    ASSERT_TRUE(waitUntil([&] { return done >= 2; }));
    waitForNetworkIdle();
    EXPECT_EQ(done, 2);
    EXPECT_TRUE(isColor(button->imageForState(ControlState::Normal), kRed));
    EXPECT_TRUE(isColor(button->imageForState(ControlState::Highlighted), kBlue));
}

TEST_F(ImageLoaderTest, AViewThatDiesWhileLoadingGetsNothing)
{
    server.serve("/late.png", pngOf(kRed));
    server.hold("/late.png");
    bool completed = false;
    {
        // The view is freed at the end of this block, with its request already on the wire.
        auto view = std::make_shared<ImageView>(Rect { 0, 0, 40, 40 });
        setImageWithURL(
            *view, server.url("/late.png"), nullptr, [&](auto, auto, auto) { completed = true; },
            {}, loader);
        ASSERT_TRUE(waitUntil([&] { return server.requests("/late.png") > 0; }));
    }
    server.release("/late.png");
    // The download is not abandoned with the view: it runs to its end, and the picture lands in
    // the cache.
    ASSERT_TRUE(waitUntil([&] { return loader->pendingFetchCount() == 0; }));
    waitForNetworkIdle();
    EXPECT_FALSE(completed);
    EXPECT_EQ(server.requests("/late.png"), 1);
    EXPECT_TRUE(isColor(loader->cachedImage(server.url("/late.png")), kRed));
}

}  // namespace
}  // namespace ui
