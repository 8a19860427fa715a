/*
 * Checks avatar drawing and loading from end to end, with a local image server, a disk cache in a
 * temporary home and a clock the tests move by hand. A loader compares the contact's avatar time
 * with the last recorded one, then answers from the cache or downloads on its own queue and falls
 * back to a drawn placeholder. Callbacks put their answers into an Answers collector together with
 * the thread and queue they ran on, and the test waits there. The fixture installs the
 * process-wide services and log sink, and removes them once background work is idle.
 */
#include "app/Categories/ui/NSUtilAvatar.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/DiskCache.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/HttpClient.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/GraphicsContext.h"
#include "tests/support/ImageServer.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using NSUtil::AvatarContactPtr;
using NSUtil::AvatarImage;

// The colours a placeholder may have, in slot order, to be compared with the slot colorIndex
// names. The first and last entries are equal, so names in slots 0 and 6 get the same disc colour.
const std::vector<ui::Color> kTableColors { ui::Color::rgb(129, 197, 216),
    ui::Color::rgb(229, 163, 70), ui::Color::rgb(229, 175, 41), ui::Color::rgb(158, 193, 47),
    ui::Color::rgb(46, 196, 189), ui::Color::rgb(41, 165, 215), ui::Color::rgb(129, 197, 216) };

// Allows 0.02 per channel, about five steps of 255, to absorb the rounding that drawing and PNG
// encoding bring.
bool near(const ui::Color& a, const ui::Color& b)
{
    return std::abs(a.red - b.red) < 0.02 && std::abs(a.green - b.green) < 0.02
        && std::abs(a.blue - b.blue) < 0.02 && std::abs(a.alpha - b.alpha) < 0.02;
}

// Equal up to the rounding of a PNG round trip through the cache.
bool samePixels(const AvatarImage& a, const AvatarImage& b)
{
    // A missing image equals nothing, not even another missing one, so a loader that answers null
    // cannot pass by comparison.
    if (!a || !b || a->pixelWidth() != b->pixelWidth() || a->pixelHeight() != b->pixelHeight())
        return false;
    // Compares whole rows by the stride of the first image, so both images need the same row
    // layout.
    std::size_t n = std::size_t(a->stride()) * a->pixelHeight();
    for (std::size_t i = 0; i < n; ++i)
        if (std::abs(int(a->pixels()[i]) - int(b->pixels()[i])) > 2)
            return false;
    return true;
}

// Makes the body of a server answer: a small square of one colour, encoded as PNG. It is returned
// as a string because that is what the server takes, and is empty if encoding fails.
std::string pngOf(const ui::Color& color, int side = 8)
{
    ui::ImageContext context({ double(side), double(side) });
    context.context().fillRect({ 0, 0, double(side), double(side) }, color);
    std::optional<foundation::Data> png = context.makeImage()->encodePNG();
    return png ? std::string(png->begin(), png->end()) : std::string();
}

// A contact whose avatar times and update count are atomic, because a loader may use them on the
// download queue while the test thread changes or reads them. The id and name never change after
// construction.
class FakeContact : public foundation::Object, public AvatarContact {
public:
    FakeContact(
        std::string id, std::optional<std::string> name, double updateTime, std::int64_t lastTime)
        : id_(std::move(id))
        , name_(std::move(name))
        , updateTime_(updateTime)
        , lastTime_(lastTime)
    {
    }
    [[nodiscard]] std::string contacterID() const override { return id_; }
    [[nodiscard]] std::optional<std::string> name() const override { return name_; }
    [[nodiscard]] double avatarUpdateTime() const override { return updateTime_.load(); }
    [[nodiscard]] std::int64_t avatarLastTime() const override { return lastTime_.load(); }
    // Records the current avatar time as the last one and counts the call. After it the contact is
    // up to date, so the next request can be answered from the cache; a test that wants a new
    // download moves the time on with setUpdateTime.
    void updateAvatarTime() override
    {
        ++updates;
        lastTime_ = static_cast<std::int64_t>(updateTime_.load());
    }
    void setUpdateTime(double t) { updateTime_ = t; }

    std::atomic<int> updates { 0 };

private:
    std::string id_;
    std::optional<std::string> name_;
    std::atomic<double> updateTime_;
    std::atomic<std::int64_t> lastTime_;
};

// One answer of a loader, and where it ran.
struct Answer {
    AvatarImage image;
    AvatarContactPtr contact;
    bool flag = false;
    std::string queueLabel;
    std::thread::id thread;
};

// Collects answers from any thread; the test thread waits on it without pumping the main
// queue, as a busy main thread would.
class Answers {
public:
    void add(Answer answer)
    {
        {
            // The answer is stored before the signal, so a woken waiter is sure to find it. The
            // lock ends first, so the waiter does not run straight into it.
            std::lock_guard lock(mutex_);
            answers_.push_back(std::move(answer));
        }
        arrived_.signal();
    }
    // Waits for the next answer (ten real seconds at most).
    std::optional<Answer> next()
    {
        // One signal is sent for each stored answer, so a successful wait guarantees that index
        // taken_ exists. Answers come out in the order they arrived, and a timeout takes none.
        if (!arrived_.wait(10))
            return std::nullopt;
        std::lock_guard lock(mutex_);
        return answers_.at(taken_++);
    }

private:
    std::mutex mutex_;
    std::vector<Answer> answers_;
    std::size_t taken_ = 0;
    foundation::DispatchSemaphore arrived_ { 0 };
};

