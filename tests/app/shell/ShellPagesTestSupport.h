// The shell's pages driven as a user would, on the profile screens' fixture (stand-in platform
// server on loopback, TestClock, throw-away home, nobody signed in on the way in and out), with
// the pages' links to other areas answered by plain titled screens.
#pragma once

#include "app/shell/ShellPageLinks.h"
#include "tests/app/UI/account/ProfileScreensTestSupport.h"

#include "platform/device/Analytics.h"
#include "platform/ui/Drive.h"

#include <memory>
#include <string>

namespace shellpagestest {

class ShellPagesTest : public accountuitest::ProfileScreensTest {
protected:
    void SetUp() override
    {
        ProfileScreensTest::SetUp();
        device::Analytics::resetShared();
        ShellPageLinks::reset();
    }
    void TearDown() override
    {
        ShellPageLinks::reset();
        ProfileScreensTest::TearDown();
    }

    // A plain screen titled `title`, as another area's page stands in here.
    static std::shared_ptr<ui::ViewController> titled(const std::string& title)
    {
        auto screen = std::make_shared<ui::ViewController>();
        screen->setTitle(title);
        return screen;
    }

    [[nodiscard]] static std::vector<std::string> eventNames()
    {
        std::vector<std::string> out;
        for (const auto& e : device::Analytics::shared()->events())
            out.push_back(e.name);
        return out;
    }
};

}  // namespace shellpagestest
