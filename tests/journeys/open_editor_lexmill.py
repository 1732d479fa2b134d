"""Lexmill's actions that read its table, given while a cell's editor is still open (opened with a
double click, so that no key of the table's own marks the table changed): Save takes the text
typed, or refuses one the language file cannot hold (a Russian text on a Western desktop),
naming it by its key and language and saving nothing; Open, the window's close button and Exit
ask "Close without saving changes?" about the text typed, also when it is the only change (a
table just opened or saved). Answered No, the window stays with the text; Exit answered Yes
ends the program. The table of action x text is kept among the artefacts and printed."""

import os
import shutil
import sys

import harness as H
import programs as P

KEY = "TMenuItem(Setup1.Caption)"
REFUSED = "Настройки"
REFUSED_SAID = (r"The language file keeps its texts in code page windows-1252 of this desktop, "
                r"which has no place for these letters:\n"
                r"\"TMenuItem\(Setup1\.Caption\)\" in English: Н а с т р о й к и\n"
                r"Nothing was saved\. Texts of another alphabet are saved on a desktop in a "
                r"language of that alphabet\.")
QUESTION = "Close without saving changes?"


def open_cell(j, lexmill):
    """The key's English text, its editor opened by a double click (a mouse's, no key of the
    table's), its text selected."""
    lexmill.find_key(KEY)
    before = lexmill.current_cell()
    # The English text, in the key's row.
    cell = P.table_cells(lexmill.window, [KEY], ["English"])[KEY]["English"]
    j.double_click(*H.centre(cell))
    # Open, the editor shows its text selected where the key's cell was the current one.
    lexmill.wait_current_moved(before, "the cell's editor to open")
    j.key("Ctrl+a")


def journey(j):
    source = j.built("app/Language/Main.lng")
    path = os.path.join(j.home, "Main.lng")
    shutil.copyfile(source, path)
    _, entries = P.read_lng(path)
    H.check(KEY in entries, f"{source} has no key {KEY}")
    table = []
    lexmill = P.Lexmill(j, j.program_folder(j.built("lexmill/Lexmill")))
    lexmill.open(path)

    j.step("Save with a text the file cannot hold open in a cell")
    kept = P.file_bytes(path)
    open_cell(j, lexmill)
    j.type(REFUSED)
    lexmill.choose(P.Lexmill.MENU_SAVE)
    P.answer_file_dialog(j, lexmill.window, path)
    box = P.acknowledge(j, lexmill.window, "save-refused", says=REFUSED_SAID)
    H.check(P.file_bytes(path) == kept, "the language file changed although nothing was saved")
    table.append(("Save", "refused", "stopped, nothing saved; the box: " +
                  " / ".join(box.said.splitlines()[:3])))

    j.step("Save with a text the file holds open in a cell")
    valid = "Einstellungen Zürich"
    open_cell(j, lexmill)
    j.type(valid)
    lexmill.save(path)
    _, saved = P.read_lng(path)
    H.check(saved[KEY][0] == valid, f"the file holds {saved[KEY]} for {KEY}, not '{valid}'")
    table.append(("Save", "valid", f"taken: the file holds '{valid}'"))

    # After the save the table is unchanged but for the text each time typed into an open cell.
    for action, text in (("Open", "Einstellungen Bern"), ("Open", REFUSED),
                         ("Close", "Einstellungen Genf"), ("Close", REFUSED),
                         ("Exit", "Einstellungen Basel"), ("Exit", REFUSED)):
        kind = "refused" if text == REFUSED else "valid"
        j.step(f"{action} with '{text}' open in a cell, the table saved just before")
        open_cell(j, lexmill)
        j.type(text)
        if action == "Open":
            lexmill.choose(P.Lexmill.MENU_OPEN)
        elif action == "Close":
            lexmill.window.ask_to_close()
        else:
            P.choose(j, lexmill.window, 0, P.Lexmill.MENU_EXIT, close=False)
        answer_yes = action == "Exit" and kind == "refused"
        question = P.read_message(j, lexmill.window)
        question.shot(f"question-{action.lower()}-{kind}")
        H.check(question.said == QUESTION, f"{action}: the box says '{question.said}', not "
                                           f"'{QUESTION}'")
        j.key("Alt+y" if answer_yes else "Alt+n")
        question.wait_gone()
        if answer_yes:
            lexmill.process.wait_exit(H.STEP_BOUND, "Lexmill after Exit answered Yes")
            table.append((action, kind, "asked 'Close without saving changes?'; Yes ends it"))
            break
        H.check(lexmill.window.mapped(), f"{action} answered No closed the window")
        P.wait_shown(lexmill.window, text)
        table.append((action, kind, "asked 'Close without saving changes?'; No keeps the text"))
        # Back to the table as saved: the file opened again, its question answered Yes.
        lexmill.choose(P.Lexmill.MENU_OPEN)
        question = P.read_message(j, lexmill.window)
        j.key("Alt+y")
        question.wait_gone()
        P.answer_file_dialog(j, lexmill.window, path)
        lexmill.wait_current_key(next(iter(entries)), "Lexmill to show the file again")

    _, saved = P.read_lng(path)
    H.check(saved[KEY][0] == valid, "the file changed after its last save")
    lines = [f"{action:6} {kind:8} {what}" for action, kind, what in table]
    with open(os.path.join(j.artefacts, "outcomes.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")
    print("\n".join(lines))


if __name__ == "__main__":
    sys.exit(H.main("open_editor_lexmill", journey))
