/*
 * Runs the photo library on real picture files in a temporary home and checks what it lists and
 * how it changes. The main fixture points a library at a folder that does not exist yet; tests
 * either write pictures there directly or send a change block through the library. A change
 * started with performChanges answers on the library's queue, so its result crosses to the test
 * thread through an Arrival before files and albums are checked. The last fixture makes no
 * library: it swaps PATH and HOME and asks which pictures folder is chosen.
 */
#include "platform/device/PhotoLibrary.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/ui/Image.h"
#include "tests/platform/device/DeviceTestSupport.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace device {
namespace {

namespace fs = std::filesystem;
using foundation::FileManager;
using testing::Arrival;

// Opaque colours as 0xAARRGGBB: the top byte is alpha, then red, green and blue.
constexpr std::uint32_t kRed = 0xffff0000;
constexpr std::uint32_t kBlue = 0xff0000ff;
constexpr std::uint32_t kGreen = 0xff00ff00;

// A picture whose columns take `colourOfColumn(x)`.
template <class Colour> std::shared_ptr<ui::Image> picture(int width, int height, Colour colour)
{
    auto image = std::make_shared<ui::Image>(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint32_t argb = colour(x);
            // Rows are found by the stride, in bytes, so nothing here relies on a row being
            // exactly width * 4 long. The copy keeps the value in the machine's own byte order.
            std::memcpy(image->pixels() + y * image->stride() + x * 4, &argb, 4);
        }
    return image;
}

std::shared_ptr<ui::Image> plain(std::uint32_t argb)
{
    return picture(4, 3, [argb](int) { return argb; });
}

// The defaults describe a failed change, which is what change() returns when no answer arrives in
// time.
struct Outcome {
    bool success = false;
    std::optional<foundation::Error> error;
    bool onLibraryQueue = false;
};

class PhotoLibraryTest : public ::testing::Test {
protected:
    // Access is granted up front so that reads and changes are not refused; tests about access set
    // another status in their own body.
    void SetUp() override { library.setAuthorizationStatus(AuthorizationStatus::Authorized); }

    // Runs one change and waits for its completion.
    Outcome change(PhotoLibrary::Changes changes)
    {
        // The completion captures this local by reference, so change() has to wait before it
        // returns. An Arrival holds a single promise: a completion called twice would throw from
        // the second set_value.
        Arrival<Outcome> arrival;
        library.performChanges(
            std::move(changes), [&](bool success, const std::optional<foundation::Error>& error) {
                arrival.arrive(Outcome { success, error, library.queue()->isCurrent() });
            });
        auto outcome = arrival.wait();
        // The thread and queue are known only after wait() has taken the answer. After a timeout
        // these two checks pass on default values, and the failure is the one wait() itself
        // recorded.
        EXPECT_NE(arrival.thread(), std::this_thread::get_id());
        EXPECT_FALSE(arrival.onMainQueue());
        return outcome.value_or(Outcome {});
    }

    void writePicture(const fs::path& relative, int hoursAgo, std::uint32_t argb = kRed)
    {
        fs::path file = root / relative;
        ASSERT_TRUE(FileManager::defaultManager().createDirectory(file.parent_path()));
        ASSERT_TRUE(plain(argb)->writePNG(file));
        // The date is set last, because writing the file gives it the current time. A larger
        // hoursAgo means an older picture, which comes earlier in an album.
        fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(hoursAgo));
    }

    std::vector<std::string> titles()
    {
        std::vector<std::string> out;
        auto albums = library.albums();
        EXPECT_TRUE(albums);
        // When the listing failed, EXPECT_TRUE has recorded it and the loop walks an empty vector,
        // so the error value is never dereferenced.
        for (const PhotoAlbum& album : albums ? *albums : std::vector<PhotoAlbum>())
            out.push_back(album.title + ":" + std::to_string(album.assetCount));
        return out;
    }

