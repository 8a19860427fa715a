// Avatar drawing, cache and download. Workload: list cells asking for many contacts while
// scrolling; current cached pictures are answered without a queue hop, and only stale or
// missing ones cost a blocking download on a background queue. The download waits for an
// HTTP completion delivered on a global queue, never on the main queue, so it cannot dead-lock
// on a main thread that is busy or waiting for this very answer.
#include "app/Categories/ui/NSUtilAvatar.h"

#include "platform/foundation/DiskCache.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/HttpClient.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/TextUnits.h"
#include "platform/ui/Font.h"
#include "platform/ui/GraphicsContext.h"

#include <array>
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <list>
#include <mutex>
#include <utility>

namespace NSUtil {
namespace {

using foundation::DispatchQueue;

const char* const kTag = "NSUtil";
const char* const kPlaceholderOperation = "NSUtil::getAvatarDataWithContacter";
const char* const kUnknownName = "未知";

const std::array<ui::Color, 7> kColors { ui::Color::rgb(129, 197, 216),
    ui::Color::rgb(229, 163, 70), ui::Color::rgb(229, 175, 41), ui::Color::rgb(158, 193, 47),
    ui::Color::rgb(46, 196, 189), ui::Color::rgb(41, 165, 215), ui::Color::rgb(129, 197, 216) };

// Services ---------------------------------------------------------------------------------

std::mutex& servicesMutex()
{
    static std::mutex mutex;
    return mutex;
}
AvatarServices& installedServices()
{
    static AvatarServices services;
    return services;
}
AvatarServices services()
{
    std::lock_guard lock(servicesMutex());
    return installedServices();
}
std::shared_ptr<foundation::DiskCache> avatarCache()
{
    AvatarServices s = services();
    return s.avatarCache ? s.avatarCache() : nullptr;
}
std::string avatarUrl(const std::string& contacterID)
{
    AvatarServices s = services();
    return s.avatarUrl ? s.avatarUrl(contacterID) : std::string();
}

// Each made once; one serves each loader.
const std::shared_ptr<DispatchQueue>& plainQueue()
{
    static auto queue = DispatchQueue::createConcurrent("NSUtil.Avatar.Download");
    return queue;
}
const std::shared_ptr<DispatchQueue>& placeholderQueue()
{
    static auto queue = DispatchQueue::createConcurrent("NSUtil.Avatar.Download");
    return queue;
}

// Decoded pictures ---------------------------------------------------------------------------
// List cells ask for the same few people on every refill, and decoding an entry's PNG costs
// many times reading the entry from the cache's memory layer. The pictures decoded last are
// kept by the entry's file with the bytes they came from: an entry rewritten with other bytes
// (a new avatar, a redrawn placeholder) is decoded again. Like named pictures, a decoded one
// is shared by every view that shows it and drawn into by none.

class DecodedPictures {
public:
    static constexpr std::size_t kLimit = 48;

    AvatarImage find(const std::string& file, const foundation::Data& bytes, double scale)
    {
        std::lock_guard lock(mutex_);
        for (auto it = items_.begin(); it != items_.end(); ++it) {
            if (it->file != file)
                continue;
            if (it->scale != scale || it->bytes != bytes)
                return nullptr;
            items_.splice(items_.begin(), items_, it);
            return items_.front().image;
        }
        return nullptr;
    }

    void keep(const std::string& file, const foundation::Data& bytes, double scale,
        const AvatarImage& image)
    {
        std::lock_guard lock(mutex_);
        std::erase_if(items_, [&](const Item& item) { return item.file == file; });
        items_.push_front(Item { file, bytes, scale, image });
        if (items_.size() > kLimit)
            items_.pop_back();
    }

