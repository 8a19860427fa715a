// The members text every conference request that names people carries: a compact JSON array
// (UTF-8 as it is) of {"name", "phone", "email", "sms"} in the order the screen lists them.
#pragma once

#include <string>
#include <vector>

namespace jtconference {

struct Member {
    std::string name;
    std::string phone;
    std::string email;  // empty when the person has none
};

// The JSON text of `members`; "sms" is always empty. A member without a phone cannot be dialled
// and is left out.
[[nodiscard]] std::string membersText(const std::vector<Member>& members);

}  // namespace jtconference
