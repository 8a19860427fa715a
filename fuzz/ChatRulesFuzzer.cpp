// Feeds arbitrary bytes to the chat rules that read what users type and peers send: the input
// bar's answer to a deletion at every place, the pad's insertion and deletion, the member pick
// and the mention extraction, the text checks, the WAV header read and the guid order. Nothing
// may crash; edits stay inside the text, extracted ids come from the picks and a link card
// opens only web addresses.
#include "app/UI/chat/model/JTChatRules.h"

#include "platform/foundation/TextUnits.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool isKey(std::string_view key)
{
    return key == "[微笑]" || key == "[哈]" || key == "[一二三四]";
}

void check(bool ok)
{
    if (!ok)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace JTChatRules;
    std::string text(reinterpret_cast<const char*>(data), size);
    const std::size_t units = foundation::utf16Length(text);

    // A deletion of one unit, and of a selection, at every place (bounded for speed).
    for (std::size_t at = 0; at <= std::min<std::size_t>(units, 64); ++at) {
        for (std::size_t length : { std::size_t(0), std::size_t(1), std::size_t(3) }) {
            BarEdit edit = barEdit(text, { at, length }, "", isKey);
            if (edit.action == BarEdit::Action::Replaced) {
                std::size_t after = foundation::utf16Length(edit.text);
                check(after < units);
                check(edit.cursor <= after);
            }
        }
    }
    (void)barEdit(text, { units, 0 }, "\n", isKey);
    (void)barEdit(text, { units, 0 }, "@", isKey);
    check(trailingEmoticonLength(text, isKey) <= units);

    std::string padDeleted = deleteFromPad(text, isKey);
    check(foundation::utf16Length(padDeleted) <= units);
    PadInsertion inserted = insertEmoticon(text, static_cast<std::int64_t>(size % 7) - 1, "[微笑]");
    check(foundation::utf16Length(inserted.text)
        == foundation::utf16Length(foundation::sanitizedUtf8(text)) + 4);

    // Picks named by the text's own pieces, then extraction over the text and over the text
    // with the picks' tokens in it.
    MentionDict dict;
    std::size_t cut = size / 3;
    for (std::string name : { text.substr(0, cut), text.substr(cut, cut), std::string("A") })
        dict.emplace_back(mentionKey(dict, name), "id" + std::to_string(dict.size()));
    MentionPick pick = applyMentionPick(text, size % (units + 1), size % 2 == 0, dict[0].first);
    check(pick.cursor <= foundation::utf16Length(pick.text));
    for (const std::string* subject : { &text, &pick.text }) {
        for (const std::string& id : extractMentions(*subject, dict))
            check(std::any_of(
                dict.begin(), dict.end(), [&](const auto& e) { return e.second == id; }));
    }

    if (auto link = webLinkToOpen(text)) {
        std::string scheme = link->substr(0, 8);
        std::transform(scheme.begin(), scheme.end(), scheme.begin(),
            [](unsigned char c) { return char(std::tolower(c)); });
        check(scheme.starts_with("http://") || scheme.starts_with("https://"));
    }
    (void)checkText(text);
    (void)withoutEndMarks(text);
    (void)exceedsLimit(text);
    foundation::Data wav(data, data + size);
    double seconds = wavDurationSeconds(wav);
    check(std::isfinite(seconds) && seconds >= 0);
    // The screen reads a recording's first bytes and its size: for a file that fits in what
    // was read, the same length; a longer claimed size never gives a negative or endless one.
    check(wavDurationSeconds(wav, size) == seconds);
    double claimed = wavDurationSeconds(wav, std::uint64_t(size) * 2 + 1000);
    check(std::isfinite(claimed) && claimed >= 0);
    std::string_view half(text);
    (void)isNewerGuid(half.substr(0, size / 2), half.substr(size / 2));
    return 0;
}
