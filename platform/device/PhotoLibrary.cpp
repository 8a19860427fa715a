// The photo library over a folder tree. The library is small (a phone's worth of pictures at
// most), so every read scans the folder again instead of keeping an index that could go stale;
// changes run one at a time on a serial change queue, each seeing what the last one left, and
// their completions on the library's queue.
// Album membership of an asset that lives elsewhere is a relative symbolic link, so identifiers
// (hashes of the path under the root) stay the same in every album.
#include "platform/device/PhotoLibrary.h"

#include "platform/device/internal/UserFolders.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/ui/Image.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <future>
#include <map>
#include <mutex>
#include <random>
#include <utility>

namespace device {
namespace {

namespace fs = std::filesystem;

std::mutex photoLibraryMutex;
std::shared_ptr<PhotoLibrary> sharedLibrary;

// Xors each byte in, then multiplies, wrapping at 64 bits. The bytes are read as unsigned, so a
// non-ASCII name hashes alike whether or not char is signed. Zero padding makes the result 16
// digits at any value, and the 17th place holds the terminator.
std::string fnv1a(const std::string& text)
{
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return hex;
}

// The identifier depends on the path under the root and nothing else: it survives a restart or a
// move of the whole root, but renaming the file or moving it to another folder gives the asset a
// new one.
std::string assetIdentifier(const fs::path& relative)
{
    return fnv1a(relative.generic_string());
}

// The prefix keeps an album's identifier distinct from an asset's, even for equal names.
std::string albumIdentifier(const std::string& folder)
{
    return "album-" + fnv1a(folder);
}

bool isImageName(const std::string& name)
{
    if (name.empty() || name[0] == '.')
        return false;
    std::string ext = fs::path(name).extension().string();
    for (char& c : ext)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return ext == ".png" || ext == ".jpg" || ext == ".jpeg" || ext == ".gif";
}

// A title that can be a folder directly under the root.
bool isAlbumTitle(const std::string& title)
{
    return !title.empty() && title[0] != '.' && title.find('/') == std::string::npos
        && title.find('\0') == std::string::npos;
}

// `relative` is the path under the root that the identifier is hashed from and that links are
// built on; `file` is the same place with the root in front, for opening.
struct AssetRecord {
    fs::path relative;
    fs::path file;
    foundation::Date date;
};

struct AlbumRecord {
    std::string identifier;
    std::string title;
    std::vector<std::string> assets;  // identifiers, each once
};

// One scan's view of the folder. Every identifier in an album's list is also a key of `assets`,
// because addAsset enters it there before returning it; assets() relies on this.
struct Snapshot {
    std::map<std::string, AssetRecord> assets;  // every asset once: the camera roll
    std::vector<AlbumRecord> albums;  // by folder name
};

// A file whose attributes cannot be read gets a default date instead of being left out of the
// library.
foundation::Date modificationDate(const fs::path& file)
{
    auto attributes = foundation::FileManager::defaultManager().attributes(file);
    return attributes ? attributes->modificationDate : foundation::Date {};
}

// Adds the image at root/relative (following a link from `entry`) and answers its identifier.
std::optional<std::string> addAsset(Snapshot& snapshot, const fs::path& root, const fs::path& entry)
{
    std::error_code error;
    fs::path file = entry;
    // Only one link is followed, by path arithmetic: root/Trip/a.jpg pointing to ../IMG_1.jpg
    // becomes root/IMG_1.jpg, relative path IMG_1.jpg, and so has the same identifier as the file
    // itself. Absolute targets are refused.
    if (fs::is_symlink(fs::symlink_status(entry, error))) {
        fs::path target = fs::read_symlink(entry, error);
        if (error || target.is_absolute())
            return std::nullopt;
        file = (entry.parent_path() / target).lexically_normal();
    }
    fs::path relative = file.lexically_relative(root);
    // The image test looks at the target's name, not the link's. A relative path that starts with
    // ".." lies outside the root and is no asset.
    if (relative.empty() || *relative.begin() == ".." || !isImageName(file.filename().string()))
        return std::nullopt;
    // The status is taken without following links, so a link to a further link, a folder or a
    // missing file is passed over.
    if (!fs::is_regular_file(fs::symlink_status(file, error)))
        return std::nullopt;
    std::string id = assetIdentifier(relative);
    // A picture met again through a link keeps its first entry, so the camera roll counts it once.
    snapshot.assets.try_emplace(id, AssetRecord { relative, file, modificationDate(file) });
    return id;
}

// Reads two levels: images in the root, and the folders there as albums with their direct members.
// A folder inside an album is not descended into.
foundation::Result<Snapshot> scan(const fs::path& root)
{
    Snapshot snapshot;
    auto& files = foundation::FileManager::defaultManager();
    // A library that has not been written to may have no folder yet; it reads as empty, not as an
    // error.
    if (!files.directoryExists(root))
        return snapshot;
    auto names = files.contentsOfDirectory(root);
    if (!names)
        return names.error();
    for (const std::string& name : *names) {
        if (name.empty() || name[0] == '.')
            continue;
        fs::path entry = root / name;
        std::error_code error;
        if (fs::is_directory(fs::symlink_status(entry, error))) {
            AlbumRecord album { albumIdentifier(name), name, {} };
            // An unreadable root fails the scan, but an unreadable album folder only shows up as
            // an empty album.
            auto members = files.contentsOfDirectory(entry);
            for (const std::string& member : members ? *members : std::vector<std::string>()) {
                auto id = addAsset(snapshot, root, entry / member);
                // A picture and a link to it in the same folder, or two links to one picture,
                // count as one member.
                if (id
                    && std::find(album.assets.begin(), album.assets.end(), *id)
                        == album.assets.end())
                    album.assets.push_back(*id);
            }
            snapshot.albums.push_back(std::move(album));
        } else {
            (void)addAsset(snapshot, root, entry);
        }
    }
    return snapshot;
}

// The result points into `snapshot` and is valid only as long as that lives.
const AlbumRecord* findAlbum(const Snapshot& snapshot, const std::string& identifier)
{
    for (const AlbumRecord& album : snapshot.albums)
        if (album.identifier == identifier)
            return &album;
    return nullptr;
}

PhotoAsset toAsset(const std::string& id, const AssetRecord& record)
{
    return PhotoAsset { id, record.file, record.date };
}

// One generator per thread, seeded on first use, so callers on different threads need no lock.
std::string randomHex()
{
    thread_local std::mt19937_64 generator { std::random_device {}() };
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(generator()));
    return hex;
}

}  // namespace

