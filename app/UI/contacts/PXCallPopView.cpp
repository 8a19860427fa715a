// The call pop-up, designed on a 320-point-wide screen and scaled as a whole by width / 320
// (row height and fonts excepted).
#include "app/UI/contacts/PXCallPopView.h"

#include "app/Categories/StringTests.h"
#include "app/UI/contacts/PXContactUIModel.h"
#include "app/UI/contacts/PXDialURL.h"
#include "app/UI/contacts/internal/ContactsLook.h"

#include "platform/ui/Application.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Window.h"

using namespace contactsinternal;

namespace {

// Cuts the ends only: " 010 1234\t" becomes "010 1234", and a text of nothing but blanks and tabs
// becomes empty.
std::string trimBlanksAndTabs(const std::string& text)
{
    auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

}  // namespace

std::shared_ptr<PXCallPopView> PXCallPopView::create(
    const ui::Rect& frame, std::shared_ptr<PXContactUIModel> model)
{
    std::shared_ptr<PXCallPopView> view(new PXCallPopView(frame));
    view->model_ = std::move(model);
    if (view->model_) {
        auto& m = *view->model_;
        // The model is shared with the caller, so the list built here stays in it; without the
        // clear, a second pop-up for the same person would show the extra numbers twice.
        m.otherPhones.clear();
        std::vector<std::string> candidates { m.shortPhone, m.fixedPhone, m.alterPhone };
        // Starts at 1, leaving out the first phone book entry; a list of none or one adds nothing.
        // Repeats among the candidates are kept.
        for (std::size_t i = 1; i < m.allPhones.size(); ++i)
            candidates.push_back(m.allPhones[i]);
        for (const auto& c : candidates) {
            std::string t = trimBlanksAndTabs(c);
            if (!t.empty())
                m.otherPhones.push_back(t);
        }
    }
    // Must follow the filling of otherPhones, whose size sets the height of the card and the
    // table.
    view->initView();
    return view;
}

PXCallPopView::PXCallPopView(const ui::Rect& frame)
    : ui::View(frame)
{
    setBackgroundColor(ui::Color::clear());
}

void PXCallPopView::initView()
{
    const double s = bounds().width() / 320;
    const double n = model_ ? static_cast<double>(model_->otherPhones.size()) : 0;
    // One row more than otherPhones, for the mobile number, plus 60 for the name above the rows.
    // Two other numbers give h = 3 * 44 + 60 = 192 and y0 = (568 - 192) / 2 = 188, in design
    // points; on a view 375 wide, s is about 1.17 and the card starts near 220.
    const double h = (n + 1) * 44 + 60;
    const double y0 = (568 - h) / 2;
    dimming_ = std::make_shared<ui::View>(bounds());
    dimming_->setBackgroundColor(ui::Color::rgb(51, 51, 51, 0.5));
    // The view owns the dimming layer, which owns the recognizer and its block; a strong pointer
    // in the block would close that ring and the pop-up would never be freed.
    std::weak_ptr<ui::View> weak = weak_from_this();
    auto tap = std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
        if (auto self = std::static_pointer_cast<PXCallPopView>(weak.lock()))
            self->hide();
    });
    dimming_->addGestureRecognizer(tap);
    addSubview(dimming_);
    card_ = std::make_shared<ui::View>(ui::Rect { 49 * s, y0 * s, 222 * s, h * s });
    card_->setBackgroundColor(ui::Color::white());
    card_->setCornerRadius(0.5);
    // Added after the dimming layer and beside it, not inside it, so the card lies on top and a
    // tap on it does not reach the closing recognizer.
    addSubview(card_);
    auto name = makeLabel({ (110 - 49) * s, 19 * s, 100 * s, 21 * s }, 24, skinColor("bgcor6"),
        model_ ? model_->name : "");
    name->setTextAlignment(ui::TextAlignment::Center);
    card_->addSubview(name);
    tableView_ = std::make_shared<ui::TableView>(ui::Rect { 0, 60 * s, 222 * s, (n + 1) * 44 * s });
    tableView_->separatorStyle = ui::TableViewSeparatorStyle::None;
    tableView_->scrollEnabled = false;
    tableView_->rowHeight = 44;
    card_->addSubview(tableView_);
}

// The mobile number takes row 0 even when it is empty, which keeps the row count at the n + 1 that
// initView measured for. Without a model there are no rows.
std::vector<std::string> PXCallPopView::numbers() const
{
    std::vector<std::string> out;
    if (!model_)
        return out;
    out.push_back(model_->phone);
    out.insert(out.end(), model_->otherPhones.begin(), model_->otherPhones.end());
    return out;
}

void PXCallPopView::show()
{
    // Without a key window the call ends here and the table stays unconnected. Otherwise the
    // source is set before the reload, which asks it for the rows.
    auto window = ui::Application::shared().keyWindow();
    if (!window)
        return;
    auto self = std::static_pointer_cast<PXCallPopView>(shared_from_this());
    tableView_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    tableView_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    window->addSubview(self);
    tableView_->reloadData();
}

void PXCallPopView::hide()
{
    removeFromSuperview();
}

long PXCallPopView::numberOfRowsInSection(ui::TableView&, long)
{
    return static_cast<long>(numbers().size());
}

std::shared_ptr<ui::TableViewCell> PXCallPopView::cellForRow(ui::TableView& table, ui::IndexPath p)
{
    auto cell = table.dequeueReusableCell("cellID");
    // A reused cell still carries its former row's number, so the text is set again below whether
    // the cell is new or not.
    if (!cell)
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "cellID");
    cell->selectionStyle = ui::TableViewCellSelectionStyle::None;
    auto all = numbers();
    cell->textLabel().setText(
        p.row < static_cast<long>(all.size()) ? all[static_cast<std::size_t>(p.row)] : "");
    cell->textLabel().setTextAlignment(ui::TextAlignment::Center);
    cell->textLabel().setTextColor(ui::Color::black());
    return cell;
}

void PXCallPopView::didSelectRow(ui::TableView&, ui::IndexPath p)
{
    selectNumberAt(p.row);
}

void PXCallPopView::selectNumberAt(long row)
{
    auto all = numbers();
    // A row outside the list dials nothing, yet the pop-up still closes.
    if (row >= 0 && row < static_cast<long>(all.size()))
        PXDialURL::openTel(all[static_cast<std::size_t>(row)]);
    hide();
}
