// The screens of other features that the contacts tab opens: the person's card and QR page, the
// business-card page, the card camera, the related-corps manager and the business-card row.
// Their owners install factories at start-up; tests install fakes. Without a factory the
// contacts tab opens nothing (and draws a plain card row). Main thread only.
#pragma once

#include "app/api/models/JTModels.h"

#include "platform/ui/TableViewCell.h"

#include <functional>
#include <memory>
#include <vector>

namespace ui {
class ViewController;
}

class PXContactUIModel;

// A business-card row: shows the card's person and reports its call button.
class PXbCardContactCellBase : public ui::TableViewCell {
public:
    using ui::TableViewCell::TableViewCell;
    [[nodiscard]] std::string className() const override { return "PXbCardContactCell"; }
    virtual void setupUIWithModel(const std::shared_ptr<PXContactUIModel>& model) = 0;
    // Runs with the row's model when its call button is tapped.
    std::function<void(const std::shared_ptr<PXContactUIModel>&)> onCall;
};

struct PXContactsScreenFactories {
    // The card and QR page of a person (isFromContacts true).
    std::function<std::shared_ptr<ui::ViewController>(std::shared_ptr<JTUserInfo>)> personShare;
    // type 0: a stored card, 1: a card just recognised from a photo.
    std::function<std::shared_ptr<ui::ViewController>(std::shared_ptr<PXContactUIModel>, int type)>
        bCardDetail;
    // Starts the card camera: `show` presents its controller, `done` gets the recognised card
    // (nullptr when none) after the camera should be dismissed.
    std::function<void(std::function<void(std::shared_ptr<ui::ViewController>)> show,
        std::function<void(std::shared_ptr<PXContactUIModel>)> done)>
        photoManage;
    std::function<std::shared_ptr<ui::ViewController>(
        std::vector<PXRelateCorpInfoModel> downloaded, std::vector<PXRelateCorpInfoModel> others)>
        relateCorpList;
    std::function<std::shared_ptr<PXbCardContactCellBase>(const std::string& reuseIdentifier)>
        bCardCell;
};

class PXContactsScreens {
public:
    PXContactsScreens() = delete;
    static void install(PXContactsScreenFactories factories);
    [[nodiscard]] static const PXContactsScreenFactories& factories();
    // The installed card row, or a plain one of name, duty and company.
    [[nodiscard]] static std::shared_ptr<PXbCardContactCellBase> makeBCardCell(
        const std::string& reuseIdentifier);
};
