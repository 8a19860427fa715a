// The viewer's page builder on its own: the page comes back on the main queue and is the page
// the viewer always loaded; only the latest build of a living builder is handed over, a dropped
// build's work hears the stop, and a build that finished before it was dropped still hands
// nothing over. Builds that must be in flight are held at a gate on the pool.
#include "app/UI/Mail_Nav/model/MailPageBuilder.h"

#include "tests/app/UI/Mail_Nav/PageBuildGate.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "tests/support/TestClock.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mailuitest {
namespace {

constexpr double kIdleSeconds = 60;

std::shared_ptr<const std::string> body(std::string text)
{
    return std::make_shared<const std::string>(std::move(text));
}

class MailPageBuilderTest : public testing::Test {
protected:
    void SetUp() override { foundation::Clock::setShared(clock); }
    void TearDown() override
    {
        gate.open();
        EXPECT_TRUE(clock->runUntilIdle(kIdleSeconds));
        foundation::Clock::setShared(nullptr);
    }
    // Waits (the main loop turning) until `n` gated builds have begun on the pool.
    [[nodiscard]] bool begun(int n)
    {
        return foundation::RunLoop::main().runUntil([&] { return gate.begun() >= n; }, 30);
    }

    std::shared_ptr<foundation::TestClock> clock = std::make_shared<foundation::TestClock>();
    PageBuildGate gate;
    std::vector<mailbody::Page> pages;
};

TEST_F(MailPageBuilderTest, ThePageComesBackOnTheMainQueueAsTheViewerAlwaysLoadedIt)
{
    const std::string html = "<p onclick=\"x()\">Hi <img src=\"cid:logo@x\"></p><blockquote>q"
                             "</blockquote><img src=\"x-mailcore-image:1.2\">";
    MailPageBuilder builder;
    builder.start(body(html), [&](mailbody::Page page) { pages.push_back(std::move(page)); });
    EXPECT_TRUE(builder.isBuilding());
    // Only a main-queue task hands it over: not in the turn that started it.
    ASSERT_TRUE(foundation::DispatchQueue::waitForBackgroundIdle(kIdleSeconds));
    EXPECT_TRUE(pages.empty());
    foundation::RunLoop::main().drain();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_FALSE(builder.isBuilding());
    const mailbody::Page expected = mailbody::buildPage(html);
    EXPECT_EQ(pages[0].html, mailbody::secondPass(expected.html));
    EXPECT_EQ(pages[0].inlineImageUrls, expected.inlineImageUrls);
    EXPECT_EQ(pages[0].inlineImageUrls,
        (std::vector<std::string> { "cid:logo@x", "x-mailcore-image:1.2" }));
}

// A second body while the first is still building: the first's work hears the stop and hands
// nothing over; only the second's page comes.
TEST_F(MailPageBuilderTest, OnlyTheLatestBuildIsHandedOverAndTheOneBeforeHearsTheStop)
{
    MailPageBuilder builder;
    std::vector<std::string> from;
    builder.start(
        body("<p>first</p>"), [&](mailbody::Page) { from.push_back("first"); }, gate.build());
    ASSERT_TRUE(begun(1));
    builder.start(body("<p>second</p>"), [&](mailbody::Page page) {
        from.push_back("second");
        pages.push_back(std::move(page));
    });
    gate.open();
    ASSERT_TRUE(clock->runUntilIdle(kIdleSeconds));
    EXPECT_EQ(from, std::vector<std::string> { "second" });
    EXPECT_EQ(gate.stopped(), 1);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_NE(pages[0].html.find("<p>second</p>"), std::string::npos);
}

// Dropped while its work runs, by cancel() or by the builder's end: the work hears the stop,
// nothing is handed over, and nothing of the builder is reached afterwards.
TEST_F(MailPageBuilderTest, ADroppedBuildsWorkHearsTheStopAndHandsNothingOver)
{
    for (const bool endsBuilder : { false, true }) {
        SCOPED_TRACE(endsBuilder ? "the builder ends" : "cancel()");
        PageBuildGate held;
        bool done = false;
        auto builder = std::make_unique<MailPageBuilder>();
        builder->start(
            body("<p>gone</p>"), [&](mailbody::Page) { done = true; }, held.build());
        ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return held.begun() == 1; }, 30));
        if (endsBuilder) {
            builder.reset();
        } else {
            builder->cancel();
            EXPECT_FALSE(builder->isBuilding());
        }
        held.open();
        ASSERT_TRUE(clock->runUntilIdle(kIdleSeconds));
        EXPECT_EQ(held.stopped(), 1);
        EXPECT_FALSE(done);
    }
}

// The build finished on the pool, its answer waiting on the main queue, when the builder is
// told otherwise: the answer finds itself stale and hands nothing over.
TEST_F(MailPageBuilderTest, AFinishedBuildDroppedBeforeItsAnswerRunsHandsNothingOver)
{
    struct Case {
        const char* name;
        void (*drop)(std::unique_ptr<MailPageBuilder>&, std::vector<std::string>&);
        std::vector<std::string> handedOver;
    };
    const std::vector<Case> cases = {
        { "cancel()", [](auto& builder, auto&) { builder->cancel(); }, {} },
        { "the builder ends", [](auto& builder, auto&) { builder.reset(); }, {} },
        { "a new start",
            [](auto& builder, auto& from) {
                builder->start(
                    body("<p>next</p>"), [&from](mailbody::Page) { from.push_back("next"); });
            },
            { "next" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> from;
        auto builder = std::make_unique<MailPageBuilder>();
        builder->start(body("<p>old</p>"), [&](mailbody::Page) { from.push_back("old"); });
        ASSERT_TRUE(foundation::DispatchQueue::waitForBackgroundIdle(kIdleSeconds));
        c.drop(builder, from);
        ASSERT_TRUE(clock->runUntilIdle(kIdleSeconds));
        EXPECT_EQ(from, c.handedOver);
    }
}

// `done` may start the next build at once; that one comes too, and each `done` runs once.
TEST_F(MailPageBuilderTest, DoneMayStartTheNextBuild)
{
    MailPageBuilder builder;
    std::vector<std::string> from;
    builder.start(body("<p>one</p>"), [&](mailbody::Page) {
        from.push_back("one");
        builder.start(body("<p>two</p>"), [&](mailbody::Page page) {
            from.push_back("two");
            pages.push_back(std::move(page));
        });
    });
    ASSERT_TRUE(clock->runUntilIdle(kIdleSeconds));
    EXPECT_EQ(from, (std::vector<std::string> { "one", "two" }));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_NE(pages[0].html.find("<p>two</p>"), std::string::npos);
    EXPECT_FALSE(builder.isBuilding());
}

}  // namespace
}  // namespace mailuitest
