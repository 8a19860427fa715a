// The shared spinner, the album save over the photo library stand-in and the address-book card,
// each in a throw-away app home. Save completions arrive on the library's queue: each test
// waits for them on a future and then asserts on what came.
#include "app/Categories/ui/NSUtilSaving.h"

#include "platform/device/AddressBook.h"
#include "platform/device/PhotoLibrary.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/CircularSpinnerView.h"
#include "platform/ui/GraphicsContext.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using device::AuthorizationStatus;

// Fixture for tests that drive process-wide state: the shared photo library, the shared address
// book and what NSUtil keeps between calls. That state is reset before and after each test, so no
// test depends on the order in which they run.
class NSUtilSavingTest : public ui::testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        home = std::make_unique<testsupport::TempHome>();
        // The resets come after the new home exists, so whatever the test then creates through
        // shared() starts from this home and not from an earlier test's.
        device::PhotoLibrary::resetShared();
        device::AddressBook::resetShared();
        NSUtilSavingTestApi::reset();
    }
    void TearDown() override
    {
        // Teardown runs in the opposite order: shared objects are let go while their home still
        // exists, and the base class goes last because it was set up first.
        NSUtilSavingTestApi::reset();
        device::PhotoLibrary::resetShared();
        device::AddressBook::resetShared();
        home.reset();
        UiTest::TearDown();
    }

    static std::shared_ptr<ui::Image> picture(ui::Color c)
    {
        ui::ImageContext ctx({ 8, 8 }, 1.0);
        ctx.context().fillRect({ 0, 0, 8, 8 }, c);
        return ctx.makeImage();
    }

    // Runs one save and answers what its completion reported, counting every call.
    struct Outcome {
        // Stays empty when no completion arrives in time, so a timeout matches neither an expected
        // true nor an expected false.
        std::optional<bool> result;
        int calls = 0;
    };
    Outcome save(std::shared_ptr<ui::Image> image)
    {
        // Counter and promise are shared with the completion by value, because after a timeout it
        // may still run once this function has returned.
        auto calls = std::make_shared<std::atomic<int>>(0);
        auto reported = std::make_shared<std::promise<bool>>();
        std::future<bool> done = reported->get_future();
        NSUtil::saveImageToAlum(std::move(image), [calls, reported](bool ok) {
            // Only the first call fulfils the promise. A second set_value would throw on the
            // library's queue, so further calls just raise the count, which the tests compare with
            // 1.
            if (calls->fetch_add(1) == 0)
                reported->set_value(ok);
        });
        Outcome out;
        if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready)
            out.result = done.get();
        // Whatever else is queued on the library runs before the count is read.
        (void)device::PhotoLibrary::shared()->performChangesAndWait(
            [](device::PhotoChangeRequest&) {});
        // Work waiting on the test clock also runs before the count is read, so a repeated
        // completion arriving that way is counted too.
        clock->runUntilIdle();
        out.calls = calls->load();
        return out;
    }

    // Takes the first listed album as the camera roll. A listing that fails or is empty gives 0.
    std::size_t cameraRollCount()
    {
        auto albums = device::PhotoLibrary::shared()->albums();
        return albums && !albums->empty() ? albums->front().assetCount : 0;
    }

    std::unique_ptr<testsupport::TempHome> home;
};

// Spinner ----------------------------------------------------------------------------------------

