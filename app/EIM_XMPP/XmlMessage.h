// The one builder of every outgoing stanza of the IM library: message stanzas of every kind,
// the read receipt, the account, friend and silence IQs and presences, and the group IQs.
// Class operations only; each reads its arguments, the signed-in NRIMPersonal and the domain
// learned at connect (ImAddress), and returns a new element with attributes and children in
// the order the server and peers expect. Values written through the "%@" rule come out as
// "(null)" when empty. The builders check nothing: the facades check first.
#pragma once

#include "platform/xmpp/XmlElement.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class ImageModel;
class MessageModel;
class NRIMPersonal;
class UserModel;

class XmlMessage {
public:
    using Bcc = std::vector<std::string>;
    using Members = std::vector<std::shared_ptr<UserModel>>;

    // Message stanzas ----
    [[nodiscard]] static xmpp::XmlElement createTextXmlWithmessageModel(
        const std::shared_ptr<MessageModel>& model, std::string_view newjid, const Bcc& bccArray);
    [[nodiscard]] static xmpp::XmlElement createImageXmlWithmessageModel(
        const std::shared_ptr<MessageModel>& model, std::string_view newjid, const Bcc& bccArray);
    [[nodiscard]] static xmpp::XmlElement createVideoXmlWithmessageModel(
        const std::shared_ptr<MessageModel>& model, std::string_view newjid, const Bcc& bccArray);
    [[nodiscard]] static xmpp::XmlElement createLocationXmlWithmessageModel(
        const std::shared_ptr<MessageModel>& model, std::string_view newjid, const Bcc& bccArray);
    [[nodiscard]] static xmpp::XmlElement createVoiceXmlWithmessageModel(
        const std::shared_ptr<MessageModel>& model, std::string_view newjid, const Bcc& bccArray);
    [[nodiscard]] static xmpp::XmlElement createCardXmlWithmessageModel(
        const std::shared_ptr<MessageModel>& model, std::string_view newjid, const Bcc& bccArray);
    // For a group the id becomes "iosroomupdat" + messageID, written back into the record.
    [[nodiscard]] static xmpp::XmlElement createFileXmlWithmessageModel(
        const std::shared_ptr<MessageModel>& model, std::string_view newjid, const Bcc& bccArray);
    [[nodiscard]] static xmpp::XmlElement createSMSXmlWithmessageModel(
        const std::shared_ptr<MessageModel>& model, std::string_view newjid, const Bcc& bccArray);
    [[nodiscard]] static xmpp::XmlElement createAtUserNameXmlWithmessageModel(
        const std::shared_ptr<MessageModel>& model, std::string_view newjid,
        std::string_view userName);
    [[nodiscard]] static xmpp::XmlElement createMessageReadReceiptXmlWithUserName(
        std::string_view userName, std::string_view guid, std::string_view uuid);

    // Adds the blind-copy addresses (nothing for an empty list).
    static void addBccForMessage(xmpp::XmlElement& message, const Bcc& bccArray);
    [[nodiscard]] static xmpp::XmlElement fileMessageExtention();
    // Adds a child named `field` whose text is `value` by the "%@" rule.
    static void xmlParent(xmpp::XmlElement& parent, std::string_view field, std::string_view value);
    // A fresh UUID text (the thread value).
    [[nodiscard]] static std::string RandomId();
    // Tests fix the ids; nullptr restores random ones.
    static void setRandomIdSourceForTesting(std::function<std::string()> source);

    // Older message forms ----
    [[nodiscard]] static xmpp::XmlElement ImageMsgWithModel(
        ImageModel& image, const MessageModel& model, std::string_view roomId);
    [[nodiscard]] static xmpp::XmlElement ImageMsgContentElementsWithModel(const ImageModel& image);
    [[nodiscard]] static xmpp::XmlElement bodyElementOfGroupImage();
    [[nodiscard]] static std::string queryImageWidth(std::string_view name);
    [[nodiscard]] static std::string queryImageHeight(std::string_view name);