    void clear()
    {
        std::lock_guard lock(mutex_);
        items_.clear();
    }

private:
    struct Item {
        std::string file;
        foundation::Data bytes;
        double scale = 1;
        AvatarImage image;
    };
    std::mutex mutex_;
    std::list<Item> items_;  // most recently used first
};

DecodedPictures& decodedPictures()
{
    static DecodedPictures pictures;
    return pictures;
}

// Drawn placeholders -------------------------------------------------------------------------
// A placeholder depends only on the characters drawn, their colour and the group form, and a
// list asks for the same names on every opening: laying out the text on 144 by 144 pixels and
// encoding the result for the cache cost many times finding it again. The placeholders drawn
// last are kept by what they depend on, each with its PNG bytes once they have been made for
// the cache. Shared like decoded pictures, drawn into by none.

class DrawnPlaceholders {
public:
    static constexpr std::size_t kLimit = 48;

    AvatarImage find(const std::string& look)
    {
        std::lock_guard lock(mutex_);
        for (auto it = items_.begin(); it != items_.end(); ++it) {
            if (it->look != look)
                continue;
            items_.splice(items_.begin(), items_, it);
            return items_.front().image;
        }
        return nullptr;
    }

    void keep(const std::string& look, const AvatarImage& image)
    {
        std::lock_guard lock(mutex_);
        std::erase_if(items_, [&](const Item& item) { return item.look == look; });
        items_.push_front(Item { look, image, std::nullopt });
        if (items_.size() > kLimit)
            items_.pop_back();
    }

    // The PNG bytes of a kept placeholder, made at the first call; a picture that is not kept
    // is encoded each time.
    std::optional<foundation::Data> png(const AvatarImage& image)
    {
        {
            std::lock_guard lock(mutex_);
            for (const Item& item : items_) {
                if (item.image == image && item.png)
                    return item.png;
            }
        }
        // Encoded without the lock: two threads that both miss encode the same bytes.
        std::optional<foundation::Data> png = image->encodePNG();
        ++encoded_;
        if (!png)
            return png;
        std::lock_guard lock(mutex_);
        for (Item& item : items_) {
            if (item.image == image)
                item.png = png;
        }
        return png;
    }

