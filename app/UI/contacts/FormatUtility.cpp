// Phone-book formatting rules. Everything works on UTF-8 text; character tests that the rules
// state per character step through UTF-16 units, as the pinyin helper does.
#include "app/UI/contacts/FormatUtility.h"

#include "app/Categories/DateHelpers.h"
#include "app/Categories/Pinyin.h"
#include "app/Categories/StringTests.h"
#include "app/Categories/ui/ColorEX.h"
#include "app/UI/contacts/PXContactModel.h"

#include "platform/device/AddressBook.h"
#include "platform/foundation/TextUnits.h"
#include "platform/ui/Font.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace {

// Searching resumes at the cut, so adjacent copies go in one pass, but text joined to the left of
// the cut is not looked at again: "((null)null)" becomes "(null)" and stays so. `what` must not be
// empty, because an empty needle is found at every position and the loop would not end.
void eraseAll(std::string& text, std::string_view what)
{
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at))
        text.erase(at, what.size());
}

// Compares byte by byte, so with the ASCII bounds used here the bytes of any multi-byte UTF-8
// character fall outside the range and fail the test. Empty text gives true, which callers have to
// rule out themselves where it matters.
bool matchesAll(std::string_view text, char low, char high)
{
    return std::all_of(text.begin(), text.end(), [&](char c) { return c >= low && c <= high; });
}

// Label text ↔ the book's label.
struct LabelPair {
    const char* text;
    const char* label;
};
// Both label tables are read in both directions and the first match wins, so a text or a label
// repeated further down would never be reached.
constexpr LabelPair kCommonLabels[] = { { "住宅", device::kHomeLabel },
    { "工作", device::kWorkLabel }, { "其它", device::kOtherLabel } };
constexpr LabelPair kPhoneLabels[]
    = { { "主要", device::kPhoneMainLabel }, { "iPhone", device::kPhoneIPhoneLabel },
          { "手机", device::kPhoneMobileLabel }, { "住宅传真", device::kPhoneHomeFAXLabel },
          { "工作传真", device::kPhoneWorkFAXLabel }, { "传呼", device::kPhonePagerLabel } };

// headColorWithFullName picks an entry with a remainder of 4, so the number of colours and that
// divisor have to change together.
constexpr const char* kAvatarColours[] = { "91ba39", "4bbde7", "ebca59", "f88567" };

}  // namespace

std::string FormatUtility::stringByInspectingString(std::string_view text)
{
    if (!isValidString(foundation::Value(text)))
        return {};
    std::string out(text);
    // Blanks go first, so a marker split by them is closed up and then caught by the later steps:
    // "( null )" turns into "(null)" and is removed.
    eraseAll(out, " ");
    eraseAll(out, "nil");
    eraseAll(out, "(null)");
    eraseAll(out, "\u00a0");
    return out;
}

// The marks are removed wherever they stand, not just at the start, and blanks are kept: "+86
// (010) 1234-5678" gives " 010 12345678" with its leading blank.
std::string FormatUtility::phoneStringByformattingPhone(std::string_view text)
{
    std::string out(text);
    eraseAll(out, "+86");
    eraseAll(out, "(");
    eraseAll(out, ")");
    eraseAll(out, "-");
    return out;
}

