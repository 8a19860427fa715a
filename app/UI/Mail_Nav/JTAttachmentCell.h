// One attachment of the viewer's list: type icon, file name, size, and at the right the
// download button, the progress ring while the download runs, or "打开" once the file is
// stored. A download that failed offers the button again; one of a message the server no longer
// has says so instead of the size. Each row follows the engine's attachment notices for its own
// account, folder, UID and part from its creation until it dies. Main thread only.
#pragma once

#include "platform/foundation/NotificationCenter.h"
#include "platform/mail/Part.h"
#include "platform/ui/Button.h"
#include "platform/ui/CircularProgressView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class JTAttachmentCellDelegate {
public:
    virtual ~JTAttachmentCellDelegate() = default;
    virtual void downloadAttachment(const mail::Part& part) = 0;
    // `path` is the stored file's local path; `part` says its name, type and charset.
    virtual void openAttachment(const std::string& path, const mail::Part& part) = 0;
};

class JTAttachmentCell : public ui::TableViewCell {
public:
    static constexpr double kRowHeight = 50;
    static constexpr const char* kOpenTitle = "打开";
    static constexpr const char* kNoNetworkText = "网络连接失败，请检查网络设置";
    // In place of the size once the server said the message is gone; no button then.
    static constexpr const char* kNotOnServerText = "该邮件已不在服务器上";

    // The stored file of the part, if any; by default the engine's getAttachment.
    using StoredFileLookup = std::function<std::optional<std::string>()>;

    JTAttachmentCell(std::string userName, std::string folder, std::uint32_t uid, mail::Part part,
        std::weak_ptr<JTAttachmentCellDelegate> delegate, StoredFileLookup lookup = {});
    ~JTAttachmentCell() override;
    [[nodiscard]] std::string className() const override { return "JTAttachmentCell"; }

    // "%.1fMB" from 1,048,576 bytes on, else "%.1fKB", computed in single precision.
    [[nodiscard]] static std::string sizeText(std::uint32_t bytes);
    // The icon of a file-type code ("pdf", "excel", …, "mail_icon_not-accessory").
    [[nodiscard]] static std::string iconName(std::uint32_t fileType);

    void downloadAttachmentAction();
    void openAttachmentAction();

    [[nodiscard]] const mail::Part& part() const { return part_; }
    [[nodiscard]] std::uint32_t fileType() const { return fileType_; }
    [[nodiscard]] const std::shared_ptr<ui::ImageView>& iconImageView() const { return icon_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& fileNameLabel() const { return nameLabel_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& fileSizeLabel() const { return sizeLabel_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& downloadButton() const { return downloadBtn_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& openButton() const { return openBtn_; }
    [[nodiscard]] const std::shared_ptr<ui::CircularProgressView>& progressView() const
    {
        return progress_;
    }

    // Overrides of View:
    void layoutSubviews() override;

private:
    void showAttachmentProgress(double fraction);
    void attachmentDownloadSuccess();
    void attachmentDownloadFail(bool gone);
    [[nodiscard]] bool isMine(const foundation::Notification& note) const;
    [[nodiscard]] std::optional<std::string> storedFile() const;

    std::string userName_;
    std::string folder_;
    std::uint32_t uid_ = 0;
    mail::Part part_;
    std::weak_ptr<JTAttachmentCellDelegate> delegate_;
    StoredFileLookup lookup_;
    std::uint32_t fileType_ = 0;
    std::shared_ptr<ui::ImageView> icon_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::Label> sizeLabel_;
    std::shared_ptr<ui::Button> downloadBtn_;
    std::shared_ptr<ui::Button> openBtn_;
    std::shared_ptr<ui::CircularProgressView> progress_;
};
