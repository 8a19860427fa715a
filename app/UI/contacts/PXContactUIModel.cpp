/*
 * Copies people from several sources into one view model, so the screens can treat a colleague, a
 * phone-book person and a card alike. Each factory makes a new object and leaves the fields its
 * source lacks at their defaults. The two lookups in the contacts store pass their finds through
 * modelWithJTContacter, so a colleague's fields are filled in one place. The rest derives a card's
 * list identity from its phone text and reads the avatar-address answer.
 */
#include "app/UI/contacts/PXContactUIModel.h"

#include "app/UI/contacts/FormatUtility.h"
#include "app/UI/contacts/PXContactModel.h"
#include "app/api/JTPlatformAPI.h"
#include "app/contacts/JTContactsDatabase.h"

namespace {

// A value of another type is not converted: a status sent as the number 200 reads as empty text.
std::string textOf(const foundation::Value& v)
{
    return v.isString() ? v.string() : std::string();
}

}  // namespace

std::shared_ptr<PXContactUIModel> PXContactUIModel::modelWithJTContacter(
    const JTContacter& contacter)
{
    auto m = std::make_shared<PXContactUIModel>();
    m->ID = contacter.contacterID;
    m->name = contacter.name;
    m->phone = contacter.phone;
    // A shortNum of 0 becomes the text "0", not an empty string, so testing for emptiness is not
    // enough; PXContactVC::cellForRow clears the "0" before it shows the row.
    m->shortPhone = std::to_string(contacter.shortNum);
    m->email = contacter.email;
    m->signature = contacter.signature;
    m->fixedPhone = contacter.fixedPhone;
    m->alterPhone = contacter.alterPhone;
    m->visible = contacter.visible;
    m->company = contacter.corpName;
    m->department = contacter.deptName;
    m->duty = contacter.duty;
    m->url = JTPlatformAPI::getAvatarUrlStr(contacter.contacterID);
    return m;
}

std::shared_ptr<PXContactUIModel> PXContactUIModel::modelWithPXContactModel(
    const PXContactModel& model)
{
    // visible stays false here, so a caller that needs the person's numbers treated as open must
    // set it, as PXContactVC::didSelectRow does.
    auto m = std::make_shared<PXContactUIModel>();
    m->ID = model.recordID;
    m->name = model.fullName;
    m->phone = model.firstPhone;
    m->allPhones = FormatUtility::strings(model.contactDict.get("phoneNums"));
    m->email = model.personalEmail;
    m->image = model.headImage;
    return m;
}

std::shared_ptr<PXContactUIModel> PXContactUIModel::modelWithPXbCardModel(const PXbCardModel& card)
{
    auto m = std::make_shared<PXContactUIModel>();
    m->name = card.name;
    m->phone = card.phone;
    // The same number also goes into fixPhone below: colleagues fill fixedPhone and recognised
    // cards fill fixPhone, so a stored card can be read through either field.
    m->fixedPhone = card.fixPhone;
    m->alterPhone = card.alterPhone;
    m->fixPhone = card.fixPhone;
    m->email = card.email;
    m->company = card.corpName;
    m->department = card.department;
    m->duty = card.duty;
    m->address = card.corpAddress;
    m->fax = card.fax;
    m->website = card.officialSite;
    m->imgSmallLink = card.imgSmallLink;
    m->imgBigLink = card.imgBigLink;
    return m;
}

std::shared_ptr<PXContactUIModel> PXContactUIModel::modelWithPXbCardUpLoadInfoModel(
    const PXbCardUpLoadInfoModel& card)
{
    auto m = std::make_shared<PXContactUIModel>();
    m->name = card.name;
    m->phone = card.phone;
    m->email = card.email;
    m->company = card.corp_name;
    m->duty = card.duty;
    m->department = card.dept;
    m->address = card.corp_address;
    m->fixPhone = card.fix_phone;
    m->fax = card.fax;
    m->website = card.official_site;
    m->imgSmallLink = card.img_small_link;
    m->imgBigLink = card.img_big_link;
    return m;
}

std::shared_ptr<PXContactUIModel> PXContactUIModel::modelWithContacterPhoneNumber(
    std::string_view phone, const std::shared_ptr<JTContactsDatabase>& store)
{
    if (!store)
        return nullptr;
    auto contacter = store->getLocalContacterWithPhoneNum(phone);
    return contacter ? modelWithJTContacter(*contacter) : nullptr;
}

std::vector<std::shared_ptr<PXContactUIModel>> PXContactUIModel::searchContactWithText(
    std::string_view text, std::string_view corpID,
    const std::shared_ptr<JTContactsDatabase>& store)
{
    std::vector<std::shared_ptr<PXContactUIModel>> found;
    if (!store)
        return found;
    for (const auto& contacter : store->searchLocalContacter(text, corpID))
        found.push_back(modelWithJTContacter(*contacter));
    return found;
}

std::string PXContactUIModel::cardIDWithPhone(std::string_view phone)
{
    // The xor must come before the multiplication, and the product wraps modulo 2^64 by design.
    // Reading the bytes as unsigned char stops those above 127 from being sign-extended, which
    // would change the result between platforms. Empty text skips the loop, so cards without a
    // number all share one identity.
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : phone) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return std::to_string(hash);
}

PXContactUrlsModel PXContactUrlsModel::fromJSON(const foundation::Value& answer)
{
    PXContactUrlsModel model;
    const auto& dict = answer.dictionary();
    model.status = textOf(dict.get("status"));
    for (const auto& entry : dict.get("userAvatars").array()) {
        // Only entries that are not objects are dropped; {"uid": 5, "url": "a"} is kept with an
        // empty uid, so readers must expect empty fields.
        if (!entry.isDictionary())
            continue;
        model.userAvatars.push_back(
            { textOf(entry.dictionary().get("uid")), textOf(entry.dictionary().get("url")) });
    }
    return model;
}
