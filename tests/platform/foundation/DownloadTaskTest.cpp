/*
 * Runs real downloads against a local HTTP server whose query string scripts each answer: its
 * length, validators, pauses and early closes. The fixture's handlers record progress and
 * completions in plain members, and the tests turn the main run loop until the bytes or the result
 * they need have arrived. Pausing the server at a known byte makes the moment of a cancel, a
 * time-out or a destruction exact, so the tests can compare kept byte counts and file contents to
 * the byte. The pauses share one release count, which is cleared before each test and opened wide
 * afterwards so that no server thread stays blocked. A last test checks how file names are read
 * from Content-Disposition headers.
 */
#include "platform/foundation/DownloadTask.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestClock.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace foundation {
namespace {

// The content depends on the position, so data written at the wrong offset shows up in a
// comparison: bytes 0, 1 and 2 are 7, 138 and 13 (269 & 0xff). The multiplier is odd, so 256
// neighbouring bytes are all different, after which the pattern repeats.
char dtByteAt(std::size_t i)
{
    return static_cast<char>((i * 131 + 7) & 0xff);
}

// Covers from up to but not including to, so adjoining ranges join without overlap. from must not
// exceed to, as the unsigned difference is the size reserved.
std::string dtBytes(std::size_t from, std::size_t to)
{
    std::string out;
    out.reserve(to - from);
    for (std::size_t i = from; i < to; ++i)
        out += dtByteAt(i);
    return out;
}

// Serves /file with the query's shape: n bytes; "etag" the strong validator ("" none);
// "weak=1" a weak one; "lm=1" a Last-Modified; "ranges=0" no Accept-Ranges; "hold=k" stops
// after byte k until released; "cut=k" closes after byte k under the full Content-Length;
// "status=s" answers s. A Range is honoured (206 from its start) when If-Range is absent or
// matches the validator; otherwise the answer is the whole body with 200.
class DownloadServer {
public:
    DownloadServer()
    {
        server_.Get("/file",
            [this](const httplib::Request& req, httplib::Response& res) { serve(req, res); });
        // Binding happens before the thread starts, so the port is known and url() works once the
        // constructor returns. Letting the system choose the port avoids clashes.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~DownloadServer()
    {
        // Answers on hold wait on wake_, so they must be let go first; otherwise the server could
        // not finish and the join would not return.
        releaseAll();
        server_.stop();
        thread_.join();
    }

    [[nodiscard]] std::string url(const std::string& query) const
    {
        return "http://127.0.0.1:" + std::to_string(port_) + "/file?" + query;
    }
    // Lets the answers on hold go on to their next hold.
    void release()
    {
        {
            std::lock_guard lock(mutex_);
            // A hold with index i passes once the count exceeds i: the first release opens hold 0,
            // the second opens hold 1.
            ++releases_;
        }
        wake_.notify_all();
    }
    void releaseAll()
    {
        {
            std::lock_guard lock(mutex_);
            // Far above any hold index in use, with room left for further release() calls to add
            // to it. It stays open until hold() sets it back to zero.
            releases_ = 1 << 20;
        }
        wake_.notify_all();
    }
    void hold()
    {
        std::lock_guard lock(mutex_);
        releases_ = 0;
    }
    struct Seen {
        std::string range;
        std::string ifRange;
    };
    [[nodiscard]] Seen last()
    {
        // Returns a copy made under the lock, because server threads overwrite last_ with each
        // request.
        std::lock_guard lock(mutex_);
        return last_;
    }
    [[nodiscard]] int requests() const { return requests_.load(); }

private:
    void serve(const httplib::Request& req, httplib::Response& res)
    {
        ++requests_;
        // httplib slices every answer to a Range itself; this route decides instead.
        const_cast<httplib::Request&>(req).ranges.clear();
        {
            // Recorded ahead of the branches below, so a refused request is seen too.
            std::lock_guard lock(mutex_);
            last_ = { req.get_header_value("Range"), req.get_header_value("If-Range") };
        }
        // A parameter that is present but empty is not replaced by the fallback: "etag=" means no
        // ETag at all, while leaving it out gives "v1".
        auto param = [&req](const char* name, const std::string& fallback) {
            return req.has_param(name) ? req.get_param_value(name) : fallback;
        };
        // Answers without a validator or Accept-Ranges, as those headers are set further down.
        if (param("status", "200") != "200") {
            res.status = std::atoi(param("status", "200").c_str());
            res.set_content("refused", "text/plain");
            return;
        }
        const std::size_t n = std::stoul(param("n", "1000"));
        const std::string etag = param("etag", "\"v1\"");
        const bool ranges = param("ranges", "1") == "1";
        // Holds the strong form even when the header sent is weak, so an If-Range carrying the W/
        // form does not match and gets the whole body.
        std::string validator = etag;
        if (!etag.empty())
            res.set_header("ETag", param("weak", "0") == "1" ? "W/" + etag : etag);
        if (param("lm", "0") == "1") {
            res.set_header("Last-Modified", "Wed, 21 Oct 2026 07:28:00 GMT");
            // The date serves as validator when there is no ETag; with both present, the ETag is
            // the one compared.
            if (etag.empty())
                validator = "Wed, 21 Oct 2026 07:28:00 GMT";
        }
        if (ranges)
            res.set_header("Accept-Ranges", "bytes");
        res.set_header("Content-Disposition",
            "attachment; filename=\"fallback.bin\"; filename*=UTF-8''%E6%8A%A5%E5%91%8A.pdf");
        std::size_t start = 0;
        const std::string range = req.get_header_value("Range");
        const std::string ifRange = req.get_header_value("If-Range");
        // rfind with position 0 is a test for the prefix.
        if (ranges && range.rfind("bytes=", 0) == 0 && (ifRange.empty() || ifRange == validator)) {
            // From "bytes=65536-" this parses "65536-", and stoul stops at the dash. An end
            // position would be ignored: the answer runs to the end of the file. For n=200000 the
            // Content-Range is then "bytes 65536-199999/200000".
            start = std::stoul(range.substr(6));
            res.status = 206;
            res.set_header("Content-Range",
                "bytes " + std::to_string(start) + "-" + std::to_string(n - 1) + "/"
                    + std::to_string(n));
        } else {
            res.status = 200;
        }
        std::vector<std::size_t> holds;
        // Holds, like the cut below, apply to requests without a Range. A resumed download repeats
        // the same query and must run through without stopping.
        if (range.empty()) {
            std::string list = param("hold", "");
            for (std::size_t pos = 0; pos < list.size();) {
                std::size_t comma = list.find(',', pos);
                // Without a further comma, comma - pos is a huge length, which substr trims to the
                // rest of the string. "20000,60000" gives the holds 20000 and 60000.
                holds.push_back(std::stoul(list.substr(pos, comma - pos)));
                pos = comma == std::string::npos ? list.size() : comma + 1;
            }
        }
        const std::size_t cutAt = range.empty() ? std::stoul(param("cut", "0")) : 0;
        // Called repeatedly for the next piece. The offset counts from the start of this answer,
        // so start is added to get the position in the file.
        res.set_content_provider(n - start, "application/octet-stream",
            [this, start, n, holds, cutAt](
                std::size_t offset, std::size_t, httplib::DataSink& sink) {
                std::size_t at = start + offset;
                // Sends at most 16 KiB per call, and ends the piece early at a hold so that the
                // next call begins exactly on it. With hold=20000 the pieces are 0 to 16384 and
                // 16384 to 20000, then the equality below matches and the answer waits.
                std::size_t end = std::min(n, at + 16 * 1024);
                for (std::size_t i = 0; i < holds.size(); ++i) {
                    if (at < holds[i])
                        end = std::min(end, holds[i]);
                    if (at == holds[i]) {
                        std::unique_lock lock(mutex_);
                        wake_.wait(lock, [this, i] { return releases_ > static_cast<int>(i); });
                    }
                }
                if (cutAt > 0 && at >= cutAt)
                    return false;  // closes under the declared length
                // Trims the last piece so that exactly cutAt bytes go out before the check above
                // closes the connection.
                if (cutAt > 0)
                    end = std::min(end, cutAt);
                std::string piece = dtBytes(at, end);
                return sink.write(piece.data(), piece.size());
            });
    }

    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    // Guarded by mutex_, as is last_. The request count is atomic instead and can be read without
    // the lock.
    int releases_ = 0;
    Seen last_;
    std::atomic<int> requests_ { 0 };
};

std::optional<std::string> dtReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A missing file gives nullopt, which compares unequal to any expected content, including the
    // empty string an empty file would give.
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool dtExists(const std::string& path)
{
    struct stat st { };
    return ::stat(path.c_str(), &st) == 0;
}

class DownloadTaskTest : public testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new DownloadServer(); }
    static void TearDownTestSuite()
    {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override
    {
        // The previous test's TearDown left the holds open on this shared server, so they are
        // armed again here.
        server_->hold();
        // mkdtemp writes the generated name over the X's, so it needs a writable array and not a
        // string literal.
        char pattern[] = "/tmp/orbalt-download-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        target_ = folder_ + "/target.bin";
    }
    void TearDown() override
    {
        // A test may end while an answer is still on hold, and its server thread would otherwise
        // stay parked.
        server_->releaseAll();
        // The timing tests install a TestClock, which must not carry over into the next test.
        Clock::setShared(nullptr);
        std::error_code ignored;
        // The overload with an error code does not throw, so a failed cleanup does not fail the
        // test.
        std::filesystem::remove_all(folder_, ignored);
    }

    // Starts (or resumes) and records progress and the completion.
    void start(const std::string& query)
    {
        DownloadRequest request;
        request.url = server_->url(query);
        request.destinationPath = target_;
        task_ = DownloadTask::start(request, progressHandler(), completionHandler());
    }
    void resume(DownloadResumeData data)
    {
        // Without this, waitForResult would return at once with the previous outcome. It is also
        // why data is taken by value: callers pass *result_->resumeData, which this reset
        // destroys.
        result_.reset();
        task_ = DownloadTask::resume(std::move(data), progressHandler(), completionHandler());
    }
    DownloadTask::ProgressHandler progressHandler()
    {
        // Writes to plain members without a lock, relying on being called from the main run loop
        // that the wait functions turn.
        return [this](std::uint64_t received, std::uint64_t expected) {
            progress_.emplace_back(received, expected);
        };
    }
    DownloadTask::Completion completionHandler()
    {
        return [this](DownloadResult r) {
            // Counts over the whole test and is not reset by resume(), so a cancel followed by a
            // successful resume gives 2.
            ++completions_;
            result_ = std::move(r);
        };
    }
    bool waitForResult()
    {
        return RunLoop::main().runUntil([this] { return result_.has_value(); }, 20.0);
    }
    bool waitForBytes(std::uint64_t atLeast)
    {
        // Compares with at least, since a progress report need not fall exactly on the number
        // asked for.
        return RunLoop::main().runUntil(
            [&] { return !progress_.empty() && progress_.back().first >= atLeast; }, 20.0);
    }
    // Lets late main-queue work run, so a second completion would show.
    void settle()
    {
        // First waits until no download is in flight, then drains what the last ones queued as
        // they ended. Draining first could miss a completion posted later.
        RunLoop::main().runUntil([] { return DownloadTask::inFlightCount() == 0; }, 5.0);
        RunLoop::main().drain();
    }

    static DownloadServer* server_;
    std::string folder_;
    std::string target_;
    std::unique_ptr<DownloadTask> task_;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> progress_;
    std::optional<DownloadResult> result_;
    int completions_ = 0;
};

DownloadServer* DownloadTaskTest::server_ = nullptr;

TEST_F(DownloadTaskTest, WholeFileLandsAtTheTargetWithTheSuggestedName)
{
    // Larger than one server piece: 300000 bytes take 19 calls of up to 16384, so the file has to
    // be put together from many writes.
    start("n=300000");
    ASSERT_TRUE(waitForResult());
    settle();
    ASSERT_FALSE(result_->error) << result_->error->description();
    EXPECT_EQ(completions_, 1);
    EXPECT_EQ(result_->status, 200);
    EXPECT_EQ(result_->path, target_);
    EXPECT_EQ(result_->bytes, 300000u);
    EXPECT_EQ(result_->suggestedName, "报告.pdf");
    EXPECT_EQ(dtReadFile(target_), dtBytes(0, 300000));
    EXPECT_FALSE(dtExists(target_ + ".download"));
    ASSERT_FALSE(progress_.empty());
    EXPECT_EQ(progress_.back(), std::make_pair(std::uint64_t { 300000 }, std::uint64_t { 300000 }));
}

TEST_F(DownloadTaskTest, CancelKeepsResumeDataAndResumeSendsRangeAndIfRange)
{
    // The server stops at byte 65536 and sends no more, which lets the kept byte count below be
    // compared for equality.
    start("n=200000&hold=65536");
    ASSERT_TRUE(waitForBytes(65536));
    task_->cancel();
    ASSERT_TRUE(waitForResult());
    ASSERT_TRUE(result_->error);
    EXPECT_TRUE(result_->error->is(kURLErrorDomain, static_cast<int>(URLError::Cancelled)));
    ASSERT_TRUE(result_->resumeData);
    EXPECT_EQ(result_->resumeData->bytes, 65536u);
    EXPECT_EQ(result_->resumeData->validator, "\"v1\"");
    EXPECT_FALSE(dtExists(target_));

    // Clears the first attempt's reports, so that front() below belongs to the resumed download.
    progress_.clear();
    resume(*result_->resumeData);
    ASSERT_TRUE(waitForResult());
    settle();
    ASSERT_FALSE(result_->error) << result_->error->description();
    EXPECT_EQ(result_->status, 206);
    EXPECT_EQ(server_->last().range, "bytes=65536-");
    EXPECT_EQ(server_->last().ifRange, "\"v1\"");
    // Comparing the whole file shows that the new part was joined on at byte 65536, with no gap or
    // overlap.
    EXPECT_EQ(dtReadFile(target_), dtBytes(0, 200000));
    ASSERT_FALSE(progress_.empty());
    EXPECT_GT(progress_.front().first, 65536u);  // counted from the kept bytes
    EXPECT_EQ(progress_.back().second, 200000u);
    EXPECT_EQ(completions_, 2);
}

TEST_F(DownloadTaskTest, ChangedResourceRestartsFromZero)
{
    start("n=100000&hold=40000");
    ASSERT_TRUE(waitForBytes(40000));
    task_->cancel();
    ASSERT_TRUE(waitForResult());
    ASSERT_TRUE(result_->resumeData);
    DownloadResumeData data = *result_->resumeData;
    data.validator = "\"v0\"";  // what the server had before the file changed
    resume(data);
    ASSERT_TRUE(waitForResult());
    settle();
    ASSERT_FALSE(result_->error) << result_->error->description();
    EXPECT_EQ(result_->status, 200);
    EXPECT_EQ(server_->last().ifRange, "\"v0\"");
    // The If-Range mismatch brings the whole body with 200, so the 40000 kept bytes must be
    // discarded; appending to them would give 140000 bytes.
    EXPECT_EQ(dtReadFile(target_), dtBytes(0, 100000));
}

struct ResumableCase {
    const char* name;
    const char* query;
    bool resumable;
    // Compared when resume data is expected, so it is left empty in the other cases.
    const char* validator;
};

class DownloadTaskResumableTest : public DownloadTaskTest,
                                  public testing::WithParamInterface<ResumableCase> { };

TEST_P(DownloadTaskResumableTest, ResumeDataOnlyWithAValidatorAndRanges)
{
    const ResumableCase& c = GetParam();
    start(std::string("n=100000&hold=30000&") + c.query);
    ASSERT_TRUE(waitForBytes(30000));
    task_->cancel();
    ASSERT_TRUE(waitForResult());
    settle();
    // Checks both directions: resume data must be present with a usable validator and range
    // support, and absent otherwise. The partial file has to follow suit, kept in the first case
    // and removed in the second.
    EXPECT_EQ(result_->resumeData.has_value(), c.resumable);
    if (result_->resumeData) {
        EXPECT_EQ(result_->resumeData->validator, c.validator);
        EXPECT_TRUE(dtExists(result_->resumeData->partialPath));
    } else {
        EXPECT_FALSE(dtExists(target_ + ".download"));
    }
    EXPECT_FALSE(dtExists(target_));
}

INSTANTIATE_TEST_SUITE_P(, DownloadTaskResumableTest,
    testing::Values(ResumableCase { "StrongETag", "", true, "\"v1\"" },
        ResumableCase { "LastModifiedOnly", "etag=&lm=1", true, "Wed, 21 Oct 2026 07:28:00 GMT" },
        ResumableCase { "WeakETagOnly", "weak=1", false, "" },
        ResumableCase { "NoValidator", "etag=", false, "" },
        ResumableCase { "NoRanges", "ranges=0", false, "" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DownloadTaskTest, ShortBodyFailsLeavesNothingAtTheTargetAndResumesFromKeptBytes)
{
    // The server declares 100000 bytes but closes after 40000, so the shortfall against the
    // declared length is the sign of failure.
    start("n=100000&cut=40000");
    ASSERT_TRUE(waitForResult());
    ASSERT_TRUE(result_->error);
    EXPECT_TRUE(
        result_->error->is(kURLErrorDomain, static_cast<int>(URLError::NetworkConnectionLost)))
        << result_->error->description();
    EXPECT_FALSE(dtExists(target_));
    ASSERT_TRUE(result_->resumeData);
    EXPECT_EQ(result_->resumeData->bytes, 40000u);

    resume(*result_->resumeData);
    ASSERT_TRUE(waitForResult());
    settle();
    ASSERT_FALSE(result_->error) << result_->error->description();
    EXPECT_EQ(server_->last().range, "bytes=40000-");
    EXPECT_EQ(dtReadFile(target_), dtBytes(0, 100000));
}

TEST_F(DownloadTaskTest, RefusedAnswerWritesNothing)
{
    // The temporary stream closes at the end of this statement, so the old content is on disk
    // before the download starts.
    std::ofstream(target_) << "older copy";
    start("status=404");
    ASSERT_TRUE(waitForResult());
    settle();
    ASSERT_TRUE(result_->error);
    EXPECT_TRUE(result_->error->is(kHTTPStatusErrorDomain, 404));
    EXPECT_FALSE(result_->resumeData);
    EXPECT_EQ(dtReadFile(target_), "older copy");
    EXPECT_FALSE(dtExists(target_ + ".download"));
}

TEST_F(DownloadTaskTest, IdleTimeOutRunsOnTheClock)
{
    auto clock = std::make_shared<TestClock>();
    // Installed before the start, so that the idle timer of the task uses this clock.
    Clock::setShared(clock);
    start("n=100000&hold=20000");
    ASSERT_TRUE(waitForBytes(20000));
    // With the server on hold, no bytes reset the idle time. The steps of 14.9 and 0.2 seconds put
    // the limit between 14.9 and 15.1.
    clock->runFor(14.9);
    // The predicate is never true, so this turns the loop for a tenth of a real second and gives a
    // premature time-out the chance to appear.
    RunLoop::main().runUntil([] { return false; }, 0.1);
    EXPECT_FALSE(result_);
    clock->runFor(0.2);
    ASSERT_TRUE(waitForResult());
    settle();
    ASSERT_TRUE(result_->error);
    EXPECT_TRUE(result_->error->is(kURLErrorDomain, static_cast<int>(URLError::TimedOut)));
    ASSERT_TRUE(result_->resumeData);  // a time-out keeps what the server lets us resume
    EXPECT_EQ(result_->resumeData->bytes, 20000u);
    EXPECT_EQ(completions_, 1);
}

TEST_F(DownloadTaskTest, BytesArrivingKeepTheDownloadAliveWhateverItsTotalTime)
{
    auto clock = std::make_shared<TestClock>();
    Clock::setShared(clock);
    start("n=100000&hold=20000,60000");
    ASSERT_TRUE(waitForBytes(20000));
    clock->runFor(10);  // idle, but under the limit
    // Opens the first hold alone; the answer stops again at byte 60000.
    server_->release();
    ASSERT_TRUE(waitForBytes(60000));
    // A limit on total time would have ended the download by now. The bytes that arrived in
    // between must have restarted the idle count.
    clock->runFor(10);  // 20 s since the start, 10 s since the last byte
    RunLoop::main().runUntil([] { return false; }, 0.1);
    EXPECT_FALSE(result_);
    server_->release();
    ASSERT_TRUE(waitForResult());
    clock->runFor(20);  // a finished task's timer ends nothing
    settle();
    ASSERT_FALSE(result_->error) << result_->error->description();
    EXPECT_EQ(dtReadFile(target_), dtBytes(0, 100000));
    EXPECT_EQ(completions_, 1);
}

TEST_F(DownloadTaskTest, DestroyedTaskNeverCompletesAndLeavesNoPartialFile)
{
    start("n=100000&hold=10000");
    ASSERT_TRUE(waitForBytes(10000));
    // Destroys the task in mid-transfer while its handlers still point at the fixture. settle then
    // waits for the in-flight count to reach zero, so the file checks do not race with the
    // cleanup.
    task_.reset();
    settle();
    EXPECT_EQ(completions_, 0);
    EXPECT_EQ(DownloadTask::inFlightCount(), 0u);
    EXPECT_FALSE(dtExists(target_ + ".download"));
    EXPECT_FALSE(dtExists(target_));
}

TEST_F(DownloadTaskTest, UnsupportedAddressFailsOnce)
{
    DownloadRequest request;
    // Not an HTTP address, so it has to fail without a request. The failure still arrives through
    // the completion handler, and just once.
    request.url = "file:///etc/passwd";
    request.destinationPath = target_;
    task_ = DownloadTask::start(request, progressHandler(), completionHandler());
    ASSERT_TRUE(waitForResult());
    settle();
    ASSERT_TRUE(result_->error);
    EXPECT_TRUE(result_->error->is(kURLErrorDomain, static_cast<int>(URLError::BadURL)));
    EXPECT_EQ(completions_, 1);
    EXPECT_FALSE(dtExists(target_));
}

struct NameCase {
    const char* header;
    const char* name;
};

TEST(SuggestedFileNameTest, ExtendedNameComesFirst)
{
    // The extended name wins whichever parameter comes first, and a character set that is not
    // supported falls back to the plain name. A semicolon or an escaped quote inside quotes
    // belongs to the name. The Latin-1 byte E9 must come out as é in UTF-8, and a header without a
    // name gives an empty string.
    const NameCase cases[] = {
        { "attachment; filename=\"a.txt\"; filename*=UTF-8''%E6%8A%A5%E5%91%8A.pdf", "报告.pdf" },
        { "attachment; filename*=UTF-8''b%20c.txt; filename=\"a.txt\"", "b c.txt" },
        { "attachment; filename*=iso-8859-1''caf%E9.txt", "café.txt" },
        { "attachment; filename=\"q\\\"uote;d.txt\"", "q\"uote;d.txt" },
        { "inline; filename=plain.bin", "plain.bin" },
        { "attachment; filename*=koi8-r''x.txt; filename=y.txt", "y.txt" },
        { "attachment", "" },
        { "", "" },
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.header);
        EXPECT_EQ(suggestedFileName(c.header), c.name);
    }
}

}  // namespace
}  // namespace foundation
