// The composer: a new mail, a reply, a reply to all, a forward or a draft opened again. The
// header (recipient rows of tokens, subject, attachment button) sits on a scrolling page above
// the body editor; recipients are typed, checked and chosen from colleague suggestions. "发送"
// packages the chosen attachments (forward, draft), sends over the engine's SMTP client, files
// the Sent copy and marks the source; "取消" offers to delete or save a draft (a draft opened
// again is replaced: the new copy stored before the old one goes).
//
// Main thread only: every engine call is made here and answers here. Engine callbacks hold the
// screen weakly and do nothing once it is gone.
#pragma once

#include "app/UI/Mail_Nav/JTAttachmentListVC.h"
#include "app/UI/Mail_Nav/internal/MailRoutes.h"
#include "app/UI/Mail_Nav/model/ComposerPrefill.h"
#include "app/UI/Mail_Nav/model/ComposerRecipients.h"
#include "app/common/JTBackSpaceTextField.h"
#include "app/common/JTContactSelector.h"
#include "app/common/JTGlobalActionSheet.h"
#include "app/common/RXBaseViewController.h"

#include "platform/mail/MessageBuilder.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class JTContacter;
class JTMailBodyView;

class JTMessageEditVC : public RXBaseViewController,
                        public ui::TextFieldDelegate,
                        public ui::TableViewDataSource,
                        public ui::TableViewDelegate,
                        public JTAttachmentListDelegate {
public:
    using Row = mailcompose::RecipientRow;
    // Added to the page's content height while a field or the body is edited: the keyboard
    // (216) and its bar (36). It is also the keyboard area: a field focused under it is moved
    // just above it, one above it is not moved.
    static constexpr double kKeyboardAllowance = 252;
    // The page slides off downwards this long when the screen is left.
    static constexpr double kLeaveSeconds = 0.4;

    [[nodiscard]] static std::shared_ptr<JTMessageEditVC> create(MailComposeRequest request);
    ~JTMessageEditVC() override;
    [[nodiscard]] std::string className() const override { return "JTMessageEditVC"; }

    // State ----
    [[nodiscard]] const MailComposeRequest& request() const { return request_; }
    [[nodiscard]] const mailcompose::ComposerRecipients& recipients() const { return recipients_; }
    [[nodiscard]] bool isEditing() const { return isEditing_; }
    // The source's attachments chosen to go along (shared with the picker); null when the mail
    // can carry none.
    [[nodiscard]] const std::shared_ptr<std::vector<mail::Part>>& selectAttachmentArray() const
    {
        return chosen_;
    }
    [[nodiscard]] const std::vector<mail::Attachment>& attachmentArray() const { return packaged_; }
    [[nodiscard]] const std::vector<std::shared_ptr<JTContacter>>& searchArray() const
    {
        return searchArray_;
    }

    // Views ----
    [[nodiscard]] const std::shared_ptr<ui::ScrollView>& pageView() const { return page_; }
    [[nodiscard]] const std::shared_ptr<ui::View>& headerView() const { return header_; }
    [[nodiscard]] const std::shared_ptr<JTBackSpaceTextField>& textField(Row row) const
    {
        return fields_[static_cast<std::size_t>(row)];
    }
    [[nodiscard]] const std::shared_ptr<ui::TextField>& titleTextField() const { return subject_; }
    [[nodiscard]] const std::vector<std::shared_ptr<ui::Button>>& tagButtons(Row row) const
    {
        return tokens_[static_cast<std::size_t>(row)];
    }
    [[nodiscard]] const std::shared_ptr<ui::Button>& attachmentBtn() const
    {
        return attachmentBtn_;
    }
    [[nodiscard]] const std::shared_ptr<JTMailBodyView>& bodyView() const { return body_; }
    [[nodiscard]] const std::shared_ptr<ui::TableView>& searchTableView() const { return search_; }
    [[nodiscard]] const std::shared_ptr<JTGlobalActionSheet>& leaveSheet() const { return sheet_; }

    // Actions ----
    // "取消": the leave sheet ("删除草稿", "保存草稿", "取消").
    void leftBtnPressed() override;
    // "发送": the addresses still being typed become recipients, then it needs a To recipient
    // ("地址信息不全"), then packaging and the send.
    void rightBtnPressed() override;
    // The forward's or draft's chosen parts as attachments, each once, each pass from an empty
    // list: a kept draft's parts and cached files at once, others downloaded; `then` runs once
    // all are there (at once when none is chosen). A failed download leaves "附件打包失败，请
    // 检查网络！" in the loading box and stops; leaving the screen ends a pass too.
    void packagingAttachment(std::function<void()> then);
    void sendMailWithSmtp();
    void saveMailToDraft();
    // Slides the page down and pops the screen (and closes whatever box is still up); once.
    void backToPreviousView();
    // A tap on a recipient token: the contact page of its address.
    void showContactInfo(int tag);
    // A row's ⊕: the contact picker; the chosen colleagues' mail addresses join the row, and
    // those without one are named ("…没有邮箱地址").
    void addContacterAction(Row row);
    static constexpr const char* kNoAddressSuffix = "没有邮箱地址";
    [[nodiscard]] const std::shared_ptr<ui::Button>& addButton(Row row) const
    {
        return addButtons_[static_cast<std::size_t>(row)];
    }
    void addAttachmentAction();
    // The photo sheet (tag 1: album pictures, album movies, camera) and the preview of the
    // chosen picture under the body; nothing is attached. No control opens the sheet.
    void showPhotoSheet();
    void photoSheetAnswered(long entry);
    void showPhotoPreview(std::shared_ptr<ui::Image> picture);
    [[nodiscard]] const std::shared_ptr<ui::ImageView>& photoPreview() const
    {
        return photoPreview_;
    }
    [[nodiscard]] const std::shared_ptr<JTGlobalActionSheet>& photoSheet() const
    {
        return photoSheet_;
    }
    // Rebuilds the header from the recipient rows and places the body below it.
    void createTableHeaderDetailView();

    // Overrides of the screen, the fields, the suggestion list and the picker:
    void viewDidLoad() override;
    void textFieldDidBeginEditing(ui::TextField& field) override;
    void textFieldDidEndEditing(ui::TextField& field) override;
    [[nodiscard]] std::optional<bool> shouldChangeCharacters(
        ui::TextField& field, foundation::TextRange range, const std::string& replacement) override;
    [[nodiscard]] std::optional<bool> textFieldShouldReturn(ui::TextField& field) override;
    [[nodiscard]] long numberOfRowsInSection(ui::TableView&, long section) override;
    [[nodiscard]] std::shared_ptr<ui::TableViewCell> cellForRow(
        ui::TableView&, ui::IndexPath path) override;
    [[nodiscard]] std::optional<double> heightForRow(ui::TableView&, ui::IndexPath) override
    {
        return 40;
    }
    void didSelectRow(ui::TableView&, ui::IndexPath path) override;
    void selectAttachmentArrayChanged() override;

private:
    explicit JTMessageEditVC(MailComposeRequest request);
    void buildPage();
    void loadBody();
    void bodyArrived(const std::string& html);
    // Page layout: the body below the header, the content height with the allowance.
    void layoutPage();
    void beganEditing(const ui::View& edited);
    void endedEditing();
    // The suggestions' scroll: the edited field's top at the page's top.
    void scrollToTop(const ui::View& v);
    // Moves the page just as far as shows `area` (page content coordinates) above the keyboard
    // area; nothing when it shows already.
    void reveal(const ui::Rect& area);
    // How much of the page shows above the keyboard area while something is edited.
    [[nodiscard]] double visiblePageHeight() const;
    [[nodiscard]] ui::Rect frameInPage(const ui::View& v) const;
    [[nodiscard]] std::optional<Row> rowOf(const ui::TextField& field) const;
    void textFieldDidChange(ui::TextField& field);
    void hideSuggestions();
    void showAlert(const std::string& message);
    void leaveSheetAnswered(long index);
    void sendPackaged();
    // The addresses typed in the recipient fields and not closed with Return become recipients;
    // false (with "地址输入有误") when a field holds text that is no address.
    [[nodiscard]] bool commitTypedRecipients();
    [[nodiscard]] std::shared_ptr<ui::View> boxContainer();
    void addPicked(Row row, const JTContacterMap& people);
    [[nodiscard]] std::string contactName(const std::string& mailbox);
    [[nodiscard]] mail::MessageBuilder builder(bool forDraft) const;

    MailComposeRequest request_;
    mailcompose::ComposerPrefill prefill_;
    mailcompose::ComposerRecipients recipients_;
    std::shared_ptr<std::vector<mail::Part>> chosen_;
    std::vector<mail::Attachment> packaged_;
    std::vector<std::string> packagedParts_;  // the part ids of packaged_, in its order
    std::uint64_t packagingPass_ = 0;
    std::vector<std::shared_ptr<JTContacter>> searchArray_;
    std::map<std::string, std::string> contactNames_;  // mailbox -> colleague's name or ""
    std::optional<Row> searchRow_;
    bool isEditing_ = false;
    bool leaving_ = false;

    std::shared_ptr<ui::ScrollView> page_;
    std::shared_ptr<ui::View> header_;
    std::array<std::shared_ptr<JTBackSpaceTextField>, mailcompose::kRecipientRowCount> fields_;
    std::array<std::vector<std::shared_ptr<ui::Button>>, mailcompose::kRecipientRowCount> tokens_;
    std::array<std::shared_ptr<ui::Button>, mailcompose::kRecipientRowCount> addButtons_;
    std::vector<std::shared_ptr<ui::View>> headerParts_;
    std::shared_ptr<ui::TextField> subject_;
    std::shared_ptr<ui::Button> attachmentBtn_;
    std::shared_ptr<JTMailBodyView> body_;
    std::shared_ptr<ui::TableView> search_;
    std::shared_ptr<JTGlobalActionSheet> sheet_;
    std::shared_ptr<JTGlobalActionSheet> photoSheet_;
    std::shared_ptr<ui::ImageView> photoPreview_;
};
