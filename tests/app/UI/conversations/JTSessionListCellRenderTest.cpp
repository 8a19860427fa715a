// Rows of every kind drawn at the three screen sizes, saved under test-artifacts/conversation_rows
// for looking at, and checked at the pixels that tell the kinds apart.
#include "app/UI/conversations/JTSessionListCell.h"

#include "tests/app/UI/conversations/JTSessionListCellTestSupport.h"

#include "app/Categories/ui/NSUtilAvatar.h"
#include "app/common/JTBadgeValueLabel.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Renderer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using rowtest::RowTest;

constexpr double kRowHeight = 70;

class RowRenderTest : public RowTest, public testing::WithParamInterface<ui::Size> {
protected:
    // Answers every picture request with the person's drawn avatar (the stock picture for a
    // placeholder), as the avatar cache would.
    void answerWithDrawnAvatars()
    {
        while (!pending.empty()) {
            auto waiting = std::move(pending);
            pending.clear();
            for (auto& p : waiting) {
                auto picture = p.contact ? NSUtil::makeDefaultAvatarImage(p.contact->name, false)
                                         : ui::Image::named("public_avatar_s");
                p.complete(picture, nullptr, true);
            }
            settle();
        }
    }
};

TEST_P(RowRenderTest, EveryKindOfRow)
{
    ui::Size screen = GetParam();
    ui::Screen::setSize(screen);
    double w = screen.width;
    std::int64_t now = std::int64_t(clock_->now());

    auto pinned = single("10005_1001", "赵六");
    pinned->isTop = true;
    pinned->sessionDetailText = "明天上午十点开会[微笑]";
    pinned->timeStampShow = now - 600;
    pinned->unReadCount = 5;

    auto normal = single("10006_1001", "孙七");
    normal->sessionDetailText = "好的，收到了，我这边马上处理一下这份合同的修改意见然后发给你";
    normal->timeStampShow = now - 86400 * 3;

    auto mail = ofType(JTSessionType::Mail, kMailSessionID);
    mail->sessionName = "邮件";
    mail->sessionDetailText = "赶紧配置您的邮箱吧！";
    mail->unReadCount = 3;

    auto system = ofType(JTSessionType::System, "orbalt.test");
    system->sessionName = "系统消息";
    system->sessionDetailText = "[新成员]";
    system->unReadCount = 120;
    system->timeStampShow = now - 86400;

    auto gateway = single(kMessageGatewaySessionID, "");
    gateway->sessionDetailText = "您的验证码是 123456";
    gateway->timeStampShow = now - 86400 * 40;

    auto mentioned = group(
        "dev@conference.orbalt.test", { "10005_1001", "10006_1001", "10007_1001" }, "研发群");
    mentioned->sessionDetailText
        = "周八: @我 这个需求今天能上线吗？测试那边已经在等了，麻烦尽快回复";
    mentioned->timeStampShow = now - 60;
    mentioned->unReadCount = 12;
    ASSERT_TRUE(foundation::UserDefaults::standard()->setObject(
        foundation::Value("Yes"), mentioned->sessionID));

    auto strangers = single("20001_1001", "");
    strangers->sessionDetailText = "[语音]";
    strangers->timeStampShow = now - 3600;
    strangers->unReadCount = 1000000000;

    std::vector<std::shared_ptr<JTSessionInfo>> sessions { pinned, mentioned, normal, mail, system,
        gateway, strangers };
    auto list = std::make_shared<ui::View>(ui::Rect { 0, 0, w, kRowHeight * sessions.size() });
    list->setBackgroundColor(ui::Color::white());
    std::vector<std::shared_ptr<JTSessionListCell>> rows;
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        auto cell = row(sessions[i]);
        cell->setFrame({ 0, kRowHeight * i, w, kRowHeight });
        list->addSubview(cell);
        rows.push_back(cell);
    }
    settle();
    answerWithDrawnAvatars();
    list->layoutIfNeeded();

    std::string name = "rows_" + std::to_string(int(w)) + "x" + std::to_string(int(screen.height));
    std::filesystem::path dir
        = std::filesystem::path(ORBALT_BINARY_DIR) / "test-artifacts" / "conversation_rows";
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(ui::Renderer::renderPNG(*list, dir / (name + ".png")));
    auto image = ui::Renderer::renderImage(*list, 2.0);
    ASSERT_TRUE(image);

    auto at = [&](std::size_t rowIndex, double x, double y) {
        return image->pixelColor(int(x * 2), int((rowIndex * kRowHeight + y) * 2));
    };
    auto near = [](const ui::Color& a, const ui::Color& b) {
        return std::abs(a.red - b.red) < 0.03 && std::abs(a.green - b.green) < 0.03
            && std::abs(a.blue - b.blue) < 0.03;
    };
    // The pinned row's background, and white under the others (right of the name, above the
    // time).
    EXPECT_TRUE(near(at(0, w - 120, 8), ui::Color::rgb(245, 245, 245)));
    EXPECT_TRUE(near(at(2, w - 120, 8), ui::Color::white()));
    // Badges in the badge red at the avatar's corner; the mail's dot in red at its centre.
    EXPECT_TRUE(near(at(0, 48, 14.5), ui::Color::rgb(255, 61, 31)));
    EXPECT_TRUE(near(at(3, 54, 18), ui::Color::red_()));
    EXPECT_FALSE(rows[3]->badgeValueLabel());
    // The mention mark's red at the summary's start.
    bool redMark = false;
    for (double x = 66; x < 100 && !redMark; x += 0.5)
        for (double y = 45; y < 57 && !redMark; y += 0.5)
            redMark = near(at(1, x, y), ui::Color::red_());
    EXPECT_TRUE(redMark);
    // The separator under a white row, inset 15 on both sides.
    EXPECT_TRUE(near(at(2, 20, 69.75), ui::Color::rgb(220, 220, 220)));
    EXPECT_TRUE(near(at(2, 5, 69.75), ui::Color::white()));
    // The gateway row took its contact's name; the stranger's row reads "未知".
    EXPECT_EQ(rows[5]->nameLabel()->text(), "短信网关");
    EXPECT_EQ(rows[6]->nameLabel()->text(), "未知");
    EXPECT_EQ(rows[6]->badgeValueLabel()->text(), "99+");
    // The group shows a composite, the others a picture each.
    for (const auto& r : rows) {
        ASSERT_TRUE(r->avatarImageView()->image());
        EXPECT_FALSE(r->avatarImageView()->image()->isPlaceholder()) << r->sessionInfo()->sessionID;
    }
    EXPECT_EQ(rows[1]->avatarImageView()->image()->pixelWidth(), 80);
}

INSTANTIATE_TEST_SUITE_P(, RowRenderTest,
    testing::Values(ui::Size { 375, 667 }, ui::Size { 414, 736 }, ui::Size { 320, 568 }),
    [](const auto& info) {
        return std::to_string(int(info.param.width)) + "x" + std::to_string(int(info.param.height));
    });

}  // namespace
