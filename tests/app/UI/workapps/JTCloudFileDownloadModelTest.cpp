/*
 * Runs the cloud file download model against a local platform server, with a proxy between them
 * that can hold or cut the answer after a given number of bytes. The model's requests go to the
 * proxy's port, and the events it reports are collected in the fixture for counting. Waiting is
 * done by running the main run loop, while the idle timeout follows a test clock moved by hand. A
 * test places its hold or cut before it starts the model, and waits for the transfers to end
 * before it checks final counts or files. The server is shared by the whole suite, so its request
 * record has to be cleared by a test that reads it.
 */
#include "app/UI/workapps/JTCloudFileDownloadModel.h"

#include "tests/support/TestClock.h"
#include "testservers/platform/PlatformServer.h"
#include "testservers/proxy/FaultProxy.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

using DlState = JTCloudFileDownloadModel::State;
using DlEvent = JTCloudFileDownloadModel::Event;

// Divides evenly by 5 and by 10, so holds at 40 % and 10 % fall on whole bytes: 2097152 and
// 524288.
constexpr std::size_t kBigBytes = 5242880;  // seeded file 3018, version 3

// Gives the 32 raw digest bytes, not hex. Comparing digests keeps a failure from printing
// megabytes.
std::string dlSha256(const std::string& bytes)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

// Rebuilds the content expected from the server: byte i is the low byte of i * 131 + fileId. For
// 3018 the first two are 202 and 77. The pattern repeats every 256 bytes, so a resumed part joined
// at a wrong offset changes the digest unless it is off by a multiple of 256.
std::string dlServed(std::size_t size, int fileId)
{
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        out[i] = static_cast<char>((i * 131 + static_cast<std::size_t>(fileId)) & 0xff);
    return out;
}

