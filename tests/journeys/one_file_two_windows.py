"""Two windows on one file, as two installers (or one, twice) keep them open: a .tcfg opened in
two Kanterix windows, each changing a user's telephone and saving with F5, and a .lng opened in
two Lexmill windows, each changing a text and saving. The first save writes without a word; the
second window is asked before it writes over the first one's change, by a question that names
the file (read here before it is answered): No keeps the file as the first window saved it, Yes
writes the second window's configuration or table. The first window, saving again, is asked in
turn. (Each second save dropped the first one's change without a word.)"""

import os
import re
import shutil
import sys

import harness as H
import panels as PN
import programs as P
from two_windows import Window

FILE_OPEN = 0
CHANGED = r'"{}" was changed on disk after this window opened or last saved it, by another ' \
          r'window or program\. Save this {} over it\? Yes overwrites those changes; No saves ' \
          r'nothing\.'


def identity(path):
    st = os.stat(path)
    return st.st_ino, st.st_mtime_ns, st.st_size


def others(j, windows):
    """Windows on the desktop besides the programs' main windows (a box, a dialog)."""
    ids = {w.id for w in windows}
    return [w for w in j.top_windows() if w.id not in ids]


def asked(j, windows, path, what, name):
    """Reads the question that opened over the windows: it names the file and says what it asks;
    returns it unanswered."""
    box = j.wait_window(".+", exclude=windows)
    box.wait_focus()
    said = H.wait_until(box.message, "the question to say something")
    box.shot(name)
    H.check(re.fullmatch(CHANGED.format(re.escape(path), what), said, re.S),
            f"the box '{box.title()}' says '{said}' where the question whether to save over "
            f"{path}, changed on disk, belongs")
    return box


def answer(j, box, key):
    j.key(key)
    box.wait_gone()


def kanterix_windows(j):
    path = PN.make_tcfg(j, "hx3", PN.hx3_file_image(PN.hx3_panel()),
                        os.path.join(j.home, "Anlage Süd – Nord.tcfg"))
    before = PN.read_tcfg(j, "hx3", path)
    executable = j.program_folder(j.built("app/Kanterix"),
                                  shipped=("Language", "DefaultConfig"))
    title = f"Kanterix - [HX3 configuration - {os.path.basename(path)}]"
    tel_1, tel_2 = PN.hx3_user_tel(1), PN.hx3_user_tel(2)
    old_1, old_2 = PN.HX3_USERS[0][1], PN.HX3_USERS[1][1]
    new_1, new_2 = "0791112233", "0041445559999"

    j.step("Kanterix twice, the same .tcfg opened in each")
    first = Window(j, executable, (0, 0))
    second = Window(j, executable, (380, 434), beside=[first.window])
    first.others, second.others = [second.window], [first.window]
    windows = [first.window, second.window]
    for window in (first, second):
        window.front()
        window.open_editor(P.Kanterix.DEVICE_HX3)
        window.menu(P.Kanterix.BAR_FILE, FILE_OPEN)
        P.answer_file_dialog(j, window.window, path, exclude=window.others)
        H.wait_until(lambda: window.window.title() == title, f"the window's title to be {title}")
        window.show_page(1)  # Users

    j.step("each window changes a user's telephone; the first saves (F5)")
    first.front()
    P.edit_cell_text(j, first.window, old_1, new_1)
    second.front()
    P.edit_cell_text(j, second.window, old_2, new_2)
    first.front()
    was = identity(path)
    j.key("F5")
    H.wait_until(lambda: identity(path) != was, "F5 in the first window to write the file")
    H.check(not others(j, windows), "the first window's F5 asked something")
    PN.check_changes("the file the first window saved", before, PN.read_tcfg(j, "hx3", path),
                     {tel_1: new_1, tel_2: old_2}, [tel_1, PN.HX3_VERSION])
    first_saved = P.file_bytes(path)

    j.step("the second saves (F5): asked, No keeps the first one's change")
    second.front()
    j.key("F5")
    answer(j, asked(j, windows, path, "window's configuration", "kanterix-asked"), "Alt+n")
    H.check(P.file_bytes(path) == first_saved, "No to the question wrote the file all the same")

    j.step("the second saves again: asked, Yes writes its configuration")
    second.front()
    was = identity(path)
    j.key("F5")
    answer(j, asked(j, windows, path, "window's configuration", "kanterix-asked-again"), "Alt+y")
    H.wait_until(lambda: identity(path) != was, "Yes to write the file")
    PN.check_changes("the file the second window saved", before, PN.read_tcfg(j, "hx3", path),
                     {tel_1: old_1, tel_2: new_2}, [tel_2, PN.HX3_VERSION])
    second_saved = P.file_bytes(path)

    j.step("the first saves again: asked in turn, No")
    first.front()
    j.key("F5")
    answer(j, asked(j, windows, path, "window's configuration", "kanterix-first-asked"),
           "Alt+n")
    H.check(P.file_bytes(path) == second_saved, "No to the question wrote the file all the same")
    # Kanterix asks nothing at its end: the windows go with what they show.
    H.end_together([first.process, second.process], 5.0)