    [[nodiscard]] std::size_t encoded() const { return encoded_.load(); }

private:
    struct Item {
        std::string look;
        AvatarImage image;
        std::optional<foundation::Data> png;
    };
    std::mutex mutex_;
    std::list<Item> items_;  // most recently used first
    std::atomic<std::size_t> encoded_ { 0 };
};

DrawnPlaceholders& drawnPlaceholders()
{
    static DrawnPlaceholders placeholders;
    return placeholders;
}

std::atomic<std::size_t> placeholdersDrawn { 0 };

// Cache entries ----------------------------------------------------------------------------
// An entry is a dictionary of the picture's bytes and its scale, so a drawn placeholder comes
// back at scale 2 and a downloaded picture at scale 1.

AvatarImage cachedPicture(
    const std::shared_ptr<foundation::DiskCache>& cache, const std::string& key)
{
    if (!cache)
        return nullptr;
    foundation::Value entry = cache->objectForKey(key);
    const foundation::Data& bytes = entry["data"].data();
    if (bytes.empty())
        return nullptr;
    double scale = entry["scale"].doubleValue();
    scale = scale > 0 ? scale : 1.0;
    std::string file = cache->pathForKey(key).string();
    if (AvatarImage kept = decodedPictures().find(file, bytes, scale))
        return kept;
    AvatarImage image = ui::Image::decode(bytes, scale);
    if (image)
        decodedPictures().keep(file, bytes, scale, image);
    return image;
}

void storePicture(const std::shared_ptr<foundation::DiskCache>& cache, const std::string& key,
    foundation::Data bytes, double scale)
{
    if (!cache)
        return;
    foundation::Dictionary entry;
    entry.set("data", foundation::Value(std::move(bytes)));
    entry.set("scale", foundation::Value(scale));
    foundation::Status stored
        = cache->setObject(foundation::Value(std::move(entry)), key, kAvatarExpirySeconds);
    if (!stored)
        foundation::logWarning(kTag, "avatar not cached: " + stored.error().description());
}

void storeDrawn(const std::shared_ptr<foundation::DiskCache>& cache, const std::string& key,
    const AvatarImage& image)
{
    if (!cache)
        return;  // nowhere to keep it: no bytes are worth making
    if (std::optional<foundation::Data> png = drawnPlaceholders().png(image))
        storePicture(cache, key, std::move(*png), image->scale());
}

// Download ---------------------------------------------------------------------------------

struct Download {
    std::string url;
    foundation::Data bytes;
    AvatarImage image;  // null unless the answer decodes as a picture
    std::optional<foundation::Error> error;
};

// Blocks the calling (download queue) thread until the answer is in.
Download downloadSynchronously(std::string url)
{
    Download download;
    download.url = std::move(url);
    if (download.url.empty()) {
        // No address installed: the client's own answer, without waiting for it on a queue.
        download.error = foundation::Error { foundation::kURLErrorDomain,
            static_cast<int>(foundation::URLError::BadURL), "unsupported URL",
            foundation::RetryHint::Never };
        return download;
    }
    foundation::HttpRequest request;
    request.url = download.url;
    auto done = std::make_shared<foundation::DispatchSemaphore>(0);
    auto result = std::make_shared<foundation::HttpResult>();
    foundation::HttpClient::shared().send(
        std::move(request),
        [done, result](foundation::HttpResult r) {
            *result = std::move(r);
            done->signal();
        },
        DispatchQueue::global());
    done->wait();
    download.error = result->error;
    if (result->response) {
        const std::string& body = result->response->body;
        download.bytes.assign(body.begin(), body.end());
        download.image = ui::Image::decode(download.bytes);
    }
    return download;
}

std::string format(const char* fmt, auto... args)
{
    int n = std::snprintf(nullptr, 0, fmt, args...);
    if (n <= 0)
        return {};
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(text.data(), text.size(), fmt, args...);
    text.resize(static_cast<std::size_t>(n));
    return text;
}

std::string nameText(const AvatarContactPtr& contact)
{
    std::optional<std::string> name = contact ? contact->name() : std::nullopt;
    return name ? *name : std::string("(null)");
}

void logEnd()
{
    foundation::logDebug(
        kTag, std::string(kPlaceholderOperation) + "******************************EOF");
}

// Drawing ----------------------------------------------------------------------------------

std::string displayName(const std::optional<std::string>& name)
{
    return name && !name->empty() ? *name : std::string(kUnknownName);
}

std::uint32_t stableHash(std::string_view text)
{
    std::uint32_t hash = 2166136261u;  // FNV-1a: the same name gets the same colour every run
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 16777619u;
    }
    return hash;
}

}  // namespace

void setAvatarServices(AvatarServices s)
{
    std::lock_guard lock(servicesMutex());
    installedServices() = std::move(s);
}

AvatarImage makeDefaultAvatarImage(const std::optional<std::string>& name, bool isGroup)
{
    std::string text = NSUtilAvatarTestApi::initials(name, isGroup);
    const int colorIndex = NSUtilAvatarTestApi::colorIndex(name);
    // Everything the picture depends on.
    std::string look = text + '\n' + std::to_string(colorIndex) + (isGroup ? "g" : "p");
    if (AvatarImage kept = drawnPlaceholders().find(look))
        return kept;
    double n = static_cast<double>(foundation::utf16Length(text));
    ui::Color color = kColors[static_cast<std::size_t>(colorIndex)];

    ui::ImageContext canvas({ 144, 144 }, 1.0);
    ui::GraphicsContext& g = canvas.context();
    g.fillEllipse({ 0, 0, 144, 144 }, color);
    double fontSize = isGroup ? 86.4 : 43.2;
    double half = fontSize / 2;
    ui::Rect rect = isGroup ? ui::Rect { 72 - half * n - 5 + 2, 23.8, 2 * half * n + 10, 96.4 }
                            : ui::Rect { 72 - half * n - 5 + 4, 45.4, 2 * half * n + 10, 53.2 };
    ui::TextLayoutOptions options;
    options.numberOfLines = 1;
    options.lineBreak = ui::LineBreakMode::Clip;
    g.save();
    g.clipToRect(rect);
    g.drawText(text, rect, ui::Font::system(fontSize), ui::Color::white(),
        ui::TextAlignment::Center, options);
    g.restore();
    AvatarImage drawn = canvas.makeImage()->withScale(2.0);
    drawnPlaceholders().keep(look, drawn);
    ++placeholdersDrawn;
    return drawn;
}

