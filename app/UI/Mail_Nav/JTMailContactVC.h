// The page of one mail address: its display name and its mailbox, opened from an address
// token. No actions. Main thread only.
#pragma once

#include "app/common/RXBaseViewController.h"

#include "platform/mail/Address.h"
#include "platform/ui/Label.h"

#include <memory>

class JTMailContactVC : public RXBaseViewController {
public:
    static constexpr const char* kTitle = "联系人";

    explicit JTMailContactVC(mail::Address address);
    [[nodiscard]] std::string className() const override { return "JTMailContactVC"; }

    [[nodiscard]] const mail::Address& mailAddress() const { return address_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& nameLabel() const { return nameLabel_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& mailboxLabel() const { return mailboxLabel_; }

    // Overrides of ViewController:
    void viewDidLoad() override;

private:
    mail::Address address_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::Label> mailboxLabel_;
};
