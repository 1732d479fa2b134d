"""Kanterix's Open takes a full path typed into the file dialog at the first Enter, 20 times at
a person's pace (80 ms a key) and 20 times at full speed, on paths with umlauts, spaces and
dashes, every other one through short folders right above the file: the file opened is the one
the window's title then names. (Qt's dialog, whose list selects each folder of the path as it is
typed, took a folder still selected there over the text and opened that folder instead.)"""

import os
import re
import sys

import harness as H
import panels as PN
import programs as P

FILE_OPEN = 0


def titled(name=None):
    return r"Kanterix - \[HX3 configuration{}\]".format("" if name is None else " - " + re.escape(name))


def journey(j):
    files = [PN.make_tcfg(j, "hx3", PN.hx3_file_image(PN.hx3_panel()), os.path.join(folder, name))
             for folder, name in zip(P.typed_path_folders(j),
                                     ("Anlage Nord-Ost.tcfg", "Zentrale – Süd.tcfg"))]
    kanterix = P.Kanterix(j, j.program_folder(j.built("app/Kanterix"),
                                              shipped=("Language", "DefaultConfig")))
    kanterix.open_editor(P.Kanterix.DEVICE_HX3)
    j.wait_window(titled())
    rounds = P.typed_path_rounds(j)
    for pace, how, _ in P.TYPED_PACES:
        for i in range(rounds):
            path = files[i % 2]
            j.step(f"Kanterix: Open of {path} typed {how} ({i + 1} of {rounds})")
            kanterix.menu(P.Kanterix.BAR_FILE, FILE_OPEN)
            P.answer_file_dialog(j, kanterix.window, path, pace=pace)
            j.wait_window(titled(os.path.basename(path)))


if __name__ == "__main__":
    sys.exit(H.main("kanterix_typed_open", journey))
