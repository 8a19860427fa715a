// The socket, TLS, cancellation and time-out under libetpan's IMAP and SMTP code. libetpan
// calls read/write on the session thread and blocks in them; the wake pipe lets the main thread
// (time-out timer, session destruction, the end of IDLE) get it out. The certificate is checked
// inside the handshake, so a bad one fails before libetpan writes a single credential.
#include "platform/mail/internal/MailStream.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"

#include <libetpan/libetpan.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace mail::internal {

namespace {

// Log lines longer than this are cut; the cut is decided after the line is classified.
constexpr std::size_t kMaxLogLine = 1024;

// low->data holds a heap-allocated shared_ptr, not the stream itself. makeLibetpanStream puts it
// there and driverFree deletes it, so no driver callback may run after driverFree.
MailStream* streamOf(mailstream_low* low)
{
    return static_cast<std::shared_ptr<MailStream>*>(low->data)->get();
}

ssize_t driverRead(mailstream_low* low, void* buffer, size_t size)
{
    return streamOf(low)->read(buffer, size);
}

ssize_t driverWrite(mailstream_low* low, const void* buffer, size_t size)
{
    return streamOf(low)->write(buffer, size);
}

int driverClose(mailstream_low* low)
{
    // Closes only the socket. The MailStream lives on until driverFree drops libetpan's reference,
    // and longer if others still hold one.
    streamOf(low)->closeSocket();
    return 0;
}

int driverFd(mailstream_low* low)
{
    return streamOf(low)->fd();
}

void driverFree(mailstream_low* low)
{
    // Dropping this reference may run the MailStream destructor right here, if libetpan held the
    // last one.
    delete static_cast<std::shared_ptr<MailStream>*>(low->data);
    low->data = nullptr;
    free(low);  // allocated by mailstream_low_new
}

void driverCancel(mailstream_low* low)
{
    streamOf(low)->cancel();
}

struct mailstream_cancel* driverGetCancel(mailstream_low*)
{
    // libetpan gets no cancel object of its own; cancelling goes through cancel() and the wake
    // pipe that waitFor polls.
    return nullptr;
}

carray* driverCertificateChain(mailstream_low*)
{
    return nullptr;
}

int driverIdleUnsupported(mailstream_low*)
{
    // -1 tells libetpan the stream has no idle support of its own. waitReadable and interruptWait
    // do that work here.
    return -1;
}

// The entries are positional and must keep the order of libetpan's mailstream_low_driver fields.
// The last three are its idle hooks.
mailstream_low_driver kDriver = {
    driverRead,
    driverWrite,
    driverClose,
    driverFd,
    driverFree,
    driverCancel,
    driverGetCancel,
    driverCertificateChain,
    driverIdleUnsupported,
    driverIdleUnsupported,
    driverIdleUnsupported,
};

// Returns the word after `index` spaces, in ASCII upper case whatever the locale. "a1 login bob"
// with index 1 gives "LOGIN", with index 3 an empty string. Two spaces in a row count as an empty
// word between them.
std::string upperWord(std::string_view line, std::size_t index)
{
    std::size_t pos = 0;
    for (std::size_t i = 0; i < index; ++i) {
        pos = line.find(' ', pos);
        if (pos == std::string_view::npos)
            return {};
        ++pos;
    }
    std::string word;
    while (pos < line.size() && line[pos] != ' ' && line[pos] != '\r' && line[pos] != '\n') {
        char c = line[pos++];
        word += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return word;
}

}  // namespace

// The object has to be owned by a shared_ptr from the start, because makeLibetpanStream uses
// shared_from_this and the timers use weak_from_this.
std::shared_ptr<MailStream> MailStream::create(Options options)
{
    return std::shared_ptr<MailStream>(new MailStream(std::move(options)));
}

MailStream::MailStream(Options options)
    : options_(std::move(options))
    , clock_(foundation::Clock::shared())
{
    // Non-blocking matters at both ends: waitFor drains the pipe until read fails, and the threads
    // that wake it must not hang on a full pipe. If the pipe can't be made, the recorded failure
    // makes connect() return false at once.
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        wake_[0] = wake_[1] = -1;
        fail(StreamFailure::Connect, std::string("pipe: ") + std::strerror(errno));
    }
}

