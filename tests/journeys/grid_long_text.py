"""A grid cell holding a megabyte of text: the window shows at once with the cell's beginning
shortened by an ellipsis, the pointer resting on the cell brings the whole-text hint at once, no
taller than the screen and painted with text, and the hint goes when the pointer moves on."""

import sys

import harness as H


def journey(j):
    program = j.start("grid", [j.built("tests/journeys/kx_journey_grid"), "--megabyte"],
                      stdout_pipe=True)
    window = j.wait_window("Zones", H.START_BOUND, process=program)
    cells = {}
    for name in ("cell", "fitting", "long"):
        m = program.wait_line(rf"{name} (-?\d+) (-?\d+) (\d+) (\d+)", f"where the {name} cell lies")
        cells[name] = tuple(int(v) for v in m.groups())
    x, y, w, h = cells["long"]
    fx, fy, fw, fh = cells["fitting"]
    window.click(3, 3)
    window.wait_focus()

    # The cell shows the beginning of its text across its width, once the grid has painted.
    def painted():
        words = H.dark_runs(j.screenshot(), (x + 1, y + 1, x + w - 1, y + h - 1), threshold=100)
        return words and words[0][0] <= x + 8 and words[-1][1] >= x + w - 16

    try:
        H.wait_until(painted, "the megabyte cell's text")
    except H.JourneyFailure:
        window.shot("long-cell-unpainted")
        raise H.JourneyFailure("the cell with a megabyte of text shows no text across its width")
    window.shot("long-cell")

    j.move(x + w // 2, y + h // 2)
    hint = j.wait_popup()
    hx, hy, hw, hh = hint.geometry()
    _, screen_height = j.screen_size
    H.check(hh <= screen_height, f"the hint is {hh} px tall, more than the screen's {screen_height}")
    H.check(hw > w, f"the hint ({hw} px) is no wider than the cell ({w} px): not the whole text")

    def hint_painted():
        words = H.dark_runs(hint.shot(), (2, 2, hw - 2, min(hh - 2, 40)), threshold=100)
        return words and words[0][0] <= 8

    try:
        H.wait_until(hint_painted, "the hint's text")
    except H.JourneyFailure:
        hint.shot("hint-unpainted")
        raise H.JourneyFailure(f"the hint ({hw} x {hh} px) shows no text")
    hint.shot("hint")

    j.move(fx + fw // 2, fy + fh // 2)
    hint.wait_gone()
    j.key("Ctrl+w")
    window.wait_gone()
    program.wait_exit(H.STEP_BOUND, "the grid program with its window closed")


if __name__ == "__main__":
    sys.exit(H.main("grid_long_text", journey))