// The part of the library that queued work needs. Tasks hold it by shared_ptr, so it can outlive
// the PhotoLibrary object. It must be owned by a shared_ptr, because change() calls
// shared_from_this().
struct PhotoLibrary::Core : std::enable_shared_from_this<PhotoLibrary::Core> {
    Core(fs::path root, std::shared_ptr<foundation::DispatchQueue> completions)
        : root(std::move(root))
        , completionQueue(std::move(completions))
        , changeQueue(foundation::DispatchQueue::createSerial("device.photolibrary.changes"))
        , gate(changeQueue)
    {
    }

    foundation::Status checkAccess() const
    {
        AuthorizationStatus status = gate.status();
        if (status != AuthorizationStatus::Authorized)
            return accessError(status, "photo library");
        return {};
    }

    foundation::Status apply(const PhotoChangeRequest::Operation& operation);
    // Applies `changes`; `done` runs on the change queue with the outcome.
    void runChange(const Changes& changes, const std::function<void(foundation::Status)>& done);
    // Checks access (asking when undecided), then runs the change; on the change queue.
    void change(Changes changes, std::function<void(foundation::Status)> done);

    const fs::path root;
    // Completions and authorisation answers run here. Changes run on a queue of their own, so a
    // completion may wait for another change without waiting for itself.
    const std::shared_ptr<foundation::DispatchQueue> completionQueue;
    const std::shared_ptr<foundation::DispatchQueue> changeQueue;
    // Built from changeQueue, so it must stay declared after it. Its answers run on that queue,
    // which lets a change that had to ask for access go on in the answer itself.
    AccessGate gate;
    // Guards changeFailure only; the files are kept in order by the serial change queue.
    std::mutex mutex;
    std::optional<foundation::Error> changeFailure;
};

