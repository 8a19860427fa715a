// The addresses and texts the share pages pass on: the card page's address with the person's
// details as a JSON query value, the download page of a user, the shared picture, and the fixed
// invitation and card texts. The JSON is written by the JSON writer (names with quotes, '&' or
// '#' stay inside their strings) and the query value is percent-encoded. Pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace sharing {

// One person's card as the card page shows it.
struct CardFields {
    std::string name;
    std::string phone;
    std::int64_t shortNum = 0;
    std::string company;
    // The first QR page's card has a department; the second one's has none (nullopt).
    std::optional<std::string> department;
    std::string email;
    std::string imgurl;  // the avatar address, "" when the person has none
};

inline constexpr const char* kCardPagePath = "/zoz_uz/sharecard/shareCard.html";
inline constexpr const char* kShareImagePath = "/upload/appravo/orbalt_ravo.png";

inline constexpr const char* kShareTitle = "Orbalt，简单工作";
// The invitation; the product site's address follows it.
inline constexpr const char* kInvitationPrefix
    = "我正在使用RavoOrbalt，一站式信息化服务让沟通随时随地，快来和我一起使用吧！下载地址:";

// {"name":…,"phone":…,"short":…,"company":…,["department":…,]"email":…,"imgurl":…} without
// blanks. The phone is a bare number only when it is 1 to 18 digits without a leading zero
// (which would not read back as the same number); otherwise a string, "" when empty.
[[nodiscard]] std::string cardJson(const CardFields& card);
// site + kCardPagePath + "?userinfo=" + the percent-encoded cardJson().
[[nodiscard]] std::string cardAddress(const std::string& site, const CardFields& card);
// site + "/ravo/" + the user id as one path segment.
[[nodiscard]] std::string downloadAddress(const std::string& site, const std::string& userID);
[[nodiscard]] std::string shareImageAddress(const std::string& imageServer);

// kInvitationPrefix + site.
[[nodiscard]] std::string invitationText(const std::string& site);
// "<sender>通过[Orbalt]给你发来的名片:<name>  <phone>  <corp>    <invitation>".
[[nodiscard]] std::string cardText(const std::string& sender, const std::string& name,
    const std::string& phone, const std::string& corp, const std::string& site);

}  // namespace sharing
