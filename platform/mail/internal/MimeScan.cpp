// One pass over the lines of a message: header blocks are read for their Content-Type, body
// lines are compared only with the boundaries of the open multiparts (at most kMaxMimeDepth),
// so the pass is linear in the message.
#include "platform/mail/internal/MimeScan.h"

#include "platform/mail/internal/Charset.h"
#include "platform/mail/internal/HeaderText.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace mail::internal {

namespace {

struct Frame {
    std::string boundary;  // empty for an embedded message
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
            std::string type;
            std::string boundary;
            std::string transfer;
            bool hasType = false;
            for (const HeaderField& field : splitHeader(block)) {
                if (equalsIgnoringCase(field.name, "Content-Type") && !hasType) {
                    MimeValue value = parseMimeValue(field.value);
                    type = value.value;
                    boundary = value.parameter("boundary");
                    hasType = true;
                } else if (equalsIgnoringCase(field.name, "Content-Transfer-Encoding")) {
                    transfer = lowerAscii(trim(field.value));
                }
            }
            if (!hasType && !frames_.empty() && frames_.back().digest)
                type = "message/rfc822";
            bool multipart = type.starts_with("multipart/") && !boundary.empty();
            bool message = type == "message/rfc822" && transfer != "base64"
                && transfer != "quoted-printable";
            if (!multipart && !message)
                return end;
            // A digest's parts are messages, so it takes two levels.
            std::size_t levels = type == "multipart/digest" ? 2 : 1;
            result_.deepestNesting = std::max(result_.deepestNesting, frames_.size() + levels);
            if (frames_.size() + levels > kMaxMimeDepth) {
                makeOpaque(start, block);
                return end;
            }
            if (multipart) {
                frames_.push_back({ boundary, type == "multipart/digest" });
                return end;
            }
            frames_.push_back({});
            start = end;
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
            const std::string& boundary = frames_[i].boundary;
            if (boundary.empty() || !rest.starts_with(boundary))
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
        return std::nullopt;
    }

    // Most messages need no rewriting, so the copy is made at the first change.
    void rewrite(std::size_t at, char c)
    {
        if (result_.bounded.empty())
            result_.bounded = message_;
        result_.bounded[at] = c;
    }

    void makeOpaque(std::size_t start, std::string_view block)
    {
        result_.opaqueHeaders.insert(start);
        std::size_t pos = 0;
        while (pos < block.size()) {
            std::size_t next = 0;
            std::string_view line = lineAt(block, pos, next);
            if (line.size() >= 12 && equalsIgnoringCase(line.substr(0, 12), "Content-Type"))
                rewrite(start + pos, 'X');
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
