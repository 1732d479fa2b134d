"""Kanterix with an HX3 panel: the port set in Settings to a simulated panel, the configuration
read (F7), a zone's alarm text and a user's telephone changed in their grids, written back (F6)
and saved as a .tcfg file. The panel's image and the file's hold exactly those two changes."""

import os
import subprocess
import sys

import harness as H
import programs as P

ZONE = 2            # "Büro Süd" in the panel
ZONE_TEXT = "Zürich-Ost Tür"
USER = 2            # "+41445550101" in the panel
USER_TEL = "0041445550199"

# Where the two fields lie in the HX3 image (the panel's own layout).
ZONE_TEXT_FIELD = (1024 + 21 * (ZONE - 1), 21)
USER_TEL_FIELD = (4608 + 50 * (USER - 1) + 19, 17)
VERSION_FIELD = (12280, 8)


def field_text(image, field):
    at, size = field
    return image[at:at + size].split(b"\0", 1)[0].decode("cp1252")


def changed_ranges(before, after):
    out, start = [], None
    for i, (a, b) in enumerate(zip(before, after)):
        if a != b and start is None:
            start = i
        elif a == b and start is not None:
            out.append((start, i))
            start = None
    if start is not None:
        out.append((start, len(before)))
    return out


def check_only_fields_changed(what, before, after):
    H.check(len(before) == len(after), f"{what}: {len(after)} bytes, not {len(before)}")
    # The last bytes hold the version: the firmware's in a read, the file format's in a file.
    fields = [ZONE_TEXT_FIELD, USER_TEL_FIELD, VERSION_FIELD]
    stray = [r for r in changed_ranges(before, after)
             if not any(at <= r[0] and r[1] <= at + size for at, size in fields)]
    H.check(not stray, f"{what}: bytes changed outside the two edited fields: " + ", ".join(
        f"{a}..{b - 1} {before[a:b]!r} -> {after[a:b]!r}" for a, b in stray[:10]))
    H.check(field_text(after, ZONE_TEXT_FIELD) == ZONE_TEXT,
            f"{what}: zone {ZONE}'s alarm text is '{field_text(after, ZONE_TEXT_FIELD)}'")
    H.check(field_text(after, USER_TEL_FIELD) == USER_TEL,
            f"{what}: user {USER}'s telephone is '{field_text(after, USER_TEL_FIELD)}'")


def edit_cell(j, kanterix, grid, column, row, text):
    """Clicks the cell, types the new text over it and confirms it with Enter."""
    kanterix.window.click(*grid.cell(column, row))
    j.type(text)
    j.key("Return")


def journey(j):
    images = j.built("tests/journeys/kx_journey_images")
    panel_image = os.path.join(j.home, "panel.img")
    subprocess.run([images, "hx3-panel", panel_image], check=True)
    with open(panel_image, "rb") as f:
        before = f.read()
    written = os.path.join(j.home, "written.img")
    panel = j.start("panel", [j.built("tests/sim/kx_sim_panel"), "hx3", "--image", panel_image,
                              "--dump", written], stdout_pipe=True)
    (device,) = panel.read_lines(1, H.START_BOUND)

    kanterix = P.Kanterix(j, j.program_folder(j.built("app/Kanterix"),
                                              shipped=("Language", "DefaultConfig")))
    kanterix.set_port(device)
    kanterix.open_editor(P.Kanterix.DEVICE_HX3)
    j.wait_window(r"Kanterix - \[HX3 configuration\]")
    kanterix.activate()
    kanterix.show_page(1)  # Users
    _, _, w, h = kanterix.window.geometry()
    left = kanterix.page_left()
    users = P.Grid(kanterix.window, (left, 75, w - 40, h - 40), columns=4)
    empty = kanterix.window.shot("users-before-read")

    j.key("F7")
    P.acknowledge(j, kanterix.window, "read-done")
    # The read has filled the users' grid with the panel's names.
    box = (users.columns[0][1] + 4, users.rows[1][0], users.columns[2][0] - 4, users.rows[3][1])
    H.wait_until(lambda: kanterix.window.shot().crop(box).tobytes() != empty.crop(box).tobytes(),
                 "the panel's users to show after Read")
    kanterix.window.shot("users-read")

    edit_cell(j, kanterix, users, 2, USER, USER_TEL)
    kanterix.window.shot("user-telephone")

    kanterix.show_page(2)  # Inputs: a page of two tabs, Settings and Message
    page = (left, 75, w - 40, h - 40)
    tabs_row = H.wait_until(lambda: (lambda r: r[0] if r else None)(
        kanterix.window.text_rows(page)), "the Inputs page's tabs")
    tabs = H.dark_runs(kanterix.window.shot(), (left, tabs_row[0], w - 40, tabs_row[1] + 1))
    H.check(len(tabs) >= 2, f"the Inputs page shows {len(tabs)} tabs")
    kanterix.window.click((tabs[1][0] + tabs[1][1]) // 2, (tabs_row[0] + tabs_row[1]) // 2)
    # Zn, CID, Alarm, Alarm text, Restore, Restore Text
    zones = P.Grid(kanterix.window, (left, tabs_row[1] + 6, w - 40, h - 40), columns=6)
    edit_cell(j, kanterix, zones, 3, ZONE, ZONE_TEXT)
    kanterix.window.shot("zone-text")

    kanterix.activate()
    j.key("F6")
    P.acknowledge(j, kanterix.window, "write-done", bound=60)
    H.wait_file(written, "the panel's written image", process=panel)
    with open(written, "rb") as f:
        check_only_fields_changed("the panel's image", before, f.read())

    saved = os.path.join(j.home, "Zürich panel.tcfg")
    kanterix.menu(P.Kanterix.BAR_FILE, P.Kanterix.FILE_SAVE_AS)
    P.answer_file_dialog(j, kanterix.window, saved)
    H.wait_file(saved, "the saved configuration file")
    decoded = os.path.join(j.home, "saved.img")
    subprocess.run([images, "hx3-decode", saved, decoded], check=True)
    with open(decoded, "rb") as f:
        check_only_fields_changed("the saved file", before, f.read())


if __name__ == "__main__":
    sys.exit(H.main("hx3_read_write", journey))
