// A search bar: a rounded text field with a magnifier and a placeholder, and an optional
// cancel button. Editing, typing (the clear button too), the return key (which is the search
// key) and the cancel button are reported to the delegate; setters report nothing. The bar
// does not resign the field itself: the delegate decides when editing ends. Main thread only.
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <string>

namespace ui {

class SearchBar;

class SearchBarDelegate {
public:
    virtual ~SearchBarDelegate() = default;
    [[nodiscard]] virtual std::optional<bool> searchBarShouldBeginEditing(SearchBar&)
    {
        return std::nullopt;
    }
    virtual void searchBarTextDidBeginEditing(SearchBar&) { }
    [[nodiscard]] virtual std::optional<bool> searchBarShouldEndEditing(SearchBar&)
    {
        return std::nullopt;
    }
    virtual void searchBarTextDidEndEditing(SearchBar&) { }
    virtual void textDidChange(SearchBar&, const std::string& /*text*/) { }
    virtual void searchBarSearchButtonClicked(SearchBar&) { }
    virtual void searchBarCancelButtonClicked(SearchBar&) { }
};

class SearchBar : public View {
public:
    static constexpr double kDefaultHeight = 44;

    explicit SearchBar(const Rect& frame = {});
    ~SearchBar() override;
    [[nodiscard]] std::string className() const override { return "SearchBar"; }

    void setDelegate(std::weak_ptr<SearchBarDelegate> d) { delegate_ = std::move(d); }
    [[nodiscard]] const std::string& text() const { return field_->text(); }
    // Replaces the text without telling the delegate.
    void setText(const std::string& text);
    [[nodiscard]] const std::string& placeholder() const { return field_->placeholder; }
    void setPlaceholder(const std::string& placeholder);

    [[nodiscard]] bool showsCancelButton() const { return showsCancel_; }
    void setShowsCancelButton(bool shows, bool animated = false);
    void setCancelButtonTitle(const std::string& title);

    // Bar background: the image when set, else the tint, else a light grey.
    [[nodiscard]] const std::optional<Color>& barTintColor() const { return barTint_; }
    void setBarTintColor(std::optional<Color> c);
    [[nodiscard]] const std::shared_ptr<Image>& backgroundImage() const { return background_; }
    void setBackgroundImage(std::shared_ptr<Image> image);

    [[nodiscard]] TextField& searchField() { return *field_; }
    [[nodiscard]] Button& cancelButton() { return *cancel_; }
    [[nodiscard]] View& searchIcon() { return *icon_; }

    // Responder ----
    bool becomeFirstResponder() override { return field_->becomeFirstResponder(); }
    bool resignFirstResponder() override { return field_->resignFirstResponder(); }

    // Overrides of View:
    void layoutSubviews() override;
    void drawRect(GraphicsContext& g, const Rect& rect) override;

private:
    class FieldListener;
    friend class FieldListener;

    std::shared_ptr<TextField> field_;
    std::shared_ptr<Button> cancel_;
    std::shared_ptr<View> icon_;
    // The field and the button keep it weakly; it holds a plain pointer back here, cleared
    // when this bar dies.
    std::shared_ptr<FieldListener> listener_;
    std::weak_ptr<SearchBarDelegate> delegate_;
    std::optional<Color> barTint_;
    std::shared_ptr<Image> background_;
    bool showsCancel_ = false;
};

}  // namespace ui