    // Takes an album's identifier, not its title, and returns names in the order the library gives
    // them, so callers can compare the sorting too.
    std::vector<std::string> fileNames(const std::string& album)
    {
        std::vector<std::string> out;
        auto assets = library.assets(album);
        EXPECT_TRUE(assets);
        for (const PhotoAsset& asset : assets ? *assets : std::vector<PhotoAsset>())
            out.push_back(asset.file.filename().string());
        return out;
    }

    // The order of these three matters: each is initialised from the one before, and the library
    // is destroyed before the home that holds its folder.
    testsupport::TempHome home;
    fs::path root = home.path() / "Photos";
    PhotoLibrary library { root };
};

// Reading ----------------------------------------------------------------------------------------

TEST_F(PhotoLibraryTest, MissingFolderIsAnEmptyCameraRoll)
{
    EXPECT_EQ(titles(), std::vector<std::string> { std::string(kCameraRollTitle) + ":0" });
    EXPECT_TRUE(fileNames(kCameraRollIdentifier).empty());
}

TEST_F(PhotoLibraryTest, FoldersAreAlbumsAndAssetsAreSortedByDate)
{
    writePicture("old.png", 30);
    writePicture("new.png", 1);
    writePicture("Trip/middle.png", 10);
    writePicture(".hidden.png", 5);
    ASSERT_TRUE(FileManager::defaultManager().writeAtomically(root / "notes.txt", "x"));
    ASSERT_TRUE(FileManager::defaultManager().createDirectory(root / "Empty"));
    // A relative link is resolved from the folder it stands in, so this one leads from Trip back
    // to old.png in the root.
    fs::create_symlink("../old.png", root / "Trip" / "linked.png");
    // Links that leave the library are not assets.
    fs::create_symlink("../../outside.png", root / "Trip" / "escape.png");
    // An absolute link is not counted either, although its target lies inside the library: Trip is
    // expected to hold only middle.png and linked.png.
    fs::create_symlink(root / "new.png", root / "Trip" / "absolute.png");
    // This lands beside the library folder and gives escape.png a real target, so that link is
    // left out for where it leads and not for being broken.
    writePicture("../outside.png", 2);

    // The camera roll counts old, new and middle once each: pictures in album folders belong to
    // it, the link to old.png adds nothing, and the hidden file and the text file are skipped. A
    // folder without pictures is still an album.
    EXPECT_EQ(titles(),
        (std::vector<std::string> { std::string(kCameraRollTitle) + ":3", "Empty:0", "Trip:2" }));
    EXPECT_EQ(fileNames(kCameraRollIdentifier),
        (std::vector<std::string> { "old.png", "middle.png", "new.png" }));

    auto trip = library.albumWithTitle("Trip");
    ASSERT_TRUE(trip);
    // Two layers: the outer result says whether the lookup worked, the inner optional whether an
    // album has that title.
    ASSERT_TRUE(trip->has_value());
    auto tripAssets = library.assets((*trip)->localIdentifier);
    ASSERT_TRUE(tripAssets);
    ASSERT_EQ(tripAssets->size(), 2u);
    // The link was made just now but sorts by its target's date: 30 hours old, so ahead of
    // middle.png at 10.
    EXPECT_EQ(tripAssets->at(0).file, root / "old.png") << "a linked asset is the original";

    // The same picture has one identifier in every album and in every library object.
    auto roll = library.assets(kCameraRollIdentifier);
    ASSERT_TRUE(roll);
    EXPECT_EQ(roll->at(0).localIdentifier, tripAssets->at(0).localIdentifier);
    // A second library on the same folder shares no memory with the first, so equal identifiers
    // must come from what is on disk.
    PhotoLibrary again(root);
    again.setAuthorizationStatus(AuthorizationStatus::Authorized);
    auto rollAgain = again.assets(kCameraRollIdentifier);
    ASSERT_TRUE(rollAgain);
    for (std::size_t i = 0; i < roll->size(); ++i)
        EXPECT_EQ(rollAgain->at(i).localIdentifier, roll->at(i).localIdentifier);

    auto missing = library.assets("album-nothing");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, static_cast<int>(DeviceError::NotFound));
}

