"""A grid cell too narrow for its text: the real pointer rests on it, the whole text shows in a
hint over the cell, and the hint stays while the pointer stays (trembling a pixel as a hand does)
and goes when the pointer moves to a cell whose text fits.

The hint shows the text itself (its pixels span the hint) and takes no pointer input: its X input
shape is empty, so that the wheel, a right click and a double click on the hinted cell reach the
grid exactly as they do on a cell whose text fits: the wheel scrolls a row, the right click opens
the popup menu, the double click raises the grid's double-click event for the cell. The box a
column's header is dragged in takes no pointer input either. Closing the window ends the program
while a hint shows."""

import os
import sys

from Xlib.ext import shape

import harness as H

# How long the hint must stay while the pointer rests: a person reads it in this time.
READING_TIME = 1.5
WHEEL_UP, WHEEL_DOWN = 4, 5


class Output:
    """The lines the grid window prints, one at a time as they come."""

    def __init__(self, process):
        self.process = process
        self.buffer = b""

    def next(self, what, bound=H.STEP_BOUND):
        deadline = H.Deadline(bound)
        out = self.process.popen.stdout
        while b"\n" not in self.buffer:
            deadline.looked()
            H.check(not deadline.passed(), f"waited {deadline} for {what}")
            if H.readable_within([out], deadline):
                chunk = os.read(out.fileno(), 4096)
                H.check(chunk, f"the grid window closed its output before {what}")
                self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line.decode("utf-8", "replace")

    def expect(self, line, what):
        """Waits for the line; the pointer's moves from cell to cell may come before it."""
        while True:
            got = self.next(what)
            if got == line:
                return
            H.check(got.startswith("hover "),
                    f"{what}: the grid window said '{got}', not '{line}'")


def press(j, button, times=1):
    """A click (or a double click) of the button where the pointer rests."""
    if times == 2:
        j.double_click(button=button)
    else:
        j.click(button=button)


def input_rectangles(window):
    """The rectangles of the window's X input shape: where the pointer's events go to it."""
    return window.xwin.shape_get_rectangles(shape.SK.Input).rectangles


def check_hint(hint, cell, name=None):
    """The hint lies over the cell, is wider than it, shows its text across its width and takes
    no pointer input."""
    x, y, w, h = cell
    hx, hy, hw, hh = hint.geometry()
    H.check(abs(hx - x) <= 4 and abs(hy - y) <= 4,
            f"the hint at {hx},{hy} is not over the cell at {x},{y}")
    H.check(hw > w, f"the hint ({hw} px) is no wider than the cell ({w} px): not the whole text")
    # The text, once the hint has painted itself.
    spans = []

    def painted():
        words = H.dark_runs(hint.shot(), (2, 2, hw - 2, hh - 2), threshold=100)
        spans[:] = [(words[0][0], words[-1][1])] if words else []
        return words and words[0][0] <= 8 and words[-1][1] >= hw - 10

    try:
        H.wait_until(painted, "the hint's text")
    except H.JourneyFailure:
        hint.shot(name or "hint-unpainted")
        H.check(spans, f"the hint ({hw} x {hh} px) shows no text")
        raise H.JourneyFailure(f"the hint's text spans {spans[0][0]}..{spans[0][1]} of its {hw} "
                               f"px: not the whole text it was sized for")
    if name:
        hint.shot(name)
    shaped = input_rectangles(hint)
    if shaped:
        raise H.JourneyFailure(
            f"the hint window takes the pointer: its input shape is {len(shaped)} rectangle(s) "
            f"({shaped[0].width} x {shaped[0].height} px first), not empty")


