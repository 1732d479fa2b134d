"""The panel clock on both models: Read Panel Timer shows the panel's time in the editor (the HX3
with the century, the HX2 without), Set Panel Timer gives the panel the computer's time, which a
second read shows; a panel that does not answer leaves the time shown as it was, says nothing and
closes the port. The computer's time is its local time: the programs run in a time zone that
keeps daylight saving time now (far from UTC, so that a clock set in UTC, or without the summer
hour, shows)."""

import re
import sys
import time
from datetime import datetime
from zoneinfo import ZoneInfo

import harness as H
import panels as PN
import programs as P

# The panel's clock at the start: 2 January 2005, 07:08:09 (the year as a number after 2000).
PANEL_CLOCK = "5,1,2,7,8,9"
SET_LINE = r"kx_sim_panel: clock set to 20(\d\d)/(\d\d)/(\d\d) (\d\d):(\d\d):(\d\d)"


def summer_zone():
    """A time zone in daylight saving time today: the northern one in its summer, else the
    southern one (their summers overlap: one of them keeps it every day)."""
    return next(name for name in ("Europe/Zurich", "Australia/Sydney")
                if datetime.now(ZoneInfo(name)).dst())


def clock_label(main, pattern):
    """The label beside "Panel Time:" once it matches the pattern."""
    return H.wait_until(lambda: next((n.text for n in main.texts(cells=False)
                                      if n.role == "label" and re.fullmatch(pattern, n.text)),
                                     None), f"the panel time to show '{pattern}'")


def set_line(panel):
    with open(panel.log_path, encoding="utf-8", errors="replace") as f:
        return re.search(SET_LINE, f.read())


def walk(j, kanterix, model, item, shown, century):
    main = kanterix.window
    panel, device, _ = PN.start_panel(
        j, model, PN.hx2_panel() if model == "hx2" else PN.hx3_panel(), name=f"{model} panel",
        extra=("--clock", PANEL_CLOCK))
    kanterix.open_on_panel(device, item)

    j.step(f"{model}: Read Panel Timer")
    P.click_text(j, main, "Read Panel Timer", role="push button")
    clock_label(main, re.escape(shown))

    j.step(f"{model}: Set Panel Timer")
    earliest = time.time()
    P.click_text(j, main, "Set Panel Timer", role="push button")
    m = H.wait_until(lambda: set_line(panel), "the panel to tell of its clock being set")
    latest = time.time()
    y, mo, d, h, mi, s = (int(v) for v in m.groups())
    zone = ZoneInfo(j.time_zone)
    panel_time = datetime(2000 + y, mo, d, h, mi, s, tzinfo=zone).timestamp()
    local = datetime.fromtimestamp(earliest, zone)
    H.check(int(earliest) - 1 <= panel_time <= latest + 1,
            f"the panel was set to {m.group(0)[-19:]}, not the computer's local time "
            f"{local:%Y/%m/%d %H:%M:%S} ({j.time_zone}, UTC{local:%z})")

    j.step(f"{model}: Read Panel Timer again")
    P.click_text(j, main, "Read Panel Timer", role="push button")
    again = ("20" if century else "") + f"{y:02d}/{mo:02d}/{d:02d} {h:02d}:{mi:02d}:{s:02d}"
    clock_label(main, re.escape(again))
    main.shot(f"{model}-clock")
    return again


def journey(j):
    kanterix = P.Kanterix(j, j.program_folder(j.built("app/Kanterix"),
                                              shipped=("Language", "DefaultConfig")))
    walk(j, kanterix, "hx2", P.Kanterix.DEVICE_HX2, "05/01/02 07:08:09", century=False)
    shown = walk(j, kanterix, "hx3", P.Kanterix.DEVICE_HX3, "2005/01/02 07:08:09", century=True)

    j.step("a panel that does not answer")
    main = kanterix.window
    silent = j.start("silent panel", [j.built("tests/sim/kx_sim_panel"), "hx3", "--silent"],
                     stdout_pipe=True)
    device = silent.wait_line(r"(/dev/\S+)", "the silent panel's device path",
                              H.START_BOUND).group(1)
    kanterix.set_port(device)
    P.click_text(j, main, "Read Panel Timer", role="push button")
    H.wait_until(lambda: kanterix.process.holds(device), "Kanterix to open the port")
    H.wait_until(lambda: not kanterix.process.holds(device),
                 "Kanterix to close the port of the panel that did not answer")
    P.wait_shown(main, "Disconnected", role="label")
    H.check([w for w in j.top_windows() if w.id != main.id] == [],
            "a window opened over the silent panel's read: "
            f"{[j.title_of(w) for w in j.top_windows() if w.id != main.id]}")
    clock_label(main, re.escape(shown))


if __name__ == "__main__":
    sys.exit(H.main("panel_clock", journey, time_zone=summer_zone()))
