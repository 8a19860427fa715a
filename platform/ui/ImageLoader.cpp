// The URL image loader. Workload: list cells asking for the same few hundred avatars and
// pictures again and again while scrolling, so the memory layer answers at once and one
// download serves every load of a URL. All bookkeeping is on the main thread; the work
// off it (disk read, decode, disk write) carries the fetch's serial number, so the late
// answer of a cancelled fetch never completes a newer fetch of the same URL.
#include "platform/ui/ImageLoader.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/DiskCache.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/HttpClient.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

#include <cassert>
#include <list>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace ui {

using foundation::DispatchQueue;
using foundation::Error;

namespace {

const char* const kTag = "ImageLoader";

Error loaderError(ImageLoaderError code, std::string message, foundation::RetryHint retry)
{
    return Error { kImageLoaderErrorDomain, static_cast<int>(code), std::move(message), retry };
}

// A cancelled request says nothing about the URL itself, so finish() uses this to keep such a URL
// out of the failed set.
bool isCancelled(const std::optional<Error>& error)
{
    return error && error->is(foundation::kURLErrorDomain, int(foundation::URLError::Cancelled));
}

// Bytes of the stored bitmap at 4 per pixel: 100 × 50 pixels cost 20,000. The cast comes first so
// that the product is computed in size_t, not int.
std::size_t costOf(const Image& image)
{
    return static_cast<std::size_t>(image.pixelWidth()) * image.pixelHeight() * 4;
}

}  // namespace

// Everything the queued work needs, held apart from the loader. Background tasks carry only a weak
// reference to it, so once the loader is gone their answers find nothing to lock and do nothing.
struct ImageLoader::State : std::enable_shared_from_this<ImageLoader::State> {
    struct Waiter {
        ImageLoadID id = 0;
        Progress progress;
        Completion completion;
    };
    // One disk read or download for one URL, with every load that waits for it. The request stays
    // empty while the disk is being read and is set once the download is sent.
    struct Fetch {
        std::uint64_t serial = 0;
        std::optional<foundation::HttpRequestID> request;
        std::vector<Waiter> waiters;
    };

    std::shared_ptr<foundation::DiskCache> cache;
    double expirySeconds = 0;

    // Memory layer: decoded pictures, least recently used out first.
    std::size_t memoryLimit = 0;
    // The sum of costOf() over the pictures in the map. Entries must come and go through
    // remember() and forget(), or be cleared together as clearMemory() does, to keep it true.
    std::size_t memoryCost = 0;
    // URLs in order of use, the latest at the front. Each one has exactly one slot in the map, and
    // the slot keeps its list position so that moving or erasing it needs no search.
    std::list<std::string> lru;
    struct Slot {
        std::shared_ptr<Image> image;
        std::list<std::string>::iterator position;
    };
    std::unordered_map<std::string, Slot> memory;

    // URLs whose last finished fetch failed other than by cancellation. A mark has no expiry; a
    // later successful fetch removes it.
    std::unordered_set<std::string> failed;
    // At most one fetch per URL. An entry lives from start() until finish() or until its last
    // waiter cancels.
    std::unordered_map<std::string, Fetch> fetches;
    // Leads cancel() from an id to its fetch; finish() and cancel() drop the entry, so a stale id
    // is ignored.
    std::unordered_map<ImageLoadID, std::string> urlOfLoad;
    // Starts at 1 because load() returns 0 for a load that was answered at once.
    ImageLoadID nextID = 1;
    std::uint64_t nextSerial = 1;

