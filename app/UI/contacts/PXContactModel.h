// One person of the phone's address book as the contacts tab holds it in memory, built from a
// person dictionary (see FormatUtility.h), and a letter group of such people.
#pragma once

#include "platform/foundation/Value.h"

#include <memory>
#include <string>
#include <vector>

namespace ui {
class Image;
}

class PXContactModel {
public:
    // Sort and initials keys from the dictionary's "fullName" and "nameType": English names
    // keep their letters (blanks dropped), others go through pinyin; "unNormal" names are
    // their own short name.
    [[nodiscard]] static std::shared_ptr<PXContactModel> modelWithContactDictionary(
        const foundation::Dictionary& contactDict);

    std::string recordID;
    std::shared_ptr<ui::Image> headImage;
    std::string fullName;
    std::string nameOfpinyin;
    std::string nameForShort;
    std::string firstPhone;
    std::string otherPhone;
    std::string personalEmail;
    foundation::Dictionary contactDict;

    // "fullName：… firstPhone：…"
    [[nodiscard]] std::string description() const;
};

class PXContactGroupModel {
public:
    [[nodiscard]] static std::shared_ptr<PXContactGroupModel> groupModeWithgroupContactModelsArray(
        std::vector<std::shared_ptr<PXContactModel>> people, std::string groupKey);

    std::string groupTitle;
    std::vector<std::shared_ptr<PXContactModel>> contactModelArr;
};
