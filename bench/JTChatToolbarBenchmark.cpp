// A keystroke in the input bar holding 3,000 characters (the token check, the text view's
// edit, the growth re-measure and the scroll to the end), beside pango measuring the same text
// at the bar's text width (goal: within 2x). The text cache is emptied before each step of
// both, since a typed text is never the one measured last.
#include "app/UI/chat/JTChatToolbar.h"
#include "app/api/models/JTSessionInfo.h"
#include "bench/BenchHome.h"
#include "platform/foundation/AppHome.h"
#include "platform/ui/Text.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

// 2,999 units of mixed Chinese and Latin text with blanks, as a long message is.
std::string longText()
{
    const std::string piece = "明天上午十点开会 review the plan, ";  // 28 units
    std::string text;
    std::size_t units = 0;
    while (units + 28 <= 2999) {
        text += piece;
        units += 28;
    }
    text += std::string(2999 - units, 'a');
    return text;
}

struct Home {
    Home() { (void)bench::useScratchHome("chat-toolbar-bench"); }
};

void BM_Keystroke3000(benchmark::State& state)
{
    static Home home;
    auto bar = JTChatToolbar::create(
        { 0, 400, 375, 60 }, {}, false, false, std::make_shared<JTSessionInfo>());
    auto& view = *bar->inputTextView();
    view.setText(longText());
    bar->refreshToolbarSize();
    bool typed = false;
    for (auto _ : state) {
        ui::clearTextCache();
        if (typed)
            view.deleteBackward();
        else
            view.insertText("字");
        typed = !typed;
        benchmark::DoNotOptimize(bar->frame());
    }
}
BENCHMARK(BM_Keystroke3000)->Unit(benchmark::kMicrosecond);

void BM_Keystroke3000_raw(benchmark::State& state)
{
    std::string text = longText();
    ui::Font font = ui::Font::system(JTChatToolbar::kFontSize);
    ui::TextLayoutOptions options { { 235, ui::kUnlimited }, 0, ui::LineBreakMode::WordWrap };
    for (auto _ : state) {
        ui::clearTextCache();
        ui::AttributedString s(text, font);
        s.setLineSpacing(JTChatToolbar::kLineSpacing);
        benchmark::DoNotOptimize(ui::TextMeasurer::shared().measure(s, font, options));
    }
}
BENCHMARK(BM_Keystroke3000_raw)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
