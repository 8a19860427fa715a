// What `orbalt` does with its options: prepares the home, picks the server set, then opens a
// registered screen (the app's launch by default) in an SDL window, or writes it as PNG files at
// the three screen sizes. Returns the process exit code: 0, 1 when something could not be done, 2
// for a bad command line.
#pragma once

#include "app/shell/ShellOptions.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ScreenRegistry;
struct ScreenEntry;
namespace host {
class SdlHost;
}
namespace ui {
class Window;
}

// Adds every screen `--open` knows: the shell's demo, then each UI folder's.
void registerAllScreens(ScreenRegistry& registry);

// Writes <name>-<W>x<H>.png of `screen` for each size into `dir` (made when missing). Stops at
// the first file that cannot be written, with `error` set; returns the files written.
[[nodiscard]] std::vector<std::filesystem::path> writeScreenshots(const ScreenEntry& screen,
    const std::filesystem::path& dir, const std::vector<ui::Size>& sizes, std::string* error);

// Signs the fixture user (张伟, 10001, in corp 1001 with every feature flag) in locally when
// nobody is signed in, for screens that need a signed-in user; true when it did.
bool signInFixtureUser();
// Signs out the user signInFixtureUser() signed in; nothing otherwise.
void signOutFixtureUser();

// Runs the window of `host` until the user closes it or a quit signal comes, then tells the app
// it will terminate (its screens leave and keep what they keep on leaving) and ends the media
// player's helper processes. False when no window could be opened; the app is not told then.
bool runWindowUntilQuit(host::SdlHost& host);

// The end of a run, after the window's loop and before the process's exit handlers: the mail
// engine lets go of its sessions (their reads at once; the writes it accepted have
// kMailWritesGraceSeconds to be answered), then every mail session's thread is stopped and
// waited for, at most kMailThreadsEndSeconds, so that none frees its connection while the
// exit handlers run. False when one still runs then (stuck in a call that cannot be cut
// short): the process must end without running them.
inline constexpr double kMailWritesGraceSeconds = 2;
inline constexpr double kMailThreadsEndSeconds = 3;
[[nodiscard]] bool endMailSessions();
// The end of a run with `status`: endMailSessions(), and when a mail thread did not end,
// `closeStores` and the end of the process here, without its exit handlers; otherwise it
// returns and the process may end as usual.
void endRun(int status, const std::function<void()>& closeStores);
// The end of the work in the background, before the stores close: the HTTP client ends for
// good (what is unanswered, and every later send, is told it was cancelled), then the main
// loop runs until the pool's work is done, at most kThreadsEndSeconds. For the end of the
// process only.
void endBackgroundWork();

// The end of the app's window and screens, then of the services they use, on the main thread
// before main returns: the launched app and every screen `window` shows are let go first (a
// screen's destructor still finds every service), then the IM session (its close goes out, or
// is cut after kImCloseSeconds), then the voice player the chat screens share.
inline constexpr double kImCloseSeconds = 1;
void endScreensAndServices(const std::shared_ptr<ui::Window>& window);
// The end of the process's own threads once the stores are closed: the web engine's pump, the
// clock's timer thread, the queues' pool, the interface watch and HTTP's I/O thread, each
// within kThreadsEndSeconds. Logs as the run's last line the threads of ours still alive and
// answers their names (empty when none is left).
inline constexpr double kThreadsEndSeconds = 1;
[[nodiscard]] std::vector<std::string> endOwnThreads();

// `endThreads`: the process ends when it returns (main), so the run ends with the threads of
// ours (endOwnThreads) and their account as its last line; a test that runs it in its own
// process keeps them.
int shellMain(int argc, char** argv, bool endThreads = false);
