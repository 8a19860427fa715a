// A cloud folder of 1,000 files from the stand-in platform server on loopback. Shown: the
// folder list opened, its request through the service layer (HTTP, JSON, records), the table
// reloaded and the screen drawn at scale 2. Beside it the raw reference in the same run: libcurl
// fetching the same answer, simdjson reading the fields a row shows, and cairo and pango drawing
// the visible rows from them. Scrolled: the open list moved by one row per frame and drawn at
// scale 2. Goals: shown within 2x of the reference; under 8 ms a frame.
#include "app/UI/workapps/JTCloudFileDataViewController.h"
#include "app/UI/workapps/JTCloudFileRow.h"
#include "app/api/JTCredentialStore.h"
#include "bench/BenchHome.h"
#include "bench/BenchScreen.h"
#include "bench/BenchStandIn.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <simdjson.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

// Two cases drive the app's own list controller, one timing its opening and one its scrolling; a
// third rebuilds the first screen by hand from the same JSON. They share one frame buffer and a
// fixture built on first use, which starts the server, signs in, fixes the answer and opens the
// window. The controller cases wait by turning the main run loop until loading ends, while the
// hand-made one blocks in libcurl. A failed setup or folder load ends the process; a failed raw
// fetch just marks its own case as an error.
constexpr int kFiles = 1000;
constexpr double kRowHeight = 62;
constexpr double kTableTop = 64;
constexpr double kTableHeight = 667 - 64;

[[noreturn]] void folderDie(const std::string& what)
{
    std::fprintf(stderr, "cloud folder bench: %s\n", what.c_str());
    std::abort();
}

// The limit of 60 keeps a load that never finishes from hanging the run: openFolder takes a false
// result as failure and aborts.
bool folderPump(const std::function<bool()>& done)
{
    return foundation::RunLoop::main().runUntil(done, 60);
}

// 1,000 files of every row kind, as the server lists a folder.
std::string folderAnswer()
{
    static const char* kTypes[] = { "docx", "pdf", "xlsx", "png", "zip", "mp4", "txt", "apk" };
    std::string out = "[";
    // The values follow from the index, so each run gets the same list. File 95 has id 50095, type
    // 95 % 8 = 7 (apk), size 10 + 95 % 90 = 15, shown as 15.5KB, and a time 95 minutes before file
    // 0.
    for (int i = 0; i < kFiles; ++i) {
        const std::string id = std::to_string(50000 + i);
        out += (i ? "," : "") + std::string("{\"id\":\"") + id + "\",\"name\":\"第" + id
            + "号季度预算报告." + kTypes[i % 8] + "\",\"creator_id\":\"10002\",\"size_string\":\""
            + std::to_string(10 + i % 90) + ".5KB\",\"version\":\"1\",\"create_time\":"
            + std::to_string(1767225659999LL - 60000LL * i)
            + ",\"is_dir\":false,\"thumb_exist\":false,\"bytes\":10752,"
              "\"creator_name\":\"李娜\",\"path\":\"/报告/"
            + id + "\"}";
    }
    return out + "]";
}

struct FolderFixture {
    std::unique_ptr<platformserver::PlatformServer> server;
    std::string listUrl;
    std::shared_ptr<ui::Window> window;
};

FolderFixture& folderFixture()
{
    // A function-local static, so the lambda runs once, at the first case that asks, and later
    // cases reuse the same server, sign-in and window.
    static FolderFixture f = [] {
        FolderFixture out;
        (void)bench::useScratchHome("orbalt-cloud-folder-bench");
        std::string error;
        out.server = bench::startStandIn(error);
        if (!out.server)
            folderDie(error);
        bench::signInToStandIn(out.server->baseUrl(), "1001");
        foundation::Reachability::setStatusOverride(foundation::NetworkStatus::ReachableViaWiFi);
        // Every list request of the run gets the 1,000 files.
        out.server->answerNextRequests("GET", "corps/1001/files", 200, folderAnswer(), 1 << 30);
        // Joined without a slash, so the base URL has to end in one. The raw case fetches this
        // address directly.
        out.listUrl = out.server->baseUrl() + "rizi_za/v1/corps/1001/files";
        ui::Application::reset();
        out.window = bench::openWindow();
        return out;
    }();
    return f;
}

