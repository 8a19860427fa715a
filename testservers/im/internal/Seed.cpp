// Loads the JSON fixture of the IM stand-in server: users, roster items and groups.
//   {"users":[{"node":"alice#key","password":"pw","name":"Alice","phone":"...","email":"..."}],
//    "roster":[{"owner":"alice#key","contact":"bob#key","subscription":"both","name":"Bob"}],
//    "groups":[{"id":"1001","key":"key","name":"G","owner":"alice#key","members":[...],
//               "admins":[...]}]}
#include "testservers/im/internal/Hub.h"

#include <simdjson.h>

namespace imserver::internal {

namespace {

// Reads a JSON file and passes its users, then its roster items, then its groups to the hub.
// field() and list() turn missing or wrongly typed values into empty ones, which leaves it to the
// hub's add calls to accept or refuse an entry. The first refused entry ends the load with an
// error, and nothing here takes back the entries added before it.
std::string field(simdjson::dom::object o, const char* key)
{
    std::string_view v;
    if (o[key].get_string().get(v) != simdjson::SUCCESS)
        return {};
    return std::string(v);
}

// Elements that are not strings are skipped and the others keep their order: ["a", 1, "b"] gives a
// and b.
std::vector<std::string> list(simdjson::dom::object o, const char* key)
{
    std::vector<std::string> out;
    simdjson::dom::array a;
    if (o[key].get_array().get(a) != simdjson::SUCCESS)
        return out;
    for (auto v : a) {
        std::string_view s;
        if (v.get_string().get(s) == simdjson::SUCCESS)
            out.emplace_back(s);
    }
    return out;
}

}  // namespace

bool Hub::loadSeed(const std::string& path, std::string* error)
{
    // Returns false so that each check can report and leave in one statement; `error` may be null.
    auto fail = [&](const std::string& why) {
        if (error)
            *error = "seed " + path + ": " + why;
        return false;
    };
    // Owns the parsed document that `root` and the string views point into, so it must outlive the
    // loops below.
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (parser.load(path).get(root) != simdjson::SUCCESS || !root.is_object())
        return fail("not a readable JSON object");
    simdjson::dom::array a;
    // A section that is absent or not an array is passed over, so a file with users alone loads.
    if (root["users"].get_array().get(a) == simdjson::SUCCESS) {
        for (auto v : a) {
            simdjson::dom::object o;
            if (v.get_object().get(o) != simdjson::SUCCESS
                || !addUser({ field(o, "node"), field(o, "password"), field(o, "name"),
                    field(o, "phone"), field(o, "email") }))
                return fail("bad or repeated user");
        }
    }
    if (root["roster"].get_array().get(a) == simdjson::SUCCESS) {
        for (auto v : a) {
            simdjson::dom::object o;
            std::string sub;
            if (v.get_object().get(o) != simdjson::SUCCESS)
                return fail("bad roster item");
            sub = field(o, "subscription");
            // An entry without a subscription, or with one that is not a string, counts as "both".
            if (!addRosterItem(field(o, "owner"), field(o, "contact"), sub.empty() ? "both" : sub,
                    field(o, "name")))
                return fail("bad roster item");
        }
    }
    if (root["groups"].get_array().get(a) == simdjson::SUCCESS) {
        for (auto v : a) {
            simdjson::dom::object o;
            if (v.get_object().get(o) != simdjson::SUCCESS
                || !addGroup({ field(o, "id"), field(o, "key"), field(o, "name"), field(o, "owner"),
                    list(o, "members"), list(o, "admins") }))
                return fail("bad group");
        }
    }
    return true;
}

}  // namespace imserver::internal
