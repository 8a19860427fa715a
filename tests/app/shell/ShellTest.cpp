#include "app/shell/ShellMain.h"

#include "app/UI/Mail_Nav/engine/JTMailClients.h"
#include "app/UI/Mail_Nav/engine/JTMailCore2Manager.h"
#include "app/UI/Mail_Nav/engine/MailServiceSettings.h"
#include "app/account/JTProfile.h"
#include "app/account/JTUserInfoManager.h"
#include "app/api/JTPlatformAPI.h"
#include "app/api/JTPlatformUrlObject.h"
#include "app/common/Alert.h"
#include "app/common/ScreenRegistry.h"
#include "app/shell/DemoViewController.h"
#include "app/shell/PlatformServices.h"
#include "app/shell/ShellOptions.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempHome.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/HttpClient.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Drive.h"
#include "platform/ui/Image.h"
#include "platform/ui/Keyboard.h"
#include "tests/platform/ui/UiTestSupport.h"

#include <gmock/gmock.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Runs the shell as `orbalt ARGS...` in this process; its stdout and stderr are captured.
struct ShellRun {
    int status = -1;
    std::string out;
    std::string err;
};

ShellRun runShell(std::vector<std::string> args)
{
    args.insert(args.begin(), "orbalt");
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    ShellRun run;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    run.status = shellMain(static_cast<int>(args.size()), argv.data());
    run.out = testing::internal::GetCapturedStdout();
    run.err = testing::internal::GetCapturedStderr();
    return run;
}

// A folder per shard: the shards run at once, and each test's set-up empties its folders.
fs::path scratch(const std::string& name)
{
    const char* shard = std::getenv("GTEST_SHARD_INDEX");
    auto dir = fs::path(ORBALT_BINARY_DIR) / "test-artifacts" / "shell-scratch"
        / (std::string("shard") + (shard ? shard : "0")) / name;
    fs::remove_all(dir);
    return dir;
}

TEST(ShellOptionsTest, ParsesTheCommandLine)
{
    std::string error;
    auto o = ShellOptions::parse(
        { "--home", "/tmp/h", "--screen", "414x736", "--headless", "--screenshot=out", "--open",
            "server-sets", "--server-set=test" },
        &error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->home, "/tmp/h");
    EXPECT_EQ(o->screen, (ui::Size { 414, 736 }));
    EXPECT_TRUE(o->headless);
    EXPECT_EQ(o->screenshotDir, "out");
    EXPECT_EQ(o->open, "server-sets");
    EXPECT_EQ(o->serverSet, "test");
    EXPECT_FALSE(o->help);
    EXPECT_TRUE(ShellOptions::parse({ "-h" }, &error)->help);

    struct Bad {
        std::vector<std::string> args;
        const char* message;
    };
    for (const auto& b : { Bad { { "--home" }, "--home needs" },
             Bad { { "--screen", "big" }, "not a size" }, Bad { { "--screen=" }, "--screen needs" },
             Bad { { "--fast" }, "unknown" }, Bad { { "--open" }, "--open needs" },
             Bad { { "--server-set", "staging" }, "test or production" } }) {
        SCOPED_TRACE(b.message);
        error.clear();
        EXPECT_FALSE(ShellOptions::parse(b.args, &error));
        EXPECT_NE(error.find(b.message), std::string::npos) << error;
    }
}

class ShellTest : public ui::testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // Signed out in this home, whatever an earlier test left in memory.
        JTProfile::releaseShareInstance();
        JTUserInfoManager::releaseShareInstance();
        // As the app installs it at start: screens that sign their fixture user in (the mail
        // engine's, for one) find him through it.
        JTUserInfoManager::installProviders();
    }

    testsupport::TempHome home_;
};