MailStream::~MailStream()
{
    // The timer goes first. Its callback holds only a weak_ptr, so one that fires during
    // destruction finds no object to lock.
    endCommand();
    closeSocket();
    // Still set only if connect() never took the socket over; otherwise closeSocket has already
    // dealt with it as fd_.
    if (options_.adoptedSocket >= 0)
        ::close(options_.adoptedSocket);
    for (int& end : wake_)
        if (end >= 0)
            ::close(end);
}

void MailStream::fail(StreamFailure failure, std::string text)
{
    std::lock_guard lock(mutex_);
    if (failure_.load() != StreamFailure::None)
        return;  // the first cause is the one reported
    // The text is stored before the failure code and under the lock, so a thread that sees the
    // code and then calls failureText() gets the matching text.
    failureText_ = std::move(text);
    failure_.store(failure);
}

std::string MailStream::failureText() const
{
    std::lock_guard lock(mutex_);
    return failureText_;
}

// Connection ----

MailStream::Wait MailStream::waitFor(short events)
{
    for (;;) {
        // The reasons to stop are looked at before each poll, so a cancel or time-out that came
        // before this call counts too. The setters store their flag first and write the pipe byte
        // second; the other way round, a wake could be drained before its reason was visible.
        if (cancelled_.load()) {
            fail(StreamFailure::Cancelled, "cancelled");
            return Wait::Failed;
        }
        if (failure_.load() == StreamFailure::TimedOut)
            return Wait::Failed;
        pollfd fds[2] = { { fd_, events, 0 }, { wake_[0], POLLIN, 0 } };
        // Waits without a limit of its own. The time-out comes from onTimer, which writes to the
        // pipe in the second slot.
        const int n = ::poll(fds, 2, -1);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(StreamFailure::Closed, std::string("poll: ") + std::strerror(errno));
            return Wait::Failed;
        }
        // The pipe is checked before the socket, so a cancel wins when both are ready. All waiting
        // bytes are drained at once; what they meant is read from the flags, not from the byte
        // values.
        if (fds[1].revents & POLLIN) {
            char drain[64];
            while (::read(wake_[0], drain, sizeof drain) > 0) { }
            if (cancelled_.load() || failure_.load() == StreamFailure::TimedOut)
                continue;  // reported at the top
            return Wait::Woken;
        }
        // Errors and hang-ups count as ready as well: the send or recv that follows then reports
        // the actual cause.
        if (fds[0].revents != 0)
            return Wait::Ready;
    }
}

bool MailStream::connect(bool tls)
{
    if (failure_.load() != StreamFailure::None)
        return false;
    if (options_.adoptedSocket >= 0) {
        fd_ = options_.adoptedSocket;
        // Ownership moves to fd_; left set, the destructor would close the same descriptor twice.
        options_.adoptedSocket = -1;
        return true;
    }
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(options_.port);
    if (const int rc = getaddrinfo(options_.host.c_str(), port.c_str(), &hints, &found); rc != 0) {
        fail(StreamFailure::Connect, std::string("resolve: ") + gai_strerror(rc));
        return false;
    }
    std::unique_ptr<addrinfo, void (*)(addrinfo*)> addresses(found, freeaddrinfo);
    std::string lastError = "no address";
    for (addrinfo* a = found; a; a = a->ai_next) {
        const int fd
            = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0)
            continue;
        // Set before the connection is made because waitFor polls fd_. After a failed wait it
        // stays open until closeSocket or the destructor.
        fd_ = fd;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
            break;
        }
        // A non-blocking connect normally ends here. The socket turns writable when the attempt is
        // over, whether it worked or not, and SO_ERROR tells which.
        if (errno == EINPROGRESS) {
            const Wait w = waitFor(POLLOUT);
            int error = 0;
            socklen_t length = sizeof error;
            if (w == Wait::Ready && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0
                && error == 0)
                break;
            // Cancelled or timed out: trying the next address would make no sense, and waitFor has
            // already recorded the cause.
            if (w == Wait::Failed)
                return false;
            lastError = std::strerror(error);
        } else {
            lastError = std::strerror(errno);
        }
        ::close(fd);
        fd_ = -1;
    }
    if (fd_ < 0) {
        fail(StreamFailure::Connect, "connect: " + lastError);
        return false;
    }
    markActivity();
    return !tls || startTls(0);
}

