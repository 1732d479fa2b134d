"""Lexmill's Save takes a full path typed into the file dialog at the first Enter, 20 times at a
person's pace (80 ms a key) and 20 times at full speed, on paths with umlauts, spaces and dashes,
every other one through short folders right above the file: the file is written under the name
typed, with the texts the table shows. (Qt's dialog, whose list selects each folder of the path
as it is typed, took a folder still selected there over the text and opened that folder
instead.)"""

import os
import shutil
import sys

import harness as H
import programs as P


def journey(j):
    folders = P.typed_path_folders(j)
    opened = os.path.join(folders[0], "Büro Nord-Ost.lng")
    shutil.copyfile(j.built("app/Language/Main.lng"), opened)
    texts = P.read_lng(opened)

    lexmill = P.Lexmill(j, j.program_folder(j.built("lexmill/Lexmill")))
    lexmill.open(opened)
    rounds = P.typed_path_rounds(j)
    for pace, how, word in P.TYPED_PACES:
        for i in range(rounds):
            path = os.path.join(folders[i % 2], f"Übersetzung {word}-{i + 1:02d}.lng")
            j.step(f"Lexmill: Save as {path} typed {how} ({i + 1} of {rounds})")
            lexmill.choose(P.Lexmill.MENU_SAVE)
            P.answer_file_dialog(j, lexmill.window, path, pace=pace)
            H.wait_file(path, f"Lexmill to write {path}")
            H.check(P.read_lng(path) == texts, f"{path} holds other texts than {opened}, the "
                                               f"file shown")


if __name__ == "__main__":
    sys.exit(H.main("lexmill_typed_save", journey))
