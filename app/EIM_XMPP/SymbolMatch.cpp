// Whole-text pattern matches and character tests over UTF-16, through ICU.
#include "app/EIM_XMPP/SymbolMatch.h"

#include "platform/foundation/TextUnits.h"

#include <unicode/uregex.h>
#include <unicode/ustring.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace SymbolMatch {
namespace {

std::vector<UChar> toUtf16(std::string_view text)
{
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8WithSub(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()),
        0xFFFD, nullptr, &status);
    std::vector<UChar> out(static_cast<std::size_t>(length) + 1);
    status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(out.data(), length + 1, &length, text.data(),
        static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
    return out;
}

struct RegexCloser {
    void operator()(URegularExpression* re) const { uregex_close(re); }
};
using Regex = std::unique_ptr<URegularExpression, RegexCloser>;

// Compiling a pattern costs ten times the match (every message's recipient is checked), and
// the callers use a handful of constant patterns, so each thread keeps its last few compiled.
// A compiled expression holds its matcher state, hence per thread.
URegularExpression* compiled(std::string_view regex)
{
    constexpr std::size_t kKept = 8;
    thread_local std::vector<std::pair<std::string, Regex>> kept;
    for (auto& [pattern, re] : kept) {
        if (pattern == regex)
            return re.get();
    }
    std::vector<UChar> pattern = toUtf16(regex);
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    Regex re(
        uregex_open(pattern.data(), static_cast<int32_t>(pattern.size()), 0, &parseError, &status));
    if (U_FAILURE(status) || !re)
        return nullptr;
    if (kept.size() == kKept)
        kept.erase(kept.begin());
    kept.emplace_back(std::string(regex), std::move(re));
    return kept.back().second.get();
}

}  // namespace

bool SymbolIsMatch(std::string_view text, std::string_view regex)
{
    URegularExpression* re = compiled(regex);
    if (!re)
        return false;
    std::vector<UChar> subject = toUtf16(text);
    UErrorCode status = U_ZERO_ERROR;
    uregex_setText(re, subject.data(), static_cast<int32_t>(subject.size()), &status);
    const bool matches = U_SUCCESS(status) && uregex_matches(re, 0, &status) && U_SUCCESS(status);
    // The expression outlives this call; it must not keep pointing at the subject.
    UErrorCode reset = U_ZERO_ERROR;
    uregex_setText(re, u"", 0, &reset);
    return matches;
}

bool isRestrictlength(std::string_view text)
{
    return foundation::utf16Length(text) < 51;
}

bool isRestrict(std::string_view text)
{
    for (char c : text) {
        if (c == '\a' || c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t' || c == '\v')
            return false;
    }
    return true;
}

bool isIllegalForNickname(std::string_view text)
{
    return !isRestrict(text) || !isRestrictlength(text);
}

bool SymbolContainsChinese(std::string_view text)
{
    // Each entry is compared with one character; the two-character marks of the list can
    // never match that way and are left out.
    static constexpr std::array<char16_t, 19> kMarks
        = { u'\u00B7', u'！', u'￥', u'（', u'）', u'【', u'】', u'；', u'「', u'」', u'：', u'『',
              u'』', u'，', u'。', u'、', u'《', u'》', u'？' };
    for (UChar unit : toUtf16(text)) {
        if (unit > 0x4E00 && unit < 0x9FFF)
            return true;
        for (char16_t mark : kMarks) {
            if (unit == mark)
                return true;
        }
    }
    return false;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    std::vector<UChar> x = toUtf16(a);
    std::vector<UChar> y = toUtf16(b);
    UErrorCode status = U_ZERO_ERROR;
    int32_t order = u_strCaseCompare(x.data(), static_cast<int32_t>(x.size()), y.data(),
        static_cast<int32_t>(y.size()), U_FOLD_CASE_DEFAULT, &status);
    return U_SUCCESS(status) && order == 0;
}

}  // namespace SymbolMatch
