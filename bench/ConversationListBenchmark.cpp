// Scrolling a list of 1,000 conversations by one row per frame at scale 2 on the 375 x 667
// screen: the table of conversation rows takes the new offset, the row that entered is refilled
// (name, summary with emoticons or the mention mark, time, badge, avatar: a contact's picture
// from the avatar cache or a group's stored composite read from its file) and the screen is
// drawn. Beside it, cairo and pango drawing the same rows directly from ready strings and
// decoded pictures (the pictures the rows show: a person's 144-pixel avatar, scaled by cairo
// as it draws, and a group's 80-pixel composite), and, stricter, with every picture already
// scaled. Goals: within 2x of the direct drawing, and under 8 ms a frame.
//
// Everything is prepared once before any timing: the contacts, the stored composites with
// their avatar times equal (no row redraws a composite), the avatar cache.
#include "app/Categories/NSUtil.h"
#include "app/Categories/ui/NSUtilAvatar.h"
#include "app/UI/conversations/JTSessionListCell.h"
#include "app/UI/conversations/engine/JTConversationEngine.h"
#include "app/api/models/JTModels.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/common/JTSaveImage.h"
#include "app/contacts/JTContactsDatabase.h"
#include "app/storage/JTCurrentUserProvider.h"
#include "bench/BenchScreen.h"
#include "bench/BenchTempFolder.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/DiskCache.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Text.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kConversations = 1000;
constexpr double kRowHeight = 70;
constexpr double kTableTop = 64;
constexpr double kTableHeight = 667 - 64 - 49;  // between the navigation and tab bars
constexpr const char* kUser = "10001";
constexpr const char* kCorp = "1001";

class User : public JTCurrentUserProvider {
public:
    [[nodiscard]] std::string userID() const override { return kUser; }
    [[nodiscard]] std::string corpID() const override { return kCorp; }
};

[[noreturn]] void die(const std::string& what)
{
    std::fprintf(stderr, "conversation list bench: %s\n", what.c_str());
    std::abort();
}

const char* const kNames[] = { "张伟", "王芳", "李娜", "刘洋", "陈静", "杨磊", "赵敏", "黄强" };
const char* const kTexts[] = { "好的，收到", "明天上午十点在三楼会议室开会，记得带上周报[微笑]",
    "[图片]", "[语音]", "这份合同我已经改完了，你看一下有没有问题，没问题的话今天下午就发给客户",
    "[鸡毛信]", "哈哈[得意][得意]", "晚上一起吃饭吗？" };

struct Fixture {
    bench::TempFolder home { "orbalt-conversation-list-bench" };
    std::vector<std::shared_ptr<JTSessionInfo>> sessions;
    std::shared_ptr<JTConversationEngineDelegate> engineDelegate
        = std::make_shared<JTConversationEngineDelegate>();
    std::shared_ptr<JTConversationEngine> engine;
    std::shared_ptr<ui::View> root;
    std::shared_ptr<ui::TableView> table;
    std::shared_ptr<class Rows> rows;

    Fixture();
};

class Rows : public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    explicit Rows(Fixture& f)
        : f_(f)
    {
    }
    long numberOfRowsInSection(ui::TableView&, long) override { return long(f_.sessions.size()); }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& t, ui::IndexPath p) override
    {
        // As the list's screen fills a row: delete, read state and pin buttons.
        auto session = f_.sessions[std::size_t(p.row)];
        std::vector<std::string> titles { "删除", "标为已读", "置顶" };
        std::vector<ui::Color> colours { ui::Color::rgb(255, 61, 31), ui::Color::rgb(199, 199, 204),
            ui::Color::rgb(255, 149, 0) };
        if (auto reused = std::dynamic_pointer_cast<JTSessionListCell>(
                t.dequeueReusableCell("JTSessionListCell"))) {
            reused->reuseCellWithStyle(ui::TableViewCellStyle::Subtitle, session, std::move(titles),
                std::move(colours), kRowHeight, p, {}, f_.engine);
            return reused;
        }
        return JTSessionListCell::create(ui::TableViewCellStyle::Subtitle, "JTSessionListCell",
            session, std::move(titles), std::move(colours), kRowHeight, p, {}, f_.engine);
    }
    std::optional<double> heightForRow(ui::TableView&, ui::IndexPath) override
    {
        return kRowHeight;
    }

private:
    Fixture& f_;
};