// Must be called inside the callback, because it records the thread and queue it runs on. The flag
// defaults to true for the plain loader, whose callback has none.
Answer here(AvatarImage image, AvatarContactPtr contact, bool flag = true)
{
    return Answer { std::move(image), std::move(contact), flag,
        foundation::DispatchQueue::currentLabel(), std::this_thread::get_id() };
}

class NSUtilAvatarTest : public testing::Test {
protected:
    void SetUp() override
    {
        foundation::Clock::setShared(clock);
        // The cache gets the same clock as the rest of the process, so moving the test clock
        // forward also expires cache entries.
        cache = std::make_shared<foundation::DiskCache>(home.path() / "avatars", 1 << 20, clock);
        // Both services look at the fixture when they are called. The cache is read from the
        // member each time, so a test can switch caches by assigning to it.
        NSUtil::setAvatarServices({
            [this](const std::string& id) { return server.url("/users/" + id + "/avatar"); },
            [this] { return cache; },
        });
        previousLevel = foundation::logLevel();
        foundation::setLogLevel(foundation::LogLevel::Debug);
        // Keeps only the debug lines of the avatar code. Lines may come from the download queue,
        // hence the lock around the list.
        foundation::setLogSink(
            [this](foundation::LogLevel level, std::string_view tag, std::string_view message) {
                if (level != foundation::LogLevel::Debug || tag != "NSUtil")
                    return;
                std::lock_guard lock(logMutex);
                logs.emplace_back(message);
            });
    }
    void TearDown() override
    {
        // Background work has to end first: it still uses the services, the sink and the clock,
        // and those refer to this fixture. Taking them away earlier would leave a running download
        // with dangling references.
        EXPECT_TRUE(foundation::DispatchQueue::waitForBackgroundIdle(10));
        foundation::setLogSink(nullptr);
        foundation::setLogLevel(previousLevel);
        NSUtil::setAvatarServices({});
        foundation::Clock::setShared(nullptr);
    }

    std::vector<std::string> logLines()
    {
        std::lock_guard lock(logMutex);
        return logs;
    }
    std::string avatarPath(const std::string& id) { return "/users/" + id + "/avatar"; }

    // Asks the placeholder loader; placeholder answers carry flag false and go to `drawn`.
    void askWithPlaceholder(const AvatarContactPtr& contact, Answers& answers, Answers* drawn)
    {
        // The callbacks hold references to the collectors, so a caller has to keep those alive
        // until the answers are in. With no collector for placeholders, the first callback ignores
        // its picture.
        NSUtil::getAvatarDataWithContacter(
            contact,
            [drawn](AvatarImage image, AvatarContactPtr who) {
                if (drawn)
                    drawn->add(here(image, who, false));
            },
            [&answers](AvatarImage image, AvatarContactPtr who, bool flag) {
                answers.add(here(image, who, flag));
            });
    }
    void askPlain(const AvatarContactPtr& contact, Answers& answers)
    {
        NSUtil::getAvatarDataWithContacter(contact,
            [&answers](AvatarImage image, AvatarContactPtr who) { answers.add(here(image, who)); });
    }

    // Members are destroyed in reverse order, so the cache is released before the home directory
    // and the clock it was built on.
    std::shared_ptr<TestClock> clock = std::make_shared<TestClock>();
    testsupport::TempHome home;
    testsupport::ImageServer server;
    std::shared_ptr<foundation::DiskCache> cache;
    foundation::LogLevel previousLevel = foundation::LogLevel::Info;
    std::mutex logMutex;
    std::vector<std::string> logs;
};

// Drawing ----------------------------------------------------------------------------------

TEST_F(NSUtilAvatarTest, PlaceholdersDrawTheLastCharactersOnTheNamesColour)
{
    struct Case {
        std::optional<std::string> name;
        bool isGroup;
        const char* initials;
    };
    // A person shows the last two characters and a group only the last one; a shorter name is
    // shown whole. Characters are counted, not bytes, although each of these takes three bytes in
    // UTF-8. A missing or empty name becomes "未知", so a group then shows "知".
    const std::vector<Case> cases {
        { "张三丰", false, "三丰" },
        { "张三丰", true, "丰" },
        { "李", false, "李" },
        { "李", true, "李" },
        { "王五", false, "王五" },
        { std::nullopt, false, "未知" },
        { std::nullopt, true, "知" },
        { "", false, "未知" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.value_or("(null)") + (c.isGroup ? " group" : " person"));
        EXPECT_EQ(NSUtilAvatarTestApi::initials(c.name, c.isGroup), c.initials);
        AvatarImage image = NSUtil::makeDefaultAvatarImage(c.name, c.isGroup);
        ASSERT_TRUE(image);
        // The picture is 72 points wide at scale 2, which makes 144 pixels.
        EXPECT_EQ(image->pixelWidth(), 144);
        EXPECT_EQ(image->pixelHeight(), 144);
        EXPECT_EQ(image->scale(), 2.0);
        EXPECT_EQ(image->size().width, 72);
        EXPECT_EQ(image->pixelColor(0, 0).alpha, 0);  // outside the disc
        int slot = NSUtilAvatarTestApi::colorIndex(c.name);
        ASSERT_GE(slot, 0);
        ASSERT_LT(slot, 7);
        // (72, 4) lies in the middle of the top edge, inside the disc but above the characters, so
        // it shows the plain disc colour.
        EXPECT_TRUE(near(image->pixelColor(72, 4), kTableColors[std::size_t(slot)]));
        // Counts white pixels in the central box, where the characters are. A plain disc would
        // have none, so passing 40 shows that text was really drawn.
        int white = 0;
        for (int y = 30; y < 120; ++y)
            for (int x = 10; x < 134; ++x)
                white += near(image->pixelColor(x, y), ui::Color::white()) ? 1 : 0;
        EXPECT_GT(white, 40) << "the initials are drawn in white";
    }
    // A nil name is the name "未知".
    EXPECT_TRUE(samePixels(NSUtil::makeDefaultAvatarImage(std::nullopt, false),
        NSUtil::makeDefaultAvatarImage("未知", false)));
}

