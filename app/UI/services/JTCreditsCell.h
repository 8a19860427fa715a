// One row of the credits board: a phone number and its credits. Layout only.
#pragma once

#include "app/api/models/JTWorkRecords.h"

#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

#include <memory>

class JTCreditsCell : public ui::TableViewCell {
public:
    static constexpr const char* kReuseID = "JTCreditsCell";

    JTCreditsCell();
    [[nodiscard]] std::string className() const override { return "JTCreditsCell"; }

    // Shows `info`, replacing whatever a reused row showed.
    void setCreditInfo(const PXCreditInfoModel& info);

    [[nodiscard]] const std::shared_ptr<ui::Label>& phoneLabel() const { return phoneLabel_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& creditLabel() const { return creditLabel_; }

private:
    std::shared_ptr<ui::Label> phoneLabel_;
    std::shared_ptr<ui::Label> creditLabel_;
};
