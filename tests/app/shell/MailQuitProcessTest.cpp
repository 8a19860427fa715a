// The app's own process quits after a mail was opened, while its mail session waits for the
// server, and ends cleanly each time: 张伟 signs in, adds bob's mailbox and reads its mail (in
// this process, against Dovecot), which leaves a home as a real run does. The orbalt executable
// is then started on a copy of that home, 50 times, in a window on a private X server; the test
// taps as a user would: the 邮箱 tab (the mail home opens bob's account through the fault
// proxy), the inbox and the mail, which shows from the cache in the web engine. The desktop's
// SIGTERM comes while the account's session is stuck: either its connection gets no answer at
// all (the check waits in its TLS handshake), or the server stops answering once the mail is
// open. Each run must end with status 0 within 20 s. Screens the process let go only in its
// exit handlers once asked for the clock after its slot was gone and freed it twice ("corrupted
// double-linked list"); a session thread still freeing its connection there is the same kind
// of fault. In a child process of its own, the end of a run is also checked where it matters: no
// mail session thread is left when the process's exit handlers have run, none still runs when
// they begin (one slow on its way out after its work is waited for), and a thread that cannot
// end keeps them from running at all.
#include "tests/app/shell/MailDovecotRoadTestSupport.h"
#include "tests/support/Xvfb.h"
#include "testservers/proxy/FaultProxy.h"

#include "app/UI/Mail_Nav/JTMailListVC.h"
#include "app/UI/Mail_Nav/JTMessageVC.h"
#include "app/UI/Mail_Nav/engine/JTMailNotifications.h"
#include "app/shell/ShellMain.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/mail/ImapSession.h"
#include "platform/mail/internal/SessionThread.h"

#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// Last: Xlib's macros (None, True, Status) would clash with names above.
#include "tests/app/shell/AppProcessTestSupport.h"

namespace shelltest {
namespace {

namespace fs = std::filesystem;

constexpr int kQuits = 50;
constexpr const char* kSubject = "周会纪要";
constexpr const char* kMarker = "read-before-the-quit";

// Where the app's window takes the taps of a run, in points: the 邮箱 tab, the inbox's row on
// the mail home, the mail's row in the inbox.
struct Taps {
    ui::Point mailTab;
    ui::Point inbox;
    ui::Point mail;
};

bool showsAMail(pid_t pid)
{
    for (const std::string& name : childrenOf(pid))
        if (name.starts_with("WebKitWebProces"))
            return true;
    return false;
}

// How the server stands when the quit comes.
enum class Stall {
    Silent,  // the proxy drops every byte: the account's check waits in its TLS handshake
    AfterReading,  // the account opened and its mail read, then nothing more comes
};

class MailQuitProcessTest : public MailDovecotRoadTest {
protected:
    void SetUp() override
    {
        MailDovecotRoadTest::SetUp();
        if (HasFatalFailure())
            return;
        // The app's own runs reach Dovecot through it; this process's, directly.
        proxy_ = std::make_unique<faultproxy::FaultProxy>("127.0.0.1", dovecot_->imapsPort());
        ASSERT_TRUE(proxy_->start());
        // One mail in bob's inbox.
        for (std::uint32_t uid :
            dovecot_->uids("bob", "INBOX").value_or(std::vector<std::uint32_t> {}))
            ASSERT_TRUE(dovecot_->expunge("bob", "INBOX", uid));
        ASSERT_TRUE(dovecot_->saveMessage("bob", "INBOX",
            "From: Alice <alice@orbalt.test>\r\nTo: bob@orbalt.test\r\nSubject: =?UTF-8?B?"
                + foundation::Base64::encode(std::string_view(kSubject))
                + "?=\r\nDate: Thu, 31 Dec 2026 10:05:00 +0000\r\nMessage-ID: "
                  "<quit@orbalt.test>\r\nMIME-Version: 1.0\r\nContent-Type: text/html; "
                  "charset=utf-8\r\n\r\n<p>"
                + kMarker + "</p>\r\n"));
    }
    void TearDown() override
    {
        MailDovecotRoadTest::TearDown();
        proxy_.reset();
    }

    // The middle of `view` in the window.
    static ui::Point middleOf(const ui::View& view)
    {
        const ui::Rect b = view.bounds();
        return view.convertPointTo({ b.midX(), b.midY() }, nullptr);
    }

