// The records behind one statistics count: a row per recommendation with the recommended
// person's name, his phone from the contacts store and the time (of the confirmation when
// there is one, else of the recommendation). Works only on the list it is given; the opener
// sets the title and pushes it. Main thread only.
#pragma once

#include "app/api/models/JTWorkRecords.h"
#include "app/common/RXBaseViewController.h"

#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

#include <memory>
#include <string>
#include <vector>

// One record's row: name, phone and time, and the line under every row but the last.
class PXCountCell : public ui::TableViewCell {
public:
    static constexpr const char* kReuseID = "CountCell";
    static constexpr double kHeight = 64;

    PXCountCell();
    [[nodiscard]] std::string className() const override { return "PXCountCell"; }

    // Fills every label afresh, so a reused row never shows another record's values.
    void fill(const PXRecommendUserModel& record, const std::string& phone, bool isLast);

    [[nodiscard]] const std::shared_ptr<ui::Label>& nameLabel() const { return name_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& phoneLabel() const { return phone_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& timeLabel() const { return time_; }
    [[nodiscard]] const std::shared_ptr<ui::View>& line() const { return line_; }

private:
    std::shared_ptr<ui::Label> name_;
    std::shared_ptr<ui::Label> phone_;
    std::shared_ptr<ui::Label> time_;
    std::shared_ptr<ui::View> line_;
};

class PXCountVC : public RXBaseViewController,
                  public ui::TableViewDataSource,
                  public ui::TableViewDelegate {
public:
    // The phones are looked up in the signed-in user's contacts store now, once per record.
    explicit PXCountVC(std::vector<PXRecommendUserModel> records);
    [[nodiscard]] std::string className() const override { return "PXCountVC"; }

    // "yyyy-MM-dd HH:mm:ss" of a record's time text in the current time zone.
    [[nodiscard]] static std::string getFormatedTime(const std::string& millisText);

    [[nodiscard]] const std::vector<PXRecommendUserModel>& records() const { return records_; }
    [[nodiscard]] const std::shared_ptr<ui::TableView>& tableView() const { return table_; }

    // Overrides of ViewController:
    void viewDidLoad() override;
    // Overrides of TableViewDataSource and TableViewDelegate:
    [[nodiscard]] long numberOfRowsInSection(ui::TableView&, long) override
    {
        return static_cast<long>(records_.size());
    }
    [[nodiscard]] std::shared_ptr<ui::TableViewCell> cellForRow(
        ui::TableView& table, ui::IndexPath path) override;
    [[nodiscard]] std::optional<double> heightForRow(ui::TableView&, ui::IndexPath) override
    {
        return PXCountCell::kHeight;
    }

private:
    std::vector<PXRecommendUserModel> records_;
    std::vector<std::string> phones_;
    std::shared_ptr<ui::TableView> table_;
};
