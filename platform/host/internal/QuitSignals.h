// Turns the signals a desktop sends to end a program (SIGTERM at log-out, with SIGHUP right
// after it from the session's scope; SIGINT from a terminal) into a call on a helper thread,
// so that the window's loop can end the way a closed window ends it and the app keeps what it
// must. The handler only writes the signal's number into a pipe; the helper thread reads it.
// One set of handlers per process at a time; the old handlers come back on destruction.
#pragma once

#include <functional>
#include <memory>
#include <thread>

namespace host::internal {

class QuitSignals {
public:
    // Runs on the helper thread, once per signal caught, with its number.
    using Handler = std::function<void(int signal)>;

    // Catches SIGINT, SIGTERM and SIGHUP until destroyed; one the process ignores (as nohup
    // makes SIGHUP) stays ignored. Null (logged) when another QuitSignals is active or the pipe
    // or the thread cannot be made; the signals then keep whatever handlers they had.
    [[nodiscard]] static std::unique_ptr<QuitSignals> start(Handler handler);
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

private:
    QuitSignals(int readFd, int writeFd, Handler handler);
    void loop();

    int readFd_;
    int writeFd_;
    Handler handler_;
    std::thread thread_;
};

}  // namespace host::internal
