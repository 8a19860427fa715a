// The composer's way out: the leave sheet, packaging the chosen attachments, the send with its
// follow-ups (Sent copy, answered or forwarded mark, the sent draft's removal) and the draft
// save. Every engine call is made on the main thread; callbacks find the screen through a weak
// pointer. A packaging pass is numbered so a late download of an earlier pass adds nothing.
#include "app/UI/Mail_Nav/JTMessageEditVC.h"

#include "app/UI/Mail_Nav/JTMailBodyView.h"
#include "app/UI/Mail_Nav/engine/JTMailCore2Manager.h"
#include "app/UI/Mail_Nav/engine/JTMailNotifications.h"
#include "app/UI/Mail_Nav/engine/JTMailPayloads.h"
#include "app/UI/Mail_Nav/engine/MailSpecialFolders.h"
#include "app/UI/Mail_Nav/model/AttachmentChoice.h"
#include "app/UI/Mail_Nav/model/ComposerOutgoing.h"
#include "app/UI/Mail_Nav/model/MailAddressCheck.h"
#include "app/common/Alert.h"
#include "app/storage/NetworkState.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include <memory>
#include <utility>

namespace {

using Kind = MailComposeRequest::Kind;
constexpr const char* kLogTag = "MailCompose";
constexpr const char* kNoNetwork = "网络连接失败，请检查网络设置";

}  // namespace

std::shared_ptr<ui::View> JTMessageEditVC::boxContainer()
{
    if (auto nav = navigationController())
        return nav->view();
    return view();
}

// Leaving -------------------------------------------------------------------------------------

void JTMessageEditVC::leftBtnPressed()
{
    auto weak = std::weak_ptr<JTMessageEditVC>(
        std::static_pointer_cast<JTMessageEditVC>(shared_from_this()));
    sheet_ = std::make_shared<JTGlobalActionSheet>("", std::weak_ptr<ui::ActionSheetDelegate> {},
        "取消", "删除草稿", std::vector<std::string> { "保存草稿" });
    sheet_->setTag(2);
    sheet_->setCanGlobalDismiss(true);
    sheet_->handler = [weak](long index) {
        if (auto self = weak.lock())
            self->leaveSheetAnswered(index);
    };
    sheet_->showInView(boxContainer());
}

void JTMessageEditVC::leaveSheetAnswered(long index)
{
    if (!sheet_)
        return;
    const long destructive = sheet_->destructiveButtonIndex();
    const long cancel = sheet_->cancelButtonIndex();
    const std::string title = sheet_->buttonTitleAtIndex(index);
    sheet_.reset();
    if (index == destructive) {
        backToPreviousView();
        return;
    }
    if (index == cancel || title != "保存草稿")
        return;
    // A draft keeps the address still being typed, as a send takes it.
    if (!commitTypedRecipients())
        return;
    auto weak = std::weak_ptr<JTMessageEditVC>(
        std::static_pointer_cast<JTMessageEditVC>(shared_from_this()));
    packagingAttachment([weak] {
        if (auto self = weak.lock())
            self->saveMailToDraft();
    });
}

void JTMessageEditVC::backToPreviousView()
{
    Alert::dismissLoadingView();
    if (leaving_ || !navigationController())
        return;
    leaving_ = true;
    // A packaging pass still downloading ends here: what it was for (a send, a save) is not
    // wanted any more, as "删除草稿" says.
    ++packagingPass_;
    // The page slides down off the screen below it, the way it came in from the top; the
    // screen is popped when the slide ends.
    auto moved = view();
    ui::Rect end = moved->frame();
    end.origin.y += end.height();
    ui::AnimationOptions options;
    options.curve = ui::AnimationCurve::EaseIn;
    auto weak = std::weak_ptr<JTMessageEditVC>(
        std::static_pointer_cast<JTMessageEditVC>(shared_from_this()));
    ui::View::animate(
        kLeaveSeconds, 0, options, [&] { moved->setFrame(end); },
        [weak](bool) {
            auto self = weak.lock();
            if (!self)
                return;
            if (auto nav = self->navigationController())
                nav->popViewController(false);
        });
}

// Sending -------------------------------------------------------------------------------------

bool JTMessageEditVC::commitTypedRecipients()
{
    // Sending ends all editing, and a recipient field that stops being edited takes the address
    // typed in it as Return does; text that is no address is shown to be mended, not dropped.
    bool added = false;
    for (std::size_t r = 0; r < fields_.size(); ++r) {
        auto& field = fields_[r];
        if (!field || mailcompose::trimmedAddress(field->text()).empty())
            continue;
        const Row row = static_cast<Row>(r);
        if (recipients_.commitText(row, field->text()) == mailcompose::ReturnResult::Invalid) {
            showAlert("地址输入有误");
            return false;
        }
        field->setText("");
        added = true;
    }
    if (added) {
        hideSuggestions();
        createTableHeaderDetailView();
    }
    return true;
}

