// The booking screen ("预定会议"): start, repeat and name rows over the participants' tiles and
// a launch button. A new booking is created; a booked conference of the user is changed or
// cancelled; a booked one of someone else is shown read-only; a finished one starts an instant
// conference with the same members. What a launch sends is decided by bookingLaunch
// (JTScheduledConferenceParameters.h). Main thread only.
#pragma once

#include "app/UI/workapps/JTSchedulePickerView.h"
#include "app/UI/workapps/JTTeleConferenceInfo.h"
#include "app/UI/workapps/JTTeleParticipantView.h"
#include "app/common/RXBaseViewController.h"

#include "platform/foundation/Value.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class PXContactUIModel;

class JTScheduledConferenceVC : public RXBaseViewController,
                                public ParticipantDelegate,
                                public ui::TextFieldDelegate {
public:
    enum class Mode { NewBooking, BookedByMe, BookedByOther, Finished };
    static constexpr long kValueLabelTagBase = 19999;
    static constexpr long kTileTagBase = 9999;
    static constexpr long kNameAlertTag = 1001;
    static constexpr long kCancelAlertTag = 1002;

    // No record: a new booking (also when the detail did not load).
    [[nodiscard]] static std::shared_ptr<JTScheduledConferenceVC> create(
        std::optional<JTTeleConferenceInfo> info);
    [[nodiscard]] std::string className() const override { return "JTScheduledConferenceVC"; }

    [[nodiscard]] Mode mode() const;
    [[nodiscard]] bool isEditable() const;
    [[nodiscard]] const std::vector<std::shared_ptr<PXContactUIModel>>& participants() const
    {
        return participants_;
    }
    [[nodiscard]] int conferenceType() const { return type_; }
    [[nodiscard]] const std::vector<std::int64_t>& pointArray() const { return point_; }
    [[nodiscard]] const std::optional<foundation::Date>& startDate() const { return start_; }
    [[nodiscard]] const std::optional<std::string>& conferenceName() const { return name_; }
    [[nodiscard]] std::string rowValue(int row) const;
    [[nodiscard]] const std::shared_ptr<ui::Button>& settingsRow(int row) const
    {
        return rows_[static_cast<std::size_t>(row)];
    }
    [[nodiscard]] const std::shared_ptr<ui::View>& cover() const { return cover_; }
    [[nodiscard]] const std::vector<std::shared_ptr<JTTeleParticipantView>>& tiles() const
    {
        return tiles_;
    }
    [[nodiscard]] const std::shared_ptr<ui::Button>& addButton() const { return addButton_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& launchButton() const { return launch_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& countLabel() const { return count_; }
    [[nodiscard]] int pendingRequests() const { return pending_; }

    // Actions, as the rows, buttons and pickers call them ----
    void tapRow(int row);
    void startPicked(const JTSchedulePickerView::Pick& pick);
    void repeatChosen(int type, int choice, const std::vector<std::int64_t>& weekdays);
    void nameConfirmed(const std::string& name);
    void addParticipants();
    void participantsPicked(const std::vector<std::shared_ptr<PXContactUIModel>>& added);
    void createConference();
    void cancelBooking();

    // Overrides of the base screen and the delegates:
    void viewDidLoad() override;
    void leftBtnPressed() override;
    void rightBtnPressed() override;
    void deleteParticipant(long tag) override;
    [[nodiscard]] std::optional<bool> shouldChangeCharacters(
        ui::TextField&, foundation::TextRange range, const std::string& replacement) override;

private:
    JTScheduledConferenceVC() = default;

    void buildRows();
    void layoutArea();
    void setRowValue(int row, const std::string& text);
    void popToList();

    std::optional<JTTeleConferenceInfo> info_;
    std::string conferenceID_;
    std::int64_t status_ = 0;
    std::optional<std::string> name_;
    int type_ = 1;
    std::vector<std::int64_t> point_;
    std::int64_t length_ = 0;
    std::optional<foundation::Date> start_;
    std::vector<std::shared_ptr<PXContactUIModel>> participants_;
    bool isPresentor_ = true;
    int pending_ = 0;

    std::shared_ptr<ui::ScrollView> scroll_;
    std::array<std::shared_ptr<ui::Button>, 3> rows_;
    std::array<std::shared_ptr<ui::Label>, 3> values_;
    std::shared_ptr<ui::View> cover_;
    std::shared_ptr<ui::View> area_;
    std::shared_ptr<ui::Label> count_;
    std::vector<std::shared_ptr<JTTeleParticipantView>> tiles_;
    std::shared_ptr<ui::Button> addButton_;
    std::shared_ptr<ui::Button> launch_;
};
