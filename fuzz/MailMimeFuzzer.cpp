// Feeds arbitrary bytes to the mail layer's readers of outside input: the message parser and
// both body renderings, the HTML sanitiser and the styled-text reader (and its writer on what
// it read). None may crash, hang or leak; renderings stay valid UTF-8 and the sanitiser's
// output holds no active element.
#include "platform/mail/HtmlSanitizer.h"
#include "platform/mail/HtmlText.h"
#include "platform/mail/MessageParser.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

// Every input goes through several lenient HTML parses, each allocating fresh contexts and
// buffers; a small quarantine reuses their memory instead of touching new pages every time,
// and still outlasts one input's frees. The allocator keeps what the quarantine hands back:
// returning it to the system took about one call per input (one per free page range), each
// flushing the page tables of every core, and the next inputs faulted the pages in again.
extern "C" const char* __asan_default_options()
{
    return "quarantine_size_mb=16:allocator_release_to_os_interval_ms=-1";
}

namespace {

bool isValidUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        std::size_t length = c < 0x80 ? 1
            : (c >> 5) == 0x6         ? 2
            : (c >> 4) == 0xE         ? 3
            : (c >> 3) == 0x1E        ? 4
                                      : 0;
        if (length == 0 || i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void checkSanitized(std::string_view html)
{
    mail::SanitizedHtml safe = mail::sanitizeHtml(html);
    check(isValidUtf8(safe.html));
    for (const char* banned :
        { "<script", "<iframe", "<object", "<embed", "<form", "<meta", "<base", "<link", "<svg" })
        check(safe.html.find(banned) == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    auto parsed = mail::MessageParser::parse(std::string(input));
    if (parsed.ok()) {
        std::string html = parsed.value().htmlBodyRendering();
        check(isValidUtf8(html));
        check(isValidUtf8(parsed.value().plainTextBodyRendering()));
        check(isValidUtf8(parsed.value().plainTextBodyRendering(false)));
        check(isValidUtf8(parsed.value().header().subject));
        (void)parsed.value().attachments();
        checkSanitized(html);
    }
    checkSanitized(input);
    std::vector<mail::TextRun> runs = mail::htmlToRuns(input);
    for (const mail::TextRun& run : runs)
        check(isValidUtf8(run.text));
    std::string document = mail::runsToHtml(runs);
    check(isValidUtf8(document));
    (void)mail::htmlToRuns(document);
    return 0;
}
