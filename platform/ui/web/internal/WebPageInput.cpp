// What the page shows and what it is told: the offscreen window's size, zoom, snapshots, and
// touches, scrolling and keys sent to the engine as GDK events of the pointer and keyboard.
#include "platform/ui/web/internal/WebPage.h"

#include "platform/foundation/Log.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>

namespace ui {
namespace {

// The engine turns a smooth-scroll delta of 1 into one step of the page's size to the power
// 2/3, as GTK's own scrolled windows do; points become deltas by that step.
double scrollStep(int pageSize)
{
    // A page size of 1000 gives a step of 100 and one of 125 gives 25. A size of zero or less
    // counts as 1, so callers can divide by the result.
    return std::pow(std::max(1, pageSize), 2.0 / 3.0);
}

GdkDevice* pointerDevice()
{
    // A display without a seat yields null, and the senders below then drop their event.
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    return seat ? gdk_seat_get_pointer(seat) : nullptr;
}

GdkDevice* keyboardDevice()
{
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    return seat ? gdk_seat_get_keyboard(seat) : nullptr;
}

}  // namespace

void WebView::Impl::resize(Size size)
{
    // The cast cuts fractions off, so 320.9 becomes 320, and anything below 1 is raised to 1
    // because GTK refuses a window size of zero or less.
    int width = std::max(1, static_cast<int>(size.width));
    int height = std::max(1, static_cast<int>(size.height));
    // The size request is a minimum the window cannot go below, so it changes first; with the old
    // request still in place, shrinking the window would stop at the old size.
    gtk_widget_set_size_request(GTK_WIDGET(page_), width, height);
    gtk_window_resize(GTK_WINDOW(window_), width, height);
}

void WebView::Impl::setZoom(double zoom)
{
    webkit_web_view_set_zoom_level(page_, zoom);
}

bool WebView::Impl::terminateWebProcess()
{
    // The result says only that the request was made; it tells nothing about how the process
    // ended.
    webkit_web_view_terminate_web_process(page_);
    return true;
}

// Builds one event by hand and delivers it straight to the page's widget. `type` is a motion,
// press or release; whatever is not a motion is filled in as a button event. `p` is in the
// widget's coordinates.
void WebView::Impl::sendPointer(int type, Point p)
{
    GdkWindow* target = gtk_widget_get_window(GTK_WIDGET(page_));
    GdkDevice* device = pointerDevice();
    // The widget has no GdkWindow until it is realized; until then the event is dropped silently.
    if (!target || !device)
        return;
    GdkEvent* event = gdk_event_new(static_cast<GdkEventType>(type));
    if (type == GDK_MOTION_NOTIFY) {
        // gdk_event_free() releases the event's window, so the event needs a reference of its own.
        event->motion.window = GDK_WINDOW(g_object_ref(target));
        event->motion.send_event = TRUE;
        event->motion.time = GDK_CURRENT_TIME;
        event->motion.x = event->motion.x_root = p.x;
        event->motion.y = event->motion.y_root = p.y;
    } else {
        event->button.window = GDK_WINDOW(g_object_ref(target));
        event->button.send_event = TRUE;
        event->button.time = GDK_CURRENT_TIME;
        event->button.x = event->button.x_root = p.x;
        event->button.y = event->button.y_root = p.y;
        event->button.button = 1;
        // The state tells what was held just before the event: nothing at the press, button 1 at
        // the release.
        event->button.state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0;
    }
    gdk_event_set_device(event, device);
    gtk_widget_event(GTK_WIDGET(page_), event);
    gdk_event_free(event);
}

void WebView::Impl::click(Point p)
{
    // The pointer moves to the point first, so the page sees it there before the button goes down.
    // Each event is handled before the next one is sent.
    sendPointer(GDK_MOTION_NOTIFY, p);
    sendPointer(GDK_BUTTON_PRESS, p);
    sendPointer(GDK_BUTTON_RELEASE, p);
}

void WebView::Impl::scroll(Point at, double dx, double dy)
{
    GdkWindow* target = gtk_widget_get_window(GTK_WIDGET(page_));
    GdkDevice* device = pointerDevice();
    if (!target || !device)
        return;
    GdkEvent* event = gdk_event_new(GDK_SCROLL);
    event->scroll.window = GDK_WINDOW(g_object_ref(target));
    event->scroll.send_event = TRUE;
    event->scroll.time = GDK_CURRENT_TIME;
    event->scroll.x = event->scroll.x_root = at.x;
    event->scroll.y = event->scroll.y_root = at.y;
    event->scroll.direction = GDK_SCROLL_SMOOTH;
    GtkWidget* widget = GTK_WIDGET(page_);
    // Each axis uses its own page size: on a page 1000 wide, a dx of 50 becomes a delta of 0.5.
    event->scroll.delta_x = dx / scrollStep(gtk_widget_get_allocated_width(widget));
    event->scroll.delta_y = dy / scrollStep(gtk_widget_get_allocated_height(widget));
    gdk_event_set_device(event, device);
    gtk_widget_event(GTK_WIDGET(page_), event);
    gdk_event_free(event);
}

void WebView::Impl::insertText(const std::string& text)
{
    // Any text, Chinese included, goes in as one editing command rather than key by key.
    webkit_web_view_execute_editing_command_with_argument(page_, "InsertText", text.c_str());
}

void WebView::Impl::key(unsigned keyval)
{
    GdkWindow* target = gtk_widget_get_window(GTK_WIDGET(page_));
    GdkDevice* device = keyboardDevice();
    if (!target || !device)
        return;
    // Stays 0 when the current keymap has no key for the keysym; the event then still carries the
    // keyval. Of several matching keys the first is taken.
    guint16 keycode = 0;
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    if (gdk_keymap_get_entries_for_keyval(
            gdk_keymap_get_for_display(gdk_display_get_default()), keyval, &keys, &count)
        && count > 0)
        keycode = static_cast<guint16>(keys[0].keycode);
    g_free(keys);
    for (GdkEventType type : { GDK_KEY_PRESS, GDK_KEY_RELEASE }) {
        GdkEvent* event = gdk_event_new(type);
        event->key.window = GDK_WINDOW(g_object_ref(target));
        event->key.send_event = TRUE;
        event->key.time = GDK_CURRENT_TIME;
        event->key.keyval = keyval;
        event->key.hardware_keycode = keycode;
        gdk_event_set_device(event, device);
        gtk_widget_event(GTK_WIDGET(page_), event);
        gdk_event_free(event);
    }
}

void WebView::Impl::focus(bool in)
{
    GdkWindow* target = gtk_widget_get_window(GTK_WIDGET(page_));
    if (!target)
        return;
    // Only gaining focus moves GTK's focus widget; losing it is told to the page by the event
    // alone.
    if (in)
        gtk_widget_grab_focus(GTK_WIDGET(page_));
    GdkEvent* event = gdk_event_new(GDK_FOCUS_CHANGE);
    event->focus_change.window = GDK_WINDOW(g_object_ref(target));
    event->focus_change.send_event = TRUE;
    event->focus_change.in = in;
    // Unlike gtk_widget_event(), this call also updates the widget's has-focus property from the
    // event's `in` field.
    gtk_widget_send_focus_change(GTK_WIDGET(page_), event);
    gdk_event_free(event);
}

}  // namespace ui
