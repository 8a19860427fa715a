// The pasteboard: the app's own content without a display, and the desktop's clipboard shared
// with another program while a window is open on one (a private Xvfb and a peer program on it).
#include "platform/device/Pasteboard.h"

#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextClipboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tests/support/Xvfb.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace device {
namespace {

TEST(PasteboardTest, WithoutADisplayTheContentIsTheAppsOwn)
{
    Pasteboard board;
    EXPECT_EQ(board.string(), std::nullopt);
    board.setString("复制的文字");
    EXPECT_EQ(board.string(), "复制的文字");
    EXPECT_EQ(board.changeCount(), 1);
    board.setImage(ui::Image::placeholder({ 2, 2 }, "copied"));
    EXPECT_EQ(board.string(), std::nullopt) << "one item at a time";
    EXPECT_TRUE(board.hasImages());
    EXPECT_EQ(board.changeCount(), 2);
}

// The peer program, started with its standard output (and for `write` its input) on pipes.
struct Peer {
    pid_t pid = -1;
    int out = -1;  // its standard output
    int in = -1;  // its standard input

    static std::optional<Peer> start(const std::vector<std::string>& args)
    {
        int outPipe[2];
        int inPipe[2];
        if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(inPipe, O_CLOEXEC) != 0)
            return std::nullopt;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, inPipe[0], STDIN_FILENO);
        std::vector<char*> argv { const_cast<char*>(CLIPBOARD_PEER) };
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        Peer peer;
        int rc = posix_spawn(&peer.pid, CLIPBOARD_PEER, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(outPipe[1]);
        close(inPipe[0]);
        peer.out = outPipe[0];
        peer.in = inPipe[1];
        if (rc != 0) {
            close(peer.out);
            close(peer.in);
            return std::nullopt;
        }
        return peer;
    }

    // Reads one line, answering the display's requests meanwhile: the app owns the clipboard
    // while the peer asks for it. Waits on a real process, so in real time, at most 10 s.
    std::string readLine()
    {
        std::string line;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            SDL_PumpEvents();
            pollfd p { out, POLLIN, 0 };
            if (poll(&p, 1, 5) <= 0)
                continue;
            char c;
            if (read(out, &c, 1) != 1 || c == '\n')
                return line;
            line += c;
        }
        return line + "<timed out>";
    }

    int finish()
    {
        close(in);
        int status = -1;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                break;
            }
            SDL_PumpEvents();
            usleep(5000);
        }
        close(out);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

class PasteboardDesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        xvfb_ = testsupport::Xvfb::start(&why);
        if (!xvfb_ && why == "Xvfb is not installed")
            GTEST_SKIP() << why;
        ASSERT_TRUE(xvfb_) << why;
        saveEnv("DISPLAY", xvfb_->display().c_str());
        saveEnv("WAYLAND_DISPLAY", nullptr);
        saveEnv("SDL_VIDEODRIVER", "x11");
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window_ = SDL_CreateWindow("app", 0, 0, 10, 10, SDL_WINDOW_HIDDEN);
        ASSERT_TRUE(window_) << SDL_GetError();
    }
    void TearDown() override
    {
        if (window_)
            SDL_DestroyWindow(window_);
        SDL_Quit();
        xvfb_.reset();
        for (const auto& [name, value] : saved_)
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
    }
    void saveEnv(const char* name, const char* value)
    {
        const char* old = std::getenv(name);
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    static std::string peerReads(const std::string& what = "read")
    {
        auto peer = Peer::start({ what });
        if (!peer)
            return "<no peer>";
        std::string text = peer->readLine();
        EXPECT_EQ(peer->finish(), 0);
        return text;
    }

    std::optional<testsupport::Xvfb> xvfb_;
    SDL_Window* window_ = nullptr;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(PasteboardDesktopTest, TextCopiedInTheAppPastesInAnotherProgramAndBack)
{
    Pasteboard board;
    board.setString("复制 $(id) & \"quoted\"");
    EXPECT_EQ(peerReads(), "复制 $(id) & \"quoted\"");
    EXPECT_EQ(board.changeCount(), 1);

    // The other program copies: the app pastes its text, and counts one change.
    auto writer = Peer::start({ "write", "来自别的程序" });
    ASSERT_TRUE(writer);
    ASSERT_EQ(writer->readLine(), "ready");
    EXPECT_EQ(board.string(), "来自别的程序");
    EXPECT_EQ(board.changeCount(), 2);
    EXPECT_EQ(board.string(), "来自别的程序");
    EXPECT_EQ(board.changeCount(), 2) << "reading again is no change";

    // A picture stays in the app and takes the text off the desktop's clipboard.
    board.setImage(ui::Image::placeholder({ 2, 2 }, "copied"));
    EXPECT_EQ(writer->finish(), 0);
    EXPECT_EQ(peerReads(), "<none>");
    EXPECT_TRUE(board.hasImages());
    EXPECT_FALSE(board.hasStrings());
    EXPECT_EQ(board.changeCount(), 3);
}

// The text inputs' copy and paste keys reach other programs through the general pasteboard.
TEST_F(PasteboardDesktopTest, TextInputsCopyToAndPasteFromOtherPrograms)
{
    Pasteboard::resetGeneral();
    Pasteboard::serveTextInputs();
    auto window = std::make_shared<ui::Window>(ui::Rect { 0, 0, 375, 667 });
    auto field = std::make_shared<ui::TextField>(ui::Rect { 10, 100, 300, 30 });
    window->addSubview(field);
    field->setText("从应用复制");
    ASSERT_TRUE(field->becomeFirstResponder());
    window->pressKey(ui::KeyCommand::SelectAll);
    window->pressKey(ui::KeyCommand::Copy);
    EXPECT_EQ(peerReads(), "从应用复制");
    EXPECT_EQ(Pasteboard::general()->string(), "从应用复制");

    auto writer = Peer::start({ "write", "粘贴进来" });
    ASSERT_TRUE(writer);
    ASSERT_EQ(writer->readLine(), "ready");
    window->pressKey(ui::KeyCommand::MoveToLineEnd);
    window->pressKey(ui::KeyCommand::Paste);
    EXPECT_EQ(writer->finish(), 0);
    EXPECT_EQ(field->text(), "从应用复制粘贴进来");
    EXPECT_EQ(field->selectedRange(), (foundation::TextRange { 9, 0 }));

    field->resignFirstResponder();
    ui::TextClipboard::setShared(nullptr);
    Pasteboard::resetGeneral();
}

// What the user selects in a field is what a middle click pastes in another program, and the
// other program's selection pastes where the middle click lands in the app; a password's never
// leaves.
TEST_F(PasteboardDesktopTest, SelectingSetsThePrimarySelectionAndAMiddleClickPastesIt)
{
    Pasteboard::resetGeneral();
    Pasteboard::serveTextInputs();
    ui::TextMeasurer::setShared(std::make_shared<ui::FixedAdvanceMeasurer>(1.0, 1.2));
    auto window = std::make_shared<ui::Window>(ui::Rect { 0, 0, 375, 667 });
    auto field = std::make_shared<ui::TextField>(ui::Rect { 10, 100, 300, 30 });
    field->font = ui::Font::system(10);
    window->addSubview(field);
    field->setText("选中的 text");
    ASSERT_TRUE(field->becomeFirstResponder());
    for (int i = 0; i < 4; ++i)
        window->pressKey(ui::KeyCommand::MoveLeft, true);
    EXPECT_EQ(peerReads("read-primary"), "text");
    EXPECT_EQ(peerReads("read"), "<none>") << "selecting copies nothing";
    EXPECT_EQ(Pasteboard::general()->changeCount(), 0);

    auto password = std::make_shared<ui::TextField>(ui::Rect { 10, 200, 300, 30 });
    password->secureTextEntry = true;
    password->setText("secret");
    window->addSubview(password);
    ASSERT_TRUE(password->becomeFirstResponder());
    window->pressKey(ui::KeyCommand::SelectAll);
    EXPECT_EQ(peerReads("read-primary"), "text");

    auto writer = Peer::start({ "write-primary", "别处选中" });
    ASSERT_TRUE(writer);
    ASSERT_EQ(writer->readLine(), "ready");
    // Between "选中" and "的": the text starts at x 10, ten points a character.
    EXPECT_TRUE(window->pastePrimarySelection({ 31, 115 }));
    EXPECT_EQ(writer->finish(), 0);
    EXPECT_EQ(field->text(), "选中别处选中的 text");
    EXPECT_TRUE(field->isFirstResponder());

    field->resignFirstResponder();
    ui::TextMeasurer::setShared(nullptr);
    ui::TextClipboard::setShared(nullptr);
    Pasteboard::resetGeneral();
}

}  // namespace
}  // namespace device