TEST_F(PhotoLibraryTest, ThumbnailFillsItsSizeFromTheCentre)
{
    // Green margins left and right; a centre crop to a square keeps only red and blue.
    auto wide = picture(40, 20, [](int x) {
        // Columns 0-9 are green, 10-19 red, 20-29 blue and 30-39 green. The centred 20 by 20
        // square covers columns 10 to 29.
        return x < 10 || x >= 30 ? kGreen : x < 20 ? kRed : kBlue;
    });
    ASSERT_TRUE(FileManager::defaultManager().createDirectory(root));
    ASSERT_TRUE(wide->writePNG(root / "wide.png"));
    auto roll = library.assets(kCameraRollIdentifier);
    ASSERT_TRUE(roll);
    ASSERT_EQ(roll->size(), 1u);
    const std::string id = roll->front().localIdentifier;

    // Ten points at scale 2 make 20 pixels a side, the same size as the cropped square, so red
    // fills the left half and blue the right.
    auto thumb = library.thumbnail(id, { 10, 10 }, 2);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->pixelWidth(), 20);
    EXPECT_EQ(thumb->pixelHeight(), 20);
    // The outermost columns are sampled in the top, middle and bottom rows, where a wrong crop
    // would let green in. The limits leave room for small rounding in scaling.
    for (int y : { 0, 10, 19 }) {
        SCOPED_TRACE(y);
        ui::Color left = thumb->pixelColor(0, y), right = thumb->pixelColor(19, y);
        EXPECT_GT(left.red, 0.9);
        EXPECT_LT(left.green, 0.1);
        EXPECT_GT(right.blue, 0.9);
        EXPECT_LT(right.green, 0.1);
    }

    auto full = library.fullImage(id);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->pixelWidth(), 40);
    EXPECT_FALSE(library.thumbnail("unknown", { 10, 10 }));
    EXPECT_FALSE(library.fullImage("unknown"));
}

// Changes ----------------------------------------------------------------------------------------

TEST_F(PhotoLibraryTest, SavingTwiceIntoANamedAlbumCreatesItOnce)
{
    const std::string title = "Orbalt相册";
    for (std::uint32_t colour : { kRed, kBlue }) {
        // On the first pass no album is found and the block creates one; on the second the lookup
        // finds it and its identifier is used. Looking up first is needed because creating a title
        // that exists fails with EEXIST.
        auto existing = library.albumWithTitle(title);
        ASSERT_TRUE(existing);
        Outcome outcome = change([&](PhotoChangeRequest& request) {
            std::string asset = request.createAsset(*plain(colour));
            std::string album
                = *existing ? (*existing)->localIdentifier : request.createAlbum(title);
            // Both identifiers come from this same request, so they must be usable before the
            // change as a whole has completed.
            request.addAssets(album, { asset });
        });
        EXPECT_TRUE(outcome.success);
        EXPECT_TRUE(outcome.onLibraryQueue) << "completions run on the library's queue";
    }
    EXPECT_EQ(titles(),
        (std::vector<std::string> { std::string(kCameraRollTitle) + ":2", title + ":2" }));
}

TEST_F(PhotoLibraryTest, CompletionMayWaitForAnotherChange)
{
    // Saving into a named album finds or creates the album from the first change's completion,
    // waiting for the creation there.
    const std::string title = "Orbalt相册";
    Arrival<std::pair<bool, bool>> arrival;
    library.performChanges([](PhotoChangeRequest& r) { r.createAsset(*plain(kRed)); },
        [&](bool saved, const std::optional<foundation::Error>&) {
            // This completion occupies the library's queue while it waits, so the inner change
            // must be able to finish before the completion returns. If it could not,
            // arrival.wait() would report a failure at its time limit.
            auto created = library.performChangesAndWait(
                [&](PhotoChangeRequest& r) { r.createAlbum(title); });
            arrival.arrive({ saved, created.ok() });
        });
    auto outcome = arrival.wait();
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->first);
    EXPECT_TRUE(outcome->second);
    // The picture was saved without being added to the album, so it counts in the camera roll
    // only.
    EXPECT_EQ(titles(),
        (std::vector<std::string> { std::string(kCameraRollTitle) + ":1", title + ":0" }));
}

