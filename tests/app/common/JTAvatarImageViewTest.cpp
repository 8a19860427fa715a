/*
 * Drives the avatar views through loaders that only note each request, so a test can answer late,
 * out of order and from another thread. An answer is posted by a worker thread and takes effect
 * once the test clock runs the main queue. The single view is checked for reuse, name labels and
 * unknown people, and the group view for when and with what it completes. The rest covers the
 * member triangle, the stored group picture and the adapter between a contact record and the
 * views, which rely on the fixed user and the temporary home set up here.
 */
#include "app/common/JTAvatarImageView.h"
#include "app/common/JTAvatarNewImageView.h"
#include "app/common/JTContacterAvatar.h"
#include "app/common/JTGroupAvatarView.h"
#include "app/common/JTSaveImage.h"

#include "app/EIM_XMPP/Model/RoomInfoModel.h"
#include "app/api/models/JTModels.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/contacts/JTContactsDatabase.h"
#include "app/storage/JTCurrentUserProvider.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/GraphicsContext.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/TempHome.h"

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Fixes the signed-in user, because the two ids become folders in the path of a saved picture: the
// file test below expects 1001/12 in it.
class FixedUser : public JTCurrentUserProvider {
public:
    std::string userID() const override { return "1001"; }
    std::string corpID() const override { return "12"; }
};

std::shared_ptr<ui::Image> solid(const ui::Color& color)
{
    ui::ImageContext context({ 8, 8 });
    context.context().fillRect({ 0, 0, 8, 8 }, color);
    return context.makeImage();
}

// Makes a contact in corporation 12, the same one as the fixed user and the one in the member ids
// such as "7_12".
std::shared_ptr<JTContacter> person(std::string id, std::string name)
{
    auto c = std::make_shared<JTContacter>();
    c->contacterID = std::move(id);
    c->name = std::move(name);
    c->corpID = 12;
    return c;
}

// Requests the views made, answered when and where a test says.
struct Pending {
    NSUtil::AvatarContactPtr contact;
    // Exactly one of the two completions is set, depending on which view asked. The answering
    // helper tells them apart by testing this one for null.
    JTAvatarImageView::Completion complete;
    JTAvatarNewImageView::Completion completeGroup;
};

class JTAvatarImageViewTest : public ui::testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        JTCurrentUserProvider::install(std::make_shared<FixedUser>());
        // Both loaders are installed on the class, not on a view, and capture the fixture. They
        // must be in place before a view is created, since creating one with a contact already
        // makes a request.
        JTAvatarImageView::setLoader(
            [this](const NSUtil::AvatarContactPtr& contact, JTAvatarImageView::Completion done) {
                pending.push_back({ contact, std::move(done), nullptr });
            });
        JTAvatarNewImageView::setLoader(
            [this](const NSUtil::AvatarContactPtr& contact, JTAvatarNewImageView::Completion done) {
                pending.push_back({ contact, nullptr, std::move(done) });
            });
    }
    void TearDown() override
    {
        // Clears the loaders before the fixture goes, since they hold a raw pointer to it and
        // would otherwise write into a dead list of requests.
        JTAvatarImageView::setLoader(nullptr);
        JTAvatarNewImageView::setLoader(nullptr);
        JTCurrentUserProvider::install(nullptr);
        UiTest::TearDown();
    }
    // Answers request `i` from another thread, as the download queues do.
    void answerFromAnotherThread(std::size_t i, std::shared_ptr<ui::Image> image)
    {
        // Works on a copy, so the request stays valid even if answering makes the loader add to
        // the list and move its storage. The entry also stays in the list, which is why indexes do
        // not shift between answers.
        Pending p = pending.at(i);
        std::thread([p, image] {
            if (p.complete)
                p.complete(image, p.contact);
            else
                p.completeGroup(image, p.contact, true);
        }).join();
        clock->runUntilIdle();
    }

    testsupport::TempHome home;
    std::vector<Pending> pending;
    std::shared_ptr<ui::Image> red = solid(ui::Color::rgb(255, 0, 0));
    std::shared_ptr<ui::Image> blue = solid(ui::Color::rgb(0, 0, 255));
    std::shared_ptr<ui::Image> green = solid(ui::Color::rgb(0, 255, 0));
};