    // Memory layer ----
    std::shared_ptr<Image> fromMemory(const std::string& url)
    {
        auto it = memory.find(url);
        if (it == memory.end())
            return nullptr;
        // Splicing moves the node itself, so the iterator stored in the slot stays valid.
        lru.splice(lru.begin(), lru, it->second.position);
        return it->second.image;
    }
    void forget(const std::string& url)
    {
        auto it = memory.find(url);
        if (it == memory.end())
            return;
        // The cost must be read before the erase below releases the slot's reference to the
        // picture.
        memoryCost -= costOf(*it->second.image);
        lru.erase(it->second.position);
        memory.erase(it);
    }
    void remember(const std::string& url, std::shared_ptr<Image> image)
    {
        // Dropping an older picture of the same URL first keeps its cost from being counted twice
        // and its list entry from being orphaned.
        forget(url);
        std::size_t cost = costOf(*image);
        // A picture larger than the whole limit would push out everything else and still not fit,
        // so it is not kept. One exactly at the limit is.
        if (cost > memoryLimit)
            return;
        memoryCost += cost;
        lru.push_front(url);
        memory.emplace(url, Slot { std::move(image), lru.begin() });
        // Evicts from the back. With a limit of 100 and costs 60 and 30 held, adding 40 makes 130;
        // dropping the oldest, 60, leaves 70. The new picture survives, since alone it fits the
        // limit.
        while (memoryCost > memoryLimit && !lru.empty()) {
            // A copy, because forget() erases the list node that holds this string and still uses
            // the URL it was given.
            std::string oldest = lru.back();
            forget(oldest);
        }
    }

    // Fetches ----
    [[nodiscard]] Fetch* fetchFor(const std::string& url, std::uint64_t serial)
    {
        auto it = fetches.find(url);
        return it != fetches.end() && it->second.serial == serial ? &it->second : nullptr;
    }

    // Registers the fetch, then tries the disk unless a refresh was asked for or there is no
    // cache. A miss, or cached bytes that do not decode, goes on to download() under the same
    // serial. No waiter is answered inside this call; results come back through the main queue.
    void start(const std::string& url, bool refresh)
    {
        std::uint64_t serial = nextSerial++;
        fetches[url].serial = serial;
        if (refresh || !cache) {
            download(url, serial);
            return;
        }
        std::weak_ptr<State> weak = weak_from_this();
        DispatchQueue::global()->async([weak, cache = cache, url, serial] {
            std::optional<foundation::Data> bytes = cache->dataForKey(url);
            std::shared_ptr<Image> image = bytes ? Image::decode(*bytes) : nullptr;
            DispatchQueue::main()->async([weak, url, serial, image] {
                auto self = weak.lock();
                if (!self)
                    return;
                if (image)
                    self->finish(url, serial, image, std::nullopt, ImageCacheType::Disk);
                else
                    self->download(url, serial);
            });
        });
    }