// One frame buffer kept across frames, as a window's would be.
ui::ImageContext& folderFrame()
{
    // 375 by 667 points at scale 2 make 750 by 1334 pixels. The first call pays for the
    // allocation; later frames draw over the same pixels.
    static ui::ImageContext image({ 375, 667 }, 2.0, true);
    return image;
}

// Returns a list that is loaded and laid out, ready to render. The first layout comes before the
// wait and the second after it, so that the rows that arrived are in place before drawing. The end
// of loading alone doesn't prove success, hence the check for exactly kFiles entries.
std::shared_ptr<JTCloudFileDataViewController> openFolder(FolderFixture& f)
{
    auto list = std::make_shared<JTCloudFileDataViewController>();
    f.window->setRootViewController(ui::NavigationController::create(list));
    f.window->layoutIfNeeded();
    if (!folderPump([&] { return !list->isLoading(); }) || list->files().size() != kFiles)
        folderDie("the folder did not load");
    f.window->layoutIfNeeded();
    return list;
}

void BM_CloudFolderShown(benchmark::State& state)
{
    auto& f = folderFixture();
    for (auto _ : state) {
        auto list = openFolder(f);
        ui::Renderer::render(*f.window, folderFrame().context());
        benchmark::ClobberMemory();
    }
    // The window outlives the case in the static fixture, so the last controller is detached here
    // instead of staying on screen for the next case.
    f.window->setRootViewController(nullptr);
    state.counters["rows"] = kFiles;
}
// Wall time is measured because much of the work is waiting for the server, which this thread's
// CPU time would leave out.
BENCHMARK(BM_CloudFolderShown)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CloudFolderScroll(benchmark::State& state)
{
    auto& f = folderFixture();
    // Opened before the loop, so loading stays out of the frame time.
    auto list = openFolder(f);
    auto table = list->tableView();
    double y = 0;
    for (auto _ : state) {
        // The first timed frame is at offset 62, the next at 124. Past the maximum offset the list
        // returns to 0, so that one frame jumps further than a row.
        y += kRowHeight;
        if (y > table->maximumOffset().y)
            y = 0;
        table->setContentOffset({ 0, y });
        ui::Renderer::render(*f.window, folderFrame().context());
        benchmark::ClobberMemory();
    }
    f.window->setRootViewController(nullptr);
}
BENCHMARK(BM_CloudFolderScroll)->Unit(benchmark::kMillisecond)->UseRealTime();

// The raw reference ----

std::size_t folderCollect(char* data, std::size_t size, std::size_t n, void* out)
{
    // libcurl may deliver one answer in several pieces, so each is appended. Returning a count
    // other than size * n would make it abort the transfer.
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
}

struct RawFile {
    std::string name, size, time, icon;
};

// The rows that fit the screen, drawn as the list draws them: icon, name, size line, time.
void drawRawRows(
    const std::vector<RawFile>& rows, const std::vector<std::shared_ptr<ui::Image>>& icons)
{
    auto& g = folderFrame().context();
    g.fillRect({ 0, 0, 375, 667 }, ui::Color::rgb(235, 235, 235));
    auto nameFont = ui::Font::system(14), smallFont = ui::Font::system(10);
    ui::TextLayoutOptions oneLine;
    oneLine.numberOfLines = 1;
    oneLine.lineBreak = ui::LineBreakMode::TruncateTail;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The first row starts at 74 and row 9 at 632, partly below the screen; row 10 would start
        // at 694, past 667, so ten rows are drawn although all 1,000 were parsed.
        const double y = kTableTop + 10 + kRowHeight * double(i);
        if (y >= kTableTop + kTableHeight)
            break;
        const RawFile& r = rows[i];
        g.fillRect({ 0, y, 375, kRowHeight }, ui::Color::white());
        // Icons go by position, not file type: with five icons, row 5 takes the first again. The
        // list must not be empty, as its size is the divisor.
        g.drawImage(*icons[i % icons.size()], { 15, y + 15, 32, 32 });
        g.drawText(r.name, { 57, y + 17, 318, 16 }, nameFont, ui::Color::rgb(51, 51, 51),
            ui::TextAlignment::Left, oneLine);
        g.drawText(r.size, { 57, y + 38, 150, 12 }, smallFont, ui::Color::rgb(51, 51, 51),
            ui::TextAlignment::Left, oneLine);
        g.drawText(r.time, { 255, y + 40, 100, 12 }, smallFont, ui::Color::rgb(102, 102, 102),
            ui::TextAlignment::Left, oneLine);
        // Half a point is one pixel at scale 2.
        g.fillRect({ 0, y + kRowHeight - 0.5, 375, 0.5 }, ui::Color::rgb(220, 220, 220));
    }
    benchmark::ClobberMemory();
}

