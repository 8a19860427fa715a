// Scrolling a cached mailbox of 1,000 messages by one 90-point row per frame at scale 2 on the
// 375 x 667 screen: the list's table takes the new offset, the row that entered is refilled
// (name through the contacts memo, subject, date, marks placed right to left, the preview from
// the list's memo, queued on the main queue) and the screen is drawn. The first pass over the
// list, whose previews the engine reads from its cache and parses, is reported beside it. Beside
// it, cairo and pango drawing the same rows directly from ready strings. Goals: within 2x of the
// direct drawing, and under 8 ms a frame; the longest frame is reported.
//
// Everything is prepared before any timing: the stand-in account's cache holds the headers and
// bodies, the list has paged every message in (offline, ten at a time from the cache) and has
// been scrolled through once, a row a frame (that pass is timed for the first-pass figures).
#include "app/UI/Mail_Nav/JTMailListVC.h"
#include "app/UI/Mail_Nav/engine/JTMailCore2Manager.h"
#include "app/UI/Mail_Nav/internal/MailScreenFixture.h"
#include "app/UI/Mail_Nav/model/MailRowText.h"
#include "app/account/JTUserInfoManager.h"
#include "bench/BenchScreen.h"
#include "bench/BenchTempFolder.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Text.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kMessages = 1000;
constexpr double kRowHeight = 90;
constexpr const char* kFolder = "INBOX";

[[noreturn]] void die(const std::string& what)
{
    std::fprintf(stderr, "mail list bench: %s\n", what.c_str());
    std::abort();
}

const char* const kNames[] = { "李娜", "Alice Wang", "王芳", "Dave", "陈静", "刘洋" };
const char* const kSubjects[] = { "季度预算审批", "Re: 项目周会纪要", "客户资料更新",
    "紧急：服务器维护通知", "Fwd: 年会安排", "合同扫描件，请查收并尽快回复确认" };
const char* const kBodies[]
    = { "王总：附件是第四季度的预算表，请在周五前审批。各部门的明细在第二页。",
          "谢谢整理，下周一的评审我会准时参加。会上需要的材料我今晚发给大家。",
          "已转给销售部，请大家更新各自负责的客户档案，月底之前完成。",
          "今晚 22:00 至 24:00 进行机房维护，期间邮件服务可能中断，请提前保存工作。" };

mail::ImapMessage message(int uid)
{
    mail::ImapMessage m;
    m.uid = static_cast<std::uint32_t>(uid);
    m.sequenceNumber = m.uid;
    m.uidValidity = mailfixture::kUidValidity;
    // Every mark in turn: unread, answered, forwarded, flagged, with and without attachments.
    m.flags = (uid % 3 == 0 ? 0 : mail::MessageFlagSeen)
        | (uid % 4 == 0 ? mail::MessageFlagAnswered : 0)
        | (uid % 5 == 0 ? mail::MessageFlagForwarded : 0)
        | (uid % 6 == 0 ? mail::MessageFlagFlagged : 0);
    m.size = 3000;
    mail::Address from;
    from.displayName = kNames[uid % 6];
    from.mailbox = "sender" + std::to_string(uid % 40) + "@orbalt.test";
    m.header.from = from;
    m.header.subject = kSubjects[uid % 6];
    m.header.date = 1797184800 - static_cast<std::int64_t>(kMessages - uid) * 3600;
    mail::Part text;
    text.partID = "1";
    text.mimeType = "text/plain";
    text.charset = "utf-8";
    if (uid % 7 != 0) {
        m.mainPart = text;
        return m;
    }
    m.mainPart.kind = mail::PartKind::Multipart;
    m.mainPart.mimeType = "multipart/mixed";
    m.mainPart.children.push_back(text);
    mail::Part file;
    file.partID = "2";
    file.mimeType = "application/pdf";
    file.filename = "附件.pdf";
    file.isAttachment = true;
    m.mainPart.children.push_back(file);
    return m;
}

std::string raw(int uid)
{
    return "From: sender@orbalt.test\r\nSubject: m\r\nMIME-Version: 1.0\r\n"
           "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
        + std::string(kBodies[uid % 4]) + "\r\n";
}

