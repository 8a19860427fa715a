// Start-up of the shell: options, app home, then headless screenshots or the SDL window.
#include "app/shell/ShellMain.h"

#include "app/shell/PlatformServices.h"

#include "app/common/Alert.h"
#include "app/shell/DemoViewController.h"
#include "platform/foundation/AppHome.h"
#include "platform/host/HeadlessHost.h"
#include "platform/host/SdlHost.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

#include <cstdio>
#include <string>

namespace {

std::shared_ptr<DemoViewController> installDemo(ui::Window& window)
{
    auto demo = std::make_shared<DemoViewController>();
    auto nav = ui::NavigationController::create(demo);
    auto bar = nav->navigationBar();
    bar->barTintColor = ui::Color::tint();
    bar->titleColor = ui::Color::white();
    bar->titleFont = ui::Font::named("SourceHanSansCN-Normal", 18);
    demo->navigationItem().rightBarButtonItem
        = std::make_shared<ui::BarButtonItem>("设置", nullptr);
    demo->navigationItem().rightBarButtonItem->titleColor = ui::Color::white();
    window.setRootViewController(nav);
    return demo;
}

}  // namespace

std::vector<std::filesystem::path> writeDemoScreenshots(
    const std::filesystem::path& dir, const std::vector<ui::Size>& sizes)
{
    std::vector<std::filesystem::path> written;
    for (ui::Size size : sizes) {
        host::HeadlessHost host(size);
        auto demo = installDemo(host.window());
        auto field = demo->field();
        field->becomeFirstResponder();
        host.window().typeText("13800138000");
        Alert::showPopInfoWithTimeout(demo->view(), "已保存到通讯录");
        // The toast takes the keyboard down; bring it back for the picture.
        field->becomeFirstResponder();
        host.drain();
        char name[64];
        std::snprintf(name, sizeof name, "demo-%dx%d.png", static_cast<int>(size.width),
            static_cast<int>(size.height));
        auto path = dir / name;
        if (host.screenshot(path))
            written.push_back(path);
        Alert::dismissLoadingView();
    }
    return written;
}

int shellMain(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    auto options = ShellOptions::parse(args, &error);
    if (!options) {
        std::fprintf(stderr, "orbalt: %s\n", error.c_str());
        std::fprintf(
            stderr, "usage: orbalt [--home DIR] [--screen WxH] [--headless] [--screenshot DIR]\n");
        return 2;
    }
    if (!options->home.empty()) {
        foundation::AppHome::setHome(options->home);
        if (auto st = foundation::AppHome::ensureFolders(); !st.ok())
            std::fprintf(stderr, "orbalt: cannot prepare the home folder %s\n",
                options->home.string().c_str());
    }
    choosePlatformServerSet();
    installTokenExpiryToast();
    if (options->headless) {
        std::filesystem::path dir
            = options->screenshotDir.empty() ? "screenshots" : options->screenshotDir;
        std::vector<ui::Size> sizes = { { 375, 667 }, { 414, 736 }, { 320, 568 } };
        if (options->screen)
            sizes = { *options->screen };
        auto files = writeDemoScreenshots(dir, sizes);
        for (auto& f : files)
            std::printf("%s\n", f.string().c_str());
        return files.size() == sizes.size() ? 0 : 1;
    }
    if (!host::SdlHost::displayAvailable()) {
        std::printf("orbalt: no display here; run with --headless --screenshot DIR instead\n");
        return 0;
    }
    ui::Screen::setSize(options->screen.value_or(ui::Size { 375, 667 }));
    auto window = std::make_shared<ui::Window>();
    window->makeKeyAndVisible();
    installDemo(*window);
    host::SdlHost sdl(window);
    return sdl.run() ? 0 : 1;
}
