/*
 * Turns client points into Qt mouse events for a test grid. The named actions go through send,
 * which adds the grid's client origin and delivers the event at once, so the grid's handlers have
 * run when it returns. Work they post stays queued, as nothing here runs the event loop.
 */
#pragma once
// Mouse messages at client points of the test grid, as the window system delivers them.
#include "grid/engine/tests/core_support.h"

namespace engine_testing {

inline void send(TTextGrid& g, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons,
                 classlib::TPoint client) {
    const QPointF local(client.X + g.clientOrigin().x(), client.Y + g.clientOrigin().y());
    QMouseEvent e(type, local, g.mapToGlobal(local), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&g, &e);
}
inline void press(TTextGrid& g, classlib::TPoint p, Qt::MouseButton button = Qt::LeftButton) {
    send(g, QEvent::MouseButtonPress, button, button, p);
}
inline void drag(TTextGrid& g, classlib::TPoint p) {
    // A move changes no button, so the left one appears only as held.
    send(g, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, p);
}
inline void hover(TTextGrid& g, classlib::TPoint p) {
    send(g, QEvent::MouseMove, Qt::NoButton, Qt::NoButton, p);
}
inline void release(TTextGrid& g, classlib::TPoint p, Qt::MouseButton button = Qt::LeftButton) {
    send(g, QEvent::MouseButtonRelease, button, Qt::NoButton, p);
}
inline void click(TTextGrid& g, classlib::TPoint p) {
    press(g, p);
    release(g, p);
}
inline void doubleClick(TTextGrid& g, classlib::TPoint p) {
    // Follows the window system's order: press, release, double-click, release. The double-click
    // event takes the place of a second press.
    click(g, p);
    send(g, QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton, p);
    release(g, p);
}
inline classlib::TPoint centre(const classlib::TRect& r) {
    return classlib::TPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
}

} // namespace engine_testing