bool MailStream::startTls(std::size_t libetpanBuffered)
{
    // Bytes after the go-ahead would be read as if they came over TLS: a man in the middle's
    // injection. Nothing may wait in either buffer.
    if (libetpanBuffered != 0 || plainOffset_ < plain_.size()) {
        fail(StreamFailure::Tls, "data after the STARTTLS go-ahead");
        return false;
    }
    auto created = foundation::TlsSession::create(
        options_.host, options_.caFile, foundation::TlsSession::Trust::SystemAndCaFile);
    if (!created) {
        fail(StreamFailure::Tls, created.error().message);
        return false;
    }
    // Stays in a local until the handshake is done. While tls_ is null, write() and fillPlain()
    // treat the connection as plain text, so the handshake talks to the socket through writeRaw
    // and recv directly.
    auto tls = std::move(created.value());
    if (!tls->start() || !writeRaw(tls->takeOutgoing())) {
        // If writeRaw was what failed, it has already recorded its cause and fail() keeps the
        // first one, so this text shows only for errors of TLS itself.
        fail(tls->isCertificateFailure() ? StreamFailure::Certificate : StreamFailure::Tls,
            "TLS: " + tls->failure());
        return false;
    }
    std::string early;
    while (!tls->isHandshakeDone()) {
        if (waitFor(POLLIN) != Wait::Ready)
            return false;
        char buffer[16384];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) {
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            fail(StreamFailure::Closed, "closed during the TLS handshake");
            return false;
        }
        markActivity();
        // The last handshake bytes can arrive together with the first application data. That data
        // is decoded into `early` and becomes plain_ below; dropped, the server's first response
        // would be lost.
        const bool ok = tls->receive(std::string_view(buffer, static_cast<std::size_t>(n)), early);
        // What TLS has to say is sent before `ok` is judged, so that an alert explaining a refusal
        // still reaches the server.
        if (!writeRaw(tls->takeOutgoing()) || !ok) {
            fail(tls->isCertificateFailure() ? StreamFailure::Certificate : StreamFailure::Tls,
                "TLS: " + tls->failure());
            return false;
        }
    }
    tls_ = std::move(tls);
    plain_ = std::move(early);
    plainOffset_ = 0;
    return true;
}

_mailstream* MailStream::makeLibetpanStream()
{
    // This extra reference keeps the MailStream alive for as long as libetpan has the stream, even
    // if the session lets go of its own.
    auto* holder = new std::shared_ptr<MailStream>(shared_from_this());
    mailstream_low* low = mailstream_low_new(holder, &kDriver);
    if (!low) {
        delete holder;
        return nullptr;
    }
    // libetpan keeps its own buffer on top of plain_. That is why startTls takes the number of
    // bytes waiting there and checks both.
    mailstream* stream = mailstream_new(low, 8192);
    // Freeing the low stream goes through driverFree, which also deletes the holder; deleting it
    // here as well would be a double free.
    if (!stream)
        mailstream_low_free(low);
    return stream;
}

void MailStream::closeSocket()
{
    if (fd_ >= 0) {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        fd_ = -1;
    }
}

// Time-out ----

void MailStream::markActivity()
{
    markActivity(clock_->monotonic());
}

void MailStream::markActivity(double at)
{
    lastActivity_.store(at);
}

