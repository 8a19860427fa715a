// A button: title, title colour, image and background image per state (falling back to the
// normal state), content/title/image insets, and the image-then-title layout of a phone; a Fill
// content alignment stretches the image over the content on that axis.
#pragma once

#include "platform/ui/Control.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace ui {

enum class ButtonType { Custom, System };

class Button : public Control {
public:
    explicit Button(const Rect& frame = {}, ButtonType type = ButtonType::Custom);
    [[nodiscard]] static std::shared_ptr<Button> create(ButtonType type = ButtonType::Custom)
    {
        return std::make_shared<Button>(Rect {}, type);
    }
    [[nodiscard]] std::string className() const override { return "Button"; }
    [[nodiscard]] ButtonType buttonType() const { return type_; }

    void setTitle(const std::string& title, unsigned state = ControlState::Normal);
    void setTitleColor(const Color& color, unsigned state = ControlState::Normal);
    void setImage(std::shared_ptr<Image> image, unsigned state = ControlState::Normal);
    void setBackgroundImage(std::shared_ptr<Image> image, unsigned state = ControlState::Normal);
    void setAttributedTitle(
        std::optional<AttributedString> t, unsigned state = ControlState::Normal);
    [[nodiscard]] std::string titleForState(unsigned state) const;
    [[nodiscard]] std::optional<Color> titleColorForState(unsigned state) const;
    [[nodiscard]] std::shared_ptr<Image> imageForState(unsigned state) const;
    [[nodiscard]] std::shared_ptr<Image> backgroundImageForState(unsigned state) const;
    // The title, colour and images for the current state.
    [[nodiscard]] std::string currentTitle() const { return titleForState(state()); }
    [[nodiscard]] std::shared_ptr<Image> currentImage() const { return imageForState(state()); }

    // Font and other label settings go through the title label.
    [[nodiscard]] Label& titleLabel() { return *titleLabel_; }
    [[nodiscard]] const Label& titleLabel() const { return *titleLabel_; }
    [[nodiscard]] ImageView& imageView() { return *imageView_; }

    EdgeInsets contentEdgeInsets;
    EdgeInsets titleEdgeInsets;
    EdgeInsets imageEdgeInsets;
    bool adjustsImageWhenHighlighted = true;
    bool showsTouchWhenHighlighted = false;

    // The touch test of every button, when the app installs one (a minimum touch area);
    // null restores the plain bounds test.
    using TouchAreaRule = std::function<bool(const Button&, Point)>;
    static void setTouchAreaRule(TouchAreaRule rule);
    [[nodiscard]] bool pointInside(Point p) const override;

    void layoutSubviews() override;
    [[nodiscard]] Size sizeThatFits(Size size) const override;
    void drawRect(GraphicsContext& g, const Rect& rect) override;

protected:
    void stateChanged() override;

private:
    template <class T>
    [[nodiscard]] std::optional<T> lookup(const std::map<unsigned, T>& m, unsigned state) const;
    void refresh();

    ButtonType type_;
    std::map<unsigned, std::string> titles_;
    std::map<unsigned, AttributedString> attributedTitles_;
    std::map<unsigned, Color> titleColors_;
    std::map<unsigned, std::shared_ptr<Image>> images_;
    std::map<unsigned, std::shared_ptr<Image>> backgrounds_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<ImageView> imageView_;
};

}  // namespace ui
