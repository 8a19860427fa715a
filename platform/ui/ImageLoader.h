// Pictures loaded by URL, with a memory layer of decoded images and a DiskCache of the
// downloaded bytes, both keyed by the URL. Loads of one URL share one download. A URL that
// failed (transport error, an HTTP status outside 2xx, bytes that do not decode) is never
// cached, and by default is not tried again in this process.
//
// Main thread only. Answers come on the main queue; cache reads, decoding and disk writes run
// on a global queue meanwhile.
#pragma once

#include "platform/foundation/Error.h"
#include "platform/ui/Image.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace foundation {
class DiskCache;
}  // namespace foundation

namespace ui {

inline constexpr const char* kImageLoaderErrorDomain = "ImageLoader";
enum class ImageLoaderError : int {
    EmptyURL = 1,
    FailedBefore,  // failed earlier in this process; ImageLoadOptions::retryFailed tries again
    BadStatus,  // the server answered outside 2xx
    NotAnImage,  // the answer did not decode as a picture
};

struct ImageLoadOptions {
    // Try a URL again even though it failed earlier in this process.
    bool retryFailed = false;
    // Download even when the picture is cached, and replace the cached copy on success. A
    // failed refresh answers the error and leaves the cached copy as it was.
    bool refreshCached = false;
};

enum class ImageCacheType { None, Memory, Disk };

using ImageLoadID = std::uint64_t;

class ImageLoader : public std::enable_shared_from_this<ImageLoader> {
public:
    // Bytes received so far and the declared length (0 when unknown).
    using Progress = std::function<void(std::size_t received, std::size_t expected)>;
    // The picture (nullptr on failure), the error (nullopt on success) and where it came from.
    using Completion = std::function<void(
        std::shared_ptr<Image> image, std::optional<foundation::Error> error, ImageCacheType from)>;

    static constexpr double kDefaultCacheExpirySeconds = 7 * 24 * 3600;
    static constexpr std::size_t kDefaultMemoryCostLimit = 32 * 1024 * 1024;

    // The app's loader, caching in <Caches>/ImageLoader.
    [[nodiscard]] static std::shared_ptr<ImageLoader> shared();

    // `cache` may be null (memory layer only). The memory layer holds at most
    // `memoryCostLimit` bytes of decoded pixels. Downloads are kept `cacheExpirySeconds`.
    explicit ImageLoader(std::shared_ptr<foundation::DiskCache> cache,
        std::size_t memoryCostLimit = kDefaultMemoryCostLimit,
        double cacheExpirySeconds = kDefaultCacheExpirySeconds);
    // Cancels what is in flight; no completion runs afterwards.
    ~ImageLoader();
    ImageLoader(const ImageLoader&) = delete;
    ImageLoader& operator=(const ImageLoader&) = delete;

    // Loads the picture at `url`. `completion` runs once on the main queue: inside this call
    // for a picture in the memory layer, an empty URL or a URL that failed before; later
    // otherwise. `progress` runs on the main queue while bytes arrive. Returns an id for
    // cancel(), 0 when the load already completed.
    ImageLoadID load(
        const std::string& url, ImageLoadOptions options, Progress progress, Completion completion);
    // The load's completion will not run. A download nobody waits for any more is cancelled.
    void cancel(ImageLoadID id);

    // The picture from the memory layer, else from the disk cache (read on this thread);
    // nullptr when neither has it.
    [[nodiscard]] std::shared_ptr<Image> cachedImage(const std::string& url);
    void removeCachedImage(const std::string& url);
    void clearMemory();

    [[nodiscard]] bool hasFailed(const std::string& url) const;
    // Downloads and cache reads in flight.
    [[nodiscard]] std::size_t pendingFetchCount() const;
    [[nodiscard]] const std::shared_ptr<foundation::DiskCache>& diskCache() const { return cache_; }

private:
    struct State;

    std::shared_ptr<foundation::DiskCache> cache_;
    std::shared_ptr<State> state_;
};

}  // namespace ui