void MailStream::beginCommand()
{
    std::lock_guard lock(mutex_);
    // Cancelling can't stop a callback that is already waiting for mutex_. The new generation
    // makes such a late callback return without failing the command that follows.
    const std::uint64_t generation = ++timerGeneration_;
    markActivity();
    if (timerID_ != 0)
        clock_->cancel(timerID_);
    std::weak_ptr<MailStream> weak = weak_from_this();
    timerID_ = clock_->after(options_.timeoutSeconds, [weak, generation] {
        if (auto self = weak.lock())
            self->onTimer(generation);
    });
}

void MailStream::endCommand()
{
    std::lock_guard lock(mutex_);
    // Moves the generation on for the same reason as in beginCommand: a timer already firing must
    // not time out a command that has ended.
    ++timerGeneration_;
    if (timerID_ != 0)
        clock_->cancel(timerID_);
    timerID_ = 0;
}

void MailStream::onTimer(std::uint64_t generation)
{
    {
        std::lock_guard lock(mutex_);
        if (generation != timerGeneration_)
            return;
        const double idle = clock_->monotonic() - lastActivity_.load();
        // With a time-out of 60 s and the last bytes at 45 s, the timer fires at 60 with idle = 15
        // and is set again for 45 s, so it fires at 105, a full 60 s after those bytes. The small
        // margin keeps rounding from setting a timer for next to nothing.
        if (idle < options_.timeoutSeconds - 1e-6) {
            // Bytes moved meanwhile: a slow transfer is not a dead peer. Count from the last.
            std::weak_ptr<MailStream> weak = weak_from_this();
            timerID_ = clock_->after(options_.timeoutSeconds - idle, [weak, generation] {
                if (auto self = weak.lock())
                    self->onTimer(generation);
            });
            return;
        }
        timerID_ = 0;
        // Set by hand because mutex_ is already held and fail() locks it too. As in fail(), an
        // earlier cause is kept.
        if (failure_.load() == StreamFailure::None) {
            failureText_ = "timed out";
            failure_.store(StreamFailure::TimedOut);
        }
    }
    // Gets the session thread out of poll. The result is ignored: a write fails on a full pipe,
    // but then the bytes already in it do the waking.
    const char byte = 't';
    (void)!::write(wake_[1], &byte, 1);
}

void MailStream::interruptWait()
{
    // The flag outlives the pipe byte. If a command drains the byte in fillPlain, the next
    // waitReadable still sees the flag and returns at once.
    interrupted_.store(true);
    const char byte = 'i';
    (void)!::write(wake_[1], &byte, 1);
}

void MailStream::cancel()
{
    cancelled_.store(true);
    const char byte = 'c';
    (void)!::write(wake_[1], &byte, 1);
}

bool MailStream::waitReadable()
{
    // Decoded bytes that are already here would never make the socket readable again, so they must
    // be looked at before polling.
    if (plainOffset_ < plain_.size())
        return true;
    // A wake without the flag is a leftover byte from an earlier interrupt, and the wait goes on.
    while (!interrupted_.load()) {
        const Wait w = waitFor(POLLIN);
        if (w == Wait::Failed)
            return false;
        if (w == Wait::Ready)
            return true;
    }
    // Used up here, so one interrupt ends one wait. The caller gets false for an interrupt and for
    // a failure alike; only the failure leaves a recorded cause.
    interrupted_.store(false);
    return false;
}

// Bytes ----

bool MailStream::writeRaw(std::string_view bytes)
{
    while (!bytes.empty()) {
        // Sent bytes count from when the send began: the peer may read them, and whoever
        // watches the peer go on, before this thread runs again.
        const double began = clock_->monotonic();
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
        // that would end the process. The send may take only part of the bytes; the loop goes on
        // with the rest.
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            markActivity(began);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            // A wake by interruptWait is no reason to stop in mid-send: the send is tried again
            // and interrupted_ stays set for waitReadable.
            if (waitFor(POLLOUT) == Wait::Failed)
                return false;
            continue;
        }
        fail(StreamFailure::Closed, std::string("send: ") + std::strerror(errno));
        return false;
    }
    return true;
}

