// What the page is told: the offscreen window's size, zoom, and touches, scrolling and keys sent
// to the engine as GDK events of the pointer and keyboard.
#include "platform/ui/web/engine/GtkPage.h"

#include "platform/ui/web/engine/GLibPump.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>

namespace ui::webengine {
namespace {

// The engine turns a smooth-scroll delta of 1 into one step of the page's size to the power
// 2/3, as GTK's own scrolled windows do; points become deltas by that step.
double scrollStep(int pageSize)
{
    // A page 1000 points wide has a step of 1000^(2/3) = 100, so a scroll of 50 points becomes a
    // delta of 0.5. The floor of 1 keeps scroll() from dividing by zero while the widget has no
    // size yet.
    return std::pow(std::max(1, pageSize), 2.0 / 3.0);
}

GdkDevice* pointerDevice()
{
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    return seat ? gdk_seat_get_pointer(seat) : nullptr;
}

GdkDevice* keyboardDevice()
{
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    return seat ? gdk_seat_get_keyboard(seat) : nullptr;
}

}  // namespace

void GtkPage::resize(int width, int height)
{
    const GLibPump::AfterCall woken;
    // GTK takes only positive window sizes, so 0 by 0 becomes 1 by 1. The size request must change
    // too: a window does not get smaller than its child asks for, so without it the window could
    // grow but not shrink.
    width = std::max(1, width);
    height = std::max(1, height);
    gtk_widget_set_size_request(GTK_WIDGET(view_), width, height);
    gtk_window_resize(GTK_WINDOW(window_), width, height);
}

void GtkPage::setZoom(double zoom)
{
    const GLibPump::AfterCall woken;
    webkit_web_view_set_zoom_level(view_, zoom);
}

// Sends one motion, press or release event straight to the view's widget. It takes no
// GLibPump::AfterCall itself: click() holds one across its whole sequence.
void GtkPage::sendPointer(int type, double x, double y)
{
    GdkWindow* target = gtk_widget_get_window(GTK_WIDGET(view_));
    GdkDevice* device = pointerDevice();
    // A widget has a GDK window only once it is realized; before that, or without a pointer
    // device, the event is silently dropped.
    if (!target || !device)
        return;
    GdkEvent* event = gdk_event_new(static_cast<GdkEventType>(type));
    if (type == GDK_MOTION_NOTIFY) {
        // gdk_event_free() drops a reference on the event's window, so the event needs one of its
        // own. Without it every event would take a reference away from the live window.
        event->motion.window = GDK_WINDOW(g_object_ref(target));
        event->motion.send_event = TRUE;
        event->motion.time = GDK_CURRENT_TIME;
        event->motion.x = event->motion.x_root = x;
        event->motion.y = event->motion.y_root = y;
    } else {
        event->button.window = GDK_WINDOW(g_object_ref(target));
        event->button.send_event = TRUE;
        event->button.time = GDK_CURRENT_TIME;
        event->button.x = event->button.x_root = x;
        event->button.y = event->button.y_root = y;
        event->button.button = 1;
        // GDK's state tells which buttons were down just before the event: none at the press,
        // button 1 at the release.
        event->button.state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0;
    }
    gdk_event_set_device(event, device);
    gtk_widget_event(GTK_WIDGET(view_), event);
    gdk_event_free(event);
}

void GtkPage::click(double x, double y)
{
    const GLibPump::AfterCall woken;
    // The motion comes first so that the page sees the pointer arrive at the spot before the
    // button goes down there.
    sendPointer(GDK_MOTION_NOTIFY, x, y);
    sendPointer(GDK_BUTTON_PRESS, x, y);
    sendPointer(GDK_BUTTON_RELEASE, x, y);
}

void GtkPage::scroll(double x, double y, double dx, double dy)
{
    const GLibPump::AfterCall woken;
    GdkWindow* target = gtk_widget_get_window(GTK_WIDGET(view_));
    GdkDevice* device = pointerDevice();
    if (!target || !device)
        return;
    GdkEvent* event = gdk_event_new(GDK_SCROLL);
    event->scroll.window = GDK_WINDOW(g_object_ref(target));
    event->scroll.send_event = TRUE;
    event->scroll.time = GDK_CURRENT_TIME;
    event->scroll.x = event->scroll.x_root = x;
    event->scroll.y = event->scroll.y_root = y;
    event->scroll.direction = GDK_SCROLL_SMOOTH;
    GtkWidget* widget = GTK_WIDGET(view_);
    // Each axis is scaled by its own page size, so equal distances give different deltas in a view
    // that is not square.
    event->scroll.delta_x = dx / scrollStep(gtk_widget_get_allocated_width(widget));
    event->scroll.delta_y = dy / scrollStep(gtk_widget_get_allocated_height(widget));
    gdk_event_set_device(event, device);
    gtk_widget_event(GTK_WIDGET(view_), event);
    gdk_event_free(event);
}

void GtkPage::insertText(const std::string& text)
{
    const GLibPump::AfterCall woken;
    // Any text, Chinese included, goes in as one editing command rather than key by key.
    webkit_web_view_execute_editing_command_with_argument(view_, "InsertText", text.c_str());
}

void GtkPage::key(unsigned keyval)
{
    const GLibPump::AfterCall woken;
    GdkWindow* target = gtk_widget_get_window(GTK_WIDGET(view_));
    GdkDevice* device = keyboardDevice();
    if (!target || !device)
        return;
    // Keycode 0 stays when the keymap has no key for this keyval; the events then carry the keyval
    // alone. Otherwise the first key found is used.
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
        gtk_widget_event(GTK_WIDGET(view_), event);
        gdk_event_free(event);
    }
}

void GtkPage::focus(bool in)
{
    const GLibPump::AfterCall woken;
    GdkWindow* target = gtk_widget_get_window(GTK_WIDGET(view_));
    if (!target)
        return;
    // Only gaining focus moves GTK's focus widget; losing it is told to the view by the event
    // alone.
    if (in)
        gtk_widget_grab_focus(GTK_WIDGET(view_));
    GdkEvent* event = gdk_event_new(GDK_FOCUS_CHANGE);
    event->focus_change.window = GDK_WINDOW(g_object_ref(target));
    event->focus_change.send_event = TRUE;
    event->focus_change.in = in;
    gtk_widget_send_focus_change(GTK_WIDGET(view_), event);
    gdk_event_free(event);
}

}  // namespace ui::webengine
