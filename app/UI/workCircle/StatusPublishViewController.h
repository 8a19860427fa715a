// The moment composer ("动态发布"): a text of at most 2000 UTF-16 units with emoticon codes,
// typed, pasted or taken from the pad, and up to nine pictures from the camera or the album.
// "完成" uploads the pictures in one batch and then creates the moment; the owner hears
// onPublished and the composer closes. "取消" closes it, after asking when something was
// entered. Pictures wait as files in <Caches>/file/img/<uid>/ (0700) until the moment is
// published or the composer is cancelled; a failed upload keeps them. Main thread only.
#pragma once

#include "app/common/JTEmotionPad.h"
#include "app/common/PhotoBrowserViewController.h"

#include "platform/ui/AlertView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {
class Button;
class Image;
class Label;
}  // namespace ui

// The composer's text view: it may always become first responder.
class UIMyTextView : public ui::TextView {
public:
    using ui::TextView::TextView;
    [[nodiscard]] std::string className() const override { return "UIMyTextView"; }
    [[nodiscard]] bool canBecomeFirstResponder() const override { return true; }
};

class StatusPublishViewController : public ui::ViewController,
                                    public ui::TextViewDelegate,
                                    public JTEmotionPadDelegate,
                                    public deleteImageDelegate,
                                    public ui::AlertViewDelegate {
public:
    static constexpr std::size_t kMaxUnits = 2000;
    static constexpr std::size_t kMaxPictures = 9;
    static constexpr const char* kTooLongText = "不能超过2000字，精简一下您的动态吧!";
    static constexpr const char* kPlaceholder = "说点什么吧...";
    static constexpr const char* kCancelQuestion = "该操作会丢失您输入的内容，确定进行此操作？";

    [[nodiscard]] static std::shared_ptr<StatusPublishViewController> create();
    StatusPublishViewController();
    ~StatusPublishViewController() override;
    [[nodiscard]] std::string className() const override { return "StatusPublishViewController"; }

    // Told once a moment was published, before the composer closes.
    std::function<void()> onPublished;
    // The album picker for at most `limit` pictures, which hands them to `picked` (null: the
    // app's JTImagePickerController).
    using PickedBlock = std::function<void(std::vector<std::shared_ptr<ui::Image>>)>;
    std::function<std::shared_ptr<ui::ViewController>(std::int64_t limit, PickedBlock picked)>
        makeAlbumPicker;

    // Actions (the buttons and the pad call these) ----
    void publishBtnClick();
    void cancelBtnClick();
    void showEmotionPad(bool show);
    // The add slot's sheet: 0 the camera, 1 the album.
    void addPictureFrom(long sheetIndex);
    // Adds pictures as the camera or the album hand them over.
    void addPictures(const std::vector<std::shared_ptr<ui::Image>>& images);
    // The delete mark of picture `index` (from 0).
    void deletePicture(std::size_t index);
    // Opens the browser on picture `index`.
    void showPicture(std::size_t index);

    // State, for tests ----
    [[nodiscard]] const std::shared_ptr<UIMyTextView>& textView() const { return textView_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& placeholder() const { return placeholder_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& finishButton() const { return finish_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& cancelButton() const { return cancel_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& emotionButton() const { return emotion_; }
    [[nodiscard]] const std::shared_ptr<JTEmotionPad>& emotionPad() const { return pad_; }
    [[nodiscard]] const std::shared_ptr<ui::View>& pictureArea() const { return pictureArea_; }
    [[nodiscard]] const std::shared_ptr<ui::View>& toolbar() const { return toolbar_; }
    // The picture slots in order, and the add slot (null with nine pictures).
    [[nodiscard]] const std::vector<std::shared_ptr<ui::Button>>& pictureSlots() const
    {
        return slots_;
    }
    [[nodiscard]] const std::shared_ptr<ui::Button>& addSlot() const { return addSlot_; }
    [[nodiscard]] std::size_t pictureCount() const { return images_.size(); }
    // "1#<path under Caches>" per picture, the browser's own list.
    [[nodiscard]] const std::shared_ptr<std::vector<std::string>>& imagePaths() const
    {
        return imagePaths_;
    }
    // The files written so far (removed when the composer is done).
    [[nodiscard]] const std::vector<std::filesystem::path>& pictureFiles() const { return files_; }
    [[nodiscard]] bool isPublishing() const { return publishing_; }
    // The folder the pictures of the signed-in user wait in.
    [[nodiscard]] static std::filesystem::path pictureFolder();
    // Removes every waiting picture of every user (launch and logout).
    static void removeWaitingPictures();

    // Overrides of ViewController:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    // Overrides of TextViewDelegate:
    [[nodiscard]] std::optional<bool> shouldChangeText(
        ui::TextView&, foundation::TextRange range, const std::string& replacement) override;
    void textViewDidChange(ui::TextView&) override;
    // Overrides of JTEmotionPadDelegate:
    void inputEmotion(const std::string& key) override;
    void deleteWithEmotionPad() override;
    void sendMessageWithEmotionPad() override;
    // Overrides of deleteImageDelegate:
    void circlePhotoDeleteByIndex(long index) override;
    // Overrides of AlertViewDelegate:
    void clickedButtonAtIndex(ui::AlertView& alert, long index) override;

private:
    void applyTextRules();
    void updateFinish();
    void layoutSlots();
    void setBusy(bool busy);
    void finishPublishing();
    void sendMoment(const std::string& img);
    void publishFailed(const std::string& message);
    void removeFiles();
    void close();
    void keyboardMoved(double keyboardHeight);
    void layoutToolbar();
    [[nodiscard]] std::string trimmedText() const;
    [[nodiscard]] std::weak_ptr<StatusPublishViewController> weakSelf();

    std::shared_ptr<ui::Button> cancel_;
    std::shared_ptr<ui::Button> finish_;
    std::shared_ptr<UIMyTextView> textView_;
    std::shared_ptr<ui::Label> placeholder_;
    std::shared_ptr<ui::View> pictureArea_;
    std::shared_ptr<ui::Button> addSlot_;
    std::vector<std::shared_ptr<ui::Button>> slots_;
    std::vector<std::shared_ptr<ui::Button>> marks_;
    std::shared_ptr<ui::View> toolbar_;
    std::shared_ptr<ui::Button> emotion_;
    std::shared_ptr<JTEmotionPad> pad_;
    std::shared_ptr<ui::AlertView> cancelAlert_;
    std::vector<std::shared_ptr<ui::Image>> images_;
    std::shared_ptr<std::vector<std::string>> imagePaths_;
    std::vector<std::filesystem::path> files_;
    std::vector<std::string> expressionArray_;
    double keyboardHeight_ = 0;
    bool publishing_ = false;
    bool applyingRules_ = false;
};
