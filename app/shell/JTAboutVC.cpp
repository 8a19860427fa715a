/*
 * Builds the about page and runs its version check. viewDidLoad lays out the views through
 * initView, and a tap on the feedback row reaches feedBack, which pushes the feedback screen.
 * checkpress calls the platform, showUpdateAnswer turns the answer into an offer and keeps its
 * address in fileUrlStr_, and clickedButtonAtIndex opens that address once the user confirms. The
 * address must therefore be stored before the alert is shown. The row's tap and the update
 * callbacks hold the page weakly, so a late answer does nothing to a page that is gone.
 */
#include "app/shell/JTAboutVC.h"

#include "app/Categories/ui/LayoutScale.h"
#include "app/api/JTPlatformAPI.h"
#include "app/api/JTPlatformEndpoints.h"
#include "app/common/Alert.h"
#include "app/common/JTWebViewController.h"
#include "app/shell/FeedBackViewController.h"
#include "app/shell/JTUpdateCheck.h"
#include "app/shell/internal/ShellPageStyle.h"

#include "platform/device/Analytics.h"
#include "platform/foundation/AppInfo.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr const char* kFontName = "SourceHanSansCN-Normal";

std::shared_ptr<ui::Label> makeLabel(
    const ui::Rect& frame, const std::string& text, double fontSize, const ui::Color& color)
{
    ui::Font font = ui::Font::named(kFontName, layout::scaled(static_cast<float>(fontSize)));
    // The company text has two lines; each gets a whole line of the font.
    int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
    auto label = std::make_shared<ui::Label>(shellpages::wholeLines(frame, font, lines));
    label->setText(text);
    label->setFont(font);
    label->setTextColor(color);
    label->setTextAlignment(ui::TextAlignment::Center);
    return label;
}

}  // namespace

// The version is copied once here. Setting appVersion later changes what checkpress compares with,
// but not the version label, which reads AppInfo itself.
JTAboutVC::JTAboutVC()
    : appVersion(foundation::AppInfo::shortVersion())
{
}
JTAboutVC::~JTAboutVC() = default;

void JTAboutVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    initView();
}

void JTAboutVC::viewWillAppear(bool animated)
{
    RXBaseViewController::viewWillAppear(animated);
    device::Analytics::shared()->beginPage("obt_about");
}

void JTAboutVC::viewWillDisappear(bool animated)
{
    RXBaseViewController::viewWillDisappear(animated);
    device::Analytics::shared()->endPage("obt_about");
}

void JTAboutVC::initView()
{
    using layout::scaled;
    view()->setBackgroundColor(ui::Color::white(245.0 / 255));
    initNavigationBar("关于Orbalt", std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    double w = ui::Screen::size().width;
    const ui::Color dark = ui::Color::white(51.0 / 255);
    const ui::Color grey = ui::Color::white(153.0 / 255);

    iconImageView_ = std::make_shared<ui::ImageView>(
        ui::Rect { scaled(157), scaled(65), scaled(60), scaled(60) });
    iconImageView_->setImage(ui::Image::named("AppLogo"));
    view()->addSubview(iconImageView_);

    appNameLabel_ = makeLabel(
        { 0, iconImageView_->frame().maxY() + scaled(10), w, scaled(13) }, "Orbalt", 13, dark);
    view()->addSubview(appNameLabel_);
    appVerLabel_ = makeLabel({ 0, appNameLabel_->frame().maxY() + scaled(5), w, scaled(10) },
        "ORBALT-CLIENT_SCV" + foundation::AppInfo::shortVersion(), 10, grey);
    view()->addSubview(appVerLabel_);

    // The page owns the row and the row's recognizer owns this closure, so a strong pointer here
    // would form a cycle and the page would never be freed.
    std::weak_ptr<JTAboutVC> weak = std::static_pointer_cast<JTAboutVC>(shared_from_this());
    feedbackRow_ = createItemView(
        { 0, appVerLabel_->frame().maxY() + scaled(40), w, scaled(45) }, "帮助与反馈",
        [weak] {
            if (auto page = weak.lock())
                page->feedBack();
        },
        false);
    view()->addSubview(feedbackRow_);

    companyLabel_ = makeLabel({ 0, scaled(549), w, scaled(22) },
        "奥博特信息技术有限公司 提供\n奥博特企业通信研究中心", 10, grey);
    companyLabel_->setNumberOfLines(0);
    view()->addSubview(companyLabel_);
    copyRightLabel_ = makeLabel({ 0, companyLabel_->frame().maxY() + scaled(1), w, scaled(13) },
        "Copyright © 2014-2017 Orbalt. All Rights Reserved.", 10, grey);
    view()->addSubview(copyRightLabel_);
}

std::shared_ptr<ui::View> JTAboutVC::createItemView(const ui::Rect& frame, const std::string& title,
    std::function<void()> action, bool isNeedDivLine)
{
    using layout::scaled;
    auto row = std::make_shared<ui::View>(frame);
    row->setBackgroundColor(ui::Color::white());
    // Tall enough for the glyphs of a 16-point line, centred on the row.
    const double lineHeight = std::ceil(ui::Font::named(kFontName, scaled(16)).lineHeight());
    // The side margins are 20 plain points each, hence width - 40, while the row's height is
    // scaled by the caller. In a row 45 high, a line of 24 starts at (45 - 24) / 2 = 10.5.
    auto label = std::make_shared<ui::Label>(
        ui::Rect { 20, (frame.size.height - lineHeight) / 2, frame.size.width - 40, lineHeight });
    label->setText(title);
    label->setTextColor(ui::Color::white(51.0 / 255));
    label->setFont(ui::Font::named(kFontName, scaled(16)));
    row->addSubview(label);
    row->setUserInteractionEnabled(true);
    row->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(
        [action = std::move(action)](ui::GestureRecognizer&) {
            if (action)
                action();
        }));
    if (isNeedDivLine) {
        auto line = std::make_shared<ui::View>(
            ui::Rect { 0, frame.size.height - scaled(0.5f), frame.size.width, scaled(0.5f) });
        line->setBackgroundColor(ui::Color::white(220.0 / 255));
        row->addSubview(line);
    }
    return row;
}

