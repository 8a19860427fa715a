// One pass over the lines of a message: header blocks are read for their Content-Type, body
// lines are compared only with the boundaries of the open multiparts (at most kMaxMimeDepth),
// so the pass is linear in the message.
#include "platform/mail/internal/MimeScan.h"

#include "platform/mail/internal/Charset.h"
#include "platform/mail/internal/HeaderText.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace mail::internal {

namespace {

// A header block's Content-Type: its unfolded text and what it reads as.
struct ContentType {
    std::string raw;
    MimeValue value;
    std::string libetpanBoundary;  // the boundary libetpan reads from its copy, for a multipart
    bool encodedBody = false;  // the last Content-Transfer-Encoding is base64 or quoted-printable
};

struct Frame {
    std::vector<std::string> boundaries;  // none for an embedded message
    bool digest = false;
    std::size_t bodyStart = 0;  // of a multipart
    bool opened = false;  // a delimiter opened a part
    bool closed = false;  // its close delimiter came; it stays until an enclosing one ends it
    std::string libetpanBoundary;  // see ContentType
};

enum class Delimiter { None, Open, Close };

// libetpan reads a Content-Type as header text before its parameters: from a "=?" that starts
// no encoded word on it loses the rest, and it makes a run of blanks one. In its copy of a
// multipart's Content-Type the "?" of each "=?" and the blanks of quoted values stand in as "_"
// (and so on the delimiter lines), so the boundary it reads is the one written.
constexpr char kStandIn = '_';

// The spellings of a multipart's boundary a line is compared with: as written, as libetpan
// reads it, quoted with and without escapes. More only cost each delimiter line its compares.
constexpr std::size_t kMaxBoundaries = 8;

std::string collapseBlankRuns(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const bool blank = c == ' ' || c == '\t';
        if (blank && !out.empty() && out.back() == ' ')
            continue;
        out += blank ? ' ' : c;
    }
    return out;
}

// The boundary as libetpan reads it from its copy.
std::string libetpanBoundary(std::string text)
{
    for (std::size_t at = 0; at < text.size(); ++at)
        if (text[at] == ' ' || text[at] == '\t'
            || (text[at] == '?' && at > 0 && text[at - 1] == '='))
            text[at] = kStandIn;
    return text;
}

std::string unfold(std::string_view raw)
{
    std::string out;
    out.reserve(raw.size());
    for (char c : raw)
        if (c != '\r' && c != '\n')
            out += c;
    return out;
}

// The scans' work on this thread, for MimeScanTestApi.
thread_local std::size_t tBytesVisited = 0;

class Scanner {
public:
    Scanner(std::string_view message, std::span<const std::size_t> loneCrLineFeeds,
        std::size_t baseDepth)
        : message_(message)
        , loneCrLineFeeds_(loneCrLineFeeds)
        , baseDepth_(baseDepth)
    {
        result_.bounded = message;
    }

    MimeScan run()
    {
        std::size_t pos = readHeader(0, 0);
        while (pos < message_.size()) {
            std::size_t next = 0;
            std::string_view line = visitLine(pos, next);
            if (line.size() >= 3 && line[0] == '-' && line[1] == '-') {
                if (followsLoneCr(pos)) {
                    // Text, which libetpan must not split at either.
                    if (!frames_.empty())
                        hideDelimiter(pos);
                } else if (auto after = boundaryLine(line, next)) {
                    pos = *after;
                    continue;
                }
            }
            pos = next;
        }
        closeFrames(0);
        result_.bytesVisited = visited_;
        tBytesVisited += visited_;
        return std::move(result_);
    }

private:
    // The line of the message at `pos`, counted as visited.
    std::string_view visitLine(std::size_t pos, std::size_t& next)
    {
        std::string_view line = lineAt(message_, pos, next);
        visited_ += next - pos;
        return line;
    }

