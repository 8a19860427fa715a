/*
 * Turns the composer's fields into the message to be sent or saved, tells whether a new mail still
 * holds nothing of the user's, and picks the text for a failed send. The functions keep no state
 * and leave their arguments unchanged.
 */
#include "app/UI/Mail_Nav/model/ComposerOutgoing.h"

#include "app/UI/Mail_Nav/model/ComposerPrefill.h"

#include "platform/mail/MailError.h"

namespace mailcompose {

mail::MessageBuilder buildMessage(const OutgoingMail& out, bool forDraft)
{
    mail::MessageBuilder b;
    if (!forDraft)
        b.header.from = mail::Address { "", out.userName };
    // A null pointer leaves the three lists as the builder made them.
    if (out.recipients) {
        b.header.to = out.recipients->addresses(RecipientRow::To);
        b.header.cc = out.recipients->addresses(RecipientRow::Cc);
        b.header.bcc = out.recipients->addresses(RecipientRow::Bcc);
    }
    b.header.subject = out.subject.empty() ? "(无主题)" : out.subject;
    b.htmlBody = out.html;
    b.attachments = out.attachments;
    return b;
}

bool isUntouchedNewMail(
    const ComposerRecipients& recipients, std::string_view subject, std::string_view bodyText)
{
    // The body must equal the signature byte for byte, so one added space already counts as a
    // change.
    return recipients.isEmpty() && subject.empty() && bodyText == kSignatureText;
}

std::string sendFailureText(const foundation::Error& error)
{
    if (error.is(mail::kErrorDomain, static_cast<int>(mail::ErrorCode::SendMessageNotAllowed)))
        return "该邮箱地址不存在！";
    return "发送失败!";
}

}  // namespace mailcompose
