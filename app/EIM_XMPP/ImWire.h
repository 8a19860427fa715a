// Wire constants of the IM library: the namespaces of its own stanza extensions, the fixed ids
// its IQ requests carry (the reply router matches replies by them) and the service names.
#pragma once

namespace im::wire {

// Message extensions ----
inline constexpr const char* kExtraData = "jabber:x:message:extraData";
// None of the namespaces in this block is in the event table of the group event parser, which
// reads only the first x of a message. A message whose first x carries one of them therefore gives
// no group event record.
inline constexpr const char* kAddress = "http://jabber.org/protocol/address";
inline constexpr const char* kReceipts = "urn:xmpp:receipts";
// The spelling "Extention" is part of the value here and in three more namespaces below. A
// namespace matches only as an exact string, so tidying the spelling on this side alone would
// break the match with the other end.
inline constexpr const char* kFileExtension = "jabber:x:fileMessageExtention";
inline constexpr const char* kSms = "sms";
inline constexpr const char* kMentionMarker = "http://jabber.org/protocol/muc#notsilence";
// The list and the marker above are two separate namespaces, and one can't be found by searching
// for the other.
inline constexpr const char* kMentionList = "jabber:x:atMessageExtention";
inline constexpr const char* kOfflineCount = "ravo:offline:pushpull:count";
inline constexpr const char* kSystemNotice = "jabber:x:SystemMessageExtention";
inline constexpr const char* kTeamNotice = "http://jabber.org/protocol/pubacct";
inline constexpr const char* kMucUser = "http://jabber.org/protocol/muc#user";
inline constexpr const char* kMucChangeNick = "http://jabber.org/protocol/muc#changenick";
inline constexpr const char* kLegacyCreateRoom = "jabber:x:createroom";
inline constexpr const char* kLegacyMemberUpdate = "jabber:x:MemberUpdatedMessageExtention";
inline constexpr const char* kDataForms = "jabber:x:data";

// Receipt request and read receipt values.
inline constexpr const char* kReceiptRequestType = "arrive|read";
// This isn't one of the two words joined by "|" in the request type above: the request says "read"
// and the receipt says "readed". Splitting the request value will not yield this one.
inline constexpr const char* kReadReceiptType = "readed";
// The fixed resource of every full user address.
inline constexpr const char* kResource = "Smack";
// Body texts of the media kinds.
inline constexpr const char* kFileBody = "file msg";
// These bodies are fixed wire texts, compared or sent as they stand, so they must not be
// translated or reworded. Their spacing is uneven as well: "file msg" but "rich textmsg".
inline constexpr const char* kLocationBody = "location msg";
inline constexpr const char* kCardBody = "rich textmsg";
inline constexpr const char* kLocationFileName = "location_jietu";
// Prefix of the id of a file message sent to a group.
inline constexpr const char* kGroupFileIdPrefix = "iosroomupdat";

// Account, friend and silence IQs ----
inline constexpr const char* kRegisterNs = "jabber:iq:register";
inline constexpr const char* kNameNs = "jabber:iq:name";
inline constexpr const char* kUserPhoneNs = "jabber:iq:userphone";
inline constexpr const char* kChangePasswordNs = "jabber:iq:changepassword";
inline constexpr const char* kSearchNs = "jabber:iq:search";
inline constexpr const char* kPushSilenceNs = "http://jabber.org/protocol/pushsilence";
inline constexpr const char* kSilenceNs = "jabber:iq:silence";

// The ids are constants and not made per request, so two requests of the same kind in flight at
// once carry the same id and a reply can't be tied to one of them by id alone. A new id must
// differ from every other in this header.
inline constexpr const char* kRegisterId = "5pB20-0";
inline constexpr const char* kAlterNicknameId = "9R4Fq-2391";
// This differs from the nickname id above and the captcha id below by a single digit, so compare
// the whole string.
inline constexpr const char* kAlterPhoneId = "9R4Fq-2381";
inline constexpr const char* kCaptchaId = "9R4Fq-2382";
inline constexpr const char* kAlterPasswordId = "9R4Fq-45";
inline constexpr const char* kSearchUserId = "W9VL6-29";
// The ending "-99" returns in the kick and group silence ids, which differ only in the part before
// the dash.
inline constexpr const char* kFriendSilentId = "S3EW3-99";
inline constexpr const char* kSilentListId = "QLqPh-16";
inline constexpr const char* kAddFriendId = "AvdRr-13";
inline constexpr const char* kAcceptFriendId = "AvdRr-24";
inline constexpr const char* kRejectFriendId = "AvdRr-23";

// These texts hold non-ASCII characters, so the source has to be read as UTF-8 by the compiler for
// the right bytes to go out.
inline constexpr const char* kAddFriendStatus = "加个好友吧";
inline constexpr const char* kAcceptFriendStatus = "接受好友请求";
// Unlike the two texts above, this is a bracketed ASCII token.
inline constexpr const char* kRejectFriendStatus = "[REFUSE]";

// Group IQs: id and query namespace of each request ----
inline constexpr const char* kGroupListId = "KNOoY-4";
inline constexpr const char* kGroupListNs = "getroomlist";
// Letter case varies across the group ids, "Ios" here and "iOS" or "IOS" further down. Copy an id
// exactly, as a changed case makes a different string.
inline constexpr const char* kGroupDetailId = "P7gO9-Ios17";
inline constexpr const char* kGroupDetailNs = "getroomproperties";
inline constexpr const char* kGroupOwnerId = "KNOoY-Ios5";
inline constexpr const char* kGroupOwnerNs = "getroomowner";
inline constexpr const char* kGroupMembersId = "KNOoY-Ios6";
inline constexpr const char* kGroupMembersNs = "getroommembers";
inline constexpr const char* kGroupNameId = "as176-1236";
inline constexpr const char* kGroupNameNs = "getroomname";
inline constexpr const char* kKickId = "C3EW3-99";
inline constexpr const char* kKickNs = "kickout";
inline constexpr const char* kAddMemberId = "uuqrT-Ios14";
inline constexpr const char* kAddMemberNs = "addmember";
inline constexpr const char* kAcceptInvitationId = "Y2V8D-iOS21";
inline constexpr const char* kAcceptInvitationNs = "acceptinvitation";
inline constexpr const char* kDeclineInvitationId = "Y2V8D-iOS22";
inline constexpr const char* kDeclineInvitationNs = "declineinvitation";
inline constexpr const char* kHandOverId = "Y2V8D-iOS23";
inline constexpr const char* kHandOverNs = "handoverowner";
inline constexpr const char* kDestroyId = "Y2V8D-iOS24";
inline constexpr const char* kDestroyNs = "destroyroom";
inline constexpr const char* kRenameId = "snn-iOS";
inline constexpr const char* kRenameNs = "setnaturalname";
// A rename has two namespaces. This one is also the event name the group event parser maps to code
// 4, while the request names around it differ from their event names, such as "kickout" against
// "bekicked".
inline constexpr const char* kRenameXNs = "set-natural-name";
inline constexpr const char* kChangeNickId = "Y2V8D-88";
inline constexpr const char* kChangeNickNs = "changenick";
inline constexpr const char* kGroupSilentId = "C4EW4-99";
inline constexpr const char* kGroupSilentNs = "mucsilent";
inline constexpr const char* kExitId = "bej7m-25";
inline constexpr const char* kExitNs = "exit";
inline constexpr const char* kSetAdminId = "SA-IOS01";
inline constexpr const char* kSetAdminNs = "setadmin";
inline constexpr const char* kCancelAdminId = "SA-IOS02";
inline constexpr const char* kCancelAdminNs = "canceladmin";
inline constexpr const char* kJoinRequestId = "RJG-IOS01";
inline constexpr const char* kJoinRequestNs = "joingroup";
inline constexpr const char* kApproveJoinId = "RJG-IOS02";
inline constexpr const char* kApproveJoinNs = "approvejoin";
inline constexpr const char* kRefuseJoinId = "RJG-IOS03";
inline constexpr const char* kRefuseJoinNs = "refusejoin";

// Group notices made from history events.
inline constexpr const char* kGroupNoticeId = "bej7m-21";
// It shares its stem "bej7m-" with the exit request id, so a test on the prefix alone would mix up
// notices and exit replies.
inline constexpr const char* kGroupNoticeHint = "群提示";
// Title of the team notices whose content sits in msg_content.
inline constexpr const char* kTeamNoticeTitle = "Orbalt团队消息";

// Service names ----
inline constexpr const char* kGroupService = "group";
inline constexpr const char* kSearchService = "search";
// The value ends in a dot and is no complete address until the server domain is appended. The
// plain service names above carry no dot, so there the caller has to add it.
inline constexpr const char* kPushSilenceUser = "silentpush1@pushsilence.";

}  // namespace im::wire