    // Reads the header block at `start`; answers where its body starts. `partStart` is where
    // libetpan starts the part (before `start` when it has no header fields), its key in
    // opaqueHeaders. An embedded message's header follows at once, so this loops instead of
    // recursing.
    std::size_t readHeader(std::size_t start, std::size_t partStart)
    {
        for (;;) {
            bool runsIntoDelimiter = false;
            std::size_t end = headerBlockEnd(start, runsIntoDelimiter);
            std::string_view block = message_.substr(start, end - start);
            cutDeepComments(start, block);
            std::optional<ContentType> type = readFieldsForLibetpan(start, block, false);
            if (runsIntoDelimiter) {
                // No body, so nothing nests in it, whatever its type.
                result_.headerOnlyParts.emplace(partStart, end);
                if (type && result_.declaredCharset.empty())
                    result_.declaredCharset = lowerAscii(type->value.parameter("charset"));
                return end;
            }
            // Only the first Content-Type counts, when well-formed, for us and (the others
            // hidden) for libetpan alike.
            bool multipart = false;
            bool message = false;
            bool digest = false;
            bool encodedMessage = false;
            bool hasType = type.has_value();
            std::vector<std::string> boundaries;
            if (type) {
                const MimeValue& value = type->value;
                if (value.value.starts_with("multipart/")) {
                    multipart = true;
                    digest = value.value == "multipart/digest";
                    // A boundary is never decoded: parameters hold no encoded words. A line
                    // with the boundary as written or as libetpan reads it from its copy (see
                    // kStandIn; a run of blanks one where the copy could not turn them) is a
                    // delimiter for both.
                    for (const MimeValue::Parameter& parameter : value.parameters)
                        if (parameter.name == "boundary" && parameter.charset.empty()) {
                            addBoundary(boundaries, parameter.bytes);
                            addBoundary(boundaries, libetpanBoundary(parameter.bytes));
                            addBoundary(boundaries, collapseBlankRuns(parameter.bytes));
                        }
                    visited_ += collectRawBoundaries(type->raw, boundaries);
                    for (std::size_t i = 0, count = boundaries.size(); i < count; ++i)
                        addBoundary(boundaries, libetpanBoundary(boundaries[i]));
                } else if (value.value.starts_with("message/")) {
                    message = true;
                    encodedMessage = value.value == "message/rfc822" && type->encodedBody;
                }
                if (result_.declaredCharset.empty())
                    result_.declaredCharset = lowerAscii(value.parameter("charset"));
            }
            const bool messageByDefault = !hasType && !frames_.empty() && frames_.back().digest;
            message = message || messageByDefault;
            multipart = multipart && !boundaries.empty();
            if (!multipart && !message)
                return end;
            // A digest's parts are messages, so it takes two levels.
            std::size_t levels = (multipart ? (digest ? 2 : 1) : 0) + (message ? 1 : 0);
            const std::size_t depth = baseDepth_ + frames_.size() + levels;
            result_.deepestNesting = std::max(result_.deepestNesting, depth);
            if (depth > kMaxMimeDepth) {
                makeOpaque(start, partStart, block);
                // No Content-Type to turn: libetpan reads the embedded message all the same,
                // so its header names nothing libetpan follows.
                if (messageByDefault) {
                    bool unused = false;
                    const std::size_t innerEnd = headerBlockEnd(end, unused);
                    readFieldsForLibetpan(end, message_.substr(end, innerEnd - end), true);
                }
                return end;
            }
            if (encodedMessage) {
                // Its body is no message until decoded: libetpan keeps it as one body, and
                // the parser reads it once decoded, at this depth.
                hideType(start, block);
                result_.encodedMessages.emplace(partStart, depth);
                return end;
            }
            if (multipart)
                frames_.push_back({ .boundaries = std::move(boundaries),
                    .digest = digest,
                    .bodyStart = end,
                    .libetpanBoundary = std::move(type->libetpanBoundary) });
            if (!message)
                return end;
            frames_.push_back({});
            start = end;
            partStart = end;
        }
    }

    // Where the header block at `start` ends, as headerEnd reads it, searched no further than
    // its first empty line or the next delimiter line of an open multipart, whichever comes
    // first: a part's lines are read a bounded number of times however its parts run. At a
    // delimiter `runsIntoDelimiter` is set when the header goes on to it (the part then has no
    // body; libetpan reads the part to the delimiter too). A block that starts with a
    // delimiter is empty: the part has neither header nor body.
    std::size_t headerBlockEnd(std::size_t start, bool& runsIntoDelimiter)
    {
        std::size_t limit = message_.size();
        bool atDelimiter = false;
        std::size_t next = 0;
        for (std::size_t pos = start; pos < message_.size(); pos = next) {
            std::string_view line = visitLine(pos, next);
            if (line.empty()) {
                limit = next;
                break;
            }
            if (!frames_.empty() && line.starts_with("--") && isDelimiterAt(pos)) {
                limit = pos;
                atDelimiter = true;
                break;
            }
        }
        visited_ += limit - start;  // headerEnd's pass over the same lines
        const std::size_t end = start + headerEnd(message_.substr(start, limit - start));
        runsIntoDelimiter = atDelimiter && end == limit;
        return end;
    }

