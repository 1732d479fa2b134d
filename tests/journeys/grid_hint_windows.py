"""The whole-text hint of a grid keeps to its window and to its screen.

On a desktop of two screens side by side, the hint of a cell that starts just left of the seam
shows on the cell's screen, over the cell, and is not moved wholly onto the next screen.

With the keyboard in a field beside the grid (the grid not focused) and a hint up, another
window of the program becoming active takes the hint away; the pointer on another cell too long
for its column brings no hint while the grid's window is inactive. Back in that window, the other
cell's hint shows, over that cell."""

import sys
import time

from Xlib.ext import randr
from Xlib.protocol import rq

import harness as H

SEAM = 640  # the left screen's right edge


class SetMonitor(rq.Request):
    """RandR's SetMonitor: a monitor of the given outputs (python-xlib's own packs no list)."""
    _request = rq.Struct(
        rq.Card8("opcode"), rq.Opcode(43), rq.RequestLength(), rq.Window("window"),
        rq.Card32("name"), rq.Bool("primary"), rq.Bool("automatic"), rq.LengthOf("outputs", 2),
        rq.Int16("x"), rq.Int16("y"), rq.Card16("width"), rq.Card16("height"),
        rq.Card32("mm_width"), rq.Card32("mm_height"), rq.List("outputs", rq.Card32Obj))


def two_screens(j):
    """Splits the X screen into two monitors side by side, as two screens are; the left one
    takes the screen's output, so that the server's own monitor of it goes."""
    width, height = j.screen_size
    outputs = j.root.xrandr_get_screen_resources().outputs
    for name, x, w, taken in (("LEFT", 0, SEAM, outputs[:1]), ("RIGHT", SEAM, width - SEAM, [])):
        SetMonitor(display=j.display.display,
                   opcode=j.display.display.get_extension_major(randr.extname), window=j.root,
                   name=j.display.intern_atom(name), primary=x == 0, automatic=False, x=x, y=0,
                   width=w, height=height, mm_width=w * 254 // 960, mm_height=height * 254 // 960,
                   outputs=taken)
    j.display.sync()
    monitors = j.root.xrandr_get_monitors().monitors
    H.check(len(monitors) == 2, f"the X server shows {len(monitors)} monitors, not two")


def no_hint_for(j, seconds, what):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        shown = j.popups()
        if shown:
            shown[0].shot("unwanted-hint")
            raise H.JourneyFailure(what)
        time.sleep(0.05)


def journey(j):
    two_screens(j)
    # The window placed so that the long cell of row 0 starts some 80 pixels left of the seam.
    program = j.start("grid", [j.built("tests/journeys/kx_journey_grid"), "--field",
                               "--at", str(SEAM - 150), "300"], stdout_pipe=True)
    window = j.wait_window("Zones", H.START_BOUND, process=program)
    cells = {}
    for name in ("cell", "fitting", "other"):
        m = program.wait_line(rf"{name} (-?\d+) (-?\d+) (\d+) (\d+)", f"where the {name} cell lies")
        cells[name] = tuple(int(v) for v in m.groups())
    screens = int(program.wait_line(r"screens (\d+)", "how many screens the program sees").group(1))
    H.check(screens == 2, f"the program sees {screens} screens, not two")
    x, y, w, h = cells["cell"]
    ox, oy, ow, oh = cells["other"]
    H.check(x < SEAM < x + w + 60, f"the cell at {x}..{x + w} does not lie by the seam at {SEAM}")
    window.click(3, 3)
    window.wait_focus()

    # By the seam: the hint stays on the cell's screen, over the cell.
    j.move(x + w // 2 - 30, y + h // 2)
    hint = j.wait_popup()
    hx, hy, hw, hh = hint.geometry()
    hint.shot("hint-by-the-seam")
    H.check(hx + hw <= SEAM,
            f"the hint at {hx}..{hx + hw} reaches onto the right screen (from {SEAM} on), away "
            f"from its cell at {x}")
    H.check(hx >= 0 and hx <= x < hx + hw and abs(hy - y) <= 4,
            f"the hint at {hx},{hy} ({hw} px wide) does not lie over its cell at {x},{y}")

    # Another window of the program becomes active while the hint is up.
    j.key("Ctrl+n")
    notes = j.wait_window("Notes", process=program)
    notes.wait_focus()
    try:
        hint.wait_gone()
    except H.JourneyFailure:
        j.screenshot("hint-over-the-notes")
        raise H.JourneyFailure("the hint stayed up when another window of the program became "
                               "active")
    j.move(ox + ow // 2, oy + oh // 2)
    program.wait_line(r"hover 1 3", "the pointer on the other long cell")
    no_hint_for(j, 1.0, "a hint shows over the grid of a window that is not active")
    j.key("Ctrl+w")
    notes.wait_gone()

    # Back in the grid's window, the other cell's own hint shows over it.
    window.click(3, 3)
    window.wait_focus()
    j.move(ox - 30, oy + oh // 2)
    program.wait_line(r"hover 0 3", "the pointer on the zone number of row 3")
    j.move(ox + ow // 2, oy + oh // 2)
    other = j.wait_popup()
    gx, gy, gw, gh = other.geometry()
    other.shot("other-hint")
    H.check(gx <= ox < gx + gw and abs(gy - oy) <= 4,
            f"the hint at {gx},{gy} is not over the other cell at {ox},{oy}")
    j.key("Ctrl+w")
    window.wait_gone()
    program.wait_exit(H.STEP_BOUND, "the grid program with its window closed")


if __name__ == "__main__":
    sys.exit(H.main("grid_hint_windows", journey))