TEST_F(JTAvatarImageViewTest, ReusedViewNeverShowsThePreviousContactsPicture)
{
    struct Case {
        const char* name;
        bool previousAnswersLast;
    };
    // Both orders must end with the second contact's picture. When the old answer comes last, red
    // for contact 7 arrives at a view that now shows 8 and must be ignored; when it comes first,
    // blue must still get through.
    for (auto c :
        { Case { "PreviousAnswersLast", true }, Case { "PreviousAnswersFirst", false } }) {
        SCOPED_TRACE(c.name);
        pending.clear();
        auto a = person("7", "张三");
        auto b = person("8", "李四");
        auto view = JTAvatarImageView::createWithContacter({ 0, 0, 40, 40 }, a);
        view->reusedWithContacter(b);
        ASSERT_EQ(pending.size(), 2u);
        EXPECT_EQ(pending[0].contact->contacterID(), "7");
        EXPECT_EQ(pending[1].contact->contacterID(), "8");
        if (c.previousAnswersLast) {
            answerFromAnotherThread(1, blue);
            answerFromAnotherThread(0, red);
        } else {
            answerFromAnotherThread(0, red);
            answerFromAnotherThread(1, blue);
        }
        EXPECT_EQ(view->image(), blue);
        EXPECT_EQ(view->contacter(), b);
    }
}

TEST_F(JTAvatarImageViewTest, AnAnswerForAnotherRecordOfTheSamePersonIsShown)
{
    auto view = JTAvatarImageView::createWithContacter({ 0, 0, 40, 40 }, person("7", "张三"));
    view->reusedWithContacter(person("7", "张三"));
    // Answers the first request, made for a different object with the same id. The view must
    // therefore match an answer by contact id and not by pointer, or a reloaded record would lose
    // its picture.
    answerFromAnotherThread(0, red);
    EXPECT_EQ(view->image(), red);
}

TEST_F(JTAvatarImageViewTest, AnswerForAViewThatDiedIsDropped)
{
    auto view = JTAvatarImageView::createWithContacter({ 0, 0, 40, 40 }, person("7", "张三"));
    std::weak_ptr<JTAvatarImageView> weak = view;
    // The list of requests still holds the completion at this point, so the view can only die here
    // if the completion does not own it. Answering afterwards must then do nothing.
    view.reset();
    answerFromAnotherThread(0, red);
    EXPECT_FALSE(weak.lock());
}

TEST_F(JTAvatarImageViewTest, NameFormShowsTheLastTwoCharactersOfLongNames)
{
    struct Case {
        std::string name;
        std::string shown;
    };
    // The cut counts characters, not bytes: the four-character name keeps its last two, although
    // each of them takes three bytes in UTF-8. Shorter names, and the empty one, stay whole.
    for (const auto& c : std::vector<Case> {
             { "张三", "张三" }, { "欧阳小明", "小明" }, { "王", "王" }, { "", "" } }) {
        SCOPED_TRACE(c.name);
        auto view = JTAvatarImageView::createWithName({ 0, 0, 50, 50 }, c.name);
        ASSERT_TRUE(view->titleLabel());
        EXPECT_EQ(view->titleLabel()->text(), c.shown);
        EXPECT_FALSE(view->titleLabel()->isHidden());
        EXPECT_EQ(view->titleLabel()->font().pointSize(), 20);
        // Half of the 50-point side, which makes the square view a circle.
        EXPECT_EQ(view->cornerRadius(), 25);
        // The same name must give the same index each time, so a person's background does not
        // change between showings.
        EXPECT_EQ(JTAvatarImageView::photoIndex(c.name), JTAvatarImageView::photoIndex(c.name));
    }
    // A picture hides the label; reusedWithName shows it again.
    auto view = JTAvatarImageView::createWithName({ 0, 0, 50, 50 }, "张三");
    view->setImage(red);
    EXPECT_TRUE(view->titleLabel()->isHidden());
    view->reusedWithName("欧阳小明");
    EXPECT_FALSE(view->titleLabel()->isHidden());
    EXPECT_EQ(view->titleLabel()->text(), "小明");
    // The contact form has no label to fill.
    auto contactView = JTAvatarImageView::createWithContacter({ 0, 0, 40, 40 }, nullptr);
    contactView->reusedWithName("张三");
    EXPECT_FALSE(contactView->titleLabel());
}

TEST_F(JTAvatarImageViewTest, UnknownIdAsksTheLoaderWithNoContact)
{
    auto view = JTAvatarImageView::createWithContacterID({ 0, 0, 40, 40 }, "404");
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_FALSE(pending[0].contact);
    answerFromAnotherThread(0, green);
    EXPECT_EQ(view->image(), green);

    // Unlike the single view, the group form makes no request for an unknown id: the count stays
    // at the one made above and the view has no picture.
    auto group = JTAvatarNewImageView::createWithContacterID({ 0, 0, 40, 40 }, "404");
    EXPECT_EQ(pending.size(), 1u);
    EXPECT_FALSE(group->image());
}