AvatarImage drawGroupAvatarWithIMGs(const std::vector<AvatarImage>& images)
{
    if (images.size() < 3 || !images[0] || !images[1] || !images[2])
        return nullptr;
    // Squares of side 35, origin top left: one centred at the top, two at the bottom.
    const std::array<ui::Rect, 3> squares { ui::Rect { 22, 0, 35, 35 }, ui::Rect { 5, 35, 35, 35 },
        ui::Rect { 40, 35, 35, 35 } };
    ui::ImageContext canvas({ 80, 80 }, 1.0);
    ui::GraphicsContext& g = canvas.context();
    // The three circles do not overlap, so clipping each picture to its own circle draws
    // what one clip of all three would.
    for (std::size_t i = 0; i < squares.size(); ++i) {
        g.save();
        g.clipToRoundedRect(squares[i], squares[i].width() / 2);
        g.drawImage(*images[i], squares[i]);
        g.restore();
    }
    return canvas.makeImage();
}

std::string avatarKey4Contacter(const AvatarContact& contact)
{
    return avatarUrl(contact.contacterID())
        + format("/timestamp=%lld", static_cast<long long>(contact.avatarUpdateTime()));
}

std::string key4DefaultAvatarWithContacter(const AvatarContact& contact)
{
    std::optional<std::string> name = contact.name();
    return "key4DefaultAvatar." + (name ? *name : std::string("(null)"));
}

AvatarImage defaultAvatarWithContacter(const AvatarContactPtr& contact)
{
    std::string key = contact ? key4DefaultAvatarWithContacter(*contact)
                              : std::string(kUnknownContacterAvatarKey);
    std::shared_ptr<foundation::DiskCache> cache = avatarCache();
    if (AvatarImage cached = cachedPicture(cache, key))
        return cached;
    AvatarImage drawn = makeDefaultAvatarImage(contact ? contact->name() : std::nullopt, false);
    storeDrawn(cache, key, drawn);
    return drawn;
}

void getAvatarDataWithContacter(
    const AvatarContactPtr& contact, std::function<void(AvatarImage, AvatarContactPtr)> complete)
{
    auto answer = [&complete](AvatarImage image, AvatarContactPtr who) {
        if (complete)
            complete(std::move(image), std::move(who));
    };
    std::shared_ptr<foundation::DiskCache> cache = avatarCache();
    if (!contact) {
        AvatarImage image = cachedPicture(cache, kUnknownContacterAvatarKey);
        if (!image) {
            image = makeDefaultAvatarImage(std::nullopt, false);
            storeDrawn(cache, kUnknownContacterAvatarKey, image);
        }
        answer(image, nullptr);
        return;
    }
    std::string key = avatarKey4Contacter(*contact);
    if (static_cast<double>(contact->avatarLastTime()) >= contact->avatarUpdateTime())
        if (AvatarImage cached = cachedPicture(cache, key)) {
            answer(cached, contact);
            return;
        }
    plainQueue()->async([contact, key, cache, complete = std::move(complete)] {
        Download download = downloadSynchronously(avatarUrl(contact->contacterID()));
        AvatarImage image = download.image;
        if (image) {
            storePicture(cache, key, std::move(download.bytes), 1.0);
            contact->updateAvatarTime();
        } else {
            // Cached under the avatar key; the unchanged avatar time still asks again next time.
            image = makeDefaultAvatarImage(contact->name(), false);
            storeDrawn(cache, key, image);
        }
        if (complete)
            complete(image, contact);
    });
}

