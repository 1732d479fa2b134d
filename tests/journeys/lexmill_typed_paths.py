"""Lexmill's Open and Save take a full path typed into the file dialog at the first Enter, 20
times each at a person's pace (80 ms a key) and 20 times at full speed, on paths with umlauts,
spaces and dashes: the file opened is the one the table then shows, the file saved is written
under the name typed. (Qt's dialog, whose list selects each folder of the path as it is typed,
took a folder still selected there over the text and opened that folder instead.)"""

import os
import shutil
import sys

import harness as H
import programs as P

ROUNDS = 20
PACES = ((0.08, "at a person's pace", "langsam"), (0.0, "at full speed", "schnell"))


def journey(j):
    # A short private folder: a path typed at a person's pace takes a while.
    folder = os.path.join(j.runtime, "Süd – Ablage")
    os.makedirs(folder)
    files = []
    for name, shipped in (("Büro Nord-Ost.lng", "Main.lng"), ("Zentrale – Süd.lng", "HX2.lng")):
        files.append(os.path.join(folder, name))
        shutil.copyfile(j.built(f"app/Language/{shipped}"), files[-1])
    firsts = [next(iter(P.read_lng(path)[1])) for path in files]
    H.check(firsts[0] != firsts[1], f"both files begin with the key {firsts[0]}: the journey "
                                    f"cannot tell them apart")

    lexmill = P.Lexmill(j, j.program_folder(j.built("lexmill/Lexmill")))
    for pace, how, word in PACES:
        for i in range(ROUNDS):
            path = files[i % 2]
            j.step(f"Lexmill: Open of {path} typed {how} ({i + 1} of {ROUNDS})")
            lexmill.choose(P.Lexmill.MENU_OPEN)
            P.answer_file_dialog(j, lexmill.window, path, pace=pace)
            lexmill.wait_current_key(firsts[i % 2], f"Lexmill to show {path}, its first key "
                                                    f"'{firsts[i % 2]}' current")
        for i in range(ROUNDS):
            path = os.path.join(folder, f"Übersetzung {word}-{i + 1:02d}.lng")
            j.step(f"Lexmill: Save as {path} typed {how} ({i + 1} of {ROUNDS})")
            lexmill.choose(P.Lexmill.MENU_SAVE)
            P.answer_file_dialog(j, lexmill.window, path, pace=pace)
            H.wait_file(path, f"Lexmill to write {path}")
            H.check(P.read_lng(path)[1] == P.read_lng(files[1])[1],
                    f"{path} holds other texts than {files[1]}, the file shown")


if __name__ == "__main__":
    sys.exit(H.main("lexmill_typed_paths", journey))
