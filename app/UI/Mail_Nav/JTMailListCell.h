// One row of the mailbox list: who the message is from (or, in the sent and draft folders, to
// whom), its subject, a two-line preview, the date and the marks for unread, answered,
// forwarded, flagged and attachments. The preview is asked of the engine when the row is
// filled and set only while the row still shows that message (folder, UIDVALIDITY and UID), so
// a reused row never shows the former message's preview. The marks follow the engine's latest
// flags, not the list's copy of the message: read at every fill and again on every flag change
// of its message, stored or refused. Main thread only.
#pragma once

#include "app/UI/Mail_Nav/model/MailRowText.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/mail/ImapFolder.h"
#include "platform/mail/ImapMessage.h"
#include "platform/ui/TableViewCell.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ui {
class ImageView;
class Label;
}  // namespace ui

// Where a row gets what the header does not hold. Every member is optional.
struct MailRowSources {
    using TextCallback = std::function<void(std::optional<std::string>)>;
    // The preview of a message: the engine's plain-text rendering at 51,200 bytes and more,
    // the parser's below; the callback runs once, on the main queue.
    using PreviewLoader = std::function<void(const std::string& userName,
        const mail::ImapMessage& message, const std::string& folderPath, TextCallback callback)>;
    // The message's latest flags (the engine's), or nullopt when they are not known.
    using FlagsReader = std::function<std::optional<int>(const std::string& userName,
        const std::string& folderPath, const mail::ImapMessage& message)>;

    mailrow::ContactName contactName;
    PreviewLoader preview;
    FlagsReader flags;

    // Everything through the signed-in user's mail engine and contacts store.
    [[nodiscard]] static MailRowSources engine();
};

class JTMailListCell : public ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "msgCellReuseIdentifier";
    static constexpr double kRowHeight = 90;  // scaled
    // The preview line of a draft kept on this device that the server has not taken.
    static constexpr const char* kNotOnServerText = "未保存到服务器";

    JTMailListCell(const mail::ImapMessage& message, std::string userName, mail::ImapFolder folder,
        MailRowSources sources, const std::string& reuseIdentifier = kReuseIdentifier);
    ~JTMailListCell() override;
    [[nodiscard]] std::string className() const override { return "JTMailListCell"; }

    // Fills the row for another message; the preview is emptied and asked for again.
    void reusedWith(
        const mail::ImapMessage& message, std::string userName, mail::ImapFolder folder);
    // The preview text (nothing for nullopt), 12 points with 4 (scaled) between lines.
    void setPlainText(const std::optional<std::string>& text);
    // Marks the row as a kept draft not yet on the server: kNotOnServerText, in red, in place
    // of the preview (until the row is filled again).
    void showNotOnServer();

    [[nodiscard]] const mail::ImapMessage& message() const { return message_; }
    [[nodiscard]] const std::string& userName() const { return userName_; }
    [[nodiscard]] const mail::ImapFolder& folder() const { return folder_; }
    // The marks shown now.
    [[nodiscard]] mailrow::Marks shownMarks() const;

    // Views, for tests and screenshots ----
    [[nodiscard]] const std::shared_ptr<ui::Label>& displayNameLabel() const { return nameLabel_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& subjectLabel() const { return subjectLabel_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& plainTextBodyLabel() const
    {
        return previewLabel_;
    }
    [[nodiscard]] const std::shared_ptr<ui::Label>& timeDateLabel() const { return dateLabel_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& attachmentLabel() const
    {
        return attachmentLabel_;
    }
    [[nodiscard]] const std::shared_ptr<ui::View>& unSeenImageView() const { return unseenDot_; }
    [[nodiscard]] const std::shared_ptr<ui::ImageView>& replyView() const { return replyView_; }
    [[nodiscard]] const std::shared_ptr<ui::ImageView>& forwardView() const { return forwardView_; }
    [[nodiscard]] const std::shared_ptr<ui::ImageView>& markImageView() const { return markView_; }

private:
    void buildViews();
    void fill();
    void applyMarks();
    void layoutRightItems();
    void requestPreview();
    void flagsChanged(const foundation::Notification& n);
    // The message takes the latest flags; false when they are not known.
    bool takeLatestFlags();

    std::string userName_;
    mail::ImapFolder folder_;
    mail::ImapMessage message_;
    MailRowSources sources_;
    // What a pending preview holds on to: `fill` moves with every fill, so a late preview of
    // the former message is recognised.
    struct PreviewSlot {
        JTMailListCell* cell = nullptr;
        std::uint64_t fill = 0;
    };
    std::shared_ptr<PreviewSlot> slot_ = std::make_shared<PreviewSlot>();

    std::shared_ptr<ui::View> unseenDot_;
    std::shared_ptr<ui::ImageView> replyView_;
    std::shared_ptr<ui::ImageView> forwardView_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::Label> subjectLabel_;
    std::shared_ptr<ui::Label> previewLabel_;
    std::shared_ptr<ui::Label> dateLabel_;
    std::shared_ptr<ui::Label> attachmentLabel_;
    std::shared_ptr<ui::ImageView> markView_;
    std::shared_ptr<ui::View> bottomLine_;
};