TEST_F(NSUtilAvatarTest, TheSameNameAlwaysGetsTheSameColour)
{
    std::vector<int> slots;
    for (const char* name : { "张三丰", "李", "王五", "赵六", "Alice", "Bob", "钱七", "孙八" }) {
        SCOPED_TRACE(name);
        int slot = NSUtilAvatarTestApi::colorIndex(std::string(name));
        EXPECT_EQ(NSUtilAvatarTestApi::colorIndex(std::string(name)), slot);
        EXPECT_TRUE(samePixels(NSUtil::makeDefaultAvatarImage(std::string(name), false),
            NSUtil::makeDefaultAvatarImage(std::string(name), false)));
        slots.push_back(slot);
    }
    // unique only removes neighbours, so the slots are sorted first. What remains is the number of
    // distinct slots among the eight names, and it must be more than one.
    std::sort(slots.begin(), slots.end());
    EXPECT_GT(std::unique(slots.begin(), slots.end()) - slots.begin(), 1)
        << "names spread over the colours";
}

// A placeholder is drawn again only when what it shows changes: its characters, its colour or
// its form. Names are rare ones, so no other test has drawn their look before.
TEST_F(NSUtilAvatarTest, APlaceholderIsDrawnAgainOnlyWhenItsLookChanges)
{
    struct Case {
        const char* label;
        std::optional<std::string> first;
        bool firstIsGroup;
        std::optional<std::string> second;
        bool secondIsGroup;
    };
    // A second picture that differs must not have been drawn by an earlier row, or the count would
    // stay at 0 where 1 is expected. New rows need characters not used before.
    const std::vector<Case> cases {
        { "same name", "甄嬛嬛", false, "甄嬛嬛", false },
        { "renamed", "甄嬛嬛", false, "甄宓宓", false },
        { "one character renamed", "甄宓宓", false, "甄宓嬛", false },
        { "group form", "甄宓宓", false, "甄宓宓", true },
        { "no name and 未知", std::nullopt, false, "未知", false },
        { "an empty name is 未知", "", true, std::nullopt, true },
        { "same characters, other surname", "甄嬛嬛", false, "燕嬛嬛", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        AvatarImage first = NSUtil::makeDefaultAvatarImage(c.first, c.firstIsGroup);
        // Read after the first picture, so the difference below counts the drawing done for the
        // second one alone.
        const std::size_t drawn = NSUtilAvatarTestApi::placeholdersDrawn();
        AvatarImage second = NSUtil::makeDefaultAvatarImage(c.second, c.secondIsGroup);
        // Worked out from the initials, the form and the colour slot instead of being written into
        // the table, because two surnames may or may not share a slot.
        const bool sameLook = c.firstIsGroup == c.secondIsGroup
            && NSUtilAvatarTestApi::initials(c.first, c.firstIsGroup)
                == NSUtilAvatarTestApi::initials(c.second, c.secondIsGroup)
            && NSUtilAvatarTestApi::colorIndex(c.first)
                == NSUtilAvatarTestApi::colorIndex(c.second);
        EXPECT_EQ(NSUtilAvatarTestApi::placeholdersDrawn() - drawn, sameLook ? 0u : 1u);
        // The same look gives the very same image object, not just equal pixels.
        EXPECT_EQ(first == second, sameLook);
        EXPECT_EQ(samePixels(first, second), sameLook);
    }
    // The one surname that keeps the look and the one that changes its colour.
    EXPECT_EQ(
        NSUtilAvatarTestApi::colorIndex("甄嬛嬛") == NSUtilAvatarTestApi::colorIndex("燕嬛嬛"),
        samePixels(NSUtil::makeDefaultAvatarImage("甄嬛嬛", false),
            NSUtil::makeDefaultAvatarImage("燕嬛嬛", false)));
}

// Placeholders are encoded for the cache once per look, and not at all without a cache.
TEST_F(NSUtilAvatarTest, APlaceholderIsEncodedOnceAndOnlyForACache)
{
    // Two contacts with one name share one look, while their ids give them separate cache keys.
    // The server answers both with status 500, so each request ends in the placeholder.
    const std::vector<std::shared_ptr<FakeContact>> people {
        std::make_shared<FakeContact>("e1", "蔺相如", 500, 0),
        std::make_shared<FakeContact>("e2", "蔺相如", 500, 0),
    };
    for (const auto& p : people)
        server.serve(avatarPath(p->contacterID()), "", 500);
    // Asks for each contact in turn and waits before going on, so the counts read afterwards
    // include all the work of the round.
    auto failAll = [&] {
        for (const auto& p : people) {
            Answers answers;
            askPlain(p, answers);
            std::optional<Answer> answer = answers.next();
            ASSERT_TRUE(answer);
            EXPECT_TRUE(samePixels(answer->image, NSUtil::makeDefaultAvatarImage("蔺相如", false)));
        }
    };
    std::size_t encoded = NSUtilAvatarTestApi::placeholdersEncoded();
    failAll();
    // Two failures cost one encoding: the second contact reuses the bytes made for the first, and
    // both cache entries hold them.
    EXPECT_EQ(NSUtilAvatarTestApi::placeholdersEncoded() - encoded, 1u);
    for (const auto& p : people) {
        SCOPED_TRACE(p->contacterID());
        foundation::Value entry = cache->objectForKey(NSUtil::avatarKey4Contacter(*p));
        EXPECT_FALSE(entry["data"].data().empty());
        EXPECT_EQ(
            entry["data"].data(), *NSUtil::makeDefaultAvatarImage("蔺相如", false)->encodePNG());
    }
    // Failing again finds the bytes made before.
    encoded = NSUtilAvatarTestApi::placeholdersEncoded();
    // The failed downloads recorded no avatar time, so this round goes to the server again and
    // stores placeholders again, still without encoding.
    failAll();
    EXPECT_EQ(NSUtilAvatarTestApi::placeholdersEncoded(), encoded);

    NSUtil::setAvatarServices({
        [this](const std::string& id) { return server.url("/users/" + id + "/avatar"); },
        nullptr,
    });
    // The first name has never been encoded, the second already has its bytes. Without a cache
    // neither may add to the count, whichever way the placeholder is asked for.
    for (const char* name : { "廉颇颇", "蔺相如" }) {
        SCOPED_TRACE(name);
        auto contact = std::make_shared<FakeContact>("e3", name, 500, 0);
        server.serve(avatarPath("e3"), "", 500);
        encoded = NSUtilAvatarTestApi::placeholdersEncoded();
        Answers answers;
        askPlain(contact, answers);
        ASSERT_TRUE(answers.next());
        EXPECT_TRUE(samePixels(NSUtil::defaultAvatarWithContacter(contact),
            NSUtil::makeDefaultAvatarImage(name, false)));
        EXPECT_EQ(NSUtilAvatarTestApi::placeholdersEncoded(), encoded) << "nothing to keep it in";
    }
}

// With no address service the download step still runs on its queue and ends as a failure, without
// reaching the server. The plain loader caches the placeholder under the avatar key; the
// placeholder loader reports false. The avatar time stays unrecorded, so the second request tries
// again instead of taking the cached placeholder.
TEST_F(NSUtilAvatarTest, WithoutAnAddressADownloadFailsWithoutARequest)
{
    NSUtil::setAvatarServices({ nullptr, [this] { return cache; } });
    auto contact = std::make_shared<FakeContact>("a1", "白起起", 500, 0);
    Answers answers;
    askPlain(contact, answers);
    std::optional<Answer> answer = answers.next();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->queueLabel, "NSUtil.Avatar.Download");
    EXPECT_TRUE(samePixels(answer->image, NSUtil::makeDefaultAvatarImage("白起起", false)));
    EXPECT_TRUE(cache->containsKey(NSUtil::avatarKey4Contacter(*contact)));

    Answers withPlaceholder;
    askWithPlaceholder(contact, withPlaceholder, nullptr);
    answer = withPlaceholder.next();
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->flag);
    EXPECT_EQ(contact->updates.load(), 0);
    EXPECT_EQ(server.totalRequests(), 0);
    const auto lines = logLines();
    // The address is logged as an empty pair of brackets, next to the error that stands in for the
    // server's answer.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("Finish Download Image from [], ") != std::string::npos
            && line.find("error(NSURLErrorDomain") != std::string::npos;
    }));
}

