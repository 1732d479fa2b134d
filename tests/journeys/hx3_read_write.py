"""Kanterix with an HX3 panel: the port set in Settings to a simulated panel that holds a panel's
image written field by field (accented names, a "+" number, a 17-character number), the
configuration read (F7) and shown (in every row the panel fills, the user's partition ticks and
code stars and the zone's alarm and restore ticks painted from that row's record), one user's
telephone and a zone's alarm text changed in their grids, written back (F6) and saved as a .tcfg
file. Every box is read before it is answered; the panel's image and the file's hold exactly the
two changes, every other value as it was."""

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


def kind_of(user):
    return "Master" if user == 1 else f"USER {user}"


def painted_per_user(j, main):
    """What the users' grid paints in each row the panel fills, and in the first it leaves
    empty, as a person sees it: each user's partition ticks and code stars come from that user's
    record."""
    expected = {}
    for user, (_, _, code) in enumerate(PN.HX3_USERS, 1):
        partitions = PN.HX3_USER_PARTITIONS[user - 1]
        expected[kind_of(user)] = {**{f"P{k}": k in partitions for k in range(1, 9)},
                                   "User Code": code}
    expected[kind_of(len(PN.HX3_USERS) + 1)] = {**{f"P{k}": False for k in range(1, 9)},
                                                "User Code": ""}
    P.look_at_rows(j, main, expected, "Type", "the users' rows")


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
        kind = kind_of(user)
        # The code is read out as the stars the screen paints (hidden_codes).
        P.check_row(main, kind, [kind, name, tel, "*" * len(code)],
                    f"the users after Read (user {user})")
    painted_per_user(j, main)

    j.step("a user's telephone and a zone's alarm text edited")
    P.edit_cell_text(j, main, PN.HX3_USERS[EDITED_USER - 1][1], NEW_TEL)
    kanterix.show_page(2)  # Inputs: the tabs Settings and Message
    P.click_text(j, main, "Message", role="page tab")
    P.look_at_rows(j, main, {text: {"Alarm": zone in PN.HX3_ALARM_ZONES,
                                    "Restore": zone in PN.HX3_RESTORE_ZONES}
                             for zone, text in enumerate(PN.HX3_ZONE_TEXTS, 1)},
                   "Alarm text", "the zones' messages")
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