    // libetpan reads every field it knows by its own grammar and, on one it cannot read (RFC
    // 5322's own example of a group with folded comments), ends the header there and takes
    // the rest for the body. It needs only the Content-Type, which gives the tree (our readers
    // read every other field), so in its copy every other field is renamed to one it does not
    // know ("To" becomes "XX"), a line that is no field gets a name, a malformed or a second
    // Content-Type is hidden the same way, and empty parameters (";;"), after which it reads no
    // more parameters, are blanked. In a block of plain text lines, a hidden field right after
    // another hidden field becomes its continuation line instead (its first byte a blank):
    // libetpan then makes one record of each run of them, not one per field, and reads the
    // block to the same end. Answers the Content-Type that counts, if any. `hideAll` hides the
    // Content-Type too.
    std::optional<ContentType> readFieldsForLibetpan(
        std::size_t start, std::string_view block, bool hideAll)
    {
        std::optional<ContentType> type;
        bool seenType = false;
        bool encodedBody = false;
        const bool joinHidden = isPlainText(block);
        visited_ += 2 * block.size();  // isPlainText's pass and this walk over the fields
        bool afterHidden = false;
        std::size_t pos = 0;
        while (pos < block.size()) {
            std::size_t next = 0;
            std::string_view line = lineAt(block, pos, next);
            if (line.empty())
                break;
            // The field's continuation lines.
            std::size_t fieldEnd = next;
            while (fieldEnd < block.size() && (block[fieldEnd] == ' ' || block[fieldEnd] == '\t'))
                lineAt(block, fieldEnd, fieldEnd);
            // A line that is no field, or continues none (our reader skips both): named.
            std::size_t colon = line.find(':');
            if (colon == std::string_view::npos || line[0] == ' ' || line[0] == '\t') {
                if (line.size() >= 2) {
                    rewrite(start + pos, 'X');
                    rewrite(start + pos + 1, ':');
                } else {
                    rewrite(start + pos, ' ');
                }
                afterHidden = false;
                pos = fieldEnd;
                continue;
            }
            std::string_view name = trim(line.substr(0, colon));
            std::string_view raw = block.substr(pos + colon + 1, fieldEnd - pos - colon - 1);
            if (equalsIgnoringCase(name, "Content-Transfer-Encoding")) {
                const std::string_view encoding = trim(raw);
                encodedBody = equalsIgnoringCase(encoding, "base64")
                    || equalsIgnoringCase(encoding, "quoted-printable");
            }
            bool keep = false;
            if (hideAll) {
                keep = false;
            } else if (equalsIgnoringCase(name, "Content-Type")) {
                if (!std::exchange(seenType, true)) {
                    std::string unfolded = unfold(raw);
                    MimeValue value = parseMimeValue(unfolded);
                    visited_ += 2 * raw.size();
                    if (value.isWellFormedType()) {
                        keep = true;
                        const std::size_t rawAt = start + pos + colon + 1;
                        blankEmptyParameters(rawAt, raw);
                        visited_ += raw.size();
                        std::string libetpanBoundary;
                        if (value.value.starts_with("multipart/")) {
                            standInForLibetpan(rawAt, raw);
                            // The stand-ins' pass, and unfolding and reading the copy.
                            libetpanBoundary = boundaryReadByLibetpan(rawAt, raw.size());
                            visited_ += 3 * raw.size();
                        }
                        type = ContentType { std::move(unfolded), std::move(value),
                            std::move(libetpanBoundary) };
                    }
                }
            }
            if (keep || colon == 0) {
                afterHidden = false;
            } else if (afterHidden) {
                rewrite(start + pos, ' ');
            } else {
                for (std::size_t i = 0; i < colon; ++i)
                    rewrite(start + pos + i, 'X');
                afterHidden = joinHidden;
            }
            pos = fieldEnd;
        }
        if (type)
            type->encodedBody = encodedBody;
        return type;
    }

    // Lines of printable ASCII and tabs, each ending in LF or CRLF, the last one empty: no field
    // or continuation in it can end libetpan's reading early (an 8-bit byte can).
    static bool isPlainText(std::string_view block)
    {
        static constexpr std::array<bool, 256> kPlain = [] {
            std::array<bool, 256> table {};
            for (int c = 0x20; c < 0x7F; ++c)
                table[static_cast<std::size_t>(c)] = true;
            table['\t'] = true;
            table['\n'] = true;
            return table;
        }();
        if (!block.ends_with("\n\n") && !block.ends_with("\n\r\n"))
            return false;
        for (std::size_t i = 0; i < block.size(); ++i) {
            auto c = static_cast<unsigned char>(block[i]);
            if (!kPlain[c] && !(c == '\r' && i + 1 < block.size() && block[i + 1] == '\n'))
                return false;
        }
        return true;
    }

