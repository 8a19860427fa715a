// Group settings of a 200-member group, from the detail answer to the member grid's first frame:
// the refresh's merge (owner in front, duplicates dropped), the members' people read off main,
// the grid built over them and drawn at scale 2. Beside it the raw reference: the same 200 contacts
// read with one prepared SQLite statement each, and cairo and pango drawing 200 avatar-and-name
// items at the grid's places. Goals: within 2x of the reference, under 16 ms.
#include "app/EIM_XMPP/Model/RoomInfoModel.h"
#include "app/UI/chat/JTMemberManagerView.h"
#include "app/UI/chat/model/JTChatGroupSettingModel.h"
#include "app/account/JTProfile.h"
#include "app/account/JTUserInfoManager.h"
#include "app/api/models/JTModels.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/contacts/JTContactsDatabase.h"
#include "app/conversations/JTIMSessionDataBaseNew.h"
#include "app/storage/JTCurrentUserProvider.h"
#include "bench/BenchCorp.h"
#include "bench/BenchTempFolder.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>
#include <sqlite3.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kMembers = 200;
constexpr double kWidth = 375;

// The signed-in user 10000 and a corp of 200 people in the contacts store.
std::shared_ptr<JTContactsDatabase> contacts()
{
    static bench::TempFolder folder("orbalt-group-bench");
    static std::shared_ptr<JTContactsDatabase> store = [] {
        foundation::AppHome::setHome(folder.path());
        (void)foundation::AppHome::ensureFolders();
        return bench::signInWithCorpOf(kMembers);
    }();
    return store;
}

// The detail answer as the bridge hands it: 200 members with the owner and an admin among them.
std::shared_ptr<RoomInfoModel> detailAnswer()
{
    auto room = std::make_shared<RoomInfoModel>();
    room->roomJid = "4001";
    room->roomName = "大群";
    room->roomOwner = std::make_shared<RoomMemberModel>("10000_1001", "");
    room->adminList = { std::make_shared<RoomMemberModel>("10001_1001", "") };
    for (int i = 0; i < kMembers; ++i)
        room->roomMemberList.push_back(
            std::make_shared<RoomMemberModel>(bench::memberID(i) + "_1001", ""));
    return room;
}

void BM_GroupSettingsDetailToFirstFrame(benchmark::State& state)
{
    (void)contacts();
    auto session = std::make_shared<JTSessionInfo>();
    session->sessionID = "4001";
    session->sessionType = 1;
    JTChatGroupSettingBridge bridge;
    bridge.getRoomInfo = [](const std::string&, JTIM_SDK_Manager::RoomBlock ok,
                             JTIM_SDK_Manager::ErrorBlock) { ok(detailAnswer()); };
    auto model = JTChatGroupSettingModel::create(session, bridge);
    std::shared_ptr<JTMemberManagerView> grid;
    model->setEventHandler([&](const JTChatGroupSettingEvent& e) {
        if (e.kind == JTChatGroupSettingEvent::Kind::GridChanged)
            grid = JTMemberManagerView::create(model->room(), {}, nullptr, model->people());
    });
    ui::ImageContext ctx({ kWidth, 1400 }, 2.0);
    for (auto _ : state) {
        grid.reset();
        model->refresh();
        // The members' people are read off main; the grid comes with them.
        (void)foundation::RunLoop::main().runUntil([&] { return grid != nullptr; }, 10);
        ctx.context().clear();
        ui::Renderer::render(*grid, ctx.context(), 0);
        benchmark::ClobberMemory();
    }
    state.counters["items"] = static_cast<double>(grid->contacters().size());
    state.counters["height"] = grid->frame().height();
}
BENCHMARK(BM_GroupSettingsDetailToFirstFrame)->Unit(benchmark::kMillisecond);