void JTMessageEditVC::rightBtnPressed()
{
    if (!commitTypedRecipients())
        return;
    if (recipients_.addresses(Row::To).empty()) {
        showAlert("地址信息不全");
        return;
    }
    auto weak = std::weak_ptr<JTMessageEditVC>(
        std::static_pointer_cast<JTMessageEditVC>(shared_from_this()));
    packagingAttachment([weak] {
        if (auto self = weak.lock())
            self->sendMailWithSmtp();
    });
}

void JTMessageEditVC::packagingAttachment(std::function<void()> then)
{
    // Every pass starts from an empty list, and the list a send or save takes holds exactly the
    // parts chosen then, each once: a part is known by its id, and a pass ends (later downloads
    // of it add nothing) when its list is complete, when it fails and when the screen is left.
    packaged_.clear();
    packagedParts_.clear();
    const std::uint64_t pass = ++packagingPass_;
    std::vector<mail::Part> parts;
    if (chosen_) {
        for (const mail::Part& part : *chosen_) {
            if (std::none_of(parts.begin(), parts.end(),
                    [&](const mail::Part& p) { return p.partID == part.partID; }))
                parts.push_back(part);
        }
    }
    if (parts.empty()) {
        // Nothing chosen (or nothing to choose): the mail goes without attachments.
        then();
        return;
    }
    auto engine = JTMailCore2Manager::shareDefaultInstance();
    if (!engine && !request_.keptID)
        return;
    auto weak = std::weak_ptr<JTMessageEditVC>(
        std::static_pointer_cast<JTMessageEditVC>(shared_from_this()));
    auto finish = std::make_shared<std::function<void()>>(std::move(then));
    const std::size_t wanted = parts.size();
    // A failed part ends the pass: its later downloads add nothing, the box keeps the text.
    auto fail = [this] {
        ++packagingPass_;
        if (auto label = Alert::labelView())
            label->setText("附件打包失败，请检查网络！");
    };
    auto take = [this, pass, wanted, finish, fail](
                    foundation::Result<mail::Attachment> attachment, const mail::Part& part) {
        if (packagingPass_ != pass
            || std::find(packagedParts_.begin(), packagedParts_.end(), part.partID)
                != packagedParts_.end())
            return;
        if (!attachment.ok()) {
            fail();
            return;
        }
        // The cache names its files for itself; the mail carries the part's own name and type.
        if (std::string name = mailcompose::attachmentName(part.filename); !name.empty()) {
            attachment.value().filename = name;
            attachment.value().mimeType = mail::mimeTypeForFilename(name);
        }
        if (!part.mimeType.empty())
            attachment.value().mimeType = part.mimeType;
        // Its Content-Type parameters go along too: a text file without its charset reads
        // as mojibake on the other side.
        auto& parameters = attachment.value().typeParameters;
        if (!part.charset.empty())
            parameters.emplace_back("charset", part.charset);
        parameters.insert(parameters.end(), part.typeParameters.begin(), part.typeParameters.end());
        packaged_.push_back(std::move(attachment.value()));
        packagedParts_.push_back(part.partID);
        if (packaged_.size() == wanted) {
            ++packagingPass_;  // the list is taken as it is now
            (*finish)();
        }
    };
    for (const mail::Part& part : parts) {
        if (packagingPass_ != pass)
            return;  // failed, or complete and handed on
        Alert::showLoadingView(boxContainer(), "正在打包附件...");
        if (part.data) {
            // A kept draft's part: its bytes are at hand.
            mail::Attachment attachment;
            attachment.data = *part.data;
            take(attachment, part);
            continue;
        }
        if (!engine) {
            fail();
            return;
        }
        if (auto path = engine->getAttachment(
                request_.userName, request_.folderPath, request_.message.uid, part)) {
            take(mail::Attachment::fromFile(*path), part);
            continue;
        }
        engine->loadAttachment(request_.userName, request_.folderPath, request_.message, part,
            [weak, pass, part, take, fail](std::optional<foundation::Error> error) {
                auto self = weak.lock();
                if (!self || self->packagingPass_ != pass)
                    return;
                if (error) {
                    fail();
                    return;
                }
                auto engine = JTMailCore2Manager::shareDefaultInstance();
                auto path = engine ? engine->getAttachment(self->request_.userName,
                                self->request_.folderPath, self->request_.message.uid, part)
                                   : std::nullopt;
                if (path)
                    take(mail::Attachment::fromFile(*path), part);
                else
                    fail();
            });
    }
}