    // The stand-ins in a multipart's Content-Type (see kStandIn): each "=?" and the blanks
    // inside quotes, but those that continue a folded line. `at` is where `raw` lies.
    void standInForLibetpan(std::size_t at, std::string_view raw)
    {
        bool quoted = false;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            const char c = raw[i];
            if (quoted && c == '\\') {
                ++i;
            } else if (c == '"') {
                quoted = !quoted;
            } else if (c == '?' && i > 0 && raw[i - 1] == '=') {
                rewrite(at + i, kStandIn);
            } else if (quoted && (c == ' ' || c == '\t') && raw[i - 1] != '\n') {
                rewrite(at + i, kStandIn);
            }
        }
    }

    // The boundary libetpan reads from the Content-Type in its copy (at `at`, `size` bytes):
    // it makes each folding line break and the blanks around it one blank, where unfolding
    // keeps the blanks after the break. Inside quotes the stand-ins leave only the first of
    // them, so a blank that a fold starts stays one.
    std::string boundaryReadByLibetpan(std::size_t at, std::size_t size) const
    {
        const std::string_view copy = result_.bounded.empty() ? message_ : result_.bounded;
        std::string unfolded;
        unfolded.reserve(size);
        bool afterBreak = false;
        for (char c : copy.substr(at, size)) {
            if (c == '\r' || c == '\n') {
                afterBreak = true;
                continue;
            }
            unfolded += afterBreak && (c == ' ' || c == '\t') ? ' ' : c;
            afterBreak = false;
        }
        for (const MimeValue::Parameter& parameter : parseMimeValue(unfolded).parameters)
            if (parameter.name == "boundary")
                return parameter.charset.empty() ? parameter.bytes : std::string();
        return {};
    }

    // Blanks each ";" (and what follows it up to the next one, line breaks kept) that starts
    // a parameter without "=". `at` is where `raw` lies in the message.
    void blankEmptyParameters(std::size_t at, std::string_view raw)
    {
        std::vector<std::size_t> separators;
        bool quoted = false;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (quoted && raw[i] == '\\') {
                ++i;
                continue;
            }
            if (raw[i] == '"')
                quoted = !quoted;
            else if (raw[i] == ';' && !quoted)
                separators.push_back(i);
        }
        for (std::size_t k = 0; k < separators.size(); ++k) {
            std::size_t from = separators[k];
            std::size_t to = k + 1 < separators.size() ? separators[k + 1] : raw.size();
            std::string_view piece = raw.substr(from + 1, to - from - 1);
            // A ";" that ends the value is read without harm.
            bool last = k + 1 == separators.size();
            if (piece.find('=') != std::string_view::npos || (last && trim(piece).empty()))
                continue;
            for (std::size_t i = from; i < to; ++i)
                if (raw[i] != '\r' && raw[i] != '\n')
                    rewrite(at + i, ' ');
        }
    }

    static void addBoundary(std::vector<std::string>& boundaries, std::string boundary)
    {
        if (boundary.empty() || boundaries.size() >= kMaxBoundaries)
            return;
        if (std::find(boundaries.begin(), boundaries.end(), boundary) == boundaries.end())
            boundaries.push_back(std::move(boundary));
    }

    // Every "boundary=" value of a field as written, quoted with and without its escapes, until
    // `out` holds all it keeps. The field is read once from start to end: a value is read to
    // its end and the search goes on after it, so a field that repeats the word inside its
    // values ("boundary=boundary=...") costs its length, not its length times the repeats.
    // Answers the bytes read and copied.
    static std::size_t collectRawBoundaries(std::string_view value, std::vector<std::string>& out)
    {
        constexpr std::string_view kName = "boundary";
        std::size_t copied = 0;
        auto add = [&](std::string boundary) {
            copied += boundary.size();
            addBoundary(out, std::move(boundary));
        };
        std::size_t at = 0;
        while (out.size() < kMaxBoundaries) {
            while (at + kName.size() <= value.size()
                && !equalsIgnoringCase(value.substr(at, kName.size()), kName))
                ++at;
            if (at + kName.size() > value.size())
                break;
            at += kName.size();
            std::size_t i = at;
            while (i < value.size()
                && (value[i] == '*' || std::isdigit(static_cast<unsigned char>(value[i]))
                    || value[i] == ' ' || value[i] == '\t'))
                ++i;
            if (i >= value.size() || value[i] != '=')
                continue;
            ++i;
            while (i < value.size() && (value[i] == ' ' || value[i] == '\t'))
                ++i;
            if (i < value.size() && value[i] == '"') {
                std::size_t close = i + 1;
                std::string unescaped;
                while (close < value.size() && value[close] != '"') {
                    if (value[close] == '\\' && close + 1 < value.size())
                        ++close;
                    unescaped += value[close];
                    ++close;
                }
                add(std::string(value.substr(i + 1, close - i - 1)));
                add(std::move(unescaped));
                at = std::min(close + 1, value.size());
            } else {
                std::size_t end = i;
                while (end < value.size() && value[end] != ';' && value[end] != ' '
                    && value[end] != '\t')
                    ++end;
                add(std::string(value.substr(i, end - i)));
                at = end;
            }
        }
        return std::min(at, value.size()) + copied;
    }

    // What the line (without its leading "--") is to `frame`: RFC 2046 reads the boundary at
    // the start of a line, and a delimiter may carry blanks and then anything after it (a
    // close delimiter anything after its "--"). `named` is the boundary it names.
    Delimiter delimiterOf(
        const Frame& frame, std::string_view rest, const std::string** named = nullptr) const
    {
        for (const std::string& boundary : frame.boundaries) {
            visited_ += std::min(rest.size(), boundary.size());
            if (!rest.starts_with(boundary))
                continue;
            std::string_view tail = rest.substr(boundary.size());
            Delimiter kind = tail.starts_with("--")                 ? Delimiter::Close
                : tail.empty() || tail[0] == ' ' || tail[0] == '\t' ? Delimiter::Open
                                                                    : Delimiter::None;
            if (kind == Delimiter::None)
                continue;
            if (named)
                *named = &boundary;
            return kind;
        }
        return Delimiter::None;
    }

    // RFC 2046 puts a line break before each delimiter; a lone CR is none, though the copy
    // reads it as one, unless the message ends all its lines so (see scanMime).
    bool followsLoneCr(std::size_t lineStart) const
    {
        return lineStart > 0
            && std::binary_search(loneCrLineFeeds_.begin(), loneCrLineFeeds_.end(), lineStart - 1);
    }

    // The boundary as a delimiter line of `frame` holds it for libetpan: with the stand-ins,
    // and a blank where a fold inside the quotes left libetpan one (a boundary folded inside
    // its quotes, which unfolds to one with a blank there).
    static std::string delimiterForLibetpan(const Frame& frame, const std::string& named)
    {
        std::string standIns = libetpanBoundary(named);
        const std::string& read = frame.libetpanBoundary;
        if (read.size() != named.size() || read == standIns)
            return standIns;
        std::string folded = standIns;
        for (std::size_t k = 0; k < named.size(); ++k)
            if (read[k] == ' ' && (named[k] == ' ' || named[k] == '\t'))
                folded[k] = ' ';
        return folded == read ? folded : standIns;
    }

    // Whether the line at `at` is a delimiter of a multipart enclosing the one of frame
    // `frame`: libetpan splits that one first.
    bool delimitsEnclosing(std::size_t at, std::size_t frame) const
    {
        if (frame == 0 || followsLoneCr(at))
            return false;
        std::size_t next = 0;
        std::string_view line = lineAt(message_, at, next);
        visited_ += next - at;
        if (line.size() < 3 || line[0] != '-' || line[1] != '-')
            return false;
        for (std::size_t i = 0; i < frame; ++i)
            if (!frames_[i].closed && delimiterOf(frames_[i], line.substr(2)) != Delimiter::None)
                return true;
        return false;
    }

    // Whether libetpan splits a multipart on the line at `at`, as far as the scan knows.
    bool isDelimiterAt(std::size_t at) const
    {
        if (followsLoneCr(at))
            return false;
        std::size_t next = 0;
        std::string_view line = lineAt(message_, at, next);
        visited_ += next - at;
        if (line.size() < 3 || line[0] != '-' || line[1] != '-')
            return false;
        for (const Frame& frame : frames_)
            if (!frame.closed && delimiterOf(frame, line.substr(2)) != Delimiter::None)
                return true;
        return false;
    }

    // A delimiter of an open multipart closes what is nested in it; answers where scanning goes
    // on, or nullopt when the line is no delimiter. libetpan splits the outer multipart first,
    // so a line that delimits two is the outer one's. It takes the first line that starts with
    // "--" and the boundary for the first delimiter, wherever the boundary ends, and after a
    // close delimiter goes on to any later delimiter: the copy hides both kinds of line.
    std::optional<std::size_t> boundaryLine(std::string_view line, std::size_t next)
    {
        const std::size_t at = static_cast<std::size_t>(line.data() - message_.data());
        std::string_view rest = line.substr(2);
        for (std::size_t i = 0; i < frames_.size(); ++i) {
            const std::string* named = nullptr;
            const Delimiter kind = delimiterOf(frames_[i], rest, &named);
            if (kind == Delimiter::None)
                continue;
            closeFrames(i + 1);
            Frame& frame = frames_.back();
            const std::size_t boundaryEnd = at + 2 + named->size();
            const std::string readByLibetpan = delimiterForLibetpan(frame, *named);
            for (std::size_t k = 0; k < named->size(); ++k)
                if (readByLibetpan[k] != (*named)[k])
                    rewrite(at + 2 + k, readByLibetpan[k]);
            if (frame.closed) {
                hideDelimiter(at);
                return next;
            }
            const bool followsDelimiter = at == runNext_ && i == runFrame_;
            runNext_ = std::string_view::npos;
            if (kind == Delimiter::Close) {
                // Without an opening delimiter the multipart has no parts; libetpan would
                // take this one for an opening one.
                if (!frame.opened)
                    hideDelimiter(at);
                frame.closed = true;
                return next;
            }
            if (result_.parts >= kMaxParts) {
                // The part before goes on to the next closing line.
                result_.opaqueHeaders.insert(lastPartHeader_);
                hideDelimiter(at);
                return next;
            }
            ++result_.parts;
            // What follows the boundary is transport padding to libetpan.
            for (std::size_t k = boundaryEnd; k < at + line.size(); ++k)
                rewrite(k, ' ');
            if (followsDelimiter)
                return sharePart(at, next, i);
            const bool first = !std::exchange(frame.opened, true);
            if (delimitsEnclosing(next, i)) {
                // The multipart's body ends with this delimiter line. After other parts it
                // ends the multipart, as libetpan reads it too; as the first one it opens one
                // empty part, where libetpan reads a stray one.
                if (first)
                    result_.soleEmptyPartBodies.insert(frame.bodyStart);
                return next;
            }
            const std::size_t partStart = presentPart(first, boundaryEnd, next, frame.digest);
            lastPartHeader_ = partStart;
            if (result_.emptyParts.contains(partStart))
                return next;
            if (partStart == next) {
                // Should the next line be another delimiter of this multipart, the part in
                // between is empty (see sharePart).
                runAnchor_ = partStart;
                runNext_ = next;
                runFrame_ = i;
            }
            return readHeader(next, partStart);
        }
        for (const Frame& frame : frames_) {
            const bool looksLikeFirst = !frame.opened && !frame.closed
                && std::any_of(frame.boundaries.begin(), frame.boundaries.end(),
                    [&](const std::string& boundary) { return rest.starts_with(boundary); });
            if (looksLikeFirst) {
                hideDelimiter(at);
                return next;
            }
        }
        return std::nullopt;
    }

    // The opening delimiter at `at` comes right after one of the same multipart (frame
    // `frame`): the part between has neither header nor body. libetpan wants a line break of
    // the part's own before each delimiter and reads such a line as the next part's text, so
    // to it the line becomes a field ("X:" for "--") of the part that follows, and that part
    // starts where the empty one does (sharedParts). Answers where scanning goes on.
    std::size_t sharePart(std::size_t at, std::size_t next, std::size_t frame)
    {
        rewrite(at, 'X');
        rewrite(at + 1, ':');
        result_.sharedParts[runAnchor_].push_back(next);
        lastPartHeader_ = next;
        auto crlfAt = [&](std::size_t k) {
            return k + 1 < message_.size() && message_[k] == '\r' && message_[k + 1] == '\n';
        };
        if (crlfAt(next - 2) && crlfAt(next) && isDelimiterAt(next + 2)
            && result_.parts < kMaxParts) {
            // An empty line, then a delimiter: no fields and no body. To libetpan the field
            // ends at a LF, a LF is the empty line, and the line break left belongs to the
            // delimiter.
            rewrite(next - 2, '\n');
            rewrite(next - 1, '\n');
            result_.emptyParts.insert(next);
            return next;
        }
        runNext_ = next;
        runFrame_ = frame;
        return readHeader(next, next);
    }

    // Should libetpan still read the body at `at` from its first line on as fields (the scan
    // and libetpan disagreeing on the first delimiter, in a hostile message), none of them
    // names a type: the fields before the first line that is none are renamed.
    void hideLeadingFields(std::size_t at)
    {
        while (at < message_.size()) {
            std::size_t next = 0;
            std::string_view line = visitLine(at, next);
            if (line.empty() || isDelimiterAt(at))
                return;
            if (line[0] != ' ' && line[0] != '\t') {
                std::size_t colon = line.find(':');
                if (colon == std::string_view::npos)
                    return;
                for (std::size_t k = 0; k < colon; ++k)
                    rewrite(at + k, 'X');
            }
            at = next;
        }
    }

    // Ends the frames past the first `count`.
    void closeFrames(std::size_t count)
    {
        for (std::size_t i = count; i < frames_.size(); ++i)
            if (!frames_[i].boundaries.empty() && !frames_[i].opened)
                result_.partlessBodies.insert(frames_[i].bodyStart);
        frames_.resize(count);
    }

    void hideDelimiter(std::size_t at)
    {
        rewrite(at, ' ');
        rewrite(at + 1, ' ');
    }

    // libetpan skips every blank line after a first delimiter and one after each later one, so
    // it would read a part without header fields from its body on (a body line as a field),
    // and refuses one with no body (then its whole multipart). Such a part is presented so
    // that libetpan reads no field and the body where it starts; a part with neither fields
    // nor body gets a body of carriage returns and joins emptyParts. `boundaryEnd` is where the
    // boundary ends in the delimiter line, `next` where the line after it starts. Answers
    // where libetpan starts the part. Needs CRLF line ends; parts after other ones stay as
    // they are.
    std::size_t presentPart(bool first, std::size_t boundaryEnd, std::size_t next, bool digest)
    {
        auto crlfAt = [&](std::size_t at) {
            return at + 1 < message_.size() && message_[at] == '\r' && message_[at + 1] == '\n';
        };
        if (next < boundaryEnd + 2 || !crlfAt(next - 2) || !crlfAt(next))
            return next;
        const bool empty = isDelimiterAt(next + 2) && result_.parts < kMaxParts;
        if (empty) {
            // The empty line's break belongs to the next delimiter: no body at all.
            if (first) {
                // "--b\r\r\r\n--b": libetpan skips no line and reads two CRs of body.
                for (std::size_t k = boundaryEnd; k < next; ++k)
                    rewrite(k, '\r');
                result_.emptyParts.insert(boundaryEnd);
                return boundaryEnd;
            }
            // "--b\n\r\r\n--b": after the delimiter's LF, a CR that starts no line break.
            rewrite(next - 2, '\n');
            rewrite(next - 1, '\r');
            result_.emptyParts.insert(next - 1);
            return next - 1;
        }
        if (!digest)
            hideLeadingFields(next + 2);
        if (first) {
            // "--bX:  \n\n": a field libetpan ignores, ended by a LF, then the empty line.
            rewrite(boundaryEnd, 'X');
            rewrite(boundaryEnd + 1, ':');
            for (std::size_t k = boundaryEnd + 2; k < next; ++k)
                rewrite(k, ' ');
            rewrite(next, '\n');
            return boundaryEnd;
        }
        // "--b\r\n\n\n": libetpan skips one LF, the other ends the empty header.
        rewrite(next, '\n');
        return next + 1;
    }

    // Most messages need no rewriting, so the copy is made at the first change.
    void rewrite(std::size_t at, char c)
    {
        if (result_.bounded.empty()) {
            if (message_[at] == c)
                return;
            result_.bounded = message_;
        }
        result_.bounded[at] = c;
    }

    void makeOpaque(std::size_t start, std::size_t partStart, std::string_view block)
    {
        result_.opaqueHeaders.insert(partStart);
        hideType(start, block);
    }

    // The part's Content-Type stays, naming a type no one follows ("xultipart/", "xessage/"),
    // so libetpan reads one body, and a digest's default of message/rfc822 does not apply.
    void hideType(std::size_t start, std::string_view block)
    {
        visited_ += 2 * block.size();  // the lines, and the Content-Type's lower-case copy
        std::size_t pos = 0;
        bool inContentType = false;
        while (pos < block.size()) {
            std::size_t next = 0;
            std::string_view line = lineAt(block, pos, next);
            if (!line.empty() && line[0] != ' ' && line[0] != '\t')
                inContentType
                    = line.size() >= 12 && equalsIgnoringCase(line.substr(0, 12), "Content-Type");
            if (inContentType) {
                std::string lower = lowerAscii(line);
                for (std::string_view type : { "multipart/", "message/" })
                    for (std::size_t at = lower.find(type); at != std::string::npos;
                         at = lower.find(type, at + 1))
                        rewrite(start + pos + at, 'x');
            }
            pos = next;
        }
    }

    void cutDeepComments(std::size_t start, std::string_view block)
    {
        visited_ += block.size();
        // The bytes the loop acts on; others are passed over a table look-up each.
        static constexpr std::array<bool, 256> kActive = [] {
            std::array<bool, 256> table {};
            for (unsigned char c : { '\n', '\\', '"', '(', ')' })
                table[c] = true;
            return table;
        }();
        std::size_t depth = 0;
        bool quoted = false;
        bool lineStart = true;
        for (std::size_t i = 0; i < block.size(); ++i) {
            if (!lineStart) {
                while (i < block.size() && !kActive[static_cast<unsigned char>(block[i])])
                    ++i;
                if (i == block.size())
                    break;
            }
            char c = block[i];
            if (lineStart && c != ' ' && c != '\t') {
                depth = 0;  // a new field
                quoted = false;
            }
            lineStart = c == '\n';
            if (c == '\\') {
                ++i;
                continue;
            }
            if (c == '"' && depth == 0) {
                quoted = !quoted;
            } else if (c == '(' && !quoted) {
                if (++depth > kMaxCommentDepth) {
                    rewrite(start + i, ' ');
                    ++result_.commentsCut;
                }
            } else if (c == ')' && !quoted && depth > 0) {
                if (depth-- > kMaxCommentDepth) {
                    rewrite(start + i, ' ');
                    ++result_.commentsCut;
                }
            }
        }
    }

    std::string_view message_;
    std::span<const std::size_t> loneCrLineFeeds_;
    std::size_t baseDepth_ = 0;
    MimeScan result_;
    std::vector<Frame> frames_;
    std::size_t lastPartHeader_ = 0;
    // The part opened last, while a delimiter may follow its delimiter line at once: where the
    // next line starts, the multipart's frame, and where libetpan starts the part.
    std::size_t runNext_ = std::string_view::npos;
    std::size_t runFrame_ = 0;
    std::size_t runAnchor_ = 0;
    // Bytes of the message read, counting each pass, each field read and each compare with a
    // boundary.
    mutable std::size_t visited_ = 0;
};

}  // namespace

