// Feeds arbitrary bytes to the mail layer's HTML readers: the sanitiser and the styled-text
// reader, and the writer on what the reader made (read back once more). None may crash, hang
// or leak; the output stays valid UTF-8 and the sanitiser's holds no active element.
#include "fuzz/MailFuzzChecks.h"
#include "platform/mail/HtmlSanitizer.h"
#include "platform/mail/HtmlText.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Every input goes through three lenient HTML parses, each allocating fresh contexts and
// buffers; a small quarantine reuses their memory instead of touching new pages every time,
// and still outlasts one input's frees. The allocator keeps what the quarantine hands back:
// returning it to the system took about one call per input (one per free page range), each
// flushing the page tables of every core, and the next inputs faulted the pages in again.
extern "C" const char* __asan_default_options()
{
    return "quarantine_size_mb=16:allocator_release_to_os_interval_ms=-1";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using mailfuzz::check;
    using mailfuzz::isValidUtf8;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    mail::SanitizedHtml safe = mail::sanitizeHtml(input);
    check(isValidUtf8(safe.html));
    for (const char* banned :
        { "<script", "<iframe", "<object", "<embed", "<form", "<meta", "<base", "<link", "<svg" })
        check(safe.html.find(banned) == std::string::npos);
    std::vector<mail::TextRun> runs = mail::htmlToRuns(input);
    for (const mail::TextRun& run : runs)
        check(isValidUtf8(run.text));
    std::string document = mail::runsToHtml(runs);
    check(isValidUtf8(document));
    (void)mail::htmlToRuns(document);
    return 0;
}