// Change requests ---------------------------------------------------------------------------------

std::string PhotoChangeRequest::createAsset(const ui::Image& image, ImageFileFormat format)
{
    // The picture is encoded here, while the block runs, and only the bytes wait for apply().
    std::optional<foundation::Data> bytes
        = format == ImageFileFormat::PNG ? image.encodePNG() : image.encodeJPEG(0.9);
    if (!bytes) {
        // A nameless operation carries the failure to apply(), which answers InvalidArgument, so
        // the whole request fails even if the block ignores the empty identifier.
        operations_.push_back({ Operation::Kind::CreateAsset, {}, {}, {} });
        return {};
    }
    // A random name needs no look at the folder, so the identifier is known inside the block.
    std::string name = "IMG_" + randomHex() + (format == ImageFileFormat::PNG ? ".png" : ".jpg");
    operations_.push_back({ Operation::Kind::CreateAsset, name, std::move(*bytes), {} });
    // The file will lie directly in the root, so its name is its relative path, and this equals
    // the identifier a later scan computes.
    return assetIdentifier(name);
}

std::string PhotoChangeRequest::createAlbum(const std::string& title)
{
    // A bad title is recorded with an empty name, so the error comes from apply() and not from
    // here. "Trip/2" is refused because it would mean a folder inside a folder.
    bool valid = isAlbumTitle(title);
    operations_.push_back({ Operation::Kind::CreateAlbum, valid ? title : std::string(), {}, {} });
    return valid ? albumIdentifier(title) : std::string();
}

void PhotoChangeRequest::addAssets(
    const std::string& albumIdentifier, std::vector<std::string> assetIdentifiers)
{
    // Nothing is looked up yet. The identifiers are resolved when this operation's turn comes, so
    // they may name an album or a picture created earlier in the same block, but not one created
    // later.
    operations_.push_back(
        { Operation::Kind::AddAssets, albumIdentifier, {}, std::move(assetIdentifiers) });
}

// Carries out one recorded operation on disk, on the change queue. An empty name marks a creation
// the request already found impossible.
foundation::Status PhotoLibrary::Core::apply(const PhotoChangeRequest::Operation& operation)
{
    auto& files = foundation::FileManager::defaultManager();
    if (auto made = files.createDirectory(root); !made)
        return made.error();
    using Kind = PhotoChangeRequest::Operation::Kind;
    switch (operation.kind) {
    case Kind::CreateAsset: {
        if (operation.name.empty())
            return deviceError(DeviceError::InvalidArgument, "the picture cannot be encoded");
        fs::path file = root / operation.name;
        // An existing file is reported with EEXIST and not overwritten.
        if (files.fileExists(file))
            return foundation::Error::posix(EEXIST, "create asset " + operation.name);
        return files.writeAtomically(file, operation.bytes);
    }
    case Kind::CreateAlbum:
        if (operation.name.empty())
            return deviceError(DeviceError::InvalidArgument, "not an album title");
        return files.createDirectory(root / operation.name, false);
    case Kind::AddAssets: {
        // Scanned afresh for each operation, so what earlier operations of the request created is
        // found here.
        auto snapshot = scan(root);
        if (!snapshot)
            return snapshot.error();
        const AlbumRecord* album = findAlbum(*snapshot, operation.name);
        if (!album)
            return deviceError(DeviceError::NotFound, "no album " + operation.name);
        fs::path folder = root / album->title;
        for (const std::string& id : operation.assets) {
            auto asset = snapshot->assets.find(id);
            // An unknown identifier ends the operation; links made for the identifiers before it
            // stay.
            if (asset == snapshot->assets.end())
                return deviceError(DeviceError::NotFound, "no asset " + id);
            // Adding a picture that the album already holds, as a file or through a link, is no
            // error and makes no second link.
            if (std::find(album->assets.begin(), album->assets.end(), id) != album->assets.end())
                continue;
            fs::path link = folder / asset->second.relative.filename();
            // The second test also sees a link whose target is gone, which still occupies the
            // name. Two pictures called a.jpg from different folders differ in identifier, so the
            // second is linked as "<identifier>_a.jpg".
            if (files.fileExists(link) || fs::is_symlink(fs::symlink_status(link)))
                link = folder / (id + "_" + asset->second.relative.filename().string());
            std::error_code error;
            // The target is relative to the album folder, where ".." is the root: a picture at
            // Trip/a.jpg linked into Best gets ../Trip/a.jpg. The links thus hold when the root is
            // moved, and addAsset accepts only relative ones.
            fs::create_symlink(fs::path("..") / asset->second.relative, link, error);
            if (error)
                return foundation::Error::posix(error.value(), "link " + link.string());
        }
        return {};
    }
    }
    return {};
}

