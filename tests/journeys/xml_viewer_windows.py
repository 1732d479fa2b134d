"""The report engine's XML document viewer showing a page of some 430,000 texts, as a report's
preview shows it: while the page is drawn (afresh after each zoom), Find and Go to open before
it is drawn whole, three times each with the real pointer, each used as a person uses it (a word
searched, whose 100,000 hits the page then frames; a page number given); and the page waits
while one is up and goes on once it has gone (once a search had framed its hits, a part of the
drawing held the window for seconds, and a Find or Go to clicked meanwhile opened only when the
page was drawn whole). Each window is timed from the click to its map, as the window system
tells, and the times are said beside the goal of 0.2 s, with the longest the window worked
without looking at its input while the page was drawn (in processor time); neither is checked:
a busy machine takes longer."""

import re
import sys
import time

import harness as H

# The button, the window it opens, what that window asks and what is typed into it.
OPENERS = (("Find", "BkX Text Search", "Search for :", "Zone 1"),
           ("Goto", "Select Page", "Go to page >>", "1"))
# The page is drawn in a few seconds on a quiet machine.
DRAWN_BOUND = 60.0


def journey(j):
    program = j.start("viewer", [j.built("tests/journeys/kx_journey_xml_viewer"), j.home],
                      stdout_pipe=True)
    # The document is written and read first: some 60 MB.
    viewer = j.wait_window("BkX Viewer", 2 * H.START_BOUND, process=program)
    buttons = {}
    while not all(name in buttons for name in ("Fit", "100%", "Find", "Goto")):
        m = program.wait_line(r"button (\S+) (-?\d+) (-?\d+) (\d+) (\d+)",
                              "where the tool bar's buttons lie", H.START_BOUND)
        buttons[m[1]] = tuple(int(v) for v in m.groups()[1:])

    def press(name):
        x, y, w, h = buttons[name]
        j.click(x + w // 2, y + h // 2)

    def drawn_after(moment):
        """The moment (s, monotonic) the page was drawn whole after `moment`, if it was."""
        for line in program.output_lines():
            m = re.fullmatch(r"drawn (\d+) longest \d+", line)
            if m and int(m[1]) / 1e9 > moment:
                return int(m[1]) / 1e9
        return None

    j.step("the page drawn at the open")
    program.wait_line(r"drawn \d+ longest \d+", "the page to be drawn whole", DRAWN_BOUND)
    viewer.shot("drawn")

    opened = {name: [] for name, *_ in OPENERS}
    longest = []
    zoom = ["100%", "Fit"]
    for round in range(1, 4):
        for name, title, asks, typed in OPENERS:
            j.step(f"{name} clicked while the page is drawn, round {round}")
            # Each try draws the page afresh; a try whose click came only once the page was
            # drawn whole (the journey kept from a processor meanwhile) is tried again.
            for _ in range(5):
                press(zoom[0])
                zoom.reverse()
                began = int(program.wait_line(r"drawing (\d+)", "the page to be drawn afresh")[1])
                j._drain()
                clicked = time.monotonic()
                press(name)
                window, mapped = j.as_mapped(title, exclude=[viewer])
                drawn = drawn_after(began / 1e9)
                if drawn is None or drawn > clicked:
                    break
                window.wait_focus()
                j.key("Escape")
                window.wait_gone()
            if drawn is not None and drawn <= mapped:
                raise H.JourneyFailure(
                    f"{name} opened {mapped - clicked:.2f} s after the click, once the page was "
                    f"drawn whole ({drawn - clicked:.2f} s after the click)")
            opened[name].append(mapped - clicked)
            window.wait_focus()
            shown = [n.name for n in j.texts(window)]
            H.check(asks in shown, f"{name}'s window shows {shown}")
            if round == 1:
                window.shot(f"{name.lower()}-while-drawing")
            # Up for a moment: the page waits meanwhile.
            H.check(j.stays_mapped(window, 0.5) and drawn_after(clicked) is None,
                    f"the page was drawn whole while {name} was up")
            j.type(typed)
            j.key("Return")
            window.wait_gone()
            # Once it has gone, the drawing goes on to the end, the window answering between
            # its parts.
            m = program.wait_line(r"drawn \d+ longest (\d+)",
                                  f"the page to be drawn whole after {name}", DRAWN_BOUND)
            longest.append(int(m[1]))

    said = "; ".join(f"{name} " + ", ".join(f"{t:.2f}" for t in times) + " s"
                     for name, times in opened.items())
    slowest = max(max(times) for times in opened.values())
    print(f"  from the click to the window mapped while the page is drawn: {said} (the slowest "
          f"{slowest:.2f} s; goal 0.2 s); the longest the window worked without looking at its "
          f"input while the page was drawn: {max(longest)} ms of processor time", flush=True)
    viewer.shot("at-the-end")
    j.key("Escape")
    program.wait_exit(H.STEP_BOUND, "the viewer, closed by Escape")


if __name__ == "__main__":
    sys.exit(H.main("xml_viewer_windows", journey))