    void download(const std::string& url, std::uint64_t serial)
    {
        // The serial matters as well as the URL: if the load was cancelled and the URL asked for
        // again during the disk read, the entry found here belongs to the newer fetch.
        Fetch* fetch = fetchFor(url, serial);
        if (!fetch)
            return;  // cancelled while the disk was read
        std::weak_ptr<State> weak = weak_from_this();
        foundation::HttpRequest request;
        request.url = url;
        request.onProgress = [weak, url, serial](std::size_t received, std::size_t expected) {
            DispatchQueue::main()->async([weak, url, serial, received, expected] {
                if (auto self = weak.lock())
                    self->progress(url, serial, received, expected);
            });
        };
        // Cache and expiry are captured by value so that this block never touches State off the
        // main thread, and a finished download can still be stored after the loader is gone.
        auto completion = [weak, cache = cache, expiry = expirySeconds, url, serial](
                              foundation::HttpResult result) {
            // On a global queue: decoding and the disk write stay off the main thread.
            std::shared_ptr<Image> image;
            std::optional<Error> error;
            // Without a response the transport's own error is passed on, which lets finish()
            // recognise a cancellation; the made-up error only fills in when there is none.
            if (!result.hasResponse()) {
                error = result.error.value_or(loaderError(
                    ImageLoaderError::BadStatus, "no answer", foundation::RetryHint::Later));
            } else if (result.response->status < 200 || result.response->status > 299) {
                error = loaderError(ImageLoaderError::BadStatus,
                    "HTTP status " + std::to_string(result.response->status),
                    foundation::RetryHint::Later);
            } else {
                const std::string& body = result.response->body;
                foundation::Data bytes(body.begin(), body.end());
                // Decoding comes before storing, so a body that is no picture, such as an HTML
                // page sent with status 200, never reaches the disk cache. It also has to precede
                // the move of the bytes below.
                image = Image::decode(bytes);
                if (!image) {
                    error = loaderError(ImageLoaderError::NotAnImage, "the answer is not a picture",
                        foundation::RetryHint::Never);
                } else if (cache) {
                    foundation::Status stored
                        = cache->setObject(foundation::Value(std::move(bytes)), url, expiry);
                    // A failed disk write is only logged; the waiters still get their picture.
                    if (!stored)
                        foundation::logWarning(kTag, "not cached: " + stored.error().description());
                }
            }
            DispatchQueue::main()->async([weak, url, serial, image, error] {
                if (auto self = weak.lock())
                    self->finish(url, serial, image, error, ImageCacheType::None);
            });
        };
        // Keeping the request id lets cancel() and the destructor stop the transfer.
        fetch->request = foundation::HttpClient::shared().send(
            std::move(request), std::move(completion), DispatchQueue::global());
    }

    void progress(
        const std::string& url, std::uint64_t serial, std::size_t received, std::size_t expected)
    {
        Fetch* fetch = fetchFor(url, serial);
        if (!fetch)
            return;
        // A copy: a progress block may cancel its own load.
        std::vector<Progress> blocks;
        for (const Waiter& w : fetch->waiters)
            if (w.progress)
                blocks.push_back(w.progress);
        for (const Progress& block : blocks)
            block(received, expected);
    }

    // The one place where a fetch ends, whether from disk or network. It updates the memory layer
    // and the failed set first, then answers the waiters in the order they joined.
    void finish(const std::string& url, std::uint64_t serial, std::shared_ptr<Image> image,
        std::optional<Error> error, ImageCacheType from)
    {
        Fetch* found = fetchFor(url, serial);
        if (!found)
            return;
        // The fetch is taken out of the tables before any completion runs. A completion may load
        // the same URL again, and that must start a new fetch or hit memory, not join this
        // finished one or change the list being walked.
        Fetch fetch = std::move(*found);
        fetches.erase(url);
        for (const Waiter& w : fetch.waiters)
            urlOfLoad.erase(w.id);
        if (image) {
            remember(url, image);
            failed.erase(url);
        } else if (!isCancelled(error)) {
            foundation::logInfo(
                kTag, "load failed: " + (error ? error->description() : std::string("?")));
            failed.insert(url);
        }
        for (Waiter& w : fetch.waiters)
            if (w.completion)
                w.completion(image, error, from);
    }

    void cancel(ImageLoadID id)
    {
        auto loadIt = urlOfLoad.find(id);
        if (loadIt == urlOfLoad.end())
            return;
        // A copy, since erasing the entry destroys the string.
        std::string url = loadIt->second;
        urlOfLoad.erase(loadIt);
        auto fetchIt = fetches.find(url);
        if (fetchIt == fetches.end())
            return;
        auto& waiters = fetchIt->second.waiters;
        std::erase_if(waiters, [id](const Waiter& w) { return w.id == id; });
        if (!waiters.empty())
            return;
        // No request exists yet while the disk is being read. Erasing the fetch is enough then:
        // download() finds no matching serial and sends nothing.
        if (fetchIt->second.request)
            foundation::HttpClient::shared().cancel(*fetchIt->second.request);
        fetches.erase(fetchIt);
    }
};

