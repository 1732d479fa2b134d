"""Kanterix with an HX2 panel: a simulated panel holding a panel's image written field by field
("+" numbers, a 17-character number, accented zone texts), the configuration read (F7) and
shown (in every row the panel fills, the user's code in stars and the zone's alarm and restore
ticks painted from that row's record), one user's telephone and a zone's alarm text changed in
their grids, written back (F6) and saved as a .tcfg file. Every box is read before it is
answered; the panel's image and the file's hold exactly the two changes (and the new check
word), every other value as it was."""

import os
import sys

import harness as H
import panels as PN
import programs as P

EDITED_USER, NEW_TEL = 4, "0041445550199"
EDITED_ZONE, NEW_ZONE_TEXT = 2, "Zürich-Ost Tür"
USER_TYPES = ["Master", "USER 2", "USER 3", "USER 4", "USER 5"]


def expected_fields():
    fields = {PN.hx2_zone_alarm(EDITED_ZONE): NEW_ZONE_TEXT}
    for i, (tel, code) in enumerate(PN.HX2_USERS):
        user = i + 1
        fields[PN.hx2_user_tel(user)] = NEW_TEL if user == EDITED_USER else tel
        fields[PN.hx2_user_code(user)] = code
    for k, tel in enumerate(PN.HX2_TELEPHONES):
        fields[PN.hx2_telephone(k)] = tel
    for i, text in enumerate(PN.HX2_ZONE_TEXTS):
        if i + 1 != EDITED_ZONE:
            fields[PN.hx2_zone_alarm(i + 1)] = text
    return fields


# The edited fields, the check word over the first half, which the telephone is in, and the two
# bytes after it, which carry no setting.
EDITED = [PN.hx2_user_tel(EDITED_USER), PN.hx2_zone_alarm(EDITED_ZONE), PN.HX2_CRC, (4096, 2)]


def journey(j):
    before = PN.hx2_panel()
    panel, device, written = PN.start_panel(j, "hx2", before)

    j.step("Kanterix set to the panel's port, the HX2 editor opened")
    kanterix = P.Kanterix(j, j.program_folder(j.built("app/Kanterix"),
                                              shipped=("Language", "DefaultConfig")))
    kanterix.open_on_panel(device, P.Kanterix.DEVICE_HX2)
    main = kanterix.window
    P.click_text(j, main, "Users", role="tree item")
    P.wait_shown(main, "USER 2")

    j.step("Read (F7)")
    kanterix.read_panel("read-done")
    P.wait_shown(main, PN.HX2_USERS[0][0])
    main.shot("users-read")
    # Each user's row is found by its number (its type: Master, USER 2...), then its values read.
    for user, (kind, (tel, code)) in enumerate(zip(USER_TYPES, PN.HX2_USERS), 1):
        # The code is read out as the stars the screen paints (hidden_codes).
        P.check_row(main, kind, [kind, tel, "*" * len(code)],
                    f"the users after Read (user {user})")
    # The users the panel fills and the first it leaves empty.
    P.look_at_rows(j, main, {kind: {"User Code": code} for kind, (_, code)
                             in zip(USER_TYPES, PN.HX2_USERS + [("", "")])},
                   "Type", "the users' rows")

    j.step("a user's telephone and a zone's alarm text edited")
    P.edit_cell_text(j, main, PN.HX2_USERS[EDITED_USER - 1][0], NEW_TEL)
    P.click_text(j, main, "Inputs", role="tree item")
    P.click_text(j, main, "Messages", role="page tab")
    P.look_at_rows(j, main, {text: {"A": zone in PN.HX2_ALARM_ZONES,
                                    "R": zone in PN.HX2_RESTORE_ZONES}
                             for zone, text in enumerate(PN.HX2_ZONE_TEXTS, 1)},
                   "Alarm text", "the zones' messages")
    P.edit_cell_text(j, main, PN.HX2_ZONE_TEXTS[EDITED_ZONE - 1], NEW_ZONE_TEXT)
    main.shot("zone-text")

    j.step("Write (F6)")
    kanterix.write_panel("write-done")
    PN.check_written("the panel's image", before, panel, written, expected_fields(), EDITED)

    j.step("Save As")
    saved = os.path.join(j.home, "Zürich HX2.tcfg")
    kanterix.menu(P.Kanterix.BAR_FILE, P.Kanterix.FILE_SAVE_AS)
    P.answer_file_dialog(j, main, saved)
    H.wait_file(saved, "the saved configuration file")
    PN.check_changes("the saved file", before, PN.read_tcfg(j, "hx2", saved), expected_fields(),
                     EDITED)


if __name__ == "__main__":
    sys.exit(H.main("hx2_read_write", journey))