TEST_F(NSUtilAvatarTest, GroupCompositeNeedsThreePicturesAndPlacesThemInCircles)
{
    auto solid = [](const ui::Color& c) {
        ui::ImageContext context({ 20, 20 });
        context.context().fillRect({ 0, 0, 20, 20 }, c);
        return context.makeImage();
    };
    AvatarImage red = solid(ui::Color::rgb(255, 0, 0));
    AvatarImage green = solid(ui::Color::rgb(0, 255, 0));
    AvatarImage blue = solid(ui::Color::rgb(0, 0, 255));
    // The composite needs three real pictures: an empty list, two pictures or a null among three
    // all give no image.
    EXPECT_EQ(NSUtil::drawGroupAvatarWithIMGs({}), nullptr);
    EXPECT_EQ(NSUtil::drawGroupAvatarWithIMGs({ red, green }), nullptr);
    EXPECT_EQ(NSUtil::drawGroupAvatarWithIMGs({ red, nullptr, blue }), nullptr);

    AvatarImage group = NSUtil::drawGroupAvatarWithIMGs({ red, green, blue });
    ASSERT_TRUE(group);
    EXPECT_EQ(group->pixelWidth(), 80);
    EXPECT_EQ(group->pixelHeight(), 80);
    EXPECT_EQ(group->scale(), 1.0);
    EXPECT_TRUE(near(group->pixelColor(39, 17), ui::Color::rgb(255, 0, 0)));  // top centre
    EXPECT_TRUE(near(group->pixelColor(22, 52), ui::Color::rgb(0, 255, 0)));  // bottom left
    EXPECT_TRUE(near(group->pixelColor(57, 52), ui::Color::rgb(0, 0, 255)));  // bottom right
    // The points are corners and gaps around the three circles, such as the one at the bottom
    // between the lower two. They must stay transparent, which shows that each square source was
    // clipped.
    for (auto [x, y] : { std::pair { 0, 0 }, std::pair { 79, 0 }, std::pair { 23, 1 },
             std::pair { 40, 78 }, std::pair { 6, 36 } })
        EXPECT_EQ(group->pixelColor(x, y).alpha, 0) << x << "," << y << " lies outside the circles";
    // Only the first three pictures count, so a fourth changes nothing.
    EXPECT_TRUE(samePixels(group, NSUtil::drawGroupAvatarWithIMGs({ red, green, blue, red })));
}

