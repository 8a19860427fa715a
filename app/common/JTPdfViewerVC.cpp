/*
 * Builds the page view, the message label and the spinner up front, with the first two hidden,
 * then opens the file on the global queue and brings the result back to the main queue.
 * documentOpened() ends the wait by showing either the pages or the message, and moves state_ out
 * of Loading to match. The worker gets only a copy of the path and a weak pointer, so views are
 * touched on the main queue alone.
 */
#include "app/common/JTPdfViewerVC.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Font.h"
#include "platform/ui/pdf/PdfDocument.h"

JTPdfViewerVC::JTPdfViewerVC(std::string path, std::string fileName)
    : path_(std::move(path))
    , fileName_(std::move(fileName))
{
}

void JTPdfViewerVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    setNavBarWithTitle(fileName_);
    const ui::Rect bounds = view()->bounds();

    pdfView_ = std::make_shared<ui::PdfView>(bounds);
    pdfView_->setAutoresizingMask(
        ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    pdfView_->setHidden(true);
    view()->addSubview(pdfView_);

    messageLabel_ = std::make_shared<ui::Label>(ui::Rect { 20, 200, bounds.width() - 40, 40 });
    messageLabel_->setTextColor(ui::Color::rgb(153, 153, 153));
    messageLabel_->setTextAlignment(ui::TextAlignment::Center);
    messageLabel_->setFont(ui::Font::named("SourceHanSansCN-Normal", 14));
    messageLabel_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    messageLabel_->setHidden(true);
    view()->addSubview(messageLabel_);

    spinner_ = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::Gray);
    spinner_->setCenter({ bounds.width() / 2, bounds.height() / 2 });
    spinner_->startAnimating();
    view()->addSubview(spinner_);

    // Reading and parsing a file of any size stays off the main thread.
    std::weak_ptr<JTPdfViewerVC> weak = std::static_pointer_cast<JTPdfViewerVC>(shared_from_this());
    foundation::DispatchQueue::global()->async([weak, path = path_] {
        auto document = ui::PdfDocument::open(path);
        // The lambda is mutable so that the result can be moved on; a const capture would be
        // copied instead.
        foundation::DispatchQueue::main()->async([weak, document = std::move(document)]() mutable {
            // Locked only here, on the main queue, so the worker never holds the last reference
            // and cannot destroy the views on its own thread. A screen closed meanwhile drops the
            // result.
            if (auto screen = weak.lock())
                screen->documentOpened(std::move(document));
        });
    });
}

void JTPdfViewerVC::documentOpened(foundation::Result<std::shared_ptr<ui::PdfDocument>> document)
{
    spinner_->stopAnimating();
    if (!document) {
        // Both domain and code are compared, as the same number may mean something else in another
        // domain.
        const bool encrypted
            = document.error().is(ui::kPdfErrorDomain, static_cast<int>(ui::PdfError::Encrypted));
        foundation::logInfo("pdf", "cannot show a PDF: " + document.error().description());
        messageLabel_->setText(encrypted ? kEncryptedText : kDamagedText);
        messageLabel_->setHidden(false);
        state_ = State::Failed;
        return;
    }
    pdfView_->setHidden(false);
    pdfView_->setDocument(std::move(*document));
    state_ = State::Shown;
}