std::shared_ptr<ImageLoader> ImageLoader::shared()
{
    static std::shared_ptr<ImageLoader> loader = std::make_shared<ImageLoader>(
        std::make_shared<foundation::DiskCache>(foundation::AppHome::caches() / "ImageLoader"));
    return loader;
}

ImageLoader::ImageLoader(std::shared_ptr<foundation::DiskCache> cache, std::size_t memoryCostLimit,
    double cacheExpirySeconds)
    : cache_(std::move(cache))
    , state_(std::make_shared<State>())
{
    state_->cache = cache_;
    state_->memoryLimit = memoryCostLimit;
    state_->expirySeconds = cacheExpirySeconds;
}

ImageLoader::~ImageLoader()
{
    for (auto& [url, fetch] : state_->fetches)
        if (fetch.request)
            foundation::HttpClient::shared().cancel(*fetch.request);
}

// Tries the answers that need no work first, then joins the fetch in flight for this URL or starts
// one.
ImageLoadID ImageLoader::load(
    const std::string& url, ImageLoadOptions options, Progress progress, Completion completion)
{
    assert(foundation::RunLoop::isMainThread() && "ImageLoader is used on the main thread");
    auto answerNow
        = [&](std::shared_ptr<Image> image, std::optional<Error> error, ImageCacheType from) {
              if (completion)
                  completion(std::move(image), std::move(error), from);
              return ImageLoadID { 0 };
          };
    if (url.empty())
        return answerNow(nullptr,
            loaderError(ImageLoaderError::EmptyURL, "no URL", foundation::RetryHint::Never),
            ImageCacheType::None);
    if (!options.retryFailed && state_->failed.count(url))
        return answerNow(nullptr,
            loaderError(ImageLoaderError::FailedBefore, "failed before: " + url,
                foundation::RetryHint::Never),
            ImageCacheType::None);
    if (!options.refreshCached)
        if (std::shared_ptr<Image> image = state_->fromMemory(url))
            return answerNow(std::move(image), std::nullopt, ImageCacheType::Memory);

    ImageLoadID id = state_->nextID++;
    bool inFlight = state_->fetches.count(url) > 0;
    if (!inFlight)
        state_->start(url, options.refreshCached);
    // Adding the waiter after start() is in time, because a fetch delivers its result by a later
    // main queue task.
    state_->fetches[url].waiters.push_back(
        State::Waiter { id, std::move(progress), std::move(completion) });
    state_->urlOfLoad.emplace(id, url);
    return id;
}

void ImageLoader::cancel(ImageLoadID id)
{
    assert(foundation::RunLoop::isMainThread() && "ImageLoader is used on the main thread");
    state_->cancel(id);
}

// Independent of load(): it neither starts a fetch nor consults the failed set. A picture found on
// disk is put in the memory layer, so the next call skips the read and the decoding.
std::shared_ptr<Image> ImageLoader::cachedImage(const std::string& url)
{
    if (std::shared_ptr<Image> image = state_->fromMemory(url))
        return image;
    if (!cache_)
        return nullptr;
    std::optional<foundation::Data> bytes = cache_->dataForKey(url);
    std::shared_ptr<Image> image = bytes ? Image::decode(*bytes) : nullptr;
    if (image)
        state_->remember(url, image);
    return image;
}

void ImageLoader::removeCachedImage(const std::string& url)
{
    state_->forget(url);
    if (cache_)
        cache_->remove(url);
}

// Map, list and cost are reset together to stay in step. The disk cache, the failed marks and
// running fetches are left alone.
void ImageLoader::clearMemory()
{
    state_->memory.clear();
    state_->lru.clear();
    state_->memoryCost = 0;
}

bool ImageLoader::hasFailed(const std::string& url) const
{
    return state_->failed.count(url) > 0;
}

// Counts URLs, not loads: five loads sharing one download count as one.
std::size_t ImageLoader::pendingFetchCount() const
{
    return state_->fetches.size();
}

}  // namespace ui
