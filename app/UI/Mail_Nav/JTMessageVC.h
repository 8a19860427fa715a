// The viewer of one message: the header in a short and a long form, the body page with its
// inline pictures, the attachment list under it, and a toolbar that marks, deletes and starts
// a reply or forward. Opening it marks an unseen message seen on the server; seen or not is
// judged by the engine's latest flags, not by the copy the list handed over.
//
// Main thread only; every engine call is made here (the engine is asynchronous) and every
// answer comes back on the main queue. The header shows at once; the body's page is built off
// the main thread (MailPageBuilder) while the spinner turns, then loaded once (its text carries
// the viewport); after the load the page is measured, the attachment list goes under it, the
// web view shows and the inline pictures are fetched. A page whose body was replaced, or whose
// screen has left its navigation or ended, is never handed over. Page scripts never run: the
// page is sanitised and carries the no-script policy; the picture swap is the app's own script.
#pragma once

#include "app/UI/Mail_Nav/JTAttachmentCell.h"
#include "app/UI/Mail_Nav/JTMailWebView.h"
#include "app/UI/Mail_Nav/JTMessageHeaderView.h"
#include "app/UI/Mail_Nav/engine/JTMailCore2Manager.h"
#include "app/UI/Mail_Nav/internal/MailRoutes.h"
#include "app/UI/Mail_Nav/model/MailBodyPage.h"
#include "app/UI/Mail_Nav/model/MailInlinePictures.h"
#include "app/UI/Mail_Nav/model/MailPageBuilder.h"
#include "app/common/JTGlobalActionSheet.h"
#include "app/common/RXBaseViewController.h"

