// A related corp in edit mode: the selection mark, its name and the detail line. The mark
// takes no touches; tapping the row selects. Main thread only.
#pragma once

#include "app/api/models/JTModels.h"

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

#include <functional>
#include <memory>
#include <string>

class PXRealteCorpListSelectCell : public ui::TableViewCell {
public:
    static constexpr const char* kReuseID = "PXRealteCorpListSelectCellID";

    PXRealteCorpListSelectCell();
    [[nodiscard]] std::string className() const override { return "PXRealteCorpListSelectCell"; }

    // `selectedStatus` 2 marks the row selected, 1 unselected; other values leave the mark.
    void setupUIWithModel(
        const PXRelateCorpInfoModel& corp, int selectedStatus, bool hasDownloaded);
    void setupUIWithModel(const PXRelateCorpInfoModel& corp);
    // Flips the mark and tells `changed` the new state.
    void updateSelectStatus(const std::function<void(bool selected)>& changed);

    [[nodiscard]] const std::string& corpID() const { return corpID_; }
    [[nodiscard]] bool isMarked() const { return marked_; }
    [[nodiscard]] std::shared_ptr<ui::Button> selectBtn() const { return selectBtn_; }
    [[nodiscard]] std::shared_ptr<ui::Label> contentLabel() const { return contentLabel_; }
    [[nodiscard]] std::shared_ptr<ui::Label> contentDetailLabel() const
    {
        return contentDetailLabel_;
    }

    // Overrides of View:
    void layoutSubviews() override;

private:
    void setMarked(bool marked);

    std::string corpID_;
    bool marked_ = false;
    std::shared_ptr<ui::Button> selectBtn_;
    std::shared_ptr<ui::Label> contentLabel_;
    std::shared_ptr<ui::Label> contentDetailLabel_;
    std::shared_ptr<ui::View> bottomLine_;
};
