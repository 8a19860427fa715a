#include "app/common/JTCellScrollView.h"

// The toolkit's scroll view handles its scrolling in its recognisers and leaves touches to the
// responder chain, so passing them on once here is the whole of the forwarding; a drag keeps
// them from the cell below, which would otherwise take the end of a scroll for a tap.
void JTCellScrollView::touchesBegan(const ui::Touches& t)
{
    if (isDragging())
        return;
    if (auto* next = nextResponder())
        next->touchesBegan(t);
}

void JTCellScrollView::touchesEnded(const ui::Touches& t)
{
    if (isDragging())
        return;
    if (auto* next = nextResponder())
        next->touchesEnded(t);
}
