// Waiting for a page to be laid out at its view's size before a test touches it. The engine's
// process takes a new view size in its own time (a round trip behind the view's own layout, and
// seconds behind it on a busy machine); a touch that arrives before then is hit-tested against
// the old viewport, and one outside that viewport reaches nothing and is never reported.
#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/web/WebView.h"

#include <cmath>
#include <memory>
#include <optional>
#include <string>

namespace ui::testing {

// The point `pointScript` (a script expression answering [x, y] in the page's coordinates)
// names, once the page's viewport has the size of `view` and holds that point; nullopt when
// that is not so within `seconds` of real time. Asked again until then: each answer is one
// round trip through the page's process, so the size it reports is the one a touch meets.
[[nodiscard]] inline std::optional<Point> pagePointWhenLaidOut(
    WebView& view, const std::string& pointScript, double seconds)
{
    const std::string script = "[innerWidth, innerHeight].concat(" + pointScript + ")";
    // Shared with the completion, which still comes (as cancelled) should the wait give up.
    auto answer = std::make_shared<std::optional<foundation::Result<foundation::Value>>>();
    auto ask = [&] {
        answer = std::make_shared<std::optional<foundation::Result<foundation::Value>>>();
        view.evaluateJavaScript(script,
            [answer = answer](foundation::Result<foundation::Value> r) { answer->emplace(r); });
    };
    std::optional<Point> point;
    ask();
    foundation::RunLoop::main().runUntil(
        [&] {
            if (!answer->has_value())
                return false;
            const foundation::Result<foundation::Value>& result = **answer;
            if (result.ok() && result.value().array().size() == 4) {
                const auto& a = result.value().array();
                const Size size = view.frame().size;
                const Point p { a[2].doubleValue(), a[3].doubleValue() };
                // The engine's viewport is whole pixels; the view's frame need not be.
                if (std::abs(a[0].doubleValue() - size.width) < 1
                    && std::abs(a[1].doubleValue() - size.height) < 1 && p.x >= 0 && p.y >= 0
                    && p.x < size.width && p.y < size.height) {
                    point = p;
                    return true;
                }
            }
            ask();
            return false;
        },
        seconds);
    return point;
}

}  // namespace ui::testing