TEST_F(NSUtilSavingTest, SpinnerHasItsGeometryAndMovesToTheNewestView)
{
    auto first = std::make_shared<ui::View>(ui::Screen::bounds());
    auto second = std::make_shared<ui::View>(ui::Screen::bounds());
    window->addSubview(first);
    window->addSubview(second);

    NSUtil::showLoadingIndicatorInView(first);
    auto spinner = NSUtilSavingTestApi::spinner();
    ASSERT_TRUE(spinner);
    EXPECT_EQ(spinner->bounds().size, (ui::Size { 40, 40 }));
    // On the 375 by 667 screen this is (187.5, 233.5): centred across, and 100 points above the
    // middle.
    EXPECT_EQ(spinner->center(), (ui::Point { 375 / 2.0, 667 / 2.0 - 100 }));
    EXPECT_EQ(spinner->tintColor(), ui::Color::rgb(92, 154, 254));
    EXPECT_TRUE(spinner->isAnimating());
    EXPECT_EQ(spinner->superview(), first);

    NSUtil::showLoadingIndicatorInView(second);
    EXPECT_EQ(NSUtilSavingTestApi::spinner(), spinner) << "one spinner for the process";
    EXPECT_EQ(spinner->superview(), second);
    // The spinner must have left the first view, not been added to the second as well.
    EXPECT_TRUE(first->subviews().empty());
    EXPECT_TRUE(spinner->isAnimating());
    clock->runFor(0.5);
    saveArtifact(*window, "loading-spinner", "categories");

    NSUtil::dismissLoadinIndicator();
    EXPECT_FALSE(spinner->isAnimating());
    EXPECT_EQ(spinner->superview(), nullptr);
    NSUtil::dismissLoadinIndicator();  // twice is harmless
}

// Album save -------------------------------------------------------------------------------------

TEST_F(NSUtilSavingTest, TwoSavesInARowMakeTheAlbumOnceAndFillIt)
{
    device::PhotoLibrary::shared()->setAuthorizationStatus(AuthorizationStatus::Authorized);
    // save() waits for its completion, so the second save starts only after the first has reported
    // and must find the album already there.
    Outcome a = save(picture(ui::Color::rgb(255, 0, 0)));
    Outcome b = save(picture(ui::Color::rgb(0, 0, 255)));
    EXPECT_EQ(a.result, true);
    EXPECT_EQ(a.calls, 1);
    EXPECT_EQ(b.result, true);
    EXPECT_EQ(b.calls, 1);

    auto albums = device::PhotoLibrary::shared()->albums();
    ASSERT_TRUE(albums.ok());
    int appAlbums = 0;
    for (const device::PhotoAlbum& album : *albums) {
        // Goes through the whole list instead of stopping at the first match, so a duplicate album
        // would bring the count to 2.
        if (album.title == NSUtil::kAppAlbumTitle) {
            ++appAlbums;
            EXPECT_EQ(album.assetCount, 2u);
        }
    }
    EXPECT_EQ(appAlbums, 1);
    // Each picture is counted both in the app album and in the camera roll, so two saves give 2 in
    // each.
    EXPECT_EQ(cameraRollCount(), 2u);
}

TEST_F(NSUtilSavingTest, RefusedAccessShowsItsAlertAndReportsFalseOnce)
{
    struct Case {
        const char* name;
        AuthorizationStatus status;
        const char* message;
    };
    const std::vector<Case> cases = {
        { "restricted", AuthorizationStatus::Restricted, "家长控制,不允许访问." },
        { "denied", AuthorizationStatus::Denied,
            "请到\"设置->隐私->照片\"功能中，找到应用程序\"Orbalt\"开启权限" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device::PhotoLibrary::shared()->setAuthorizationStatus(c.status);
        Outcome out = save(picture(ui::Color::black()));
        EXPECT_EQ(out.result, false);
        EXPECT_EQ(out.calls, 1);
        auto alert = ui::AlertView::current();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), "提示");
        EXPECT_EQ(alert->message(), c.message);
        ASSERT_EQ(alert->numberOfButtons(), 1);
        EXPECT_EQ(alert->buttonTitleAtIndex(0), "确定");
        // Closed before the next round, so that current() cannot return this case's alert for the
        // following one.
        alert->dismissWithClickedButtonIndex(0);
        EXPECT_EQ(cameraRollCount(), 0u);
    }
}