TEST_F(ShellTest, EveryRegisteredScreenRendersAtThreeSizes)
{
    ScreenRegistry registry;
    registerAllScreens(registry);
    std::vector<std::string> names;
    for (const ScreenEntry* e : registry.entries())
        names.push_back(e->name);
    // The shell's own, the server picker and the shared screens of every group.
    EXPECT_THAT(names,
        testing::IsSupersetOf({ "demo", "server-sets", "base-screen", "small-widgets",
            "image-picker", "image-cropper", "avatars", "emotion-pad", "web-page" }));

    auto dir = fs::path(ORBALT_BINARY_DIR) / "test-artifacts" / "shell";
    fs::remove_all(dir);
    // The real clock, as `orbalt --open` runs them: a screen that waits for its animations or
    // its engine to settle would otherwise wait out its limit on the test's stopped clock.
    foundation::Clock::setShared(nullptr);
    for (const ScreenEntry* screen : registry.entries()) {
        SCOPED_TRACE(screen->name);
        std::string error;
        auto files
            = writeScreenshots(*screen, dir, { { 375, 667 }, { 414, 736 }, { 320, 568 } }, &error);
        ASSERT_EQ(files.size(), 3u) << error;
        const char* sizes[] = { "-375x667.png", "-414x736.png", "-320x568.png" };
        int widths[] = { 750, 828, 640 };
        int heights[] = { 1334, 1472, 1136 };
        for (std::size_t i = 0; i < files.size(); ++i) {
            EXPECT_EQ(files[i].filename(), screen->name + sizes[i]);
            auto img = ui::Image::contentsOfFile(files[i]);
            ASSERT_TRUE(img);
            EXPECT_EQ(img->pixelWidth(), widths[i]);
            EXPECT_EQ(img->pixelHeight(), heights[i]);
        }
        // A screen that signs someone in for its picture leaves nobody signed in at home.
        EXPECT_EQ(JTUserInfoManager::shareInstance()->getUID(), "");
        foundation::UserDefaults fromDisk(foundation::UserDefaults::standardPath());
        EXPECT_TRUE(fromDisk.objectForKey(JTUserInfoManager::kUserInfoKey).isAbsent());
    }
}

// A mail screen's picture signs a fixture user in and stores his account; the engine made for
// him goes when he is signed out again. Kept for his user and corp, it served a later sign-in
// of the same pair in another home (the next test of this process) the picture's account, and
// its mail tab opened that account's password screen over the tab bar.
TEST_F(ShellTest, AMailScreensPictureLeavesNoMailEngineBehind)
{
    ScreenRegistry registry;
    registerAllScreens(registry);
    const ScreenEntry* screen = registry.find("mail-password");
    ASSERT_TRUE(screen);
    foundation::Clock::setShared(nullptr);
    std::string error;
    auto files = writeScreenshots(*screen, fs::path(ORBALT_BINARY_DIR) / "test-artifacts" / "shell",
        { { 375, 667 } }, &error);
    ASSERT_EQ(files.size(), 1u) << error;
    ASSERT_EQ(JTUserInfoManager::shareInstance()->getUID(), "");

    // The same user and corp signed in, in a home of their own.
    testsupport::TempHome other;
    auto user = std::make_shared<JTUserInfo>();
    user->userID = "10001";
    user->name = "张伟";
    JTUserInfoManager::shareInstance()->setUserInfo(user);
    JTProfile::shareInstance()->setCorpID(foundation::Value("1001"));
    auto engine = JTMailCore2Manager::shareDefaultInstance();
    ASSERT_TRUE(engine);
    EXPECT_EQ(engine->mailCacheDir().rfind(foundation::AppHome::documents().string(), 0), 0u)
        << engine->mailCacheDir() << " is not in this home";
    EXPECT_TRUE(engine->getUserNameArray().empty());
    JTMailCore2Manager::releaseShareInstance();
    JTProfile::releaseShareInstance();
    JTUserInfoManager::releaseShareInstance();
}

