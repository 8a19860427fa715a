// The conference list ("随心议"): an instant-conference and a booking button over the user's
// conferences, refreshed from the server every time the list comes into view. A running row
// signs in and opens the running screen; any other row opens the booking screen on its detail.
// The instant conference picks people (the user fixed first), creates the conference (the
// service signs in) and opens its running screen. Leaving dismisses the whole navigation
// controller. The page "tel_conference" is viewed while the list shows; each button records
// its event ("icon_tel_now", "icon_tel_reserve"). Main thread only.
#pragma once

#include "app/UI/workapps/JTTeleConferceItem.h"
#include "app/common/RXBaseViewController.h"

#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"

#include <memory>
#include <string>
#include <vector>

class JTTeleConferenceListVC : public RXBaseViewController,
                               public ui::TableViewDataSource,
                               public ui::TableViewDelegate {
public:
    [[nodiscard]] static std::shared_ptr<JTTeleConferenceListVC> create();
    [[nodiscard]] std::string className() const override { return "JTTeleConferenceListVC"; }

    [[nodiscard]] const std::vector<JTTeleConferceItem>& items() const { return items_; }
    [[nodiscard]] const std::shared_ptr<ui::TableView>& tableView() const { return table_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& instantButton() const { return instant_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& bookButton() const { return book_; }
    // Requests in flight (list, sign-in, detail, create); 0 once every answer is in.
    [[nodiscard]] int pendingRequests() const { return pending_; }

    // Actions ----
    void instantConference();
    void scheduledConference();
    void openRow(std::size_t row);
    // Shows `items` as a list answer would.
    void showItems(std::vector<JTTeleConferceItem> items);

    // Overrides of the base screen and the table's roles:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void leftBtnPressed() override;
    [[nodiscard]] long numberOfRowsInSection(ui::TableView&, long section) override;
    [[nodiscard]] std::shared_ptr<ui::TableViewCell> cellForRow(
        ui::TableView&, ui::IndexPath path) override;
    [[nodiscard]] std::optional<double> heightForRow(ui::TableView&, ui::IndexPath) override;
    void didSelectRow(ui::TableView&, ui::IndexPath path) override;

private:
    JTTeleConferenceListVC() = default;

    void buildBand();
    void loadList();
    void createInstant(const std::vector<std::shared_ptr<class PXContactUIModel>>& people);
    void openRunning(bool isCaller, const std::string& creator, const std::string& conferenceID);

    std::vector<JTTeleConferceItem> items_;
    std::shared_ptr<ui::TableView> table_;
    std::shared_ptr<ui::Button> instant_;
    std::shared_ptr<ui::Button> book_;
    int pending_ = 0;
    bool listLoadingShown_ = false;  // the first load's box is up
};
