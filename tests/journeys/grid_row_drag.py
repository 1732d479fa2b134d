"""Rows of a grid dragged to another place with the real pointer. A row dragged three rows down
lands three rows down, the rows staying where they are while the pointer stays inside the view.
A row dragged onto the bottom of the view scrolls the rows on, one at each move of the pointer
there, and lands where it is let go: below the rows that showed at first, right under the
pointer."""

import sys

import harness as H


def drag(j, start, path, release_at=None):
    """Presses at `start`, moves through the points of `path` (one motion each) and lets go at
    the last one."""
    j.move(*start)
    j.press(1)
    for point in path:
        j.move(*point)
    j.release(1)


def steps(x, y_from, y_to, step=3):
    """The points from (x, y_from) to (x, y_to), `step` pixels apart, the last one exactly."""
    points = [(x, y) for y in range(y_from + step, y_to, step)]
    return points + [(x, y_to)]


def journey(j):
    program = j.start("grid", [j.built("tests/journeys/kx_journey_grid"), "--rows"],
                      stdout_pipe=True)
    window = j.wait_window("Zones", H.START_BOUND, process=program)
    cell = [int(n) for n in program.wait_line(r"cell (.*)", "where the cells lie").group(1).split()]
    body = program.wait_line(r"body (-?\d+) (-?\d+) (-?\d+) (\d+) (\d+)", "where the rows lie")
    _, top, bottom, pitch, whole = (int(v) for v in body.groups())
    H.check(whole >= 6, f"only {whole} whole rows show: too few to drag along")
    zone_x = cell[0] - 30  # the zone numbers' column
    window.click(3, 3)
    window.wait_focus()

    def upper(row):  # the upper quarter of a row in view: the drop goes before it
        return top + row * pitch + pitch // 4

    def lower(row):  # the lower quarter: the drop goes after it
        return top + row * pitch + 3 * pitch // 4

    def moved(what):
        m = program.wait_line(r"moved (\d+) (\d+) top (\d+)", what)
        return tuple(int(v) for v in m.groups())

    # Row 0 taken three rows down: let go on the lower part of row 3, the marker below it.
    drag(j, (zone_x, top + pitch // 2), steps(zone_x, top + pitch // 2, lower(3)))
    got = moved("the row dragged three rows down")
    window.shot("three-down")
    H.check(got == (0, 3, 0),
            f"the row dragged from row 0 to below row 3 went from {got[0]} to {got[1]} with "
            f"row {got[2]} at the top, not from 0 to 3 with row 0 at the top")

    # Row 2 taken onto the last whole row in view, then moved there a pixel up and down: each
    # move scrolls the rows on by one; it lands below the row under the pointer.
    last = whole - 1
    to_bottom = steps(zone_x, top + 2 * pitch + pitch // 2, lower(last))
    tremble = [(zone_x, lower(last) + (1 if i % 2 == 0 else 0)) for i in range(6)]
    drag(j, (zone_x, top + 2 * pitch + pitch // 2), to_bottom + tremble)
    source, target, first = moved("the row dragged below the view")
    window.shot("below-the-view")
    H.check(source == 2, f"the row dragged was row {source}, not row 2")
    H.check(first > 0, "the grid did not scroll on while the row was held at the bottom of the "
                       "view: the row cannot go below it")
    H.check(target >= whole, f"the row landed at row {target}, inside the rows that showed "
                             f"at first (0 to {last})")
    H.check(target == first + last,
            f"the row landed at row {target}, not below row {first + last} under the pointer "
            f"(row {first} at the top, the pointer on the last whole row in view)")

    j.key("Ctrl+w")
    window.wait_gone()
    program.wait_exit(H.STEP_BOUND, "the grid program with its window closed")


if __name__ == "__main__":
    sys.exit(H.main("grid_row_drag", journey))