// A missing file reads as empty.
std::string dlReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class JTCloudFileDownloadModelTest : public testing::Test {
protected:
    // One server serves all tests here, while the proxy, clock and folder are made anew for each.
    static void SetUpTestSuite()
    {
        platformserver::ServerOptions options;
        options.seedPath = std::string(ORBALT_SOURCE_DIR) + "/tests/fixtures/platform/seed.json";
        options.schemaPath = std::string(ORBALT_SOURCE_DIR) + "/resources/wire/models.json";
        server_ = new platformserver::PlatformServer(options);
        std::string error;
        if (!server_->start(&error))
            FAIL() << error;
    }
    static void TearDownTestSuite()
    {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override
    {
        clock_ = std::make_shared<TestClock>();
        foundation::Clock::setShared(clock_);
        proxy_ = std::make_unique<faultproxy::FaultProxy>("127.0.0.1", server_->port());
        ASSERT_TRUE(proxy_->start());
        // A folder of this run's own: copies of this binary run at once on a busy machine.
        std::string pattern = (std::filesystem::temp_directory_path() / "orbalt-clouddl-XXXXXX");
        // mkdtemp writes the real name over the X's, so it needs a writable string. scratch_ is
        // set after it succeeds, and TearDown removes nothing while scratch_ is empty.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        scratch_ = pattern;
        folder_ = scratch_ / "cache";  // made by the model when it needs it
    }
    // The model goes first because its listener writes into this fixture. Releasing the hold lets
    // stalled transfers end, and the proxy stays alive until none is in flight.
    void TearDown() override
    {
        model_.reset();
        proxy_->releaseHold();
        foundation::RunLoop::main().runUntil(
            [] { return foundation::DownloadTask::inFlightCount() == 0; }, 5);
        proxy_.reset();
        foundation::Clock::setShared(nullptr);
        if (!scratch_.empty())
            std::filesystem::remove_all(scratch_);
    }

    // Uses the proxy's port, since a request sent straight to the server could be neither held nor
    // cut.
    std::string address(const std::string& id, const std::string& version) const
    {
        return "http://127.0.0.1:" + std::to_string(proxy_->port()) + "/download/1001/" + id + "/"
            + version;
    }

    void makeModel(const std::string& id, const std::string& version, const std::string& name)
    {
        model_ = std::make_unique<JTCloudFileDownloadModel>(
            JTCloudFileCache(folder_.string()), id, version, name);
        // The listener is in place before the address and the start, so that no event is missed.
        model_->setListener([this](DlEvent e) { events_.push_back(e); });
        model_->setAddress(address(id, version));
    }
    // The length of the big file's answer head as it passes the proxy, from one whole download
    // of it: a hold placed after the head falls at an exact offset into the body.
    std::uint64_t bigAnswerHeadBytes()
    {
        const auto before = proxy_->bytesForwarded(faultproxy::Direction::ToClient);
        foundation::DownloadRequest request;
        request.url = address("3018", "3");
        // Saved beside the cache folder, not in it, so measuring leaves the model's folder
        // untouched.
        request.destinationPath = (scratch_ / "whole").string();
        std::optional<foundation::DownloadResult> result;
        auto task = foundation::DownloadTask::start(
            request, nullptr, [&](foundation::DownloadResult r) { result = std::move(r); });
        EXPECT_TRUE(waitFor([&] { return result.has_value(); }));
        EXPECT_TRUE(result && !result->error && result->bytes == kBigBytes);
        // What passed towards the client during this download, less the body, is the head. For
        // instance, 5243180 bytes forwarded would mean a head of 300.
        return proxy_->bytesForwarded(faultproxy::Direction::ToClient) - before - kBigBytes;
    }
    bool waitFor(const std::function<bool()>& done)
    {
        return foundation::RunLoop::main().runUntil(done, 20);
    }
    int count(DlEvent e) const
    {
        return static_cast<int>(std::count(events_.begin(), events_.end(), e));
    }
    // After the last transfer has ended, its callbacks may still be queued; draining delivers
    // them, so event counts read afterwards are final.
    bool settle()
    {
        bool idle = foundation::RunLoop::main().runUntil(
            [] { return foundation::DownloadTask::inFlightCount() == 0; }, 10);
        foundation::RunLoop::main().drain();
        return idle;
    }
    // Lists the Range header of each recorded download in order, with "-" for a request that had
    // none.
    std::vector<std::string> downloadRanges()
    {
        std::vector<std::string> ranges;
        for (const auto& r : server_->recordedRequests()) {
            if (r.path.rfind("/download/", 0) != 0)
                continue;
            std::string range = "-";
            for (const auto& [name, value] : r.headers)
                if (name == "range")
                    range = value;
            ranges.push_back(range);
        }
        return ranges;
    }

    static platformserver::PlatformServer* server_;
    std::shared_ptr<TestClock> clock_;
    std::filesystem::path scratch_;
    std::filesystem::path folder_;
    std::unique_ptr<faultproxy::FaultProxy> proxy_;
    std::unique_ptr<JTCloudFileDownloadModel> model_;
    std::vector<DlEvent> events_;
};

platformserver::PlatformServer* JTCloudFileDownloadModelTest::server_ = nullptr;

TEST_F(JTCloudFileDownloadModelTest, PauseAtFortyPercentThenResumeWithARange)
{
    const std::uint64_t head = bigAnswerHeadBytes();
    // The measuring download was recorded too and would otherwise be counted as a third request.
    server_->clearRecordedRequests();
    makeModel("3018", "3", "季度数据.zip");
    EXPECT_EQ(model_->state(), DlState::Idle);
    EXPECT_TRUE(model_->mayLeave());
    // The hold falls 40 % into the body.
    proxy_->holdAfterBytes(faultproxy::Direction::ToClient, head + kBigBytes * 2 / 5);
    model_->start();
    EXPECT_EQ(model_->state(), DlState::Downloading);
    EXPECT_EQ(model_->progressText(), "已下载0%");
    // Both conditions are needed: the proxy may have reached its hold while the last bytes are
    // still on their way to the model.
    ASSERT_TRUE(waitFor([&] { return proxy_->isHolding() && model_->fraction() >= 0.4; }));
    EXPECT_FALSE(model_->mayLeave());
    // Exact equality holds because 2097152 / 5242880 gives the same double as 0.4.
    EXPECT_EQ(model_->fraction(), 0.4);
    EXPECT_EQ(model_->progressText(), "已下载40%");

    model_->toggle();  // pause
    EXPECT_EQ(model_->state(), DlState::Paused);
    // The resume data arrives some time after the pause, so it is waited for before the hold is
    // released.
    ASSERT_TRUE(waitFor([&] { return model_->hasResumeData(); }));
    EXPECT_FALSE(model_->mayLeave());
    EXPECT_EQ(count(DlEvent::Failed), 0);
    proxy_->releaseHold();

    model_->toggle();  // resume
    EXPECT_EQ(model_->state(), DlState::Downloading);
    ASSERT_TRUE(waitFor([&] { return model_->state() == DlState::Ended; }));
    ASSERT_TRUE(settle());
    EXPECT_EQ(count(DlEvent::Finished), 1);
    EXPECT_EQ(count(DlEvent::Failed), 0);
    EXPECT_EQ(model_->progressText(), "已下载100%");
    const std::string path = (folder_ / "3018" / "3" / "季度数据.zip").string();
    EXPECT_EQ(model_->localPath(), path);
    EXPECT_EQ(dlSha256(dlReadAll(path)), dlSha256(dlServed(kBigBytes, 3018)));
    const auto ranges = downloadRanges();
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0], "-");
    EXPECT_EQ(ranges[1].rfind("bytes=", 0), 0u);
    // A range from zero would fetch everything again and still give the right digest, so the
    // digest alone cannot prove a resume.
    EXPECT_NE(ranges[1], "bytes=0-");
    EXPECT_TRUE(model_->mayLeave());
}

