// The helper process that decodes one file for the player, and the app's thread that reads it.
// spawn() starts orbalt-media-helper (HelperSpawn.h: a session and namespaces of its own) with
// one end of a socket pair, a pipe for its output and no other descriptor of the app's; it
// loads its plug-ins and waits. open() hands it the file's descriptor (it opens no path itself)
// and starts the reader thread, which decodes what comes back (PlayerWire), copies each frame
// out of the shared buffer (SharedFrames), plays the sound on the app's output (SoundPlayback)
// and tells the helper what was heard, hands events to the handler in the order they came (an
// End once the sound before it was heard), and logs what the helper writes to its output (a
// library's warnings, a sanitizer's report). It also watches the helper: one that ends, sends what
// the wire refuses or a buffer the app cannot trust, or whose resident memory passes its bound, is
// killed and reaped, and the handler's last event is Gone with the reason. The handler runs on the
// reader thread; the other methods and the destructor on one thread (the player's main thread). The
// destructor kills the helper and joins the reader: no event is handled after it returns. endAll()
// ends every helper still running, when the app quits.
// spawn() also puts the helper in a scope of the session's user manager that bounds its memory
// (HelperScope.h), off the calling thread; open() hands the file over once the helper is in it,
// or the scope is known unavailable or failed (kScopeWaitSeconds at most).
#pragma once