Fixture::Fixture()
{
    foundation::AppHome::setHome(home.path());
    if (!foundation::AppHome::ensureFolders())
        die("cannot make the app folders");
    JTCurrentUserProvider::install(std::make_shared<User>());
    static auto avatars = std::make_shared<foundation::DiskCache>(home.path() / "avatars");
    NSUtil::setAvatarServices({
        .avatarUrl = [](const std::string&) { return std::string(); },
        .avatarCache = [] { return avatars; },
    });
    ui::Screen::setSize({ 375, 667 });

    auto contacts = JTContactsDatabase::create(kUser, kCorp);
    if (!contacts)
        die("no contacts store");
    JTContactsDatabase::Contacts people;
    for (int i = 0; i < kConversations; ++i) {
        auto c = std::make_shared<JTContacter>();
        c->contacterID = std::to_string(20000 + i);
        c->corpID = 1001;
        c->name = std::string(kNames[i % 8]) + std::to_string(i);
        c->avatarUpdateTime = 1000 + i;
        people.push_back(c);
    }
    if (!contacts->updateLocalContactData(people))
        die("cannot store the contacts");

    std::int64_t now = 1765500000;
    for (int i = 0; i < kConversations; ++i) {
        std::shared_ptr<JTSessionInfo> s;
        if (i % 5 == 0) {
            std::string room = "room" + std::to_string(i) + "@conference.orbalt.test";
            s = std::make_shared<JTSessionInfo>(room);
            s->sessionName = "项目组" + std::to_string(i);
            s->roomInfoModel = std::make_shared<RoomInfoModel>();
            s->roomInfoModel->roomJid = room;
            for (int m = 0; m < 5; ++m)
                s->roomInfoModel->roomMemberList.push_back(std::make_shared<RoomMemberModel>(
                    std::to_string(20000 + (i + m) % kConversations) + "_1001", ""));
            // A composite stored earlier, up to date: shown from its file.
            ui::ImageContext picture({ 40, 40 }, 2.0);
            picture.context().fillEllipse({ 0, 0, 40, 40 }, ui::Color::rgb(129, 197, 216));
            if (!JTSaveImage::saveImage(picture.makeImage(), room))
                die("cannot store a composite");
            s->sessionAvatarImageTimeStamp = s->sessionAvatarLatestUpdateTime = 2000;
        } else {
            s = std::make_shared<JTSessionInfo>();
            s->sessionType = std::int64_t(JTSessionType::Single);
            s->contacterID = std::to_string(20000 + i);
            s->sessionID = s->contacterID + "_1001";
            s->buddyID = s->sessionID;
            s->sessionName = std::string(kNames[i % 8]) + std::to_string(i);
        }
        s->sessionDetailText = kTexts[i % 8];
        s->timeStampShow = now - i * 3600;
        s->unReadCount = i % 3 == 0 ? i % 150 : 0;
        s->isTop = i % 37 == 0;
        if (i % 17 == 0)
            (void)foundation::UserDefaults::standard()->setObject(
                foundation::Value("Yes"), s->sessionID);
        sessions.push_back(std::move(s));
    }

    engine = JTConversationEngine::create(engineDelegate);
    root = std::make_shared<ui::View>(ui::Rect { 0, 0, 375, 667 });
    root->setBackgroundColor(ui::Color::white());
    table = std::make_shared<ui::TableView>(ui::Rect { 0, kTableTop, 375, kTableHeight });
    rows = std::make_shared<Rows>(*this);
    table->setDataSource(rows);
    table->setDelegate(rows);
    root->addSubview(table);
    // One pass over the whole list first, so the avatar cache holds every picture, as it does
    // after the user has seen the list once.
    for (double y = 0; y <= table->maximumOffset().y; y += kTableHeight) {
        table->setContentOffset({ 0, y });
        table->layoutIfNeeded();
        bench::settleQueues();
    }
    table->setContentOffset({ 0, 0 });
}

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// Both paths draw into one frame buffer kept across frames, as a window's would be: allocating
// and clearing 4 MB a frame would time the allocator, not the drawing.
ui::ImageContext& frameBuffer()
{
    static ui::ImageContext image({ 375, 667 }, 2.0, true);
    return image;
}

void drawFrame(ui::View& root)
{
    auto& image = frameBuffer();
    ui::Renderer::render(root, image.context());
    benchmark::ClobberMemory();
}

void BM_ScrollConversationList(benchmark::State& state)
{
    auto& f = fixture();
    double y = 0;
    for (auto _ : state) {
        y += kRowHeight;
        if (y > f.table->maximumOffset().y)
            y = 0;
        f.table->setContentOffset({ 0, y });
        drawFrame(*f.root);
        // The avatars' answers, as the run loop takes them between frames.
        foundation::RunLoop::main().drain();
    }
    state.counters["rows"] = double(f.sessions.size());
}
BENCHMARK(BM_ScrollConversationList)->Unit(benchmark::kMillisecond)->UseRealTime();

// The direct reference ----

struct RawRow {
    std::shared_ptr<ui::Image> avatar;
    std::string name, time, badge;
    ui::AttributedString summary;
    bool pinned = false;
};

