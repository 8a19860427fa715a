// The rules that turn a phone-book person into what the contacts screens show and sort: text
// and number cleaning, the display name and its name type, pinyin, the letter groups of the
// phone-book list, label mapping in both directions, address text, the avatar colour and letter
// picture, and the caption-and-value rows of a person. Stateless; safe on any thread (the
// letter picture draws into a bitmap of its own).
//
// A person dictionary holds text under "recordID", "firstName", "lastName", "fullName",
// "nameType", "job", "company", "birthday", and lists under "phoneLabels"/"phoneNums",
// "emailLabels"/"emailValues", "addressLabels"/"addressValues" (dictionaries with "Country",
// "State", "City", "Street", "ZIP").
#pragma once

#include "platform/foundation/Value.h"
#include "platform/ui/Color.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ui {
class Image;
}

class PXContactModel;

class FormatUtility {
public:
    FormatUtility() = delete;

    static constexpr const char* kNameTypeChinese = "Chinese";
    static constexpr const char* kNameTypeEnglish = "English";
    static constexpr const char* kNameTypeUnNormal = "unNormal";
    static constexpr const char* kOtherGroupTitle = "#";

    // Valid text without blanks, "nil", "(null)" and no-break spaces; "" for text that is not
    // valid (empty, only white space, "(null)").
    [[nodiscard]] static std::string stringByInspectingString(std::string_view text);
    // Without "+86", "(", ")" and "-".
    [[nodiscard]] static std::string phoneStringByformattingPhone(std::string_view text);
    // The display name; writes "nameType" into `contactDict` (or leaves it out).
    [[nodiscard]] static std::string formattingFullNameWithFirstName(std::string_view firstName,
        std::string_view lastName, const std::vector<std::string>& phoneNums,
        foundation::Dictionary& contactDict);
    // A character of U+0800..U+FFFF.
    [[nodiscard]] static bool hasChinese(std::string_view text);
    // ^[a-z]*$ and ^[0-9]*$ (the empty text matches both).
    [[nodiscard]] static bool isUnichar(std::string_view text);
    [[nodiscard]] static bool isNumeric(std::string_view text);
    // Lower-case toneless pinyin without blanks of the cleaned text.
    [[nodiscard]] static std::string pinyinWithChineseString(std::string_view text);
    // Group title → people in the given order; "#" for "unNormal" names; people whose short
    // name is empty or starts outside A to Z join no group; empty groups are left out.
    [[nodiscard]] static std::map<std::string, std::vector<std::shared_ptr<PXContactModel>>>
    groupByChineseFirstCharacter(const std::vector<std::shared_ptr<PXContactModel>>& models);
    // Label texts to the book's labels and back; unknown texts pass unchanged.
    [[nodiscard]] static std::string CFCommonLabelWithLabelString(std::string_view label);
    [[nodiscard]] static std::string CFPhoneLabelWithLabelString(std::string_view label);
    [[nodiscard]] static std::string labelStringWithBookLabel(std::string_view label, bool isPhone);
    // "Country State City Street" with the three blanks always written; "" for a non-dictionary.
    [[nodiscard]] static std::string addressWithAddressDict(const foundation::Value& address);
    [[nodiscard]] static ui::Color headColorWithFullName(std::string_view fullName);
    // 50 × 50 points at scale 2: the avatar colour with the name's last character in white.
    [[nodiscard]] static std::shared_ptr<ui::Image> headImageWithFullName(std::string_view name);
    // {"keysArr", "valuesArr"} when there is a row, "phonesSet" when there is a number. A
    // number without a label at its place is captioned "手机号".
    [[nodiscard]] static foundation::Dictionary infoArrDictWithContactDict(
        const foundation::Dictionary& contactDict);
    [[nodiscard]] static std::vector<std::string> MobileNumWithPhoneNumsArr(
        const std::vector<std::string>& numbers);
    // "yyyy年MM月dd日" in the current time zone.
    [[nodiscard]] static std::string formatterDateWithDate(foundation::Date date);

    // The texts of a list value (non-text entries dropped).
    [[nodiscard]] static std::vector<std::string> strings(const foundation::Value& list);
};