bool MailStream::fillPlain()
{
    plain_.clear();
    plainOffset_ = 0;
    // Loops because received bytes need not yield plain text: a TLS record may be incomplete, or
    // carry only protocol messages.
    while (plain_.empty()) {
        if (fd_ < 0) {
            fail(StreamFailure::Closed, "not connected");
            return false;
        }
        const Wait w = waitFor(POLLIN);
        if (w == Wait::Failed)
            return false;
        if (w == Wait::Woken)
            continue;  // an IDLE interrupt while a command reads: not ours
        char buffer[16384];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n <= 0) {
            fail(StreamFailure::Closed,
                n == 0 ? "closed by the server" : std::string("recv: ") + std::strerror(errno));
            return false;
        }
        markActivity();
        bytesRead_.fetch_add(static_cast<std::uint64_t>(n));
        const std::string_view cipher(buffer, static_cast<std::size_t>(n));
        if (!tls_) {
            plain_.assign(cipher);
            continue;
        }
        const bool ok = tls_->receive(cipher, plain_);
        // Reading can oblige TLS to answer, so its output is sent here, and before `ok` is judged,
        // as in the handshake.
        if (!writeRaw(tls_->takeOutgoing()))
            return false;
        if (!ok) {
            fail(StreamFailure::Closed, "TLS: " + tls_->failure());
            return false;
        }
    }
    // Runs before read() copies anything from this chunk, so that the parser doesn't recurse into
    // a response that is refused here.
    if (options_.protocol == Protocol::Imap && !checkNesting(plain_)) {
        fail(StreamFailure::Malformed,
            "response nested too deep, literal too large or response code unreadable");
        return false;
    }
    logBytes(false, plain_);
    return true;
}

long MailStream::read(void* buffer, std::size_t size)
{
    // The socket is touched only once plain_ is used up. With 10 bytes buffered and size 4, three
    // calls give 4, 4 and 2. A close by the server comes out as -1 through fillPlain, not as 0.
    if (plainOffset_ >= plain_.size() && !fillPlain())
        return -1;
    const std::size_t n = std::min(size, plain_.size() - plainOffset_);
    std::memcpy(buffer, plain_.data() + plainOffset_, n);
    plainOffset_ += n;
    return static_cast<long>(n);
}

long MailStream::write(const void* buffer, std::size_t size)
{
    if (failure_.load() != StreamFailure::None || cancelled_.load())
        return -1;
    const std::string_view plain(static_cast<const char*>(buffer), size);
    // Logged before encryption, as this is the last place where the text is readable.
    logBytes(true, plain);
    if (!tls_)
        return writeRaw(plain) ? static_cast<long>(size) : -1;
    if (!tls_->send(plain)) {
        fail(StreamFailure::Closed, "TLS: " + tls_->failure());
        return -1;
    }
    // Reports the whole size or -1, never a partial count, because writeRaw loops until everything
    // is sent.
    return writeRaw(tls_->takeOutgoing()) ? static_cast<long>(size) : -1;
}

