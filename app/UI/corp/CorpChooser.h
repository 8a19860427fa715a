// The account screens' way into corp membership: entering one of the user's corps (at once or
// through the picker), and the join and create pages after the address-book match.
// installCorpScreens() puts it in place at start-up. Main thread only.
#pragma once

#include "app/UI/account/JTCorpChooser.h"

class CorpChooser : public JTCorpChooser {
public:
    // Enters the automatic choice, else shows the picker over the key window's root screen;
    // `failed` gets a refused corp login (and shows nothing itself).
    void processWithCorpArray(const std::vector<std::shared_ptr<JTCorpInfo>>& corps,
        Entered entered, Failed failed) override;
    [[nodiscard]] std::shared_ptr<ui::ViewController> makeJoinCorpScreen(
        const RecommendList& matches) override;
    [[nodiscard]] std::shared_ptr<ui::ViewController> makeCreateCorpScreen() override;
};

// Installs CorpChooser as the account screens' corp chooser, the member list's invitation
// screen, the related corps' contacts page and the contacts tab's related-corps screen.
void installCorpScreens();
