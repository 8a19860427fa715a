#include "app/UI/Mail_Nav/model/ComposerOutgoing.h"

#include "app/UI/Mail_Nav/model/ComposerPrefill.h"

#include "platform/mail/MailError.h"

namespace mailcompose {

std::optional<std::string> specialFolderPath(
    const std::vector<mail::ImapFolder>& folders, SpecialFolder which)
{
    const char* first = which == SpecialFolder::Sent ? "&XfJT0ZAB-" : "&g0l6P3ux-";
    const char* second = which == SpecialFolder::Sent ? "Sent Messages" : "Drafts";
    for (const mail::ImapFolder& f : folders) {
        if (f.path.find(first) != std::string::npos || f.path.find(second) != std::string::npos)
            return f.path;
    }
    return std::nullopt;
}

mail::MessageBuilder buildMessage(const OutgoingMail& out, bool forDraft)
{
    mail::MessageBuilder b;
    if (!forDraft)
        b.header.from = mail::Address { "", out.userName };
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
    return recipients.isEmpty() && subject.empty() && bodyText == kSignatureText;
}

std::string sendFailureText(const foundation::Error& error)
{
    if (error.is(mail::kErrorDomain, static_cast<int>(mail::ErrorCode::SendMessageNotAllowed)))
        return "该邮箱地址不存在！";
    return "发送失败!";
}

}  // namespace mailcompose
