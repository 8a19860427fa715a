// The corp's transition page: a full-screen picture with the corp's round logo and slogan, shown
// while the main screens are prepared after launch or login. Started with removeOutDelayed(), it
// counts down 2 seconds on foundation::Clock behind a skip button, then removes itself and runs
// its completion once. Main thread only. Sizes follow the 320-point-wide design (u = width/320).
#pragma once

#include "platform/foundation/Clock.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ui {
class Button;
class Image;
class ImageView;
class Label;
}  // namespace ui

class JTTransitionalPageView : public ui::View {
public:
    static constexpr std::int64_t kCountdownSeconds = 2;

    // A page over `frame` showing the default picture for the screen size; the three texts are
    // kept (the shell passes empty ones).
    [[nodiscard]] static std::shared_ptr<JTTransitionalPageView> create(
        std::string backImageURL, std::string logoURL, std::string slogan, const ui::Rect& frame);
    explicit JTTransitionalPageView(const ui::Rect& frame);
    ~JTTransitionalPageView() override;

    [[nodiscard]] std::string className() const override { return "JTTransitionalPageView"; }

    // The default picture's name for a screen `height` points high ("transition_750_1334").
    [[nodiscard]] static std::string defaultPictureName(double height);

    // Shows the picture (the default stays without an address), the logo and the slogan.
    void setView(
        const std::string& backImageURL, const std::string& logoURL, const std::string& slogan);
    // Starts the count-down; `completion` runs once, when the page goes by the count or skip.
    void removeOutDelayed(std::function<void()> completion);
    // One second of the count-down (the timer's action).
    void updateSeconds();
    // The skip buttons' action: the page goes at once.
    void skipClick();

    [[nodiscard]] std::int64_t currentSecond() const { return currentSecond_; }
    [[nodiscard]] std::shared_ptr<ui::ImageView> backImageView() const { return backImageView_; }
    [[nodiscard]] std::shared_ptr<ui::ImageView> logoImageView() const { return logoImageView_; }
    [[nodiscard]] std::shared_ptr<ui::Label> sloganLabel() const { return sloganLabel_; }
    [[nodiscard]] std::shared_ptr<ui::Button> skipButton() const { return skipBtn_; }
    [[nodiscard]] std::shared_ptr<ui::Button> skipAreaButton() const { return skipAreaBtn_; }

private:
    void build();
    void scheduleTick();
    void stopTimer();
    void updateSkipTitle();

    std::string backImageURL_;
    std::string logoURL_;
    std::string sloganText_;
    std::shared_ptr<ui::Image> backImageDefault_;
    std::shared_ptr<ui::ImageView> backImageView_;
    std::shared_ptr<ui::ImageView> logoImageView_;
    std::shared_ptr<ui::Label> sloganLabel_;
    std::shared_ptr<ui::Button> skipBtn_;
    std::shared_ptr<ui::Button> skipAreaBtn_;
    // Weak: the pending call holds the page, and the page must not hold the clock back.
    std::weak_ptr<foundation::Clock> clock_;
    foundation::TimerID timer_ = 0;
    std::int64_t currentSecond_ = 0;
    std::function<void()> removeFinished_;
};