TEST_F(NSUtilAvatarTest, PlaceholdersRenderToPictures)
{
    // The pictures stay in the build directory after the run, where they can be looked at. The
    // three person pictures are kept in a list because the composite at the end is made from them.
    std::filesystem::path dir
        = std::filesystem::path(ORBALT_BINARY_DIR) / "test-artifacts" / "avatars";
    std::filesystem::create_directories(dir);
    std::vector<AvatarImage> people;
    for (const char* name : { "张三丰", "李", "王五" }) {
        people.push_back(NSUtil::makeDefaultAvatarImage(std::string(name), false));
        EXPECT_TRUE(people.back()->writePNG(dir / (std::string(name) + "-person.png")));
        EXPECT_TRUE(NSUtil::makeDefaultAvatarImage(std::string(name), true)
                        ->writePNG(dir / (std::string(name) + "-group.png")));
    }
    EXPECT_TRUE(NSUtil::makeDefaultAvatarImage(std::nullopt, false)->writePNG(dir / "nil.png"));
    EXPECT_TRUE(NSUtil::drawGroupAvatarWithIMGs(people)->writePNG(dir / "group-of-three.png"));
}

// Loading ----------------------------------------------------------------------------------

TEST_F(NSUtilAvatarTest, ANonContactIsAnsweredAtOnceWithThePackagedPicture)
{
    // Covers the ways a value can fail to be a contact: absent, of another type, or an object that
    // does not implement AvatarContact.
    std::vector<foundation::Value> notContacts { foundation::Value(),
        foundation::Value("contacter"), foundation::Value(std::make_shared<foundation::Object>()) };
    for (const foundation::Value& value : notContacts) {
        SCOPED_TRACE(value.description());
        // A plain optional is enough here, since the answer has to be set by the time the call
        // returns. A late answer fails the assertion below instead of being waited for.
        std::optional<Answer> answer;
        NSUtil::getAvatarDataWithContacter(
            value, nullptr, [&](AvatarImage image, AvatarContactPtr who, bool flag) {
                answer = here(image, who, flag);
            });
        ASSERT_TRUE(answer.has_value()) << "answered inside the call";
        EXPECT_EQ(answer->thread, std::this_thread::get_id());
        EXPECT_TRUE(answer->flag);
        EXPECT_EQ(answer->contact, nullptr);
        ASSERT_TRUE(answer->image);
        EXPECT_FALSE(answer->image->isPlaceholder()) << "public_avatar_s is packaged";
        EXPECT_TRUE(samePixels(answer->image, ui::Image::named("public_avatar_s")));
    }
    EXPECT_EQ(server.totalRequests(), 0);
    std::vector<std::string> lines = logLines();
    EXPECT_NE(
        std::find(lines.begin(), lines.end(),
            "NSUtil::getAvatarDataWithContacter>>>（NULL） avatar with default(public_avatar_s)"),
        lines.end());
}

// Given no contact, the plain loader answers on the calling thread with the picture of a nameless
// person, and stores it under a fixed key of its own, since there is no id or name to build one
// from.
TEST_F(NSUtilAvatarTest, NoContactForThePlainLoaderIsTheCachedUnknownPlaceholder)
{
    Answers answers;
    askPlain(nullptr, answers);
    std::optional<Answer> answer = answers.next();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->thread, std::this_thread::get_id());
    EXPECT_EQ(answer->contact, nullptr);
    EXPECT_TRUE(samePixels(answer->image, NSUtil::makeDefaultAvatarImage(std::nullopt, false)));
    EXPECT_TRUE(cache->containsKey(NSUtil::kUnknownContacterAvatarKey));
}

