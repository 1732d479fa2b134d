"""Names typed into Lexmill's Save dialog as a person types them, with umlauts and spaces: a
folder that is not there, typed with its slash (`.../Neuer Ordner/`), is said and nothing is
written (a file "Neuer Ordner.lng" was); a pattern (`*.lng`) is said and not written as a file of
that name; a path from a user's home by the user's name (`~name/...`) is saved there, as a shell
reads it (it was "File not found"). Each box is read before it is answered, and the dialog takes
the next name typed."""

import os
import pwd
import shutil
import sys

import harness as H
import programs as P


def typed(j, dialog, text):
    """Types the text into the dialog's name field once it holds the keyboard, and Enter. A
    field that lost it to a box is clicked first, as a person does where no window manager gives
    it back."""
    def fields():
        return [n for n in dialog.texts(cells=False) if n.role in ("text", "entry")]

    field = H.wait_until(lambda: next(iter(fields()), None), "the file dialog's name field")
    if not field.focused:
        x, y, w, h = field.box
        j.click(x + w // 2, y + h // 2)
    H.wait_until(lambda: any(n.focused for n in fields()),
                 "the file dialog's name field to have the keyboard focus")
    j.key("Ctrl+a")
    j.type(text)
    H.wait_until(lambda: any(n.text == text and n.focused for n in fields()),
                 f"the file dialog's name field to hold {text}", bound=5)
    j.key("Return")


def refused(j, lexmill, dialog, text, says, name):
    typed(j, dialog, text)
    box = j.wait_window(".+", exclude=[lexmill.window, dialog])
    box.wait_focus()
    said = H.wait_until(box.message, "the box over the file dialog to say something")
    box.shot(name)
    H.check(said.startswith(says), f"typed '{text}', the box says '{said}', not '{says}...'")
    j.key("Return")
    box.wait_gone()
    H.check(dialog.mapped(), f"the file dialog went with the box about '{text}'")


def journey(j):
    folder = os.path.join(j.home, "Übersetzungen Süd")
    os.makedirs(folder)
    opened = os.path.join(folder, "Büro Nord.lng")
    shutil.copyfile(j.built("app/Language/Main.lng"), opened)
    texts = P.read_lng(opened)
    lexmill = P.Lexmill(j, j.program_folder(j.built("lexmill/Lexmill")))
    lexmill.open(opened)

    j.step("Save: a folder that is not there, typed with its slash; a pattern")
    lexmill.choose(P.Lexmill.MENU_SAVE)
    dialog = j.wait_window(".+", exclude=[lexmill.window])
    dialog.wait_focus()
    dialog.wait_drawn()
    refused(j, lexmill, dialog, os.path.join(folder, "Neuer Ordner") + "/",
            "Neuer Ordner\nDirectory not found.", "folder-not-there")
    refused(j, lexmill, dialog, "*.lng", "*.lng\nThis is no file name", "pattern")

    j.step("a path from the user's home by the user's name")
    account = pwd.getpwuid(os.getuid())
    target = os.path.join(folder, "Kopie Süd.lng")
    path = f"~{account.pw_name}/{os.path.relpath(target, account.pw_dir)}"
    typed(j, dialog, path)
    dialog.wait_gone()
    H.wait_file(target, f"Lexmill to write {target}, typed as {path}")
    H.check(P.read_lng(target) == texts, f"{target} holds other texts than {opened}")
    left = sorted(set(os.listdir(folder)) - {"Büro Nord.lng", "Kopie Süd.lng"})
    H.check(not left, f"the names refused left {left} in {folder}")


if __name__ == "__main__":
    sys.exit(H.main("typed_names", journey))
