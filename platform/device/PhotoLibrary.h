// The phone's photo library, stood in by a folder: the one its creator names (the app names the
// user's pictures folder; shared() without one takes Library/PhotoLibrary in the app home, as
// tests do). Every image file (png, jpg, jpeg, gif) directly in the folder or in
// one of its sub-folders is an asset; every sub-folder is a user album whose title is the
// folder's name. An asset added to a second album is linked there (a symbolic link), so it
// keeps one identity. Identifiers are stable across runs: a hash of the path relative to the
// folder. The camera roll lists every asset once.
//
// Reads run on the caller's thread. Changes are described in a change block and applied one
// at a time on an internal change queue; their completions and authorisation answers run on
// the library's own serial queue (never on main), where a completion may wait for a further
// change. Reads and changes need Authorized access; an undecided library asks first when a
// change comes. Thread-safe.
#pragma once

#include "platform/device/Authorization.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Geometry.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace foundation {
class DispatchQueue;
}  // namespace foundation

namespace ui {
class Image;
}  // namespace ui

namespace device {

inline constexpr const char* kCameraRollIdentifier = "camera-roll";
inline constexpr const char* kCameraRollTitle = "相机胶卷";

enum class ImageFileFormat { PNG, JPEG };

struct PhotoAlbum {
    std::string localIdentifier;
    std::string title;
    std::size_t assetCount = 0;
    bool isCameraRoll = false;
};

struct PhotoAsset {
    std::string localIdentifier;
    std::filesystem::path file;  // absolute path of the image file
    foundation::Date creationDate;  // the file's modification time
};

// What one change block asks for. Requests are applied in order after the block returns; the
// first that fails ends the change with its error (earlier requests stay applied).
class PhotoChangeRequest {
public:
    // A new camera-roll asset holding `image` encoded as `format`; answers the identifier the
    // asset will have (empty when the image cannot be encoded, which fails the change).
    std::string createAsset(const ui::Image& image, ImageFileFormat format = ImageFileFormat::PNG);
    // A new empty album titled `title`; answers its identifier (empty for a title that cannot
    // be a folder name, which fails the change).
    std::string createAlbum(const std::string& title);
    // Puts existing assets (or ones created earlier in this block) into an album.
    void addAssets(const std::string& albumIdentifier, std::vector<std::string> assetIdentifiers);

    struct Operation {
        enum class Kind { CreateAsset, CreateAlbum, AddAssets } kind;
        std::string name;  // file or folder name; the album identifier for AddAssets
        foundation::Data bytes;  // encoded image for CreateAsset
        std::vector<std::string> assets;  // for AddAssets
    };
    [[nodiscard]] const std::vector<Operation>& operations() const { return operations_; }

private:
    std::vector<Operation> operations_;
};

class PhotoLibrary {
public:
    using Changes = std::function<void(PhotoChangeRequest&)>;
    using ChangeCompletion
        = std::function<void(bool success, const std::optional<foundation::Error>& error)>;
    using AuthorizationCompletion = std::function<void(AuthorizationStatus)>;

    [[nodiscard]] static std::shared_ptr<PhotoLibrary> shared();
    static void resetShared();
    // Makes `library` the shared one (a stand-in library for a screen shown on its own); null
    // forgets it, as resetShared().
    static void setShared(std::shared_ptr<PhotoLibrary> library);
    [[nodiscard]] static std::filesystem::path defaultRoot();
    // The user's pictures folder: what `xdg-user-dir PICTURES` prints, else $HOME/Pictures (also
    // when the tool answers the bare home folder, its way of saying none is configured). Runs the
    // tool and waits for it.
    [[nodiscard]] static std::filesystem::path userPicturesFolder();

    explicit PhotoLibrary(std::filesystem::path root);
    PhotoLibrary(const PhotoLibrary&) = delete;
    PhotoLibrary& operator=(const PhotoLibrary&) = delete;

    [[nodiscard]] const std::filesystem::path& root() const { return root_; }
    // The serial queue that runs change completions and authorisation answers.
    [[nodiscard]] const std::shared_ptr<foundation::DispatchQueue>& queue() const { return queue_; }

    // Access -------------------------------------------------------------------------------
    [[nodiscard]] AuthorizationStatus authorizationStatus() const;
    // `completion` runs once on the library's queue with the (possibly new) status.
    void requestAuthorization(AuthorizationCompletion completion);
    // Test switches.
    void setAuthorizationStatus(AuthorizationStatus status);
    void setAuthorizationAnswer(bool grant);
    // While set, every change fails with this error and changes nothing.
    void setChangeFailure(std::optional<foundation::Error> error);

    // Reading ------------------------------------------------------------------------------
    // The camera roll first, then the user albums by title. A missing folder is an empty
    // library.
    [[nodiscard]] foundation::Result<std::vector<PhotoAlbum>> albums() const;
    // The user album titled `title`, if any.
    [[nodiscard]] foundation::Result<std::optional<PhotoAlbum>> albumWithTitle(
        const std::string& title) const;
    // The assets of an album, oldest first (ties by file name). NotFound for an unknown album.
    [[nodiscard]] foundation::Result<std::vector<PhotoAsset>> assets(
        const std::string& albumIdentifier) const;
    [[nodiscard]] foundation::Result<PhotoAsset> asset(const std::string& assetIdentifier) const;
    // The asset's picture filling `size` points at `scale` (centre-cropped to the size's
    // aspect, then scaled). Null for an unknown asset, an unreadable file or no access.
    [[nodiscard]] std::shared_ptr<ui::Image> thumbnail(
        const std::string& assetIdentifier, ui::Size size, double scale = 1.0) const;
    // The asset's whole picture; null as above.
    [[nodiscard]] std::shared_ptr<ui::Image> fullImage(const std::string& assetIdentifier) const;
    // The same for an asset already listed: its file is read without scanning the folder again.
    [[nodiscard]] std::shared_ptr<ui::Image> thumbnail(
        const PhotoAsset& asset, ui::Size size, double scale = 1.0) const;
    [[nodiscard]] std::shared_ptr<ui::Image> fullImage(const PhotoAsset& asset) const;

    // Changes ------------------------------------------------------------------------------
    // Runs `changes` on the library's queue, applies what it asked for, then calls
    // `completion` there: (true, nullopt) or (false, the error). Denied or restricted access
    // refuses the change without running the block.
    void performChanges(Changes changes, ChangeCompletion completion);
    // The same, waiting for the outcome. May be called from a completion; not from inside a
    // change block.
    [[nodiscard]] foundation::Status performChangesAndWait(Changes changes);

private:
    // Everything a queued change needs, shared with it so that a change still queued when the
    // library object dies runs against live state.
    struct Core;

    std::filesystem::path root_;
    std::shared_ptr<foundation::DispatchQueue> queue_;
    std::shared_ptr<Core> core_;
};

}  // namespace device
