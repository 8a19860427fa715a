// Multipart forms of the HTTP client against a raw loopback peer that keeps every byte it got:
// the body's exact layout, a file part streamed from disk by the I/O thread (each byte read
// once), and files that cannot be sent failing the request before anything goes out.
#include "platform/foundation/HttpClient.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/internal/HttpClientFaults.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace foundation {
namespace {

// Takes one request per connection, keeps its head and body as they came, answers 200 "ok" and
// closes.
class CapturingPeer {
public:
    // The head stops before the blank line, so its last field has no line end; the body starts
    // right after that blank line.
    struct Request {
        std::string head;
        std::string body;
    };

    // Binds to port 0 and asks getsockname() which port the kernel chose. The thread starts last,
    // when the socket and port are set. If a step fails, the port stays 0 and no thread runs.
    CapturingPeer()
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0
            || ::listen(listener_, 8) != 0
            || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    // On Linux, shutting the listener down wakes a blocked accept4() with an error, which ends
    // serve(). The descriptor is closed only after the join, so its number cannot be reused while
    // the thread still works with it.
    ~CapturingPeer()
    {
        ::shutdown(listener_, SHUT_RDWR);
        // No thread exists when the constructor gave up early, and joining it then would throw.
        if (thread_.joinable())
            thread_.join();
        ::close(listener_);
    }
    // The serving thread holds a pointer to this object, so the peer has to stay where it was
    // built.
    CapturingPeer(const CapturingPeer&) = delete;
    CapturingPeer& operator=(const CapturingPeer&) = delete;

