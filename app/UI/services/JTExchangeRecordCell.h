// One past exchange: when, which tier and which number. Layout only.
#pragma once

#include "app/api/models/JTWorkRecords.h"

#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

#include <memory>

class JTExchangeRecordCell : public ui::TableViewCell {
public:
    static constexpr const char* kReuseID = "JTExchangeRecordCell";

    JTExchangeRecordCell();
    [[nodiscard]] std::string className() const override { return "JTExchangeRecordCell"; }

    // Shows `record`, replacing whatever a reused row showed.
    void setRecordInfo(const PXExchangeRecordModel& record);

    [[nodiscard]] const std::shared_ptr<ui::Label>& timeLabel() const { return time_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& ruleLabel() const { return rule_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& phoneLabel() const { return phone_; }

private:
    std::shared_ptr<ui::Label> time_;
    std::shared_ptr<ui::Label> rule_;
    std::shared_ptr<ui::Label> phone_;
};
