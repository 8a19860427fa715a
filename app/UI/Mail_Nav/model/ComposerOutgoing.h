// What the composer sends and saves: the message it builds and the texts it shows for a send's
// outcome (the folders it files into are mailfolders::specialFolderPath's). Pure functions, any
// thread.
#pragma once

#include "app/UI/Mail_Nav/model/ComposerRecipients.h"

#include "platform/foundation/Error.h"
#include "platform/mail/ImapFolder.h"
#include "platform/mail/MessageBuilder.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mailcompose {

struct OutgoingMail {
    std::string userName;  // From of a sent mail; a draft has none
    const ComposerRecipients* recipients = nullptr;
    std::string subject;  // "(无主题)" when empty
    std::string html;
    std::vector<mail::Attachment> attachments;
};
[[nodiscard]] mail::MessageBuilder buildMessage(const OutgoingMail& out, bool forDraft);

// A draft save of this would hold nothing the user wrote: no recipient, no subject and the
// untouched signature.
[[nodiscard]] bool isUntouchedNewMail(
    const ComposerRecipients& recipients, std::string_view subject, std::string_view bodyText);

// The short message after a failed send.
[[nodiscard]] std::string sendFailureText(const foundation::Error& error);

}  // namespace mailcompose