TEST_F(PhotoLibraryTest, SavedPictureKeepsItsFormat)
{
    const std::vector<std::pair<ImageFileFormat, std::string>> cases = {
        { ImageFileFormat::PNG, ".png" },
        { ImageFileFormat::JPEG, ".jpg" },
    };
    for (const auto& [format, extension] : cases) {
        SCOPED_TRACE(extension);
        std::string id;
        // The format is copied under its own name because a lambda cannot capture a structured
        // binding before C++20. The id is filled in by the block and is safe to read once change()
        // has returned.
        Outcome outcome = change([&, format = format](PhotoChangeRequest& request) {
            id = request.createAsset(*picture(8, 6, [](int) { return kBlue; }), format);
        });
        ASSERT_TRUE(outcome.success);
        auto asset = library.asset(id);
        ASSERT_TRUE(asset);
        EXPECT_EQ(asset->file.extension(), extension);
        auto image = library.fullImage(id);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixelWidth(), 8);
        EXPECT_EQ(image->pixelHeight(), 6);
    }
}

// One starting status and what a change should then do. answerWhenAsked matters only when the
// status is undecided, and error is compared only when success is false.
struct RefusalCase {
    const char* name;
    AuthorizationStatus status;
    bool answerWhenAsked;
    bool success;
    DeviceError error;  // when refused
    AuthorizationStatus after;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.name;
}

class PhotoLibraryAccessTest : public PhotoLibraryTest,
                               public ::testing::WithParamInterface<RefusalCase> { };

TEST_P(PhotoLibraryAccessTest, ChangesNeedAccess)
{
    const RefusalCase& c = GetParam();
    library.setAuthorizationStatus(c.status);
    library.setAuthorizationAnswer(c.answerWhenAsked);
    bool blockRan = false;
    Outcome outcome = change([&](PhotoChangeRequest& request) {
        blockRan = true;
        request.createAsset(*plain(kRed));
    });
    EXPECT_EQ(outcome.success, c.success);
    // A refused change must not even run its block, and the library folder appears only when the
    // change goes through.
    EXPECT_EQ(blockRan, c.success);
    EXPECT_EQ(library.authorizationStatus(), c.after);
    EXPECT_EQ(FileManager::defaultManager().directoryExists(root), c.success);
    if (!c.success) {
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->domain, kDeviceErrorDomain);
        EXPECT_EQ(outcome.error->code, static_cast<int>(c.error));
        // Reading is refused with the same error as changing. In the UndecidedRefused case this
        // holds because the refusal has by now turned the status into Denied.
        EXPECT_EQ(library.albums().error().code, static_cast<int>(c.error));
    }
}

