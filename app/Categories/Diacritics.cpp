// Diacritic stripping with ICU: the filter keeps the transform to Latin letters and marks, so
// Chinese, other scripts and punctuation (curly quotes) stay as they are. One transliterator
// per thread, since they are not thread-safe and take a moment to build.
#include "app/Categories/Diacritics.h"

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <memory>

namespace {

icu::Transliterator* latinFold()
{
    thread_local std::unique_ptr<icu::Transliterator> instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> t(icu::Transliterator::createInstance(
            "[[:Latin:][:Mn:]]; NFD; [:Nonspacing Mark:] Remove; Latin-ASCII; NFC", UTRANS_FORWARD,
            status));
        return U_FAILURE(status) ? nullptr : std::move(t);
    }();
    return instance.get();
}

}  // namespace

std::string stripDiacritics(std::string_view text)
{
    icu::Transliterator* t = latinFold();
    if (!t || text.empty())
        return std::string(text);
    icu::UnicodeString u
        = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
    t->transliterate(u);
    std::string out;
    u.toUTF8String(out);
    return out;
}
