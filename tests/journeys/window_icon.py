"""Kanterix and Lexmill show their own icon from their first moment on the screen: the icon is on
the main window when the program asks for the window to be shown, where a window manager and its
task bar read it. The journey stands in for the window manager: it hears each request to show a
top-level window before the window shows, reads the icon then, and shows the window."""

import sys

from Xlib import X, display as xdisplay, error as xerror

import harness as H

SIZES = {(n, n) for n in (16, 24, 32, 48, 64)}


class WindowManager:
    """A window manager of the journey's own: it shows every window as asked and notes the icons a
    window carried when it was asked to show."""

    def __init__(self, j):
        self.j = j
        self.display = xdisplay.Display(j.display_name)
        refused = []
        root = self.display.screen().root
        root.change_attributes(event_mask=X.SubstructureRedirectMask,
                               onerror=lambda *e: refused.append(e))
        self.display.sync()
        H.check(not refused, "another window manager holds the journey's X server")

    def close(self):
        self.display.close()

    def _configure(self, e):
        values = {}
        for bit, name in ((X.CWX, "x"), (X.CWY, "y"), (X.CWWidth, "width"),
                          (X.CWHeight, "height"), (X.CWBorderWidth, "border_width")):
            if e.value_mask & bit:
                values[name] = getattr(e, name)
        try:
            e.window.configure(**values)
        except xerror.XError:
            pass

    def first_request(self, process, program):
        """Serves requests until `process` asks to show a top-level window of `program` (its
        class); returns that window and the icons it carried at the request."""
        deadline = H.Deadline(H.START_BOUND)
        while True:
            while self.display.pending_events():
                e = self.display.next_event()
                if e.type == X.ConfigureRequest:
                    self._configure(e)
                elif e.type == X.MapRequest:
                    window = H.Window(self.j, e.window)
                    icons = window.icons()
                    try:
                        names = e.window.get_wm_class() or ()
                    except xerror.XError:
                        names = ()
                    e.window.map()
                    self.display.flush()
                    if program.lower() in (n.lower() for n in names):
                        return window, icons
            H.check(process.running(),
                    f"{process.name} ended before it showed a window; its log: {process.log_path}")
            deadline.looked()
            H.check(not deadline.passed(), f"{process.name} asked for no window in {deadline}")
            H.readable_within([self.display.fileno()], deadline)


def check_icon(icons, frame_colour, program):
    H.check(icons, f"{program}'s window had no icon when {program} asked to show it")
    H.check(SIZES <= set(icons),
            f"{program}'s window had icons of {sorted(icons)} only when it asked to show it")
    for size in sorted(SIZES):
        # The frame's colour at the icon's left edge: the program's own icon, not Qt's.
        pixel = icons[size].getpixel((size[0] // 16, size[0] // 2))
        H.check(H.color_near(pixel, frame_colour, 24),
                f"{program}'s {size[0]} px icon is not its own (left edge {pixel})")


def journey(j):
    wm = WindowManager(j)
    try:
        programs = (
            ("Kanterix", j.program_folder(j.built("app/Kanterix"),
                                          shipped=("Language", "DefaultConfig"), into="kanterix"),
             (0x1f, 0x4e, 0x79)),
            ("Lexmill", j.program_folder(j.built("lexmill/Lexmill"), into="lexmill"),
             (0x9a, 0x5a, 0x12)))
        for program, executable, frame in programs:
            process = j.start(program, [executable])
            _, icons = wm.first_request(process, program)
            check_icon(icons, frame, program)
            process.end()
    finally:
        wm.close()


if __name__ == "__main__":
    sys.exit(H.main("window_icon", journey))
