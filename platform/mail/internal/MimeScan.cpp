// One pass over the lines of a message: header blocks are read for their Content-Type, body
// lines are compared only with the boundaries of the open multiparts (at most kMaxMimeDepth),
// so the pass is linear in the message.
#include "platform/mail/internal/MimeScan.h"

#include "platform/mail/internal/Charset.h"
#include "platform/mail/internal/HeaderText.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

namespace mail::internal {

namespace {

struct Frame {
    std::vector<std::string> boundaries;  // none for an embedded message
    bool digest = false;
};

std::string_view lineAt(std::string_view data, std::size_t pos, std::size_t& next)
{
    std::size_t eol = data.find('\n', pos);
    next = eol == std::string_view::npos ? data.size() : eol + 1;
    std::string_view line
        = data.substr(pos, (eol == std::string_view::npos ? data.size() : eol) - pos);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

class Scanner {
public:
    explicit Scanner(std::string_view message)
        : message_(message)
    {
        result_.bounded = message;
    }

    MimeScan run()
    {
        std::size_t pos = readHeader(0);
        while (pos < message_.size()) {
            std::size_t next = 0;
            std::string_view line = lineAt(message_, pos, next);
            if (line.size() >= 3 && line[0] == '-' && line[1] == '-')
                if (auto after = boundaryLine(line, next)) {
                    pos = *after;
                    continue;
                }
            pos = next;
        }
        return std::move(result_);
    }

private:
    // Reads the header block at `start`; answers where its body starts. An embedded message's
    // header follows at once, so this loops instead of recursing.
    std::size_t readHeader(std::size_t start)
    {
        for (;;) {
            std::size_t end = start + headerEnd(message_.substr(start));
            std::string_view block = message_.substr(start, end - start);
            cutDeepComments(start, block);
            // libetpan and our reader may disagree on a malformed header (two Content-Type
            // fields, two boundaries, a quoted message), so the scan follows every reading.
            bool multipart = false;
            bool message = false;
            bool digest = false;
            bool hasType = false;
            std::vector<std::string> boundaries;
            for (const HeaderField& field : splitHeader(block)) {
                if (!equalsIgnoringCase(field.name, "Content-Type"))
                    continue;
                hasType = true;
                MimeValue value = parseMimeValue(field.value);
                if (value.value.starts_with("multipart/")) {
                    multipart = true;
                    digest = digest || value.value == "multipart/digest";
                    addBoundary(boundaries, value.parameter("boundary"));
                    collectRawBoundaries(field.value, boundaries);
                } else if (value.value.starts_with("message/")) {
                    message = true;
                }
            }
            if (!hasType && !frames_.empty() && frames_.back().digest)
                message = true;
            multipart = multipart && !boundaries.empty();
            if (!multipart && !message)
                return end;
            // A digest's parts are messages, so it takes two levels.
            std::size_t levels = (multipart ? (digest ? 2 : 1) : 0) + (message ? 1 : 0);
            result_.deepestNesting = std::max(result_.deepestNesting, frames_.size() + levels);
            if (frames_.size() + levels > kMaxMimeDepth) {
                makeOpaque(start, block);
                return end;
            }
            if (multipart)
                frames_.push_back({ std::move(boundaries), digest });
            if (!message)
                return end;
            frames_.push_back({});
            start = end;
        }
    }

    static void addBoundary(std::vector<std::string>& boundaries, std::string boundary)
    {
        if (boundary.empty() || boundaries.size() >= 8)
            return;
        if (std::find(boundaries.begin(), boundaries.end(), boundary) == boundaries.end())
            boundaries.push_back(std::move(boundary));
    }

    // Every "boundary=" value of a field as written, quoted with and without its escapes.
    static void collectRawBoundaries(std::string_view value, std::vector<std::string>& out)
    {
        std::string lower = lowerAscii(value);
        std::size_t at = 0;
        while ((at = lower.find("boundary", at)) != std::string::npos) {
            at += 8;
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
                addBoundary(out, std::string(value.substr(i + 1, close - i - 1)));
                addBoundary(out, std::move(unescaped));
            } else {
                std::size_t end = i;
                while (end < value.size() && value[end] != ';' && value[end] != ' '
                    && value[end] != '\t')
                    ++end;
                addBoundary(out, std::string(value.substr(i, end - i)));
            }
        }
    }

    // A boundary of an open multipart closes what is nested in it; answers where scanning goes
    // on, or nullopt when the line is no boundary.
    std::optional<std::size_t> boundaryLine(std::string_view line, std::size_t next)
    {
        std::string_view rest = line.substr(2);
        while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t'))
            rest.remove_suffix(1);
        for (std::size_t i = frames_.size(); i-- > 0;) {
            for (const std::string& boundary : frames_[i].boundaries) {
                if (!rest.starts_with(boundary))
                    continue;
                std::string_view tail = rest.substr(boundary.size());
                if (tail.empty()) {
                    frames_.resize(i + 1);
                    if (result_.parts >= kMaxParts) {
                        // The part before goes on to the next closing line.
                        result_.opaqueHeaders.insert(lastPartHeader_);
                        std::size_t at = static_cast<std::size_t>(line.data() - message_.data());
                        rewrite(at, ' ');
                        rewrite(at + 1, ' ');
                        return next;
                    }
                    ++result_.parts;
                    lastPartHeader_ = next;
                    return readHeader(next);
                }
                if (tail == "--") {
                    frames_.resize(i);
                    return next;
                }
            }
        }
        return std::nullopt;
    }

    // Most messages need no rewriting, so the copy is made at the first change.
    void rewrite(std::size_t at, char c)
    {
        if (result_.bounded.empty())
            result_.bounded = message_;
        result_.bounded[at] = c;
    }

    // The part's Content-Type stays, naming a type no one follows ("xultipart/", "xessage/"),
    // so libetpan reads one body, and a digest's default of message/rfc822 does not apply.
    void makeOpaque(std::size_t start, std::string_view block)
    {
        result_.opaqueHeaders.insert(start);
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
        std::size_t depth = 0;
        bool quoted = false;
        bool lineStart = true;
        for (std::size_t i = 0; i < block.size(); ++i) {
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
    MimeScan result_;
    std::vector<Frame> frames_;
    std::size_t lastPartHeader_ = 0;
};

}  // namespace

MimeScan scanMime(std::string_view message)
{
    return Scanner(message).run();
}

}  // namespace mail::internal
