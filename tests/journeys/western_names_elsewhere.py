"""A panel whose names and texts were written on a Western desktop, read and written back on a
Chinese and on a Hebrew desktop: Kanterix shows them in the desktop's code page (936, 1255),
where some of their bytes are halves of Chinese letters or no letter at all. One user's
telephone is edited; the panel's image then holds that change and every other byte as it was."""

import sys

import harness as H
import panels as PN
import programs as P

DESKTOPS = ["zh_CN.UTF-8", "he_IL.UTF-8"]
EDITED_USER, NEW_TEL = 2, "0041445550199"
# Names and texts of a Western panel, in its code page (1252): letters that a double-byte code
# page reads as lead bytes, at a slot's end too, and letters Hebrew's code page has no place for.
NAMES = ["Südé", "Zoë Ñandú", "Òscar ÿ¡¥ Ì"]
TEXTS = ["Büro Süd", "Küche Ò", "Garage ÿ", "Flur ¡¥ Î", "Säle Ì Ï Ð"]


def western_panel():
    image = PN.hx3_panel()
    for i, name in enumerate(NAMES):
        PN.put_text(image, PN.hx3_user_name(i + 1), name)
    for i, text in enumerate(TEXTS):
        PN.put_text(image, PN.hx3_zone_alarm(i + 1), text)
        PN.put_text(image, PN.hx3_zone_restore(i + 1), text[::-1])
    slots = {name: slot for name, slot, _ in PN.HX3_TEXT_SLOTS}
    for i, name in enumerate(NAMES):
        PN.put_text(image, slots[f"partition name {i + 1}"], name)
    PN.put_text(image, slots["GPRS login"], "Zoë Ñandú ÿ")
    return image


def read_edit_write(j, desktop):
    before = western_panel()
    name = desktop.split("_")[0]
    panel, device, written = PN.start_panel(j, "hx3", before, name=f"panel-{name}")
    j.extra_env["LANG"] = desktop

    j.step(f"Kanterix on a {desktop} desktop set to the panel's port, the HX3 editor opened")
    kanterix = P.Kanterix(j, j.program_folder(j.built("app/Kanterix"),
                                              shipped=("Language", "DefaultConfig"),
                                              into=f"kanterix-{name}"))
    kanterix.open_on_panel(device, P.Kanterix.DEVICE_HX3)
    kanterix.activate()
    kanterix.show_page(1)  # Users
    main = kanterix.window

    j.step(f"Read (F7) on the {desktop} desktop")
    kanterix.read_panel(f"read-{name}")
    old_tel = PN.HX3_USERS[EDITED_USER - 1][1]
    P.wait_shown(main, old_tel)
    main.shot(f"users-{name}")

    j.step(f"user {EDITED_USER}'s telephone edited, Write (F6)")
    P.edit_cell_text(j, main, old_tel, NEW_TEL)
    kanterix.write_panel(f"write-{name}")
    expected = {PN.hx3_user_tel(EDITED_USER): NEW_TEL}
    PN.check_written(f"the panel's image written on the {desktop} desktop", before, panel,
                     written, expected, [PN.hx3_user_tel(EDITED_USER), PN.HX3_VERSION])
    kanterix.exit()
    kanterix.wait_exit()
    panel.end()


def journey(j):
    for desktop in DESKTOPS:
        read_edit_write(j, desktop)


if __name__ == "__main__":
    sys.exit(H.main("western_names_elsewhere", journey))