// Works by elimination: no name at all, a first character without a letter, a Chinese name, a
// purely Latin name, and last a mixed name. The first case that fits decides both the returned
// text and the "nameType" entry, so the order of the tests matters.
std::string FormatUtility::formattingFullNameWithFirstName(std::string_view firstName,
    std::string_view lastName, const std::vector<std::string>& phoneNums,
    foundation::Dictionary& contactDict)
{
    // The entry is cleared up front because the last return writes none; a type left from an
    // earlier call would otherwise survive for a mixed name.
    contactDict.remove("nameType");
    std::string name = std::string(lastName) + std::string(firstName);
    eraseAll(name, "(null)");
    // With no name the first phone number stands in, or "无" when there is none. The "unNormal"
    // type later sends the person to the "#" group.
    if (name.empty()) {
        contactDict.set("nameType", kNameTypeUnNormal);
        return phoneNums.empty() ? "无" : phoneNums.front();
    }
    auto units = foundation::utf8ToUtf16(name);
    // Only the first UTF-16 unit is judged. The last name was put in front, so its first character
    // decides whenever there is one. The cast to unsigned char keeps tolower defined for negative
    // char values.
    char letter = static_cast<char>(
        std::tolower(static_cast<unsigned char>(firstPinyinLetter(units.front()))));
    if (!isUnichar(std::string_view(&letter, 1))) {
        contactDict.set("nameType", kNameTypeUnNormal);
        return name;
    }
    if (hasChinese(name)) {
        contactDict.set("nameType", kNameTypeChinese);
        return name;
    }
    // The a-to-z test knows lower case only, so it runs on a lowered copy while the returned name
    // keeps its capitals. "John" and "Smith" are tested as "smithjohn" and come back as "John
    // Smith", first name in front.
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (isUnichar(lower)) {
        contactDict.set("nameType", kNameTypeEnglish);
        if (lastName.empty())
            return std::string(firstName);
        if (firstName.empty())
            return std::string(lastName);
        return std::string(firstName) + " " + std::string(lastName);
    }
    // Reached by names that start with a letter but hold something else below U+0800, such as
    // "O'Brien" with its apostrophe. They come back last name first, with no "nameType" set.
    return name;
}

bool FormatUtility::hasChinese(std::string_view text)
{
    auto units = foundation::utf8ToUtf16(text);
    for (std::size_t i = 0; i < units.size(); ++i) {
        char16_t u = units[i];
        if (u >= 0xD800 && u <= 0xDFFF)
            continue;  // halves of a character beyond U+FFFF take four bytes
        // U+0800 is where UTF-8 starts to need three bytes. "中" (U+4E2D) passes and "é" (U+00E9)
        // does not, but so do kana and typographic signs such as the long dash, so this is a test
        // of width rather than of script.
        if (u >= 0x0800)
            return true;
    }
    return false;
}

bool FormatUtility::isUnichar(std::string_view text)
{
    return matchesAll(text, 'a', 'z');
}

bool FormatUtility::isNumeric(std::string_view text)
{
    return matchesAll(text, '0', '9');
}