#include "platform/media/internal/PlayerWire.h"
#include "platform/media/internal/SharedFrames.h"
#include "platform/media/internal/SoundPlayback.h"
#include "platform/ui/Image.h"

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace media::internal {

class HelperScope;

struct PlayerEvent {
    // SoundStarted: the first sound went to the app's output (once).
    enum class Kind { Wire, Gone, SoundStarted };
    Kind kind = Kind::Wire;
    wire::Event event;  // Wire
    std::shared_ptr<ui::Image> frame;  // Wire, a Frame event: the copied frame
    std::string reason;  // Gone
};

class PlayerProcess {
public:
    // The bound on the helper's memory. In its scope the kernel holds it to this (MemoryMax),
    // charging every page it allocates however held, and ends it there. The app's watch is the
    // second line, checked four times a second (chargedBytes): the helper's resident memory with
    // the frame memory the app maps for it, and, where no scope bounds it, the shared-memory
    // files it holds or maps (SharedMemoryTally.h). A 2160p H.264 video keeps about 1.9 GB
    // resident while libav decodes it on eight cores; a file that grows past this is killed
    // within a quarter of a second. (The helper also bounds its own address space where it can,
    // platform/media/helper/Confinement.h.) A stand-in has no memory of its own: its frames alone
    // count.
    static constexpr long long kMaxResidentBytes = 2048LL * 1024 * 1024;
    static constexpr int kWatchMilliseconds = 250;
    // How long open() waits for the helper's scope (the manager answers in milliseconds; a spare
    // helper is in its scope long before).
    static constexpr double kScopeWaitSeconds = 2;
    // How the helper's allocator is set (GLIBC_TUNABLES, after any the app was given): a fresh
    // process meets each page of a video's frames and decoder buffers with a fault (some 5,000
    // for a 720p video's first frame, each 20 to 30 µs in a virtual machine), where a process
    // that decoded before reuses its heap. Frames up to 32 MB (a 2160p one in BGRA) come from
    // the heap rather than a mapping of their own, the heap is not handed back while the
    // helper lives, and it lies on transparent huge pages where the system allows them.
    static constexpr const char* kMallocTunables = "glibc.malloc.hugetlb=1:"
                                                   "glibc.malloc.mmap_threshold=33554432:"
                                                   "glibc.malloc.trim_threshold=268435456";

    struct Options {
        std::filesystem::path helper;  // the executable
        int maxSide = 8192;
        long long maxResidentBytes = kMaxResidentBytes;
    };
    using Handler = std::function<void(PlayerEvent)>;

    // Starts a helper, which makes ready and waits for open(); null with `problem` set when it
    // cannot start.
    [[nodiscard]] static std::unique_ptr<PlayerProcess> spawn(
        const Options& options, std::string& problem);
    // Reads a peer on `socket` (taken) that is no process of ours: a stand-in helper of the
    // tests and the fuzzing, opened already, whose sound plays as `sound` says. Nothing is
    // watched, killed or reaped; Gone comes when it closes.
    [[nodiscard]] static std::unique_ptr<PlayerProcess> attach(int socket, int maxSide,
        Handler handler, SoundPlayback::Mode sound = SoundPlayback::Mode::Unsynced);
    ~PlayerProcess();
    PlayerProcess(const PlayerProcess&) = delete;
    PlayerProcess& operator=(const PlayerProcess&) = delete;

    // Hands the helper `file` (a descriptor open for reading; the helper gets its own copy) and
    // starts reading it. Once. Waits first, at most kScopeWaitSeconds of real time, until the
    // helper's scope is made or known not to be. Its sound plays on the app's output, or nowhere
    // (`silence`) in real time; without `syncToClock` it is taken as fast as it comes and the
    // pictures do not wait for the clock. False when the helper is gone; then nothing was started.
    bool open(int file, bool silence, bool syncToClock, Handler handler);
    // False when it did not go: the helper is gone (its Gone event is on its way), or reads
    // nothing and its socket is full. Never waits.
    bool send(const wire::Command& command);
    // The sound plays or holds (what is queued stays): with the player's play and pause.
    void playSound(bool playing);
    // A seek numbered `generation` (the count of commands with it): what the output holds goes
    // at once, and only sound from the helper's carrying it out on is played. Before the Seek is
    // sent.
    void restartSound(std::uint32_t generation);
    // The sound's state (for the tests). After open() or attach().
    [[nodiscard]] SoundPlayback& sound() { return *sound_; }
    // Whether the helper process has ended (reaped now if so). A stand-in never has.
    [[nodiscard]] bool hasEnded();
    // Waits at most `seconds` of real time for the helper to say it has loaded and waits for
    // the file (its Idle); true once it has. Before open() only.
    bool waitUntilIdle(double seconds);
    // Kills the helper now (its Gone event follows, with `reason`).
    void kill(const std::string& reason);
    // Kills every helper spawned and not yet destroyed (a spare, or a player's still open), and
    // reaps each, waiting at most `seconds` of real time in all for them to end (one the kernel
    // cannot end in time is left to it, and logged); then no event of theirs is handled any
    // more. For the app's quit: a helper that kept running (one that cleared its death signal,
    // say) would otherwise outlive it. The players' thread.
    static void endAll(double seconds);

    // What the helper said of its confinement before it read the file: the steps that held
    // (wire::kHeld*) and why the others were skipped; none before it said so. Any thread. A
    // helper that did not hold every step is logged as a warning, naming the steps.
    struct Confinement {
        std::uint8_t held = 0;
        std::string skipped;
    };
    [[nodiscard]] std::optional<Confinement> confinement() const;

    [[nodiscard]] pid_t pid() const { return pid_; }
    [[nodiscard]] long long maxResidentBytes() const { return maxResidentBytes_; }
    // The helper's scope; null for a stand-in that is no process of ours.
    [[nodiscard]] const HelperScope* scope() const { return scope_.get(); }

    // Where the helper executable is looked for: $ORBALT_MEDIA_HELPER when set, else next to the
    // running executable, else where this build tree put it (empty when there is none).
    [[nodiscard]] static std::filesystem::path helperPath();
    static constexpr const char* kHelperVariable = "ORBALT_MEDIA_HELPER";
    static constexpr const char* kHelperFileName = "orbalt-media-helper";

    // "exited with 1", "ended by signal 11 (Segmentation fault)".
    [[nodiscard]] static std::string describeStatus(int status);
    // What counts against the bound: the helper's resident memory (`residentShared` of it shared
    // memory it maps), and the shared memory it holds otherwise: the frame buffer's `frameBytes`
    // the app maps, or the pages of the shared-memory files it holds open or maps
    // (`sharedFiles`, SharedMemoryTally.h: a file's pages that no mapping touched show nowhere
    // else), whichever is more, less what its own mapping counts already. Bytes.
    [[nodiscard]] static long long chargedBytes(long long resident, long long residentShared,
        std::size_t frameBytes, long long sharedFiles = 0);
    // The largest file the helper may make (RLIMIT_FSIZE, set when it starts): its largest frame
    // buffer, a picture of `maxSide`² in BGRA. A shared-memory file whose size the app may not
    // read counts this much. Bytes.
    [[nodiscard]] static long long maxFileBytes(int maxSide);
    // What the app logs of a helper's output at most (a sanitizer's report is some kilobytes);
    // the rest is read and dropped, so that a helper is never held up writing it.
    static constexpr std::size_t kMaxLoggedOutput = 256 * 1024;
    static constexpr std::size_t kMaxOutputLine = 1024;

private:
    PlayerProcess() = default;
    void read();
    // Reads one packet; false when the helper is to be given up, with `reason` set.
    bool readPacket(SharedFrames& frames, std::string& reason);
    // Tells the helper what was heard, when that is new; hands on the first sound's start and an
    // End held until the sound before it was heard. The reader thread.
    void serveSound();
    void wakeReader();
    // Kills (when not yet reaped) and reaps; returns why it ended, the kill's reason first.
    std::string reap(bool killFirst);
    // Why a helper that ended with `status` ended, the app having killed it for no reason of its
    // own: the kernel's kill at its scope's memory bound is told as the app's own at its bound.
    [[nodiscard]] std::string endReason(int status) const;
    [[nodiscard]] bool overMemoryBound(std::size_t frameBytes) const;
    // Reads what the helper wrote to its output until none is waiting (64 KiB at most), and
    // logs it a line at a time. The thread that reads the helper (before open(), the caller's);
    // false once the output has ended.
    bool readOutput();
    void logOutputLine(std::string_view line);

    pid_t pid_ = -1;
    std::unique_ptr<HelperScope> scope_;
    int socket_ = -1;
    int wake_[2] = { -1, -1 };
    int output_ = -1;  // the read end of the helper's output, until it ends
    std::string outputLine_;  // a line begun
    std::size_t outputLogged_ = 0;
    Handler handler_;
    int maxSide_ = 8192;
    long long maxResidentBytes_ = kMaxResidentBytes;
    long long maxFileBytes_ = 0;
    std::thread reader_;
    std::timed_mutex processMutex_;  // pid_ until reaped, against pid reuse
    bool reaped_ = false;
    bool idle_ = false;
    std::string killReason_;  // under processMutex_
    mutable std::mutex confinementMutex_;
    std::optional<Confinement> confinement_;  // under confinementMutex_
    std::atomic<bool> stopping_ { false };
    std::unique_ptr<SoundPlayback> sound_;
    // The helper's End, held by the reader until what was heard reached it.
    std::optional<wire::Event> heldEnd_;
    std::chrono::steady_clock::time_point lastReport_ {};
};

}  // namespace media::internal
