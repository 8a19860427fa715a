// The chat screen's pure rules. Text work converts to UTF-16 once per call, so every index is
// the text view's; a keystroke in a long text costs one conversion and one backward walk.
#include "app/UI/chat/model/JTChatRules.h"

#include "app/EIM_XMPP/Model/MessageModel.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace JTChatRules {

namespace {

using foundation::utf16ToUtf8;
using foundation::utf8ToUtf16;

// Kinds the app adds beyond the library's.
constexpr std::int64_t kGroupChange = 7;
constexpr std::int64_t kAnnouncement = 14;
constexpr std::int64_t kVoiceCall = 15;

bool isCjk(char16_t c)
{
    // Both ends count as inside. A Latin letter, a digit, a blank or half of a surrogate pair is
    // outside, so one of these between the brackets rules the key out.
    return c >= 0x4E00 && c <= 0x9FA5;
}

// Looks backward from the last unit and gives up after five steps, so the cost does not grow with
// the text. The length returned includes both brackets, so callers can cut exactly that many units
// off the end.
std::size_t trailingEmoticon(std::u16string_view t, const IsEmoticonKey& isKey)
{
    if (t.empty() || t.back() != u']')
        return 0;
    std::size_t end = t.size() - 1;  // index of "]"
    // "[" must come after one to four characters, that is at most five units back.
    for (std::size_t k = 1; k <= 5 && k <= end; ++k) {
        char16_t c = t[end - k];
        if (c == u'[') {
            if (k == 1)
                return 0;  // "[]" holds no character
            // k is the distance from "]" back to "[". For "[微笑]" the "]" is at index 3 and the "["
            // is found at k = 3, which gives a length of 4.
            std::size_t length = k + 1;
            auto key = utf16ToUtf8(t.substr(t.size() - length));
            // The first "[" met decides: if the table does not know the key, or no table function
            // was given, the text ends with no emoticon.
            return isKey && isKey(key) ? length : 0;
        }
        if (!isCjk(c))
            return 0;
    }
    return 0;  // five or more characters, or no "[" before them: no key
}

bool isTrimmed(char16_t c)
{
    switch (c) {
    case u' ':
    case u'\t':
    case u'\n':
    case u'\r':
    case 0x0B:
    case 0x0C:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
        return true;
    default:
        // U+200B, the zero-width space, lies just past this range and is kept, so a text made only
        // of it does not count as empty.
        return c >= 0x2000 && c <= 0x200A;
    }
}

bool isDecimal(std::string_view s)
{
    return !s.empty()
        && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string_view withoutLeadingZeros(std::string_view s)
{
    std::size_t i = 0;
    // Stops before the last digit, so "000" becomes "0" and not an empty string.
    while (i + 1 < s.size() && s[i] == '0')
        ++i;
    return s.substr(i);
}

// Does no bounds check: the caller must know that four bytes are present from `at`. Each byte is
// widened to 32 bits before its shift, so the top one cannot run into the sign bit of an int.
std::uint32_t le32(const foundation::Data& d, std::size_t at)
{
    return std::uint32_t(d[at]) | std::uint32_t(d[at + 1]) << 8 | std::uint32_t(d[at + 2]) << 16
        | std::uint32_t(d[at + 3]) << 24;
}

bool idAt(const foundation::Data& d, std::size_t at, const char* id)
{
    // The size test comes first, so a position too near the end gives false and nothing is read
    // past the data.
    return at + 4 <= d.size() && std::memcmp(d.data() + at, id, 4) == 0;
}

// The first entry with the key wins. An empty result means either no entry or an entry with an
// empty id, and callers treat both as not picked.
std::string dictValue(const MentionDict& dict, std::string_view key)
{
    for (const auto& [k, v] : dict)
        if (k == key)
            return v;
    return {};
}

}  // namespace

// Input bar edits ------------------------------------------------------------------------------

std::optional<std::size_t> mentionTokenStart(std::u16string_view text, std::size_t endMark)
{
    // The walk starts one unit before `endMark`, so the closing mark itself is not taken for an
    // earlier one. With `endMark` at 0 the loop does not run and the result is nullopt.
    for (std::size_t i = std::min(endMark, text.size()); i-- > 0;) {
        if (text[i] == kEndMark)
            return i + 1;
        if (text[i] == u'@')
            return i;
    }
    return std::nullopt;
}

std::size_t trailingEmoticonLength(std::string_view text, const IsEmoticonKey& isKey)
{
    return trailingEmoticon(utf8ToUtf16(text), isKey);
}

BarEdit barEdit(std::string_view text, foundation::TextRange range, std::string_view replacement,
    const IsEmoticonKey& isKey)
{
    BarEdit edit;
    if (replacement == "\n") {
        edit.action = BarEdit::Action::Send;
        return edit;
    }
    if (replacement == "@") {
        edit.action = BarEdit::Action::AskMember;
        return edit;
    }
    // The tests above compare the whole replacement, so pasted text that merely contains a line
    // end or an "@" is let through here as an ordinary edit.
    if (!replacement.empty())
        return edit;

    // Set before the test for an empty text, so the caller can tell a deletion even when there was
    // nothing to delete.
    edit.isDelete = true;
    std::u16string t = utf8ToUtf16(text);
    if (t.empty())
        return edit;
    std::size_t at = std::min(range.location, t.size());
    // For a backspace, the range starts at the unit about to go. In "hi @Bob " plus its end mark,
    // the mark is at 8 and the "@" at 3, so six units go and the cursor lands at 3.
    if (at < t.size() && t[at] == kEndMark) {
        if (auto start = mentionTokenStart(t, at)) {
            // The token from its "@" to its end mark goes whole; the rest of a selection stays.
            t.erase(*start, at - *start + 1);
            edit.action = BarEdit::Action::Replaced;
            edit.text = utf16ToUtf8(t);
            edit.cursor = *start;
            return edit;
        }
    }
    // A backspace at the end of a text that ends with an emoticon key takes the whole key. A
    // deletion elsewhere is an ordinary one.
    if (range.end() >= t.size()) {
        if (std::size_t n = trailingEmoticon(t, isKey)) {
            t.erase(t.size() - n);
            edit.action = BarEdit::Action::Replaced;
            edit.text = utf16ToUtf8(t);
            edit.cursor = t.size();
        }
    }
    return edit;
}

bool exceedsLimit(std::string_view text)
{
    // Counts the raw text, with outer blanks and end marks included. checkText trims first, so
    // 3000 characters between blanks exceed the limit here and still pass there.
    return foundation::utf16Length(text) > kMaxTextUnits;
}

// Input bar growth ---------------------------------------------------------------------------

BarGrowth barGrowth(double lineHeight, double fitHeight, double currentHeight)
{
    // With a line height of 20, fourLines is 4 * 25 + 8 = 108, so a fit height between 40 and 108
    // is taken over as it is. A fit of 60 over a current height of 26 gives a delta of 34.
    const double L = lineHeight, F = fitHeight, C = currentHeight;
    const double fourLines = 4 * (L + kBarLineSpacing) + 2 * kBarPadding;
    BarGrowth g;
    if (2 * L < F && F < fourLines) {
        g = { true, false, F, F - C };
    } else if (F < C && F >= L + 2 * kBarPadding) {
        // Tells a view that was several lines high from one near a single line. With a line height
        // of 20 and a fit of 28, a current height of 100 is 74 above one line, more than 50, and
        // shrinks to 28; a current height of 60 is only 34 above and snaps to the one-line height.
        if (C - kOneLineTextHeight > 2 * (L + kBarLineSpacing))
            g = { true, false, F, F - C };
        else
            g = { true, true, kOneLineTextHeight, kOneLineTextHeight - C };
    } else if (F > fourLines) {
        g = { true, false, C, 0 };  // from the fifth line on the text scrolls inside
    }
    return g;
}

// Emoticon pad ----------------------------------------------------------------------------------

PadInsertion insertEmoticon(
    std::string_view text, std::int64_t selectedLocation, std::string_view key)
{
    std::u16string t = utf8ToUtf16(text);
    std::u16string k = utf8ToUtf16(key);
    auto length = static_cast<std::int64_t>(t.size());
    // The location names the character before the insertion point, hence the plus one. In "ab" at
    // location 0, a key of four units goes in at 1 and the new location is 4, the key's "]", so a
    // second key inserted from there follows the first.
    std::int64_t i = selectedLocation == length ? selectedLocation : selectedLocation + 1;
    i = std::clamp<std::int64_t>(i, 0, length);
    t.insert(static_cast<std::size_t>(i), k);
    return { utf16ToUtf8(t), i + static_cast<std::int64_t>(k.size()) - 1 };
}

std::string deleteFromPad(std::string_view text, const IsEmoticonKey& isKey)
{
    std::u16string t = utf8ToUtf16(text);
    // The key is tested first, because removing a single unit would take only the "]" and leave a
    // broken key behind. An empty text passes both branches unchanged.
    if (std::size_t n = trailingEmoticon(t, isKey))
        t.erase(t.size() - n);
    else if (!t.empty())
        t.pop_back();
    return utf16ToUtf8(t);
}

// Sending text ----------------------------------------------------------------------------------

TextCheck checkText(std::string_view text)
{
    std::u16string t = utf8ToUtf16(text);
    std::size_t b = 0, e = t.size();
    while (b < e && isTrimmed(t[b]))
        ++b;
    // The bound is b, not 0, so a text of blanks alone ends with b == e and is reported as empty.
    while (e > b && isTrimmed(t[e - 1]))
        --e;
    if (b == e)
        return TextCheck::Empty;
    return e - b > kMaxTextUnits ? TextCheck::TooLong : TextCheck::Ok;
}

std::string withoutEndMarks(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    // Going byte by byte is enough: 0x1B is ASCII, and no byte of a longer UTF-8 sequence has that
    // value.
    for (char c : text)
        if (c != '\x1b')
            out += c;
    return out;
}

// Mentions -------------------------------------------------------------------------------------

std::string mentionKey(const MentionDict& dict, std::string_view name)
{
    std::string key(name);
    auto has = [&](const std::string& k) {
        return std::any_of(dict.begin(), dict.end(), [&](const auto& e) { return e.first == k; });
    };
    // Picking "Bob" three times yields "Bob", "Bob" with one mark and "Bob" with two.
    // extractMentions rebuilds the same keys by counting tokens, so the two must change together.
    while (has(key))
        key += '\x1b';
    return key;
}

MentionPick applyMentionPick(std::string_view before, std::size_t location, bool replacedOne,
    const std::optional<std::string>& name)
{
    std::u16string t = utf8ToUtf16(before);
    std::size_t at = std::min(location, t.size());
    std::u16string token = u"@";
    if (name)
        token += utf8ToUtf16(*name) + u" " + kEndMark;
    t.insert(at, token);
    std::size_t cursor = at + token.size();
    // `before` still holds the character the "@" replaced, and after the insertion it sits right
    // behind the token. With "abc", location 1 and a plain "@", the text becomes "a@bc" and then
    // "a@c".
    if (replacedOne && cursor < t.size())
        t.erase(cursor, 1);
    return { utf16ToUtf8(t), cursor };
}

std::vector<std::string> extractMentions(std::string_view text, const MentionDict& dict)
{
    std::u16string t = utf8ToUtf16(text);
    // Signed, because the backward walks below run down to -1, and n - 2 is negative for a text
    // shorter than two units, which then yields no mentions.
    auto n = static_cast<std::ptrdiff_t>(t.size());
    auto endsToken = [&](std::ptrdiff_t i) {
        return i >= 0 && i + 1 < n && t[std::size_t(i)] == u' '
            && t[std::size_t(i + 1)] == kEndMark;
    };
    std::vector<std::string> names;  // last token first
    std::ptrdiff_t e = n - 2;
    while (e >= 0) {
        if (endsToken(e)) {
            std::ptrdiff_t a = e - 1;
            // An "@" whose following text is not a picked name is passed over, so a name that
            // itself contains "@" can still match from its first one. The shortest picked name
            // wins.
            for (; a >= 0; --a) {
                if (t[std::size_t(a)] == u'@') {
                    auto name = utf16ToUtf8(t.substr(std::size_t(a + 1), std::size_t(e - a - 1)));
                    if (!dictValue(dict, name).empty()) {
                        names.push_back(std::move(name));
                        break;
                    }
                } else if (endsToken(a)) {
                    // Another token ends here before any name matched, so the later token is
                    // dropped and the walk goes on for this one. Moving e keeps a name from
                    // spanning two tokens.
                    e = a;
                }
            }
            // The walk reached the start without a match, so nothing earlier is left to find.
            if (a < 0)
                break;
            e = a;
        }
        if (e < 1)
            break;
        --e;
    }
    // The n-th token of a name, counted from the start, takes the n-th pick of that name.
    std::vector<std::string> ids(names.size());
    std::vector<std::pair<std::string, int>> seen;
    // `names` runs from the last token to the first, so counting down visits the tokens in text
    // order while each id keeps its name's index.
    for (std::size_t i = names.size(); i-- > 0;) {
        auto it = std::find_if(
            seen.begin(), seen.end(), [&](const auto& s) { return s.first == names[i]; });
        // Counts from 0, which is also the number of end marks on the key: the first "Bob" looks
        // up the bare name, the second the name with one mark.
        int nth = it == seen.end() ? 0 : ++it->second;
        if (it == seen.end())
            seen.emplace_back(names[i], 0);
        std::string id = dictValue(dict, names[i] + std::string(std::size_t(nth), '\x1b'));
        // A token without a pick of its own, such as a copied one, falls back to the first pick of
        // that name. That id is not empty, since the name was checked above, but it can appear
        // twice in the result.
        ids[i] = id.empty() ? dictValue(dict, names[i]) : id;
    }
    return ids;
}

// Rows ----------------------------------------------------------------------------------------

bool showsTimeStamp(std::optional<std::int64_t> previous, std::int64_t timeStamp)
{
    return !previous || timeStamp - *previous > 60;
}

bool showsTimeStampAt(const std::vector<std::shared_ptr<MessageModel>>& messages, std::size_t row)
{
    if (row >= messages.size())
        return false;
    std::optional<std::int64_t> previous;
    // A null previous message leaves `previous` unset, so the row shows its time stamp as a first
    // row would.
    if (row > 0 && messages[row - 1])
        previous = messages[row - 1]->timeStamp;
    return showsTimeStamp(previous, messages[row] ? messages[row]->timeStamp : 0);
}

Bubble bubbleFor(const MessageModel& m)
{
    const char* text = "chatMessageTextCellIdentifier";
    switch (m.fileType) {
    case MessageModel::kText:
        if (m.attribute == "jimao")
            return { BubbleKind::UrgentLetter, text, true };
        if (m.attribute == "richText")
            return { BubbleKind::RichText, "chatMessageRichTextCellIdentifier", true };
        if (m.attribute == "location")
            return { BubbleKind::Location, text, true };
        if (m.attribute == "cloud_file")
            return { BubbleKind::CloudFile, "chattMessageFileCellIdentifier", true };
        if (m.attribute.empty() || m.attribute == "file")
            return { BubbleKind::Text, text, true };
        // An attribute not listed above gets the upgrade text, so a new attribute needs its own
        // case before its message can be read.
        return { BubbleKind::TextReplaced, text, true };
    case MessageModel::kPicture:
    case MessageModel::kGif:
        return { BubbleKind::Picture, "chatMessageImageCellIdentifier", true };
    case MessageModel::kVoice:
        return { BubbleKind::Voice, "chatMessageAudioCellIdentifier", true };
    case kGroupChange:
        return { BubbleKind::GroupChange, "chatMessageGroupChangeCellIdentifier", false };
    case MessageModel::kNotice:
        return { BubbleKind::Notice, text, false };
    case kAnnouncement:
        return { BubbleKind::Announcement, text, false };
    case kVoiceCall:
        return { BubbleKind::VoiceCall, "chatVoIPCellIdentifier", true };
    default:
        return { BubbleKind::TextReplaced, text, true };
    }
}

bool playsIncomingSound(bool isSilence, std::int64_t fileType, bool hasMentionMark)
{
    if (isSilence || fileType == kGroupChange)
        return hasMentionMark;
    return true;
}

std::optional<std::string> webLinkToOpen(std::string_view link)
{
    // The cast matters: std::isspace is undefined for negative values, which bytes of non-ASCII
    // text can be where char is signed.
    while (!link.empty() && std::isspace(static_cast<unsigned char>(link.front())))
        link.remove_prefix(1);
    while (!link.empty() && std::isspace(static_cast<unsigned char>(link.back())))
        link.remove_suffix(1);
    if (link.empty())
        return std::nullopt;
    // A scheme is letters, digits, "+", "-" or "." before the first ":", ahead of any "/".
    std::size_t colon = link.find(':');
    std::size_t slash = link.find('/');
    // In "a/b:c" the slash comes before the colon, so the colon belongs to the path and the link
    // counts as having no scheme.
    bool hasScheme = colon != std::string_view::npos && colon > 0
        && (slash == std::string_view::npos || colon < slash)
        && std::all_of(link.begin(), link.begin() + long(colon), [](char c) {
               return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-'
                   || c == '.';
           });
    if (!hasScheme)
        return "http://" + std::string(link);
    // Lowered in a copy for the comparison alone; the link goes back in its own spelling.
    std::string scheme(link.substr(0, colon));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
        [](unsigned char c) { return char(std::tolower(c)); });
    if ((scheme == "http" || scheme == "https") && link.substr(colon).starts_with("://")
        && link.size() > colon + 3)
        return std::string(link);
    return std::nullopt;
}