TEST(ScreenRegistryTest, RefusesBadTakenAndEmptyEntries)
{
    ScreenRegistry registry;
    auto open = [](ui::Window&) {};
    EXPECT_TRUE(registry.add({ "chat-list", "", open, nullptr }));
    struct Case {
        const char* name;
        bool withOpen;
    };
    for (const Case& c : { Case { "chat-list", true }, Case { "", true }, Case { "list", true },
             Case { "Chat", true }, Case { "a b", true }, Case { "-x", true },
             Case { "../x", true }, Case { "fine", false } }) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(registry.add({ c.name, "",
            c.withOpen ? std::function<void(ui::Window&)>(open) : nullptr, nullptr }));
    }
    ASSERT_EQ(registry.entries().size(), 1u);
    EXPECT_TRUE(registry.find("chat-list"));
    EXPECT_FALSE(registry.find("fine"));
}

// A screen's wait for its data ends when its data comes, or at once when the user asked to quit:
// the quit is asked on the third look, and the wait of a minute ends there.
TEST(ScreenRegistryTest, AScreensWaitEndsWhenTheQuitIsAsked)
{
    struct Case {
        const char* what;
        int doneOnLook;  // 0: never
        int quitOnLook;  // 0: never
        bool result;
        int quitLooks;  // how often the wait asked whether to quit
    };
    for (const Case& c : { Case { "the quit comes first", 0, 3, false, 3 },
             Case { "the data comes first", 2, 5, true, 1 },
             Case { "data and quit due on the same look: the data is taken", 4, 4, true, 3 } }) {
        SCOPED_TRACE(c.what);
        int doneLooks = 0;
        int quitLooks = 0;
        ScreenRegistry::setQuitAsked([&] { return ++quitLooks == c.quitOnLook; });
        const bool result
            = ScreenRegistry::waitUntil([&] { return ++doneLooks == c.doneOnLook; }, 60);
        ScreenRegistry::setQuitAsked(nullptr);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(quitLooks, c.quitLooks);
    }
    // Without a quit check, a wait is the run loop's own.
    int tasks = 0;
    foundation::RunLoop::main().post([&] { ++tasks; });
    EXPECT_TRUE(ScreenRegistry::waitUntil([&] { return tasks == 1; }, 60));
}

// The command line as a user meets it: in-process runs of the shell, the home made private.
class ShellCommandTest : public ui::testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        data_ = scratch("xdg");
        ::setenv("XDG_DATA_HOME", data_.c_str(), 1);
        ::unsetenv("ORBALT_HOME");
        ::unsetenv("ORBALT_SERVER_SET");
    }
    void TearDown() override
    {
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("ORBALT_SERVER_SET");
        foundation::AppHome::setHome({});
        UiTest::TearDown();
    }
    fs::path data_;
};

TEST_F(ShellCommandTest, HelpNamesEveryOptionAndTheEnvironment)
{
    ShellRun run = runShell({ "--help" });
    EXPECT_EQ(run.status, 0);
    for (const char* word : { "--home", "--screen WxH", "--headless", "--screenshot", "--open",
             "--server-set", "ORBALT_HOME", "ORBALT_LOG", "ORBALT_SERVER_SET",
             "ORBALT_PLATFORMTESTAPIHOST", "ORBALT_PLATFORMFILEHOST", "XDG_DATA_HOME",
             "ORBALT_WORKCIRCLEACCOUNTHOST", "ORBALT_PICTURES", "ORBALT_PHOTO_ACCESS",
             "ORBALT_CAMERA_FOLDER", "ORBALT_MAIL_IMAP_HOST", "ORBALT_MAIL_SMTP_HOST",
             "ORBALT_MAIL_CA_FILE", "ORBALT_APPROVALHOSTS", "ORBALT_WORKCIRCLETIMEZONE" }) {
        EXPECT_NE(run.out.find(word), std::string::npos) << word;
    }
}