std::size_t MimeScanTestApi::bytesVisited()
{
    return tBytesVisited;
}

MimeScan scanMime(
    std::string_view message, std::span<const std::size_t> loneCrLineFeeds, std::size_t baseDepth)
{
    return Scanner(message, loneCrLineFeeds, baseDepth).run();
}

CrlfCopy withCrlfLineEnds(std::string_view message)
{
    CrlfCopy copy;
    // Finds the next line end that is no CRLF, from `at`; most messages have none.
    auto nextBare = [&](std::size_t at) {
        for (;;) {
            at = message.find_first_of("\r\n", at);
            if (at == std::string_view::npos || message[at] == '\n')
                return at;
            if (at + 1 == message.size() || message[at + 1] != '\n')
                return at;
            at += 2;
        }
    };
    std::size_t bare = nextBare(0);
    if (bare == std::string_view::npos)
        return copy;
    // Counted first, so the copy and the list are each made once, at their size.
    std::size_t count = 0;
    for (std::size_t at = bare; at != std::string_view::npos; at = nextBare(at + 1))
        ++count;
    copy.text.resize(message.size() + count);
    copy.added.reserve(count);
    char* out = copy.text.data();
    std::size_t from = 0;
    for (; bare != std::string_view::npos; bare = nextBare(bare + 1)) {
        // The text up to the line end as it is, then the line end made whole.
        std::memcpy(out, message.data() + from, bare - from);
        out += bare - from;
        copy.added.push_back(
            static_cast<std::size_t>(out - copy.text.data()) + (message[bare] == '\n' ? 0 : 1));
        *out++ = '\r';
        *out++ = '\n';
        from = bare + 1;
    }
    std::memcpy(out, message.data() + from, message.size() - from);
    return copy;
}

