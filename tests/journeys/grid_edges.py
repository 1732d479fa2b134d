"""The edges of a grid under the real pointer. The first column is no wider than 0 px: a click on
the grid's first pixel of a row selects the alarm text that shows there, and what is typed goes
into it. A text typed into a cell and not yet stored is stored when the column's header is
clicked, and sorted with its row. A row dragged below the last row, or onto the footer, lands at
the last place."""

import sys

import harness as H


def drag(j, start, end, step=3):
    """Presses at `start`, moves to `end` a few pixels at a time and lets go there."""
    j.move(*start)
    j.press(1)
    x, y0 = start
    _, y1 = end
    for y in range(y0 + step, y1, step):
        j.move(x, y)
    j.move(*end)
    j.release(1)


def journey(j):
    program = j.start("grid", [j.built("tests/journeys/kx_journey_grid"), "--edges"],
                      stdout_pipe=True)
    window = j.wait_window("Zones", H.START_BOUND, process=program)
    x, y, w, h = (int(v) for v in program.wait_line(r"cell (.*)", "where the cells lie")
                  .group(1).split())
    body = program.wait_line(r"body (-?\d+) (-?\d+) (-?\d+) (\d+) (\d+)", "where the rows lie")
    _, top, bottom, pitch, _ = (int(v) for v in body.groups())
    window.click(3, 3)
    window.wait_focus()

    j.step("a click on the grid's first pixel of a row, over the column of no width")
    j.click(x, y + h // 2)
    # The click on the selected cell may open its editor on the stored text: it is replaced.
    j.key("Ctrl+a")
    j.type("Aaa Eingang")
    j.key("Return")
    program.wait_line(r"edited 1 0 Aaa Eingang", "the text typed after the click, stored in the "
                                                 "alarm text of row 0")
    window.shot("typed-at-the-edge")

    j.step("a text typed and not stored, then a click on the column's header")
    j.click(x + w // 2, top + 4 * pitch + pitch // 2)
    j.key("Ctrl+a")
    j.type("Aab")
    j.click(x + w // 2, y - 8)
    program.wait_line(r"edited 1 4 Aab", "the text typed into row 4, stored by the header click")
    program.wait_line(r"sorted Aaa Eingang\|Aab", "the rows sorted with the typed text")
    window.shot("sorted")

    j.step("a row dragged below the last row")
    below = (top + 5 * pitch + bottom) // 2
    H.check(below > top + 5 * pitch + 2, "no room below the five rows to let a row go")
    drag(j, (x + w // 2, top + pitch // 2), (x + w // 2, below))
    got = program.wait_line(r"moved (\d+) (\d+) top (\d+)", "the row let go below the last row")
    H.check(got.groups()[:2] == ("0", "4"),
            f"the row let go below the last row went from {got.group(1)} to {got.group(2)}, "
            f"not from 0 to the last place, 4")

    j.step("a row dragged onto the footer")
    drag(j, (x + w // 2, top + pitch // 2), (x + w // 2, bottom + 6))
    got = program.wait_line(r"moved (\d+) (\d+) top (\d+)", "the row let go on the footer")
    H.check(got.groups()[:2] == ("0", "4"),
            f"the row let go on the footer went from {got.group(1)} to {got.group(2)}, not "
            f"from 0 to the last place, 4")
    window.shot("dragged")

    j.key("Ctrl+w")
    window.wait_gone()
    program.wait_exit(H.STEP_BOUND, "the grid program with its window closed")


if __name__ == "__main__":
    sys.exit(H.main("grid_edges", journey))
