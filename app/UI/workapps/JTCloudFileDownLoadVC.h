// Downloads one cloud file into JTCloudFileCache with a progress bar, pause/resume and cancel,
// then opens it where the mail viewer opens attachments (JTAttachmentOpener): sound and video in
// the player, a PDF in the PDF viewer, Office documents and archives on the desktop. The
// download address is asked once when the view loads; without one the screen says so and
// closes. State lives in JTCloudFileDownloadModel; this screen only mirrors it. Main thread
// only.
#pragma once

#include "app/UI/workapps/JTCloudFileDownloadModel.h"
#include "app/common/RXBaseViewController.h"

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/SmallControls.h"

#include <memory>
#include <string>

class JTCloudFileModel;

class JTCloudFileDownLoadVC : public RXBaseViewController {
public:
    static constexpr const char* kLoadFailedText = "网络不给力，加载失败";
    static constexpr const char* kDownloadFailedText = "网络不给力，请重新下载";
    static constexpr const char* kUnsupportedText = "手机不支持查看此文件...";
    static constexpr const char* kLeaveQuestion = "目前正在进行下载任务，确定退出";

    JTCloudFileDownLoadVC(std::shared_ptr<JTCloudFileModel> fileModel, std::string domainID);
    [[nodiscard]] std::string className() const override { return "JTCloudFileDownLoadVC"; }

    [[nodiscard]] const std::shared_ptr<JTCloudFileModel>& fileModel() const { return fileModel_; }
    [[nodiscard]] const std::string& domainID() const { return domainID_; }
    [[nodiscard]] JTCloudFileDownloadModel& model() { return *model_; }

    // Button actions.
    void startDownLoad();
    void downLoadCancelOrContinue();
    void stop();
    void openDownloadedFile();
    // Whether the back button may leave now; while a download runs or is paused it asks first
    // ("取消" goes on, "确定" gives the download up and leaves) and answers false.
    [[nodiscard]] bool navigationShouldPopOnBackButton() override;
    // Called with the download address (or none) once it is known; public for screenshots.
    void addressArrived(const std::optional<std::string>& location);
    // True from the view's load until the address request answered.
    [[nodiscard]] bool isAskingAddress() const { return askingAddress_; }

    [[nodiscard]] const std::shared_ptr<ui::Button>& startButton() const { return startButton_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& pauseButton() const { return pauseButton_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& cancelButton() const { return cancelButton_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& openButton() const { return openButton_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& progressLabel() const { return progressLabel_; }
    [[nodiscard]] const std::shared_ptr<ui::ProgressView>& progressView() const
    {
        return progressView_;
    }

    // Overrides of ViewController:
    void viewDidLoad() override;
    // Overrides of ViewControllerBase:
    void leftBtnPressed() override;

private:
    void modelChanged(JTCloudFileDownloadModel::Event event);
    void leave();

    std::shared_ptr<JTCloudFileModel> fileModel_;
    std::string domainID_;
    std::unique_ptr<JTCloudFileDownloadModel> model_;
    bool askingAddress_ = false;
    std::shared_ptr<ui::ImageView> iconView_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::Label> sizeLabel_;
    std::shared_ptr<ui::Button> startButton_;
    std::shared_ptr<ui::Label> progressLabel_;
    std::shared_ptr<ui::ProgressView> progressView_;
    std::shared_ptr<ui::Button> cancelButton_;
    std::shared_ptr<ui::Button> pauseButton_;
    std::shared_ptr<ui::Button> openButton_;
};
