// What the web view benchmarks share: a delegate that records a bare ui::WebView's finished
// load, for a yardstick page timed beside the app's own screen. Main thread only.
#pragma once

#include "platform/ui/web/WebView.h"

namespace bench {

class LoadWatch : public ui::WebViewDelegate {
public:
    void didFinishLoad(ui::WebView&) override { finished = true; }
    bool finished = false;
};

}  // namespace bench
