// Feeds arbitrary bytes to the mail layer's message parser: the pre-scan, libetpan's MIME
// parser behind it, the header and part readers and the body decoders. None may crash, hang or
// leak; the header's and every part's texts stay valid UTF-8. The renderings of what it reads
// have a target of their own (fuzz_mail_rendering), which spends about a third of its time in
// them and in charset detection; this one tries more messages in the same time.
#include "fuzz/MailFuzzChecks.h"
#include "platform/mail/MessageParser.h"

#include <cstdint>
#include <string>
#include <vector>

// A small quarantine reuses the memory of the parser's many small allocations instead of
// touching new pages every time, and still outlasts one input's frees. The allocator keeps
// what the quarantine hands back: returning it to the system took about one call per input
// (one per free page range), each flushing the page tables of every core.
extern "C" const char* __asan_default_options()
{
    return "quarantine_size_mb=16:allocator_release_to_os_interval_ms=-1";
}

namespace {

using mailfuzz::check;
using mailfuzz::isValidUtf8;

void checkAddresses(const std::vector<mail::Address>& addresses)
{
    for (const mail::Address& address : addresses) {
        check(isValidUtf8(address.displayName));
        check(isValidUtf8(address.mailbox));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto parsed
        = mail::MessageParser::parse(std::string(reinterpret_cast<const char*>(data), size));
    if (!parsed.ok())
        return 0;
    const mail::MessageParser& message = parsed.value();
    const mail::MessageHeader& header = message.header();
    check(isValidUtf8(header.subject));
    if (header.from)
        checkAddresses({ *header.from });
    checkAddresses(header.to);
    checkAddresses(header.cc);
    // The tree, without recursion: its depth is the parser's bound, not the stack's.
    std::vector<const mail::Part*> pending { &message.mainPart() };
    while (!pending.empty()) {
        const mail::Part* part = pending.back();
        pending.pop_back();
        check(isValidUtf8(part->mimeType));
        check(isValidUtf8(part->filename));
        check(isValidUtf8(part->contentID));
        for (const mail::Part& child : part->children)
            pending.push_back(&child);
    }
    for (const mail::Part* attachment : message.attachments())
        check(isValidUtf8(attachment->filename));
    return 0;
}
