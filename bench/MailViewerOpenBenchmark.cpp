// Opening a cached message in the viewer, the app's part: from the tap (the viewer made and its
// view loaded) to the page text handed to the web view, over the engine and its cache with the
// screen fixture's clients (no server, no display: the web view takes the text and shows its
// placeholder). A 60 KB message with three cached inline pictures goes the rendered-HTML way
// (read from the cache as the engine stored it); the same message cut below 51,200 bytes goes
// the whole-message way (read, parsed, rendered). The yardstick in the same run is libetpan's
// MIME parse plus libxml2's parse and serialise of the same HTML.
#include "app/UI/Mail_Nav/JTMessageVC.h"
#include "app/UI/Mail_Nav/engine/JTMailCore2Manager.h"
#include "app/UI/Mail_Nav/internal/MailScreenFixture.h"
#include "app/UI/Mail_Nav/model/MailBodyPage.h"
#include "app/account/JTUserInfoManager.h"
#include "bench/BenchHome.h"
#include "platform/foundation/RunLoop.h"
#include "platform/mail/MessageParser.h"
#include "platform/ui/Screen.h"

#include <benchmark/benchmark.h>
#include <libetpan/libetpan.h>
#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>

#include <cstdlib>
#include <string>

namespace {

std::string base64Lines(std::size_t bytes, int seed)
{
    static constexpr char kAlphabet[]
        = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t characters = (bytes + 2) / 3 * 4;
    for (std::size_t i = 0; i < characters; ++i) {
        out += kAlphabet[(i * 7 + static_cast<std::size_t>(seed) * 13) % 64];
        if (i % 76 == 75)
            out += "\r\n";
    }
    return out + "\r\n";
}

// About `htmlBytes` of table rows and three inline pictures of `pictureBytes` each.
std::string message(std::size_t htmlBytes, std::size_t pictureBytes)
{
    std::string html = "<html><head><meta charset=\"utf-8\"><style>p{margin:0}</style>"
                       "</head><body><table width=\"100%\">";
    for (int i = 0; html.size() < htmlBytes; ++i)
        html += "<tr><td style=\"color:#333\">第 " + std::to_string(i)
            + " 行：季度会议纪要 &amp; <b>重点</b> <a href=\"https://orbalt.test/"
            + std::to_string(i) + "\">链接</a></td></tr>\r\n";
    html += "</table><p><img src=\"cid:p1@orbalt.test\"><img src=\"cid:p2@orbalt.test\">"
            "<img src=\"cid:p3@orbalt.test\"></p></body></html>\r\n";
    std::string out = "From: =?UTF-8?B?5byg5LiJ?= <zs@orbalt.test>\r\nTo: bob@orbalt.test\r\n"
                      "Subject: =?UTF-8?B?5Lya6K6u57qq6KaB?=\r\n"
                      "Date: Sun, 13 Dec 2026 10:00:00 +0800\r\nMIME-Version: 1.0\r\n"
                      "Content-Type: multipart/related; boundary=\"r\"\r\n\r\n"
                      "--r\r\nContent-Type: multipart/alternative; boundary=\"a\"\r\n\r\n"
                      "--a\r\nContent-Type: text/plain; charset=utf-8\r\n"
                      "Content-Transfer-Encoding: 8bit\r\n\r\n季度会议纪要\r\n"
                      "--a\r\nContent-Type: text/html; charset=utf-8\r\n"
                      "Content-Transfer-Encoding: 8bit\r\n\r\n"
        + html + "--a--\r\n";
    for (int i = 1; i <= 3; ++i)
        out += "--r\r\nContent-Type: image/png\r\nContent-Transfer-Encoding: base64\r\n"
               "Content-Disposition: inline; filename=\"p"
            + std::to_string(i) + ".png\"\r\nContent-ID: <p" + std::to_string(i)
            + "@orbalt.test>\r\n\r\n" + base64Lines(pictureBytes, i);
    out += "--r--\r\n";
    return out;
}

struct Fixture {
    std::string data;
    mail::ImapMessage message;
};

// The message stored in bob's cache as the engine keeps it after a first open: whole, rendered,
// and its three pictures as files; the engine made and its account checked.
Fixture prepare(std::uint32_t uid, std::size_t htmlBytes, std::size_t pictureBytes)
{
    static const bool once = [] {
        bench::useScratchHome("mail-viewer-bench");
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        ui::Screen::setSize({ 375, 667 });
        JTUserInfoManager::installProviders();
        return mailfixture::prepare(mailfixture::Server::Cache);
    }();
    Fixture f;
    if (!once)
        return f;
    f.data = message(htmlBytes, pictureBytes);
    auto parsed = mail::MessageParser::parse(f.data);
    if (!parsed.ok())
        return f;
    f.message.uid = uid;
    f.message.uidValidity = mailfixture::kUidValidity;
    f.message.flags = mail::MessageFlagSeen;
    f.message.size = static_cast<std::uint32_t>(f.data.size());
    f.message.header = parsed.value().header();
    f.message.mainPart = parsed.value().mainPart();
    {
        auto store = mailfixture::openStore();
        if (!store)
            return {};
        store->insertMessages("INBOX", { f.message });
        store->insertBody(mailcache::BodyKind::Message, "INBOX", uid, f.data);
        store->insertBody(
            mailcache::BodyKind::Html, "INBOX", uid, parsed.value().htmlBodyRendering());
        for (int i = 1; i <= 3; ++i) {
            const mail::Part* part = parsed.value().mainPart().partForContentID(
                "p" + std::to_string(i) + "@orbalt.test");
            if (part && part->data)
                (void)store->saveAttachment("INBOX", mailfixture::kUidValidity, uid, part->partID,
                    part->filename, *part->data);
        }
    }
    auto engine = JTMailCore2Manager::shareDefaultInstance();
    if (engine && !engine->hasSession(mailfixture::kUserName)) {
        (void)engine->creatSession(mailfixture::kUserName);
        (void)foundation::RunLoop::main().runUntil(
            [&] { return engine->hasSession(mailfixture::kUserName); }, 10);
    }
    return f;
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
        while (viewer->loadedPages().empty() && foundation::RunLoop::main().drain() > 0) { }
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
