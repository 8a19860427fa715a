// Wire constants of the XMPP stack: namespaces and the few fixed names the modules match on.
#pragma once

namespace xmpp::ns {

inline constexpr const char* kClient = "jabber:client";
inline constexpr const char* kStreams = "http://etherx.jabber.org/streams";
inline constexpr const char* kStreamErrors = "urn:ietf:params:xml:ns:xmpp-streams";
inline constexpr const char* kStanzaErrors = "urn:ietf:params:xml:ns:xmpp-stanzas";
inline constexpr const char* kTls = "urn:ietf:params:xml:ns:xmpp-tls";
inline constexpr const char* kSasl = "urn:ietf:params:xml:ns:xmpp-sasl";
inline constexpr const char* kBind = "urn:ietf:params:xml:ns:xmpp-bind";
inline constexpr const char* kSession = "urn:ietf:params:xml:ns:xmpp-session";
inline constexpr const char* kRoster = "jabber:iq:roster";
inline constexpr const char* kPing = "urn:xmpp:ping";
inline constexpr const char* kReceipts = "urn:xmpp:receipts";
inline constexpr const char* kDataForms = "jabber:x:data";
inline constexpr const char* kMucOwner = "http://jabber.org/protocol/muc#owner";
// The group service's own namespace for the room creation query.
inline constexpr const char* kCreateRoom = "createroom";

}  // namespace xmpp::ns