TEST_F(NSUtilAvatarTest, KeysFollowTheAvatarAddressAndTheName)
{
    // The time is a double but appears in the key as a whole number, with all thirteen digits and
    // no exponent. Because it is part of the key, a new avatar time leads to a new entry, and the
    // old picture is never found under it.
    FakeContact contact("u1", "张三", 1700000000123.0, 0);
    EXPECT_EQ(NSUtil::avatarKey4Contacter(contact),
        server.url("/users/u1/avatar") + "/timestamp=1700000000123");
    EXPECT_EQ(NSUtil::key4DefaultAvatarWithContacter(contact), "key4DefaultAvatar.张三");
    // The placeholder key depends on the name alone, so contacts with the same name share it. A
    // missing name is written as "(null)".
    FakeContact nameless("u2", std::nullopt, 5, 0);
    EXPECT_EQ(NSUtil::key4DefaultAvatarWithContacter(nameless), "key4DefaultAvatar.(null)");
}

// Both loaders: a stale avatar time downloads once on the download queue, and a current
// cached picture is answered on the calling thread without a request.
class AvatarFreshnessTest : public NSUtilAvatarTest, public testing::WithParamInterface<bool> { };

TEST_P(AvatarFreshnessTest, AStaleTimeDownloadsOnceAndACurrentOneIsAnsweredFromCache)
{
    const bool withPlaceholder = GetParam();
    // An avatar time of 100 against a recorded 0 makes the contact stale, so the first request
    // must download.
    auto contact = std::make_shared<FakeContact>("u7", "张三丰", 100, 0);
    auto ask = [&](Answers& answers, Answers* drawn) {
        if (withPlaceholder)
            askWithPlaceholder(contact, answers, drawn);
        else
            askPlain(contact, answers);
    };
    const std::string path = avatarPath("u7");
    server.serve(path, pngOf(ui::Color::rgb(255, 0, 0)));
    {
        Answers answers;
        ask(answers, nullptr);
        ASSERT_TRUE(answers.next());
        ASSERT_EQ(server.requests(path), 1);
    }

    // The server's avatar time moved on: the old picture is still cached under its old key.
    contact->setUpdateTime(200);
    server.serve(path, pngOf(ui::Color::rgb(0, 0, 255)));
    Answers answers, drawn;
    ask(answers, &drawn);
    std::optional<Answer> answer = answers.next();
    ASSERT_TRUE(answer);
    EXPECT_EQ(server.requests(path), 2);
    EXPECT_EQ(answer->queueLabel, "NSUtil.Avatar.Download");
    EXPECT_EQ(answer->contact, contact);
    EXPECT_TRUE(answer->flag);
    EXPECT_TRUE(near(answer->image->pixelColor(0, 0), ui::Color::rgb(0, 0, 255)));
    // One update for each successful download, the red picture and then the blue one. The checks
    // run as soon as the answer arrives, so the loader has to record the time and fill the cache
    // before it calls back.
    EXPECT_EQ(contact->updates.load(), 2);
    EXPECT_EQ(contact->avatarLastTime(), 200);
    EXPECT_TRUE(cache->containsKey(NSUtil::avatarKey4Contacter(*contact)));
    if (withPlaceholder) {
        std::optional<Answer> placeholder = drawn.next();
        ASSERT_TRUE(placeholder);
        EXPECT_TRUE(
            samePixels(placeholder->image, NSUtil::makeDefaultAvatarImage("张三丰", false)));
    }

    // Current and cached: at once, on this thread, no request.
    Answers cached;
    bool answeredInside = false;
    if (withPlaceholder) {
        askWithPlaceholder(contact, cached, nullptr);
    } else {
        askPlain(contact, cached);
        answeredInside = true;
    }
    std::optional<Answer> fromCache = cached.next();
    ASSERT_TRUE(fromCache);
    // Only the plain loader is held to answering on the calling thread; for the placeholder loader
    // the test checks the picture, the flag and the request count.
    if (answeredInside) {
        EXPECT_EQ(fromCache->thread, std::this_thread::get_id());
        EXPECT_NE(fromCache->queueLabel, "NSUtil.Avatar.Download");
    }
    EXPECT_TRUE(fromCache->flag);
    EXPECT_TRUE(near(fromCache->image->pixelColor(0, 0), ui::Color::rgb(0, 0, 255)));
    EXPECT_EQ(server.requests(path), 2);
    EXPECT_EQ(contact->updates.load(), 2);
}

// Runs the same test for both loaders; the parameter chooses the loader and gives the test its
// readable name.
INSTANTIATE_TEST_SUITE_P(, AvatarFreshnessTest, testing::Values(false, true),
    [](const auto& info) { return std::string(info.param ? "PlaceholderLoader" : "PlainLoader"); });

// A current cached picture is decoded once; what changes between two asks decides whether the
// second gets the same picture, another one from the cache, or a download.
enum class EntryChange { None, Rewritten, Expired, AnotherCache };

// One change between two requests and what the second must bring: whether it is the same image
// object, the colour of its pixels, and how many requests the server has seen. PrintTo makes a
// failure show the case name instead of raw bytes.
struct KeptPictureCase {
    const char* name;
    EntryChange change;
    bool samePicture;
    ui::Color color;
    int requests;
    friend void PrintTo(const KeptPictureCase& c, std::ostream* os) { *os << c.name; }
};