void PhotoLibrary::Core::runChange(
    const Changes& changes, const std::function<void(foundation::Status)>& done)
{
    PhotoChangeRequest request;
    // The block only records operations; nothing touches the disk until it has returned. It also
    // runs when a failure is injected, so its own side effects happen either way.
    changes(request);
    std::optional<foundation::Error> failure;
    {
        std::lock_guard lock(mutex);
        failure = changeFailure;
    }
    if (failure) {
        done(*failure);
        return;
    }
    // Stops at the first failure. Operations already applied are not undone, so a failed request
    // can leave part of its work on disk.
    for (const PhotoChangeRequest::Operation& operation : request.operations()) {
        if (auto applied = apply(operation); !applied) {
            done(applied.error());
            return;
        }
    }
    // Each path through this function calls `done` exactly once. performChangesAndWait depends on
    // it: with no call it would wait forever, and a second call would throw from the promise.
    done(foundation::Status());
}

void PhotoLibrary::Core::change(Changes changes, std::function<void(foundation::Status)> done)
{
    // Read when the change's turn comes, not when it was submitted, so a status set in between
    // counts.
    AuthorizationStatus status = gate.status();
    if (status == AuthorizationStatus::NotDetermined) {
        // The platform asks the user first; the answer comes on the change queue, and the
        // pending answer keeps the core alive through `self`.
        gate.request([self = shared_from_this(), changes = std::move(changes),
                         done = std::move(done)](AuthorizationStatus now) {
            if (now == AuthorizationStatus::Authorized)
                self->runChange(changes, done);
            else
                done(accessError(now, "photo library"));
        });
        return;
    }
    if (status != AuthorizationStatus::Authorized) {
        done(accessError(status, "photo library"));
        return;
    }
    runChange(changes, done);
}

// Library -----------------------------------------------------------------------------------------

std::shared_ptr<PhotoLibrary> PhotoLibrary::shared()
{
    std::lock_guard lock(photoLibraryMutex);
    if (!sharedLibrary)
        sharedLibrary = std::make_shared<PhotoLibrary>(defaultRoot());
    return sharedLibrary;
}

void PhotoLibrary::resetShared()
{
    std::lock_guard lock(photoLibraryMutex);
    sharedLibrary.reset();
}

// Null is allowed: the next shared() then builds a library over the default root.
void PhotoLibrary::setShared(std::shared_ptr<PhotoLibrary> library)
{
    std::lock_guard lock(photoLibraryMutex);
    sharedLibrary = std::move(library);
}

fs::path PhotoLibrary::defaultRoot()
{
    return foundation::AppHome::library() / "PhotoLibrary";
}

fs::path PhotoLibrary::userPicturesFolder()
{
    return internal::userPicturesFolder();
}

// The core takes both root_ and queue_, so the class must declare them before core_. The core's
// completion queue is this same queue_.
PhotoLibrary::PhotoLibrary(fs::path root)
    : root_(std::move(root))
    , queue_(foundation::DispatchQueue::createSerial("device.photolibrary"))
    , core_(std::make_shared<Core>(root_, queue_))
{
}

AuthorizationStatus PhotoLibrary::authorizationStatus() const
{
    return core_->gate.status();
}

