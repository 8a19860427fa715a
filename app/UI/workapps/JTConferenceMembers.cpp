/*
 * Builds the JSON text for a list of people by turning each one with a phone into a dictionary,
 * collecting these in an array and writing it in one go; input order is kept and duplicates stay.
 */
#include "app/UI/workapps/JTConferenceMembers.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/Value.h"

namespace jtconference {

std::string membersText(const std::vector<Member>& members)
{
    foundation::Array entries;
    for (const Member& m : members) {
        if (m.phone.empty())
            continue;
        foundation::Dictionary entry;
        entry.set("name", foundation::Value(m.name));
        entry.set("phone", foundation::Value(m.phone));
        entry.set("email", foundation::Value(m.email));
        // The key is written even though it has no content, so each entry has the same four keys.
        entry.set("sms", foundation::Value(std::string()));
        entries.push_back(foundation::Value(std::move(entry)));
    }
    // Texts, dictionaries and arrays always write.
    return foundation::Json::write(foundation::Value(std::move(entries))).value_or("[]");
}

}  // namespace jtconference