    [[nodiscard]] std::string url() const
    {
        return "http://127.0.0.1:" + std::to_string(port_) + "/upload";
    }
    // Hands out a copy made under the lock, as the serving thread may be adding a request at the
    // same time.
    [[nodiscard]] std::vector<Request> requests()
    {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    // Serves connections one after another until accept4() fails, which the destructor brings
    // about.
    void serve()
    {
        for (;;) {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                return;
            Request request;
            std::string data;
            char buffer[65536];
            std::size_t headEnd = std::string::npos;
            // Total bytes to collect, known once the head is complete: a head of 100 characters
            // with a Content-Length of 6 gives 100 + 4 + 6 = 110.
            std::size_t want = 0;
            for (;;) {
                if (headEnd == std::string::npos) {
                    // Searches everything received so far, because the blank line may be split
                    // between two reads.
                    headEnd = data.find("\r\n\r\n");
                    if (headEnd != std::string::npos)
                        want = headEnd + 4 + contentLength(data.substr(0, headEnd));
                }
                if (headEnd != std::string::npos && data.size() >= want)
                    break;
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                // When the client closes early, a request with a complete head is still kept, with
                // the body as short as it came, so the mismatch shows in the test.
                if (n <= 0)
                    break;
                data.append(buffer, static_cast<std::size_t>(n));
            }
            if (headEnd != std::string::npos) {
                request.head = data.substr(0, headEnd);
                request.body = data.substr(headEnd + 4);
                // Kept before the answer goes: the client may read the requests once it has it.
                {
                    std::lock_guard lock(mutex_);
                    requests_.push_back(std::move(request));
                }
                static const std::string answer
                    = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
                (void)::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
            }
            ::close(fd);
        }
    }

    // Gives 0 when the field is missing, so such a request counts as having no body. The
    // lower-cased copy keeps all positions, which lets the number be read from the head itself.
    static std::size_t contentLength(const std::string& head)
    {
        std::string lower = head;
        // Goes through unsigned char because tolower() is undefined for negative values other than
        // EOF.
        std::transform(lower.begin(), lower.end(), lower.begin(),
            [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        const std::size_t at = lower.find("\r\ncontent-length:");
        // 17 is the length of the searched key, its leading line break included. stoul() skips the
        // blank after the colon and stops at the end of the number.
        return at == std::string::npos ? 0 : std::stoul(head.substr(at + 17));
    }

    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    // Guards requests_, which the serving thread fills and the test reads.
    std::mutex mutex_;
    std::vector<Request> requests_;
};

// The value of `name` in a request head; empty when missing.
std::string headerValue(const std::string& head, const std::string& name)
{
    // The leading line break ties the match to the start of a field line, so the name inside
    // another value is not found. Case matters here.
    const std::string key = "\r\n" + name + ": ";
    const std::size_t at = head.find(key);
    if (at == std::string::npos)
        return {};
    const std::size_t start = at + key.size();
    // The last field has no line end in the head. find() then gives npos, and the huge count that
    // results makes substr() run to the end.
    return head.substr(start, head.find("\r\n", start) - start);
}

// One observed read of a form file: which thread did it, from what offset, and how many bytes it
// took.
struct Read {
    std::thread::id thread;
    std::uint64_t offset;
    std::size_t bytes;
};

class HttpClientFormTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test programs running at the same time out of each other's folder.
        dir_ = std::filesystem::temp_directory_path() / ("httpform-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        internal::HttpClientTestApi::observeFileReads(
            [this](std::string_view path, std::uint64_t offset, std::size_t bytes) {
                // The observer runs on whichever thread reads the file, so the map is shared with
                // the test's thread.
                std::lock_guard lock(mutex_);
                reads_[std::string(path)].push_back({ std::this_thread::get_id(), offset, bytes });
            });
    }
    void TearDown() override
    {
        // Comes first: the observer captures this fixture, which is destroyed after the test.
        internal::HttpClientTestApi::observeFileReads(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    // Completions are delivered through the main run loop, so this thread has to drive that loop
    // until the result is there. After 10 seconds the expectation fails and a default result is
    // returned.
    HttpResult sendAndWait(HttpRequest request)
    {
        std::optional<HttpResult> result;
        HttpClient::shared().send(std::move(request), [&](HttpResult r) { result = std::move(r); });
        EXPECT_TRUE(RunLoop::main().runUntil([&] { return result.has_value(); }, 10.0));
        return result.value_or(HttpResult {});
    }

    std::string file(const std::string& name, const std::string& bytes)
    {
        const auto path = dir_ / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    std::vector<Read> readsOf(const std::string& path)
    {
        std::lock_guard lock(mutex_);
        // A path that was not read gets an empty entry here, so the caller sees an empty list.
        return reads_[path];
    }

    std::filesystem::path dir_;
    std::mutex mutex_;
    std::map<std::string, std::vector<Read>> reads_;
};

TEST_F(HttpClientFormTest, TheFileIsStreamedOnceOffTheCallersThreadInTheFormsLayout)
{
    CapturingPeer peer;
    std::string bytes(700'000, '\0');
    // The fixed seed yields the same bytes on each run, and random data makes a lost, repeated or
    // misplaced block visible in the comparison.
    std::mt19937 random(3);
    for (char& c : bytes)
        c = static_cast<char>(random());
    const std::string path = file("clip.mp4", bytes);

    HttpRequest request;
    request.method = "POST";
    request.url = peer.url();
    // A type of the caller's would carry a boundary the body does not use.
    request.setHeader("Content-Type", "multipart/form-data; boundary=NOTUSED");
    // A part with an empty path travels as a plain value. The third part has a path instead and
    // states the file's size, which the Content-Length depends on before the file is read.
    request.form
        = { { "newimagetype", "4", "", 0, "", "" }, { "fileName", "clip.mp4", "", 0, "", "" },
              { "clip.mp4", "", path, bytes.size(), "clip.mp4", "mp4" } };
    std::size_t lastSent = 0, lastTotal = 0;
    std::mutex progressMutex;
    // Runs off the test's thread, hence the lock. Only the last report is kept, and it must show
    // the whole body as sent.
    request.onUploadProgress = [&](std::size_t sent, std::size_t total) {
        std::lock_guard lock(progressMutex);
        lastSent = sent;
        lastTotal = total;
    };
    HttpResult result = sendAndWait(request);
    ASSERT_TRUE(result.hasResponse()) << (result.error ? result.error->message : "");
    EXPECT_EQ(result.response->body, "ok");

    auto got = peer.requests();
    ASSERT_EQ(got.size(), 1u);
    const std::string type = headerValue(got[0].head, "Content-Type");
    const std::string prefix = "multipart/form-data; boundary=";
    ASSERT_TRUE(type.starts_with(prefix)) << got[0].head;
    const std::string boundary = type.substr(prefix.size());
    EXPECT_NE(boundary, "NOTUSED");
    // libcurl can add this field to larger uploads by itself and then wait for the server's
    // go-ahead, which this peer does not give.
    EXPECT_EQ(got[0].head.find("Expect:"), std::string::npos) << "no 100-continue round trip";
    const std::string dash = "--" + boundary + "\r\n";
    // Each part opens with the boundary line and ends its data with a line break; the final
    // boundary carries two more dashes. Only the file part has a filename and a type.
    const std::string expected = dash
        + "Content-Disposition: form-data; name=\"newimagetype\"\r\n\r\n4\r\n" + dash
        + "Content-Disposition: form-data; name=\"fileName\"\r\n\r\nclip.mp4\r\n" + dash
        + "Content-Disposition: form-data; name=\"clip.mp4\"; filename=\"clip.mp4\"\r\n"
          "Content-Type: mp4\r\n\r\n"
        + bytes + "\r\n--" + boundary + "--\r\n";
    EXPECT_EQ(got[0].body.size(), expected.size());
    // Compared inside EXPECT_TRUE so that a mismatch does not print 700,000 random bytes.
    EXPECT_TRUE(got[0].body == expected) << "the body differs from the form's layout";
    EXPECT_EQ(headerValue(got[0].head, "Content-Length"), std::to_string(expected.size()));
    {
        std::lock_guard lock(progressMutex);
        EXPECT_EQ(lastSent, expected.size());
        EXPECT_EQ(lastTotal, expected.size());
    }

    const auto reads = readsOf(path);
    ASSERT_FALSE(reads.empty());
    // The offset the following read must start at. A first read of 65536 bytes at 0 demands 65536
    // next, so gaps, overlaps and repeats fail, and the sum must end at the file's size.
    std::uint64_t next = 0;
    for (const Read& r : reads) {
        EXPECT_NE(r.thread, std::this_thread::get_id()) << "read on the caller's thread";
        EXPECT_EQ(r.offset, next) << "each byte is read once, in order";
        next = r.offset + r.bytes;
    }
    EXPECT_EQ(next, bytes.size());
}

TEST_F(HttpClientFormTest, NamesCannotEndTheirHeaderEarly)
{
    CapturingPeer peer;
    const std::string path = file("n.bin", "xyz");
    HttpRequest request;
    request.method = "POST";
    request.url = peer.url();
    // A quote would close the quoted name, and a line break would start a new header line in the
    // part. Both have to arrive escaped: %22 for the quote, %0D%0A for the break.
    request.form = { { "a\"b", "v", "", 0, "", "" },
        { "f", "", path, 3, "c\"\r\nContent-Type: text/html\r\n.bin", "" } };
    HttpResult result = sendAndWait(request);
    ASSERT_TRUE(result.hasResponse()) << (result.error ? result.error->message : "");
    auto got = peer.requests();
    ASSERT_EQ(got.size(), 1u);
    const std::string& body = got[0].body;
    EXPECT_NE(body.find("name=\"a%22b\"\r\n\r\nv\r\n"), std::string::npos) << body;
    EXPECT_NE(body.find("filename=\"c%22%0D%0AContent-Type: text/html%0D%0A.bin\"\r\n"),
        std::string::npos)
        << body;
    // The file part was given no type, so a Content-Type line of text/html could only have come
    // out of the file name.
    EXPECT_EQ(body.find("\r\nContent-Type: text/html"), std::string::npos) << "a header got in";
}

TEST_F(HttpClientFormTest, AFileThatCannotBeSentFailsTheRequestBeforeAnythingGoesOut)
{
    CapturingPeer peer;
    const std::string present = file("a.bin", std::string(1000, 'a'));
    struct Case {
        const char* name;
        std::string path;
        std::uint64_t size;
        URLError code;
    };
    // The file holds 1000 bytes, so declared sizes of 1001 and 999 miss it by one either way. A
    // missing file or folder has its own code; a wrong size and a folder are reported as Unknown.
    for (const Case& c : {
             Case { "Missing", (dir_ / "none.bin").string(), 10, URLError::FileDoesNotExist },
             Case { "InAMissingFolder", (dir_ / "none" / "a.bin").string(), 10,
                 URLError::FileDoesNotExist },
             Case { "ShorterThanMeasured", present, 1001, URLError::Unknown },
             Case { "LongerThanMeasured", present, 999, URLError::Unknown },
             Case { "AFolder", dir_.string(), 0, URLError::Unknown },
         }) {
        SCOPED_TRACE(c.name);
        HttpRequest request;
        request.method = "POST";
        request.url = peer.url();
        request.form = { { "f", "", c.path, c.size, "a.bin", "application/octet-stream" } };
        HttpResult result = sendAndWait(request);
        EXPECT_FALSE(result.hasResponse());
        ASSERT_TRUE(result.error.has_value());
        EXPECT_EQ(result.error->code, static_cast<int>(c.code)) << result.error->message;
        EXPECT_EQ(result.error->retry, RetryHint::Later) << "the file may be back later";
        // The mismatch must be noticed without reading a single byte of the file.
        EXPECT_TRUE(readsOf(c.path).empty());
    }
    EXPECT_TRUE(peer.requests().empty()) << "nothing went out";
}

}  // namespace
}  // namespace foundation
