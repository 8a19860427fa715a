// The shared spinner, the album save and the address-book card. The album save runs its two
// changes through the shared photo library; its completions run one at a time on the
// library's queue, so the second of two saves in a row finds the album the first created.
#include "app/Categories/ui/NSUtilSaving.h"

#include "platform/device/AddressBook.h"
#include "platform/device/PhotoLibrary.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/CircularSpinnerView.h"
#include "platform/ui/Screen.h"

#include <cassert>
#include <future>
#include <mutex>
#include <utility>
#include <vector>

namespace {

constexpr const char* kTag = "NSUtil";

// Made on the first show and reused from then on, so the process has one spinner. It has no lock,
// because the code that touches it is confined to the main thread.
std::shared_ptr<ui::CircularSpinnerView> sharedSpinner;

// Guards corpNameProvider, which may be installed on one thread while a save reads it on another.
std::mutex providerMutex;
std::function<std::string()> corpNameProvider;

// The alert goes up on the main queue whatever thread asked for it.
void showAlert(std::string message)
{
    foundation::DispatchQueue::main()->async([message = std::move(message)] {
        auto alert = std::make_shared<ui::AlertView>("提示", message,
            std::weak_ptr<ui::AlertViewDelegate> {}, "确定", std::vector<std::string> {});
        alert->show();
    });
}

// Turns a record field into card text: a string as it stands, a number through its description,
// and anything else, a missing field included, into an empty string.
std::string textOf(const foundation::Value& v)
{
    return v.isString() ? v.string() : v.isNumber() ? v.description() : std::string();
}

}  // namespace