// Cleans first, then transliterates, then removes the blanks that the transliteration puts between
// syllables, so "bei jing" ends as "beijing". Text that is not valid is already empty after
// cleaning and skips the transliteration.
std::string FormatUtility::pinyinWithChineseString(std::string_view text)
{
    std::string out = stringByInspectingString(text);
    if (!out.empty())
        out = transformMandarinToLatin(out);
    eraseAll(out, " ");
    std::transform(out.begin(), out.end(), out.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// The map sorts its titles by byte value, so "#" (0x23) comes before "A" (0x41); a list that wants
// "#" last has to move it. Models are shared with the input, not copied.
std::map<std::string, std::vector<std::shared_ptr<PXContactModel>>>
FormatUtility::groupByChineseFirstCharacter(
    const std::vector<std::shared_ptr<PXContactModel>>& models)
{
    std::map<std::string, std::vector<std::shared_ptr<PXContactModel>>> groups;
    for (const auto& model : models) {
        if (!model)
            continue;
        // Tested before the short name, so an "unNormal" person is listed under "#" even when
        // nameForShort is empty or starts with a letter.
        if (model->contactDict.get("nameType").string() == kNameTypeUnNormal) {
            groups[kOtherGroupTitle].push_back(model);
            continue;
        }
        if (model->nameForShort.empty())
            continue;
        // The first byte is enough here: a short name that starts with a multi-byte character
        // gives a byte outside A to Z and is skipped by the next test.
        char first = static_cast<char>(
            std::toupper(static_cast<unsigned char>(model->nameForShort.front())));
        if (first < 'A' || first > 'Z')
            continue;
        groups[std::string(1, first)].push_back(model);
    }
    return groups;
}

std::string FormatUtility::CFCommonLabelWithLabelString(std::string_view label)
{
    for (const auto& pair : kCommonLabels) {
        if (label == pair.text)
            return pair.label;
    }
    return std::string(label);
}

std::string FormatUtility::CFPhoneLabelWithLabelString(std::string_view label)
{
    std::string common = CFCommonLabelWithLabelString(label);
    // A result that differs from the input means the common table had a match. Otherwise the text
    // came back unchanged and the phone table gets its turn.
    if (common != label)
        return common;
    for (const auto& pair : kPhoneLabels) {
        if (label == pair.text)
            return pair.label;
    }
    return std::string(label);
}

std::string FormatUtility::labelStringWithBookLabel(std::string_view label, bool isPhone)
{
    // A missing label counts as home, so the way back is not symmetrical: "" becomes "住宅", which
    // CFCommonLabelWithLabelString maps to the home label and not to "".
    if (label.empty())
        return "住宅";
    for (const auto& pair : kCommonLabels) {
        if (label == pair.label)
            return pair.text;
    }
    // The phone labels are tried only for phone numbers; for other entries such a label is
    // returned as it is in the book.
    if (isPhone) {
        for (const auto& pair : kPhoneLabels) {
            if (label == pair.label)
                return pair.text;
        }
    }
    return std::string(label);
}

std::string FormatUtility::addressWithAddressDict(const foundation::Value& address)
{
    if (!address.isDictionary())
        return {};
    const auto& dict = address.dictionary();
    std::string out = dict.get("Country").string() + " " + dict.get("State").string() + " "
        + dict.get("City").string() + " " + dict.get("Street").string();
    // A street may span several lines. The breaks are deleted without a blank in their place, so
    // the lines run together.
    eraseAll(out, "\n");
    eraseAll(out, "\r");
    return out;
}

ui::Color FormatUtility::headColorWithFullName(std::string_view fullName)
{
    auto units = foundation::utf8ToUtf16(fullName);
    std::size_t index = 0;
    if (!units.empty()) {
        // The last UTF-16 unit of the name decides, so people whose names end alike share a
        // colour. For the letter 'a' (97) the remainder is 1, which picks "4bbde7". Negative
        // values are sent to 0 because a negative remainder would become a huge index.
        auto v = static_cast<signed char>(firstPinyinLetter(units.back()));
        index = v < 0 ? 0 : static_cast<std::size_t>(v % 4);
    }
    return colorex::colorWithString(kAvatarColours[index]);
}

std::shared_ptr<ui::Image> FormatUtility::headImageWithFullName(std::string_view name)
{
    ui::ImageContext image({ 50, 50 }, 2.0, false);
    auto& g = image.context();
    g.fillRect({ 0, 0, 50, 50 }, headColorWithFullName(name));
    auto units = foundation::utf8ToUtf16(name);
    if (!units.empty()) {
        std::u16string last(1, units.back());
        // A low surrogate at the end is half a character, so both units are taken; one half alone
        // could not be turned into valid UTF-8 for drawing.
        if (units.size() >= 2 && units.back() >= 0xDC00 && units.back() <= 0xDFFF)
            last = units.substr(units.size() - 2);
        std::string letter = foundation::utf16ToUtf8(last);
        auto font = ui::Font::system(35);
        auto size = ui::TextMeasurer::shared().measure(letter, font);
        // Centres the measured box in the 50-point square: a letter measured 35 by 42 starts at
        // 7.5, 4. An empty name leaves the plain coloured square.
        g.drawText(letter,
            { (50 - size.width) / 2, (50 - size.height) / 2, size.width, size.height }, font,
            ui::Color::white());
    }
    return image.makeImage();
}

// Builds the rows in display order: job, company, phones, emails, addresses, birthday. Captions
// and values go into two parallel arrays in which equal positions belong together.
foundation::Dictionary FormatUtility::infoArrDictWithContactDict(
    const foundation::Dictionary& contactDict)
{
    foundation::Array keys;
    foundation::Array values;
    std::set<std::string> phones;
    // The one place that appends to both arrays, which keeps them equally long. New rows should go
    // through it too.
    auto row = [&](std::string caption, std::string value) {
        keys.emplace_back(std::move(caption));
        values.emplace_back(std::move(value));
    };
    if (isValidString(contactDict.get("job")))
        row("单位职务", contactDict.get("job").string());
    if (isValidString(contactDict.get("company")))
        row("单位名称", contactDict.get("company").string());
    // The list helper drops entries that are not text, so the positions used for pairing count
    // text entries only.
    auto numbers = strings(contactDict.get("phoneNums"));
    auto phoneLabels = strings(contactDict.get("phoneLabels"));
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (!isValidString(foundation::Value(numbers[i])))
            continue;
        // Labels pair with numbers by place; a book that gives none leaves the list short.
        std::string caption = i < phoneLabels.size() ? phoneLabels[i] : "手机号";
        if (caption == "工作")
            caption = "单位电话";
        else if (caption == "工作传真")
            caption = "单位传真";
        row(caption, numbers[i]);
        phones.insert(numbers[i]);
    }
    auto emailLabels = strings(contactDict.get("emailLabels"));
    auto emails = strings(contactDict.get("emailValues"));
    // Emails and addresses are stricter than phones: unless labels and values are equal in number,
    // the whole section is left out, since pairing by position would be guesswork.
    if (!emails.empty() && emailLabels.size() == emails.size()) {
        for (std::size_t i = 0; i < emails.size(); ++i) {
            if (!isValidString(foundation::Value(emails[i])))
                continue;
            row(emailLabels[i] == "工作" ? "个人邮箱" : emailLabels[i], emails[i]);
        }
    }
    auto addressLabels = strings(contactDict.get("addressLabels"));
    const auto& addresses = contactDict.get("addressValues").array();
    if (!addresses.empty() && addressLabels.size() == addresses.size()) {
        for (std::size_t i = 0; i < addresses.size(); ++i) {
            std::string caption = addressLabels[i];
            if (caption == "住宅")
                caption = "家庭信息";
            else if (caption == "工作")
                caption = "工作信息";
            // Unlike the other rows this one has no validity test, so an address that is not a
            // dictionary still gives a row with an empty value.
            row(caption, addressWithAddressDict(addresses[i]));
        }
    }
    if (isValidString(contactDict.get("birthday")))
        row("生日", contactDict.get("birthday").string());

    foundation::Dictionary out;
    if (!keys.empty()) {
        out.set("keysArr", std::move(keys));
        out.set("valuesArr", std::move(values));
    }
    // Coming from a std::set, the numbers are sorted and free of duplicates. A number stored twice
    // shows as two rows but appears once here.
    if (!phones.empty()) {
        foundation::Array set;
        for (const auto& p : phones)
            set.emplace_back(p);
        out.set("phonesSet", std::move(set));
    }
    return out;
}

std::vector<std::string> FormatUtility::MobileNumWithPhoneNumsArr(
    const std::vector<std::string>& numbers)
{
    std::vector<std::string> out;
    for (const auto& n : numbers) {
        // The number is tested as stored and trimmed only when it is kept; numbers that fail are
        // dropped, so the result can be shorter than the input.
        if (isMobilePhoneNumber(n))
            out.push_back(trim(n));
    }
    return out;
}

std::string FormatUtility::formatterDateWithDate(foundation::Date date)
{
    return stringWithFormat(date, "yyyy年MM月dd日");
}

std::vector<std::string> FormatUtility::strings(const foundation::Value& list)
{
    std::vector<std::string> out;
    for (const auto& v : list.array()) {
        if (v.isString())
            out.push_back(v.string());
    }
    return out;
}
