#pragma once
// Maps or unmaps a widget's top-level X window behind GTK's back, as xdotool
// or a window manager does. Without a window manager that marks hidden
// windows, GDK then reports the window as minimised.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

inline void setMappedBehindGtk(GtkWidget* widget, bool mapped) {
    GdkWindow* window = gtk_widget_get_window(gtk_widget_get_toplevel(widget));
    if (!window) return;
    GdkDisplay* display = gdk_window_get_display(window);
    gdk_x11_display_error_trap_push(display);
    if (mapped)
        XMapWindow(GDK_DISPLAY_XDISPLAY(display), GDK_WINDOW_XID(window));
    else
        XUnmapWindow(GDK_DISPLAY_XDISPLAY(display), GDK_WINDOW_XID(window));
    gdk_x11_display_error_trap_pop_ignored(display);
}