// Voice -----------------------------------------------------------------------------------------

double wavDurationSeconds(const foundation::Data& wav)
{
    return wavDurationSeconds(wav, wav.size());
}

double wavDurationSeconds(const foundation::Data& head, std::uint64_t fileSize)
{
    // No read may pass this bound. It is at most `fileSize`, so the subtraction for `present`
    // below cannot wrap around.
    const std::size_t limit = std::size_t(std::min<std::uint64_t>(head.size(), fileSize));
    if (limit < 12 || !idAt(head, 0, "RIFF") || !idAt(head, 8, "WAVE"))
        return 0;
    std::uint32_t byteRate = 0;
    bool haveFormat = false;
    std::optional<std::uint64_t> dataBytes;
    std::size_t at = 12;
    while (at + 8 <= limit) {
        std::uint64_t size = le32(head, at + 4);
        std::size_t body = at + 8;
        std::uint64_t present = fileSize - body;
        if (idAt(head, at, "fmt ")) {
            // The 16 bytes must lie in the file and also in the head, since the byte rate is read
            // from the body at offset 8.
            if (size < 16 || present < 16 || body + 16 > limit)
                return 0;
            byteRate = le32(head, body + 8);
            haveFormat = true;
        } else if (idAt(head, at, "data")) {
            dataBytes = std::min(size, present);  // a header may claim more than was written
        }
        // A chunk that reaches the end of the file is the last. Stopping here also keeps an
        // inflated size from overflowing the next position.
        if (size >= present)
            break;
        // RIFF chunks are padded to an even length, so a chunk of 5 bytes is followed by one extra
        // byte.
        at = body + std::size_t(size) + (size & 1);
    }
    if (!haveFormat || !dataBytes || byteRate == 0)
        return 0;
    // 32000 data bytes at 16000 bytes per second give 2.0; sendAudio rounds this down and refuses
    // anything below 1.
    return double(*dataBytes) / double(byteRate);
}

// Server ids ------------------------------------------------------------------------------------

bool isNewerGuid(std::string_view guid, std::string_view than)
{
    if (!isDecimal(guid))
        return false;
    if (!isDecimal(than))
        return true;
    auto a = withoutLeadingZeros(guid), b = withoutLeadingZeros(than);
    // Without leading zeros the longer number is the larger: "0100" becomes "100" and beats "99".
    // Comparing text avoids the overflow a conversion to an integer could bring with long ids.
    if (a.size() != b.size())
        return a.size() > b.size();
    // For equal lengths the order of the digits as text is their numeric order. Equal ids give
    // false, so an id is not newer than itself.
    return a > b;
}

}  // namespace JTChatRules
