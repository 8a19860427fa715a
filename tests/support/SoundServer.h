// A private sound server for tests that check what reaches the desktop's sound: PulseAudio on a
// throw-away runtime folder of its own (its socket, its cookie, its state), with one speaker at
// 48 kHz stereo as the default output (a pipe sink the test listens to) and a null source as the
// microphone; no other program's server is touched. The test points its own clients at it
// (XDG_RUNTIME_DIR, PULSE_SERVER) and asks it what it holds through pactl, as the user's mixer
// would. Stopped (and reaped) when the object dies.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class SoundServer {
public:
    // Starts the server and waits (at most 30 s of real start-up) until it answers. Null when
    // PulseAudio is not installed or did not come up; `why` then says which.
    [[nodiscard]] static std::unique_ptr<SoundServer> start(std::string& why);
    ~SoundServer();
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    // The runtime folder (for XDG_RUNTIME_DIR) and the server's address (for PULSE_SERVER).
    [[nodiscard]] const std::filesystem::path& runtimeFolder() const { return runtime_; }
    [[nodiscard]] std::string address() const;
    [[nodiscard]] pid_t pid() const { return pid_; }

    // A connected client, as the server knows it.
    struct Client {
        int index = -1;
        pid_t process = -1;  // application.process.id, -1 when it gave none
        std::string name;  // application.name
    };
    [[nodiscard]] std::vector<Client> clients() const;
    // A playback stream into a sink.
    struct Stream {
        int index = -1;
        int client = -1;
        bool muted = false;
    };
    [[nodiscard]] std::vector<Stream> streams() const;
    // As the user's mixer mutes or unmutes one stream; false when the server refused.
    bool setMuted(int stream, bool muted) const;
    // What the speaker played during the next `seconds` of real time, as interleaved 16-bit
    // stereo at 48 kHz (with a little of what it played just before: it plays ahead).
    // Waits those seconds.
    [[nodiscard]] std::vector<std::int16_t> record(double seconds) const;
    // The loudest sample of `samples`, 0…32767.
    [[nodiscard]] static int peak(const std::vector<std::int16_t>& samples);

private:
    SoundServer() = default;
    // pactl with `arguments`, against this server; its output, or nothing when it failed.
    [[nodiscard]] std::optional<std::string> pactl(const std::vector<std::string>& arguments) const;

    // Reads the speaker as it plays, so the server never waits on a full pipe, and keeps the
    // last few seconds.
    void listen();

    pid_t pid_ = -1;
    int speaker_ = -1;  // the speaker's FIFO
    int stop_[2] = { -1, -1 };
    std::thread listener_;
    mutable std::mutex heardMutex_;
    std::string heard_;  // under heardMutex_
    std::size_t heardBefore_ = 0;  // bytes dropped from the front of heard_
    std::filesystem::path folder_;  // holds the runtime folder, the home and the script
    std::filesystem::path runtime_;
};

}  // namespace testsupport