TEST_F(JTAvatarImageViewTest, EmptyGroupCompletesAtOnceWithTheDefaultGroupPicture)
{
    auto view = JTAvatarNewImageView::create({ 0, 0, 40, 40 });
    int calls = 0;
    std::string session;
    NSUtil::AvatarImage picture;
    view->refreshAvatarWithcontacterArray(
        {}, "room1", [&](NSUtil::AvatarImage image, const std::string& id) {
            ++calls;
            picture = image;
            session = id;
        });
    // The completion has already run when the call returns, without the clock being advanced, and
    // no request was made. The completion's picture is the same object that the view shows.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(session, "room1");
    ASSERT_TRUE(picture);
    EXPECT_EQ(view->image(), picture);
    EXPECT_EQ(picture->size().width, 40);
    EXPECT_TRUE(pending.empty());
}

TEST_F(JTAvatarImageViewTest, GroupPictureComposesTheFirstAnswersToArrive)
{
    struct Case {
        const char* name;
        int people;
        std::vector<std::size_t> answerOrder;
        bool composite;
    };
    // The lists say which request is answered first. With five people the first answer goes to
    // request 4, and with two people to request 1, so a view that went by request order instead of
    // arrival would be caught.
    for (const auto& c : std::vector<Case> {
             { "FivePeopleComposeThree", 5, { 4, 2, 0, 1, 3 }, true },
             { "TwoPeopleShowTheFirstAnswer", 2, { 1, 0 }, false },
         }) {
        SCOPED_TRACE(c.name);
        pending.clear();
        auto view = JTAvatarNewImageView::create({ 0, 0, 40, 40 });
        std::vector<std::shared_ptr<JTContacter>> people;
        for (int i = 0; i < c.people; ++i)
            people.push_back(person(std::to_string(i), "p" + std::to_string(i)));
        std::vector<NSUtil::AvatarImage> results;
        view->refreshAvatarWithcontacterArray(people, "room",
            [&](NSUtil::AvatarImage image, const std::string&) { results.push_back(image); });
        ASSERT_EQ(pending.size(), people.size());
        EXPECT_EQ(view->isGroup(), c.people > 2);
        std::vector<std::shared_ptr<ui::Image>> colours { red, blue, green, red, blue };
        for (std::size_t k = 0; k < c.answerOrder.size(); ++k) {
            // Nothing may be reported before the last answer is in, even though the picture uses
            // only the earliest ones. With five people the completion stays silent through four
            // answers and runs once after the fifth.
            EXPECT_TRUE(results.empty());
            answerFromAnotherThread(c.answerOrder[k], colours[k]);
        }
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(view->image(), results[0]);
        if (c.composite) {
            ASSERT_TRUE(results[0]);
            // Two pixels per point: the 40-point view gets a picture 80 pixels wide, whereas the
            // source pictures are 8 points wide.
            EXPECT_EQ(results[0]->pixelWidth(), 80);
        } else {
            // With two people there is no composition; the view shows the very image that arrived
            // first, even though the second answer had to come in before the result was given.
            EXPECT_EQ(results[0], colours[0]);
        }
    }
}

TEST_F(JTAvatarImageViewTest, MissingPictureCountsAsTheUnknownPerson)
{
    auto view = JTAvatarNewImageView::create({ 0, 0, 40, 40 });
    NSUtil::AvatarImage result;
    view->refreshAvatarWithcontacterArray({ person("1", "甲") }, "s",
        [&](NSUtil::AvatarImage image, const std::string&) { result = image; });
    answerFromAnotherThread(0, nullptr);
    ASSERT_TRUE(result);
}