bool hasLoneCr(std::string_view text)
{
    for (std::size_t at = text.find('\r'); at != std::string_view::npos;
         at = text.find('\r', at + 1))
        if (at + 1 == text.size() || text[at + 1] != '\n')
            return true;
    return false;
}

std::string headerWithReadLineEnds(std::string_view header)
{
    const CrlfCopy copy = withCrlfLineEnds(header);
    if (copy.text.empty())
        return std::string(header);
    const std::vector<std::size_t> inside = copy.loneCrLineFeeds();
    // A header alone is CR text only when its CR lines hold the empty line that ends it: a lone
    // CR in the last field of CRLF text (whose body, not here, would go on in CRLF lines) stays
    // inside its line, as the parser reads it with the body.
    bool emptyCrLine = false;
    std::size_t lastEnding = std::string::npos;
    for (std::size_t at : copy.added) {
        if (copy.text[at] != '\n' || std::binary_search(inside.begin(), inside.end(), at))
            continue;
        emptyCrLine = emptyCrLine || (lastEnding != std::string::npos && at == lastEnding + 2);
        lastEnding = at;
    }
    if (!emptyCrLine)
        return std::string(header);
    // The copy, less the line feeds added after lone CRs that end no line.
    std::string out;
    out.reserve(copy.text.size());
    auto skip = inside.begin();
    for (std::size_t at = 0; at < copy.text.size(); ++at) {
        if (skip != inside.end() && *skip == at) {
            ++skip;
            continue;
        }
        out += copy.text[at];
    }
    return out;
}

