// The chat screen's rules that need no view and no store: the input bar's answers to an edit
// (mention tokens, emoticon tokens, Return and "@"), its growth by lines, the 3000-unit limit,
// emoticon insertion and deletion from the pad, mention picks and their extraction at send
// time, the time-stamp rule and the bubble of each message kind, the length of a recording
// from its WAV header, and the order of server ids. Pure functions; safe on any thread.
//
// Texts are UTF-8; every index, range and length counts UTF-16 units, as the text view does.
// Malformed UTF-8 reads as U+FFFD.
#pragma once

#include "platform/foundation/TextUnits.h"
#include "platform/foundation/Value.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class MessageModel;

namespace JTChatRules {

// The end mark of a mention token ("@", the name, a blank, then this).
inline constexpr char16_t kEndMark = 0x1B;
// Longest text the bar sends; one more shows kTooLongToast.
inline constexpr std::size_t kMaxTextUnits = 3000;
inline constexpr const char* kTooLongToast = "消息不能超过3000字";
inline constexpr const char* kEmptyToast = "不能发送空消息";

// Whether `key` is a key of the emoticon table.
using IsEmoticonKey = std::function<bool(std::string_view key)>;

// Input bar edits ----------------------------------------------------------------------------

// What the bar does with a replacement of `range` by `replacement`.
struct BarEdit {
    enum class Action {
        Allow,  // let the text view apply the edit
        Send,  // Return: send the whole text, insert nothing
        AskMember,  // "@": ask for a member, then let the "@" in
        Replaced,  // the bar changed the text itself (a token went); insert nothing
        TrimmedThenAllow,  // a trailing emoticon was cut back to its "["; the edit goes on
    };
    Action action = Action::Allow;
    bool isDelete = false;
    std::string text;  // Replaced and TrimmedThenAllow: the new text
    std::size_t cursor = 0;  // Replaced: where the empty selection goes
};
[[nodiscard]] BarEdit barEdit(std::string_view text, foundation::TextRange range,
    std::string_view replacement, const IsEmoticonKey& isKey);

// The start of the mention token that the end mark at `endMark` closes: the walk back stops at
// an earlier end mark (the token starts after it) or at an "@"; nullopt when it finds neither.
[[nodiscard]] std::optional<std::size_t> mentionTokenStart(
    std::u16string_view text, std::size_t endMark);

// The length in UTF-16 units of the emoticon key that ends `text` ("[", one to four characters
// of U+4E00...U+9FA5, "]", a key of the table); 0 when the text does not end with one.
[[nodiscard]] std::size_t trailingEmoticonLength(std::string_view text, const IsEmoticonKey& isKey);

// True when the bar shows kTooLongToast after a change that was not a deletion.
[[nodiscard]] bool exceedsLimit(std::string_view text);

// Input bar growth ----------------------------------------------------------------------------

inline constexpr double kBarPadding = 4;  // the text view's top and bottom insets
inline constexpr double kBarLineSpacing = 5;
inline constexpr double kOneLineTextHeight = 26;
inline constexpr double kOneLineFrameHeight = 35;

struct BarGrowth {
    bool resized = false;  // false: nothing changes size
    bool oneLine = false;  // back to the one-line heights
    double textViewHeight = 0;  // the new height when resized
    double delta = 0;  // how much the bar and the text frame grow (negative: shrink)
};
// `lineHeight` the font's line height, `fitHeight` what the whole text needs at the view's
// width, `currentHeight` the text view's height now.
[[nodiscard]] BarGrowth barGrowth(double lineHeight, double fitHeight, double currentHeight);

// Emoticon pad ---------------------------------------------------------------------------------

struct PadInsertion {
    std::string text;
    std::int64_t selectedLocation = 0;
};
// Inserts `key` after the character at `selectedLocation` (at the start for -1, at the end when
// it equals the text's length); the location moves to the key's last unit.
[[nodiscard]] PadInsertion insertEmoticon(
    std::string_view text, std::int64_t selectedLocation, std::string_view key);
// The pad's delete: a trailing emoticon key goes whole, else the last unit.
[[nodiscard]] std::string deleteFromPad(std::string_view text, const IsEmoticonKey& isKey);

// Sending text ----------------------------------------------------------------------------------

enum class TextCheck { Ok, Empty, TooLong };
// Blanks and line ends are trimmed for the check only.
[[nodiscard]] TextCheck checkText(std::string_view text);
// `text` without its end marks.
[[nodiscard]] std::string withoutEndMarks(std::string_view text);

// Mentions -------------------------------------------------------------------------------------

// Display-name key → member id ("<contact>_<corp>"), in the order the members were picked.
using MentionDict = std::vector<std::pair<std::string, std::string>>;

// The key under which a picked `name` goes: the name, with one end mark appended for each
// time a member of that name was already picked.
[[nodiscard]] std::string mentionKey(const MentionDict& dict, std::string_view name);

// The input after the member picker closed. `before` is the text when "@" was typed (the "@"
// not yet in it), `location` where the "@" went, `replacedOne` true when the "@" replaced one
// character. With a name the token "@<name> <end mark>" goes in, else the plain "@".
struct MentionPick {
    std::string text;
    std::size_t cursor = 0;
};
[[nodiscard]] MentionPick applyMentionPick(std::string_view before, std::size_t location,
    bool replacedOne, const std::optional<std::string>& name);

// The member ids of the whole mention tokens of `text`, the last token first. The n-th token
// (in text order) of a name takes the key with n end marks appended when that key was picked,
// so two members of the same name keep their own ids.
[[nodiscard]] std::vector<std::string> extractMentions(
    std::string_view text, const MentionDict& dict);

// Rows ------------------------------------------------------------------------------------------

// The first row shows a time stamp; another row when it is more than 60 s after the previous.
[[nodiscard]] bool showsTimeStamp(std::optional<std::int64_t> previous, std::int64_t timeStamp);
// The same for row `row` of a list of messages (false past its end).
[[nodiscard]] bool showsTimeStampAt(
    const std::vector<std::shared_ptr<MessageModel>>& messages, std::size_t row);

inline constexpr const char* kUpgradeText
    = "你收到一条消息，当前版本无法支持，请升级至最新版本查看";

enum class BubbleKind {
    Text,  // own text
    TextReplaced,  // the upgrade text instead of msg
    UrgentLetter,  // "jimao": the letter's content in the text bubble until its rows exist
    RichText,
    Location,  // own text, the location row's height
    CloudFile,
    Picture,
    Voice,
    GroupChange,
    Notice,
    Announcement,
    VoiceCall,
};
struct Bubble {
    BubbleKind kind = BubbleKind::Text;
    const char* identifier = "chatMessageTextCellIdentifier";
    bool hasDelegate = true;  // the screen answers the row's operations
};
[[nodiscard]] Bubble bubbleFor(const MessageModel& message);

// Whether a message arriving in the open chat plays the incoming alert: a silenced
// conversation or a group change plays it only when the conversation holds a mention of the
// user.
[[nodiscard]] bool playsIncomingSound(bool isSilence, std::int64_t fileType, bool hasMentionMark);

// The address a link card opens in the in-app web view: http and https only, "http://" before
// an address without a scheme; nullopt for any other scheme (javascript:, file:, an app's own).
[[nodiscard]] std::optional<std::string> webLinkToOpen(std::string_view link);

// Voice -----------------------------------------------------------------------------------------

// The length in seconds of a WAV recording: its data chunk (clamped to the bytes present) over
// the format's byte rate. 0 for bytes that are no RIFF/WAVE with a format and a data chunk.
[[nodiscard]] double wavDurationSeconds(const foundation::Data& wav);
// The same from `head`, the first bytes of a recording whose file holds `fileSize` bytes: the
// chunks must start within the head, the data chunk is clamped to the file.
[[nodiscard]] double wavDurationSeconds(const foundation::Data& head, std::uint64_t fileSize);

// Server ids ------------------------------------------------------------------------------------

// True when `guid` is a newer server id than `than`: both compare as whole numbers; a guid
// that is not a decimal number is never newer, and any number is newer than none.
[[nodiscard]] bool isNewerGuid(std::string_view guid, std::string_view than);

}  // namespace JTChatRules
