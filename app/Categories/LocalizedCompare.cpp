// One ICU collator per thread: a collator's compare may be called from several threads only
// when it is not changed meanwhile, and a clone per thread keeps that simple. A collator that
// cannot be made (no ICU data) falls back to byte order with ASCII case folded.
#include "app/Categories/LocalizedCompare.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

namespace {

icu::Collator* threadCollator()
{
    thread_local std::unique_ptr<icu::Collator> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> made(
            icu::Collator::createInstance(icu::Locale("zh", "", "", "collation=pinyin"), status));
        if (U_FAILURE(status) || !made)
            return std::unique_ptr<icu::Collator>();
        made->setStrength(icu::Collator::SECONDARY);  // case is a tertiary difference
        return made;
    }();
    return collator.get();
}

int foldedByteCompare(std::string_view a, std::string_view b)
{
    auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        int d = fold(static_cast<unsigned char>(a[i])) - fold(static_cast<unsigned char>(b[i]));
        if (d != 0)
            return d;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

}  // namespace

int localizedCaseInsensitiveCompare(std::string_view a, std::string_view b)
{
    icu::Collator* collator = threadCollator();
    if (!collator)
        return foldedByteCompare(a, b);
    UErrorCode status = U_ZERO_ERROR;
    UCollationResult result
        = collator->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
            icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
    if (U_FAILURE(status))
        return foldedByteCompare(a, b);
    return static_cast<int>(result);
}
