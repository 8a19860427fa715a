// What a tap on a cloud-file bubble opens: decided afresh on every tap from the file's model
// and whether JTCloudFileCache holds a copy of its id and version. The cloud-disk screens
// themselves belong to the work-apps feature; it installs them behind JTCloudFileScreens, and
// until it does, a tap that needs a screen only logs. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

class JTCloudFileModel;
namespace ui {
class ViewController;
}

enum class JTCloudFileOpening {
    EmptyFile,  // toast "这是个空文件..."
    Ignore,  // a folder
    PictureViewer,  // local copy when present, else fetched online
    LocalPreview,
    OnlinePreview,
    Unsupported,  // toast "手机不支持查看此文件..."
    Download,
};

struct JTCloudFileDecision {
    JTCloudFileOpening opening = JTCloudFileOpening::EmptyFile;
    std::string localPath;  // empty when the name gives no usable local copy
    bool localExists = false;
};

// The lowercased text after the last "." of `fileName` (the whole name without one).
[[nodiscard]] std::string cloudFileExtension(const std::string& fileName);
// `model` may be null (a body that gave none). `cacheFolder` is cloudDiscCache/<user>/<corp>,
// nullopt without a signed-in user. An id or version that is not plain gives no local copy.
[[nodiscard]] JTCloudFileDecision decideCloudFileOpening(
    const JTCloudFileModel* model, const std::optional<std::string>& cacheFolder);

// The cloud-disk screens a tap hands the file to; `domainID` is the current corp id.
class JTCloudFileScreens {
public:
    virtual ~JTCloudFileScreens() = default;
    // `localPath` empty means fetched online.
    [[nodiscard]] virtual std::shared_ptr<ui::ViewController> pictureViewer(
        const std::string& localPath, const std::shared_ptr<JTCloudFileModel>& model,
        const std::string& domainID)
        = 0;
    // The in-app page of a kept copy, for a file that has no viewer of its own.
    [[nodiscard]] virtual std::shared_ptr<ui::ViewController> localPreview(
        const std::string& localPath, const std::string& title, const std::string& domainID)
        = 0;
    // Opens the kept copy `localPath` of the cloud file `fileName` from `from` in the viewer
    // the download screen's "打开" chooses for the same file: sound and video in the player, a
    // PDF in the PDF viewer, Office documents and archives in the desktop's application, any
    // other file in localPreview() titled `title`. False when nothing opened.
    virtual bool openLocalCopy(ui::ViewController& from, const std::string& localPath,
        const std::string& fileName, const std::string& title, const std::string& domainID)
        = 0;
    [[nodiscard]] virtual std::shared_ptr<ui::ViewController> onlinePreview(
        const std::shared_ptr<JTCloudFileModel>& model, const std::string& domainID)
        = 0;
    [[nodiscard]] virtual std::shared_ptr<ui::ViewController> download(
        const std::shared_ptr<JTCloudFileModel>& model, const std::string& domainID)
        = 0;
};

[[nodiscard]] std::shared_ptr<JTCloudFileScreens> cloudFileScreens();
// Installed by the work-apps feature at start-up (and by tests); nullptr removes it.
void setCloudFileScreens(std::shared_ptr<JTCloudFileScreens> screens);
