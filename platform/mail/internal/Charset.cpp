// Charset conversion for headers and text parts. Mail often declares a subset of what it
// uses (GB2312 for GBK text, ISO-8859-1 for Windows-1252), so those names read as their
// supersets, which decode the same bytes identically and more besides.
#include "platform/mail/internal/Charset.h"

#include "platform/foundation/TextUnits.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>
#include <unicode/ucsdet.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace mail::internal {

namespace {

struct ConverterClose {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
struct DetectorClose {
    void operator()(UCharsetDetector* d) const { ucsdet_close(d); }
};

std::string canonicalName(std::string_view charset)
{
    std::string name = lowerAscii(charset);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
        name.pop_back();
    if (name == "gb2312" || name == "gbk" || name == "x-gbk" || name == "cp936" || name == "euc-cn")
        return "gb18030";
    if (name == "iso-8859-1" || name == "latin1" || name == "us-ascii" || name == "ascii"
        || name == "iso_8859-1")
        return "windows-1252";
    if (name == "ks_c_5601-1987" || name == "euc-kr")
        return "windows-949";
    if (name == "big5")
        return "big5-hkscs";
    return name;
}

// Every unreadable sequence becomes one U+FFFD, and the conversion remembers it saw one.
void substituteCallback(const void* context, UConverterToUnicodeArgs* args, const char*, int32_t,
    UConverterCallbackReason reason, UErrorCode* err)
{
    if (reason > UCNV_IRREGULAR)
        return;
    *static_cast<bool*>(const_cast<void*>(context)) = true;
    *err = U_ZERO_ERROR;
    const UChar replacement = 0xFFFD;
    ucnv_cbToUWriteUChars(args, &replacement, 1, 0, err);
}

bool isAsciiName(std::string_view charset)
{
    std::string name = lowerAscii(charset);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
        name.pop_back();
    return name == "us-ascii" || name == "ascii";
}

bool isUtf8Name(const std::string& name)
{
    return name.empty() || name == "utf-8" || name == "utf8";
}

// nullopt when ICU knows no such charset.
std::optional<Converted> convertWith(std::string_view bytes, const std::string& name)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, ConverterClose> converter(ucnv_open(name.c_str(), &status));
    if (U_FAILURE(status) || !converter)
        return std::nullopt;
    bool replaced = false;
    ucnv_setToUCallBack(converter.get(), substituteCallback, &replaced, nullptr, nullptr, &status);
    if (U_FAILURE(status))
        return std::nullopt;
    std::u16string utf16;
    utf16.resize(bytes.size() * 2 + 16);
    const char* source = bytes.data();
    const char* sourceEnd = bytes.data() + bytes.size();
    UChar* target = reinterpret_cast<UChar*>(utf16.data());
    std::size_t written = 0;
    for (;;) {
        UChar* targetStart = target;
        UChar* targetEnd = reinterpret_cast<UChar*>(utf16.data()) + utf16.size();
        status = U_ZERO_ERROR;
        ucnv_toUnicode(
            converter.get(), &target, targetEnd, &source, sourceEnd, nullptr, true, &status);
        written += static_cast<std::size_t>(target - targetStart);
        if (status != U_BUFFER_OVERFLOW_ERROR)
            break;
        utf16.resize(utf16.size() * 2);
        target = reinterpret_cast<UChar*>(utf16.data()) + written;
    }
    if (U_FAILURE(status))
        return std::nullopt;
    utf16.resize(written);
    return Converted { foundation::utf16ToUtf8(utf16), !replaced };
}

}  // namespace

std::string lowerAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string decodeBase64(std::string_view text)
{
    std::string out;
    out.reserve(text.size() / 4 * 3 + 3);
    std::uint32_t group = 0;
    int count = 0;
    auto flush = [&] {
        if (count >= 2)
            out += static_cast<char>((group << (6 * (4 - count))) >> 16 & 0xFF);
        if (count >= 3)
            out += static_cast<char>((group << (6 * (4 - count))) >> 8 & 0xFF);
        group = 0;
        count = 0;
    };
    for (char c : text) {
        int value = -1;
        if (c >= 'A' && c <= 'Z')
            value = c - 'A';
        else if (c >= 'a' && c <= 'z')
            value = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            value = c - '0' + 52;
        else if (c == '+')
            value = 62;
        else if (c == '/')
            value = 63;
        else if (c == '=')
            flush();
        if (value < 0)
            continue;
        group = (group << 6) | static_cast<std::uint32_t>(value);
        if (++count == 4) {
            out += static_cast<char>(group >> 16 & 0xFF);
            out += static_cast<char>(group >> 8 & 0xFF);
            out += static_cast<char>(group & 0xFF);
            group = 0;
            count = 0;
        }
    }
    flush();
    return out;
}

