"""Kanterix's Save As takes a full path typed into the file dialog at the first Enter, 20 times
at a person's pace (80 ms a key) and 20 times at full speed, on paths with umlauts, spaces and
dashes, every other one through short folders right above the file: the file is written under
the name typed, which the window's title then carries. (Qt's dialog, whose list selects each
folder of the path as it is typed, took a folder still selected there over the text and opened
that folder instead.)"""

import os
import re
import sys

import harness as H
import panels as PN
import programs as P


def titled(name=None):
    return r"Kanterix - \[HX3 configuration{}\]".format("" if name is None else " - " + re.escape(name))


def journey(j):
    folders = P.typed_path_folders(j)
    kanterix = P.Kanterix(j, j.program_folder(j.built("app/Kanterix"),
                                              shipped=("Language", "DefaultConfig")))
    kanterix.open_editor(P.Kanterix.DEVICE_HX3)
    j.wait_window(titled())
    rounds = P.typed_path_rounds(j)
    for pace, how, word in P.TYPED_PACES:
        for i in range(rounds):
            name = f"Anlage {word}-{i + 1:02d}.tcfg"
            path = os.path.join(folders[i % 2], name)
            j.step(f"Kanterix: Save As {path} typed {how} ({i + 1} of {rounds})")
            kanterix.menu(P.Kanterix.BAR_FILE, P.Kanterix.FILE_SAVE_AS)
            P.answer_file_dialog(j, kanterix.window, path, pace=pace)
            H.wait_file(path, f"Kanterix to write {path}")
            j.wait_window(titled(name))
            H.check(len(PN.read_tcfg(j, "hx3", path)) > 0, f"{path} is no HX3 configuration")


if __name__ == "__main__":
    sys.exit(H.main("kanterix_typed_save", journey))