void BM_RawCloudFolderReference(benchmark::State& state)
{
    // Comes first because it signs in, and the header below reads the stored token.
    auto& f = folderFixture();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    // The request the service sends: its token and the API's media type.
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(
        curl_slist_append(nullptr,
            ("Authorization: Bearer " + JTCredentialStore::accessToken().value_or("")).c_str()),
        curl_slist_free_all);
    // release() empties the pointer before reset() takes the returned head. Without it, reset()
    // would free the very list it had just been given.
    for (const char* line :
        { "Accept: application/vnd.direruz-cn.v1+json", "User-Agent: direruz/ios/1.0.0.1" })
        headers.reset(curl_slist_append(headers.release(), line));
    simdjson::ondemand::parser json;
    std::vector<std::shared_ptr<ui::Image>> icons;
    for (const char* name : { "word_icon", "pdf_icon", "excel_icon", "jpg", "file_zip" })
        icons.push_back(ui::Image::named(name));
    std::size_t files = 0;
    for (auto _ : state) {
        std::string answer;
        // The handle is reused, so its connection can stay open between iterations. The write
        // target must be set again each time because the answer string is new.
        curl_easy_setopt(curl.get(), CURLOPT_URL, f.listUrl.c_str());
        curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
        curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, folderCollect);
        curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &answer);
        if (curl_easy_perform(curl.get()) != CURLE_OK) {
            state.SkipWithError("GET failed");
            break;
        }
        std::vector<RawFile> rows;
        rows.reserve(kFiles);
        // simdjson reads past the end of its input, so it needs this padded copy. The copy and the
        // parser must both outlive the document walked below.
        simdjson::padded_string padded(answer);
        auto doc = json.iterate(padded);
        // Fields are read in the order the answer holds them, which lets the on-demand parser keep
        // moving forward. get() returns zero on success, so a field that is missing or of the
        // wrong type leaves its text empty.
        for (auto entry : doc.get_array()) {
            RawFile r;
            std::string_view text;
            if (!entry["name"].get_string().get(text))
                r.name = cloudrow::nameText(std::string(text));
            if (!entry["size_string"].get_string().get(text))
                r.size = std::string(text) + " 来自";
            std::int64_t ms = 0;
            if (!entry["create_time"].get_int64().get(ms)) {
                const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
                std::tm local {};
                // This buffer hides the outer text only inside the block. The format gives 16
                // characters for a four-digit year, well within 32.
                char text[32];
                if (localtime_r(&seconds, &local)
                    && std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local) > 0)
                    r.time = text;
            }
            // Completes the size line begun above, for example "10.5KB 来自" plus "李娜".
            if (!entry["creator_name"].get_string().get(text))
                r.size += text;
            rows.push_back(std::move(r));
        }
        files = rows.size();
        // SkipWithError doesn't leave the loop by itself, so the break is needed to keep a short
        // list from being drawn and timed.
        if (files != kFiles) {
            state.SkipWithError("short list");
            break;
        }
        drawRawRows(rows, icons);
    }
    state.counters["rows"] = double(files);
}
BENCHMARK(BM_RawCloudFolderReference)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