TEST_F(NSUtilSavingTest, UndecidedAccessAsksAndFollowsTheAnswer)
{
    // Refusal has to come first, because both rounds use one library: the count is 0 after the
    // refusal and 1 after the grant. In reverse order the refusal round would find the picture
    // already saved.
    for (bool grant : { false, true }) {
        SCOPED_TRACE(grant);
        auto library = device::PhotoLibrary::shared();
        // Set again in each round so that the second save also starts undecided.
        library->setAuthorizationStatus(AuthorizationStatus::NotDetermined);
        library->setAuthorizationAnswer(grant);
        Outcome out = save(picture(ui::Color::white()));
        EXPECT_EQ(out.result, grant);
        EXPECT_EQ(out.calls, 1);
        EXPECT_EQ(cameraRollCount(), grant ? 1u : 0u);
    }
}

TEST_F(NSUtilSavingTest, AFailedChangeReportsFalseOnce)
{
    auto library = device::PhotoLibrary::shared();
    library->setAuthorizationStatus(AuthorizationStatus::Authorized);
    library->setChangeFailure(device::deviceError(device::DeviceError::Failed, "disk full"));
    Outcome out = save(picture(ui::Color::white()));
    EXPECT_EQ(out.result, false);
    EXPECT_EQ(out.calls, 1);
    // The failure stays set throughout save(), including its empty closing change, whose result is
    // ignored there. It is cleared before the albums are counted.
    library->setChangeFailure(std::nullopt);
    EXPECT_EQ(cameraRollCount(), 0u);
}

// Address book -----------------------------------------------------------------------------------

foundation::Value records(std::vector<std::pair<std::string, std::string>> list)
{
    // Each pair becomes a dictionary with the keys name and phone, in the order given; an empty
    // list gives an empty array.
    foundation::Array out;
    for (auto& [name, phone] : list)
        out.push_back(foundation::Dictionary { { "name", name }, { "phone", phone } });
    return out;
}

TEST_F(NSUtilSavingTest, TwoRunsForOneCorpReplaceTheNumbersOfOneCard)
{
    auto book = device::AddressBook::shared();
    book->setAuthorizationStatus(AuthorizationStatus::Authorized);
    // The saves below pass no corp name, so the card's name comes from this provider.
    NSUtil::setCorpNameProvider([] { return std::string("星河科技"); });

    EXPECT_TRUE(
        NSUtil::saveAddressBookToLocalBook(records({ { "前台", "010-1" }, { "客服", "010-2" } })));
    // The second list is shorter and shares no number with the first. Replacing leaves only 010-9,
    // whereas appending would leave three numbers.
    EXPECT_TRUE(NSUtil::saveAddressBookToLocalBook(records({ { "总机", "010-9" } })));

    device::AddressBook::resetShared();  // read back what was saved
    book = device::AddressBook::shared();
    // The status is set on the new instance as well, before its people are read.
    book->setAuthorizationStatus(AuthorizationStatus::Authorized);
    auto people = book->allPeople();
    ASSERT_TRUE(people.ok());
    ASSERT_EQ(people->size(), 1u);
    EXPECT_EQ(people->front().firstName, "星河科技");
    EXPECT_EQ(people->front().phones, (std::vector<device::LabeledValue> { { "总机", "010-9" } }));
}

TEST_F(NSUtilSavingTest, AnotherCorpGetsItsOwnCardAndRefusedAccessWritesNothing)
{
    auto book = device::AddressBook::shared();
    book->setAuthorizationStatus(AuthorizationStatus::Authorized);
    // Here the corp name is passed explicitly, and two different names must give two cards.
    EXPECT_TRUE(NSUtil::saveAddressBookToLocalBook(records({ { "a", "1" } }), "甲公司"));
    EXPECT_TRUE(NSUtil::saveAddressBookToLocalBook(records({ { "b", "2" } }), "乙公司"));
    ASSERT_EQ(book->personCount().valueOr(0), 2u);

    book->setAuthorizationStatus(AuthorizationStatus::Denied);
    EXPECT_FALSE(NSUtil::saveAddressBookToLocalBook(records({ { "c", "3" } }), "丙公司"));
    // Access is restored before counting, since a count that cannot be read becomes 0 and would
    // fail the comparison with 2.
    book->setAuthorizationStatus(AuthorizationStatus::Authorized);
    EXPECT_EQ(book->personCount().valueOr(0), 2u);
}

}  // namespace