TEST_F(ShellCommandTest, BadCommandLinesFailWithAReason)
{
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    fs::path blocker = scratch("file-in-the-way");
    fs::create_directories(blocker.parent_path());
    std::ofstream(blocker.string()) << "x";
    for (const Case& c : {
             Case { { "--fast" }, 2, "unknown option: --fast" },
             Case { { "--screen", "wide" }, 2, "not a size" },
             Case { { "--open", "nowhere" }, 2, "no screen named nowhere" },
             Case { { "--headless", "--screenshot", (blocker / "sub").string() }, 1,
                 "cannot make the screenshot folder" },
             Case { { "--headless", "--screenshot", "/proc/version/sub" }, 1,
                 "cannot make the screenshot folder" },
         }) {
        SCOPED_TRACE(c.args.front());
        ShellRun run = runShell(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
    ::setenv("ORBALT_SERVER_SET", "staging", 1);
    ShellRun run = runShell({ "--open", "list" });
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("ORBALT_SERVER_SET takes test or production"), std::string::npos);
}

TEST_F(ShellCommandTest, OpenListNamesTheScreens)
{
    ShellRun run = runShell({ "--open", "list" });
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("demo "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("server-sets "), std::string::npos) << run.out;
    // One column of names however long the longest: every summary starts where the others do,
    // two spaces after the longest name.
    std::istringstream lines(run.out);
    std::size_t longest = 0, column = std::string::npos, count = 0;
    std::vector<std::string> all;
    for (std::string line; std::getline(lines, line);)
        all.push_back(line);
    for (const auto& line : all)
        longest = std::max(longest, line.find(' '));
    for (const auto& line : all) {
        SCOPED_TRACE(line);
        std::size_t summary = line.find_first_not_of(' ', line.find(' '));
        if (column == std::string::npos)
            column = summary;
        EXPECT_EQ(summary, column);
        ++count;
    }
    EXPECT_GE(longest, 16u) << "a name of 16 or more characters is listed";
    EXPECT_EQ(column, longest + 2);
    EXPECT_GT(count, 50u);
}

TEST(ShellMailServicesTest, TestHostsComeFromTheEnvironmentOnly)
{
    {
        testsupport::ScopedEnv imap("ORBALT_MAIL_IMAP_HOST", "127.0.0.1:10143/starttls");
        testsupport::ScopedEnv smtp("ORBALT_MAIL_SMTP_HOST", "not a host");
        testsupport::ScopedEnv ca("ORBALT_MAIL_CA_FILE", "/tmp/test-ca.pem");
        installMailServices();
        const auto& s = MailServiceSettings::current();
        ASSERT_TRUE(s.imapHost);
        EXPECT_EQ(s.imapHost->host, "127.0.0.1");
        EXPECT_EQ(s.imapHost->port, 10143);
        EXPECT_EQ(s.imapHost->kind, mail::ConnectionKind::StartTls);
        EXPECT_FALSE(s.smtpHost);
        EXPECT_EQ(s.caFile, "/tmp/test-ca.pem");
        EXPECT_TRUE(JTMailClientFactory::installed().isComplete());
    }
    testsupport::ScopedEnv imap("ORBALT_MAIL_IMAP_HOST", std::nullopt);
    testsupport::ScopedEnv ca("ORBALT_MAIL_CA_FILE", std::nullopt);
    MailServiceSettings::current() = MailServiceSettings {};
    installMailServices();
    EXPECT_FALSE(MailServiceSettings::current().imapHost);
    EXPECT_TRUE(MailServiceSettings::current().caFile.empty());
}

TEST_F(ShellCommandTest, HelpSaysOpenRunsInAHomeOfItsOwn)
{
    ShellRun run = runShell({ "--help" });
    EXPECT_EQ(run.out.find("instead of the demo"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("in a home of its own"), std::string::npos) << run.out;
}

TEST_F(ShellCommandTest, HeadlessOpenWritesTheScreenAndLeavesTheDefaultHomeAlone)
{
    auto shots = scratch("open-shots");
    ShellRun run = runShell({ "--open", "server-sets", "--headless", "--screenshot", shots.string(),
        "--screen", "320x568", "--server-set", "test" });
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, (shots / "server-sets-320x568.png").string() + "\n");
    EXPECT_TRUE(fs::exists(shots / "server-sets-320x568.png"));
    // The screen ran in a home of its own: $XDG_DATA_HOME/orbalt was not even made.
    EXPECT_FALSE(fs::exists(data_ / "orbalt"));
}

TEST_F(ShellCommandTest, TheLaunchMakesItsDefaultHomePrivate)
{
    // Without --open the app's own home is used: made, and readable by its owner only.
    ::setenv("ORBALT_SERVER_SET", "test", 1);
    ShellRun run = runShell(
        { "--headless", "--screenshot", scratch("launch-home").string(), "--screen", "320x568" });
    ASSERT_EQ(run.status, 0) << run.err;
    struct stat st { };
    ASSERT_EQ(::stat((data_ / "orbalt").c_str(), &st), 0) << "the home is $XDG_DATA_HOME/orbalt";
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A run inside a longer process leaves the process's HTTP client working: only the
    // process's own end ends it (later screens of this process fetched nothing otherwise).
    std::optional<foundation::HttpResult> answer;
    foundation::HttpRequest request;
    request.url = "http://127.0.0.1:9/";
    request.timeoutSeconds = 10;
    foundation::HttpClient::shared().send(
        request, [&](foundation::HttpResult r) { answer = std::move(r); });
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return answer.has_value(); }, 15.0));
    ASSERT_TRUE(answer->error.has_value());
    EXPECT_NE(answer->error->code, static_cast<int>(foundation::URLError::Cancelled))
        << answer->error->message;
}