// A small scanner over the response grammar: quoted strings, {n} literals and parentheses.
// libetpan's parser recurses once per parenthesis, so a hostile server could otherwise
// exhaust the session thread's stack.
bool MailStream::checkNesting(std::string_view plain)
{
    // recv can cut a response anywhere, even inside "{12}", so the scanner's state lives in
    // members and carries on with the next chunk.
    for (std::size_t i = 0; i < plain.size(); ++i) {
        const char c = plain[i];
        // Only in ordinary text: "[PERMANENTFLAGS (" inside a quoted string or a literal is data,
        // such as a mail's subject.
        if (scan_ == Scan::Normal && !checkPermanentFlags(c))
            return false;
        if (greeting_ && !checkGreetingCode(c))
            return false;
        switch (scan_) {
        case Scan::Literal: {
            const std::size_t take
                = static_cast<std::size_t>(std::min<std::uint64_t>(literalLeft_, plain.size() - i));
            literalLeft_ -= take;
            // Jumps over the literal's bytes in one step; the loop's own ++i supplies the missing
            // one. `take` is at least 1, since this state is entered only with bytes left to skip.
            i += take - 1;
            if (literalLeft_ == 0)
                scan_ = Scan::Normal;
            break;
        }
        case Scan::Quoted:
            if (c == '\\')
                scan_ = Scan::QuotedEscape;
            else if (c == '"')
                scan_ = Scan::Normal;
            else if (c == '\n') {
                // A quoted string can't run over a line end. Going back to normal keeps one stray
                // quote from hiding all later parentheses from the count.
                scan_ = Scan::Normal;
                depth_ = 0;
            }
            break;
        case Scan::QuotedEscape:
            scan_ = Scan::Quoted;
            break;
        case Scan::LiteralCount:
            if (c >= '0' && c <= '9') {
                // Checked before multiplying: up to this bound, ten times the value plus 9 still
                // fits in 64 bits, so a long row of digits can't wrap round to a small size.
                if (literalLeft_ > (UINT64_MAX - 9) / 10)
                    return false;
                literalLeft_ = literalLeft_ * 10 + static_cast<std::uint64_t>(c - '0');
            } else if (c == '}') {
                if (literalLeft_ > kMaxLiteralBytes)
                    return false;
                scan_ = Scan::LiteralCr;
            } else {
                // Not a literal after all, as in "{abc". The character is read again because it
                // may be a quote or a parenthesis that counts. If it is the first of the chunk, i
                // wraps below zero and the loop's ++i brings it back to 0.
                scan_ = Scan::Normal;
                --i;  // look at it again as ordinary text
            }
            break;
        case Scan::LiteralCr:
            scan_ = c == '\r' ? Scan::LiteralLf : Scan::Normal;
            if (c == '\n')
                depth_ = 0;
            break;
        case Scan::LiteralLf:
            if (c == '\n')
                scan_ = literalLeft_ > 0 ? Scan::Literal : Scan::Normal;
            else
                scan_ = Scan::Normal;
            break;
        case Scan::Normal:
            if (c == '"') {
                scan_ = Scan::Quoted;
            } else if (c == '{') {
                scan_ = Scan::LiteralCount;
                literalLeft_ = 0;
            } else if (c == '(') {
                if (++depth_ > kMaxResponseNesting)
                    return false;
            } else if (c == ')') {
                // A surplus ")" is ignored, so the depth can't drop below zero and make room for
                // deeper nesting later.
                if (depth_ > 0)
                    --depth_;
            } else if (c == '\n') {
                depth_ = 0;  // a response ends at a line end outside literals
            }
            break;
        }
    }
    return true;
}

namespace {

// What may start a flag: an atom character (8-bit ones let through, as libetpan reads them).
bool startsFlag(char c)
{
    // Unsigned, because 8-bit characters would be negative as plain char and fail the comparison
    // with 0x20.
    const auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte != 0x7F
        && std::string_view("(){%*\"\\]").find(c) == std::string_view::npos;
}

}  // namespace

// libetpan 1.9.4 reads "[PERMANENTFLAGS (" and then, when no flag follows and no ")" closes
// the list, frees the list it never made: a null dereference on the session thread. The
// first thing after the parenthesis must be ")" or a flag ("\*", "\Seen", "$Label").
bool MailStream::checkPermanentFlags(char c)
{
    static constexpr std::string_view kName = "permanentflags";
    const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    // For "[PERMANENTFLAGS (\*)]" the states run Name for 14 letters, then Space, Open, First and
    // Backslash, where "*" is accepted. With "(]" the "]" arrives in First and the response is
    // refused.
    switch (perm_) {
    case Perm::None:
        break;
    case Perm::Name:
        if (lower == kName[permMatched_]) {
            if (++permMatched_ == kName.size())
                perm_ = Perm::Space;
            return true;
        }
        break;
    case Perm::Space:
        if (c == ' ') {
            perm_ = Perm::Open;
            return true;
        }
        break;
    case Perm::Open:
        if (c == ' ')
            return true;
        if (c == '(') {
            perm_ = Perm::First;
            return true;
        }
        break;
    case Perm::First:
        if (c == ' ')
            return true;
        if (c == '\\') {
            perm_ = Perm::Backslash;
            return true;
        }
        perm_ = Perm::None;
        return c == ')' || startsFlag(c);
    case Perm::Backslash:
        perm_ = Perm::None;
        return c == '*' || startsFlag(c);
    }
    // Reached when the match broke off. The character that broke it may itself be a "[", so the
    // search can start again on the spot.
    perm_ = c == '[' ? Perm::Name : Perm::None;
    permMatched_ = 0;
    return true;
}

