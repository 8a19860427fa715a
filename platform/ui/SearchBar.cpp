// Search bar: the text field's delegate calls and edit events are turned into the bar's
// delegate calls through a listener object, so a field or button that outlives the bar (held
// by a window's touch state) finds no bar rather than a dead one.
#include "platform/ui/SearchBar.h"

#include "platform/ui/GraphicsContext.h"

#include <algorithm>

namespace ui {

namespace {

constexpr double kMargin = 8;
constexpr double kFieldHeight = 28;

// The magnifier drawn at the start of the field.
class SearchIcon : public View {
public:
    SearchIcon()
        : View({ 0, 0, 26, 20 })
    {
        setUserInteractionEnabled(false);
    }
    [[nodiscard]] std::string className() const override { return "SearchIcon"; }
    void drawRect(GraphicsContext& g, const Rect&) override
    {
        Color c = Color::rgb(142, 142, 147);
        // The handle first: its move-to clears any point left by earlier drawing, which the
        // ellipse's arc would otherwise join with a stray line.
        g.strokeLine({ 16.5, 12.5 }, { 20.5, 16.5 }, 1.5, c);
        g.strokeEllipse({ 8, 4, 10, 10 }, 1.5, c);
    }
};

}  // namespace

class SearchBar::FieldListener : public TextFieldDelegate {
public:
    explicit FieldListener(SearchBar* bar)
        : bar(bar)
    {
    }
    [[nodiscard]] std::shared_ptr<SearchBarDelegate> delegate() const
    {
        return bar ? bar->delegate_.lock() : nullptr;
    }
    std::optional<bool> textFieldShouldBeginEditing(TextField&) override
    {
        auto d = delegate();
        return d ? d->searchBarShouldBeginEditing(*bar) : std::nullopt;
    }
    void textFieldDidBeginEditing(TextField&) override
    {
        if (auto d = delegate())
            d->searchBarTextDidBeginEditing(*bar);
    }
    std::optional<bool> textFieldShouldEndEditing(TextField&) override
    {
        auto d = delegate();
        return d ? d->searchBarShouldEndEditing(*bar) : std::nullopt;
    }
    void textFieldDidEndEditing(TextField&) override
    {
        if (auto d = delegate())
            d->searchBarTextDidEndEditing(*bar);
    }
    std::optional<bool> textFieldShouldReturn(TextField&) override
    {
        if (auto d = delegate())
            d->searchBarSearchButtonClicked(*bar);
        return false;  // the search key searches; it does not end editing
    }
    void textChanged()
    {
        if (auto d = delegate())
            d->textDidChange(*bar, bar->text());
    }
    void cancelTapped()
    {
        if (auto d = delegate())
            d->searchBarCancelButtonClicked(*bar);
    }

    SearchBar* bar;
};

SearchBar::SearchBar(const Rect& frame)
    : View(frame.isEmpty() ? Rect { frame.x(), frame.y(), frame.width(), kDefaultHeight } : frame)
{
    listener_ = std::make_shared<FieldListener>(this);

    field_ = std::make_shared<TextField>();
    field_->borderStyle = TextBorderStyle::RoundedRect;
    field_->font = Font::system(14);
    field_->returnKeyType = ReturnKeyType::Search;
    field_->clearButtonMode = TextFieldViewMode::WhileEditing;
    field_->placeholderColor = Color::rgb(142, 142, 147);
    icon_ = std::make_shared<SearchIcon>();
    field_->setLeftView(icon_);
    field_->leftViewMode = TextFieldViewMode::Always;
    field_->setDelegate(listener_);
    FieldListener* l = listener_.get();
    // Held weakly by the controls: once the bar (and so the listener) is gone, nothing runs.
    field_->addTarget(
        listener_, [l](Control&) { l->textChanged(); }, ControlEvent::EditingChanged);
    addSubview(field_);

    cancel_ = Button::create(ButtonType::System);
    cancel_->setTitle("取消");
    cancel_->setTitleColor(Color::tint());
    cancel_->titleLabel().setFont(Font::system(16));
    cancel_->addTarget(
        listener_, [l](Control&) { l->cancelTapped(); }, ControlEvent::TouchUpInside);
    cancel_->setHidden(true);
    addSubview(cancel_);
}

SearchBar::~SearchBar()
{
    listener_->bar = nullptr;
}

void SearchBar::setText(const std::string& text)
{
    field_->setText(text);
    field_->setNeedsLayout();
}

void SearchBar::setPlaceholder(const std::string& placeholder)
{
    field_->placeholder = placeholder;
    field_->setNeedsDisplay();
}

void SearchBar::setShowsCancelButton(bool shows, bool animated)
{
    if (shows == showsCancel_)
        return;
    showsCancel_ = shows;
    if (!animated) {
        setNeedsLayout();
        return;
    }
    View::animate(0.25, [this] {
        setNeedsLayout();
        layoutIfNeeded();
    });
}

void SearchBar::setCancelButtonTitle(const std::string& title)
{
    cancel_->setTitle(title);
    setNeedsLayout();
}

void SearchBar::setBarTintColor(std::optional<Color> c)
{
    if (c == barTint_)
        return;
    barTint_ = c;
    setNeedsDisplay();
}

void SearchBar::setBackgroundImage(std::shared_ptr<Image> image)
{
    if (image == background_)
        return;
    background_ = std::move(image);
    setNeedsDisplay();
}

void SearchBar::layoutSubviews()
{
    double w = bounds().width(), h = bounds().height();
    double right = w - kMargin;
    cancel_->setHidden(!showsCancel_);
    if (showsCancel_) {
        Size s = cancel_->sizeThatFits({ w, h });
        double cw = std::max(44.0, s.width);
        cancel_->setFrame({ w - kMargin - cw, 0, cw, h });
        right -= cw + kMargin;
    }
    double fh = std::min(kFieldHeight, h);
    field_->setFrame({ kMargin, (h - fh) / 2, std::max(0.0, right - kMargin), fh });
}

void SearchBar::drawRect(GraphicsContext& g, const Rect&)
{
    if (background_) {
        g.drawImage(*background_, bounds());
        return;
    }
    g.fillRect(bounds(), barTint_.value_or(Color::rgb(201, 201, 206)));
}

}  // namespace ui