TEST_F(ShellCommandTest, TheLaunchTalksToTheServerSetOfTheRun)
{
    ::setenv("ORBALT_PLATFORMTESTAPIHOST", "127.0.0.1:8899", 1);
    std::string test = JTPlatformUrlObject::createWithDevelopUrl()->platformUrl;
    std::string production = JTPlatformUrlObject::createWithDistributionUrl()->platformUrl;
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* environment;  // ORBALT_SERVER_SET
        std::string url;
    };
    for (const Case& c : { Case { "Option", { "--server-set", "test" }, nullptr, test },
             Case { "Environment", {}, "test", test },
             Case { "Neither", {}, nullptr, production } }) {
        SCOPED_TRACE(c.name);
        if (c.environment)
            ::setenv("ORBALT_SERVER_SET", c.environment, 1);
        else
            ::unsetenv("ORBALT_SERVER_SET");
        std::vector<std::string> args = { "--open", "launch-signed-out", "--headless",
            "--screenshot", scratch("launch-shots").string(), "--screen", "320x568" };
        args.insert(args.end(), c.args.begin(), c.args.end());
        ShellRun run = runShell(args);
        ASSERT_EQ(run.status, 0) << run.err;
        auto set = JTPlatformAPI::getPlatformUrl();
        ASSERT_TRUE(set);
        EXPECT_EQ(set->platformUrl, c.url);
    }
    ::unsetenv("ORBALT_PLATFORMTESTAPIHOST");
}

TEST_F(ShellTest, DemoButtonShowsAToastAndTheFieldTakesDigits)
{
    auto demo = std::make_shared<DemoViewController>();
    window->setRootViewController(demo);
    ASSERT_TRUE(ui::drive::tap(*demo->field()));
    EXPECT_EQ(window->keyboard()->keyboardType(), ui::KeyboardType::NumberPad);
    window->typeText("10086");
    EXPECT_EQ(demo->field()->text(), "10086");
    ASSERT_TRUE(ui::drive::tapButton(*window, "登录"));
    EXPECT_TRUE(ui::drive::findShownByText(*window, "登录成功"));
    EXPECT_FALSE(demo->field()->isFirstResponder());
    clock->runFor(1.1);
    EXPECT_FALSE(ui::drive::findShownByText(*window, "登录成功"));
}

}  // namespace