    // Account, friend and silence stanzas ----
    [[nodiscard]] static xmpp::XmlElement createRegisterXmlWithPersonal(
        const NRIMPersonal& personal, bool isContainingPhone);
    [[nodiscard]] static xmpp::XmlElement createAlterNicknameXmlWithNickname(
        std::string_view nickname);
    [[nodiscard]] static xmpp::XmlElement createAlterPhoneNumXmlWithNumber(std::string_view number);
    [[nodiscard]] static xmpp::XmlElement createCaptchaXmlWithCaptcha(
        std::string_view captcha, std::string_view phone);
    [[nodiscard]] static xmpp::XmlElement createAlterPasswordXmlFromOldPassword(
        std::string_view oldPassword, std::string_view newPassword);
    [[nodiscard]] static xmpp::XmlElement createSearchUserXmlWithUserName(
        std::string_view userName, std::string_view appkey);
    [[nodiscard]] static xmpp::XmlElement createFriendSilentXmlForUsername(
        std::string_view userName, bool silent, const NRIMPersonal& personal);
    [[nodiscard]] static xmpp::XmlElement createFriendSilentXml();
    [[nodiscard]] static xmpp::XmlElement createAddFriendXmlWithUsername(
        std::string_view userName, const NRIMPersonal& personal);
    [[nodiscard]] static xmpp::XmlElement createAcceptFriendXmlWithSubjectUserName(
        std::string_view userName);
    [[nodiscard]] static xmpp::XmlElement createRejectFriendXmlWithSubjectUserName(
        std::string_view userName);

    // Group stanzas ----
    [[nodiscard]] static xmpp::XmlElement createRequestGroupListXml();
    [[nodiscard]] static xmpp::XmlElement createRequestGroupDetailXmlWithGroupId(
        std::string_view groupId, std::string_view appkey);
    [[nodiscard]] static xmpp::XmlElement createRequestGroupMasterXmlWithGroupId(
        std::string_view groupId, std::string_view appkey);
    [[nodiscard]] static xmpp::XmlElement createRequestGroupMembersXmlWithGroupId(
        std::string_view groupId, std::string_view appkey);
    [[nodiscard]] static xmpp::XmlElement createXmlRequestGroupNameViaGroupJid(
        std::string_view groupJid);
    [[nodiscard]] static xmpp::XmlElement createXmlRemoveGroupMemberName(
        std::string_view userJid, std::string_view groupJid);
    [[nodiscard]] static xmpp::XmlElement createXmlAddGroupMemberArray(
        const Members& members, std::string_view groupJid, std::string_view appkey);
    [[nodiscard]] static xmpp::XmlElement createXmlAcceptInvitedByUserJID(
        std::string_view userJid, std::string_view groupJid);
    [[nodiscard]] static xmpp::XmlElement createXmlRefuseInvitedByUserJID(
        std::string_view userJid, std::string_view groupJid);
    [[nodiscard]] static xmpp::XmlElement createXmlHandOverNewMaster(
        std::string_view userJid, std::string_view groupJid);
    [[nodiscard]] static xmpp::XmlElement createXmlDestroyGroupViaGroupJid(
        std::string_view groupJid);
    [[nodiscard]] static xmpp::XmlElement createXmlModifyToNewGroupName(
        std::string_view name, std::string_view groupJid);
    [[nodiscard]] static xmpp::XmlElement createXmlModifyGroupMemberNickName(
        std::string_view nickName, std::string_view groupJid, const NRIMPersonal& personal);
    [[nodiscard]] static xmpp::XmlElement createXmlSetGroupSilent(
        bool silent, std::string_view groupJid, std::string_view userJid);
    [[nodiscard]] static xmpp::XmlElement createXmlExitGroupViaGroupJid(
        std::string_view groupJid, std::string_view userJid);
    [[nodiscard]] static xmpp::XmlElement createXmlAboutGroupAdmin(
        const Members& members, std::string_view groupJid, bool isSet);
    [[nodiscard]] static xmpp::XmlElement createRequestJoinGroupXmlWithGroupJid(
        std::string_view groupJid, std::optional<std::string_view> reason,
        std::string_view nickName, bool needAgree);
    [[nodiscard]] static xmpp::XmlElement createAgreeJoinGroupXmlWithGroupJid(
        std::string_view groupJid, std::string_view requestor);
    [[nodiscard]] static xmpp::XmlElement createDisAgreeJoinGroupXmlWithGroupJid(
        std::string_view groupJid, std::string_view requestor,
        std::optional<std::string_view> reason);
    // The creation data form (an x element); the description is not sent.
    [[nodiscard]] static xmpp::XmlElement createCreateGroupXmlWithPersonal(
        const NRIMPersonal& personal, const Members& members, std::string_view groupName,
        std::string_view groupDescription);
};

// The stanza as text for logs, with passwords and tokens masked.
[[nodiscard]] std::string stanzaForLog(const xmpp::XmlElement& stanza);
// Logs "<what>: <stanza>" at debug level, masked; builds no text when debug lines are off.
void logStanza(std::string_view what, const xmpp::XmlElement& stanza);
