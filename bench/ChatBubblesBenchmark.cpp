// Chat bubbles against the raw work under them:
// - a screen of ten mixed bubbles (texts, a picture, voices, a file) from the gallery, refilled
//   and drawn at scale 2, beside cairo and pango drawing the same texts and pictures directly
//   (goals: within 2x, under 8 ms);
// - opening a long conversation: 1,000 text messages built and measured for their rows with
//   the text cache cold, beside pango measuring the same texts at width 200 (goal: within 2x);
// - a received 60-second voice stored (AMR written, decoded, WAV written, cache entry),
//   beside opencore-amr decoding it plus one file write (goal: within 1.5x).
#include "app/Categories/NSUtilVoice.h"
#include "app/Categories/ui/NSUtilAvatar.h"
#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/UI/chat/ChatBubbleGallery.h"
#include "app/UI/chat/JTChatMessageAudioCell.h"
#include "app/UI/chat/JTChatMessageFileCell.h"
#include "app/UI/chat/JTChatMessageImageCell.h"
#include "app/UI/chat/JTChatMessageTextCell.h"
#include "app/UI/chat/model/VoiceFetch.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/storage/JTCurrentUserProvider.h"
#include "bench/BenchHome.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/DiskCache.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Text.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <opencore-amrnb/interf_dec.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Sign-in and the avatar services are set up on the first call only, through the static
// initialiser. The last statement runs on every call and supplies the returned path. The avatar
// cache is static too, so the lambda that hands it out needs no capture and stays valid after the
// initialiser returns.
const std::filesystem::path& home()
{
    static bool ready = [] {
        const auto& folder = bench::signInScratchUser("orbalt-chat-bench");
        // As the app installs them: avatars come from the signed-in user's cache.
        static auto avatars = std::make_shared<foundation::DiskCache>(folder / "avatars");
        NSUtil::setAvatarServices({
            .avatarUrl = [](const std::string&) { return std::string(); },
            .avatarCache = [] { return avatars; },
        });
        return true;
    }();
    (void)ready;
    return bench::useScratchHome("orbalt-chat-bench");
}

// Ten bubbles of the gallery ------------------------------------------------------------------

// The gallery's rows: texts 0-4, pictures 5-6, voices 7-9, files 10-11.
constexpr std::size_t kRows[] = { 0, 1, 2, 3, 4, 6, 7, 8, 9, 10 };

struct Screen {
    std::shared_ptr<ChatBubbleGalleryViewController> gallery;
    std::shared_ptr<ui::View> root;
    std::vector<std::shared_ptr<ui::View>> rows;
};

// Builds the screen on first use and shares it afterwards, so the app's drawing and the direct
// reference work from the same views. The home is prepared before the gallery is created. The
// gallery is kept in the result next to the rows taken from it.
Screen& screen()
{
    static Screen s = [] {
        home();
        Screen out;
        out.gallery = std::make_shared<ChatBubbleGalleryViewController>();
        (void)out.gallery->view();
        out.root = std::make_shared<ui::View>(ui::Rect { 0, 0, 375, 667 });
        out.root->setBackgroundColor(ui::Color::white(0.94));
        double y = 0;
        for (std::size_t i : kRows) {
            auto row = out.gallery->rows().at(i);
            // Rows are stacked from the top by their own heights: heights of 60 and 80 would put
            // the first three rows at y 0, 60 and 140.
            row->setFrame({ 0, y, 375, row->frame().height() });
            y += row->frame().height();
            out.root->addSubview(row);
            out.rows.push_back(row);
        }
        return out;
    }();
    return s;
}

