"""Names typed into the HX3 users' grid on Chinese, Japanese and Korean desktops, key by key as a
person types them. The panel's first user has a name written on a Western desktop that fills its
17-byte slot. On each desktop ten letters of the desktop's script are typed over the second
user's name: its slot holds 16 bytes of typing, eight of those letters; the ninth is left out and
a hint below the cell says so. A letter typed in front of the full Western name is left out too
(a double click, Home, the letter). Write (F6): the panel holds the eight letters and the slot's terminator,
the Western name byte for byte, and nothing else changed."""

import sys

import harness as H
import panels as PN
import programs as P

# (desktop, a letter of its script, its code page as Python names it)
DESKTOPS = [("zh_CN.UTF-8", "中", "gbk"), ("ja_JP.UTF-8", "日", "shift_jis"),
            ("ko_KR.UTF-8", "한", "cp949")]
# A Western panel's name filling the slot ("ZoëÑandúé Süd abé" in code page 1252): on these
# desktops some of its bytes pair into letters, so that it shows fewer than 16 letters.
WESTERN = b"Zo\xeb\xd1and\xfa\xe9 S\xfcd ab\xe9"
EDITED_USER = 2


def hint_said(j, name):
    """The hint that says what was left out: a pop-up window below the cell, showing text."""
    hint = j.wait_popup()
    _, _, w, h = hint.geometry()
    H.wait_until(lambda: H.dark_runs(hint.shot(), (2, 2, w - 2, h - 2), threshold=100),
                 "the hint's text")
    hint.shot(name)


def typed_on(j, desktop, letter, codec):
    before = PN.hx3_panel()
    at, size = PN.hx3_user_name(1)
    before[at:at + size] = WESTERN
    tag = desktop.split("_")[0]
    panel, device, written = PN.start_panel(j, "hx3", before, name=f"panel-{tag}")
    j.extra_env["LANG"] = desktop

    j.step(f"Kanterix on a {desktop} desktop: the HX3 editor, Read (F7)")
    kanterix = P.Kanterix(j, j.program_folder(j.built("app/Kanterix"),
                                              shipped=("Language", "DefaultConfig"),
                                              into=f"kanterix-{tag}"))
    kanterix.open_on_panel(device, P.Kanterix.DEVICE_HX3)
    kanterix.activate()
    kanterix.show_page(1)  # Users
    main = kanterix.window
    kanterix.read_panel(f"read-{tag}")
    # The Western names show in the desktop's code page: the rows are found by their type.
    P.wait_shown(main, PN.HX3_USERS[EDITED_USER - 1][1])

    j.step(f"ten letters {letter} typed over user {EDITED_USER}'s name")
    cells = P.table_cells(main, ["Master", f"USER {EDITED_USER}"], ["Name"])
    j.click(*H.centre(cells[f"USER {EDITED_USER}"]["Name"]))
    j.type(letter * 10)
    hint_said(j, f"hint-{tag}")
    j.key("Return")
    P.wait_shown(main, letter * 8)
    main.shot(f"typed-{tag}")

    j.step("a letter typed in front of the Western name that fills its slot")
    # A double click opens the cell's editor on its text (F2 is Kanterix's Connect).
    j.double_click(*H.centre(cells["Master"]["Name"]))
    j.key("Home")
    j.type(letter)
    hint_said(j, f"hint-western-{tag}")
    j.key("Return")

    j.step(f"Write (F6) on the {desktop} desktop")
    kanterix.write_panel(f"write-{tag}")
    H.wait_file(written, "the panel's written image", process=panel)
    after = PN.read_file(written)
    at, size = PN.hx3_user_name(EDITED_USER)
    eight = (letter * 8).encode(codec)
    H.check(after[at:at + size] == eight + b"\0",
            f"user {EDITED_USER}'s name slot holds {after[at:at + size]!r}, not eight letters "
            f"{eight!r} and the terminator")
    at, size = PN.hx3_user_name(1)
    H.check(after[at:at + size] == WESTERN,
            f"the Western name's slot holds {after[at:at + size]!r}, not {WESTERN!r} as read")
    allowed = set()
    for at, size in (PN.hx3_user_name(EDITED_USER), PN.HX3_VERSION):
        allowed.update(range(at, at + size))
    stray = [r for r in PN.changed_ranges(before, after) if not set(range(*r)) <= allowed]
    H.check(not stray, f"bytes changed outside the edited name: {stray[:10]}")
    kanterix.exit()
    kanterix.wait_exit()
    panel.end()


def journey(j):
    for desktop, letter, codec in DESKTOPS:
        typed_on(j, desktop, letter, codec)


if __name__ == "__main__":
    sys.exit(H.main("cjk_names", journey))