std::vector<RawRow> rawRows(Fixture& f)
{
    std::vector<RawRow> out;
    for (const auto& s : f.sessions) {
        RawRow r;
        // The pictures the rows show: a group's stored composite, a person's drawn avatar.
        r.avatar = s->isGroup() ? ui::Image::contentsOfFile(*JTSaveImage::imagePath(s->sessionID))
                                : NSUtil::makeDefaultAvatarImage(s->sessionName, false);
        if (!r.avatar)
            die("no picture for a raw row");
        r.name = s->sessionName;
        r.time = NSUtil::timeStampLabel(double(s->timeStampShow));
        r.badge = s->unReadCount > 0
            ? (s->unReadCount >= 100 ? "99+" : std::to_string(s->unReadCount))
            : "";
        bool mention = !foundation::UserDefaults::standard()->objectForKey(s->sessionID).isAbsent();
        r.summary = ui::AttributedString((mention ? "[有人@我]" : "") + s->sessionDetailText);
        if (mention)
            r.summary.addColor(ui::Color::red_(), { 0, 6 });
        r.pinned = s->isTop;
        out.push_back(std::move(r));
    }
    return out;
}

// The visible rows at `offset`, drawn as the list draws them.
void drawRowsDirectly(const std::vector<RawRow>& rows, double offset)
{
    auto& g = frameBuffer().context();
    g.fillRect({ 0, 0, 375, 667 }, ui::Color::white());
    g.save();
    g.clipToRect({ 0, kTableTop, 375, kTableHeight });
    auto nameFont = ui::Font::system(18), summaryFont = ui::Font::system(12);
    auto timeFont = ui::Font::system(10), badgeFont = ui::Font::system(9);
    ui::TextLayoutOptions oneLine;
    oneLine.numberOfLines = 1;
    oneLine.lineBreak = ui::LineBreakMode::TruncateTail;
    auto first = std::size_t(offset / kRowHeight);
    for (std::size_t i = first; i < rows.size(); ++i) {
        double y = kTableTop + kRowHeight * double(i) - offset;
        if (y >= kTableTop + kTableHeight)
            break;
        const RawRow& r = rows[i];
        g.fillRect({ 0, y, 375, kRowHeight },
            r.pinned ? ui::Color::rgb(245, 245, 245) : ui::Color::white());
        g.save();
        g.clipToRoundedRect({ 15, y + 15, 40, 40 }, 20);
        g.drawImage(*r.avatar, { 15, y + 15, 40, 40 });
        g.restore();
        g.drawText(r.name, { 65, y + 17, 230, 26 }, nameFont, ui::Color::rgb(51, 51, 51),
            ui::TextAlignment::Left, oneLine);
        g.drawText(r.summary, { 65, y + 43, 230, 18 }, summaryFont, ui::Color::rgb(128, 128, 128),
            ui::TextAlignment::Left, oneLine);
        g.drawText(r.time, { 280, y + 20, 80, 15 }, timeFont, ui::Color::rgb(128, 128, 128),
            ui::TextAlignment::Right, oneLine);
        if (!r.badge.empty()) {
            g.fillRoundedRect({ 45, y + 13, r.badge.size() > 1 ? 20.0 : 14.0, 14 }, 7,
                ui::Color::rgb(255, 61, 31));
            g.drawText(r.badge, { 45, y + 13, r.badge.size() > 1 ? 20.0 : 14.0, 14 }, badgeFont,
                ui::Color::white(), ui::TextAlignment::Center, oneLine);
        }
        g.fillRect({ 15, y + kRowHeight - 0.5, 345, 0.5 }, ui::Color::rgb(220, 220, 220));
    }
    g.restore();
    benchmark::ClobberMemory();
}

void BM_DirectDrawingReference(benchmark::State& state)
{
    auto& f = fixture();
    auto rows = rawRows(f);
    double maxOffset = kRowHeight * double(rows.size()) - kTableHeight;
    double y = 0;
    for (auto _ : state) {
        y += kRowHeight;
        if (y > maxOffset)
            y = 0;
        drawRowsDirectly(rows, y);
    }
}
BENCHMARK(BM_DirectDrawingReference)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same with every picture already at the pixels it covers (80 x 80), as a list that keeps
// scaled copies would have them: the stricter reference.
void BM_DirectDrawingPrescaledReference(benchmark::State& state)
{
    auto& f = fixture();
    auto rows = rawRows(f);
    for (auto& r : rows) {
        ui::ImageContext scaled({ 40, 40 }, 2.0);
        scaled.context().drawImage(*r.avatar, { 0, 0, 40, 40 });
        r.avatar = scaled.makeImage();
    }
    double maxOffset = kRowHeight * double(rows.size()) - kTableHeight;
    double y = 0;
    for (auto _ : state) {
        y += kRowHeight;
        if (y > maxOffset)
            y = 0;
        drawRowsDirectly(rows, y);
    }
}
BENCHMARK(BM_DirectDrawingPrescaledReference)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
