// The general people picker: one corp's contacts (or a caller's list) in lettered sections
// with an index, the chosen people in the bar above with its search field, an optional
// "我的群聊" row, and a limit. It answers through `callBack` once per button press (the choice
// with the essential people on "确定", nothing on "取消") and never closes itself: the owner
// dismisses it. The grouping and the search live in JTContactSelectorModel. Main thread only.
#pragma once

#include "app/UI/contacts/JTContactSelectorCell.h"
#include "app/UI/contacts/JTContactSelectorModel.h"
#include "app/UI/contacts/JTContactsSelectedBar.h"
#include "app/common/RXBaseViewController.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/TableView.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class JTContactSelectorVC : public RXBaseViewController,
                            public ui::TableViewDataSource,
                            public ui::TableViewDelegate,
                            public JTContactsSelectedBarDelegate,
                            public JTContactSelectorCellDelegate {
public:
    using CallBack = std::function<void(std::optional<JTContacterMap>)>;
    static constexpr double kBarHeight = 55;

    // Over the given maps themselves (absent ones become new empty maps).
    [[nodiscard]] static std::shared_ptr<JTContactSelectorVC> createWithSelectedDic(
        std::shared_ptr<JTContacterMap> selected, std::shared_ptr<JTContacterMap> disEnable,
        std::shared_ptr<JTContacterMap> essential, long selectedLimit, bool isShowGroup,
        CallBack callBack);
    // Each id looked up in the contacts store; ids it does not hold are left out.
    [[nodiscard]] static std::shared_ptr<JTContactSelectorVC> createWithSelectedArray(
        const std::vector<std::string>& selected, const std::vector<std::string>& disEnable,
        const std::vector<std::string>& essential, long selectedLimit, bool isShowGroup,
        CallBack callBack);
    // Over the caller's list instead of the store's corp; the people of `disEnable` show
    // chosen and cannot be picked.
    [[nodiscard]] static std::shared_ptr<JTContactSelectorVC> createWithCustomedArray(
        std::vector<std::shared_ptr<JTContacter>> customed, long selectedLimit, bool isShowGroup,
        CallBack callBack, std::shared_ptr<JTContacterMap> disEnable = nullptr);
    // The picker the shared screens open through JTContactSelector.
    [[nodiscard]] static std::shared_ptr<ui::ViewController> makeForRequest(
        JTContactSelectorRequest request);
    ~JTContactSelectorVC() override;
    [[nodiscard]] std::string className() const override { return "JTContactSelectorVC"; }

    [[nodiscard]] JTContactSelectorModel& model() { return *model_; }
    [[nodiscard]] const std::shared_ptr<ui::TableView>& contactsTableView() const { return table_; }
    [[nodiscard]] const std::shared_ptr<JTContactsSelectedBar>& contactsSelectedBar() const
    {
        return bar_;
    }
    [[nodiscard]] const std::shared_ptr<ui::ImageView>& placeHolderImageView() const
    {
        return placeholder_;
    }
    [[nodiscard]] bool isShowGroup() const { return isShowGroup_; }
    // Set before the screen loads; empty means the current corp.
    void setSelectorCorpID(std::string corpID) { model_->selectorCorpID = std::move(corpID); }

    void leftBtnPressed() override;
    void rightBtnPressed() override;
    // Rebuilds the sections from the listed people and reloads the table when done.
    void contactsTableViewReloadData();

    // Overrides of the delegates and ViewController:
    void selectChanged(const std::shared_ptr<JTContacter>& contacter,
        JTContactSelectorModel::SelectState state) override;
    void textFieldTextDidChange(const std::string& text) override;
    std::optional<bool> deleteItemContacterID(const std::shared_ptr<JTContacter>& person) override;
    long numberOfSections(ui::TableView&) override;
    long numberOfRowsInSection(ui::TableView&, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath path) override;
    std::vector<std::string> sectionIndexTitles(ui::TableView&) override;
    long sectionForSectionIndexTitle(ui::TableView&, const std::string& title, long index) override;
    std::optional<double> heightForRow(ui::TableView&, ui::IndexPath) override;
    std::optional<double> heightForHeaderInSection(ui::TableView&, long section) override;
    std::optional<double> heightForFooterInSection(ui::TableView&, long section) override;
    std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView&, long section) override;
    void didSelectRow(ui::TableView&, ui::IndexPath path) override;
    void scrollViewDidScroll(ui::ScrollView&) override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

protected:
    // For screens that specialise the picker (the task member screen).
    JTContactSelectorVC(
        std::shared_ptr<JTContactSelectorModel> model, bool isShowGroup, CallBack callBack);

private:
    void refreshConfirmButton();
    void sectionsChanged();

    std::shared_ptr<JTContactSelectorModel> model_;
    bool isShowGroup_ = false;
    CallBack callBack_;
    std::shared_ptr<ui::TableView> table_;
    std::shared_ptr<JTContactsSelectedBar> bar_;
    std::shared_ptr<ui::ImageView> placeholder_;
};
