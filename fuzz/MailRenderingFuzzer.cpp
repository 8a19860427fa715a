// Feeds arbitrary bytes to the mail layer's message parser and then its renderings (the HTML
// one, and both plain-text ones made from it). None may crash, hang or leak; the renderings stay
// valid UTF-8. The parser alone has a target of its own (fuzz_mail_mime), and so have the HTML
// readers (fuzz_mail_html).
#include "fuzz/MailFuzzChecks.h"
#include "platform/mail/MessageParser.h"

#include <cstdint>
#include <string>
#include <string_view>

// Each input goes through a lenient HTML parse per plain-text rendering, each allocating fresh
// contexts and buffers; a small quarantine reuses their memory instead of touching new pages
// every time, and still outlasts one input's frees. The allocator keeps what the quarantine
// hands back: returning it to the system took about one call per input (one per free page
// range), each flushing the page tables of every core, and the next inputs faulted the pages
// in again.
extern "C" const char* __asan_default_options()
{
    return "quarantine_size_mb=16:allocator_release_to_os_interval_ms=-1";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using mailfuzz::check;
    using mailfuzz::isValidUtf8;
    auto parsed
        = mail::MessageParser::parse(std::string(reinterpret_cast<const char*>(data), size));
    if (!parsed.ok())
        return 0;
    const mail::MessageParser& message = parsed.value();
    // The body is rendered once and both plain texts are made from one parse of that
    // rendering: what plainTextBodyRendering() gives (a unit test holds them equal) without
    // converting, rendering and parsing the body three times.
    std::string html = message.htmlBodyRendering();
    check(isValidUtf8(html));
    mail::PlainTextRenderings plain = mail::plainTextRenderingsFromHtml(html);
    check(isValidUtf8(plain.stripped));
    check(isValidUtf8(plain.lines));
    return 0;
}
