// The stand-in mail account behind the mail screens opened by name (`orbalt --open`): 张伟
// (10001) signed in to corp 1001 as the other folders' screens sign him in, the account
// "bob@orbalt.test" stored as the current one of that pair, his cache holding folders with
// Chinese and English names, and engine clients that need no server. Each screen group adds
// its own messages, bodies and files through openStore(). Main thread only.
#pragma once

#include "app/UI/Mail_Nav/engine/JTMailClients.h"
#include "app/UI/Mail_Nav/engine/JTMailCore2Database.h"
#include "platform/mail/ImapFolder.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mailfixture {

inline constexpr const char* kUserName = "bob@orbalt.test";
inline constexpr const char* kUserID = "10001";
inline constexpr const char* kCorp = "1001";
// A corp of 张伟 without any mail account.
inline constexpr const char* kEmptyCorp = "1002";
// A corp of 张伟 where bob's account is stored but was never listed: nothing cached.
inline constexpr const char* kUncachedCorp = "1003";
// The UIDVALIDITY recorded for every fixture folder; messages added to the cache carry it.
inline constexpr std::uint32_t kUidValidity = 1;

// How the engine's clients answer.
enum class Server {
    Cache,  // account checks pass, every server request fails as offline: screens show the cache
    Waiting,  // nothing ever answers: checks and loads stay in flight
    Down,  // account checks fail as a connection error
};

// Signs 张伟 in to `corp` when nobody is signed in (else only switches the corp).
void signIn(const char* corp);
// signIn(kCorp), bob stored as the current account (once), his folders written into his cache
// (once), and `server`'s clients installed for the engines made from now on (the shared engine
// is let go, so the next screen makes one). False when the list or the cache cannot be made.
bool prepare(Server server = Server::Cache);
// The same in kUncachedCorp, without writing any folder into bob's cache there.
bool prepareUncached(Server server);
// bob's cache store opened anew, for writing messages, bodies and files; drop it before the
// screen reads them. nullptr when prepare() has not made the folder or it cannot be opened.
[[nodiscard]] std::unique_ptr<JTMailCore2Database> openStore();
// The folders prepare() writes, in the server's order: INBOX, Sent Messages, Drafts, Deleted
// Messages, Junk, 客户资料 (on the wire as modified UTF-7) and Archive/2025.
[[nodiscard]] std::vector<mail::ImapFolder> folders();
// The clients of `server` (tests install them too).
[[nodiscard]] JTMailClientFactory clientFactory(Server server);

}  // namespace mailfixture
