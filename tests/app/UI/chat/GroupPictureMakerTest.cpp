// The group picture's build on its own queue: which members it pictures, that the look-ups and
// the pictures are fetched off the main thread while the store happens on it, and that a
// picture coming back stale (members changed, a newer build, the maker gone) is dropped.
#include "app/UI/chat/internal/GroupPictureMaker.h"

#include "app/api/models/JTModels.h"
#include "app/common/JTSaveImage.h"
#include "tests/app/UI/chat/ChatTestSupport.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Image.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace chattest {
namespace {

std::shared_ptr<JTContacter> person(const std::string& id, std::int64_t avatarTime)
{
    auto c = std::make_shared<JTContacter>();
    c->contacterID = id;
    c->corpID = 1001;
    c->name = "成员" + id;
    c->avatarUpdateTime = avatarTime;
    return c;
}

struct PickCase {
    const char* name;
    std::vector<std::string> members;
    std::vector<std::string> picked;
    bool anyPicture;
};

class GroupPictureMakerPickTest : public testing::TestWithParam<PickCase> { };

TEST_P(GroupPictureMakerPickTest, TakesTheFirstThreeFoundAndAsksForOnePicture)
{
    // 1 and 2 have no picture, 3 and 4 have one; 9 is not in the store.
    std::map<std::string, std::shared_ptr<JTContacter>> store { { "1", person("1", 0) },
        { "2", person("2", 0) }, { "3", person("3", 1500000000) }, { "4", person("4", 7) } };
    std::vector<std::string> asked;
    auto picked = GroupPictureMaker::pick(GetParam().members, [&](const std::string& id) {
        asked.push_back(id);
        auto it = store.find(id);
        return it == store.end() ? nullptr : it->second;
    });
    std::vector<std::string> ids;
    for (const auto& c : picked.contacts)
        ids.push_back(c->contacterID);
    EXPECT_EQ(ids, GetParam().picked);
    EXPECT_EQ(picked.anyPicture, GetParam().anyPicture);
    // The walk stops at the third contact found.
    if (ids.size() == GroupPictureMaker::kPictured) {
        EXPECT_EQ(asked.back(), ids.back());
    }
}

INSTANTIATE_TEST_SUITE_P(, GroupPictureMakerPickTest,
    testing::Values(PickCase { "PictureAmongTheFirstThree",
                        { "1_1001", "3_1001", "2_1001", "4_1001" }, { "1", "3", "2" }, true },
        PickCase { "PictureOnlyPastTheThird", { "1_1001", "2_1001", "1_1001", "3_1001" },
            { "1", "2", "1" }, false },
        PickCase { "UnknownMembersAreSkipped", { "9_1001", "1_1001", "9_1001", "2_1001", "4_1001" },
            { "1", "2", "4" }, true },
        PickCase { "EmptyNamesAreSkipped", { "", "_1001", "2_1001" }, { "2" }, false },
        PickCase { "NobodyKnown", { "9_1001" }, {}, false },
        PickCase { "NoMembers", {}, {}, false }),
    [](const auto& info) { return std::string(info.param.name); });

class GroupPictureMakerTest : public ChatTest {
protected:
    static constexpr const char* kGroup = "3001";

    void SetUp() override
    {
        ChatTest::SetUp();
        auto store = JTContactsDatabase::create();
        ASSERT_TRUE(store);
        for (auto c : { person("10005", 1500000000), person("10007", 0), person("10009", 0) })
            ASSERT_TRUE(store->insertItemLocalContactData(c));
        path = JTSaveImage::imagePath(kGroup).value_or("");
        ASSERT_FALSE(path.empty());
    }

    std::shared_ptr<GroupPictureMaker> maker(bool answerAtOnce)
    {
        return GroupPictureMaker::create(
            kGroup, [this] { return shown; },
            [this, answerAtOnce](const NSUtil::AvatarContactPtr& c, auto complete) {
                loadedOnMain = loadedOnMain || foundation::RunLoop::isMainThread();
                if (answerAtOnce) {
                    complete(ui::Image::placeholder({ 40, 40 }, "avatar"), c, true);
                    return;
                }
                std::lock_guard lock(mutex);
                held.push_back([c, complete] {
                    complete(ui::Image::placeholder({ 40, 40 }, "avatar"), c, true);
                });
            });
    }

