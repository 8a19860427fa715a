// Header output for the builder and for display names. A value is cut into words and the runs
// of blanks between them; a line break goes only in front of such a run, so unfolding (taking
// out the CRLF) restores the value byte for byte. Text that cannot stand as it is travels in
// RFC 2047 words, which split anywhere between characters.
#include "platform/mail/internal/HeaderWriter.h"

#include "platform/foundation/Base64.h"
#include "platform/mail/internal/Charset.h"

#include <algorithm>
#include <vector>

namespace mail::internal {

namespace {

constexpr std::size_t kMaxEncodedWord = 75;
constexpr std::string_view kBPrefix = "=?UTF-8?B?";
constexpr std::string_view kQPrefix = "=?UTF-8?Q?";
constexpr std::size_t kWordOverhead = 12;  // "=?UTF-8?Q?" and "?="

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// What Q may write as itself in any header context, phrases included.
bool isQLiteral(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '!'
        || c == '*' || c == '+' || c == '-' || c == '/';
}

std::size_t qCost(unsigned char c)
{
    return c == ' ' || isQLiteral(c) ? 1 : 3;
}

void appendQ(std::string& out, unsigned char c)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    if (c == ' ') {
        out += '_';
    } else if (isQLiteral(c)) {
        out += static_cast<char>(c);
    } else {
        out += '=';
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
}

// Bytes of the UTF-8 character that starts at `at` (the text is valid UTF-8).
std::size_t characterLength(std::string_view text, std::size_t at)
{
    std::size_t end = at + 1;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        ++end;
    return end - at;
}

// `text` (valid UTF-8) as encoded words separated by single spaces, which a reader drops: Q
// for ASCII, which stays legible, B otherwise. The first word is at most `firstWord`
// characters, the others kMaxEncodedWord; every word holds at least one character.
std::vector<std::string> encodedWords(std::string_view text, std::size_t firstWord)
{
    const bool ascii = std::all_of(
        text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    std::vector<std::string> words;
    std::size_t limit = firstWord;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t room = limit > kWordOverhead ? limit - kWordOverhead : 0;
        std::size_t end = pos;
        std::size_t used = 0;
        while (end < text.size()) {
            const std::size_t length = characterLength(text, end);
            std::size_t cost = 0;
            if (ascii)
                cost = qCost(static_cast<unsigned char>(text[end]));
            else
                cost = (end - pos + length + 2) / 3 * 4 - used;
            if (end > pos && used + cost > room)
                break;
            used += cost;
            end += length;
        }
        std::string word(ascii ? kQPrefix : kBPrefix);
        std::string_view piece = text.substr(pos, end - pos);
        if (ascii) {
            for (char c : piece)
                appendQ(word, static_cast<unsigned char>(c));
        } else {
            word += foundation::Base64::encode(piece);
        }
        word += "?=";
        words.push_back(std::move(word));
        pos = end;
        limit = kMaxEncodedWord;
    }
    return words;
}

// A word of the value and the blanks in front of it.
struct Token {
    std::string blanks;
    std::string word;
};

// "Name:" and the tokens, breaking the line in front of a token's blanks when the token would
// pass kFoldedLineLength. In unstructured text the first token stays on the name's line:
// readers keep blanks that follow an empty first line; in a structured value they are no text.
std::string fold(std::string_view name, const std::vector<Token>& tokens, bool structured)
{
    std::string out(name);
    out += ':';
    std::size_t lineLength = out.size();
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const Token& token = tokens[i];
        std::string_view blanks = i == 0 ? std::string_view(" ") : std::string_view(token.blanks);
        if ((i > 0 || structured)
            && lineLength + blanks.size() + token.word.size() > kFoldedLineLength) {
            out += "\r\n";
            lineLength = 0;
        }
        out += blanks;
        out += token.word;
        lineLength += blanks.size() + token.word.size();
    }
    out += "\r\n";
    return out;
}

// A value's words and blanks: `leading` gets the blanks before the first word, `trailing` those
// after the last.
struct Runs {
    std::string_view leading;
    std::vector<std::string_view> blanks;  // before each word; the first is empty
    std::vector<std::string_view> words;
    std::string_view trailing;
};

Runs splitRuns(std::string_view text)
{
    Runs runs;
    std::size_t pos = 0;
    while (pos < text.size() && isBlank(text[pos]))
        ++pos;
    runs.leading = text.substr(0, pos);
    std::size_t blankStart = pos;
    while (pos < text.size()) {
        std::size_t wordStart = pos;
        while (pos < text.size() && !isBlank(text[pos]))
            ++pos;
        std::size_t wordEnd = pos;
        while (pos < text.size() && isBlank(text[pos]))
            ++pos;
        runs.blanks.push_back(runs.words.empty() ? std::string_view()
                                                 : text.substr(blankStart, wordStart - blankStart));
        runs.words.push_back(text.substr(wordStart, wordEnd - wordStart));
        blankStart = wordEnd;
    }
    if (!runs.words.empty())
        runs.trailing = text.substr(blankStart);
    return runs;
}

bool looksEncoded(std::string_view word)
{
    return word.find("=?") != std::string_view::npos;
}

}  // namespace

