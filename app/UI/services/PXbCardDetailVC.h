// One business card: its photo on top and ten field rows below. A card just recognised (new)
// is editable at once and "完成" stores it (confirm); a stored card is read-only until "编辑",
// and each "完成" after that saves it (update). The screen works on its own copy of the
// card's values: the caller's model is never written, a missing value shows and is sent as "",
// every key of the mode is always sent, and an edit shows in its row at once. "完成" is off
// while its request runs. A new card without its name or mobile number says so when it opens,
// and a refused save gives the server's reason under the fixed text. Main thread only.
#pragma once

#include "app/api/models/JTWorkRecords.h"
#include "app/common/RXBaseViewController.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class PXContactUIModel;

enum class PXbCardDetailVCType : unsigned { Existing = 0, New = 1 };

class PXbCardDetailVC : public RXBaseViewController,
                        public ui::TableViewDataSource,
                        public ui::TableViewDelegate,
                        public ui::TextFieldDelegate {
public:
    static constexpr int kRowCount = 10;
    static constexpr double kHeaderHeight = 170;
    static constexpr double kRowHeight = 65;
    static constexpr const char* kConfirmFailedText = "设置名片失败";
    static constexpr const char* kUpdateFailedText = "修改名片失败";

    // What a new card lacks of the two fields a card needs (name, mobile number), said when
    // the screen opens; nullopt when it has both. A photo nothing was read from says so.
    [[nodiscard]] static std::optional<std::string> missingFieldsText(
        const std::vector<std::string>& shownValues);
    // The alert after a refused save: the fixed text, and on a second line the server's reason
    // (which names the field it wants) when it gave one.
    [[nodiscard]] static std::string saveFailedText(
        PXbCardDetailVCType type, const std::optional<std::string>& reason);

    PXbCardDetailVC(const std::shared_ptr<PXContactUIModel>& model, PXbCardDetailVCType type);
    ~PXbCardDetailVC() override;
    [[nodiscard]] std::string className() const override { return "PXbCardDetailVC"; }

    [[nodiscard]] PXbCardDetailVCType type() const { return type_; }
    [[nodiscard]] bool isEdit() const { return isEdit_; }
    // True while a confirm or update runs.
    [[nodiscard]] bool isSending() const { return sending_; }
    [[nodiscard]] const std::vector<std::string>& contentArray() const { return contentArray_; }
    [[nodiscard]] const std::vector<std::string>& contentDetailArray() const
    {
        return contentDetailArray_;
    }
    [[nodiscard]] const PXBCardParamModel& paramModel() const { return param_; }
    [[nodiscard]] const std::shared_ptr<ui::ImageView>& topView() const { return topView_; }
    [[nodiscard]] const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    [[nodiscard]] int keyboardHeight() const { return keyboardHeight_; }
    // The table's frame with the keyboard down.
    [[nodiscard]] static ui::Rect tableFrame();

    // Navigation bar: back pops without sending; the right button as described above.
    void leftBtnPressed() override;
    void rightBtnPressed() override;
    // The call and SMS buttons of the number rows, with the row's field text.
    void callBtnClick(const std::string& text);
    void messageBtnClick(const std::string& text);

    // Overrides of ViewController:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    // Overrides of TableViewDataSource and TableViewDelegate:
    long numberOfRowsInSection(ui::TableView&, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath p) override;
    std::optional<double> heightForRow(ui::TableView&, ui::IndexPath p) override;
    std::optional<ui::IndexPath> willSelectRow(ui::TableView&, ui::IndexPath) override
    {
        return std::nullopt;
    }

    // Overrides of TextFieldDelegate: the field's text goes into the row's parameter.
    std::optional<bool> textFieldShouldEndEditing(ui::TextField& field) override;

private:
    void store(long row, const std::string& text);
    void send();
    void keyboardWillShow(const foundation::Notification& n);
    void keyboardWillHide(const foundation::Notification& n);

    PXbCardDetailVCType type_;
    bool isEdit_ = false;
    bool sending_ = false;
    bool toldMissing_ = false;
    std::string imgBigLink_;
    std::vector<std::string> contentArray_;
    std::vector<std::string> contentDetailArray_;
    PXBCardParamModel param_;
    std::shared_ptr<ui::ImageView> topView_;
    std::shared_ptr<ui::TableView> tableView_;
    int keyboardHeight_ = 0;
};