struct Fixture {
    bench::TempFolder home { "orbalt-mail-list-bench" };
    std::shared_ptr<JTMailListVC> list;
    std::shared_ptr<ui::View> root;
    double firstPassLongest = 0;
    double firstPassMean = 0;

    Fixture();
};

ui::ImageContext& frameBuffer();

Fixture::Fixture()
{
    foundation::AppHome::setHome(home.path());
    if (!foundation::AppHome::ensureFolders())
        die("cannot make the app folders");
    ui::Screen::setSize({ 375, 667 });
    JTUserInfoManager::installProviders();
    if (!mailfixture::prepare(mailfixture::Server::Cache))
        die("cannot prepare the stand-in account");
    {
        auto store = mailfixture::openStore();
        if (!store)
            die("no cache store");
        std::vector<mail::ImapMessage> messages;
        for (int uid = 1; uid <= kMessages; ++uid) {
            messages.push_back(message(uid));
            store->insertBody(
                mailcache::BodyKind::Message, kFolder, static_cast<std::uint32_t>(uid), raw(uid));
        }
        store->insertMessages(kFolder, messages);
    }
    auto engine = JTMailCore2Manager::shareDefaultInstance();
    if (!engine || !engine->creatSession(mailfixture::kUserName))
        die("no engine");
    if (!foundation::RunLoop::main().runUntil(
            [&] { return engine->hasSession(mailfixture::kUserName); }, 10))
        die("the stand-in account was not opened");

    // Offline, so the list pages from the cache alone.
    foundation::Reachability::setStatusOverride(foundation::NetworkStatus::NotReachable);
    mail::ImapFolder inbox;
    inbox.path = kFolder;
    inbox.pathWithDefaultNamespace = kFolder;
    list = std::make_shared<JTMailListVC>(mailfixture::kUserName, inbox);
    root = list->view();
    root->setFrame({ 0, 64, 375, 603 });
    while (list->paging().size() < static_cast<std::size_t>(kMessages)) {
        const std::size_t before = list->paging().size();
        list->getMoreMail();
        if (list->paging().size() == before)
            die("paging stopped at " + std::to_string(before));
    }
    bench::settleQueues();
    // The first pass, a row a frame, is timed too: each entering row's preview comes from the
    // engine's cache (read and parsed) instead of the list's memo.
    auto table = list->mailTableView();
    int frames = 0;
    double total = 0;
    for (double y = kRowHeight; y <= table->maximumOffset().y; y += kRowHeight) {
        const auto start = std::chrono::steady_clock::now();
        table->setContentOffset({ 0, y });
        ui::Renderer::render(*root, frameBuffer().context());
        foundation::RunLoop::main().drain();
        const double ms
            = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                  .count();
        firstPassLongest = std::max(firstPassLongest, ms);
        total += ms;
        ++frames;
    }
    firstPassMean = frames > 0 ? total / frames : 0;
    bench::settleQueues();
    table->setContentOffset({ 0, 0 });
    bench::settleQueues();
}

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// Both paths draw into one frame buffer kept across frames, as a window's would be.
ui::ImageContext& frameBuffer()
{
    static ui::ImageContext image({ 375, 603 }, 2.0, true);
    return image;
}