// The empty first argument leaves the suite without a prefix, and the lambda names each test after
// its case, so the names must be unique and free of spaces. UndecidedRefused, for example, starts
// at NotDetermined, is answered false and ends at Denied.
INSTANTIATE_TEST_SUITE_P(, PhotoLibraryAccessTest,
    ::testing::Values(RefusalCase { "Denied", AuthorizationStatus::Denied, true, false,
                          DeviceError::AccessDenied, AuthorizationStatus::Denied },
        RefusalCase { "Restricted", AuthorizationStatus::Restricted, true, false,
            DeviceError::AccessRestricted, AuthorizationStatus::Restricted },
        RefusalCase { "UndecidedRefused", AuthorizationStatus::NotDetermined, false, false,
            DeviceError::AccessDenied, AuthorizationStatus::Denied },
        RefusalCase { "UndecidedGranted", AuthorizationStatus::NotDetermined, true, true,
            DeviceError::AccessDenied, AuthorizationStatus::Authorized }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhotoLibraryTest, AuthorisationAnswerRunsOnTheLibraryQueue)
{
    // No answer is set here, so the test also fixes the default: an undecided library that is
    // asked grants access.
    library.setAuthorizationStatus(AuthorizationStatus::NotDetermined);
    Arrival<std::pair<AuthorizationStatus, bool>> arrival;
    library.requestAuthorization([&](AuthorizationStatus status) {
        arrival.arrive({ status, library.queue()->isCurrent() });
    });
    auto answer = arrival.wait();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->first, AuthorizationStatus::Authorized);
    EXPECT_TRUE(answer->second);
    EXPECT_FALSE(arrival.onMainQueue());
}

TEST_F(PhotoLibraryTest, BadRequestsFailTheChange)
{
    writePicture("a.png", 1);
    auto roll = library.assets(kCameraRollIdentifier);
    ASSERT_TRUE(roll);
    const std::string asset = roll->front().localIdentifier;

    struct Case {
        const char* name;
        PhotoLibrary::Changes changes;
        DeviceError error;
    };
    // Each block breaks one rule. UnknownAsset first creates a valid album, so a later bad step
    // has to fail the whole change. The blocks that capture by reference stay valid because they
    // run within this scope.
    const std::vector<Case> cases = {
        { "EmptyTitle", [](PhotoChangeRequest& r) { r.createAlbum(""); },
            DeviceError::InvalidArgument },
        { "HiddenTitle", [](PhotoChangeRequest& r) { r.createAlbum(".x"); },
            DeviceError::InvalidArgument },
        { "TitleWithASlash", [](PhotoChangeRequest& r) { r.createAlbum("../up"); },
            DeviceError::InvalidArgument },
        { "UnknownAlbum", [&](PhotoChangeRequest& r) { r.addAssets("album-x", { asset }); },
            DeviceError::NotFound },
        { "UnknownAsset",
            [](PhotoChangeRequest& r) { r.addAssets(r.createAlbum("Fine"), { "nothing" }); },
            DeviceError::NotFound },
        { "EmptyPicture", [](PhotoChangeRequest& r) { r.createAsset(ui::Image(0, 0)); },
            DeviceError::InvalidArgument },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome outcome = change(c.changes);
        EXPECT_FALSE(outcome.success);
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->code, static_cast<int>(c.error)) << outcome.error->message;
    }
    // From the Photos folder, the title "../up" would have led to this path in the home.
    EXPECT_FALSE(fs::exists(home.path() / "up"));
    EXPECT_EQ(fileNames(kCameraRollIdentifier), std::vector<std::string> { "a.png" });
}

TEST_F(PhotoLibraryTest, InjectedFailureChangesNothing)
{
    // The block below is valid, so the error can only come from this setting, which stays in force
    // until it is cleared.
    library.setChangeFailure(foundation::Error::posix(ENOSPC, "write"));
    Outcome outcome = change([](PhotoChangeRequest& r) {
        r.createAlbum("A");
        r.createAsset(*plain(kRed));
    });
    EXPECT_FALSE(outcome.success);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code, ENOSPC);
    EXPECT_EQ(titles(), std::vector<std::string> { std::string(kCameraRollTitle) + ":0" });

    library.setChangeFailure(std::nullopt);
    // Creating "A" now succeeds, which also shows that the failed change left no such album
    // behind. A second one with the same title is an error, not a reuse.
    EXPECT_TRUE(library.performChangesAndWait([](PhotoChangeRequest& r) { r.createAlbum("A"); }));
    auto again = library.performChangesAndWait([](PhotoChangeRequest& r) { r.createAlbum("A"); });
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().code, EEXIST);
}