class KeptPictureTest : public NSUtilAvatarTest,
                        public testing::WithParamInterface<KeptPictureCase> {
protected:
    // Writes an entry in the form the loader reads, PNG bytes under "data" and the image scale
    // under "scale", with the usual avatar lifetime. This puts a picture in the cache without any
    // download.
    static void putEntry(foundation::DiskCache& into, const std::string& key, ui::Color color)
    {
        std::string png = pngOf(color);
        foundation::Dictionary entry;
        entry.set("data", foundation::Value(foundation::Data(png.begin(), png.end())));
        entry.set("scale", foundation::Value(1.0));
        ASSERT_TRUE(
            into.setObject(foundation::Value(std::move(entry)), key, NSUtil::kAvatarExpirySeconds));
    }
};

TEST_P(KeptPictureTest, ACachedPictureIsDecodedOnceUntilItsEntryChanges)
{
    const KeptPictureCase& c = GetParam();
    const ui::Color red = ui::Color::rgb(255, 0, 0), blue = ui::Color::rgb(0, 0, 255);
    // Both times are 300, so the contact is up to date and the cache may answer. The colours tell
    // the sources apart: red is the first entry, blue a later one and green the server.
    auto contact = std::make_shared<FakeContact>("k1", "孙七", 300, 300);
    const std::string key = NSUtil::avatarKey4Contacter(*contact);
    putEntry(*cache, key, red);
    server.serve(avatarPath("k1"), pngOf(ui::Color::rgb(0, 255, 0)));

    Answers first;
    askPlain(contact, first);
    std::optional<Answer> before = first.next();
    ASSERT_TRUE(before);
    ASSERT_TRUE(near(before->image->pixelColor(0, 0), red));

    switch (c.change) {
    case EntryChange::None:
        break;
    case EntryChange::Rewritten:
        putEntry(*cache, key, blue);
        break;
    case EntryChange::Expired:
        // One second past the lifetime, the entry no longer counts, and the loader has to download
        // although the avatar time has not changed.
        clock->runFor(NSUtil::kAvatarExpirySeconds + 1);
        break;
    case EntryChange::AnotherCache:
        // Another user's cache: the same key names another file.
        cache = std::make_shared<foundation::DiskCache>(home.path() / "other", 1 << 20, clock);
        // The fixture's cache service returns the member as it is now, so the next request already
        // looks in the new cache. A kept picture must not be matched by its key alone, because the
        // key is the same in both caches.
        putEntry(*cache, key, blue);
        break;
    }
    Answers second;
    askPlain(contact, second);
    std::optional<Answer> after = second.next();
    ASSERT_TRUE(after);
    // Compares image objects: unchanged data gives back the picture decoded before, and each other
    // case must yield a new one.
    EXPECT_EQ(after->image == before->image, c.samePicture);
    EXPECT_TRUE(near(after->image->pixelColor(0, 0), c.color));
    EXPECT_EQ(server.requests(avatarPath("k1")), c.requests);
}

INSTANTIATE_TEST_SUITE_P(, KeptPictureTest,
    testing::Values(
        KeptPictureCase { "Unchanged", EntryChange::None, true, ui::Color::rgb(255, 0, 0), 0 },
        KeptPictureCase {
            "EntryRewritten", EntryChange::Rewritten, false, ui::Color::rgb(0, 0, 255), 0 },
        KeptPictureCase {
            "EntryExpired", EntryChange::Expired, false, ui::Color::rgb(0, 255, 0), 1 },
        KeptPictureCase {
            "AnotherCache", EntryChange::AnotherCache, false, ui::Color::rgb(0, 0, 255), 0 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NSUtilAvatarTest, AFailedDownloadAnswersThePlaceholderWithNoAndCachesNothing)
{
    struct Case {
        const char* name;
        int status;
        std::string body;
    };
    // The second case succeeds as a request but its body is not an image, and it has to be treated
    // like the 404.
    const std::vector<Case> cases {
        { "not found", 404, "" },
        { "not a picture", 200, "<html>oops</html>" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string id = std::string("f-") + std::to_string(c.status);
        auto contact = std::make_shared<FakeContact>(id, "李四", 300, 0);
        server.serve(avatarPath(id), c.body, c.status);
        // The second round shows that the first left nothing behind: no cache entry and no
        // recorded time, so the server is asked again.
        for (int attempt = 1; attempt <= 2; ++attempt) {
            SCOPED_TRACE(attempt);
            Answers answers, drawn;
            askWithPlaceholder(contact, answers, &drawn);
            std::optional<Answer> answer = answers.next();
            ASSERT_TRUE(answer);
            std::optional<Answer> placeholder = drawn.next();
            ASSERT_TRUE(placeholder);
            EXPECT_FALSE(answer->flag);
            EXPECT_EQ(answer->queueLabel, "NSUtil.Avatar.Download");
            EXPECT_TRUE(samePixels(answer->image, NSUtil::makeDefaultAvatarImage("李四", false)));
            // The final answer is the same image object as the placeholder shown at the start, not
            // a second drawing.
            EXPECT_EQ(answer->image, placeholder->image);
            EXPECT_FALSE(cache->containsKey(NSUtil::avatarKey4Contacter(*contact)));
            EXPECT_EQ(contact->updates.load(), 0);
            EXPECT_EQ(server.requests(avatarPath(id)), attempt);  // tried again each time
        }
    }
}

// Unlike the placeholder loader, the plain one stores the placeholder under the avatar key when
// the download fails. The stale avatar time still outweighs that entry, so the second attempt goes
// to the server all the same.
TEST_F(NSUtilAvatarTest, APlainLoaderFailureCachesThePlaceholderUnderTheAvatarKey)
{
    auto contact = std::make_shared<FakeContact>("p1", "王五", 400, 0);
    server.serve(avatarPath("p1"), "", 500);
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        Answers answers;
        askPlain(contact, answers);
        std::optional<Answer> answer = answers.next();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->queueLabel, "NSUtil.Avatar.Download");
        EXPECT_TRUE(samePixels(answer->image, NSUtil::makeDefaultAvatarImage("王五", false)));
        EXPECT_TRUE(cache->containsKey(NSUtil::avatarKey4Contacter(*contact)));
        EXPECT_EQ(contact->updates.load(), 0);
        // The time was not recorded, so the next request downloads again.
        EXPECT_EQ(server.requests(avatarPath("p1")), attempt);
    }
}

TEST_F(NSUtilAvatarTest, ANeverUploadedAvatarIsTheCachedPlaceholderWithoutARequest)
{
    // An avatar time of 0 means there is nothing to download. The placeholder is then the proper
    // answer, so the flag is true, and it is cached under the name key and not the avatar key.
    auto contact = std::make_shared<FakeContact>("n1", "赵六", 0, 0);
    Answers answers;
    askWithPlaceholder(contact, answers, nullptr);
    std::optional<Answer> answer = answers.next();
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->flag);
    EXPECT_EQ(answer->queueLabel, "NSUtil.Avatar.Download");
    EXPECT_TRUE(samePixels(answer->image, NSUtil::makeDefaultAvatarImage("赵六", false)));
    EXPECT_TRUE(cache->containsKey("key4DefaultAvatar.赵六"));
    EXPECT_EQ(server.totalRequests(), 0);
}