void JTAboutVC::feedBack()
{
    // Set on this page's own item before the push, because the back button of a pushed screen is
    // taken from the screen below it.
    navigationItem().backBarButtonItem = std::make_shared<ui::BarButtonItem>(" ", nullptr);
    auto feedback = std::make_shared<FeedBackViewController>();
    feedback->hidesBottomBarWhenPushed = true;
    if (auto nav = navigationController())
        nav->pushViewController(feedback, true);
}

void JTAboutVC::openWebPage(const std::string& url)
{
    if (auto nav = navigationController())
        nav->pushViewController(
            std::make_shared<JTWebViewController>(ui::WebRequest { url }, std::nullopt, true),
            true);
}

void JTAboutVC::helppress()
{
    device::Analytics::shared()->event("icon_help");
    // With no address set the dereference is skipped and the web page is opened with an empty
    // address.
    auto set = JTPlatformAPI::getPlatformUrl();
    openWebPage(set ? set->platformFAQUrl : "");
}

void JTAboutVC::termpress()
{
    auto set = JTPlatformAPI::getPlatformUrl();
    openWebPage(set ? set->platformPrivacyUrl : "");
}

void JTAboutVC::checkpress(std::function<void()> handled)
{
    device::Analytics::shared()->event("icon_update");
    std::weak_ptr<JTAboutVC> weak = std::static_pointer_cast<JTAboutVC>(shared_from_this());
    // Both outcomes call `handled` outside the weak check, so the caller hears back even when the
    // page was closed while the request ran.
    JTPlatformEndpoints::call(
        "checkUpdate", {},
        [weak, handled](const JTEndpointAnswer& answer) {
            if (auto page = weak.lock())
                page->showUpdateAnswer(answer.object);
            if (handled)
                handled();
        },
        [weak, handled](const JTError&) {
            if (auto page = weak.lock())
                Alert::showPopInfoWithTimeout(page->view(), "检查更新失败，请检查网络失败");
            if (handled)
                handled();
        });
}

// Has three outcomes: an answer that is no dictionary shows the "latest version" message, a
// dictionary without a newer version is only logged, and an offer brings up the alert.
void JTAboutVC::showUpdateAnswer(const foundation::Value& answer)
{
    if (!answer.isDictionary()) {
        Alert::showPopInfoWithTimeout(view(), "当前为最新版本");
        return;
    }
    auto offer = updateOfferFrom(answer, appVersion);
    if (!offer) {
        foundation::logInfo("shell",
            "no newer version than " + appVersion + " (" + answer["version"].description() + ")");
        return;
    }
    // The alert reports only a button index to its delegate, so the address has to wait in the
    // member until clickedButtonAtIndex reads it.
    fileUrlStr_ = offer->fileUrl;
    auto alert = std::make_shared<ui::AlertView>("", offer->message,
        std::static_pointer_cast<JTAboutVC>(shared_from_this()), "取消",
        std::vector<std::string> { "确定" });
    alert->show();
}

void JTAboutVC::clickedButtonAtIndex(ui::AlertView&, long index)
{
    // Index 1 is "确定", the first of the other buttons; the cancel button and any other index leave
    // without opening anything.
    if (index != 1)
        return;
    // The address comes from the server: only a plain web address leaves the app, and it goes
    // to the system's opener as one value, never through a command line.
    if (!isOpenableDownloadUrl(fileUrlStr_)) {
        foundation::logWarning("shell", "update address refused: not an http(s) URL");
        return;
    }
    ui::Application::shared().openURL(fileUrlStr_);
}