TEST_F(PhotoLibraryTest, ChangeQueuedWhenTheLibraryGoesStillCompletes)
{
    auto doomed = std::make_unique<PhotoLibrary>(root);
    doomed->setAuthorizationStatus(AuthorizationStatus::Authorized);
    Arrival<bool> arrival;
    doomed->performChanges([](PhotoChangeRequest& r) { r.createAsset(*plain(kRed)); },
        [&](bool success, const std::optional<foundation::Error>&) { arrival.arrive(success); });
    // The library goes right after the change is queued, with no wait between. The completion
    // refers only to arrival, and the fixture's own library, on the same folder, reads the result.
    doomed.reset();
    auto success = arrival.wait();
    ASSERT_TRUE(success);
    EXPECT_TRUE(*success);
    EXPECT_EQ(fileNames(kCameraRollIdentifier).size(), 1u);
}

// Where the app's library lives: a stand-in `xdg-user-dir` on a PATH of its own answers as the
// case says, under a home of the test's own.
struct PicturesFolderCase {
    const char* name;
    const char* script;  // the tool's body after the shebang; nullptr: no tool on the PATH
    const char* expected;  // relative to the home; an absolute path stays as it is
};

void PrintTo(const PicturesFolderCase& c, std::ostream* os)
{
    *os << c.name;
}

class PhotoLibraryPicturesFolderTest : public ::testing::TestWithParam<PicturesFolderCase> {
protected:
    void SetUp() override
    {
        // The old values are saved before anything is replaced, with nullopt for a variable that
        // was not set, so TearDown can unset it again instead of leaving it empty.
        for (const char* name : { "PATH", "HOME" }) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        // With only this folder on the PATH, a real xdg-user-dir on the machine cannot answer. The
        // scripts therefore have to keep to what the shell has built in.
        fs::create_directories(home_.path() / "bin");
        ::setenv("PATH", (home_.path() / "bin").c_str(), 1);
        ::setenv("HOME", (home_.path() / "user").c_str(), 1);
    }
    void TearDown() override
    {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

    testsupport::TempHome home_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_P(PhotoLibraryPicturesFolderTest, TheToolNamesTheFolderElseHomePictures)
{
    const PicturesFolderCase& c = GetParam();
    if (c.script) {
        fs::path tool = home_.path() / "bin" / "xdg-user-dir";
        // The temporary stream is closed at the end of this statement, so the script is complete
        // and no longer open for writing when it is run.
        std::ofstream(tool) << "#!/bin/sh\n" << c.script << "\n";
        fs::permissions(tool, fs::perms::owner_all);
    }
    fs::path expected
        = c.expected[0] == '/' ? fs::path(c.expected) : home_.path() / "user" / c.expected;
    EXPECT_EQ(PhotoLibrary::userPicturesFolder(), expected);
}

// The first script answers only when asked for PICTURES, so a wrong argument would give the
// fallback and fail the case. An answer equal to the home, with or without a slash, counts as no
// folder configured; a failing tool, an empty answer and a relative path also lead to Pictures
// under HOME.
INSTANTIATE_TEST_SUITE_P(, PhotoLibraryPicturesFolderTest,
    ::testing::Values(
        PicturesFolderCase { "ConfiguredFolder", "[ \"$1\" = PICTURES ] && echo /srv/photos/Bilder",
            "/srv/photos/Bilder" },
        PicturesFolderCase { "HomeMeansNoneConfigured", "echo \"$HOME\"", "Pictures" },
        PicturesFolderCase { "HomeWithASlash", "echo \"$HOME/\"", "Pictures" },
        PicturesFolderCase { "ToolFails", "exit 3", "Pictures" },
        PicturesFolderCase { "ToolPrintsNothing", "true", "Pictures" },
        PicturesFolderCase { "RelativeAnswer", "echo Bilder", "Pictures" },
        PicturesFolderCase { "NoTool", nullptr, "Pictures" }),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace device