TEST_F(JTAvatarImageViewTest, GroupTriangleShowsKnownMembersAndPlaceholders)
{
    auto store = JTContactsDatabase::create();
    ASSERT_TRUE(store);
    // Only contact 7 is stored, so members 99 and 98 of the room below cannot be found and must
    // become placeholders.
    ASSERT_TRUE(store->updateLocalContactData({ person("7", "张三") }));

    auto room = std::make_shared<RoomInfoModel>();
    room->roomMemberList = { std::make_shared<RoomMemberModel>("99_12", "x"),
        std::make_shared<RoomMemberModel>("7_12", "张三"),
        std::make_shared<RoomMemberModel>("98_12", "y") };
    auto session = std::make_shared<JTSessionInfo>("room@group");
    session->roomInfoModel = room;

    JTGroupAvatarView view({ 0, 0, 40, 40 }, session);
    const auto& slots = view.subviews();
    ASSERT_EQ(slots.size(), 3u);
    // The known member stands second in the room's list but takes the first slot, so people who
    // can be found come before the placeholders. Its member id "7_12" leads to contact id "7", the
    // part before the underscore.
    auto known = std::dynamic_pointer_cast<JTAvatarImageView>(slots[0]);
    ASSERT_TRUE(known);
    EXPECT_EQ(known->contacter()->contacterID, "7");
    // Three 20-point squares in a 40-point view: the first at the lower right, the second at the
    // lower left, each reaching one point past the side, and the third centred on top at (40 - 20)
    // / 2 = 10.
    EXPECT_EQ(known->frame(), (ui::Rect { 21, 19, 20, 20 }));
    EXPECT_EQ(slots[1]->frame(), (ui::Rect { -1, 19, 20, 20 }));
    EXPECT_EQ(slots[2]->frame(), (ui::Rect { 10, 0, 20, 20 }));
    for (std::size_t i = 1; i < 3; ++i) {
        auto placeholder = std::dynamic_pointer_cast<ui::ImageView>(slots[i]);
        ASSERT_TRUE(placeholder);
        // The cast above would also accept a class derived from the image view, so this rules out
        // that an avatar view was put in a placeholder's slot.
        EXPECT_FALSE(std::dynamic_pointer_cast<JTAvatarImageView>(slots[i]));
        EXPECT_EQ(placeholder->image()->name(), "avatar_placeholder");
    }
}

TEST_F(JTAvatarImageViewTest, GroupPictureFileIsReplacedAndDeletedOnce)
{
    EXPECT_FALSE(JTSaveImage::deleteAvatarImageWithID("room1"));
    ASSERT_TRUE(JTSaveImage::saveImage(red, "room1"));
    // Saves blue over red under the same id; the pixel checks below then tell whether the second
    // save replaced the first.
    ASSERT_TRUE(JTSaveImage::saveImage(blue, "room1"));
    auto path = JTSaveImage::imagePath("room1");
    ASSERT_TRUE(path);
    EXPECT_EQ(
        *path, (home.path() / "Documents/usersCache/1001/12/IM_Cache/room1/room1.jpg").string());
    auto stored = ui::Image::contentsOfFile(*path);
    ASSERT_TRUE(stored);
    // Pixels are 0xAARRGGBB words: byte 2 is red, byte 0 blue (up to JPEG rounding).
    EXPECT_LT(stored->pixels()[2], 40);
    EXPECT_GT(stored->pixels()[0], 200);
    // The result says whether a file was there to delete, so it is true once and false both before
    // the first save and after this.
    EXPECT_TRUE(JTSaveImage::deleteAvatarImageWithID("room1"));
    EXPECT_FALSE(std::filesystem::exists(*path));
    EXPECT_FALSE(JTSaveImage::deleteAvatarImageWithID("room1"));
    // A session id is one path component.
    EXPECT_FALSE(JTSaveImage::saveImage(red, "../room1"));
    EXPECT_FALSE(JTSaveImage::saveImage(red, ""));
}

TEST_F(JTAvatarImageViewTest, AdapterRecordsAStoredPictureOnTheMainQueue)
{
    auto store = JTContactsDatabase::create();
    ASSERT_TRUE(store);
    auto record = person("7", "张三");
    record->avatarUpdateTime = 1500;
    ASSERT_TRUE(store->updateLocalContactData({ record }));
    auto adapter = JTContacterAvatar::make(record);
    EXPECT_EQ(adapter->name(), std::optional<std::string>("张三"));
    EXPECT_EQ(adapter->avatarUpdateTime(), 1500);
    // Called on a worker thread, as after a download. The adapter's own time changes at once,
    // while the shared record waits for the main queue, so the record is not written from two
    // threads.
    std::thread([adapter] { adapter->updateAvatarTime(); }).join();
    EXPECT_EQ(adapter->avatarLastTime(), 1500);
    EXPECT_EQ(record->avatarLastTime, 0);  // not touched off the main queue
    clock->runUntilIdle();
    EXPECT_EQ(record->avatarLastTime, 1500);
    // Reads through a newly created database object, so the time must have been written to the
    // store and not just set on the record in memory.
    EXPECT_EQ(
        JTContactsDatabase::create()->getLocalContacterWithContactID("7")->avatarLastTime, 1500);
    // Without a contact there is no adapter at all, while a contact with an empty name gives an
    // adapter whose name is absent, so callers need not tell an empty name from a missing one.
    EXPECT_FALSE(JTContacterAvatar::make(nullptr));
    EXPECT_FALSE(JTContacterAvatar::make(person("8", ""))->name());
}

}  // namespace
