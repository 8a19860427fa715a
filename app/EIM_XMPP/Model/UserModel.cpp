// Parsers of the IQ replies that list people: user search, group owner and group members.
#include "app/EIM_XMPP/Model/UserModel.h"

#include "app/EIM_XMPP/ImAddress.h"
#include "app/EIM_XMPP/NRIMPersonal.h"
#include "app/EIM_XMPP/XmlMessage.h"
#include "platform/xmpp/XmlElement.h"

namespace {

// Reads IQ replies that list people into separate UserModel records. Each parser goes to the
// reply's first child element without checking its name, then walks the items below it. The list
// parsers answer a missing child with an empty vector, while the owner parser returns nullptr.
// They fill different fields and cut addresses in different ways, so a caller must know which
// parser a record came from before relying on jid, name or userName.
const xmpp::XmlElement* firstChildElement(const xmpp::XmlElement& e)
{
    return e.children().empty() ? nullptr : &e.children().front();
}

}  // namespace

std::vector<std::shared_ptr<UserModel>> UserModel::parsedByUserStr(const xmpp::XmlElement& iq)
{
    logStanza("search reply", iq);
    std::vector<std::shared_ptr<UserModel>> users;
    const xmpp::XmlElement* query = firstChildElement(iq);
    if (!query)
        return users;
    // Results are nested as x, item and field, and one item makes one record even when none of its
    // fields is recognised.
    for (const xmpp::XmlElement* x : query->childrenNamed("x")) {
        for (const xmpp::XmlElement* item : x->childrenNamed("item")) {
            auto user = std::make_shared<UserModel>();
            for (const xmpp::XmlElement* field : item->childrenNamed("field")) {
                const std::string& var = field->attribute("var");
                std::string value = field->childText("value");
                // The var names are compared with exact case: "jid" is lower case, the others
                // start with a capital. Unknown ones are ignored.
                if (var == "jid") {
                    user->jid = ImAddress::userPartBeforeHash(value);
                } else if (var == "Name") {
                    // The search form has a single name, so it serves as the nickname too.
                    user->name = value;
                    user->nickName = value;
                } else if (var == "Email") {
                    user->Email = value;
                } else if (var == "Username") {
                    user->userName = ImAddress::userPartBeforeHash(value);
                }
            }
            users.push_back(std::move(user));
        }
    }
    return users;
}

std::shared_ptr<UserModel> UserModel::parsedByUserIq(const xmpp::XmlElement& iq)
{
    const xmpp::XmlElement* query = firstChildElement(iq);
    const xmpp::XmlElement* item = query ? query->child("item") : nullptr;
    if (!item)
        return nullptr;
    logStanza("owner item", *item);
    auto user = std::make_shared<UserModel>();
    user->jid = ImAddress::userPartBeforeAppkey(item->attribute("jid"));
    // The reply carries one identifier, so the cut address serves as jid, user name and name, and
    // as the nickname too when nick is empty.
    user->userName = user->jid;
    user->name = user->userName;
    const std::string& nick = item->attribute("nick");
    user->nickName = nick.empty() ? user->name : nick;
    return user;
}

std::vector<std::shared_ptr<UserModel>> UserModel::parsedGroupMemberByIq(const xmpp::XmlElement& iq)
{
    std::vector<std::shared_ptr<UserModel>> users;
    const xmpp::XmlElement* query = firstChildElement(iq);
    if (!query)
        return users;
    for (const xmpp::XmlElement* item : query->childrenNamed("item")) {
        auto user = std::make_shared<UserModel>();
        // The address goes into userName here and jid stays empty, unlike in parsedByiq.
        user->userName = ImAddress::userPartBeforeHash(item->attribute("jid"));
        auto nick = item->attributeIfPresent("nick");
        // The fallback is for a missing attribute; a nick that is present but empty stays empty.
        user->nickName = nick ? *nick : user->userName;
        users.push_back(std::move(user));
    }
    return users;
}

std::vector<std::shared_ptr<UserModel>> UserModel::parsedByiq(const xmpp::XmlElement& iq)
{
    std::vector<std::shared_ptr<UserModel>> users;
    const xmpp::XmlElement* query = firstChildElement(iq);
    if (!query)
        return users;
    for (const xmpp::XmlElement* item : query->childrenNamed("item")) {
        auto user = std::make_shared<UserModel>();
        user->jid = ImAddress::userPartBeforeHash(item->attribute("jid"));
        const std::string& nick = item->attribute("nick");
        std::size_t blank = nick.find(' ');
        // The user name comes from nick, not from the address. "u1 Ann Lee" gives user name "u1"
        // and nickname "Ann Lee"; "u1" alone serves as both, since substr with npos takes the
        // whole text.
        user->userName = nick.substr(0, blank);
        user->nickName = blank == std::string::npos ? user->userName : nick.substr(blank + 1);
        users.push_back(std::move(user));
    }
    return users;
}