// What a table does when the rows come back into view: each cell refilled with its message.
void refill(const std::shared_ptr<ui::View>& row)
{
    // Each cell is given back its own message and session, and the time flag follows whether it
    // shows a time label now, so a refill repeats the same content. A row of another type is left
    // as it is.
    if (auto c = std::dynamic_pointer_cast<JTChatMessageTextCell>(row))
        c->reuseCell(c->messageModel(), c->sessionInfo(), c->timeStampLabel() != nullptr, {});
    else if (auto c = std::dynamic_pointer_cast<JTChatMessageImageCell>(row))
        c->reuseCell(c->messageModel(), c->sessionInfo(), c->timeStampLabel() != nullptr, {});
    else if (auto c = std::dynamic_pointer_cast<JTChatMessageAudioCell>(row))
        c->reuseCell(c->messageModel(), c->sessionInfo(), c->timeStampLabel() != nullptr, {});
    else if (auto c = std::dynamic_pointer_cast<JTChatMessageFileCell>(row))
        c->reuseCell(c->messageModel(), c->sessionInfo(), c->timeStampLabel() != nullptr, {});
}

void BM_TenBubblesLayoutAndDraw(benchmark::State& state)
{
    Screen& s = screen();
    // 375 by 667 points at scale 2 is 750 by 1334 pixels, the size of the surface in the direct
    // reference. The context and the screen are made before the loop and stay out of the timing.
    ui::ImageContext ctx({ 375, 667 }, 2.0);
    for (auto _ : state) {
        for (auto& row : s.rows)
            refill(row);
        foundation::RunLoop::main().drain();  // the avatars' answers, as the run loop would
        ctx.context().clear();
        ui::Renderer::render(*s.root, ctx.context(), 0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TenBubblesLayoutAndDraw)->Unit(benchmark::kMillisecond);
// Every text and picture the ten bubbles show, where they show it, for the direct reference.
struct Drawn {
    // The label pointers are borrowed: the views belong to the static screen, and no refill runs
    // between collecting the labels and drawing them.
    std::vector<std::pair<ui::Rect, const ui::Label*>> texts;
    std::vector<std::pair<ui::Rect, std::shared_ptr<ui::Image>>> pictures;
};

// Walks the view tree depth first, adding a view before its subviews. Returning at a hidden view
// leaves out its whole subtree.
void collect(const ui::View& v, const ui::View& root, Drawn& out)
{
    if (v.isHidden())
        return;
    // A frame is given in the superview's coordinates, so the conversion starts from the
    // superview, not from the view itself. A view without a superview keeps its frame unchanged.
    ui::Rect at = v.superview() ? v.superview()->convertRectTo(v.frame(), &root) : v.frame();
    if (auto label = dynamic_cast<const ui::Label*>(&v); label && !label->text().empty())
        out.texts.push_back({ at, label });
    if (auto image = dynamic_cast<const ui::ImageView*>(&v); image && image->image())
        out.pictures.push_back({ at, image->image() });
    for (const auto& sub : v.subviews())
        collect(*sub, root, out);
}

cairo_status_t readPng(void* closure, unsigned char* data, unsigned int length)
{
    auto* cursor = static_cast<std::pair<const foundation::Data*, std::size_t>*>(closure);
    // Cairo expects exactly the requested number of bytes, so a request past the end fails instead
    // of copying a part. With 100 bytes and the cursor at 90, a request for 16 is refused and the
    // cursor stays at 90.
    if (cursor->second + length > cursor->first->size())
        return CAIRO_STATUS_READ_ERROR;
    std::copy_n(cursor->first->data() + cursor->second, length, data);
    cursor->second += length;
    return CAIRO_STATUS_SUCCESS;
}

void BM_TenBubblesCairoPangoDirect(benchmark::State& state)
{
    Screen& s = screen();
    Drawn drawn;
    for (auto& row : s.rows)
        collect(*row, *s.root, drawn);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 750, 1334);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, 2, 2);
    // Layouts and picture surfaces made once, as a hand-written screen would keep them.
    std::vector<PangoLayout*> layouts;
    for (const auto& [at, label] : drawn.texts) {
        PangoLayout* l = pango_cairo_create_layout(cr);
        PangoFontDescription* font = pango_font_description_from_string("Noto Sans CJK SC");
        // The absolute size is in Pango units per user-space unit, independent of font resolution;
        // a size of 15 becomes 15 * 1024 = 15360. The doubling to pixels comes from the cairo
        // scale set above.
        pango_font_description_set_absolute_size(font, label->font().pointSize() * PANGO_SCALE);
        pango_layout_set_font_description(l, font);
        // The layout keeps its own copy of the description, so it can be freed here.
        pango_font_description_free(font);
        pango_layout_set_text(l, label->text().c_str(), -1);
        pango_layout_set_width(l, int(at.width() * PANGO_SCALE));
        layouts.push_back(l);
    }
    std::vector<cairo_surface_t*> pictures;
    for (const auto& [at, image] : drawn.pictures) {
        auto png = image->encodePNG();
        // The cursor starts at the first byte and is needed only during the next call, which reads
        // the whole PNG before it returns.
        std::pair<const foundation::Data*, std::size_t> cursor { &*png, 0 };
        pictures.push_back(cairo_image_surface_create_from_png_stream(readPng, &cursor));
    }
    for (auto _ : state) {
        // The same light grey as the root view's background, painted over the previous pass.
        cairo_set_source_rgb(cr, 0.94, 0.94, 0.94);
        cairo_paint(cr);
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            const ui::Rect& at = drawn.pictures[i].first;
            double w = cairo_image_surface_get_width(pictures[i]);
            double h = cairo_image_surface_get_height(pictures[i]);
            // A picture that could not be decoded has size zero; skipping it avoids dividing by
            // zero in the scale below.
            if (w <= 0 || h <= 0)
                continue;
            cairo_save(cr);
            cairo_translate(cr, at.x(), at.y());
            // Stretches the picture's pixels to the view's rectangle: 200 pixels shown 100 points
            // wide give a factor of 0.5. The surrounding save and restore keep this scale and the
            // translation from building up over the pictures.
            cairo_scale(cr, at.width() / w, at.height() / h);
            cairo_set_source_surface(cr, pictures[i], 0, 0);
            cairo_paint(cr);
            cairo_restore(cr);
        }
        for (std::size_t i = 0; i < layouts.size(); ++i) {
            // Layouts were added in the order of the collected texts, so one index serves both.
            const auto& [at, label] = drawn.texts[i];
            const ui::Color& c = label->textColor();
            cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
            cairo_move_to(cr, at.x(), at.y());
            pango_cairo_show_layout(cr, layouts[i]);
        }
        cairo_surface_flush(surface);
        benchmark::ClobberMemory();
    }
    for (auto* l : layouts)
        g_object_unref(l);
    for (auto* p : pictures)
        cairo_surface_destroy(p);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    // The counters show how much the reference draws; a drop in either means its time no longer
    // stands for the same content.
    state.counters["texts"] = double(drawn.texts.size());
    state.counters["pictures"] = double(drawn.pictures.size());
}
BENCHMARK(BM_TenBubblesCairoPangoDirect)->Unit(benchmark::kMillisecond);

