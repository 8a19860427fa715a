// The cloud-file bubble: a text message whose body is the JSON of one cloud-disk entry, drawn
// as the file type's icon in a grey square with the name and size beside it. A tap anywhere on
// the row opens, previews or downloads the file (JTCloudFileOpening). Main thread only.
#pragma once

#include "app/UI/chat/JTChatMessageBaseCell.h"
#include "platform/foundation/Value.h"
#include "platform/ui/EmoticonLabel.h"

#include <memory>
#include <string>

class JTCloudFileModel;

class JTChatMessageFileCell : public JTChatMessageBaseCell {
public:
    static constexpr const char* kIdentifier = "chattMessageFileCellIdentifier";

    // The icon of a file type code (NSUtil::getFileTypeWithFileName); empty for none.
    [[nodiscard]] static std::string iconNameForFileType(std::uint32_t fileType);
    // The entry of a body: nullptr when the body is missing, not JSON or not an object.
    [[nodiscard]] static std::shared_ptr<JTCloudFileModel> fileModelFromBody(
        const std::string& msg);

    struct Geometry {
        ui::Rect square, icon, name, size, bubble;
        double rowHeight = 0;  // the chat screen's row, time row included
    };
    [[nodiscard]] static Geometry measure(
        const JTCloudFileModel* model, bool isLeft, double timeRowBottom, double screenWidth);

    [[nodiscard]] static std::shared_ptr<JTChatMessageFileCell> create(std::string reuseIdentifier,
        const std::shared_ptr<MessageModel>& message, const std::shared_ptr<JTSessionInfo>& session,
        bool isShowTimeStamp, std::weak_ptr<JTChatMessageFileCellDelegate> delegate);
    void reuseCell(const std::shared_ptr<MessageModel>& message,
        const std::shared_ptr<JTSessionInfo>& session, bool isShowTimeStamp,
        std::weak_ptr<JTChatMessageFileCellDelegate> delegate);

    explicit JTChatMessageFileCell(std::string reuseIdentifier);
    [[nodiscard]] std::string className() const override { return "JTChatMessageFileCell"; }

    // The row's tap.
    void messagePress();
    // The screen that holds the row: the first superview that is a controller's view.
    [[nodiscard]] std::shared_ptr<ui::ViewController> holdingViewController() const;

    [[nodiscard]] const std::shared_ptr<JTCloudFileModel>& fileModel() const { return model_; }
    [[nodiscard]] const std::shared_ptr<ui::View>& backGroudView() const { return square_; }
    [[nodiscard]] const std::shared_ptr<ui::ImageView>& contentImageView() const { return icon_; }
    [[nodiscard]] const std::shared_ptr<ui::EmoticonLabel>& subjectTextLabel() const
    {
        return name_;
    }
    [[nodiscard]] const std::shared_ptr<ui::Label>& contentTextLabel() const { return size_; }

protected:
    ui::Rect layoutContent() override;
    [[nodiscard]] std::shared_ptr<JTChatMessageCommonDelegate> commonDelegate() const override;
    void resend() override;
    [[nodiscard]] ui::Size badgeSize() const override { return { 0, 0 }; }

private:
    std::weak_ptr<JTChatMessageFileCellDelegate> delegate_;
    std::shared_ptr<JTCloudFileModel> model_;
    std::shared_ptr<ui::View> square_;
    std::shared_ptr<ui::ImageView> icon_;
    std::shared_ptr<ui::EmoticonLabel> name_;
    std::shared_ptr<ui::Label> size_;
};
