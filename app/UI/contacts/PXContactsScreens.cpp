/*
 * Keeps the one set of screen factories that the contacts tab draws on, and supplies a plain
 * business-card row when none is installed or the installed factory returns null.
 */
#include "app/UI/contacts/PXContactsScreens.h"

#include "app/UI/contacts/PXContactUIModel.h"
#include "app/UI/contacts/internal/ContactsLook.h"

#include "platform/ui/Screen.h"

#include <utility>

namespace {

// A function-local static is built on first use, so installing works even from another file's
// static initialiser.
PXContactsScreenFactories& installed()
{
    static PXContactsScreenFactories factories;
    return factories;
}

// The row shown until the card feature installs its own: name over duty and company, and a
// call button on the right.
class PlainCardCell : public PXbCardContactCellBase {
public:
    explicit PlainCardCell(const std::string& identifier)
        : PXbCardContactCellBase(ui::TableViewCellStyle::Default, identifier)
    {
        using namespace contactsinternal;
        // With a width of 375 the labels run from 15 to 300 and the button from 315 to 355, so
        // long names stop short of it.
        double w = ui::Screen::size().width;
        name_ = makeLabel({ 15, 18, w - 90, 20 }, 16, rgb(47, 50, 56));
        detail_ = makeLabel({ 15, 44, w - 90, 16 }, 13, rgb(162, 164, 168));
        call_ = std::make_shared<ui::Button>(ui::Rect { w - 60, 20, 40, 40 });
        call_->setImage(skinIcon("icon_phone"));
        call_->addAction(
            [this](ui::Control&) {
                // onCall is looked up at the tap, so it may be set after the row is built; without
                // it or a model the tap does nothing.
                if (onCall && model_)
                    onCall(model_);
            },
            ui::ControlEvent::TouchUpInside);
        contentView().addSubview(name_);
        contentView().addSubview(detail_);
        contentView().addSubview(call_);
    }
    void setupUIWithModel(const std::shared_ptr<PXContactUIModel>& model) override
    {
        // A null model empties both labels, so a reused row keeps nothing of its last person.
        model_ = model;
        name_->setText(model ? model->name : "");
        detail_->setText(model ? model->duty + " " + model->company : "");
    }

private:
    std::shared_ptr<PXContactUIModel> model_;
    std::shared_ptr<ui::Label> name_, detail_;
    std::shared_ptr<ui::Button> call_;
};

}  // namespace

void PXContactsScreens::install(PXContactsScreenFactories factories)
{
    // Replaces the whole set: a factory left empty in the new one is gone even if it was installed
    // before.
    installed() = std::move(factories);
}

const PXContactsScreenFactories& PXContactsScreens::factories()
{
    return installed();
}

std::shared_ptr<PXbCardContactCellBase> PXContactsScreens::makeBCardCell(
    const std::string& reuseIdentifier)
{
    if (installed().bCardCell) {
        if (auto cell = installed().bCardCell(reuseIdentifier))
            return cell;
    }
    return std::make_shared<PlainCardCell>(reuseIdentifier);
}
