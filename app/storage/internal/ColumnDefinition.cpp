// Reads a column definition against the grammar in the header: the name by hand, the rest as
// tokens (words, numbers, quoted texts, parentheses and commas). Any other character, "--" or
// ";" among them, ends the reading with a refusal.
#include "app/storage/internal/ColumnDefinition.h"

#include "app/storage/internal/SqlBuilder.h"

#include <array>
#include <cctype>
#include <vector>

namespace storage::internal {
namespace {

enum class TokenKind { Word, Number, Text, Open, Close, Comma };

// `text` is a view into the definition being parsed, so that buffer must outlive the tokens. A
// Number keeps its sign and a Text keeps its quotes.
struct Token {
    TokenKind kind;
    std::string_view text;
};

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool isWordStart(char c)
{
    // The cast is needed because the <cctype> functions are undefined for negative values, which a
    // plain char can hold.
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool isWordChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Digits, then optionally "." and digits, then optionally an exponent; `i` is past a sign.
std::size_t numberEnd(std::string_view s, std::size_t i)
{
    auto digits = [&](std::size_t at) {
        while (at < s.size() && isDigit(s[at]))
            ++at;
        return at;
    };
    i = digits(i);
    // A dot counts only with a digit behind it. In "5." the number ends after the 5, and lex()
    // then refuses the dot.
    if (i + 1 < s.size() && s[i] == '.' && isDigit(s[i + 1]))
        i = digits(i + 1);
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        // `at` looks ahead so that `i` moves only when the exponent has digits. "1e+5" is one
        // number; "1e" gives the number 1 and the word "e", which the parser refuses.
        std::size_t at = i + 1;
        if (at < s.size() && (s[at] == '+' || s[at] == '-'))
            ++at;
        if (at < s.size() && isDigit(s[at]))
            i = digits(at);
    }
    return i;
}

// Gives nullopt for a character or text it can't read, and an empty list for blanks alone, which
// type() refuses later. Each branch that goes on moves `i` forward, so the loop ends.
std::optional<std::vector<Token>> lex(std::string_view s)
{
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < s.size()) {
        char c = s[i];
        std::size_t start = i;
        if (isBlank(c)) {
            ++i;
            continue;
        }
        if (isWordStart(c)) {
            while (i < s.size() && isWordChar(s[i]))
                ++i;
            tokens.push_back({ TokenKind::Word, s.substr(start, i - start) });
        } else if (isDigit(c)
            || ((c == '+' || c == '-') && i + 1 < s.size() && isDigit(s[i + 1]))) {
            // numberEnd() starts past the sign while `start` stays on it, so "-3" is one token. A
            // sign with no digit right after it reaches the last branch, which is how "--" is
            // refused.
            i = numberEnd(s, isDigit(c) ? i : i + 1);
            tokens.push_back({ TokenKind::Number, s.substr(start, i - start) });
        } else if (c == '\'') {
            // The next quote closes the text; a doubled quote is no escape. 'it''s' becomes two
            // Text tokens, and the parser refuses the second.
            std::size_t close = s.find('\'', i + 1);
            if (close == std::string_view::npos)
                return std::nullopt;
            std::string_view body = s.substr(i + 1, close - i - 1);
            // SQLite stops reading a statement at a NUL, which would leave this quote open in the
            // finished SQL.
            if (body.find('\0') != std::string_view::npos)
                return std::nullopt;
            i = close + 1;
            tokens.push_back({ TokenKind::Text, s.substr(start, i - start) });
        } else if (c == '(' || c == ')' || c == ',') {
            ++i;
            tokens.push_back({ c == '(' ? TokenKind::Open
                    : c == ')'          ? TokenKind::Close
                                        : TokenKind::Comma,
                s.substr(start, 1) });
        } else {
            return std::nullopt;
        }
    }
    return tokens;
}

bool sameWord(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i]))
            != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// Longer phrases first, so "DOUBLE PRECISION" is not read as DOUBLE and a stray word. Unused
// word slots are empty.
using TypeName = std::array<std::string_view, 3>;
// Keep the array size equal to the number of rows. A spare row would hold only empty words, and
// type() would match it without taking a token, so a definition with no type would pass.
constexpr std::array<TypeName, 28> kTypes = { {
    { "UNSIGNED", "BIG", "INT" },
    { "VARYING", "CHARACTER" },
    { "NATIVE", "CHARACTER" },
    { "DOUBLE", "PRECISION" },
    { "INTEGER" },
    { "INT" },
    { "TINYINT" },
    { "SMALLINT" },
    { "MEDIUMINT" },
    { "BIGINT" },
    { "INT2" },
    { "INT8" },
    { "TEXT" },
    { "CLOB" },
    { "CHARACTER" },
    { "VARCHAR" },
    { "NCHAR" },
    { "NVARCHAR" },
    { "BLOB" },
    { "REAL" },
    { "DOUBLE" },
    { "FLOAT" },
    { "NUMERIC" },
    { "DECIMAL" },
    { "BOOLEAN" },
    { "BOOL" },
    { "DATE" },
    { "DATETIME" },
} };

// Reads the tokens left to right with one cursor, pos_. The take functions step forward on a match
// and leave pos_ alone otherwise, so alternatives can be tried in a chain with ||. The cursor
// isn't reset, so a parser serves for one definition() call.
class Parser {
public:
    explicit Parser(std::vector<Token> tokens)
        : tokens_(std::move(tokens))
    {
    }

