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
#include <cstring>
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

struct Faults {
    bool seen = false;
    // Only whether the bytes read cleanly is asked: the first fault ends the conversion.
    bool stopAtFirst = false;
};

// Every unreadable sequence becomes one U+FFFD, and the conversion remembers it saw one.
void substituteCallback(const void* context, UConverterToUnicodeArgs* args, const char*, int32_t,
    UConverterCallbackReason reason, UErrorCode* err)
{
    if (reason > UCNV_IRREGULAR)
        return;
    auto* faults = static_cast<Faults*>(const_cast<void*>(context));
    faults->seen = true;
    if (faults->stopAtFirst)
        return;  // the error stays and stops the conversion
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

// What a conversion is for.
enum class Want {
    Text,  // the text, faults replaced
    TextIfClean,  // the text when clean; the first fault ends the conversion
    CleanOnly,  // only whether it is clean
};

// nullopt when ICU knows no such charset. A reading that stops at a fault comes back empty and
// not clean.
std::optional<Converted> convertWith(std::string_view bytes, const std::string& name, Want want)
{
    const bool stopAtFirstFault = want != Want::Text;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, ConverterClose> converter(ucnv_open(name.c_str(), &status));
    if (U_FAILURE(status) || !converter)
        return std::nullopt;
    Faults faults;
    faults.stopAtFirst = stopAtFirstFault;
    ucnv_setToUCallBack(converter.get(), substituteCallback, &faults, nullptr, nullptr, &status);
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
    if (stopAtFirstFault && faults.seen)
        return Converted { {}, false };
    if (U_FAILURE(status))
        return std::nullopt;
    if (want == Want::CleanOnly)
        return Converted { {}, !faults.seen };
    utf16.resize(written);
    return Converted { foundation::utf16ToUtf8(utf16), !faults.seen };
}

}  // namespace

std::string lowerAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = lowerAsciiChar(c);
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
    while (i < bytes.size()) {
        // Valid runs go over at once.
        std::size_t end = i + foundation::validUtf8Prefix(bytes.substr(i));
        out.append(bytes.substr(i, end - i));
        i = end;
        if (i == bytes.size())
            break;
        out += "\xEF\xBF\xBD";
        ++i;
        // Skip the continuation bytes of the broken sequence so one fault is one U+FFFD.
        while (i < bytes.size() && (static_cast<unsigned char>(bytes[i]) & 0xC0) == 0x80)
            ++i;
    }
    return out;
}

Converted toUtf8(std::string_view bytes, std::string_view charset)
{
    std::string name = canonicalName(charset);
    // 8-bit bytes prove an ASCII label wrong; valid UTF-8 is then by far the likeliest.
    if (name == "windows-1252" && isAsciiName(charset) && foundation::isValidUtf8(bytes))
        return Converted { std::string(bytes), true };
    if (isUtf8Name(name)) {
        std::string clean = sanitizeUtf8(bytes);
        bool same = clean == bytes;
        return Converted { std::move(clean), same };
    }
    if (auto converted = convertWith(bytes, name, Want::Text))
        return *converted;
    std::string clean = sanitizeUtf8(bytes);
    return Converted { std::move(clean), false };
}

namespace {

// What toUtf8 gives when the reading is clean, else nullopt; a fault ends the reading, and only
// whether it is clean is found when `wantText` is false.
std::optional<Converted> cleanReading(
    std::string_view bytes, std::string_view charset, bool wantText = true)
{
    std::string name = canonicalName(charset);
    if ((isUtf8Name(name) || (name == "windows-1252" && isAsciiName(charset)))
        && foundation::isValidUtf8(bytes))
        return Converted { wantText ? std::string(bytes) : std::string(), true };
    if (isUtf8Name(name))
        return std::nullopt;
    std::optional<Converted> converted
        = convertWith(bytes, name, wantText ? Want::TextIfClean : Want::CleanOnly);
    if (!converted || !converted->clean)
        return std::nullopt;
    return converted;
}

}  // namespace

bool readsCleanly(std::string_view bytes, std::string_view charset)
{
    return cleanReading(bytes, charset, false).has_value();
}

namespace {

struct Detection {
    std::string name;
    // The sample read in that charset (always clean).
    Converted sample;
    int32_t confidence = 0;
    std::size_t rank = 0;
};

// The detector is made once per thread: making one costs more than most detections.
UCharsetDetector* threadDetector()
{
    thread_local std::unique_ptr<UCharsetDetector, DetectorClose> detector = [] {
        UErrorCode status = U_ZERO_ERROR;
        UCharsetDetector* made = ucsdet_open(&status);
        if (U_FAILURE(status)) {
            ucsdet_close(made);
            made = nullptr;
        }
        return std::unique_ptr<UCharsetDetector, DetectorClose>(made);
    }();
    return detector.get();
}

// ICU ranks every charset it recognises; the first that reads the sample without a fault
// wins. Only as many readings are made as that takes (ICU may list twenty for 8-bit noise),
// each ending at its first fault; `wantSample` keeps the winner's reading.
std::optional<Detection> detect(std::string_view sample, bool wantSample)
{
    UCharsetDetector* detector = threadDetector();
    if (!detector)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    ucsdet_setText(detector, sample.data(), static_cast<int32_t>(sample.size()), &status);
    ucsdet_enableInputFilter(detector, true);
    int32_t count = 0;
    const UCharsetMatch** matches = ucsdet_detectAll(detector, &count, &status);
    if (U_FAILURE(status) || !matches)
        return std::nullopt;
    struct Match {
        std::string_view name;  // ICU's own, lives as long as the detector
        int32_t confidence = 0;
    };
    std::vector<Match> ranked;
    ranked.reserve(static_cast<std::size_t>(count));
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
        ranked.push_back({ view, confidence });
    }
    // The first of `ranked` from `from` on that reads the sample cleanly and, when `only` is
    // given, has that name.
    auto firstClean = [&](std::size_t from, std::string_view only) -> std::optional<Detection> {
        for (std::size_t i = from; i < ranked.size(); ++i) {
            if (!only.empty() && ranked[i].name != only)
                continue;
            if (std::optional<Converted> reading = cleanReading(sample, ranked[i].name, wantSample))
                return Detection { std::string(ranked[i].name), std::move(*reading),
                    ranked[i].confidence, i };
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
    std::optional<Detection> found = detect(bytes.substr(0, kDetectionSample), false);
    return found ? std::move(found->name) : std::string();
}

std::string toUtf8Detecting(std::string_view bytes, std::string_view declared)
{
    if (std::optional<Converted> clean = cleanReading(bytes, declared))
        return std::move(clean->utf8);
    std::optional<Detection> found = detect(bytes.substr(0, kDetectionSample), true);
    if (!found)
        return toUtf8(bytes, declared).utf8;
    // A whole text the detector read is converted already.
    if (bytes.size() <= kDetectionSample)
        return std::move(found->sample.utf8);
    if (std::optional<Converted> detected = cleanReading(bytes, found->name))
        return std::move(detected->utf8);
    return toUtf8(bytes, declared).utf8;
}

}  // namespace mail::internal