// The same, one opening at a time: the grid's 200 avatar requests of the opening before have
// finished on their queues before the next detail answer comes (outside the time), so each
// frame competes only with its own opening's background work, as on a phone.
void BM_GroupSettingsDetailToFirstFrameOneOpening(benchmark::State& state)
{
    (void)contacts();
    auto session = std::make_shared<JTSessionInfo>();
    session->sessionID = "4001";
    session->sessionType = 1;
    JTChatGroupSettingBridge bridge;
    bridge.getRoomInfo = [](const std::string&, JTIM_SDK_Manager::RoomBlock ok,
                             JTIM_SDK_Manager::ErrorBlock) { ok(detailAnswer()); };
    auto model = JTChatGroupSettingModel::create(session, bridge);
    std::shared_ptr<JTMemberManagerView> grid;
    model->setEventHandler([&](const JTChatGroupSettingEvent& e) {
        if (e.kind == JTChatGroupSettingEvent::Kind::GridChanged)
            grid = JTMemberManagerView::create(model->room(), {}, nullptr, model->people());
    });
    ui::ImageContext ctx({ kWidth, 1400 }, 2.0);
    for (auto _ : state) {
        state.PauseTiming();
        grid.reset();
        const bool idle = foundation::DispatchQueue::waitForBackgroundIdle(10);
        (void)foundation::RunLoop::main().drain();  // the avatars set on the old grid
        state.ResumeTiming();
        if (!idle) {
            state.SkipWithError("background work did not finish");
            break;
        }
        model->refresh();
        (void)foundation::RunLoop::main().runUntil([&] { return grid != nullptr; }, 10);
        ctx.context().clear();
        ui::Renderer::render(*grid, ctx.context(), 0);
        benchmark::ClobberMemory();
    }
    state.counters["items"] = grid ? static_cast<double>(grid->contacters().size()) : 0;
}
BENCHMARK(BM_GroupSettingsDetailToFirstFrameOneOpening)->Unit(benchmark::kMillisecond);

// The raw reference: 200 prepared look-ups, then the 200 items drawn directly.
void BM_GroupSettingsRawReference(benchmark::State& state)
{
    const std::string path = contacts()->databasePath();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        state.SkipWithError("cannot open the contacts store");
        sqlite3_close(db);
        return;
    }
    const int columns = static_cast<int>(kWidth - 30 + 20) / 60;  // 40-point items, 20 apart
    cairo_surface_t* surface
        = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(kWidth * 2), 2800);
    for (auto _ : state) {
        sqlite3_stmt* stmt = nullptr;
        std::vector<std::string> names;
        names.reserve(kMembers);
        // Opened per frame as the app opens the store per use.
        sqlite3* use = nullptr;
        sqlite3_open_v2(path.c_str(), &use, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_prepare_v2(use, "SELECT name FROM ContactTable WHERE contacterID=? AND corpID=1001",
            -1, &stmt, nullptr);
        for (int i = 0; i < kMembers; ++i) {
            const auto id = bench::memberID(i);
            sqlite3_bind_text(stmt, 1, id.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(stmt) == SQLITE_ROW)
                names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
            sqlite3_reset(stmt);
        }
        sqlite3_finalize(stmt);
        sqlite3_close(use);

        cairo_t* cr = cairo_create(surface);
        cairo_scale(cr, 2, 2);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        PangoLayout* layout = pango_cairo_create_layout(cr);
        PangoFontDescription* font = pango_font_description_from_string("Noto Sans CJK SC 10");
        pango_layout_set_font_description(layout, font);
        for (std::size_t i = 0; i < names.size(); ++i) {
            const double x = 15 + double(i % columns) * 60;
            const double y = 32 + double(i / columns) * 65;
            cairo_set_source_rgb(cr, 0.5, 0.75, 0.85);
            cairo_arc(cr, x + 20, y + 20, 20, 0, 2 * M_PI);
            cairo_fill(cr);
            // The avatar's initials and the name under it.
            cairo_set_source_rgb(cr, 1, 1, 1);
            pango_layout_set_text(layout, names[i].c_str(), 6);
            cairo_move_to(cr, x + 8, y + 12);
            pango_cairo_show_layout(cr, layout);
            cairo_set_source_rgb(cr, 0.4, 0.4, 0.4);
            pango_layout_set_text(layout, names[i].c_str(), -1);
            cairo_move_to(cr, x, y + 44);
            pango_cairo_show_layout(cr, layout);
        }
        pango_font_description_free(font);
        g_object_unref(layout);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(names.data());
    }
    cairo_surface_destroy(surface);
    sqlite3_close(db);
}
BENCHMARK(BM_GroupSettingsRawReference)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
