// pulseaudio runs in the foreground with no configuration but ours (-n, a script of its own),
// never exits while idle, and keeps its state and cookie in a home of its own. Clients are let in
// without a cookie: the socket lies in a folder only this user can reach. The speaker is a pipe
// sink timed by the system clock: what it plays is read from its FIFO as it plays it (a null
// sink's monitor hands its sound over in blocks of seconds).
#include "tests/support/SoundServer.h"

#include "tests/support/Subprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

// Runs a private PulseAudio server for a test and listens to what it plays. start() builds a
// temporary folder, writes the server's script, forks the server and polls it until it answers;
// then it opens the speaker's FIFO and starts a listener thread. That thread appends the sound to
// a bounded buffer, from which record() cuts the stretch that arrived during its wait. Clients and
// streams are read from the text that pactl prints. The destructor stops the thread, then the
// server, then removes the folder, and it also cleans up after a start that failed halfway.
extern char** environ;

namespace testsupport {
namespace {

// An absolute path, because execve does not search PATH; the check in start() looks at the same
// file.
constexpr const char* kServer = "/usr/bin/pulseaudio";
constexpr const char* kSinkName = "orbalt_test";

// The value of `key = "value"` in a block of pactl's listing, or "".
std::string property(const std::string& block, const std::string& key)
{
    // The four characters added to the key's length below are the space, equals sign, space and
    // opening quote. From `application.process.id = "412"` this gives 412.
    const auto at = block.find(key + " = \"");
    if (at == std::string::npos)
        return "";
    const auto from = at + key.size() + 4;
    return block.substr(from, block.find('"', from) - from);
}

// pactl's listing cut into its blocks ("Client #3", "Sink Input #7", …), each with its number.
std::vector<std::pair<int, std::string>> blocks(const std::string& listing, const std::string& head)
{
    std::vector<std::pair<int, std::string>> found;
    std::size_t at = listing.find(head + " #");
    while (at != std::string::npos) {
        // A block reaches up to the next heading. For the last one next is npos, and substr then
        // takes the rest of the listing.
        const std::size_t next = listing.find(head + " #", at + 1);
        const std::string block = listing.substr(at, next - at);
        // Skips the heading and " #": for "Client #3" the number starts at offset 8, and atoi
        // stops at the end of its digits.
        found.emplace_back(std::atoi(block.c_str() + head.size() + 2), block);
        at = next;
    }
    return found;
}

}  // namespace

std::unique_ptr<SoundServer> SoundServer::start(std::string& why)
{
    if (::access(kServer, X_OK) != 0) {
        why = "PulseAudio is not installed";
        return nullptr;
    }
    // Owned from here on, so the early returns below release through the destructor whatever has
    // been set up so far.
    std::unique_ptr<SoundServer> server(new SoundServer());
    std::string folder = (std::filesystem::temp_directory_path() / "orbalt-sound-XXXXXX").string();
    if (!::mkdtemp(folder.data())) {
        why = "no folder for the sound server";
        return nullptr;
    }
    // Set once the folder exists: the destructor removes whatever path this holds, and nothing
    // while it is empty.
    server->folder_ = folder;
    server->runtime_ = server->folder_ / "runtime";
    std::error_code ec;
    std::filesystem::create_directories(server->runtime_, ec);
    std::filesystem::create_directories(server->folder_ / "home", ec);
    // Anonymous clients are accepted, so the folder's permissions are what keeps other users away
    // from the socket.
    std::filesystem::permissions(server->runtime_, std::filesystem::perms::owner_all,
        std::filesystem::perm_options::replace, ec);
    const auto script = server->folder_ / "server.pa";
    // The stream is a temporary, so the script is written out and closed at the end of this
    // statement, before the server is started.
    std::ofstream(script) << "load-module module-native-protocol-unix auth-anonymous=1\n"
                          << "load-module module-pipe-sink sink_name=" << kSinkName
                          << " file=" << (server->folder_ / "speaker").string()
                          << " format=s16le rate=48000 channels=2"
                          << " use_system_clock_for_timing=yes\n"
                          << "set-default-sink " << kSinkName << "\n"
                          << "load-module module-null-source source_name=orbalt_test_microphone\n"
                          << "set-default-source orbalt_test_microphone\n";
    // Made before the fork: the child of a process with threads runs no allocator.
    std::vector<std::string> variables;
    for (char** variable = environ; *variable; ++variable) {
        const std::string entry = *variable;
        // Entries with these prefixes are left out. Two get new values below, so that no duplicate
        // remains; PULSE_SERVER gets none, so the child does not inherit the address of another
        // server.
        if (entry.rfind("XDG_RUNTIME_DIR=", 0) != 0 && entry.rfind("HOME=", 0) != 0
            && entry.rfind("PULSE_SERVER=", 0) != 0)
            variables.push_back(entry);
    }
    variables.push_back("XDG_RUNTIME_DIR=" + server->runtime_.string());
    variables.push_back("HOME=" + (server->folder_ / "home").string());
    // Filled after the last push_back to `variables`: growing that vector could move the strings
    // and leave these pointers dangling.
    std::vector<char*> environment;
    for (auto& variable : variables)
        environment.push_back(variable.data());
    environment.push_back(nullptr);
    const std::string config = script.string();
    const char* argv[]
        = { "pulseaudio", "-n", "-F", config.c_str(), "--daemonize=no", "--exit-idle-time=-1",
              "--use-pid-file=no", "--log-target=stderr", "--log-level=error", nullptr };
    // Taken before the fork so that the child has a value to compare with.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        why = "fork failed";
        return nullptr;
    }
    if (pid == 0) {
        // It ends with the test, also one that is killed.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The parent may have died before prctl took effect, and then no signal would come; a
        // changed parent id shows that case.
        if (::getppid() != parent)
            ::_exit(0);
        ::close_range(3, ~0U, 0);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::execve(kServer, const_cast<char* const*>(argv), environment.data());
        ::_exit(127);
    }
    // From here on the destructor ends and reaps the server, on the failing returns below too.
    server->pid_ = pid;
    // Real start-up, not test timing.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < until) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) {
            // The process has already been reaped, so its id may be reused; the destructor must
            // not signal it.
            server->pid_ = -1;
            why = "PulseAudio ended as it started";
            return nullptr;
        }
        if (server->pactl({ "info" })) {
            // Opening a FIFO for reading would normally wait for a writer; with O_NONBLOCK it
            // returns at once, and later reads cannot block the listener.
            server->speaker_
                = ::open((server->folder_ / "speaker").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (server->speaker_ < 0 || ::pipe2(server->stop_, O_CLOEXEC) != 0) {
                why = "no speaker to listen to";
                return nullptr;
            }
            // The raw pointer stays valid when the unique_ptr is returned, since the object itself
            // does not move, and the destructor joins the thread before the object goes.
            server->listener_ = std::thread([raw = server.get()] { raw->listen(); });
            return server;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    why = "PulseAudio did not answer in 30 s";
    return nullptr;
}

SoundServer::~SoundServer()
{
    // The listener uses the descriptors closed below, so it has to be joined first. The byte in
    // the pipe wakes its poll, which has no time-out.
    if (listener_.joinable()) {
        const char byte = 0;
        [[maybe_unused]] const ssize_t written = ::write(stop_[1], &byte, 1);
        listener_.join();
    }
    for (const int fd : { speaker_, stop_[0], stop_[1] })
        if (fd >= 0)
            ::close(fd);
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    std::error_code ec;
    if (!folder_.empty())
        std::filesystem::remove_all(folder_, ec);
}

std::string SoundServer::address() const
{
    // PulseAudio puts its native socket in "pulse" under XDG_RUNTIME_DIR, which start() points at
    // runtime_.
    return "unix:" + (runtime_ / "pulse" / "native").string();
}

std::optional<std::string> SoundServer::pactl(const std::vector<std::string>& arguments) const
{
    // The address is given explicitly, so the user's own sound server is not asked by mistake.
    std::vector<std::string> argv { "pactl", "--server", address() };
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    auto result = runProcess(argv);
    if (!result.ok())
        return std::nullopt;
    return result.out;
}

std::vector<SoundServer::Client> SoundServer::clients() const
{
    std::vector<Client> found;
    const auto listing = pactl({ "list", "clients" });
    // If pactl fails the listing is empty, and so is the result: callers cannot tell that from a
    // server without clients.
    for (const auto& [index, block] : blocks(listing.value_or(""), "Client")) {
        const std::string process = property(block, "application.process.id");
        // -1 stands for a client that reports no process id.
        found.push_back(Client { index, process.empty() ? -1 : std::atoi(process.c_str()),
            property(block, "application.name") });
    }
    return found;
}

std::vector<SoundServer::Stream> SoundServer::streams() const
{
    std::vector<Stream> found;
    const auto listing = pactl({ "list", "sink-inputs" });
    for (const auto& [index, block] : blocks(listing.value_or(""), "Sink Input")) {
        Stream stream;
        stream.index = index;
        // The number follows the eight characters of "Client: ". Without that line the field keeps
        // its default.
        if (const auto at = block.find("Client: "); at != std::string::npos)
            stream.client = std::atoi(block.c_str() + at + 8);
        stream.muted = block.find("Mute: yes") != std::string::npos;
        found.push_back(stream);
    }
    return found;
}

bool SoundServer::setMuted(int stream, bool muted) const
{
    return pactl({ "set-sink-input-mute", std::to_string(stream), muted ? "1" : "0" }).has_value();
}

void SoundServer::listen()
{
    // Ten seconds of 48 kHz stereo.
    constexpr std::size_t kKept = 10 * 48000 * 4;
    char buffer[16384];
    // Positions count from the start of listening: heardBefore_ plus an index into heard_.
    // Trimming moves bytes from one to the other and leaves the sum unchanged.
    for (;;) {
        pollfd ready[2] = { { speaker_, POLLIN, 0 }, { stop_[0], POLLIN, 0 } };
        if (::poll(ready, 2, -1) < 0 && errno != EINTR)
            return;
        // Checked before the speaker, so steady sound cannot delay the stop.
        if (ready[1].revents != 0)
            return;
        const ssize_t got = ::read(speaker_, buffer, sizeof buffer);
        // A FIFO without a writer keeps reporting a hang-up, so going on with the loop would spin;
        // what is left is to wait for the stop byte.
        if (got == 0) {
            // The server is gone: nothing more will be played.
            pollfd stop { stop_[0], POLLIN, 0 };
            while (::poll(&stop, 1, -1) < 0 && errno == EINTR) { }
            return;
        }
        // Nothing to read after all, or poll was interrupted: wait again.
        if (got < 0)
            continue;
        std::lock_guard lock(heardMutex_);
        heard_.append(buffer, static_cast<std::size_t>(got));
        // Trimmed at twice the kept size, so the costly erase runs once in about ten seconds of
        // sound, not at each read.
        if (heard_.size() > 2 * kKept) {
            const std::size_t dropped = heard_.size() - kKept;
            heard_.erase(0, dropped);
            heardBefore_ += dropped;
        }
    }
}

std::vector<std::int16_t> SoundServer::record(double seconds) const
{
    std::size_t from = 0;
    {
        std::lock_guard lock(heardMutex_);
        // Marks the end of what was heard so far as a position that survives trimming during the
        // sleep.
        from = heardBefore_ + heard_.size();
    }
    // A recording: it takes its time.
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    std::string bytes;
    {
        std::lock_guard lock(heardMutex_);
        // With from at 1000 and nothing trimmed, one second later about 192000 more bytes have
        // come, which is 96000 samples for both channels. If the trimming went past from, the
        // recording starts at the oldest byte still kept.
        const std::size_t at = from > heardBefore_ ? from - heardBefore_ : 0;
        if (at < heard_.size())
            bytes = heard_.substr(at);
    }
    // The division drops an odd last byte.
    std::vector<std::int16_t> samples(bytes.size() / sizeof(std::int16_t));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(std::int16_t));
    return samples;
}

int SoundServer::peak(const std::vector<std::int16_t>& samples)
{
    int loudest = 0;
    for (const std::int16_t sample : samples)
        loudest = std::max(loudest, std::abs(static_cast<int>(sample)));
    // The absolute value of -32768 does not fit a 16-bit sample, hence the cap. No samples give 0.
    return std::min(loudest, 32767);
}

}  // namespace testsupport