    // 张伟 signs in, adds bob's mailbox, reads its mail and lets the app go as its end would:
    // the home holds the user, his corp and bob's account with its password, its folders and
    // the mail with its body. Answers where the run taps.
    Taps leaveAHomeWithAMailbox()
    {
        Taps taps;
        launchAndLogIn(app_);
        auto tabs = shownTabBar();
        EXPECT_TRUE(tabs);
        if (!tabs)
            return taps;
        auto home = openMailTab(*tabs);
        EXPECT_TRUE(home);
        EXPECT_TRUE(home && addMailbox(*home, "bob"));
        EXPECT_TRUE(settle([&] {
            return home && nav_->viewControllers().size() == 1 && !Alert::isAlertViewShowing()
                && !home->folders().empty()
                && ui::drive::findShownByText(*home->view(), "收件箱") != nullptr;
        }));
        auto bar = tabs->tabBar();
        const ui::Rect item = bar->itemFrame(kMailTab);
        taps.mailTab = bar->convertPointTo({ item.midX(), item.midY() }, nullptr);
        if (auto inbox = home ? ui::drive::findShownByText(*home->view(), "收件箱") : nullptr) {
            taps.inbox = middleOf(*inbox);
            EXPECT_TRUE(ui::drive::tap(*inbox));
        }
        pause();
        auto list = top<JTMailListVC>();
        EXPECT_TRUE(list);
        EXPECT_TRUE(list && settle([&] {
            return ui::drive::findShownByText(*list->view(), kSubject) != nullptr;
        }));
        if (auto row = list ? ui::drive::findShownByText(*list->view(), kSubject) : nullptr) {
            taps.mail = middleOf(*row);
            EXPECT_TRUE(ui::drive::tap(*row));
        }
        pause(0.5);
        auto viewer = top<JTMessageVC>();
        EXPECT_TRUE(viewer);
        EXPECT_TRUE(viewer && settle([&] { return viewer->isBodyShown(); }));
        nav_->popViewController(false);
        pause(0.5);
        nav_->popViewController(false);
        pause(0.5);
        viewer.reset();
        list.reset();

        // The app ends; its next start shows the main screens at once, without the corp's
        // transition page (which would cover the tab bar for its countdown).
        JTProfile::shareInstance()->setTransitLogo(std::nullopt);
        window->setRootViewController(nullptr);
        app_.reset();
        nav_.reset();
        home.reset();
        tabs.reset();
        TYDrawerSliderVCTestApi::reset();
        NRIMCommon::defaultManager()->goOffLine();
        clock->runFor(5);
        NRIMCommon::releaseDefaultManager();
        NRIMRoster::releaseDefaultManager();
        NRIMPushNotification::releaseDefaultManager();
        XMPPManager::releaseDefaultManager();
        NRIMPersonal::releaseShareInstance();
        JTMailCore2Manager::releaseShareInstance();
        foundation::RunLoop::main().drain();
        EXPECT_TRUE(foundation::DispatchQueue::waitForBackgroundIdle(10));
        EXPECT_TRUE(testsupport::mailSessionThreadsEnded());
        foundation::UserDefaults::waitForBackgroundSaves();
        EXPECT_TRUE(foundation::UserDefaults::standard()->synchronize());
        // The keychain's file written: its worker ends with its queue done.
        foundation::Keychain::resetShared();
        return taps;
    }

    // Whether Dovecot lists a session of bob's, asked at most every 0.2 s (each asking runs
    // doveadm).
    bool bobLoggedIn()
    {
        const auto now = std::chrono::steady_clock::now();
        if (now - lastAsked_ < std::chrono::milliseconds(200))
            return false;
        lastAsked_ = now;
        return dovecot_->connectionCount("bob") > 0;
    }

