"""Lexmill given a file it refuses: a language file opened from a folder of the user's own, then
/dev/zero typed into the open dialog. The box says why it is no language file, the table keeps the
file opened before, and the next Open starts in that file's folder, not in /dev: in this run and
in the next one."""

import os
import shutil
import sys

import harness as H
import programs as P

REFUSED = "/dev/zero"


def open_dialog_folder(j, lexmill, name):
    """Opens the open dialog, reads the folder it starts in (its "Look in" box) and closes it
    with Escape."""
    lexmill.choose(P.Lexmill.MENU_OPEN)
    dialog = j.wait_window(".+", exclude=[lexmill.window])
    dialog.wait_focus()

    def folder():
        boxes = [n.text for n in dialog.texts(cells=False) if n.role == "combo box"]
        return next((t for t in boxes if t.startswith("/")), None)

    shown = H.wait_until(folder, "the open dialog to show the folder it starts in")
    dialog.shot(name)
    j.key("Escape")
    dialog.wait_gone()
    return shown


def journey(j):
    folder = os.path.join(j.home, "Sprachdateien Zürich")
    os.makedirs(folder)
    path = os.path.join(folder, "Main.lng")
    shutil.copyfile(j.built("app/Language/Main.lng"), path)
    executable = j.program_folder(j.built("lexmill/Lexmill"))

    j.step("a language file opened from the user's folder")
    lexmill = P.Lexmill(j, executable)
    lexmill.open(path)
    shown = P.table_rows(lexmill.window)
    H.check(shown, "Lexmill shows no table cells")

    j.step(f"{REFUSED} typed into the open dialog")
    lexmill.choose(P.Lexmill.MENU_OPEN)
    P.answer_file_dialog(j, lexmill.window, REFUSED)
    P.acknowledge(j, lexmill.window, "refused", title="Lexmill",
                  says=f'"{REFUSED}" is not a language file: it is a folder or a device\\.')
    H.check(P.table_rows(lexmill.window) == shown, "the table changed after the refused file")

    j.step("Open again: the dialog starts in the folder of the file opened")
    started = open_dialog_folder(j, lexmill, "open-after-refusal")
    H.check(started == folder, f"after {REFUSED} was refused the open dialog starts in "
            f"{started}, not in {folder}")

    j.step("the next run's open dialog starts there too")
    P.choose(j, lexmill.window, 0, P.Lexmill.MENU_EXIT, close=False)
    lexmill.process.wait_exit(H.STEP_BOUND, "Lexmill after Exit")
    lexmill = P.Lexmill(j, executable)
    started = open_dialog_folder(j, lexmill, "open-next-run")
    H.check(started == folder, f"the next run's open dialog starts in {started}, not in {folder}")


if __name__ == "__main__":
    sys.exit(H.main("lexmill_refused_file", journey))
