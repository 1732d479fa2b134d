"""An installer on a Taiwanese and on a Japanese desktop types zone speeds the panel cannot take
into the HX3 editor's Inputs page, key by key, in the shipped English. The panel's zone 3 has a
speed of 321 ms. "2.5" is no whole number, "70000" and "1234567890123456" are beyond the panel's
65535: each is said in a box that names the column "Speed", quotes what was typed and reads whole
(no replacement mark: a double-byte code page reads no quote of the shipped texts as half a
letter); the cell's editor keeps what was typed, Escape gives up. "2000" typed over it is stored.
Write (F6): the panel holds 2000 in zone 3's speed and nothing else changed."""

import re
import sys

import harness as H
import panels as PN
import programs as P

ZONE = 3
SPEED_SLOT = 832 + 2 * (ZONE - 1)   # the zones' speeds: 16 bits each, low byte first
DESKTOPS = ["zh_TW.UTF-8", "ja_JP.UTF-8"]
REFUSED = (("2.5", r"no number here: this number takes whole numbers only, and \".\" is the "
                   r"decimal mark\."),
           ("70000", r"out of range: this number goes from 0 to 65535\."),
           ("1234567890123456", r"out of range: this number goes from 0 to 65535\."))


def speed_cell(main, shown):
    """Where the Inputs grid shows the speed `shown` (unique on the page)."""
    return P.wait_shown(main, shown).centre()


def on(j, desktop):
    tag = desktop.split(".")[0]
    before = PN.hx3_panel()
    before[SPEED_SLOT:SPEED_SLOT + 2] = (321).to_bytes(2, "little")
    panel, device, written = PN.start_panel(j, "hx3", before, name=f"panel-{tag}")
    j.extra_env["LANG"] = desktop

    j.step(f"Kanterix on a {desktop} desktop: the HX3 editor, Read (F7), the Inputs page")
    kanterix = P.Kanterix(j, j.program_folder(j.built("app/Kanterix"),
                                              shipped=("Language", "DefaultConfig"),
                                              into=f"kanterix-{tag}"))
    kanterix.open_on_panel(device, P.Kanterix.DEVICE_HX3)
    kanterix.activate()
    main = kanterix.window
    kanterix.read_panel(f"read-{tag}")
    kanterix.show_page(2)  # Inputs
    cell = speed_cell(main, "321ms")

    for typed, why in REFUSED:
        j.step(f"\"{typed}\" typed over zone 3's speed: said whole, kept, Escape")
        j.click(*cell)
        j.type(typed)
        j.key("Return")
        box = P.acknowledge(j, main, f"refused-{typed}-{tag}",
                            says=rf"Speed: \"{re.escape(typed)}\" is {why}")
        H.check("\ufffd" not in box.said and not re.search(r"[\ud800-\udfff]", box.said),
                f"the box says '{box.said}' with a letter the desktop could not read")
        main.shot(f"kept-{typed}-{tag}")
        j.key("Escape")
        cell = speed_cell(main, "321ms")

    j.step("\"2000\" typed over the speed: stored")
    j.click(*cell)
    j.type("2000")
    j.key("Return")
    speed_cell(main, "2000ms")

    j.step("Write (F6): the panel holds the speed typed, and nothing else changed")
    kanterix.write_panel(f"write-{tag}")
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


def journey(j):
    for desktop in DESKTOPS:
        on(j, desktop)


if __name__ == "__main__":
    sys.exit(H.main("number_refusals_cjk", journey))
