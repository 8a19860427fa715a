/*
 * Builds the strings the share pages hand on, from the caller's arguments and the constants in the
 * header. cardAddress() wraps cardJson() in a query value and cardText() ends with
 * invitationText(), so a change to either inner function also changes the outer text.
 */
#include "app/UI/sharing/CardAddress.h"

#include "platform/foundation/HttpClient.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Value.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace sharing {

namespace {

// A phone the card page reads back unchanged as a JSON number.
bool isBarePhone(const std::string& phone)
{
    // The length limit also covers the std::stoll() in cardJson(): 18 digits stay below the 64-bit
    // maximum of about 9.22e18, so the conversion cannot overflow. The empty test comes first
    // because front() needs a character. "0571" fails here and stays a string, as a number would
    // give 571.
    return !phone.empty() && phone.size() <= 18 && phone.front() != '0'
        && std::all_of(phone.begin(), phone.end(),
            [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

}  // namespace

std::string cardJson(const CardFields& card)
{
    std::vector<foundation::Dictionary::Entry> entries;
    entries.emplace_back("name", foundation::Value(card.name));
    if (isBarePhone(card.phone))
        entries.emplace_back("phone", foundation::Value(std::stoll(card.phone)));
    else
        entries.emplace_back("phone", foundation::Value(card.phone));
    entries.emplace_back("short", foundation::Value(card.shortNum));
    entries.emplace_back("company", foundation::Value(card.company));
    // nullopt leaves the key out, while an empty string still writes it with an empty value.
    if (card.department)
        entries.emplace_back("department", foundation::Value(*card.department));
    entries.emplace_back("email", foundation::Value(card.email));
    entries.emplace_back("imgurl", foundation::Value(card.imgurl));
    // A failed write gives an empty object, so the address keeps a readable query value.
    return foundation::Json::write(
        foundation::Value(foundation::Dictionary::fromEntries(std::move(entries))))
        .value_or("{}");
}

std::string cardAddress(const std::string& site, const CardFields& card)
{
    return site + kCardPagePath + "?userinfo=" + foundation::percentEncode(cardJson(card));
}

std::string downloadAddress(const std::string& site, const std::string& userID)
{
    return site + "/ravo/" + foundation::percentEncodePathSegment(userID);
}

std::string shareImageAddress(const std::string& imageServer)
{
    return imageServer + kShareImagePath;
}

std::string invitationText(const std::string& site)
{
    return std::string(kInvitationPrefix) + site;
}

std::string cardText(const std::string& sender, const std::string& name, const std::string& phone,
    const std::string& corp, const std::string& site)
{
    return sender + "通过[Orbalt]给你发来的名片:" + name + "  " + phone + "  " + corp + "    "
        + invitationText(site);
}

}  // namespace sharing
