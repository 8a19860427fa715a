/*
 * Turns a person dictionary into the in-memory contact, deriving the key that lists sort by and a
 * lower-case short name, and bundles finished contacts under a group title.
 */
#include "app/UI/contacts/PXContactModel.h"

#include "app/Categories/Pinyin.h"
#include "app/UI/contacts/FormatUtility.h"

#include "platform/foundation/TextUnits.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace {

// Works byte by byte. The unsigned char parameter matters, because std::tolower is undefined for
// the negative values that bytes of UTF-8 text can have as plain char.
std::string lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

std::shared_ptr<PXContactModel> PXContactModel::modelWithContactDictionary(
    const foundation::Dictionary& contactDict)
{
    auto model = std::make_shared<PXContactModel>();
    model->recordID = contactDict.get("recordID").string();
    // The readers never put a picture in the dictionary; headImage stays empty.
    model->fullName = contactDict.get("fullName").string();
    const std::string& nameType = contactDict.get("nameType").string();
    // An English "John Smith" gets the sort key "JohnSmith" and the short name "johnsmith"; only
    // the short name is lowered, so capitals still count in sorting.
    if (nameType == FormatUtility::kNameTypeEnglish) {
        std::string noBlanks;
        for (char c : model->fullName) {
            if (c != ' ')
                noBlanks += c;
        }
        model->nameOfpinyin = noBlanks;
        model->nameForShort = lowered(noBlanks);
    } else {
        model->nameOfpinyin = FormatUtility::pinyinWithChineseString(model->fullName);
        std::string initials;
        // Goes through UTF-16 because a common Chinese character is one unit there but three bytes
        // in UTF-8, and firstPinyinLetter takes one unit at a time.
        for (char16_t unit : foundation::utf8ToUtf16(model->fullName))
            initials += firstPinyinLetter(unit);
        model->nameForShort = lowered(initials);
        if (nameType == FormatUtility::kNameTypeUnNormal)
            model->nameForShort = model->fullName;
    }
    // Only the first number and the first mail get fields of their own; the rest stay reachable
    // through contactDict, whose recordID the manager also compares when it removes a person.
    auto phones = FormatUtility::strings(contactDict.get("phoneNums"));
    if (!phones.empty())
        model->firstPhone = phones.front();
    auto emails = FormatUtility::strings(contactDict.get("emailValues"));
    if (!emails.empty())
        model->personalEmail = emails.front();
    model->contactDict = contactDict;
    return model;
}

std::string PXContactModel::description() const
{
    return "fullName：" + fullName + " firstPhone：" + firstPhone;
}

std::shared_ptr<PXContactGroupModel> PXContactGroupModel::groupModeWithgroupContactModelsArray(
    std::vector<std::shared_ptr<PXContactModel>> people, std::string groupKey)
{
    auto group = std::make_shared<PXContactGroupModel>();
    group->groupTitle = std::move(groupKey);
    group->contactModelArr = std::move(people);
    return group;
}
