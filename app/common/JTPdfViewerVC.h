// The screen that shows a stored PDF (a mail attachment, a cloud file): its pages in a
// PdfView, scrolled by the wheel or a drag and zoomed by a pinch, with the page number at the
// bottom. The file is read and parsed on a background queue behind a spinner; a file that is
// damaged (or has more pages than PdfDocument::kMaxPages) or asks for a password gives a message
// in place of the pages. Main thread only.
#pragma once

#include "app/common/RXBaseViewController.h"

#include "platform/foundation/Error.h"
#include "platform/ui/Label.h"
#include "platform/ui/SmallControls.h"
#include "platform/ui/pdf/PdfView.h"

#include <memory>
#include <string>

class JTPdfViewerVC : public RXBaseViewController {
public:
    static constexpr const char* kDamagedText = "文件已损坏，无法打开";
    static constexpr const char* kEncryptedText = "文件已加密，无法打开";

    enum class State { Loading, Shown, Failed };

    // `path` is the local file, `fileName` the title.
    JTPdfViewerVC(std::string path, std::string fileName);
    [[nodiscard]] std::string className() const override { return "JTPdfViewerVC"; }

    [[nodiscard]] State state() const { return state_; }
    [[nodiscard]] const std::string& path() const { return path_; }
    [[nodiscard]] const std::string& fileName() const { return fileName_; }
    [[nodiscard]] const std::shared_ptr<ui::PdfView>& pdfView() const { return pdfView_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& messageLabel() const { return messageLabel_; }
    [[nodiscard]] const std::shared_ptr<ui::ActivityIndicatorView>& spinner() const
    {
        return spinner_;
    }

    // Overrides of ViewController:
    void viewDidLoad() override;

private:
    void documentOpened(foundation::Result<std::shared_ptr<ui::PdfDocument>> document);

    std::string path_;
    std::string fileName_;
    State state_ = State::Loading;
    std::shared_ptr<ui::PdfView> pdfView_;
    std::shared_ptr<ui::Label> messageLabel_;
    std::shared_ptr<ui::ActivityIndicatorView> spinner_;
};