    // Runs the main queue and the background queues until `done` holds (a few rounds: a build
    // hops from the main queue to its own and back).
    bool settle(const std::function<bool()>& done)
    {
        for (int round = 0; round < 20 && !done(); ++round)
            clock_->runUntilIdle();
        return done();
    }
    // settle() for a count that rises: until it reaches at least `n`, then the queues settle
    // once more, so that a repeat is counted as well; the count then.
    std::size_t settledCount(const std::function<std::size_t()>& count, std::size_t n)
    {
        (void)settle([&] { return count() >= n; });
        clock_->runUntilIdle();
        return count();
    }
    std::size_t heldCount()
    {
        std::lock_guard lock(mutex);
        return held.size();
    }
    // Answers the first `count` held picture requests, oldest first.
    void answer(std::size_t count)
    {
        std::vector<std::function<void()>> now;
        {
            std::lock_guard lock(mutex);
            now.assign(held.begin(), held.begin() + long(count));
            held.erase(held.begin(), held.begin() + long(count));
        }
        for (auto& f : now)
            f();
    }

    std::vector<std::string> shown { "10005_1001", "10007_1001", "10009_1001" };
    std::filesystem::path path;
    std::atomic<bool> loadedOnMain = false;
    std::mutex mutex;
    std::vector<std::function<void()>> held;
};

TEST_F(GroupPictureMakerTest, BuildsOffTheMainThreadAndStoresOnIt)
{
    auto m = maker(true);
    std::optional<GroupPictureMaker::Outcome> outcome;
    bool doneOnMain = false;
    m->make([&](GroupPictureMaker::Outcome o) {
        outcome = o;
        doneOnMain = foundation::RunLoop::isMainThread();
    });
    ASSERT_TRUE(settle([&] { return outcome.has_value(); }));
    EXPECT_EQ(*outcome, GroupPictureMaker::Outcome::Saved);
    EXPECT_TRUE(doneOnMain);
    EXPECT_FALSE(loadedOnMain);
    EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(GroupPictureMakerTest, NoMemberPictureBuildsNothing)
{
    shown = { "10007_1001", "10009_1001" };
    auto m = maker(true);
    std::optional<GroupPictureMaker::Outcome> outcome;
    m->make([&](GroupPictureMaker::Outcome o) { outcome = o; });
    ASSERT_TRUE(settle([&] { return outcome.has_value(); }));
    EXPECT_EQ(*outcome, GroupPictureMaker::Outcome::NoPicture);
    EXPECT_FALSE(std::filesystem::exists(path));
}

// A build whose pictures come back after the members shown changed, or after a newer build
// started, stores nothing; the build that is current then does.
TEST_F(GroupPictureMakerTest, StalePictureIsDroppedAndTheCurrentOneKept)
{
    enum class Change { Members, NewerBuild };
    for (Change change : { Change::Members, Change::NewerBuild }) {
        SCOPED_TRACE(change == Change::Members ? "members" : "newer build");
        std::filesystem::remove(path);
        shown = { "10005_1001", "10007_1001", "10009_1001" };
        auto m = maker(false);
        std::vector<GroupPictureMaker::Outcome> outcomes;
        auto record = [&](GroupPictureMaker::Outcome o) { outcomes.push_back(o); };
        m->make(record);
        ASSERT_EQ(settledCount([&] { return heldCount(); }, 3), 3u);
        if (change == Change::Members)
            shown.pop_back();  // a member removed while the pictures load
        else
            m->make(record);
        answer(3);
        ASSERT_EQ(settledCount([&] { return outcomes.size(); }, 1), 1u);
        EXPECT_EQ(outcomes[0], GroupPictureMaker::Outcome::Dropped);
        EXPECT_FALSE(std::filesystem::exists(path));

        if (change == Change::Members)
            m->make(record);
        ASSERT_EQ(settledCount([&] { return heldCount(); }, shown.size()), shown.size());
        answer(heldCount());
        ASSERT_EQ(settledCount([&] { return outcomes.size(); }, 2), 2u);
        EXPECT_EQ(outcomes[1], GroupPictureMaker::Outcome::Saved);
        EXPECT_TRUE(std::filesystem::exists(path));
    }
}

TEST_F(GroupPictureMakerTest, PictureAfterTheMakerIsGoneIsDropped)
{
    auto m = maker(false);
    bool told = false;
    m->make([&](GroupPictureMaker::Outcome) { told = true; });
    ASSERT_EQ(settledCount([&] { return heldCount(); }, 3), 3u);
    m.reset();
    answer(3);
    clock_->runUntilIdle();
    clock_->runUntilIdle();
    EXPECT_EQ(foundation::DispatchQueue::backgroundWorkCount(), 0u);
    EXPECT_FALSE(told);
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace chattest
