// The stream's command time-out against a clock that moves while the stream works, as a test's
// virtual clock (or a stalled thread on the real one) does: the count starts when a byte moved,
// never when the stream got round to reading the clock afterwards.
#include "platform/mail/internal/MailStream.h"

#include "platform/foundation/Clock.h"
#include "tests/support/TestClock.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace mail::internal {
namespace {

// A virtual clock watched by someone who moves it as soon as the peer has bytes: the first
// read of the time after they arrived already sees it moved by `step`.
class PeerWatchingClock final : public foundation::Clock {
public:
    PeerWatchingClock(int peer, double step)
        : peer_(peer)
        , step_(step)
    {
    }

    // Moves the clock once, when the peer first has bytes.
    void watch() const
    {
        int waiting = 0;
        if (!stepped_ && ::ioctl(peer_, FIONREAD, &waiting) == 0 && waiting > 0) {
            stepped_ = true;
            inner_->runFor(step_);
        }
    }

    double now() const override { return inner_->now(); }
    double monotonic() const override
    {
        watch();
        return inner_->monotonic();
    }
    foundation::TimerID after(double seconds, std::function<void()> fn,
        std::shared_ptr<foundation::DispatchQueue> queue) override
    {
        return inner_->after(seconds, std::move(fn), std::move(queue));
    }
    bool cancel(foundation::TimerID id) override { return inner_->cancel(id); }

    TestClock& inner() { return *inner_; }

private:
    int peer_;
    double step_;
    mutable bool stepped_ = false;
    std::shared_ptr<TestClock> inner_ = std::make_shared<TestClock>();
};

class MailStreamTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends_), 0);
        clock_ = std::make_shared<PeerWatchingClock>(ends_[1], 29.5);
        foundation::Clock::setShared(clock_);
    }
    void TearDown() override
    {
        foundation::Clock::setShared(nullptr);
        if (ends_[1] >= 0)
            ::close(ends_[1]);
    }

    int ends_[2] = { -1, -1 };  // [0] goes to the stream, which closes it
    std::shared_ptr<PeerWatchingClock> clock_;
};

TEST_F(MailStreamTest, ACommandTimesOutCountedFromWhenItsLastBytesWereSent)
{
    MailStream::Options options;
    options.adoptedSocket = std::exchange(ends_[0], -1);
    options.timeoutSeconds = 30;
    auto stream = MailStream::create(std::move(options));
    ASSERT_TRUE(stream->connect(false));

    stream->beginCommand();
    const std::string command = "A3 SELECT INBOX\r\n";
    ASSERT_EQ(stream->write(command.data(), command.size()), static_cast<long>(command.size()));
    // The peer has the command and the clock moves 29.5 s; the server stays silent.
    clock_->watch();
    char received[64];
    ASSERT_EQ(::recv(ends_[1], received, sizeof received, 0), static_cast<ssize_t>(command.size()));
    EXPECT_EQ(stream->failure(), StreamFailure::None);

    clock_->inner().runFor(0.6);
    EXPECT_EQ(stream->failure(), StreamFailure::TimedOut) << "30 s after the command went out";
    stream->endCommand();
}

}  // namespace
}  // namespace mail::internal