std::vector<std::size_t> CrlfCopy::loneCrLineFeeds() const
{
    // Lone CRs end lines after the last line feed of the message's own (the line breaks that
    // end the message aside): a message of CR line ends, also behind a line a relay put in
    // front of it or the line break one put after it. Before that feed they stand inside text
    // of CRLF or LF line ends, where they end no line.
    std::size_t lastOwnFeed = std::string::npos;
    std::size_t addedAt = added.size();
    bool trailingBreaks = true;
    for (std::size_t at = text.size(); at-- > 0;) {
        if (text[at] != '\n') {
            trailingBreaks = trailingBreaks && text[at] == '\r';
            continue;
        }
        while (addedAt > 0 && added[addedAt - 1] > at)
            --addedAt;
        const bool own = addedAt == 0 || added[addedAt - 1] != at;
        if (own && !trailingBreaks) {
            lastOwnFeed = at;
            break;
        }
    }
    std::vector<std::size_t> feeds;
    if (lastOwnFeed == std::string::npos)
        return feeds;
    for (std::size_t at : added) {
        if (at > lastOwnFeed)
            break;
        if (text[at] == '\n')
            feeds.push_back(at);
    }
    return feeds;
}

std::size_t CrlfCopy::originalOffset(std::size_t at) const
{
    return at
        - static_cast<std::size_t>(
            std::lower_bound(added.begin(), added.end(), at) - added.begin());
}

}  // namespace mail::internal
