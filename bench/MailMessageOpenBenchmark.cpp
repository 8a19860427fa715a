// Opening a cached message in the viewer: a 60 KB message (HTML and text alternative in a
// related part with three inline pictures) parsed, its HTML rendering made and sanitised; once
// from memory and once read first from the account's cache database, as the viewer does after
// a restart.
// The yardstick in the same run is libetpan's MIME parse plus libxml2's parse and serialise
// of the decoded HTML part, which any viewer of such a message pays.
#include "app/UI/Mail_Nav/engine/JTMailCore2Database.h"

#include "bench/BenchMailMessage.h"
#include "platform/mail/HtmlSanitizer.h"
#include "platform/mail/MessageParser.h"

#include <benchmark/benchmark.h>
#include <libetpan/libetpan.h>
#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

const std::string& message()
{
    static const std::string text = bench::mailMessage(12'000, 11'500, "alice@orbalt.test");
    return text;
}

void BM_OpenCachedMessage(benchmark::State& state)
{
    const std::string& data = message();
    for (auto _ : state) {
        auto parsed = mail::MessageParser::parse(data);
        if (!parsed.ok()) {
            state.SkipWithError("parse failed");
            return;
        }
        mail::SanitizedHtml safe = mail::sanitizeHtml(parsed.value().htmlBodyRendering());
        if (safe.inlineImageUrls.size() != 3) {
            state.SkipWithError("pictures not found");
            return;
        }
        benchmark::DoNotOptimize(safe.html.data());
    }
    state.counters["bytes"] = static_cast<double>(data.size());
}
BENCHMARK(BM_OpenCachedMessage)->Unit(benchmark::kMillisecond);

// The same, with the message read from the account's cache database: the store is open, as
// the engine keeps it, but the message is not in its memory cache (each round reads another
// UID, stored before the store was opened again).
constexpr int kStoredCopies = 200;

void BM_OpenCachedMessageFromStore(benchmark::State& state)
{
    char scratch[] = "/tmp/orbalt-mail-bench-XXXXXX";
    if (!mkdtemp(scratch)) {
        state.SkipWithError("no scratch folder");
        return;
    }
    const std::string dir = scratch;
    const std::string account = "alice@orbalt.test";
    {
        auto store = JTMailCore2Database::open(dir, account);
        if (!store) {
            state.SkipWithError("no store");
            return;
        }
        for (int uid = 1; uid <= kStoredCopies; ++uid)
            store->insertBody(mailcache::BodyKind::Message, "INBOX", uid, message());
    }
    auto store = JTMailCore2Database::open(dir, account);
    std::uint32_t uid = 0;
    for (auto _ : state) {
        auto data = store->body(mailcache::BodyKind::Message, "INBOX", ++uid);
        if (!data) {
            state.SkipWithError("not cached");
            break;
        }
        auto parsed = mail::MessageParser::parse(std::move(*data));
        if (!parsed.ok()) {
            state.SkipWithError("parse failed");
            break;
        }
        mail::SanitizedHtml safe = mail::sanitizeHtml(parsed.value().htmlBodyRendering());
        benchmark::DoNotOptimize(safe.html.data());
    }
    store.reset();
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_OpenCachedMessageFromStore)->Unit(benchmark::kMillisecond)->Iterations(kStoredCopies);

// The HTML part of a parsed tree: the first text/html leaf.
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

void BM_LibetpanAndLibxml2Yardstick(benchmark::State& state)
{
    const std::string& data = message();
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
}
BENCHMARK(BM_LibetpanAndLibxml2Yardstick)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
