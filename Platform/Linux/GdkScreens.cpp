/*
 * Asks GDK afresh on each call for the monitors or the pointer and turns its coordinates into the
 * core's through `X11Desktop`; nothing is kept between calls.
 */
#include "Platform/Linux/GdkScreens.h"

#include "Platform/Linux/X11Desktop.h"

#include <gtk/gtk.h>

namespace pelloro {

std::vector<ScreenArea> GdkScreens::screens() const {
    std::vector<ScreenArea> areas;
    GdkDisplay* display = gdk_display_get_default();
    // Without a display the list is empty rather than an error.
    if (!display)
        return areas;
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        GdkRectangle frame, work;
        gdk_monitor_get_geometry(monitor, &frame);
        gdk_monitor_get_workarea(monitor, &work);
        areas.push_back(
            {X11Desktop::fromX(frame), X11Desktop::fromX(work), gdk_monitor_is_primary(monitor) != FALSE});
    }
    return areas;
}

std::optional<Point> GdkScreens::pointer() const {
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* device = seat ? gdk_seat_get_pointer(seat) : nullptr;
    // A missing display, seat or pointer device ends here, since each step above passes null on.
    if (!device)
        return std::nullopt;
    int x = 0, y = 0;
    gdk_device_get_position(device, nullptr, &x, &y);
    return X11Desktop::fromX(x, y);
}

} // namespace pelloro