mail::MessageBuilder JTMessageEditVC::builder(bool forDraft) const
{
    mailcompose::OutgoingMail out;
    out.userName = request_.userName;
    out.recipients = &recipients_;
    out.subject = subject_ ? subject_->text() : std::string();
    out.html = body_->document().html();
    out.attachments = packaged_;
    return mailcompose::buildMessage(out, forDraft);
}

void JTMessageEditVC::sendMailWithSmtp()
{
    if (!NSUtil::networkExist()) {
        Alert::dismissLoadingView();
        showAlert(kNoNetwork);
        return;
    }
    auto engine = JTMailCore2Manager::shareDefaultInstance();
    if (!engine)
        return;
    if (auto window = view()->window())
        window->makeFirstResponder(nullptr);
    Alert::showLoadingView(boxContainer(), "发送邮件...");
    // The Sent copy and the mark on the source are the engine's to do once the send went:
    // they happen though this screen or the account's session is gone by then.
    const MailComposeRequest& r = request_;
    JTMailCore2Manager::AfterSend after;
    auto folders = engine->getFolderArray(r.userName);
    after.sentFolder = folders ? mailfolders::specialFolderPath(*folders, mailfolders::Role::Sent)
                               : std::nullopt;
    if (!after.sentFolder)
        foundation::log(
            foundation::LogLevel::Info, kLogTag, "no Sent folder: the sent mail is not filed");
    if (r.kind == Kind::Reply || r.kind == Kind::ReplyAll || r.kind == Kind::Forward) {
        after.sourceFolder = r.folderPath;
        after.source = r.message;
        after.flagSource
            = r.kind == Kind::Forward ? mail::MessageFlagForwarded : mail::MessageFlagAnswered;
    } else if (r.kind == Kind::Draft && r.keptID) {
        // A kept draft: it leaves the cache, with the server draft it stood for.
        after.keptDraft = r.keptID;
    } else if (r.kind == Kind::Draft && !r.folderPath.empty()) {
        after.sourceFolder = r.folderPath;
        after.source = r.message;
        after.removeSource = true;
    }
    auto weak = std::weak_ptr<JTMessageEditVC>(
        std::static_pointer_cast<JTMessageEditVC>(shared_from_this()));
    engine->sendMessage(request_.userName, builder(false).data(), std::move(after),
        [weak](std::optional<foundation::Error> error) {
            auto self = weak.lock();
            if (!self)
                return;
            Alert::dismissLoadingView();
            if (error) {
                Alert::showPopInfoWithTimeout(
                    self->boxContainer(), mailcompose::sendFailureText(*error));
                return;
            }
            Alert::showPopInfoWithTimeout(self->boxContainer(), "发送成功!", [weak] {
                if (auto self = weak.lock())
                    self->backToPreviousView();
            });
        });
}

// Drafts --------------------------------------------------------------------------------------

void JTMessageEditVC::saveMailToDraft()
{
    if (!NSUtil::networkExist()) {
        Alert::dismissLoadingView();
        showAlert(kNoNetwork);
        return;
    }
    if (mailcompose::isUntouchedNewMail(
            recipients_, subject_ ? subject_->text() : std::string(), body_->text())) {
        Alert::dismissLoadingView();
        showAlert("没有任何编辑");
        return;
    }
    auto engine = JTMailCore2Manager::shareDefaultInstance();
    // A draft opened again is replaced where it lies, which need not be the account's drafts
    // folder (a kept one goes where it was going); a new one goes into the drafts folder.
    const bool reopened = request_.kind == Kind::Draft && !request_.folderPath.empty();
    std::optional<std::string> folder;
    if (reopened) {
        folder = request_.folderPath;
    } else if (engine) {
        auto folders = engine->getFolderArray(request_.userName);
        folder = folders ? mailfolders::specialFolderPath(*folders, mailfolders::Role::Drafts)
                         : std::nullopt;
    }
    std::optional<mail::ImapMessage> replaces;
    if (reopened && !request_.keptID)
        replaces = request_.message;
    // The engine keeps the draft in the account's cache before it goes to the server (the new
    // copy stored before the one it replaces goes), so leaving now loses nothing. When it
    // cannot, the screen stays with the text.
    std::optional<std::int64_t> kept;
    if (engine && folder)
        kept = engine->saveDraft(
            request_.userName, *folder, builder(true).data(), std::move(replaces), request_.keptID);
    if (!kept) {
        Alert::dismissLoadingView();
        showAlert("保存草稿失败");
        return;
    }
    backToPreviousView();
}
