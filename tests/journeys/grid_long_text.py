"""A grid cell holding a megabyte of text: the window shows at once with the cell's beginning
shortened by an ellipsis, the pointer resting on the cell brings the whole-text hint at once, no
taller than the screen and painted with text, and the hint goes when the pointer moves on. The
same with two megabytes without a space (a base64 block) and of Chinese, which are one word to
the line breaking. And in a column whose texts are wrapped onto lines and centred, the two
megabytes without a space, far taller than their row, show their first line at the row's top as
soon as the window shows, and the pointer passes over them at once."""

import sys

import harness as H


def start(j, name, options):
    program = j.start(name, [j.built("tests/journeys/kx_journey_grid"), "--megabyte"] + options,
                      stdout_pipe=True)
    window = j.wait_window("Zones", H.START_BOUND, process=program)
    cells = {}
    for cell in ("cell", "fitting", "long"):
        m = program.wait_line(rf"{cell} (-?\d+) (-?\d+) (\d+) (\d+)", f"where the {cell} cell lies")
        cells[cell] = tuple(int(v) for v in m.groups())
    window.click(3, 3)
    window.wait_focus()
    return program, window, cells


def shown_across(j, box, what, shot):
    """Waits until text shows across the box (its words from its left to near its right)."""
    x0, y0, x1, y1 = box

    def painted():
        words = H.dark_runs(j.screenshot(), box, threshold=100)
        return words and words[0][0] <= x0 + 8 and words[-1][1] >= x1 - 16

    try:
        H.wait_until(painted, what)
    except H.JourneyFailure:
        shot(f"{what}-unpainted".replace(" ", "-"))
        raise H.JourneyFailure(f"{what}: no text shows across the cell")


def hinted_cell(j, text_kind, options):
    program, window, cells = start(j, f"grid-{text_kind}", options)
    x, y, w, h = cells["long"]
    fx, fy, fw, fh = cells["fitting"]

    # The cell shows the beginning of its text across its width, once the grid has painted.
    shown_across(j, (x + 1, y + 1, x + w - 1, y + h - 1), f"the {text_kind} cell's text",
                 window.shot)
    window.shot(f"long-cell-{text_kind}")

    j.move(x + w // 2, y + h // 2)
    hint = j.wait_popup()
    hx, hy, hw, hh = hint.geometry()
    _, screen_height = j.screen_size
    H.check(hh <= screen_height, f"the hint over the {text_kind} cell is {hh} px tall, more than "
                                 f"the screen's {screen_height}")
    H.check(hw > w, f"the hint ({hw} px) over the {text_kind} cell is no wider than the cell "
                    f"({w} px): not the whole text")

    def hint_painted():
        words = H.dark_runs(hint.shot(), (2, 2, hw - 2, min(hh - 2, 40)), threshold=100)
        return words and words[0][0] <= 8

    try:
        H.wait_until(hint_painted, f"the hint's text over the {text_kind} cell")
    except H.JourneyFailure:
        hint.shot(f"hint-unpainted-{text_kind}")
        raise H.JourneyFailure(f"the hint ({hw} x {hh} px) over the {text_kind} cell shows no "
                               f"text")
    hint.shot(f"hint-{text_kind}")

    j.move(fx + fw // 2, fy + fh // 2)
    hint.wait_gone()
    j.key("Ctrl+w")
    window.wait_gone()
    program.wait_exit(H.STEP_BOUND, "the grid program with its window closed")


def wrapped_cell(j):
    program, window, cells = start(j, "grid-wrapped", ["--unspaced", "--wrap"])
    x, y, w, h = cells["long"]
    line = h // 3
    # The first line of the block, at the row's top: the rows' three lines are full of it.
    for n in range(3):
        shown_across(j, (x + 1, y + n * line + 1, x + w - 1, y + (n + 1) * line - 1),
                     f"line {n + 1} of the wrapped cell", window.shot)
    window.shot("wrapped-cell")
    # A short text that fits its row stays centred in it: its line leaves the row's top free.
    cx, cy, cw, ch = cells["fitting"]
    shot = j.screenshot()
    H.check(not H.dark_runs(shot, (cx + 1, cy + 1, cx + cw - 1, cy + 4), threshold=100),
            "the short wrapped text is not centred in its row: ink at its top")
    H.check(H.dark_runs(shot, (cx + 1, cy + ch // 3, cx + cw - 1, cy + 2 * ch // 3), threshold=100),
            "the short wrapped text shows nothing in the middle of its row")
    # The pointer resting on the long cell (the grid asks whether its whole text fits) and
    # going on: the grid follows it at once.
    j.move(x + w // 2, y + h // 2)
    program.wait_line(r"hover 1 3", "the pointer on the long wrapped cell")
    j.move(cx + cw // 2, cy + ch // 2)
    program.wait_line(r"hover 1 2", "the pointer gone on from the long wrapped cell")
    j.key("Ctrl+w")
    window.wait_gone()
    program.wait_exit(H.STEP_BOUND, "the grid program with its window closed")


def journey(j):
    hinted_cell(j, "spaced", [])
    hinted_cell(j, "unspaced", ["--unspaced"])
    hinted_cell(j, "chinese", ["--chinese"])
    wrapped_cell(j)


if __name__ == "__main__":
    sys.exit(H.main("grid_long_text", journey))
