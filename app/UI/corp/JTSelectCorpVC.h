// Entering a corp: the rule that enters one at once (the only corp, else the first marked as
// last used) and the modal picker "请选择一个团队进入" over the user's corps. A picker made
// without a list loads the list itself: a failure offers "重试", an empty answer presents the
// login screen. A tap enters the corp and the picker goes away at once; a refused corp login
// shows its alert and never runs the caller's callback. Main thread only.
#pragma once

#include "app/api/JTError.h"
#include "app/api/models/JTModels.h"
#include "app/common/RXBaseViewController.h"

#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class JTSelectCorpVC : public RXBaseViewController,
                       public ui::TableViewDataSource,
                       public ui::TableViewDelegate {
public:
    using Callback = std::function<void()>;
    using Failed = std::function<void(const JTError& error)>;
    using CorpList = std::vector<std::shared_ptr<JTCorpInfo>>;

    static constexpr const char* kTitle = "请选择一个团队进入";
    static constexpr const char* kLoadingText = "正在加载";
    static constexpr const char* kRetryTitle = "重试";

    // The corp entered without asking: the only one, else the first marked as last used;
    // nullptr when the user must choose (none marked, or an empty list).
    [[nodiscard]] static std::shared_ptr<JTCorpInfo> automaticChoice(const CorpList& corps);
    // Enters the automatic choice, or shows a picker over the key window's root screen.
    static void processWithCorpArray(const CorpList& corps, Callback callback);
    // Enters `corp`; `callback` runs once the server accepted it. A refusal goes to `failed`
    // when given, else to an alert with the error's text.
    static void loginCorpWithCorpID(
        const std::shared_ptr<JTCorpInfo>& corp, Callback callback, Failed failed = nullptr);

    // nullopt: the picker loads the list itself.
    JTSelectCorpVC(std::optional<CorpList> corps, Callback callback);
    [[nodiscard]] std::string className() const override { return "JTSelectCorpVC"; }

    // Presents the picker over `presenter` without animation.
    void show(const std::shared_ptr<ui::ViewController>& presenter);

    // Table height for `count` corps (design points): 55 a row, at most three rows showing.
    [[nodiscard]] static double tableDesignHeight(std::size_t count);

    [[nodiscard]] const std::optional<CorpList>& corps() const { return corpArray_; }
    [[nodiscard]] std::shared_ptr<ui::View> dialogView() const { return dialogView_; }
    [[nodiscard]] std::shared_ptr<ui::TableView> tableView() const { return tableView_; }

    // Overrides of ViewController:
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

    // Overrides of TableViewDataSource:
    [[nodiscard]] long numberOfRowsInSection(ui::TableView&, long section) override;
    [[nodiscard]] std::shared_ptr<ui::TableViewCell> cellForRow(
        ui::TableView&, ui::IndexPath path) override;
    // Overrides of TableViewDelegate:
    [[nodiscard]] std::optional<double> heightForRow(ui::TableView&, ui::IndexPath) override;
    void didSelectRow(ui::TableView&, ui::IndexPath path) override;

private:
    void loadCorps();
    void initView();

    std::optional<CorpList> corpArray_;
    Callback callback_;
    std::shared_ptr<ui::View> dialogView_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::View> divView_;
    std::shared_ptr<ui::TableView> tableView_;
};