void PhotoLibrary::requestAuthorization(AuthorizationCompletion completion)
{
    assert(completion && "requestAuthorization needs a completion");
    core_->gate.request(
        [queue = queue_, completion = std::move(completion)](AuthorizationStatus status) {
            // The gate answers on the change queue; the extra hop lets the completion call
            // performChangesAndWait, which must not run there. The queue is captured by itself, so
            // the library object may be gone by then.
            queue->async([completion, status] { completion(status); });
        });
}

void PhotoLibrary::setAuthorizationStatus(AuthorizationStatus status)
{
    core_->gate.setStatus(status);
}

// Matters only while the status is NotDetermined; a decided status is not changed by it.
void PhotoLibrary::setAuthorizationAnswer(bool grant)
{
    core_->gate.setAnswerWhenAsked(grant);
}

// The failure is copied by each change, not used up, so all changes fail with it until nullopt is
// set.
void PhotoLibrary::setChangeFailure(std::optional<foundation::Error> error)
{
    std::lock_guard lock(core_->mutex);
    core_->changeFailure = std::move(error);
}

// Reading -----------------------------------------------------------------------------------------

foundation::Result<std::vector<PhotoAlbum>> PhotoLibrary::albums() const
{
    if (auto access = core_->checkAccess(); !access)
        return access.error();
    auto snapshot = scan(root_);
    if (!snapshot)
        return snapshot.error();
    std::vector<PhotoAlbum> albums;
    // The camera roll comes first and counts every picture of the library. With two pictures in
    // the root and an album folder holding one file and a link to one of those two, the camera
    // roll has 3 and the album 2.
    albums.push_back({ kCameraRollIdentifier, kCameraRollTitle, snapshot->assets.size(), true });
    for (const AlbumRecord& album : snapshot->albums)
        albums.push_back({ album.identifier, album.title, album.assets.size(), false });
    return albums;
}

foundation::Result<std::optional<PhotoAlbum>> PhotoLibrary::albumWithTitle(
    const std::string& title) const
{
    auto all = albums();
    if (!all)
        return all.error();
    // The camera roll is skipped, so a folder that happens to bear its title can still be found.
    for (const PhotoAlbum& album : *all)
        if (!album.isCameraRoll && album.title == title)
            return std::optional<PhotoAlbum>(album);
    // No such album is a successful answer with an empty optional; an error means that access is
    // lacking or the scan failed.
    return std::optional<PhotoAlbum>();
}

foundation::Result<std::vector<PhotoAsset>> PhotoLibrary::assets(
    const std::string& albumIdentifier) const
{
    if (auto access = core_->checkAccess(); !access)
        return access.error();
    auto snapshot = scan(root_);
    if (!snapshot)
        return snapshot.error();
    std::vector<PhotoAsset> assets;
    if (albumIdentifier == kCameraRollIdentifier) {
        for (const auto& [id, record] : snapshot->assets)
            assets.push_back(toAsset(id, record));
    } else if (const AlbumRecord* album = findAlbum(*snapshot, albumIdentifier)) {
        for (const std::string& id : album->assets)
            assets.push_back(toAsset(id, snapshot->assets.at(id)));
    } else {
        return deviceError(DeviceError::NotFound, "no album " + albumIdentifier);
    }
    // The camera roll comes out of the map in order of hash, which means nothing to a reader.
    // Oldest first, and equal dates by file name, gives an order that can be shown.
    std::sort(assets.begin(), assets.end(), [](const PhotoAsset& a, const PhotoAsset& b) {
        if (a.creationDate.secondsSince1970 != b.creationDate.secondsSince1970)
            return a.creationDate.secondsSince1970 < b.creationDate.secondsSince1970;
        return a.file.filename() < b.file.filename();
    });
    return assets;
}

foundation::Result<PhotoAsset> PhotoLibrary::asset(const std::string& assetIdentifier) const
{
    if (auto access = core_->checkAccess(); !access)
        return access.error();
    auto snapshot = scan(root_);
    if (!snapshot)
        return snapshot.error();
    auto found = snapshot->assets.find(assetIdentifier);
    if (found == snapshot->assets.end())
        return deviceError(DeviceError::NotFound, "no asset " + assetIdentifier);
    return toAsset(found->first, found->second);
}

