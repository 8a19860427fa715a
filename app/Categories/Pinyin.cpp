// Pinyin helpers. The first-letter table is generated once from ICU's Han-Latin transform by
// gen/make-pinyin-table.sh and compiled in, so a lookup is a bounds test and one read; whole-text
// transliteration runs ICU at call time with one transliterator per thread.
#include "app/Categories/Pinyin.h"

#include "platform/foundation/TextUnits.h"

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <memory>

namespace {

constexpr char16_t kFirstHan = 0x4E00;
constexpr char16_t kLastHan = 0x9FA5;

constexpr char kFirstLetters[] =
#include "app/Categories/data/PinyinFirstLetters.inc"
    ;
static_assert(sizeof kFirstLetters - 1 == kLastHan - kFirstHan + 1,
    "one letter per character from U+4E00 to U+9FA5");

icu::Transliterator* mandarinToLatin()
{
    // Transliterators are not thread-safe; building one takes milliseconds.
    thread_local std::unique_ptr<icu::Transliterator> instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> t(icu::Transliterator::createInstance(
            "Han-Latin; NFD; [:Nonspacing Mark:] Remove; NFC", UTRANS_FORWARD, status));
        return U_FAILURE(status) ? nullptr : std::move(t);
    }();
    return instance.get();
}

}  // namespace

char firstPinyinLetter(char16_t unit) noexcept
{
    if (unit >= kFirstHan && unit <= kLastHan)
        return kFirstLetters[unit - kFirstHan];
    return static_cast<char>(static_cast<unsigned char>(unit & 0xFF));
}

std::string transformMandarinToLatin(std::string_view text)
{
    icu::Transliterator* t = mandarinToLatin();
    if (!t)
        return std::string(text);
    icu::UnicodeString u
        = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
    t->transliterate(u);
    std::string out;
    u.toUTF8String(out);
    return out;
}

bool ChineseInclude::isIncludeChineseInString(std::string_view text)
{
    for (char16_t unit : foundation::utf8ToUtf16(text)) {
        if (unit >= 0x4E00 && unit <= 0x9FFF)
            return true;
    }
    return false;
}