def journey(j):
    H.check(j.display.has_extension("SHAPE"), "the X server has no SHAPE extension")
    program = j.start("grid", [j.built("tests/journeys/kx_journey_grid")], stdout_pipe=True)
    window = j.wait_window("Zones", H.START_BOUND, process=program)
    out = Output(program)
    cells = {}
    for _ in range(2):
        what, *numbers = out.next("where the cells lie", H.STEP_BOUND).split()
        cells[what] = tuple(int(n) for n in numbers)
    x, y, w, h = cells["cell"]
    fx, fy, fw, fh = cells["fitting"]
    hinted = (x + w // 2, y + h // 2)
    fitting = (fx + fw // 2, fy + fh // 2)
    # The window takes the keyboard as a person's first click gives it (beside the grid).
    window.click(3, 3)
    window.wait_focus()
    window.shot("before")

    j.move(*hinted)
    hint = j.wait_popup()
    check_hint(hint, cells["cell"], "hint")
    H.check(j.stays_mapped(hint, READING_TIME),
            "the hint vanished while the pointer rested on the cell")
    j.move(hinted[0] + 1, hinted[1])
    H.check(j.stays_mapped(hint, READING_TIME / 3),
            "the hint vanished when the pointer moved a pixel within the cell")
    j.screenshot("hint-stayed")
    j.move(*fitting)
    hint.wait_gone()
    H.check(not j.popups(), "a hint shows over a cell whose text fits")

    # What the gestures do on a cell whose text fits (column 1, row 2) ...
    def right_click(row, where):
        shown = j.popups()
        press(j, 3)
        out.expect(f"popup 1 {row}", f"the popup menu after a right click {where}")
        menu = j.wait_popup(exclude=shown)
        menu.wait_drawn()
        j.key("Escape")
        menu.wait_gone()

    right_click(2, "on a fitting cell")
    press(j, 1, times=2)
    out.expect("dblclick 1 2", "the double-click event of a fitting cell")
    press(j, WHEEL_DOWN)
    out.expect("top 1", "the grid scrolled by the wheel on a fitting cell")
    press(j, WHEEL_UP)
    out.expect("top 0", "the grid scrolled back by the wheel on a fitting cell")

    # ... they do on the hinted cell (column 1, row 0), the hint up under the resting pointer.
    def rest_on_hinted_cell(name):
        # Off the cell first (onto the zone number of row 2), and the grid saw it: it shows a
        # cell's hint as the pointer comes onto the cell.
        j.move(x - 30, fitting[1])
        out.expect("hover 0 2", "the pointer on the zone number of row 2")
        for p in j.popups():
            p.wait_gone()
        j.move(*hinted)
        shown = j.wait_popup()
        check_hint(shown, cells["cell"], name)

    rest_on_hinted_cell("hint-before-right-click")
    right_click(0, "on a hinted cell")
    rest_on_hinted_cell("hint-before-double-click")
    press(j, 1, times=2)
    out.expect("dblclick 1 0", "the double-click event of a hinted cell")
    rest_on_hinted_cell("hint-before-wheel")
    press(j, WHEEL_DOWN)
    out.expect("top 1", "the grid scrolled by the wheel on a hinted cell")
    window.shot("scrolled")

    # A flyout lets the pointer through as well: the box a column's header is dragged in.
    header = (x - 30, y - 8)
    j.move(*header)
    j.press(1)
    for step in (5, 15, 30):
        j.move(header[0] + step, header[1] + step // 3)
    box = j.wait_popup()
    shaped = input_rectangles(box)
    H.check(not shaped, f"the column's drag box takes the pointer: its input shape is "
                        f"{len(shaped)} rectangle(s), not empty")
    j.move(*header)
    j.release(1)
    box.wait_gone()

    # A hint left showing keeps no program running once its window closes.
    press(j, WHEEL_UP)
    out.expect("top 0", "the grid scrolled back by the wheel")
    rest_on_hinted_cell("hint-before-closing")
    j.key("Ctrl+w")
    window.wait_gone()
    program.wait_exit(H.STEP_BOUND, "the grid program with its window closed and a hint shown")


if __name__ == "__main__":
    sys.exit(H.main("grid_hint", journey))
