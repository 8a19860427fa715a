// NSUtil's helpers that touch the screen or the phone's own stores: the one shared loading
// spinner, saving a picture into the app's album of the photo library, and writing names and
// numbers into one card of the address book.
//
// The spinner is main-thread only. Saves report through `complete` exactly once, on the photo
// library's queue (not main) except for the refusals, which report at once on the caller's
// thread; a caller that updates the screen moves to the main queue. The refusal alerts are
// shown on the main queue.
#pragma once

#include "platform/foundation/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace device {
struct PhotoAlbum;
}  // namespace device

namespace ui {
class CircularSpinnerView;
class Image;
class View;
}  // namespace ui

namespace NSUtil {

// The app album's title in the photo library.
inline constexpr const char* kAppAlbumTitle = "Orbalt相册";

// Spinner ----------------------------------------------------------------------------------------
// Puts the shared spinner (40 x 40, centred horizontally, 100 points above the screen's middle,
// accent blue) into `view`, taking it from any earlier view, and starts it.
void showLoadingIndicatorInView(const std::shared_ptr<ui::View>& view);
// Stops the shared spinner and takes it out of its view.
void dismissLoadinIndicator();

// Photo library ----------------------------------------------------------------------------------
using SaveCompletion = std::function<void(bool success)>;

// Saves `image` into the app album of the shared photo library.
void saveImageToAlum(std::shared_ptr<ui::Image> image, SaveCompletion complete);
// The save with the permission handling: restricted and denied access show an alert and report
// false; undecided access asks when the change comes.
void saveImageInIOS9(std::shared_ptr<ui::Image> image, SaveCompletion complete);
// The two steps: the picture into the camera roll, then the new asset into the app album.
void saveImageToAlbumInIOS9(std::shared_ptr<ui::Image> image, SaveCompletion complete);
// The app album, created when missing (waiting for the change). Nullopt when the library can
// be neither read nor changed. Not for the main thread: it may wait for the library.
[[nodiscard]] std::optional<device::PhotoAlbum> collection();

// Address book -----------------------------------------------------------------------------------
// Where the current corp's name comes from; the app installs it at start-up. Without one the
// name is empty.
void setCorpNameProvider(std::function<std::string()> provider);

// Asks for address-book access and waits for the answer (so never on the main thread, nor on
// the book's queue). Without access: false. With it: the card whose first name is `corpName`
// (created when missing) gets one number per record ("name" is the label, "phone" the value),
// replacing its earlier numbers, and the book is saved; the outcome of the save is only logged.
// Answers true whenever access was granted.
[[nodiscard]] bool saveAddressBookToLocalBook(const foundation::Value& records);
[[nodiscard]] bool saveAddressBookToLocalBook(
    const foundation::Value& records, const std::string& corpName);

}  // namespace NSUtil

// Test access to the shared spinner: the one made so far (null before the first use), and a
// reset that drops it and the corp name provider.
struct NSUtilSavingTestApi {
    [[nodiscard]] static std::shared_ptr<ui::CircularSpinnerView> spinner();
    static void reset();
};