void BM_ScrollMailList(benchmark::State& state)
{
    auto& f = fixture();
    auto table = f.list->mailTableView();
    double y = 0;
    double longest = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        y += kRowHeight;
        if (y > table->maximumOffset().y)
            y = 0;
        table->setContentOffset({ 0, y });
        ui::Renderer::render(*f.root, frameBuffer().context());
        benchmark::ClobberMemory();
        // The previews' answers, as the run loop takes them between frames.
        foundation::RunLoop::main().drain();
        longest = std::max(longest,
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    state.counters["rows"] = double(f.list->paging().size());
    state.counters["longest_ms"] = longest;
    state.counters["first_pass_mean_ms"] = f.firstPassMean;
    state.counters["first_pass_longest_ms"] = f.firstPassLongest;
}
BENCHMARK(BM_ScrollMailList)->Unit(benchmark::kMillisecond)->UseRealTime();

// The direct reference ----

struct RawRow {
    std::string name, subject, date, preview;
    mailrow::Marks marks;
};

std::vector<RawRow> rawRows(Fixture& f)
{
    std::vector<RawRow> out;
    for (const mail::ImapMessage& m : f.list->paging().rows()) {
        RawRow r;
        r.name = mailrow::nameLine(m, kFolder, mailfixture::kUserName, {});
        r.subject = mailrow::subjectLine(m);
        r.date = mailrow::dateText(m.header.date);
        r.preview = kBodies[m.uid % 4];
        r.marks = mailrow::marksFor(m);
        out.push_back(std::move(r));
    }
    return out;
}

void drawRowsDirectly(const std::vector<RawRow>& rows, double offset)
{
    auto& g = frameBuffer().context();
    g.fillRect({ 0, 0, 375, 603 }, ui::Color::white());
    const auto name = ui::Font::named("SourceHanSansCN-Normal", 16);
    const auto small = ui::Font::named("SourceHanSansCN-Normal", 12);
    const auto date = ui::Font::named("SourceHanSansCN-Normal", 11);
    const ui::Color dark = ui::Color::rgb(51, 51, 51), grey = ui::Color::rgb(153, 153, 153);
    ui::TextLayoutOptions oneLine;
    oneLine.numberOfLines = 1;
    oneLine.lineBreak = ui::LineBreakMode::TruncateTail;
    ui::TextLayoutOptions twoLines = oneLine;
    twoLines.numberOfLines = 2;
    auto first = std::size_t(offset / kRowHeight);
    for (std::size_t i = first; i < rows.size(); ++i) {
        const double y = kRowHeight * double(i) - offset;
        if (y >= 603)
            break;
        const RawRow& r = rows[i];
        if (r.marks.unread)
            g.fillRoundedRect({ 6.5, y + 16.5, 8, 8 }, 4, ui::Color::rgb(90, 210, 105));
        if (r.marks.answered)
            g.fillRect({ 5, y + 33, 12, 12 }, ui::Color::rgb(59, 160, 237));
        if (r.marks.forwarded)
            g.fillRect({ 5, y + 52, 12, 12 }, ui::Color::rgb(59, 160, 237));
        g.drawText(r.name, { 20, y + 6, 240, 20 }, name, dark, ui::TextAlignment::Left, oneLine);
        g.drawText(
            r.subject, { 20, y + 31, 335, 14 }, small, dark, ui::TextAlignment::Left, oneLine);
        ui::AttributedString preview(r.preview, small);
        preview.setLineSpacing(4);
        g.drawText(
            preview, { 20, y + 49, 335, 36 }, small, grey, ui::TextAlignment::Left, twoLines);
        g.drawText(r.date, { 290, y + 8, 80, 20 }, date, grey, ui::TextAlignment::Right, oneLine);
        double left = 290;
        if (r.marks.attachment) {
            g.drawText("含附件", { 245, y + 8, 40, 20 }, date, ui::Color::rgb(59, 160, 237),
                ui::TextAlignment::Right, oneLine);
            left = 245;
        }
        if (r.marks.flagged)
            g.fillPolygon({ { left - 20, y + 11 }, { left - 8, y + 15 }, { left - 20, y + 19 } },
                ui::Color::rgb(255, 153, 0));
        g.fillRect({ 20, y + 89.4, 355, 0.6 }, ui::Color::rgb(220, 220, 220));
    }
    benchmark::ClobberMemory();
}

void BM_DirectDrawingReference(benchmark::State& state)
{
    auto& f = fixture();
    auto rows = rawRows(f);
    const double maxOffset = kRowHeight * double(rows.size()) - 603;
    double y = 0;
    double longest = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        y += kRowHeight;
        if (y > maxOffset)
            y = 0;
        drawRowsDirectly(rows, y);
        longest = std::max(longest,
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    state.counters["longest_ms"] = longest;
}
BENCHMARK(BM_DirectDrawingReference)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
