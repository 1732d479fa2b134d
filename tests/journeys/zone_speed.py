"""A German installer types zone speeds into the HX3 editor's Inputs page, at a typist's pace
(the keys given one after the other, as fast as the keyboard sends them). The panel's zone 3 has
a speed of 321 ms. On a German desktop "1.500" is a thousand five hundred: the cell shows 1500ms.
"1,5" is no whole number: a box says so, naming the column "Speed" and what was typed, and the
cell's editor keeps "1,5" for the installer to mend; "2.000" typed over it is stored. "1e3" and
"-1.000" are no speed: each is said and refused whole (never 13 or +1000). "70000" is beyond the
panel's 65535: said, with the range; Escape gives up and the cell keeps 2000ms. Write (F6): the
panel holds 2000 in zone 3's speed and nothing else changed."""

import re
import sys

import harness as H
import panels as PN
import programs as P

ZONE = 3
SPEED_SLOT = 832 + 2 * (ZONE - 1)   # the zones' speeds: 16 bits each, low byte first


def speed_cell(main, shown):
    """Where the Inputs grid shows the speed `shown` (unique on the page)."""
    return P.wait_shown(main, shown).centre()


def refused(j, main, name, typed, why):
    """The box that refuses what was typed: it names the column and quotes the text."""
    box = P.acknowledge(j, main, name, says=rf"Speed: \"{re.escape(typed)}\" .*{why}.*")
    H.check(typed in box.said, f"the box says '{box.said}', which does not quote '{typed}'")


def journey(j):
    before = PN.hx3_panel()
    before[SPEED_SLOT:SPEED_SLOT + 2] = (321).to_bytes(2, "little")
    panel, device, written = PN.start_panel(j, "hx3", before)
    j.extra_env["LANG"] = "de_DE.UTF-8"

    j.step("Kanterix on a German desktop: the HX3 editor, Read (F7), the Inputs page")
    kanterix = P.Kanterix(j, j.program_folder(j.built("app/Kanterix"),
                                              shipped=("Language", "DefaultConfig")))
    kanterix.open_on_panel(device, P.Kanterix.DEVICE_HX3)
    kanterix.activate()
    main = kanterix.window
    kanterix.read_panel("read")
    kanterix.show_page(2)  # Inputs
    cell = speed_cell(main, "321ms")
    main.shot("inputs")

    j.step("\"1.500\" typed over zone 3's speed: a thousand five hundred")
    j.click(*cell)
    j.type("1.500")
    j.key("Return")
    cell = speed_cell(main, "1500ms")

    j.step("\"1,5\": no whole number, said by the column's name, kept in the editor")
    j.click(*cell)
    j.type("1,5")
    j.key("Return")
    refused(j, main, "refused-decimal", "1,5", "whole numbers")
    main.shot("kept-for-mending")
    j.key("Ctrl+a")
    j.type("2.000")
    j.key("Return")
    cell = speed_cell(main, "2000ms")

    for typed, why, name in (("1e3", "no part", "refused-letter"),
                             ("-1.000", "no sign", "refused-sign"),
                             ("70000", "from 0 to 65535", "refused-range")):
        j.step(f"\"{typed}\" typed over the speed: said, refused whole, Escape")
        j.click(*cell)
        j.type(typed)
        j.key("Return")
        refused(j, main, name, typed, why)
        j.key("Escape")
        cell = speed_cell(main, "2000ms")
    main.shot("kept")

    j.step("Write (F6): the panel holds the speed typed, and nothing else changed")
    kanterix.write_panel("write")
    H.wait_file(written, "the panel's written image", process=panel)
    after = PN.read_file(written)
    speed = int.from_bytes(after[SPEED_SLOT:SPEED_SLOT + 2], "little")
    H.check(speed == 2000, f"zone {ZONE}'s speed in the panel is {speed}, not 2000")
    allowed = set(range(SPEED_SLOT, SPEED_SLOT + 2))
    for at, size in (PN.HX3_VERSION,):
        allowed.update(range(at, at + size))
    stray = [r for r in PN.changed_ranges(before, after) if not set(range(*r)) <= allowed]
    H.check(not stray, f"bytes changed outside zone {ZONE}'s speed: {stray[:10]}")
    kanterix.exit()
    kanterix.wait_exit()
    panel.end()


if __name__ == "__main__":
    sys.exit(H.main("zone_speed", journey))