    std::optional<ColumnDefinition> definition()
    {
        if (!type())
            return std::nullopt;
        ColumnDefinition out;
        // Constraints may come in any order and may repeat; how they combine is not checked here.
        // Each pass takes at least one word or returns, so the loop reaches the end of the tokens.
        while (!atEnd()) {
            if (takeWord("PRIMARY")) {
                if (!takeWord("KEY"))
                    return std::nullopt;
                (void)(takeWord("ASC") || takeWord("DESC"));
            } else if (takeWord("NOT")) {
                if (!takeWord("NULL"))
                    return std::nullopt;
            } else if (takeWord("AUTOINCREMENT") || takeWord("UNIQUE")) {
                continue;
            } else if (takeWord("DEFAULT")) {
                // The closing parenthesis is required only after an opening one. "DEFAULT (0"
                // fails here; in "DEFAULT 0)" the stray parenthesis fails on the next pass, since
                // it begins no constraint.
                bool wrapped = take(TokenKind::Open);
                if (!defaultValue() || (wrapped && !take(TokenKind::Close)))
                    return std::nullopt;
                out.hasDefault = true;
            } else if (takeWord("COLLATE")) {
                if (!(takeWord("NOCASE") || takeWord("BINARY") || takeWord("RTRIM")))
                    return std::nullopt;
            } else {
                return std::nullopt;
            }
        }
        return out;
    }

private:
    bool atEnd() const { return pos_ >= tokens_.size(); }

    bool take(TokenKind kind)
    {
        if (atEnd() || tokens_[pos_].kind != kind)
            return false;
        ++pos_;
        return true;
    }

    // Looks without moving pos_ and accepts a position past the end, so type() can try a
    // three-word phrase on the last token.
    bool wordAt(std::size_t at, std::string_view word) const
    {
        return at < tokens_.size() && tokens_[at].kind == TokenKind::Word
            && sameWord(tokens_[at].text, word);
    }

    bool takeWord(std::string_view word)
    {
        if (!wordAt(pos_, word))
            return false;
        ++pos_;
        return true;
    }

    bool type()
    {
        bool named = false;
        for (const TypeName& phrase : kTypes) {
            // A trial position: pos_ moves only once the whole phrase fits. "DOUBLE NOT NULL"
            // fails on PRECISION, and the later DOUBLE row still starts from the first word.
            std::size_t at = pos_;
            bool matches = true;
            for (std::string_view word : phrase) {
                if (!word.empty())
                    matches = matches && wordAt(at++, word);
            }
            if (matches) {
                pos_ = at;
                named = true;
                break;
            }
        }
        if (!named)
            return false;
        // A size, as in VARCHAR(255) or DECIMAL(10, 5): SQLite keeps it only as text.
        if (!take(TokenKind::Open))
            return true;
        // Once a parenthesis is open the size must be complete: "(10, 5)" passes, while "()",
        // "(10,)" and "(10" fail the whole definition.
        if (!unsignedNumber())
            return false;
        if (take(TokenKind::Comma) && !unsignedNumber())
            return false;
        return take(TokenKind::Close);
    }

    bool unsignedNumber()
    {
        // A Number token may begin with a sign, which a size must not have, so VARCHAR(-1) is
        // refused by its first character.
        if (atEnd() || tokens_[pos_].kind != TokenKind::Number || !isDigit(tokens_[pos_].text[0]))
            return false;
        ++pos_;
        return true;
    }

    // Takes exactly one token, so expressions don't pass: "1 +2" leaves "+2" behind, and
    // definition() refuses it as no constraint.
    bool defaultValue()
    {
        return take(TokenKind::Number) || take(TokenKind::Text) || takeWord("NULL")
            || takeWord("CURRENT_TIMESTAMP") || takeWord("CURRENT_DATE")
            || takeWord("CURRENT_TIME");
    }

    std::vector<Token> tokens_;
    std::size_t pos_ = 0;
};

}  // namespace

// The name is cut off before lexing because lex() knows neither double quotes nor square brackets.
// What follows goes through lex() and then Parser, and a refusal at any stage gives nullopt.
std::optional<ColumnDefinition> parseColumnDefinition(std::string_view definition)
{
    while (!definition.empty() && isBlank(definition.front()))
        definition.remove_prefix(1);
    if (definition.empty())
        return std::nullopt;
    std::string_view rest;
    char open = definition.front();
    if (open == '\'' || open == '"' || open == '[') {
        char close = open == '[' ? ']' : open;
        // The search starts at 1 to pass the opening quote. In 'a''b' INT the name ends after the
        // a, and the rest then starts with a quote instead of a blank, so it is refused.
        std::size_t end = definition.find(close, 1);
        if (end == std::string_view::npos || !isIdentifier(definition.substr(1, end - 1)))
            return std::nullopt;
        rest = definition.substr(end + 1);
    } else {
        std::size_t end = 0;
        while (end < definition.size() && isWordChar(definition[end]))
            ++end;
        if (!isIdentifier(definition.substr(0, end)))
            return std::nullopt;
        rest = definition.substr(end);
    }
    // The name and the type are apart: "'a'text" is not read as a definition.
    if (rest.empty() || !isBlank(rest.front()))
        return std::nullopt;
    auto tokens = lex(rest);
    if (!tokens)
        return std::nullopt;
    // Moving the vector leaves the token texts valid, since they point into `definition` and not
    // into the vector.
    return Parser(std::move(*tokens)).definition();
}

}  // namespace storage::internal
