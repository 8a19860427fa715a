// How one mail screen opens another: each function is defined beside the screen it makes, so a
// screen needs only this header, not the other screen's.
#pragma once

#include "platform/mail/ImapFolder.h"
#include "platform/mail/ImapMessage.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class NavigationController;
class ViewController;
}  // namespace ui

// What the composer opens with.
struct MailComposeRequest {
    enum class Kind { New, Reply, ReplyAll, Forward, Draft };
    Kind kind = Kind::New;
    std::string userName;  // the account's address
    std::string folderPath;  // where `message` lives (Reply, ReplyAll, Forward, Draft)
    mail::ImapMessage message;
    std::vector<std::string> to;  // addresses for a new mail (a colleague's)
    // A draft kept in the account's cache that the server has not taken (Draft): its kept id
    // and its whole message; `message` is read from it (parts with their bytes), `folderPath`
    // is where it goes.
    std::optional<std::int64_t> keptID;
    std::string keptData;
};

namespace mailroutes {

// The mailbox list of one folder of the account.
[[nodiscard]] std::shared_ptr<ui::ViewController> makeMailList(
    const std::string& userName, const mail::ImapFolder& folder);
// The viewer of one message of a folder.
[[nodiscard]] std::shared_ptr<ui::ViewController> makeMessageViewer(
    const std::string& userName, const std::string& folderPath, const mail::ImapMessage& message);
// The contact page of one address, with the name shown beside it (may be empty).
[[nodiscard]] std::shared_ptr<ui::ViewController> makeMailContact(
    const std::string& address, const std::string& displayName);
// The composer.
[[nodiscard]] std::shared_ptr<ui::ViewController> makeComposer(const MailComposeRequest& request);
// Every screen opens the composer the same way: pushed without the usual slide, moving in from
// the top over 0.4 s.
void pushComposer(
    ui::NavigationController& navigation, const std::shared_ptr<ui::ViewController>& composer);

}  // namespace mailroutes