    std::unique_ptr<faultproxy::FaultProxy> proxy_;
    std::chrono::steady_clock::time_point lastAsked_;
    // This process shows no window: its web views stand in with their placeholder.
    testsupport::ScopedEnv noDisplay_ { "DISPLAY", std::nullopt };
    testsupport::ScopedEnv noWayland_ { "WAYLAND_DISPLAY", std::nullopt };
};

TEST_F(MailQuitProcessTest, TheAppQuitsFiftyTimesWithMailSessionsMidCommand)
{
    std::string why;
    auto xvfb = testsupport::Xvfb::start(&why);
    ASSERT_TRUE(xvfb) << why;
    TestDisplay display(xvfb->display());
    ASSERT_TRUE(display.isOpen());

    const Taps taps = leaveAHomeWithAMailbox();
    ASSERT_FALSE(HasFailure());
    const fs::path root = fs::path(ORBALT_BINARY_DIR) / "test-artifacts" / "mail-quit";
    fs::remove_all(root);
    fs::create_directories(root);
    const fs::path pristine = root / "home-as-left";
    fs::copy(home_.path(), pristine, fs::copy_options::recursive);

    const std::vector<std::pair<std::string, std::string>> env = {
        { "DISPLAY", xvfb->display() },
        { "SDL_VIDEODRIVER", "x11" },
        { "WAYLAND_DISPLAY", "" },
        // No desktop bus: the keychain is the home's file, where the sign-in left bob's password.
        { "DBUS_SESSION_BUS_ADDRESS", "" },
        { "DBUS_SYSTEM_BUS_ADDRESS", "" },
        { "ORBALT_IM_CONFIG_URL", "http://127.0.0.1:" + std::to_string(imServer().httpPort()) },
        { "ORBALT_MAIL_IMAP_HOST", "127.0.0.1:" + std::to_string(proxy_->port()) },
    };
    int clean = 0;
    for (int run = 0; run < kQuits; ++run) {
        const Stall stall = run % 2 == 0 ? Stall::Silent : Stall::AfterReading;
        SCOPED_TRACE("quit " + std::to_string(run + 1)
            + (stall == Stall::Silent ? " (no answer)" : " (stalled after reading)"));
        const fs::path home = root / "home";
        fs::remove_all(home);
        fs::copy(pristine, home, fs::copy_options::recursive);
        proxy_->setMode(
            stall == Stall::Silent ? faultproxy::Mode::BlackHole : faultproxy::Mode::Pass);
        const std::size_t connectionsBefore = proxy_->acceptedCount();
        const fs::path log = root / ("run-" + std::to_string(run + 1) + ".log");
        AppProcess app({ "--home", home.string() }, env, log);
        ASSERT_TRUE(app.started());

        // Its window shown, then 邮箱 tapped until the mail home opens bob's account: the
        // first taps may come before the tab bar takes them.
        Window shown = 0;
        ASSERT_TRUE(foundation::RunLoop::main().runUntil(
            [&] { return (shown = display.shownWindowOf(app.pid())) != 0 || app.ended(); }, 60))
            << readAll(log) << "its threads:\n"
            << threadsOf(app.pid());
        ASSERT_NE(shown, 0u) << readAll(log);
        bool connected = false;
        for (int tap = 0; tap < 60 && !connected && !app.ended(); ++tap) {
            display.click(shown, taps.mailTab);
            connected = foundation::RunLoop::main().runUntil(
                [&] { return proxy_->acceptedCount() > connectionsBefore; }, 1);
        }
        ASSERT_TRUE(connected) << readAll(log);
        if (stall == Stall::AfterReading) {
            // Logged in: Dovecot lists the session.
            ASSERT_TRUE(foundation::RunLoop::main().runUntil(
                [&] { return bobLoggedIn() || app.ended(); }, 60))
                << readAll(log);
        }
        // The inbox, then its mail: shown once the web engine's process runs.
        bool reading = false;
        for (int tap = 0; tap < 20 && !reading && !app.ended(); ++tap) {
            display.click(shown, taps.inbox);
            reading
                = foundation::RunLoop::main().runUntil([&] { return showsAMail(app.pid()); }, 0.7);
            if (!reading)
                display.click(shown, taps.mail);
            reading = reading
                || foundation::RunLoop::main().runUntil([&] { return showsAMail(app.pid()); }, 1.5);
        }
        // The taps may have opened the viewer with its page process still starting: on a loaded
        // machine that takes tens of seconds.
        reading = reading
            || foundation::RunLoop::main().runUntil(
                [&] { return showsAMail(app.pid()) || app.ended(); }, 60);
        ASSERT_TRUE(reading) << readAll(log);
        ASSERT_FALSE(app.ended()) << readAll(log);
        // What the account's session sends from now on waits.
        proxy_->setMode(faultproxy::Mode::BlackHole);

        ASSERT_EQ(::kill(app.pid(), SIGTERM), 0);
        const bool ended = foundation::RunLoop::main().runUntil([&] { return app.ended(); }, 20);
        EXPECT_TRUE(ended) << "no end within 20 s of SIGTERM\n" << readAll(log);
        EXPECT_EQ(app.exitCode(), 0) << readAll(log);
        clean += ended && app.exitCode() == 0 ? 1 : 0;
        // What the run left open at the proxy goes before the next.
        proxy_->setMode(faultproxy::Mode::Pass);
        proxy_->cutAll();
    }
    EXPECT_EQ(clean, kQuits);
}

// Session threads that left their work, by their thread ids; never destroyed (read at the exit).
std::mutex& leftMutex()
{
    static auto* mutex = new std::mutex();
    return *mutex;
}
std::vector<pid_t>& leftThreads()
{
    static auto* threads = new std::vector<pid_t>();
    return *threads;
}

// Whether one of those still runs (on its way out: its thread-local destructors, the
// libraries' per-thread cleanup).
bool aLeftThreadRuns()
{
    std::lock_guard lock(leftMutex());
    for (pid_t tid : leftThreads()) {
        std::error_code ec;
        if (fs::exists("/proc/self/task/" + std::to_string(tid), ec))
            return true;
    }
    return false;
}

// The process's last exit handler, registered before any test runs: armed by a child below, it
// ends the process with 4 when a mail session thread is still there once every other exit
// handler has run, else with 0.
std::atomic<bool> gExitCheckArmed { false };
const bool gExitCheckRegistered = [] {
    std::atexit([] {
        if (gExitCheckArmed.load())
            std::_Exit(mail::liveSessionThreads() > 0 ? 4 : 0);
    });
    return true;
}();

// Held on its thread's way out, after the thread's own work: as a thread is that the machine
// does not schedule for a while once it has let go of its connection.
struct SlowLeaving {
    ~SlowLeaving()
    {
        static auto* mutex = new std::mutex();
        static auto* never = new std::condition_variable();
        std::unique_lock lock(*mutex);
        never->wait_for(lock, std::chrono::seconds(1));
    }
    bool armed = false;
};

// The end of a run while bob's account waits for the server in the middle of a command: the
// sessions end before the exit handlers run (status 0), also a thread slow to leave once its
// work is done (waited for to its end); a thread that cannot end (held here on its way out, as
// one stuck in a call nothing interrupts) keeps the exit handlers from running, the stores
// closed first (status 3).
TEST_F(MailQuitProcessTest, NoMailThreadIsLeftWhenTheExitHandlersRun)
{
    ASSERT_TRUE(gExitCheckRegistered);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    enum class Leaving { AtOnce, Slowly, Never };
    auto endARun = [this](Leaving leaving) {
        auto fail = [](int code, const char* what) {
            std::fprintf(stderr, "%s\n", what);
            std::_Exit(code);
        };
        if (!signIn())
            fail(10, "no sign-in");
        auto engine = JTMailCore2Manager::shareDefaultInstance();
        if (!engine)
            fail(11, "no mail engine");
        MailServiceSettings::current().imapHost
            = MailHostOverride { "127.0.0.1", proxy_->port(), mail::ConnectionKind::Tls };
        std::size_t opened = 0, listed = 0;
        foundation::NotificationCenter::defaultCenter().addObserver(
            this, "", [&](const foundation::Notification& n) {
                opened += n.name == mailntf::kLoadAccountSuccess ? 1 : 0;
                listed += n.name == mailntf::kLoadAllFolderSuccess ? 1 : 0;
            });
        auto bob = JTMailAccount::create(testsupport::DovecotServer::address("bob"),
            dovecot_->password("bob"), "imap.orbalt.test", std::nullopt, "smtp.orbalt.test",
            std::nullopt);
        if (!engine->loginAccount(*bob)
            || !foundation::RunLoop::main().runUntil([&] { return opened > 0; }, 30))
            fail(12, "bob's account did not open");
        engine->loadAllFolder(bob->userName);
        if (!foundation::RunLoop::main().runUntil([&] { return listed > 0; }, 30))
            fail(13, "no folders");
        // The server's next answer stops after its first byte: the account's read waits in
        // the middle of it.
        proxy_->holdAfterBytes(faultproxy::Direction::ToClient, 1);
        engine->loadFolderInfo(bob->userName, "INBOX");
        if (!foundation::RunLoop::main().runUntil([&] { return proxy_->isHolding(); }, 30))
            fail(14, "no answer held");
        engine.reset();
        foundation::NotificationCenter::defaultCenter().removeObserver(this);
        if (leaving == Leaving::Never) {
            // Never let go: the process ends around it.
            mail::internal::SessionThreadTestApi::setBeforeRelease([] {
                static auto* mutex = new std::mutex();
                static auto* never = new std::condition_variable();
                std::unique_lock lock(*mutex);
                never->wait_for(lock, std::chrono::seconds(60));
            });
        } else if (leaving == Leaving::Slowly) {
            mail::internal::SessionThreadTestApi::setBeforeRelease([] {
                {
                    std::lock_guard lock(leftMutex());
                    leftThreads().push_back(::gettid());
                }
                thread_local SlowLeaving slow;
                slow.armed = true;
            });
        }
        gExitCheckArmed = true;
        // The first exit handler (the last registered): ends the process with 5 when a session
        // thread that left its work still runs as the exit handlers begin.
        std::atexit([] {
            if (aLeftThreadRuns())
                std::_Exit(5);
        });
        endRun(3, [] {});
        std::exit(0);
    };
    EXPECT_EXIT(endARun(Leaving::AtOnce), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(endARun(Leaving::Slowly), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(endARun(Leaving::Never), testing::ExitedWithCode(3), "");
}

}  // namespace
}  // namespace shelltest