std::string sanitizeUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    auto byteAt = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    while (i < bytes.size()) {
        unsigned char c = byteAt(i);
        std::size_t length = 0;
        char32_t min = 0;
        if (c < 0x80) {
            // ASCII goes over a run at a time.
            std::size_t end = i + 1;
            while (end < bytes.size() && byteAt(end) < 0x80)
                ++end;
            out.append(bytes.substr(i, end - i));
            i = end;
            continue;
        }
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            min = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            min = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            min = 0x10000;
        }
        bool ok = length != 0 && i + length <= bytes.size();
        char32_t value = 0;
        if (ok) {
            value = c & (0x7F >> length);
            for (std::size_t k = 1; k < length; ++k) {
                unsigned char next = byteAt(i + k);
                if ((next & 0xC0) != 0x80) {
                    ok = false;
                    break;
                }
                value = (value << 6) | (next & 0x3F);
            }
        }
        if (ok && (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)))
            ok = false;
        if (ok) {
            out.append(bytes.substr(i, length));
            i += length;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
            // Skip the continuation bytes of the broken sequence so one fault is one U+FFFD.
            while (i < bytes.size() && (byteAt(i) & 0xC0) == 0x80)
                ++i;
        }
    }
    return out;
}

Converted toUtf8(std::string_view bytes, std::string_view charset)
{
    std::string name = canonicalName(charset);
    // 8-bit bytes prove an ASCII label wrong; valid UTF-8 is then by far the likeliest.
    if (name == "windows-1252" && isAsciiName(charset)) {
        std::string clean = sanitizeUtf8(bytes);
        if (clean == bytes)
            return Converted { std::move(clean), true };
    }
    if (isUtf8Name(name)) {
        std::string clean = sanitizeUtf8(bytes);
        bool same = clean == bytes;
        return Converted { std::move(clean), same };
    }
    if (auto converted = convertWith(bytes, name))
        return *converted;
    std::string clean = sanitizeUtf8(bytes);
    return Converted { std::move(clean), false };
}

namespace {

struct Detection {
    std::string name;
    // The sample read in that charset (always clean).
    Converted sample;
    int32_t confidence = 0;
    std::size_t rank = 0;
};

// ICU ranks every charset it recognises; the first that reads the sample without a fault
// wins. Only as many readings are made as that takes (ICU may list twenty for 8-bit noise).
std::optional<Detection> detect(std::string_view sample)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCharsetDetector, DetectorClose> detector(ucsdet_open(&status));
    if (U_FAILURE(status))
        return std::nullopt;
    ucsdet_setText(detector.get(), sample.data(), static_cast<int32_t>(sample.size()), &status);
    ucsdet_enableInputFilter(detector.get(), true);
    int32_t count = 0;
    const UCharsetMatch** matches = ucsdet_detectAll(detector.get(), &count, &status);
    if (U_FAILURE(status) || !matches)
        return std::nullopt;
    struct Match {
        std::string name;
        int32_t confidence = 0;
    };
    std::vector<Match> ranked;
    for (int32_t i = 0; i < count; ++i) {
        const char* name = ucsdet_getName(matches[i], &status);
        int32_t confidence = ucsdet_getConfidence(matches[i], &status);
        if (U_FAILURE(status) || !name)
            return std::nullopt;
        // Mail text in UTF-16, UTF-32 or EBCDIC is always declared; a guess of those is a
        // misreading of 8-bit text.
        std::string_view view(name);
        if (view.starts_with("UTF-16") || view.starts_with("UTF-32") || view.starts_with("IBM"))
            continue;
        ranked.push_back({ name, confidence });
    }
    // The first of `ranked` from `from` on that reads the sample cleanly and, when `only` is
    // given, has that name.
    auto firstClean = [&](std::size_t from, std::string_view only) -> std::optional<Detection> {
        for (std::size_t i = from; i < ranked.size(); ++i) {
            if (!only.empty() && ranked[i].name != only)
                continue;
            Converted reading = toUtf8(sample, ranked[i].name);
            if (reading.clean)
                return Detection { ranked[i].name, std::move(reading), ranked[i].confidence, i };
        }
        return std::nullopt;
    };
    std::optional<Detection> first = firstClean(0, {});
    if (!first)
        return std::nullopt;
    // A short text leaves the detector unsure among the multi-byte charsets; the Chinese ones,
    // this client's main audience, win those ties.
    constexpr int32_t kSure = 50;
    if (first->confidence < kSure) {
        for (std::string_view preferred : { "GB18030", "Big5" }) {
            if (first->name == preferred)
                return first;
            if (auto other = firstClean(first->rank + 1, preferred))
                return other;
        }
    }
    return first;
}

// The detector reads at most INT32_MAX bytes; the first megabyte says enough.
constexpr std::size_t kDetectionSample = 1 << 20;

}  // namespace

std::string detectCharset(std::string_view bytes)
{
    std::optional<Detection> found = detect(bytes.substr(0, kDetectionSample));
    return found ? std::move(found->name) : std::string();
}

std::string toUtf8Detecting(std::string_view bytes, std::string_view declared)
{
    Converted first = toUtf8(bytes, declared);
    if (first.clean)
        return std::move(first.utf8);
    std::optional<Detection> found = detect(bytes.substr(0, kDetectionSample));
    if (!found)
        return std::move(first.utf8);
    // A whole text the detector read is converted already.
    if (bytes.size() <= kDetectionSample)
        return std::move(found->sample.utf8);
    Converted detected = toUtf8(bytes, found->name);
    return detected.clean ? std::move(detected.utf8) : std::move(first.utf8);
}

}  // namespace mail::internal
