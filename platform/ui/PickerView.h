// A picker: side-by-side wheels (components) of rows from a data source, shown as titles or
// views from the delegate. The row in the highlighted centre band is the selected one. A user
// drags a wheel, or turns it with the mouse wheel; on release (after any deceleration, on the
// clock), or when the mouse wheel rests, it snaps to the nearest row and then tells the
// delegate didSelectRow once. Code selects with selectRow, which tells
// nobody. Only rows inside a wheel's bounds have views. Main thread only.
#pragma once

#include "platform/ui/ScrollView.h"
#include "platform/ui/Text.h"
#include "platform/ui/View.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class PickerView;

class PickerViewDataSource {
public:
    virtual ~PickerViewDataSource() = default;
    [[nodiscard]] virtual long numberOfComponents(PickerView&) = 0;
    [[nodiscard]] virtual long numberOfRowsInComponent(PickerView&, long component) = 0;
};

class PickerViewDelegate {
public:
    virtual ~PickerViewDelegate() = default;
    // Width of a wheel; unanswered wheels share what is left equally.
    [[nodiscard]] virtual std::optional<double> widthForComponent(PickerView&, long)
    {
        return std::nullopt;
    }
    [[nodiscard]] virtual std::optional<std::string> titleForRow(PickerView&, long, long)
    {
        return std::nullopt;
    }
    // A view for the row, taking precedence over the title; `reusing` is a view this wheel
    // showed before for another row (null at first).
    [[nodiscard]] virtual std::shared_ptr<View> viewForRow(
        PickerView&, long /*row*/, long /*component*/, std::shared_ptr<View> /*reusing*/)
    {
        return nullptr;
    }
    virtual void didSelectRow(PickerView&, long /*row*/, long /*component*/) { }
};

class PickerView : public View {
public:
    static constexpr double kDefaultHeight = 216;

    explicit PickerView(const Rect& frame = {});
    ~PickerView() override;
    [[nodiscard]] std::string className() const override { return "PickerView"; }

    void setDataSource(std::weak_ptr<PickerViewDataSource> d);
    void setDelegate(std::weak_ptr<PickerViewDelegate> d);
    // Height of every row, points.
    [[nodiscard]] double rowHeight() const { return rowHeight_; }
    void setRowHeight(double h);
    Font font = Font::system(20);
    Color textColor = Color::black();
    bool showsSelectionIndicator = true;

    [[nodiscard]] long numberOfComponents();
    [[nodiscard]] long numberOfRowsInComponent(long component);
    // The selected row, or -1 when the wheel has no rows (or there is no such wheel).
    [[nodiscard]] long selectedRowInComponent(long component);
    // Clamped to the wheel's rows; the delegate is not told.
    void selectRow(long row, long component, bool animated = false);
    // Re-read the rows of one wheel (or the wheels and all their rows); the selection stays
    // where it was, clamped to the new count.
    void reloadComponent(long component);
    void reloadAllComponents();
    // Puts every wheel still on its way to a row (a mouse wheel's scroll not yet at rest, a
    // fling, a snap) on the row nearest to where it is now, and tells the delegate as when it
    // comes to rest; wheels at rest or held by a drag are left alone. For a control that reads
    // the selection now, as a save button does.
    void settleMovingWheels();

    // The highlighted band across the wheels, in this view's coordinates.
    [[nodiscard]] Rect selectionBandRect() const;
    // The wheel of `component` (its scroll view), for drive helpers; null when there is none.
    [[nodiscard]] std::shared_ptr<ScrollView> wheel(long component);
    // The view shown for a row while it is inside its wheel, else null.
    [[nodiscard]] std::shared_ptr<View> viewForRow(long row, long component);

    // Overrides of View:
    void layoutSubviews() override;

private:
    class Wheel;
    class WheelListener;
    friend class Wheel;
    friend class WheelListener;

    void ensureLoaded();
    void configureWheel(long component);
    [[nodiscard]] double offsetForRow(long row) const;
    [[nodiscard]] long nearestRow(long component) const;
    // The user let go of a wheel and it came to rest: move to the nearest row.
    void snap(long component);
    void settled(long component);
    [[nodiscard]] std::shared_ptr<View> makeRowView(
        long row, long component, std::shared_ptr<View> reusing);

    std::weak_ptr<PickerViewDataSource> dataSource_;
    std::weak_ptr<PickerViewDelegate> delegate_;
    double rowHeight_ = 32;
    std::vector<std::shared_ptr<Wheel>> wheels_;
    // The wheels keep these weakly; each holds a plain pointer back here, cleared when this
    // picker dies.
    std::vector<std::shared_ptr<WheelListener>> listeners_;
    std::shared_ptr<View> band_;
    std::vector<long> counts_;
    std::vector<long> selected_;
    Size laidOutSize_;
    bool loaded_ = false;
};

}  // namespace ui
