"""Lexmill from opening a language file to leaving: open it, clone its language, translate one
text, save, and exit from the menu. The file holds the clone with the new text, everything else as
it was, and the program has ended within a second of the click on Exit without starting anything
on its way out."""

import os
import shutil
import sys
import time

import harness as H
import programs as P

KEY = "TMenuItem(Setup1.Caption)"
TRANSLATION = "Einstellungen für Zürich"
EXIT_BOUND = 1.0


def journey(j):
    source = j.built("app/Language/Main.lng")
    path = os.path.join(j.home, "Main.lng")
    shutil.copyfile(source, path)
    languages, entries = P.read_lng(path)
    H.check(KEY in entries, f"{source} has no key {KEY}")

    lexmill = P.Lexmill(j, j.program_folder(j.built("lexmill/Lexmill")))
    lexmill.open(path)
    lexmill.find_key(KEY)
    lexmill.focus_table()
    lexmill.right()
    lexmill.clone_language("Deutsch")
    lexmill.right()
    lexmill.edit_current(TRANSLATION)
    lexmill.window.shot("translated")
    lexmill.save(path)

    P.choose(j, lexmill.window, 0, P.Lexmill.MENU_EXIT, close=False)
    clicked = time.monotonic()
    hindrance = H.Hindrance()
    started = lexmill.process.wait_exit_watching(H.STEP_BOUND, "Lexmill after Exit")
    took = time.monotonic() - clicked
    # On a busy machine the exit takes longer by the time Lexmill waited for a processor.
    hindered = hindrance.seconds()
    print(f"Lexmill ended {took:.2f} s after the click on Exit ({hindered:.2f} s of it waiting "
          f"for a processor)")

    saved_languages, saved = P.read_lng(path)
    H.check(saved_languages == languages + ["Deutsch"],
            f"the saved file's languages are {saved_languages}")
    H.check(list(saved) == list(entries), "the saved file's keys differ from the opened file's")
    for key, texts in entries.items():
        want = texts + [TRANSLATION if key == KEY else texts[0]]
        H.check(saved[key] == want, f"key {key}: saved {saved[key]}, expected {want}")
    # A clean exit has nothing to report: a reporter started on the way out is the time lost.
    H.check(took - hindered <= EXIT_BOUND and not started,
            f"Lexmill took {took:.2f} s to end after Exit ({hindered:.2f} s of it waiting for a "
            f"processor)" + "".join(f"; on its way out it ran: {line}" for line in started))


if __name__ == "__main__":
    sys.exit(H.main("lexmill_exit", journey))
