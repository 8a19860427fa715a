// Waiting for the engine to start what a page needs. A view's first use starts its process (the
// web process: its libraries, GTK and the font configuration, several seconds of processor time
// on a busy machine), and so does a use after its process ended. Tests wait for such a start on
// its own before they time what the page does, so that a loaded machine's slow start never reads
// as a page that did not load.
#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/ui/web/WebView.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace ui::testing {

// Real time a page's process may take to start: only an engine that hangs takes this long.
inline constexpr double kPageProcessStartSeconds = 120.0;

// Starts the page's process of `view`, if it has none, and waits until it runs scripts: a
// script round trip, which leaves no page, load or history behind.
// Runs `script` in the page's process of `view`, waiting as for a process start.
[[nodiscard]] inline ::testing::AssertionResult runWhileStarting(
    WebView& view, const std::string& script)
{
    // Shared with the completion, which still comes (as cancelled) should the wait give up.
    auto answer = std::make_shared<std::optional<foundation::Result<foundation::Value>>>();
    view.evaluateJavaScript(script,
        [answer](foundation::Result<foundation::Value> result) { answer->emplace(result); });
    if (!foundation::RunLoop::main().runUntil(
            [&] { return answer->has_value(); }, kPageProcessStartSeconds))
        return ::testing::AssertionFailure() << script << ": no answer";
    if (!(*answer)->ok())
        return ::testing::AssertionFailure() << script << ": " << (*answer)->error().description();
    return ::testing::AssertionSuccess();
}

[[nodiscard]] inline ::testing::AssertionResult startPageProcess(WebView& view)
{
    return runWhileStarting(view, "0");
}

// Has the page's process start its media framework (GStreamer), which the engine also asks
// whether it can show a document of a type it does not know. Its first use in a process reads
// the plugin registry, and builds it when the cache holds none: seconds of processor time.
[[nodiscard]] inline ::testing::AssertionResult startMediaSupport(WebView& view)
{
    return runWhileStarting(view, "document.createElement('video').canPlayType('video/mp4')");
}

}  // namespace ui::testing
