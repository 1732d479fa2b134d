"""A grid cell too narrow for its text: the real pointer rests on it, the whole text shows in a
hint over the cell, and the hint stays while the pointer stays (trembling a pixel as a hand does)
and goes when the pointer moves to a cell whose text fits."""

import sys

import harness as H

# How long the hint must stay while the pointer rests: a person reads it in this time.
READING_TIME = 1.5


def journey(j):
    program = j.start("grid", [j.built("tests/journeys/kx_journey_grid")], stdout_pipe=True)
    window = j.wait_window("Zones", H.START_BOUND, process=program)
    cells = {}
    for line in program.read_lines(2, H.STEP_BOUND):
        what, *numbers = line.split()
        cells[what] = tuple(int(n) for n in numbers)
    x, y, w, h = cells["cell"]
    # The window takes the keyboard as a person's first click gives it (beside the grid).
    window.click(3, 3)
    window.wait_focus()
    window.shot("before")

    j.move(x + w // 2, y + h // 2)
    hint = j.wait_popup()
    hint.shot("hint")
    hx, hy, hw, hh = hint.geometry()
    H.check(abs(hx - x) <= 4 and abs(hy - y) <= 4,
            f"the hint at {hx},{hy} is not over the cell at {x},{y}")
    H.check(hw > w, f"the hint ({hw} px) is no wider than the cell ({w} px): not the whole text")

    H.check(j.stays_mapped(hint, READING_TIME),
            "the hint vanished while the pointer rested on the cell")
    j.move(x + w // 2 + 1, y + h // 2)
    H.check(j.stays_mapped(hint, READING_TIME / 3),
            "the hint vanished when the pointer moved a pixel within the cell")
    j.screenshot("hint-stayed")

    fx, fy, fw, fh = cells["fitting"]
    j.move(fx + fw // 2, fy + fh // 2)
    hint.wait_gone()
    H.check(not j.popups(), "a hint shows over a cell whose text fits")


if __name__ == "__main__":
    sys.exit(H.main("grid_hint", journey))