// Null stands for several outcomes: no access, a failed scan, an unknown identifier or an
// unreadable picture. Callers that need the reason should ask asset() first.
std::shared_ptr<ui::Image> PhotoLibrary::fullImage(const std::string& assetIdentifier) const
{
    auto found = asset(assetIdentifier);
    if (!found)
        return nullptr;
    return ui::Image::contentsOfFile(found->file);
}

std::shared_ptr<ui::Image> PhotoLibrary::fullImage(const PhotoAsset& asset) const
{
    // The asset may have been handed out before access was withdrawn, so the status is checked
    // again. The folder is not scanned here; the path stored in the asset is used as it is.
    if (!core_->checkAccess())
        return nullptr;
    return ui::Image::contentsOfFile(asset.file);
}

std::shared_ptr<ui::Image> PhotoLibrary::thumbnail(
    const std::string& assetIdentifier, ui::Size size, double scale) const
{
    auto found = asset(assetIdentifier);
    if (!found)
        return nullptr;
    // The overload checks access once more when it loads the picture, so a status changed since
    // the lookup still takes effect.
    return thumbnail(*found, size, scale);
}

std::shared_ptr<ui::Image> PhotoLibrary::thumbnail(
    const PhotoAsset& asset, ui::Size size, double scale) const
{
    // Tested before any file is read, and before the division by size.height further down.
    if (size.isEmpty() || scale <= 0)
        return nullptr;
    auto image = fullImage(asset);
    if (!image)
        return nullptr;
    // Fill the size: cut the longer side down to the size's aspect around the centre.
    double width = image->pixelWidth(), height = image->pixelHeight();
    double aspect = size.width / size.height;
    ui::Rect crop(0, 0, width, height);
    // Compares the picture's shape with the wanted one. For a 100 x 100 thumbnail the aspect is 1:
    // a 400 x 300 picture is wider, so the crop is 300 x 300 from x 50, while a 300 x 400 one is
    // cut to 300 x 300 from y 50. Equal shapes take the second branch and lose nothing.
    if (width / height > aspect)
        crop = ui::Rect((width - height * aspect) / 2, 0, height * aspect, height);
    else
        crop = ui::Rect(0, (height - width / aspect) / 2, width, width / aspect);
    auto cropped = image->cropped(crop);
    if (!cropped)
        return nullptr;
    return cropped->scaledTo(size, scale);
}

// Changes -----------------------------------------------------------------------------------------

void PhotoLibrary::performChanges(Changes changes, ChangeCompletion completion)
{
    assert(changes && completion && "performChanges needs a block and a completion");
    // The tasks hold the core, so a change still queued when the library object dies completes.
    core_->changeQueue->async(
        [core = core_, changes = std::move(changes), completion = std::move(completion)]() mutable {
            // The lambda is mutable so that the block and the completion can be moved on from its
            // captures.
            core->change(std::move(changes),
                [core, completion = std::move(completion)](foundation::Status outcome) {
                    // Reached for refusals as well as for applied changes, so the completion runs
                    // on the library's queue whatever the outcome.
                    core->completionQueue->async([completion, outcome = std::move(outcome)] {
                        if (outcome)
                            completion(true, std::nullopt);
                        else
                            completion(false, outcome.error());
                    });
                });
        });
}

foundation::Status PhotoLibrary::performChangesAndWait(Changes changes)
{
    // The change queue is serial: a block waiting on it would hold up the very task it waits for.
    assert(!core_->changeQueue->isCurrent() && "a change block cannot wait for another change");
    std::promise<foundation::Status> outcome;
    // The outcome is handed over on the change queue, not the completion queue, so a completion
    // may wait here.
    core_->changeQueue->async([core = core_, changes = std::move(changes), &outcome]() mutable {
        core->change(std::move(changes),
            [&outcome](foundation::Status status) { outcome.set_value(std::move(status)); });
    });
    return outcome.get_future().get();
}

}  // namespace device