TEST_F(JTCloudFileDownloadModelTest, CutResumesFromTheKeptBytes)
{
    server_->clearRecordedRequests();
    makeModel("3018", "3", "季度数据.zip");
    // The 400 is a rough allowance for the head. The exact place does not matter here, because the
    // kept count is read from the model afterwards.
    proxy_->cutAfterBytes(faultproxy::Direction::ToClient, 400 + kBigBytes / 2);
    model_->start();
    ASSERT_TRUE(waitFor([&] { return model_->state() == DlState::Ended; }));
    EXPECT_EQ(count(DlEvent::Failed), 1);
    EXPECT_TRUE(model_->hasResumeData());
    // The kept bytes still show (a reset drops what the socket had not handed over yet).
    const auto kept = static_cast<std::uint64_t>(std::llround(model_->fraction() * kBigBytes));
    // The count was rounded because the fraction times the size may land just beside a whole
    // number. It must match the resume request exactly: 2000000 kept bytes would ask for
    // "bytes=2000000-".
    EXPECT_GT(kept, 0u);
    EXPECT_FALSE(std::filesystem::exists(folder_ / "3018" / "3" / "季度数据.zip"));

    model_->toggle();
    ASSERT_TRUE(waitFor([&] { return count(DlEvent::Finished) == 1; }));
    ASSERT_TRUE(settle());
    EXPECT_EQ(dlSha256(dlReadAll(model_->localPath())), dlSha256(dlServed(kBigBytes, 3018)));
    ASSERT_EQ(downloadRanges().size(), 2u);
    EXPECT_EQ(downloadRanges()[1], "bytes=" + std::to_string(kept) + "-");
}

