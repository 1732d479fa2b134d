"""Kanterix with an HX3 panel: the port set in Settings to a simulated panel that holds a panel's
image written field by field (accented names, a "+" number, a 17-character number), the
configuration read (F7) and shown (each user's partition ticks and code stars painted from that
user's record), one user's telephone and a zone's alarm text changed in their
grids, written back (F6) and saved as a .tcfg file. Every box is read before it is answered; the
panel's image and the file's hold exactly the two changes, every other value as it was."""

import os
import sys

import harness as H
import panels as PN
import programs as P

EDITED_USER, NEW_TEL = 1, "0041445550199"
EDITED_ZONE, NEW_ZONE_TEXT = 2, "Zürich-Ost Tür"


def expected_fields():
    """Every text the journey looks at, as the image must hold it after the edits."""
    fields = {PN.hx3_zone_alarm(EDITED_ZONE): NEW_ZONE_TEXT}
    for i, (name, tel, code) in enumerate(PN.HX3_USERS):
        user = i + 1
        fields[PN.hx3_user_name(user)] = name
        fields[PN.hx3_user_tel(user)] = NEW_TEL if user == EDITED_USER else tel
        fields[PN.hx3_user_code(user)] = code
    for k, tel in PN.HX3_TELEPHONES.items():
        fields[PN.hx3_telephone(k)] = tel
    return fields


EDITED = [PN.hx3_user_tel(EDITED_USER), PN.hx3_zone_alarm(EDITED_ZONE)]


def painted_per_user(j, main):
    """What the users' grid paints, row by row, as a person sees it: each user's partition
    tick and code stars come from that user's record. The panel gives the first users partition
    1 and a code, the next one (USER 4) neither."""
    empty = len(PN.HX3_USERS) + 1
    expected = {"Master": True, f"USER {empty}": False}
    said = {}

    def as_expected():
        shot = j.screenshot()
        for kind in expected:
            cells = P.table_cell_boxes(main, kind, ["P1", "User Code"])
            said[kind] = {c: P.ink(shot, box) > 0 for c, box in cells.items()}
        return all(said[kind] == {"P1": has, "User Code": has} for kind, has in expected.items())

    def shown(kind):
        cells = said.get(kind, {})
        return (f"{kind}'s P1 {'ticked' if cells.get('P1') else 'unticked'} and its code "
                f"{'in stars' if cells.get('User Code') else 'empty'}")

    try:
        H.wait_until(as_expected, "the users' grid to paint each user's partitions and code")
    except H.JourneyFailure as e:
        main.shot("users-painted")
        wrong = [f"{shown(kind)}, where the panel gave "
                 f"{'partition 1 and a code' if has else 'neither'}"
                 for kind, has in expected.items()
                 if said.get(kind) != {"P1": has, "User Code": has}]
        raise H.JourneyFailure("the users' grid paints what another user's record holds: "
                               f"{'; '.join(wrong)} ({e})")


def journey(j):
    before = PN.hx3_panel()
    panel, device, written = PN.start_panel(j, "hx3", before)

    j.step("Kanterix set to the panel's port, the HX3 editor opened")
    kanterix = P.Kanterix(j, j.program_folder(j.built("app/Kanterix"),
                                              shipped=("Language", "DefaultConfig")))
    kanterix.open_on_panel(device, P.Kanterix.DEVICE_HX3)
    kanterix.activate()
    kanterix.show_page(1)  # Users
    main = kanterix.window

    j.step("Read (F7)")
    kanterix.read_panel("read-done")
    P.wait_shown(main, PN.HX3_USERS[0][0])
    main.shot("users-read")
    # Each user's row is found by its number (its type: Master, USER 2...), then its values read.
    for user, (name, tel, code) in enumerate(PN.HX3_USERS, 1):
        kind = "Master" if user == 1 else f"USER {user}"
        P.check_row(main, kind, [kind, name, tel, code], f"the users after Read (user {user})")
    painted_per_user(j, main)

    j.step("a user's telephone and a zone's alarm text edited")
    P.edit_cell_text(j, main, PN.HX3_USERS[EDITED_USER - 1][1], NEW_TEL)
    kanterix.show_page(2)  # Inputs: the tabs Settings and Message
    P.click_text(j, main, "Message", role="page tab")
    P.edit_cell_text(j, main, PN.HX3_ZONE_TEXTS[EDITED_ZONE - 1], NEW_ZONE_TEXT)
    main.shot("zone-text")

    j.step("Write (F6)")
    kanterix.write_panel("write-done")
    # The version's bytes are the firmware's in a read and left empty by a write.
    PN.check_written("the panel's image", before, panel, written, expected_fields(),
                     EDITED + [PN.HX3_VERSION])

    j.step("Save As")
    saved = os.path.join(j.home, "Zürich panel.tcfg")
    kanterix.menu(P.Kanterix.BAR_FILE, P.Kanterix.FILE_SAVE_AS)
    P.answer_file_dialog(j, main, saved)
    H.wait_file(saved, "the saved configuration file")
    PN.check_changes("the saved file", PN.hx3_file_image(before), PN.read_tcfg(j, "hx3", saved),
                     expected_fields(), EDITED)


if __name__ == "__main__":
    sys.exit(H.main("hx3_read_write", journey))
