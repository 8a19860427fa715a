// Pictures by URL for image views and buttons, through an ImageLoader. Each view (and each
// button state) remembers its current load: a new call cancels the earlier one and ignores
// any late answer of it, so a reused cell never shows the previous URL's picture.
//
// Main thread only. Views must be owned by std::shared_ptr; a view that dies while loading
// simply gets nothing.
#pragma once

#include "platform/ui/ImageLoader.h"

#include <memory>
#include <string>

namespace ui {

class Button;
class ImageView;
class View;

// Shows `placeholder` at once (nullptr clears the picture), then the picture at `url` when it
// arrives; a failed load leaves the placeholder. `completion`, when given, runs once on the
// main queue after the picture is set, unless the load is cancelled or replaced first.
// `loader` null means ImageLoader::shared().
void setImageWithURL(ImageView& view, const std::string& url,
    std::shared_ptr<Image> placeholder = nullptr, ImageLoader::Completion completion = nullptr,
    ImageLoadOptions options = {}, std::shared_ptr<ImageLoader> loader = nullptr);
// The same for the button's image of `state` (ControlState bits).
void setImageWithURL(Button& button, const std::string& url, unsigned state,
    std::shared_ptr<Image> placeholder = nullptr, ImageLoader::Completion completion = nullptr,
    ImageLoadOptions options = {}, std::shared_ptr<ImageLoader> loader = nullptr);

// Cancels the view's current load (every state of a button); the picture stays as it is.
void cancelCurrentImageLoad(View& view);

}  // namespace ui
