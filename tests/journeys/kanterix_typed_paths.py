"""Kanterix's Save As and Open take a full path typed into the file dialog at the first Enter, 20
times each at a person's pace (80 ms a key) and 20 times at full speed, on paths with umlauts,
spaces and dashes: the file saved is written under the name typed, the file opened is the one
the window's title then names. (Qt's dialog, whose list selects each folder of the path as it is
typed, took a folder still selected there over the text and opened that folder instead.)"""

import os
import re
import sys

import harness as H
import panels as PN
import programs as P

ROUNDS = 20
PACES = ((0.08, "at a person's pace", "langsam"), (0.0, "at full speed", "schnell"))
FILE_OPEN = 0


def titled(name=None):
    return r"Kanterix - \[HX3 configuration{}\]".format("" if name is None else " - " + re.escape(name))


def journey(j):
    # A short private folder: a path typed at a person's pace takes a while.
    folder = os.path.join(j.runtime, "Süd – Ablage")
    os.makedirs(folder)
    kanterix = P.Kanterix(j, j.program_folder(j.built("app/Kanterix"),
                                              shipped=("Language", "DefaultConfig")))
    kanterix.open_editor(P.Kanterix.DEVICE_HX3)
    j.wait_window(titled())
    for pace, how, word in PACES:
        saved = []
        for i in range(ROUNDS):
            name = f"Anlage {word}-{i + 1:02d}.tcfg"
            path = os.path.join(folder, name)
            j.step(f"Kanterix: Save As {path} typed {how} ({i + 1} of {ROUNDS})")
            kanterix.menu(P.Kanterix.BAR_FILE, P.Kanterix.FILE_SAVE_AS)
            P.answer_file_dialog(j, kanterix.window, path, pace=pace)
            H.wait_file(path, f"Kanterix to write {path}")
            j.wait_window(titled(name))
            saved.append(path)
        H.check(len(PN.read_tcfg(j, "hx3", saved[0])) > 0, f"{saved[0]} is no HX3 configuration")
        for i in range(ROUNDS):
            path = saved[i % 2]
            j.step(f"Kanterix: Open of {path} typed {how} ({i + 1} of {ROUNDS})")
            kanterix.menu(P.Kanterix.BAR_FILE, FILE_OPEN)
            P.answer_file_dialog(j, kanterix.window, path, pace=pace)
            j.wait_window(titled(os.path.basename(path)))


if __name__ == "__main__":
    sys.exit(H.main("kanterix_typed_paths", journey))