// A long conversation ---------------------------------------------------------------------------

constexpr int kMessages = 1000;

// Chat-like texts of 4 to 80 characters, Chinese with some Latin, numbers and emoticons.
std::vector<std::string> conversationTexts()
{
    const std::vector<std::string> words = { "明天", "上午", "十点", "开会", "请", "准备", "材料",
        "好的", "收到", "我们", "讨论", "一下", "方案", "项目", "进度", "OK", "report", "周五",
        "[微笑]", "谢谢", "客户", "已经", "确认", "，", "。", "www.example.com" };
    std::vector<std::string> out;
    // The fixed seed makes every call return the same texts, so the app and the pango reference
    // measure equal work.
    std::uint32_t seed = 7;
    for (int i = 0; i < kMessages; ++i) {
        std::string text;
        // Gives 2 to 26 words. The first text has 2 + 7 % 25 = 9 of them.
        int n = 2 + int(seed % 25);
        for (int k = 0; k < n; ++k) {
            // The unsigned arithmetic wraps at 32 bits by definition. The word is picked from the
            // bits above the lowest eight, because the low bits of such a generator repeat after
            // short cycles. The first step gives 1025555898, which shifted is 4006077, and modulo
            // 26 words that selects index 23.
            seed = seed * 1664525u + 1013904223u;
            text += words[(seed >> 8) % words.size()];
        }
        // No word ends in a digit, so the appended index makes all the texts distinct and none can
        // be answered from a cache entry made for another in the same pass.
        text += std::to_string(i);
        out.push_back(text);
    }
    return out;
}

