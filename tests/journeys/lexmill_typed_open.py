"""Lexmill's Open takes a full path typed into the file dialog at the first Enter, 20 times at a
person's pace (80 ms a key) and 20 times at full speed, on paths with umlauts, spaces and
dashes, every other one through short folders right above the file: the file opened is the one
the table then shows. (Qt's dialog, whose list selects each folder of the path as it is typed,
took a folder still selected there over the text and opened that folder instead.)"""

import os
import shutil
import sys

import harness as H
import programs as P


def journey(j):
    files = []
    for folder, (name, shipped) in zip(P.typed_path_folders(j),
                                       (("Büro Nord-Ost.lng", "Main.lng"),
                                        ("Zentrale – Süd.lng", "HX2.lng"))):
        files.append(os.path.join(folder, name))
        shutil.copyfile(j.built(f"app/Language/{shipped}"), files[-1])
    firsts = [next(iter(P.read_lng(path)[1])) for path in files]
    H.check(firsts[0] != firsts[1], f"both files begin with the key {firsts[0]}: the journey "
                                    f"cannot tell them apart")

    lexmill = P.Lexmill(j, j.program_folder(j.built("lexmill/Lexmill")))
    rounds = P.typed_path_rounds(j)
    for pace, how, _ in P.TYPED_PACES:
        for i in range(rounds):
            path = files[i % 2]
            j.step(f"Lexmill: Open of {path} typed {how} ({i + 1} of {rounds})")
            lexmill.choose(P.Lexmill.MENU_OPEN)
            P.answer_file_dialog(j, lexmill.window, path, pace=pace)
            lexmill.wait_current_key(firsts[i % 2], f"Lexmill to show {path}, its first key "
                                                    f"'{firsts[i % 2]}' current")


if __name__ == "__main__":
    sys.exit(H.main("lexmill_typed_open", journey))
