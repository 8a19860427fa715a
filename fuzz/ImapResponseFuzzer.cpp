// Server answers to a session's login, NAMESPACE, LIST, SELECT, the list FETCH (UID, flags,
// BODYSTRUCTURE, header, size) and a part fetch, fed through our stream driver (with its
// nesting bound) into libetpan's parser and on into our conversions. Whatever the bytes, the
// session must end with a value or an error, never a crash, a hang or a leak.
#include "platform/mail/internal/ImapConnection.h"
#include "platform/mail/internal/ImapConvert.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

// libetpan 1.9.4's response parser leaks what it built so far when an answer breaks off
// (a few bytes each, on its error paths), as does mailimap_connect with a BYE greeting: not
// ours to mend. What our code allocates (sets, fetch types, flag lists) is still checked.
// libetpan keeps no frame pointers: the slow unwinder sees through it to the frames above. That
// costs every allocation, so scripts/test searches with the fast one and leak checks off, then
// runs the corpus and what the search added once more with these options (a leak pass).
// Each input allocates fresh stream buffers; a small quarantine reuses their memory instead of
// touching new pages every time, and still outlasts one input's frees.
extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0:quarantine_size_mb=16";
}

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:mailimap_parse_response\n"
           "leak:mailimap_greeting_new\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    if (size > 512 * 1024)
        return 0;
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return 0;
    const std::string answers(reinterpret_cast<const char*>(bytes), size);
    // The server's side writes everything and hangs up; the client's commands pile up unread.
    // What fits in the socket's buffer goes in at once: a thread per input (and the sanitizer's
    // bookkeeping of it) would cost more than the session itself.
    std::size_t sent = 0;
    while (sent < answers.size()) {
        const ssize_t n = ::send(
            fds[1], answers.data() + sent, answers.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n <= 0)
            break;
        sent += static_cast<std::size_t>(n);
    }
    std::thread server;
    if (sent < answers.size()) {
        server = std::thread([fd = fds[1], &answers, sent]() mutable {
            while (sent < answers.size()) {
                const ssize_t n
                    = ::send(fd, answers.data() + sent, answers.size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += static_cast<std::size_t>(n);
            }
            ::shutdown(fd, SHUT_WR);
        });
    } else {
        ::shutdown(fds[1], SHUT_WR);
    }
    {
        mail::SessionSettings settings;
        settings.host = "fuzz.orbalt.test";
        settings.username = "alice";
        settings.password = "pw";
        mail::internal::ImapConnection connection(settings, nullptr, fds[0]);
        std::string prefix;
        char delimiter = 0;
        if (auto folders = connection.folders(prefix, delimiter)) {
            for (const mail::ImapFolder& folder : folders.value())
                (void)mail::decodeModifiedUtf7(folder.path);
        }
        if (auto messages = connection.fetchByNumber("INBOX", 1045, 1, UINT64_MAX)) {
            for (const mail::ImapMessage& message : messages.value()) {
                for (const mail::Part* part : message.mainPart.textParts())
                    (void)mail::internal::sectionFor(part->partID);
                (void)message.attachments();
            }
        }
        if (auto part = connection.fetchSection("INBOX", 3, 0, "2", 0, 4096))
            (void)mail::internal::decodeTransfer(part.value(), mail::Encoding::Base64);
    }
    if (server.joinable())
        server.join();
    ::close(fds[1]);
    return 0;
}
