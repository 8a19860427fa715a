#include "app/common/JTGlobalActionSheet.h"

#include "platform/foundation/NotificationCenter.h"

JTGlobalActionSheet::~JTGlobalActionSheet()
{
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

void JTGlobalActionSheet::setCanGlobalDismiss(bool canDismiss)
{
    if (!canDismiss || observing_)
        return;
    observing_ = true;
    // The destructor removes the observation, so the handler never outlives this sheet.
    foundation::NotificationCenter::defaultCenter().addObserver(
        this, kGlobalDismissNtf, [this](const foundation::Notification&) { dismissWithNotify(); });
}

void JTGlobalActionSheet::globalDimiss()
{
    foundation::NotificationCenter::defaultCenter().post(kGlobalDismissNtf);
}

void JTGlobalActionSheet::dismissWithNotify()
{
    // Dismissing lets go of the sheet's view; keep it alive through its own handlers.
    auto self = shared_from_this();
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
    observing_ = false;
    dismissWithClickedButtonIndex(cancelButtonIndex());
}