namespace NSUtil {

// Spinner ----------------------------------------------------------------------------------------

void showLoadingIndicatorInView(const std::shared_ptr<ui::View>& view)
{
    assert(view && "the spinner needs a view to show in");
    if (!sharedSpinner) {
        // The centre is worked out once, from the screen and not from the view: on a 375 by 667
        // screen it is (187.5, 233.5). Later shows reuse the spinner with this centre.
        ui::Rect screen = ui::Screen::bounds();
        sharedSpinner = std::make_shared<ui::CircularSpinnerView>(ui::Rect { 0, 0, 40, 40 });
        sharedSpinner->setCenter({ screen.midX(), screen.midY() - 100 });
        sharedSpinner->setTintColor(ui::Color::rgb(92, 154, 254));
    }
    // Leaves the earlier view first, so the spinner sits in one view at a time even when shown
    // twice without a dismissal between.
    sharedSpinner->removeFromSuperview();
    view->addSubview(sharedSpinner);
    sharedSpinner->startAnimating();
}

void dismissLoadinIndicator()
{
    // A dismissal before any show has nothing to stop. Otherwise the spinner is only detached, not
    // dropped, and the next show reuses it.
    if (!sharedSpinner)
        return;
    sharedSpinner->stopAnimating();
    sharedSpinner->removeFromSuperview();
}

// Photo library ----------------------------------------------------------------------------------

void saveImageToAlum(std::shared_ptr<ui::Image> image, SaveCompletion complete)
{
    // The photo library stand-in is the newer library kind; there is no older path to take.
    saveImageInIOS9(std::move(image), std::move(complete));
}

void saveImageInIOS9(std::shared_ptr<ui::Image> image, SaveCompletion complete)
{
    // Each branch below ends by calling `complete` or handing it on, so an empty function is not
    // allowed.
    assert(complete && "a save needs its completion");
    switch (device::PhotoLibrary::shared()->authorizationStatus()) {
    case device::AuthorizationStatus::NotDetermined:
        foundation::logInfo(kTag, "用户还没有做出选择");
        return saveImageToAlbumInIOS9(std::move(image), std::move(complete));
    case device::AuthorizationStatus::Restricted:
        // The alert is only queued for the main queue, so `complete` may run before it is on
        // screen.
        showAlert("家长控制,不允许访问.");
        return complete(false);
    case device::AuthorizationStatus::Denied:
        showAlert("请到\"设置->隐私->照片\"功能中，找到应用程序\"Orbalt\"开启权限");
        return complete(false);
    case device::AuthorizationStatus::Authorized:
        foundation::logInfo(kTag, "用户允许当前应用访问相册");
        return saveImageToAlbumInIOS9(std::move(image), std::move(complete));
    }
}

void saveImageToAlbumInIOS9(std::shared_ptr<ui::Image> image, SaveCompletion complete)
{
    assert(complete && "a save needs its completion");
    auto library = device::PhotoLibrary::shared();
    // Shared on the heap because the change block fills it and the later blocks read it, possibly
    // after this function has returned.
    auto assetID = std::make_shared<std::string>();
    library->performChanges(
        [image, assetID](device::PhotoChangeRequest& request) {
            // A null image creates no asset and leaves the ID empty. The completion checks for
            // that, since the change itself may still report success.
            if (image)
                *assetID = request.createAsset(*image);
            foundation::logInfo(kTag, "assetId: " + *assetID);
        },
        [library, assetID, complete = std::move(complete)](
            bool success, const std::optional<foundation::Error>&) {
            if (!success || assetID->empty()) {
                foundation::logWarning(kTag, "保存图片到相机胶卷中失败");
                return complete(false);
            }
            foundation::logInfo(kTag, "成功保存图片到相机胶卷中");
            // The picture is already in the camera roll here. A false from this point on means
            // only that the album step failed, so a retry adds a second asset.
            std::optional<device::PhotoAlbum> album = collection();
            if (!album) {
                foundation::logWarning(kTag, "添加图片到相册中失败");
                return complete(false);
            }
            library->performChanges(
                [albumID = album->localIdentifier, assetID](device::PhotoChangeRequest& request) {
                    request.addAssets(albumID, { *assetID });
                },
                [complete](bool added, const std::optional<foundation::Error>&) {
                    if (!added) {
                        foundation::logWarning(kTag, "添加图片到相册中失败");
                        return complete(false);
                    }
                    foundation::logInfo(kTag, "成功添加图片到相册中");
                    complete(true);
                    foundation::DispatchQueue::main()->async(
                        [] { foundation::logInfo(kTag, "保存成功"); });
                });
        });
}

// Finds the album by title, creates it if there is none, then reads the new one back by
// identifier. The identifier is all that creation yields, while callers need the whole PhotoAlbum.
std::optional<device::PhotoAlbum> collection()
{
    auto library = device::PhotoLibrary::shared();
    auto found = library->albumWithTitle(kAppAlbumTitle);
    // Two layers: the outer one is empty when the library could not be read, the inner one when it
    // was read and has no such album. Only the second case goes on to create, so a failed read
    // never leads to a duplicate album.
    if (!found)
        return std::nullopt;
    if (*found)
        return **found;
    // Capturing this local by reference works because the call waits for the change to finish
    // before returning.
    std::string albumID;
    foundation::Status made
        = library->performChangesAndWait([&albumID](device::PhotoChangeRequest& request) {
              albumID = request.createAlbum(kAppAlbumTitle);
          });
    if (!made) {
        foundation::logWarning(kTag, "album: " + made.error().description());
        return std::nullopt;
    }
    auto albums = library->albums();
    if (!albums)
        return std::nullopt;
    // Matches on the identifier and not the title, so the album returned is the one just made even
    // if another has the same title.
    for (const device::PhotoAlbum& a : *albums) {
        if (a.localIdentifier == albumID)
            return a;
    }
    return std::nullopt;
}

// Address book -----------------------------------------------------------------------------------

void setCorpNameProvider(std::function<std::string()> provider)
{
    std::lock_guard lock(providerMutex);
    corpNameProvider = std::move(provider);
}

bool saveAddressBookToLocalBook(const foundation::Value& records)
{
    // The provider is copied under the lock and called after it is released, so a slow provider
    // blocks nobody and one that calls setCorpNameProvider does not deadlock.
    std::function<std::string()> provider;
    {
        std::lock_guard lock(providerMutex);
        provider = corpNameProvider;
    }
    return saveAddressBookToLocalBook(records, provider ? provider() : std::string());
}

bool saveAddressBookToLocalBook(const foundation::Value& records, const std::string& corpName)
{
    auto book = device::AddressBook::shared();
    // The callback refers to this local promise, which stays alive because get() blocks until the
    // answer is set.
    std::promise<bool> answer;
    std::future<bool> granted = answer.get_future();
    book->requestAccess([&answer](bool ok) { answer.set_value(ok); });
    if (!granted.get())
        return false;

    device::Person card;
    card.firstName = corpName;
    // Only an exact first name counts, and the first such card wins. If the lookup fails or finds
    // none, the card stays a new one that has just the name.
    if (auto people = book->peopleWithName(corpName)) {
        for (const device::Person& p : *people) {
            if (p.firstName == corpName) {
                card = p;
                break;
            }
        }
    }
    // Emptied before filling so that saving again replaces the numbers instead of appending to
    // them. Other fields of a found card are kept.
    card.phones.clear();
    for (const foundation::Value& record : records.array())
        card.phones.push_back({ textOf(record["name"]), textOf(record["phone"]) });

    foundation::Status stored;
    // A card copied from the book carries its record ID and is updated; one without a valid ID is
    // added.
    if (card.recordID == device::kInvalidRecordID) {
        if (auto added = book->addPerson(card); !added)
            stored = added.error();
    } else {
        stored = book->updatePerson(card);
    }
    // The book is saved only if the add or update worked, so the log line reports the first step
    // that failed or the save itself.
    if (stored)
        stored = book->save();
    foundation::logInfo(kTag, stored ? "保存到通讯录成功" : "保存到通讯录失败");
    return true;
}

}  // namespace NSUtil

std::shared_ptr<ui::CircularSpinnerView> NSUtilSavingTestApi::spinner()
{
    return sharedSpinner;
}

void NSUtilSavingTestApi::reset()
{
    // Detached before the pointer is dropped, since releasing the pointer alone would not take the
    // spinner out of the view showing it.
    if (sharedSpinner) {
        sharedSpinner->stopAnimating();
        sharedSpinner->removeFromSuperview();
    }
    sharedSpinner.reset();
    NSUtil::setCorpNameProvider(nullptr);
}