void getAvatarDataWithContacter(const AvatarContactPtr& contact,
    std::function<void(AvatarImage, AvatarContactPtr)> placeholder,
    std::function<void(AvatarImage, AvatarContactPtr, bool)> complete)
{
    const std::string op = kPlaceholderOperation;
    foundation::logDebug(kTag,
        format("%s with complete(%p)******************************0xaa", op.c_str(),
            static_cast<const void*>(&complete)));
    if (!contact) {
        foundation::logDebug(kTag, op + ">>>（NULL） avatar with default(public_avatar_s)");
        logEnd();
        if (complete)
            complete(ui::Image::named("public_avatar_s"), nullptr, true);
        return;
    }
    placeholderQueue()->async([op, contact, placeholder = std::move(placeholder),
                                  complete = std::move(complete)] {
        auto answer = [&](AvatarImage image, bool flag) {
            if (complete)
                complete(std::move(image), contact, flag);
        };
        std::string name = nameText(contact);
        if (contact->avatarUpdateTime() < 1) {
            foundation::logDebug(kTag, op + ">>> (" + name + ", 未上传) avatar with default(draw)");
            logEnd();
            answer(defaultAvatarWithContacter(contact), true);
            return;
        }
        std::shared_ptr<foundation::DiskCache> cache = avatarCache();
        std::string key = avatarKey4Contacter(*contact);
        if (static_cast<double>(contact->avatarLastTime()) >= contact->avatarUpdateTime())
            if (AvatarImage cached = cachedPicture(cache, key)) {
                foundation::logDebug(
                    kTag, op + ">>> (" + name + ") avatar from cache(" + key + ")");
                logEnd();
                answer(cached, true);
                return;
            }

        AvatarImage drawn = defaultAvatarWithContacter(contact);
        if (placeholder)
            placeholder(drawn, contact);
        foundation::logDebug(kTag,
            format("(%s)Begin Download Image...(last update time:%lld, net time:%lld)",
                name.c_str(), static_cast<long long>(contact->avatarLastTime()),
                static_cast<long long>(contact->avatarUpdateTime())));
        Download download = downloadSynchronously(avatarUrl(contact->contacterID()));
        std::string errorText = download.error ? download.error->description() : "(null)";
        foundation::logDebug(kTag,
            format("(%s)Finish Download Image from [%s], img(%p), data(%p, %ld), error(%s)",
                name.c_str(), download.url.c_str(), static_cast<const void*>(download.image.get()),
                static_cast<const void*>(download.bytes.empty() ? nullptr : download.bytes.data()),
                static_cast<long>(download.bytes.size()), errorText.c_str()));
        AvatarImage image = download.image;
        bool fetched = image != nullptr;
        if (fetched) {
            storePicture(cache, key, std::move(download.bytes), 1.0);
            contact->updateAvatarTime();
        } else {
            image = drawn;  // nothing stored: the next request tries again
        }
        foundation::logDebug(
            kTag, op + ">>> (" + name + ") avatar frome net [" + download.url + "]");
        logEnd();
        answer(image, fetched);
    });
}

void getAvatarDataWithContacter(const foundation::Value& contact,
    std::function<void(AvatarImage, AvatarContactPtr)> placeholder,
    std::function<void(AvatarImage, AvatarContactPtr, bool)> complete)
{
    getAvatarDataWithContacter(
        contact.objectAs<AvatarContact>(), std::move(placeholder), std::move(complete));
}

}  // namespace NSUtil

std::string NSUtilAvatarTestApi::initials(const std::optional<std::string>& name, bool isGroup)
{
    std::string text = NSUtil::displayName(name);
    std::size_t length = foundation::utf16Length(text);
    if (isGroup)
        return length >= 2 ? foundation::substringFromIndex(text, length - 1) : text;
    return length >= 3 ? foundation::substringFromIndex(text, length - 2) : text;
}

int NSUtilAvatarTestApi::colorIndex(const std::optional<std::string>& name)
{
    return static_cast<int>(NSUtil::stableHash(NSUtil::displayName(name)) % 7);
}

std::size_t NSUtilAvatarTestApi::placeholdersDrawn()
{
    return NSUtil::placeholdersDrawn.load();
}

std::size_t NSUtilAvatarTestApi::placeholdersEncoded()
{
    return NSUtil::drawnPlaceholders().encoded();
}
