// Account, friend and silence stanzas: registration, account changes, user search, friend
// requests and their answers, and friend push silencing.
#include "app/EIM_XMPP/XmlMessage.h"

#include "app/EIM_XMPP/ImAddress.h"
#include "app/EIM_XMPP/ImWire.h"
#include "app/EIM_XMPP/NRIMPersonal.h"
#include "app/EIM_XMPP/internal/StanzaParts.h"

using im::internal::addEmptyChild;
using im::internal::addQuery;
using im::internal::addTextChild;
using im::internal::iq;
using xmpp::XmlElement;
namespace wire = im::wire;

namespace {

// Appends a field with one value child and returns the node inside the form, so a caller can add
// further attributes to it.
XmlElement& addField(
    XmlElement& form, std::string_view var, std::string_view type, std::string_view value)
{
    XmlElement& field = addEmptyChild(form, "field");
    field.setAttribute("var", std::string(var));
    field.setAttribute("type", std::string(type));
    addTextChild(field, "value", value);
    return field;
}

// The three friend stanzas are built here and differ in type, id, address and status text. The
// address is taken by value so that it can be moved into the element.
XmlElement presence(
    std::string_view type, std::string_view id, std::string to, std::string_view status)
{
    XmlElement e { "presence" };
    e.setAttribute("id", std::string(id));
    e.setAttribute("to", std::move(to));
    e.setAttribute("type", std::string(type));
    addTextChild(e, "status", status);
    return e;
}

}  // namespace

XmlElement XmlMessage::createRegisterXmlWithPersonal(
    const NRIMPersonal& personal, bool isContainingPhone)
{
    // Registration names the domain as its recipient, while the account changes below pass an
    // empty one to iq().
    XmlElement e = iq("set", wire::kRegisterId, ImAddress::formatted(ImAddress::domain()));
    XmlElement& query = addQuery(e, wire::kRegisterNs);
    addTextChild(query, "username", ImAddress::formatted(personal.userName));
    // A missing nickname is passed on as empty text, so registration does not depend on the
    // profile having one.
    addTextChild(query, "name", ImAddress::formatted(personal.nickName.value_or("")));
    addTextChild(query, "password", ImAddress::formatted(personal.userPassword));
    addTextChild(query, "appid", ImAddress::formatted(personal.appid()));
    // The flag alone decides whether the phone goes in. An empty phoneNumber is not checked for
    // here.
    if (isContainingPhone)
        addTextChild(query, "phone", ImAddress::formatted(personal.phoneNumber));
    return e;
}

// The nickname is written as given, whereas registration first passes it through
// ImAddress::formatted.
XmlElement XmlMessage::createAlterNicknameXmlWithNickname(std::string_view nickname)
{
    XmlElement e = iq("set", wire::kAlterNicknameId, {});
    addTextChild(addQuery(e, wire::kNameNs), "name", nickname);
    return e;
}

XmlElement XmlMessage::createAlterPhoneNumXmlWithNumber(std::string_view number)
{
    XmlElement e = iq("set", wire::kAlterPhoneId, {});
    addTextChild(addQuery(e, wire::kUserPhoneNs), "phone", number);
    return e;
}

// The phone number is a direct child of the query, while the code the user typed travels as a
// field of the submitted form.
XmlElement XmlMessage::createCaptchaXmlWithCaptcha(std::string_view captcha, std::string_view phone)
{
    XmlElement e = iq("set", wire::kCaptchaId, {});
    XmlElement& query = addQuery(e, wire::kUserPhoneNs);
    addTextChild(query, "phone", phone);
    // The server reads this form under the name "p", not "x".
    XmlElement& form = query.addChild(XmlElement { "p", wire::kDataForms });
    form.setAttribute("type", "submit");
    // Has the shape addField gives plus a label, which addField does not set.
    XmlElement& field = addEmptyChild(form, "field");
    field.setAttribute("var", "phonecode");
    field.setAttribute("type", "text-single");
    field.setAttribute("label", "Phone Code");
    addTextChild(field, "value", captcha);
    return e;
}

// Both passwords are plain child text. Their element names contain "password" once lower-cased,
// which is what makes stanzaForLog mask them, so a renamed child must still match that test.
XmlElement XmlMessage::createAlterPasswordXmlFromOldPassword(
    std::string_view oldPassword, std::string_view newPassword)
{
    XmlElement e = iq("set", wire::kAlterPasswordId, {});
    XmlElement& query = addQuery(e, wire::kChangePasswordNs);
    addTextChild(query, "oldPassword", oldPassword);
    addTextChild(query, "newPassword", newPassword);
    return e;
}

XmlElement XmlMessage::createSearchUserXmlWithUserName(
    std::string_view userName, std::string_view appkey)
{
    XmlElement e = iq("set", wire::kSearchUserId, ImAddress::searchService());
    XmlElement& query = addQuery(e, wire::kSearchNs);
    XmlElement& form = query.addChild(XmlElement { "x", wire::kDataForms });
    form.setAttribute("type", "submit");
    addField(form, "FORM_TYPE", "hidden", wire::kSearchNs);
    // User and application are joined into one search term: "bob" and "k1" give "bob%k1" when
    // formatting leaves both unchanged.
    addField(form, "search", "text-single",
        ImAddress::formatted(userName) + "%" + ImAddress::formatted(appkey));
    // Both flags are fixed at 1, so a caller cannot narrow the search to one of the two fields.
    addField(form, "Username", "boolean", "1");
    addField(form, "Name", "boolean", "1");
    return e;
}

// Sets the silence state for one friend: true becomes "1" and false "0", on an item that carries
// the friend's bare address.
XmlElement XmlMessage::createFriendSilentXmlForUsername(
    std::string_view userName, bool silent, const NRIMPersonal& personal)
{
    XmlElement e = iq("set", wire::kFriendSilentId, ImAddress::pushSilenceService());
    XmlElement& item = addEmptyChild(addQuery(e, wire::kPushSilenceNs), "item");
    item.setAttribute("silent", silent ? "1" : "0");
    item.setAttribute("jid", ImAddress::bareUserAddress(userName, personal.appkey));
    return e;
}

// Reads the state instead of changing it: a get with an empty query, under a different namespace
// from the setter above.
XmlElement XmlMessage::createFriendSilentXml()
{
    XmlElement e = iq("get", wire::kSilentListId, {});
    addQuery(e, wire::kSilenceNs);
    return e;
}

// A subscribe presence asks the other user for a subscription. The appkey comes from the given
// profile, while the two answers below use the address form that takes a user name alone.
XmlElement XmlMessage::createAddFriendXmlWithUsername(
    std::string_view userName, const NRIMPersonal& personal)
{
    return presence("subscribe", wire::kAddFriendId,
        ImAddress::fullUserAddress(userName, personal.appkey), wire::kAddFriendStatus);
}

// In XMPP, subscribed grants the request that the other user's subscribe presence made.
XmlElement XmlMessage::createAcceptFriendXmlWithSubjectUserName(std::string_view userName)
{
    return presence("subscribed", wire::kAcceptFriendId, ImAddress::fullUserAddress(userName),
        wire::kAcceptFriendStatus);
}

// In XMPP, unsubscribed turns a pending request down, and it also cancels a subscription that was
// granted earlier.
XmlElement XmlMessage::createRejectFriendXmlWithSubjectUserName(std::string_view userName)
{
    return presence("unsubscribed", wire::kRejectFriendId, ImAddress::fullUserAddress(userName),
        wire::kRejectFriendStatus);
}