void BM_OpenLongConversationMeasure(benchmark::State& state)
{
    home();
    const auto texts = conversationTexts();
    for (auto _ : state) {
        // Clearing is kept out of the timing, yet each pass has to start with a cold cache;
        // otherwise later passes would find the texts of the first.
        state.PauseTiming();
        ui::clearTextCache();
        state.ResumeTiming();
        double total = 0;
        for (int i = 0; i < kMessages; ++i) {
            auto m = MessageModel::create();
            // Even messages come from the peer and odd ones from the signed-in user, so both sides
            // of the chat are measured.
            bool incoming = i % 2 == 0;
            m->from = incoming ? "10003_1001" : "10001_1001";
            m->to = incoming ? "10001_1001" : "10003_1001";
            m->msg = texts[std::size_t(i)];
            total += JTChatMessageTextCell::measure(*m, incoming, false, 0, 375).rowHeight;
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_OpenLongConversationMeasure)->Unit(benchmark::kMillisecond);

void BM_OpenLongConversationPangoDirect(benchmark::State& state)
{
    const auto texts = conversationTexts();
    // The default font map belongs to Pango and is not released here, unlike the context created
    // from it.
    PangoFontMap* map = pango_cairo_font_map_get_default();
    PangoContext* context = pango_font_map_create_context(map);
    PangoFontDescription* font = pango_font_description_from_string("Noto Sans CJK SC");
    // The text bubble's font.
    pango_font_description_set_absolute_size(font, 15 * PANGO_SCALE);
    for (auto _ : state) {
        double total = 0;
        for (const auto& text : texts) {
            PangoLayout* l = pango_layout_new(context);
            pango_layout_set_font_description(l, font);
            pango_layout_set_width(l, 200 * PANGO_SCALE);
            // Lines break between words where possible, and inside a word when it is too wide for
            // a line by itself.
            pango_layout_set_wrap(l, PANGO_WRAP_WORD_CHAR);
            pango_layout_set_text(l, text.c_str(), int(text.size()));
            int w = 0, h = 0;
            // Asking for the size is what makes Pango lay the text out; setting the text and width
            // alone would leave that work undone. The results are in Pango units.
            pango_layout_get_size(l, &w, &h);
            total += h;
            g_object_unref(l);
        }
        benchmark::DoNotOptimize(total);
    }
    pango_font_description_free(font);
    g_object_unref(context);
}
BENCHMARK(BM_OpenLongConversationPangoDirect)->Unit(benchmark::kMillisecond);

// A 60-second voice -----------------------------------------------------------------------------

// 60 s of a voice-like tone as AMR, encoded once by the app's helper.
const std::string& voiceAmr()
{
    static std::string amr = [] {
        constexpr int kRate = 8000;
        std::size_t samples = std::size_t(kRate) * 60;
        foundation::Data wav;
        // Writes the lowest byte first, as WAV requires: 8000 in four bytes becomes 40 1F 00 00.
        auto put = [&](std::uint32_t v, int bytes) {
            for (int i = 0; i < bytes; ++i)
                wav.push_back(std::uint8_t(v >> (8 * i)));
        };
        auto tag = [&](const char* t) { wav.insert(wav.end(), t, t + 4); };
        tag("RIFF");
        // The RIFF size leaves out its own field and the tag before it. For 480,000 samples of two
        // bytes it is 36 + 960,000 = 960,036, where 36 covers the remaining header bytes.
        put(std::uint32_t(36 + samples * 2), 4);
        tag("WAVE");
        tag("fmt ");
        put(16, 4);
        // Format 1 is plain PCM, followed by one channel. The byte rate is then 16,000 and a
        // sample frame takes two bytes, which must agree with the 16 bits written last.
        put(1, 2);
        put(1, 2);
        put(kRate, 4);
        put(kRate * 2, 4);
        put(2, 2);
        put(16, 2);
        tag("data");
        put(std::uint32_t(samples * 2), 4);
        double phase = 0;
        for (std::size_t i = 0; i < samples; ++i) {
            double t = double(i) / kRate;
            // The pitch swings between 120 and 220 Hz. Adding up the phase sample by sample keeps
            // the wave continuous while the frequency changes.
            phase += 2 * M_PI * (170 + 50 * std::sin(2 * M_PI * 0.7 * t)) / kRate;
            // Negative halves are cut to zero, so the tone alternates 125 ms of sound with 125 ms
            // of silence.
            double envelope = std::max(0.0, std::sin(2 * M_PI * 4 * t));
            // The peak of 14000 fits in 16 signed bits. Going through the signed type first keeps
            // negative samples in two's complement: -2 is written as FE FF.
            put(std::uint16_t(std::int16_t(14000 * envelope * std::sin(phase))), 2);
        }
        auto encoded = NSUtil::convertWav2Amr(wav);
        return std::string(encoded->begin(), encoded->end());
    }();
    return amr;
}

void BM_Voice60sStore(benchmark::State& state)
{
    home();
    // Fetched before the loop so that the encoding done on first use is not timed.
    const std::string& amr = voiceAmr();
    auto folder = home() / "voice-store";
    chatbubble::VoiceFiles files;
    files.folder = folder.string();
    files.name = "v.amr";
    files.amrPath = (folder / "v.amr").string();
    files.wavPath = (folder / "v.wav").string();
    for (auto _ : state) {
        if (!chatbubble::storeFetchedVoice(files, amr))
            state.SkipWithError("the voice was not stored");
    }
}
BENCHMARK(BM_Voice60sStore)->Unit(benchmark::kMillisecond);

void BM_Voice60sOpencoreDecodeAndWrite(benchmark::State& state)
{
    const std::string& amr = voiceAmr();
    // Frame lengths by frame type, header byte included, since the loop advances by the whole
    // value. A zero marks a type that ends the decoding.
    static constexpr int kSizes[16] = { 13, 14, 16, 18, 20, 21, 27, 32, 6, 0, 0, 0, 0, 0, 0, 1 };
    auto path = home() / "direct.wav";
    for (auto _ : state) {
        std::vector<std::int16_t> pcm;
        pcm.reserve(60 * 8000);
        // A new decoder for each pass starts from a clean state and puts its creation and release
        // inside the timing.
        void* decoder = Decoder_Interface_init();
        // Starts after the six-byte AMR file header.
        for (std::size_t pos = 6; pos < amr.size();) {
            // The frame type sits in bits 3 to 6 of the header byte: 0x3C shifted by three is 7,
            // which gives a frame of 32 bytes.
            int size = kSizes[(std::uint8_t(amr[pos]) >> 3) & 0x0F];
            // Stops at a type without a length, which would never advance, and at a frame cut off
            // by the end of the data. The subtraction cannot wrap because the loop condition keeps
            // the position below the size.
            if (size == 0 || std::size_t(size) > amr.size() - pos)
                break;
            // One frame decodes to 160 samples, 20 ms at 8 kHz, so 60 seconds take 3,000 frames
            // and fill the 480,000 samples reserved above.
            short out[160];
            Decoder_Interface_Decode(
                decoder, reinterpret_cast<const unsigned char*>(amr.data() + pos), out, 0);
            pcm.insert(pcm.end(), out, out + 160);
            pos += std::size_t(size);
        }
        Decoder_Interface_exit(decoder);
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(pcm.data(), sizeof(std::int16_t), pcm.size(), f);
        std::fclose(f);
    }
}
BENCHMARK(BM_Voice60sOpencoreDecodeAndWrite)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
