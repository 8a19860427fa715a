// Per-view bookkeeping of URL loads. A binding is keyed by the view's address and a slot (the
// image view's picture, or one button state) and carries a token unique to one call, so an
// answer is applied only by the call that is still current. The address is only a key: the
// view itself is reached through its weak pointer, so a dead view is never touched.
#include "platform/ui/ImageViewWebCache.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"

#include <cassert>
#include <climits>
#include <functional>
#include <map>
#include <utility>

namespace ui {
namespace {

using SlotKey = std::pair<const View*, long>;
constexpr long kImageViewSlot = -1;

struct Binding {
    std::weak_ptr<ImageLoader> loader;
    ImageLoadID id = 0;
    std::uint64_t token = 0;
};

// Main thread only.
std::map<SlotKey, Binding>& bindings()
{
    static std::map<SlotKey, Binding> map;
    return map;
}
std::uint64_t nextToken = 1;

void cancelBinding(std::map<SlotKey, Binding>::iterator it)
{
    Binding binding = it->second;
    bindings().erase(it);
    if (binding.id == 0)
        return;
    if (auto loader = binding.loader.lock())
        loader->cancel(binding.id);
}

using Apply = std::function<void(View&, std::shared_ptr<Image>)>;

void bindLoad(View& view, long slot, const std::string& url, std::shared_ptr<Image> placeholder,
    ImageLoader::Completion completion, ImageLoadOptions options,
    std::shared_ptr<ImageLoader> loader, Apply apply)
{
    assert(foundation::RunLoop::isMainThread() && "views are touched on the main thread only");
    std::weak_ptr<View> weakView = view.weak_from_this();
    assert(!weakView.expired() && "a view that loads by URL is owned by a shared_ptr");
    if (!loader)
        loader = ImageLoader::shared();

    SlotKey key { &view, slot };
    if (auto it = bindings().find(key); it != bindings().end())
        cancelBinding(it);
    apply(view, std::move(placeholder));

    std::uint64_t token = nextToken++;
    bindings()[key] = Binding { loader, 0, token };
    ImageLoadID id = loader->load(url, options, nullptr,
        [key, weakView, token, apply = std::move(apply), completion = std::move(completion)](
            std::shared_ptr<Image> image, std::optional<foundation::Error> error,
            ImageCacheType from) {
            auto it = bindings().find(key);
            if (it == bindings().end() || it->second.token != token)
                return;  // replaced or cancelled meanwhile
            bindings().erase(it);
            std::shared_ptr<View> view = weakView.lock();
            if (!view)
                return;
            if (image)
                apply(*view, image);
            if (completion)
                completion(std::move(image), std::move(error), from);
        });
    // A synchronous answer has already removed the binding.
    if (auto it = bindings().find(key); it != bindings().end() && it->second.token == token)
        it->second.id = id;
}

}  // namespace

void setImageWithURL(ImageView& view, const std::string& url, std::shared_ptr<Image> placeholder,
    ImageLoader::Completion completion, ImageLoadOptions options,
    std::shared_ptr<ImageLoader> loader)
{
    bindLoad(view, kImageViewSlot, url, std::move(placeholder), std::move(completion), options,
        std::move(loader), [](View& v, std::shared_ptr<Image> image) {
            static_cast<ImageView&>(v).setImage(std::move(image));
        });
}

void setImageWithURL(Button& button, const std::string& url, unsigned state,
    std::shared_ptr<Image> placeholder, ImageLoader::Completion completion,
    ImageLoadOptions options, std::shared_ptr<ImageLoader> loader)
{
    bindLoad(button, static_cast<long>(state), url, std::move(placeholder), std::move(completion),
        options, std::move(loader), [state](View& v, std::shared_ptr<Image> image) {
            static_cast<Button&>(v).setImage(std::move(image), state);
        });
}

void cancelCurrentImageLoad(View& view)
{
    assert(foundation::RunLoop::isMainThread() && "views are touched on the main thread only");
    auto it = bindings().lower_bound(SlotKey { &view, LONG_MIN });
    while (it != bindings().end() && it->first.first == &view) {
        auto next = std::next(it);
        cancelBinding(it);
        it = next;
    }
}

}  // namespace ui
