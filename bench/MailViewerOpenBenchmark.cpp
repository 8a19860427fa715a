// Opening a cached message in the viewer, the app's part: from the tap (the viewer made and its
// view loaded) to the page text handed to the web view, over the engine and its cache with the
// screen fixture's clients (no server, no display: the web view takes the text and shows its
// placeholder). A 60 KB message with three cached inline pictures goes the rendered-HTML way
// (read from the cache as the engine stored it); the same message cut below 51,200 bytes goes
// the whole-message way (read, parsed, rendered). The yardstick in the same run is libetpan's
// MIME parse plus libxml2's parse and serialise of the same HTML.
#include "app/UI/Mail_Nav/JTMessageVC.h"
#include "app/UI/Mail_Nav/model/MailBodyPage.h"
#include "bench/MailViewerBenchFixture.h"
#include "platform/foundation/RunLoop.h"
#include "platform/mail/MessageParser.h"

#include <benchmark/benchmark.h>
#include <libetpan/libetpan.h>
#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>

#include <cstdlib>
#include <string>

namespace {

using mailviewerbench::Fixture;
using mailviewerbench::message;

// No display: the web view takes the text and shows its placeholder.
Fixture prepare(std::uint32_t uid, std::size_t htmlBytes, std::size_t pictureBytes)
{
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    return mailviewerbench::prepare(uid, htmlBytes, pictureBytes);
}

void openViewer(benchmark::State& state, const Fixture& f)
{
    if (f.data.empty()) {
        state.SkipWithError("no fixture");
        return;
    }
    for (auto _ : state) {
        auto viewer = std::make_shared<JTMessageVC>(mailfixture::kUserName, "INBOX", f.message);
        (void)viewer->view();
        // The page is built on the pool: the loop turns until it is handed over.
        (void)foundation::RunLoop::main().runUntil(
            [&] { return !viewer->loadedPages().empty(); }, 60);
        if (viewer->loadedPages().empty()) {
            state.SkipWithError("no page text");
            return;
        }
        benchmark::DoNotOptimize(viewer->loadedPages()[0].data());
        state.PauseTiming();
        viewer.reset();
        foundation::RunLoop::main().drain();
        state.ResumeTiming();
    }
    state.counters["bytes"] = static_cast<double>(f.data.size());
}

void BM_ViewerOpen60KRendered(benchmark::State& state)
{
    static const Fixture f = prepare(7001, 12'000, 11'500);
    openViewer(state, f);
}
BENCHMARK(BM_ViewerOpen60KRendered)->Unit(benchmark::kMillisecond);

void BM_ViewerOpen48KParsed(benchmark::State& state)
{
    static const Fixture f = prepare(7002, 12'000, 8'500);
    openViewer(state, f);
}
BENCHMARK(BM_ViewerOpen48KParsed)->Unit(benchmark::kMillisecond);

// The page text alone (sanitising and the template) from the cached rendering: the part of the
// open that is not the screen's views and the engine's queue.
void BM_BodyPageOnly60K(benchmark::State& state)
{
    static const std::string rendering = [] {
        auto parsed = mail::MessageParser::parse(message(12'000, 11'500));
        return parsed.ok() ? parsed.value().htmlBodyRendering() : std::string();
    }();
    for (auto _ : state) {
        mailbody::Page page = mailbody::buildPage(rendering);
        benchmark::DoNotOptimize(page.html.data());
    }
}
BENCHMARK(BM_BodyPageOnly60K)->Unit(benchmark::kMillisecond);

const mailmime* htmlPart(const mailmime* m)
{
    if (m->mm_type == MAILMIME_MESSAGE)
        return m->mm_data.mm_message.mm_msg_mime ? htmlPart(m->mm_data.mm_message.mm_msg_mime)
                                                 : nullptr;
    if (m->mm_type == MAILMIME_MULTIPLE) {
        for (clistiter* it = clist_begin(m->mm_data.mm_multipart.mm_mp_list); it;
             it = clist_next(it))
            if (const mailmime* found = htmlPart(static_cast<const mailmime*>(clist_content(it))))
                return found;
        return nullptr;
    }
    const mailmime_content* type = m->mm_content_type;
    if (type && type->ct_subtype && std::string(type->ct_subtype) == "html")
        return m;
    return nullptr;
}

void yardstick(benchmark::State& state, const std::string& data)
{
    for (auto _ : state) {
        size_t index = 0;
        mailmime* root = nullptr;
        if (mailmime_parse(data.data(), data.size(), &index, &root) != MAILIMF_NO_ERROR) {
            state.SkipWithError("parse failed");
            return;
        }
        const mailmime* html = htmlPart(root);
        if (!html || !html->mm_body) {
            mailmime_free(root);
            state.SkipWithError("no html part");
            return;
        }
        size_t start = 0;
        char* decoded = nullptr;
        size_t length = 0;
        mailmime_part_parse(html->mm_body->dt_data.dt_text.dt_data,
            html->mm_body->dt_data.dt_text.dt_length, &start, MAILMIME_MECHANISM_8BIT, &decoded,
            &length);
        htmlDocPtr doc = htmlReadMemory(decoded, static_cast<int>(length), nullptr, "UTF-8",
            HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_RECOVER);
        xmlChar* out = nullptr;
        int outLength = 0;
        htmlDocDumpMemory(doc, &out, &outLength);
        benchmark::DoNotOptimize(out);
        xmlFree(out);
        xmlFreeDoc(doc);
        mailmime_decoded_part_free(decoded);
        mailmime_free(root);
    }
    state.counters["bytes"] = static_cast<double>(data.size());
}

void BM_Yardstick60K(benchmark::State& state)
{
    static const std::string data = message(12'000, 11'500);
    yardstick(state, data);
}
BENCHMARK(BM_Yardstick60K)->Unit(benchmark::kMillisecond);

void BM_Yardstick48K(benchmark::State& state)
{
    static const std::string data = message(12'000, 8'500);
    yardstick(state, data);
}
BENCHMARK(BM_Yardstick48K)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