// libetpan 1.9.4 reads the greeting without a parser context, and a PERMANENTFLAGS or
// BADCHARSET code with its list (which belong to SELECT and SEARCH answers, never to a
// greeting) dereferences that null context. The greeting is the first line.
bool MailStream::checkGreetingCode(char c)
{
    if (c == '\n') {
        greeting_ = false;
        return true;
    }
    if (c == '[') {
        inGreetingCode_ = true;
        greetingCode_.clear();
        return true;
    }
    if (!inGreetingCode_)
        return true;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
        // The cap bounds memory. It can't cause a false match: a word cut to 16 letters is still
        // longer than either name, the longer of which has 14.
        if (greetingCode_.size() < 16)
            greetingCode_ += static_cast<char>(c | 0x20);
        return true;
    }
    inGreetingCode_ = false;
    // Only a space after the name means that a list may follow. "[PERMANENTFLAGS (" is refused,
    // "[BADCHARSET]" and "[CAPABILITY IMAP4rev1]" pass.
    return c != ' ' || (greetingCode_ != "permanentflags" && greetingCode_ != "badcharset");
}

// Logging ----

void MailStream::logBytes(bool sent, std::string_view bytes)
{
    if (!options_.logger && foundation::logLevel() > foundation::LogLevel::Debug)
        return;
    // Each direction collects its own line, since chunks end anywhere: "a1 NO" followed by
    // "OP\r\n" is logged as one line.
    std::string& line = sent ? sentLine_ : receivedLine_;
    bool& truncated = sent ? sentTruncated_ : receivedTruncated_;
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        const std::string_view piece
            = bytes.substr(0, end == std::string_view::npos ? bytes.size() : end + 1);
        // Only the front of a long line is kept, which is enough for logLine: the words it
        // classifies by come first.
        if (line.size() < kMaxLogLine)
            line.append(piece.substr(0, kMaxLogLine - line.size()));
        if (line.size() + piece.size() > kMaxLogLine && end == std::string_view::npos)
            truncated = true;
        bytes.remove_prefix(piece.size());
        if (end == std::string_view::npos)
            break;
        logLine(sent, std::move(line), truncated);
        line.clear();
        truncated = false;
    }
}

void MailStream::logLine(bool sent, std::string line, bool truncated)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    bool isPrivate = false;
    if (sent) {
        if (options_.protocol == Protocol::Imap) {
            // An IMAP command follows its tag, so "a1 LOGIN ..." is recognised by word 1; SMTP has
            // no tag and uses word 0.
            const std::string command = upperWord(line, 1);
            if (command == "LOGIN" || command == "AUTHENTICATE")
                authInProgress_ = true;
        } else if (upperWord(line, 0) == "AUTH") {
            authInProgress_ = true;
        }
        // Everything the client sends between the start of a login and the server's verdict
        // carries the credential in some encoding.
        isPrivate = authInProgress_;
    } else if (authInProgress_) {
        // "+" in IMAP and "334" in SMTP ask the client for more, so its next line is part of the
        // login too and stays out of the log.
        if (options_.protocol == Protocol::Imap)
            authInProgress_ = line.starts_with("+");
        else
            authInProgress_ = line.starts_with("334");
    }
    if (isPrivate)
        return;
    if (truncated)
        line += " …";
    const ConnectionLogType type = sent ? ConnectionLogType::Sent : ConnectionLogType::Received;
    if (options_.logger)
        options_.logger(type, line);
    foundation::logDebug("mail", (sent ? "> " : "< ") + line);
}

}  // namespace mail::internal
