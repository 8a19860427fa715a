// The person view model that the contact lists, the call pop-up and the person pages share,
// made by one factory per source (corp contact, phone-book person, stored card, recognised
// card, phone number); the row model of the person page; and the avatar-address list answer.
#pragma once

#include "app/api/models/JTModels.h"
#include "app/api/models/JTWorkRecords.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ui {
class Image;
}

class JTContactsDatabase;
class PXContactModel;

class PXContactUIModel {
public:
    // ID, name, numbers, mail, signature, visibility, company = corpName, department =
    // deptName, duty, url = the person's avatar address; shortPhone "0" when there is none.
    [[nodiscard]] static std::shared_ptr<PXContactUIModel> modelWithJTContacter(
        const JTContacter& contacter);
    // ID = record id, the full name, first number, all numbers, personal mail, picture.
    [[nodiscard]] static std::shared_ptr<PXContactUIModel> modelWithPXContactModel(
        const PXContactModel& model);
    // No ID: card lists give one (cardIDWithPhone).
    [[nodiscard]] static std::shared_ptr<PXContactUIModel> modelWithPXbCardModel(
        const PXbCardModel& card);
    [[nodiscard]] static std::shared_ptr<PXContactUIModel> modelWithPXbCardUpLoadInfoModel(
        const PXbCardUpLoadInfoModel& card);
    // The live colleague with that number in `store`; nullptr when none (or no store).
    [[nodiscard]] static std::shared_ptr<PXContactUIModel> modelWithContacterPhoneNumber(
        std::string_view phone, const std::shared_ptr<JTContactsDatabase>& store);
    // The people of that corp in `store` whose name, number or pinyin contain the text, in
    // stored order; empty without a store.
    [[nodiscard]] static std::vector<std::shared_ptr<PXContactUIModel>> searchContactWithText(
        std::string_view text, std::string_view corpID,
        const std::shared_ptr<JTContactsDatabase>& store);
    // A card's list identity: the decimal text of the 64-bit FNV-1a hash of its phone text,
    // the same in every run and equal for equal numbers.
    [[nodiscard]] static std::string cardIDWithPhone(std::string_view phone);

    std::string ID;
    std::string name;
    std::string phone;
    std::string shortPhone;
    std::vector<std::string> otherPhones;
    std::vector<std::string> allPhones;
    std::shared_ptr<ui::Image> image;
    std::string address;
    std::string email;
    std::string company;
    std::string department;
    std::string duty;
    std::string url;
    std::string signature;
    std::string fixedPhone;
    std::string alterPhone;
    bool visible = false;
    bool isRelateCorp = false;
    std::string fixPhone;
    std::string fax;
    std::string website;
    std::string imgSmallLink;
    std::string imgBigLink;
};

// One label-and-value row of the person page.
class PXCellModel {
public:
    std::string title;
    std::string content;
};

// The avatar-address list answer: {"status", "userAvatars": [{"uid", "url"}]}.
class PXContactUrlsModel {
public:
    // Entries that are not objects, and fields that are not text, are left out / empty.
    [[nodiscard]] static PXContactUrlsModel fromJSON(const foundation::Value& answer);

    std::vector<PXContactUrlModel> userAvatars;
    std::string status;
};
