"""The journeys' clicks on a busy machine: a click that comes where the last press of its button
was reaches the programs as a click of its own, never as the second half of a double click, even
when the X server had the first one late (it was kept from the processor while the harness sent
it) and the program took both at once (it was stopped meanwhile): the presses' times, as Qt hands
them to the program, lie the programs' double-click interval apart. A double click is one, a
click elsewhere does not wait, and no journey presses a button past the harness.

  harness_clicks.py --build <build folder>"""

import glob
import os
import re
import signal
import sys
import threading

import harness as H

HERE = os.path.dirname(os.path.abspath(__file__))


class Presses:
    """The presses the window says it got, in order: (kind, button, x, y, time in ms)."""

    def __init__(self, program):
        self.program = program

    def next(self, what):
        m = self.program.wait_line(r"(press|double) (\d+) (-?\d+) (-?\d+) (\d+)", what)
        return m[1], int(m[2]), int(m[3]), int(m[4]), int(m[5])

    def single(self, what):
        kind, *rest = self.next(what)
        H.check(kind == "press", f"{what} reached the window as a double click")
        return rest

    def double(self, what):
        H.check(self.next(what)[0] == "press", f"{what}: its first press did not come first")
        H.check(self.next(what)[0] == "double", f"{what} did not reach the window as one")


def stopped(process, seconds):
    """Stops the process now and lets it go on `seconds` later, from a thread of its own (the
    harness may wait on it meanwhile)."""
    os.kill(process.pid, signal.SIGSTOP)
    timer = threading.Timer(seconds, os.kill, (process.pid, signal.SIGCONT))
    timer.start()
    return timer


def journey(j):
    j.step("no journey presses a button but through the harness")
    for script in sorted(glob.glob(os.path.join(HERE, "*.py"))):
        if os.path.basename(script) in ("harness.py", "harness_clicks.py"):
            continue
        with open(script, encoding="utf-8") as f:
            H.check(not re.search(r"\bButton(Press|Release)\b", f.read()),
                    f"{os.path.basename(script)} presses a button past the harness's clicks")

    program = j.start("clicks", [j.built("tests/journeys/kx_journey_clicks")], stdout_pipe=True)
    window = j.wait_window("Clicks", H.START_BOUND, process=program)
    left, top, width, height = (int(n) for n in program.wait_line(
        r"window (\d+) (\d+) (\d+) (\d+)", "where the window lies").groups())
    window.wait_drawn()
    presses = Presses(program)
    interval, distance = j.double_click_hints()
    H.check(100 <= interval * 1000 <= 5000 and distance >= 0,
            f"the programs' double-click time is {interval * 1000:.0f} ms and distance "
            f"{distance} px")
    spot = (left + width // 2, top + height // 2)

    j.step("one place clicked twice, the X server kept from the processor while the first click "
           "was on its way, the window's program stopped meanwhile")
    j.move(*spot)
    waits = len(j.click_waits)
    stopped(j.xvfb, 1.0)
    j.click()
    resume = stopped(program, 1.0)
    j.click(*spot)
    resume.join()
    _, _, _, first = presses.single("the first click")
    _, _, _, second = presses.single("the second click on the same place")
    H.check(len(j.click_waits) == waits + 1, "the second click did not wait for the first")
    H.check(second - first >= interval * 1000,
            f"the window had the presses {second - first} ms apart, within its double-click "
            f"time of {interval * 1000:.0f} ms")

    j.step("a click, then a double click on the same place")
    j.click(*spot)
    presses.single("the click before the double click")
    waits = len(j.click_waits)
    j.double_click(*spot)
    presses.double("the double click")
    H.check(len(j.click_waits) == waits + 1, "the double click did not wait for the click")

    j.step("a click a double click's distance away from the double click, then one elsewhere")
    j.click(spot[0] + distance, spot[1])
    presses.single("the click next to the double click")
    H.check(len(j.click_waits) == waits + 2, "the click next to the double click did not wait")
    j.click(spot[0] + distance + 20, spot[1] + distance + 20)
    presses.single("the click elsewhere")
    H.check(len(j.click_waits) == waits + 2, "a click elsewhere waited for the double-click time")

    j.key("Ctrl+w")
    program.wait_exit(H.STEP_BOUND, "the window's program, once its window was closed")


if __name__ == "__main__":
    sys.exit(H.main("harness_clicks", journey))