#include "platform/mail/ImapMessage.h"
#include "platform/ui/Label.h"
#include "platform/ui/SmallControls.h"
#include "platform/ui/TableView.h"
#include "platform/ui/web/WebView.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class JTMessageVC : public RXBaseViewController,
                    public ui::WebViewDelegate,
                    public ui::TableViewDataSource,
                    public ui::TableViewDelegate,
                    public JTAttachmentCellDelegate {
public:
    // The body page's load time-out per megabyte of page (at least the web view's default).
    static constexpr double kLoadSecondsPerMegabyte = 10;
    static constexpr const char* kTitle = "邮件";
    static constexpr const char* kNoNetworkText = "网络连接失败，请检查网络设置";
    // Messages this large or larger ask for the rendered body only, not the whole message.
    static constexpr std::uint32_t kWholeMessageLimit = 51200;
    // Under the header when the body could not be had (offline and not cached, or the server
    // failed): the text and the button that asks again.
    static constexpr const char* kLoadFailedText = "加载失败，请稍后重试";
    static constexpr const char* kRetryTitle = "点击重试";
    // Instead, without the button, when the server answered that it no longer has the mail
    // (deleted or moved on another device).
    static constexpr const char* kNotOnServerText = JTAttachmentCell::kNotOnServerText;

    JTMessageVC(std::string userName, std::string folderPath, mail::ImapMessage message);
    ~JTMessageVC() override;
    [[nodiscard]] std::string className() const override { return "JTMessageVC"; }

    // Where inline pictures are written (the app's temporary folder unless a test sets it
    // before the view loads).
    std::filesystem::path pictureFolder;
    // How an inline part's bytes are fetched; empty (the default): the engine's stored file,
    // else its download through the account's IMAP session. Set before the body arrives.
    MailInlinePictures::Fetch inlinePartFetch;
    // How the body's page is made on a queue of the pool; set before the body arrives.
    MailPageBuilder::Build pageBuild = MailPageBuilder::viewerPage;

    [[nodiscard]] const std::string& userName() const { return userName_; }
    [[nodiscard]] const std::string& folderPath() const { return folderPath_; }
    [[nodiscard]] const std::shared_ptr<mail::ImapMessage>& message() const { return message_; }
    [[nodiscard]] const std::shared_ptr<JTMailWebView>& messageWebView() const
    {
        return messageWebView_;
    }
    [[nodiscard]] const std::shared_ptr<JTMessageHeaderView>& shortHeader() const
    {
        return shortHeader_;
    }
    [[nodiscard]] const std::shared_ptr<JTMessageHeaderView>& longHeader() const
    {
        return longHeader_;
    }
    [[nodiscard]] const std::shared_ptr<ui::TableView>& attachmentTable() const
    {
        return attachmentTable_;
    }
    [[nodiscard]] const std::shared_ptr<ui::ActivityIndicatorView>& activityIndicator() const
    {
        return spinner_;
    }
    [[nodiscard]] const std::shared_ptr<ui::Button>& markButton() const { return markBtn_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& deleteButton() const { return deleteBtn_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& replyButton() const { return replyBtn_; }
    // The sheet shown now, if any.
    [[nodiscard]] std::shared_ptr<JTGlobalActionSheet> shownSheet() const { return sheet_.lock(); }
    // Every page text handed to the web view, in order.
    [[nodiscard]] const std::vector<std::string>& loadedPages() const { return loadedPages_; }
    // The body as HTML once it arrived (its page may still be building); null before.
    [[nodiscard]] const std::string* htmlBody() const { return htmlBody_.get(); }
    // True while the body's page is being built, before it is handed to the web view.
    [[nodiscard]] bool isBuildingPage() const { return pageBuilder_.isBuilding(); }
    [[nodiscard]] bool isLoadingFinished() const { return isLoadingFinished_; }
    // True once the page is laid out and shown (or the engine's placeholder is).
    [[nodiscard]] bool isBodyShown() const { return bodyShown_; }
    // True while the header shows with the failure text (and 点击重试, or the server's answer
    // that the mail is gone) under it.
    [[nodiscard]] bool isBodyFailed() const { return bodyFailed_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& failureLabel() const { return failureLabel_; }
    // True while the engine looks for the account's server on this screen's behalf.
    [[nodiscard]] bool isWaitingForServer() const { return serverWatch_ != nullptr; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& retryButton() const { return retryBtn_; }
    [[nodiscard]] const std::shared_ptr<ui::View>& failureView() const { return failureView_; }
    // Swapped pictures that have loaded in the page.
    [[nodiscard]] int pictureLoadCount() const { return pictureLoadCount_; }
    [[nodiscard]] const std::shared_ptr<MailInlinePictures>& inlinePictures() const
    {
        return pictures_;
    }

    // Actions ----
    void markAction();
    void deleteAction();
    void replyAction();
    void showMessageEditVC(MailComposeRequest::Kind kind);
    void showMoreInfo();
    void showContactInfo(long tag);
    // The body as HTML: its page is built off the main thread and then loaded; a page still
    // building for an earlier body is dropped.
    void loadHtmlBody(std::string html);
    // 点击重试: the account opened again and the body asked for again (without a connection
    // the request waits for the check).
    void retryBody();

    using BodyFailure = JTMailCore2Manager::BodyFailure;

    // Overrides of ViewController:
    void viewDidLoad() override;
    void rightBtnPressed() override;
    // Taken out of its navigation, the screen drops a page still building; put back, it
    // builds it again.
    void willMoveToParentViewController(ui::ViewController* parent) override;
    void didMoveToParentViewController(ui::ViewController* parent) override;

    // Overrides of WebViewDelegate:
    bool shouldStartLoad(
        ui::WebView& view, const ui::WebRequest& request, ui::WebNavigationType type) override;
    void didFinishLoad(ui::WebView& view) override;
    void didFailLoad(ui::WebView& view, const foundation::Error& error) override;

    // Overrides of TableViewDataSource and TableViewDelegate (the attachment list):
    [[nodiscard]] long numberOfRowsInSection(ui::TableView&, long section) override;
    [[nodiscard]] std::shared_ptr<ui::TableViewCell> cellForRow(
        ui::TableView&, ui::IndexPath path) override;
    [[nodiscard]] std::optional<double> heightForRow(ui::TableView&, ui::IndexPath) override;

    // Overrides of JTAttachmentCellDelegate:
    void downloadAttachment(const mail::Part& part) override;
    // A text file shows as the type and in the charset its sender declared.
    void openAttachment(const std::string& path, const mail::Part& part) override;

private:
    void buildToolbar(double top);
    void buildHeaders();
    void requestBody();
    void buildFailureView();
    void showBodyFailure(BodyFailure failure);
    void buildBodyPage();
    void loadPage(std::string page);
    void placeBody();
    void showInlinePictures();
    void deleteMessage(std::optional<std::string> trashFolder);
    [[nodiscard]] bool checkNetwork();
    // The message takes the engine's latest flags (the list's copy may be older).
    void takeLatestFlags();
    void showSheet(const std::string& destructive, const std::vector<std::string>& titles, long tag,
        std::function<void(const std::string&)> chosen);

    std::string userName_;
    std::string folderPath_;
    std::shared_ptr<mail::ImapMessage> message_;
    std::vector<mail::Part> attachments_;

    std::shared_ptr<JTMessageHeaderView> shortHeader_;
    std::shared_ptr<JTMessageHeaderView> longHeader_;
    std::shared_ptr<ui::TableView> attachmentTable_;
    std::shared_ptr<JTMailWebView> messageWebView_;
    std::shared_ptr<ui::ActivityIndicatorView> spinner_;
    std::shared_ptr<ui::View> failureView_;
    std::shared_ptr<ui::Label> failureLabel_;
    std::shared_ptr<ui::Button> retryBtn_;
    std::shared_ptr<ui::View> toolbar_;
    std::shared_ptr<ui::Button> markBtn_;
    std::shared_ptr<ui::Button> deleteBtn_;
    std::shared_ptr<ui::Button> replyBtn_;
    std::weak_ptr<JTGlobalActionSheet> sheet_;

    // Shared with the page's build, so the body is never copied on the main thread.
    std::shared_ptr<const std::string> htmlBody_;
    MailPageBuilder pageBuilder_;
    // The handed-over page's cid: and x-mailcore-image: addresses, in document order.
    std::vector<std::string> inlineImageUrls_;
    // The latest body's page reached the web view.
    bool pageHandedOver_ = false;
    std::vector<std::string> loadedPages_;
    bool isLoadingFinished_ = false;
    bool bodyShown_ = false;
    bool bodyFailed_ = false;
    double bodyHeight_ = 0;
    int pictureLoadCount_ = 0;
    std::shared_ptr<MailInlinePictures> pictures_;
    // While the body could not be had for want of the server: the engine looks for it
    // (watchServer) until it answers.
    std::shared_ptr<void> serverWatch_;
    // The server answered since the body was last asked for by the user (the screen opened or
    // 点击重试): a failure now is its answer, not waited out.
    bool serverAnswered_ = false;
};