bool isPrintableAscii(std::string_view text)
{
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x7F || (byte < 0x20 && c != '\t'))
            return false;
    }
    // Text that looks like an encoded word is encoded too, so it reads back as written.
    return !looksEncoded(text);
}

std::string encodeHeaderWords(std::string_view utf8)
{
    std::string clean = sanitizeUtf8(utf8);
    if (isPrintableAscii(clean)) {
        Runs runs = splitRuns(clean);
        bool fits = std::all_of(runs.words.begin(), runs.words.end(),
            [](std::string_view word) { return word.size() <= kMaxEncodedWord; });
        if (fits)
            return clean;
    }
    std::string out;
    for (const std::string& word : encodedWords(clean, kMaxEncodedWord)) {
        if (!out.empty())
            out += ' ';
        out += word;
    }
    return out;
}

std::string foldedField(std::string_view name, std::string_view value)
{
    Runs runs = splitRuns(value);
    std::vector<Token> tokens;
    tokens.reserve(runs.words.size());
    for (std::size_t i = 0; i < runs.words.size(); ++i)
        tokens.push_back({ std::string(runs.blanks[i]), std::string(runs.words[i]) });
    return fold(name, tokens, true);
}

std::string unstructuredField(std::string_view name, std::string_view utf8)
{
    const std::string text = sanitizeUtf8(utf8);
    Runs runs = splitRuns(text);
    const std::size_t count = runs.words.size();
    // The first word shares its line with "Name: ".
    const std::size_t prefix = name.size() + 2;
    const std::size_t firstRoom = kFoldedLineLength > prefix ? kFoldedLineLength - prefix : 0;
    const std::size_t otherRoom = kFoldedLineLength - 1;

    // Which words travel encoded. Blanks at either end, and a run of blanks too long for a
    // line, go inside the encoded text next to them.
    std::vector<bool> encoded(count, false);
    for (std::size_t i = 0; i < count; ++i) {
        std::string_view word = runs.words[i];
        const std::size_t room = i == 0 ? firstRoom : otherRoom;
        encoded[i] = !isPrintableAscii(word) || word.size() > room;
        if (i > 0 && runs.blanks[i].size() + 1 > otherRoom)
            encoded[i - 1] = encoded[i] = true;
    }
    if (count > 0 && !runs.leading.empty())
        encoded.front() = true;
    if (count > 0 && !runs.trailing.empty())
        encoded.back() = true;

    std::vector<Token> tokens;
    auto addEncoded = [&](std::string blanks, std::string_view span) {
        const std::size_t first = tokens.empty() ? firstRoom : kMaxEncodedWord;
        bool isFirst = true;
        for (std::string& word : encodedWords(span, first)) {
            tokens.push_back({ isFirst ? std::move(blanks) : std::string(" "), std::move(word) });
            isFirst = false;
        }
    };
    if (count == 0 && !text.empty())
        addEncoded({}, text);  // blanks only
    for (std::size_t i = 0; i < count;) {
        if (!encoded[i]) {
            tokens.push_back({ std::string(runs.blanks[i]), std::string(runs.words[i]) });
            ++i;
            continue;
        }
        // Neighbouring encoded words are one text: a reader drops the blanks between two
        // encoded words, so those blanks are encoded with them.
        std::string span = i == 0 ? std::string(runs.leading) : std::string();
        span += runs.words[i];
        std::size_t j = i;
        while (j + 1 < count && encoded[j + 1]) {
            ++j;
            span += runs.blanks[j];
            span += runs.words[j];
        }
        if (j + 1 == count)
            span += runs.trailing;
        addEncoded(std::string(runs.blanks[i]), span);
        i = j + 1;
    }
    return fold(name, tokens, false);
}

}  // namespace mail::internal
