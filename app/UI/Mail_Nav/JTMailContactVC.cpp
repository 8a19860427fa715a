/*
 * Puts one mail address on screen as two labels, display name above mailbox, made once when the
 * view loads from the address given at construction.
 */
#include "app/UI/Mail_Nav/JTMailContactVC.h"

#include "app/UI/Mail_Nav/internal/MailRoutes.h"

JTMailContactVC::JTMailContactVC(mail::Address address)
    : address_(std::move(address))
{
}

void JTMailContactVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    setNavBarWithTitle(kTitle);
    auto makeLabel = [this](double y, const std::string& text) {
        auto label = std::make_shared<ui::Label>(ui::Rect { 20, y, 300, 40 });
        label->setText(text);
        label->setTextColor(ui::Color::rgb(51, 51, 51));
        label->setFont(ui::Font::named("SourceHanSansCN-Normal", 18));
        // Zero lifts the line limit, so long names may wrap.
        label->setNumberOfLines(0);
        view()->addSubview(label);
        return label;
    };
    nameLabel_ = makeLabel(20, address_.displayName);
    mailboxLabel_ = makeLabel(80, address_.mailbox);
}

std::shared_ptr<ui::ViewController> mailroutes::makeMailContact(
    const std::string& address, const std::string& displayName)
{
    // The name goes first here, the reverse of the parameters; both are strings, so a swap would
    // compile.
    return std::make_shared<JTMailContactVC>(mail::Address { displayName, address });
}
