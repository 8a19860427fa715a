// The chat screen's plus pad: a white panel of picture buttons that start the non-text sends.
// The album (up to nine pictures) and the camera hand each picture to the delegate at quality
// 1.0, a camera shot turned upright first; every other item calls one delegate operation. Only
// "图片" and "拍照" show unless the pad is made with isShowJMX. Four seen flags in the user
// defaults drive the new-feature marks. Built once in create(); main thread only.
#pragma once

#include "platform/ui/AlertView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ui {
class Button;
class Image;
class ImageView;
}  // namespace ui

// The chat screen. Every operation is required; the pad calls them on the main thread.
class JTChatActionPadDelegate {
public:
    virtual ~JTChatActionPadDelegate() = default;
    // Once per album picture in pick order, once per camera shot (upright).
    virtual void sendImage(const std::shared_ptr<ui::Image>& image, double compressionQuality) = 0;
    virtual void sendFile(const std::shared_ptr<void>& file) = 0;
    virtual void sendSecret(const std::shared_ptr<void>& sender) = 0;
    virtual void startTeleConference() = 0;
    virtual void showHistory() = 0;
    virtual void startVoice() = 0;
    virtual void sendLocation() = 0;
};

class JTChatActionPad : public ui::View,
                        public ui::ScrollViewDelegate,
                        public ui::AlertViewDelegate {
public:
    static constexpr double kItemSide = 67.5;
    static constexpr double kRow1Top = 15;
    static constexpr double kRow2Top = 112.5;
    static constexpr int kAlbumLimit = 9;
    static constexpr const char* kDeniedTitle = "无权打开摄像头";
    static constexpr const char* kDeniedMessage = "请在'app设置页->相机'设为打开状态.";
    // Shown when the device has no camera, or it has nothing to take.
    static constexpr const char* kNoCameraTitle = "提示";
    static constexpr const char* kNoCameraMessage = "你没有摄像头";

    [[nodiscard]] static std::shared_ptr<JTChatActionPad> create(const ui::Rect& frame,
        std::weak_ptr<JTChatActionPadDelegate> delegate, bool isShowJMX, std::int64_t sessionType);
    explicit JTChatActionPad(const ui::Rect& frame);
    [[nodiscard]] std::string className() const override { return "JTChatActionPad"; }

    // The frame of column `column` (0...3) of row `row` (1 or 2) on the current screen.
    [[nodiscard]] static ui::Rect itemFrame(int row, int column);

    // Opens the system settings page of the app ("马上设置" of the camera alert). This system
    // has no such page; the default logs it. Tests and hosts may replace it.
    std::function<void()> openAppSettings;

    [[nodiscard]] const std::shared_ptr<ui::ScrollView>& actionScrollView() const
    {
        return actionScrollView_;
    }
    [[nodiscard]] const std::shared_ptr<ui::Button>& picBtn() const { return picBtn_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& cameraBtn() const { return cameraBtn_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& teleConferenceBtn() const
    {
        return teleConferenceBtn_;
    }
    [[nodiscard]] const std::shared_ptr<ui::Button>& secretMsgBtn() const { return secretMsgBtn_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& historyBtn() const { return historyBtn_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& voiceBtn() const { return voiceBtn_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& locationBtn() const { return locationBtn_; }
    [[nodiscard]] const std::shared_ptr<ui::ImageView>& newJMXImageView() const
    {
        return newJMXImageView_;
    }
    [[nodiscard]] const std::shared_ptr<ui::ImageView>& newVOIPImageView() const
    {
        return newVOIPImageView_;
    }
    [[nodiscard]] const std::shared_ptr<ui::ImageView>& newLocImageView() const
    {
        return newLocImageView_;
    }
    // The cloud-history mark; the delegate removes it and sets it to null on first use.
    std::shared_ptr<ui::ImageView> history_Msg_new;

    // Overrides of AlertViewDelegate: the camera alert.
    void clickedButtonAtIndex(ui::AlertView& alert, long index) override;

private:
    void build(bool isShowJMX, std::int64_t sessionType);
    std::shared_ptr<ui::Button> addItem(const char* title, const char* image, int row, int column,
        void (JTChatActionPad::*action)());
    std::shared_ptr<ui::ImageView> addMark(const ui::Rect& item, double dx);

    void picBtnAction();
    void cameraBtnAction();
    void takeCameraPicture();
    void showNoCamera();
    void teleConferenceAction();
    void secretAction();
    void historyAction();
    void voiceAction();
    void locationAction();

    std::weak_ptr<JTChatActionPadDelegate> delegate_;
    std::shared_ptr<ui::ScrollView> actionScrollView_;
    std::shared_ptr<ui::Button> picBtn_, cameraBtn_, teleConferenceBtn_, secretMsgBtn_;
    std::shared_ptr<ui::Button> historyBtn_, voiceBtn_, locationBtn_;
    std::shared_ptr<ui::ImageView> newJMXImageView_, newVOIPImageView_, newLocImageView_;
};
