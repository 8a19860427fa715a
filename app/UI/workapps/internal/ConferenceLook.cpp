/*
 * Scales measurements to the screen, resolves skin colours and pictures, and turns phone numbers
 * into people for the conference screens. Nothing is cached here: the screen size, the shared
 * profile, the user's details and the contacts store are asked for again on each call. Looking up
 * a person tries the stored contact first and falls back to a model filled by hand, and membersOf
 * then reduces such models to what a conference member needs.
 */
#include "app/UI/workapps/internal/ConferenceLook.h"

#include "app/UI/contacts/PXContactUIModel.h"
#include "app/account/JTProfile.h"
#include "app/account/JTUserInfoManager.h"
#include "app/api/models/JTWorkRecords.h"
#include "app/contacts/JTContactsDatabase.h"

#include "platform/ui/Screen.h"

#include <cmath>

namespace conferencelook {

double widthScale()
{
    // The divisor is a double, so the scale keeps its fraction: a width of 375 gives 1.171875.
    return ui::Screen::size().width / 320.0;
}

double w(double length)
{
    return length * widthScale();
}

double fontSize(double size)
{
    // Rounding down comes after scaling, so size 15 on a 375-point-wide screen is 17.578 and
    // becomes 17.
    return std::floor(size * widthScale());
}

ui::Color skinColor(const std::string& key)
{
    auto profile = JTProfile::shareInstance();
    // Without a profile there is no skin to ask, so every key gives this same blue.
    if (!profile)
        return ui::Color::rgb(58, 150, 236);
    auto c = profile->getSkinColorWithType(key);
    return ui::Color { c.red, c.green, c.blue, c.alpha };
}

std::shared_ptr<ui::Image> skinIcon(const std::string& name)
{
    auto profile = JTProfile::shareInstance();
    // The profile gets a test for whether a picture of a given name exists, so it can choose among
    // names without loading code of its own. Without a profile the name is used unchanged.
    std::string chosen = profile
        ? profile->getSkinIconWithType(name,
            [](std::string_view n) { return ui::Image::namedIfExists(std::string(n)) != nullptr; })
        : name;
    return ui::Image::named(chosen);
}

std::shared_ptr<ui::Label> makeLabel(
    const ui::Rect& frame, double size, const ui::Color& color, const std::string& text)
{
    auto label = std::make_shared<ui::Label>(frame);
    label->setFont(ui::Font::system(size));
    label->setTextColor(color);
    label->setText(text);
    return label;
}

std::string myPhone()
{
    return JTUserInfoManager::shareInstance()->getPhone();
}
std::string myName()
{
    return JTUserInfoManager::shareInstance()->getName();
}
std::string myEmail()
{
    return JTUserInfoManager::shareInstance()->getEmail();
}
std::string myID()
{
    return JTUserInfoManager::shareInstance()->getUID();
}

std::shared_ptr<JTContacter> contactWithPhone(const std::string& phone)
{
    // An empty number or id means nobody, and is answered before a store is created.
    if (phone.empty())
        return nullptr;
    auto store = JTContactsDatabase::create();
    return store ? store->getLocalContacterWithPhoneNum(phone) : nullptr;
}

std::shared_ptr<JTContacter> contactWithID(const std::string& id)
{
    if (id.empty())
        return nullptr;
    auto store = JTContactsDatabase::create();
    return store ? store->getLocalContacterWithContactID(id) : nullptr;
}

std::shared_ptr<PXContactUIModel> personForMember(const std::string& phone, const std::string& name)
{
    // A stored contact wins outright: the name passed in is then ignored and the contact's own
    // details are used.
    if (auto contact = contactWithPhone(phone))
        return PXContactUIModel::modelWithJTContacter(*contact);
    auto person = std::make_shared<PXContactUIModel>();
    person->phone = phone;
    person->name = name;
    return person;
}

std::shared_ptr<PXContactUIModel> me()
{
    if (auto contact = contactWithPhone(myPhone()))
        return PXContactUIModel::modelWithJTContacter(*contact);
    // Missing from the store (a fresh corp, a sync not done yet): the signed-in user's own
    // details still make a member the server can dial.
    auto person = std::make_shared<PXContactUIModel>();
    person->ID = myID();
    person->name = myName();
    person->phone = myPhone();
    person->email = myEmail();
    return person;
}

std::vector<jtconference::Member> membersOf(
    const std::vector<std::shared_ptr<PXContactUIModel>>& people)
{
    std::vector<jtconference::Member> members;
    for (const auto& p : people) {
        // Null entries are dropped, so the result can be shorter than the input and its positions
        // need not match.
        if (p)
            members.push_back({ p->name, p->phone, p->email });
    }
    return members;
}

std::string textOf(const foundation::Value& value)
{
    return jtRecordText(value);
}

}  // namespace conferencelook