def lexmill_front(lexmill):
    lexmill.window.raise_above()
    lexmill.window.click(*H.centre(lexmill.search_box))
    lexmill.window.wait_focus()


def lexmill_windows(j):
    path = os.path.join(j.home, "Büro Süd – Nord.lng")
    shutil.copyfile(j.built("app/Language/Main.lng"), path)
    languages, entries = P.read_lng(path)
    keys = list(entries)
    first_key, second_key = keys[3], keys[5]
    executable = j.program_folder(j.built("lexmill/Lexmill"), into="lexmill")

    j.step("Lexmill twice, the same .lng opened in each")
    first = P.Lexmill(j, executable)
    # Out of the way of the second, which comes up where the first did.
    first.window.place(480, 460)
    second = P.Lexmill(j, executable, exclude=[first.window])
    windows = [first.window, second.window]
    for lexmill, other in ((first, second), (second, first)):
        lexmill_front(lexmill)
        lexmill.choose(P.Lexmill.MENU_OPEN)
        P.answer_file_dialog(j, lexmill.window, path, exclude=[other.window])
        lexmill.wait_current_key(keys[0], f"Lexmill to show {path}")

    j.step("each window changes a text; the first saves")
    for lexmill, key, text in ((first, first_key, "Erste Änderung"),
                               (second, second_key, "Zweite Änderung")):
        lexmill.window.raise_above()  # the search box's click gives it the keyboard
        lexmill.find_key(key)
        lexmill.focus_table()
        lexmill.right()
        lexmill.edit_current(text)

    def save(lexmill, other):
        lexmill_front(lexmill)
        lexmill.choose(P.Lexmill.MENU_SAVE)
        P.answer_file_dialog(j, lexmill.window, path, exclude=[other.window])

    was = P.file_bytes(path)
    save(first, second)
    H.wait_until(lambda: P.file_bytes(path) != was, "the first Lexmill to write the file")
    H.check(not others(j, windows), "the first Lexmill's save asked something")
    saved = P.read_lng(path)[1]
    H.check(saved[first_key][0] == "Erste Änderung" and saved[second_key] == entries[second_key],
            f"the first Lexmill saved {saved[first_key]} and {saved[second_key]}")
    first_saved = P.file_bytes(path)

    j.step("the second saves: asked, No keeps the first one's change")
    save(second, first)
    answer(j, asked(j, windows, path, "table", "lexmill-asked"), "Alt+n")
    H.check(P.file_bytes(path) == first_saved, "No to the question wrote the file all the same")

    j.step("the second saves again: asked, Yes writes its table; the first is asked in turn")
    save(second, first)
    answer(j, asked(j, windows, path, "table", "lexmill-asked-again"), "Alt+y")
    H.wait_until(lambda: P.file_bytes(path) != first_saved, "Yes to write the file")
    saved = P.read_lng(path)[1]
    H.check(saved[second_key][0] == "Zweite Änderung" and saved[first_key] == entries[first_key],
            f"the second Lexmill saved {saved[first_key]} and {saved[second_key]}")
    second_saved = P.file_bytes(path)
    save(first, second)
    answer(j, asked(j, windows, path, "table", "lexmill-first-asked"), "Alt+n")
    H.check(P.file_bytes(path) == second_saved, "No to the question wrote the file all the same")


def journey(j):
    kanterix_windows(j)
    lexmill_windows(j)


if __name__ == "__main__":
    sys.exit(H.main("one_file_two_windows", journey))