TEST_F(JTCloudFileDownloadModelTest, IdleForFifteenSecondsOnTheClockFails)
{
    const std::uint64_t head = bigAnswerHeadBytes();
    makeModel("3018", "3", "季度数据.zip");
    proxy_->holdAfterBytes(faultproxy::Direction::ToClient, head + kBigBytes / 10);
    model_->start();
    // Every byte before the hold is in before the clock moves: a later one would restart the
    // idle time.
    ASSERT_TRUE(waitFor([&] { return proxy_->isHolding() && model_->fraction() >= 0.1; }));
    EXPECT_EQ(model_->fraction(), 0.1);
    clock_->runFor(14.9);
    // Gives a timeout that fired too early the chance to show before the state is checked.
    foundation::RunLoop::main().drain();
    EXPECT_EQ(model_->state(), DlState::Downloading);
    // Brings the idle time to 15.1 s, just past the limit.
    clock_->runFor(0.2);
    ASSERT_TRUE(waitFor([&] { return model_->state() == DlState::Ended; }));
    ASSERT_TRUE(settle());
    EXPECT_EQ(count(DlEvent::Failed), 1);
    ASSERT_TRUE(model_->lastError());
    EXPECT_TRUE(model_->lastError()->is(
        foundation::kURLErrorDomain, static_cast<int>(foundation::URLError::TimedOut)));
    EXPECT_TRUE(model_->hasResumeData());
}

TEST_F(JTCloudFileDownloadModelTest, LeavingWhileDownloadingKeepsNothing)
{
    makeModel("3018", "3", "季度数据.zip");
    proxy_->holdAfterBytes(faultproxy::Direction::ToClient, 400 + kBigBytes / 5);
    model_->start();
    ASSERT_TRUE(waitFor([&] { return proxy_->isHolding() && model_->fraction() > 0.1; }));
    EXPECT_FALSE(model_->mayLeave());
    // Unlike a pause, this returns the model to Idle and reports neither failure nor finish. The
    // proxy is still holding, so the transfer has to end by being dropped, not by completing.
    model_->abandon();
    EXPECT_EQ(model_->state(), DlState::Idle);
    ASSERT_TRUE(settle());
    EXPECT_EQ(count(DlEvent::Failed), 0);
    EXPECT_EQ(count(DlEvent::Finished), 0);
    std::vector<std::string> left;
    if (std::filesystem::exists(folder_ / "3018" / "3"))
        for (const auto& e : std::filesystem::directory_iterator(folder_ / "3018" / "3"))
            left.push_back(e.path().filename().string());
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(left.empty()) << left.front();
}

TEST_F(JTCloudFileDownloadModelTest, FileWithoutAPlaceInTheCacheFailsAtOnce)
{
    // Built by hand instead of with makeModel, which would put the bad id into the address as
    // well. With a good address, the failure can come only from the cache refusing "../3018".
    model_ = std::make_unique<JTCloudFileDownloadModel>(
        JTCloudFileCache(folder_.string()), "../3018", "3", "季度数据.zip");
    model_->setListener([this](DlEvent e) { events_.push_back(e); });
    model_->setAddress(
        "http://127.0.0.1:" + std::to_string(proxy_->port()) + "/download/1001/3018/3");
    model_->start();
    // The run loop has not run since start(), so the failure is reported within the call itself.
    EXPECT_EQ(model_->state(), DlState::Ended);
    EXPECT_EQ(count(DlEvent::Failed), 1);
    EXPECT_FALSE(std::filesystem::exists(folder_));
}

TEST_F(JTCloudFileDownloadModelTest, UpperCaseNameIsStoredUnderItsCloudName)
{
    makeModel("3012", "1", "report.PDF");
    model_->start();
    ASSERT_TRUE(waitFor([&] { return model_->state() == DlState::Ended; }));
    ASSERT_TRUE(settle());
    // The path is compared as text, so an extension changed to lower case would fail even on a
    // disk that ignores case.
    EXPECT_EQ(model_->localPath(), (folder_ / "3012" / "1" / "report.PDF").string());
    EXPECT_EQ(dlReadAll(model_->localPath()).size(), 18302u);
}

}  // namespace