TEST_F(NSUtilAvatarTest, TheDownloadPathLogsItsSteps)
{
    auto contact = std::make_shared<FakeContact>("l1", "张三", 200, 100);
    server.serve(avatarPath("l1"), pngOf(ui::Color::rgb(0, 255, 0)));
    Answers answers;
    askWithPlaceholder(contact, answers, nullptr);
    ASSERT_TRUE(answers.next());
    std::vector<std::string> lines = logLines();
    // Stops here unless there are exactly five lines, since the checks below index into the list.
    ASSERT_EQ(lines.size(), 5u);
    // The line goes on with an address that differs in each run, so only its start and its end are
    // compared; rfind with position 0 matches at the very beginning only.
    EXPECT_EQ(lines[0].rfind("NSUtil::getAvatarDataWithContacter with complete(0x", 0), 0u);
    EXPECT_TRUE(lines[0].ends_with(")******************************0xaa"));
    EXPECT_EQ(lines[1], "(张三)Begin Download Image...(last update time:100, net time:200)");
    EXPECT_EQ(
        lines[2].rfind(
            "(张三)Finish Download Image from [" + server.url(avatarPath("l1")) + "], img(0x", 0),
        0u);
    EXPECT_TRUE(lines[2].ends_with("error((null))"));
    EXPECT_EQ(lines[3],
        "NSUtil::getAvatarDataWithContacter>>> (张三) avatar frome net ["
            + server.url(avatarPath("l1")) + "]");
    EXPECT_EQ(lines[4], "NSUtil::getAvatarDataWithContacter******************************EOF");
}

TEST_F(NSUtilAvatarTest, ManyContactsDownloadInParallelEachOnce)
{
    constexpr int kContacts = 12;
    std::vector<std::shared_ptr<FakeContact>> contacts;
    Answers answers;
    for (int i = 0; i < kContacts; ++i) {
        std::string id = "m" + std::to_string(i);
        server.serve(avatarPath(id), pngOf(ui::Color::rgb(10 * i, 0, 0)));
        contacts.push_back(std::make_shared<FakeContact>(id, "成员" + std::to_string(i), 50, 0));
    }
    // Odd contacts use the plain loader and even ones the placeholder loader, so both kinds of
    // download overlap. All of them answer into one collector, in whatever order they finish.
    for (int i = 0; i < kContacts; ++i)
        (i % 2 ? askPlain(contacts[i], answers)
               : askWithPlaceholder(contacts[i], answers, nullptr));
    // Waits for all twelve answers before looking at any contact, because the order of arrival
    // says nothing about which contact is done.
    for (int i = 0; i < kContacts; ++i)
        ASSERT_TRUE(answers.next()) << i;
    for (int i = 0; i < kContacts; ++i) {
        EXPECT_EQ(server.requests(avatarPath(contacts[i]->contacterID())), 1);
        EXPECT_EQ(contacts[i]->updates.load(), 1);
        EXPECT_TRUE(cache->containsKey(NSUtil::avatarKey4Contacter(*contacts[i])));
    }
}

}  // namespace
