"""An exception that escapes a command's handler ends neither program: it is shown and the
program goes on with the user's unsaved edits. Kanterix: Set Panel Timer on a port that does not
exist (the handler's port raises), with a user's telephone edited and not saved; the box says
what to do, the window stays, and F5 then saves the edit. Lexmill: Save, while the file being
written raises from deep inside (a library preloaded into Lexmill raises when the file is
flushed); the exception library's dialog comes first, the file stays as it was, and the table
with its edit stays: saved under another name, the file holds the edit."""

import os
import re
import sys

import harness as H
import panels as PN
import programs as P

NEW_TEL = "0041445550199"
NEW_TEXT = "Datei sichern"


def kanterix_goes_on(j):
    kanterix = P.Kanterix(j, j.program_folder(j.built("app/Kanterix"),
                                              shipped=("Language", "DefaultConfig")))
    main = kanterix.window
    missing = os.path.join(j.home, "ttyKX-nowhere")
    kanterix.set_port(missing)
    kanterix.open_editor(P.Kanterix.DEVICE_HX3)
    j.wait_window(r"Kanterix - \[HX3 configuration\]")
    path = PN.make_tcfg(j, "hx3", PN.hx3_file_image(PN.hx3_panel()), os.path.join(j.home, "Anlage Zürich.tcfg"))
    kanterix.menu(P.Kanterix.BAR_FILE, 0)
    P.answer_file_dialog(j, main, path)
    j.wait_window(r"Kanterix - \[HX3 configuration - Anlage Zürich\.tcfg\]")

    j.step("Kanterix: a user's telephone edited, not saved")
    kanterix.show_page(1)  # Users
    P.edit_cell_text(j, main, PN.HX3_USERS[0][1], NEW_TEL)

    j.step("Kanterix: Set Panel Timer on a port that does not exist")
    kanterix.show_page(0)  # System Options, where the clock's buttons are
    P.click_text(j, main, "Set Panel Timer", role="push button")
    P.acknowledge(j, main, "kanterix-port-missing",
                  says=rf"Unable to open com port {re.escape(missing)}: there is no such port\..*")
    H.check(kanterix.process.running(),
            f"Kanterix ended (status {kanterix.process.popen.returncode}) after the handler's "
            "exception was shown")
    kanterix.show_page(1)
    P.wait_shown(main, NEW_TEL)
    main.shot("kanterix-goes-on")

    j.step("Kanterix: the edit saved with F5")
    before = os.stat(path).st_mtime_ns
    kanterix.activate()
    j.key("F5")
    H.wait_until(lambda: os.stat(path).st_mtime_ns != before, "F5 to write the file")
    saved = PN.read_tcfg(j, "hx3", path)
    H.check(PN.field_text(saved, PN.hx3_user_tel(1)) == NEW_TEL,
            "the file F5 wrote after the exception lacks the edited telephone")
    kanterix.process.end()


def lexmill_goes_on(j):
    language = os.path.join(j.home, "Sprachen Zürich", "Main.lng")
    os.makedirs(os.path.dirname(language))
    with open(language, "wb") as f:
        f.write(lng_bytes(["English"], [("TMainForm.Caption", ["Kanterix"]),
                                        ("TButton(Button1.Caption)", ["Save File"])]))
    # Flushing the file Lexmill writes raises, until the journey lets it be.
    j.extra_env.update({"LD_PRELOAD": j.built("tests/journeys/libkx_journey_faults.so"),
                        "KX_RAISE_AT_FSYNC": "Main.lng"})
    lexmill = P.Lexmill(j, j.program_folder(j.built("lexmill/Lexmill"), into="lexmill"))
    j.extra_env.clear()
    main = lexmill.window
    lexmill.open(language)

    j.step("Lexmill: a text edited, not saved")
    lexmill.find_key("TButton(Button1.Caption)")
    lexmill.focus_table()
    lexmill.right()
    lexmill.edit_current(NEW_TEXT)
    P.wait_shown(main, NEW_TEXT)

    j.step("Lexmill: Save raises")
    lexmill.choose(P.Lexmill.MENU_SAVE)
    P.answer_file_dialog(j, main, language)
    dialog = j.wait_window("Error occurred", H.START_BOUND, exclude=[main])
    dialog.shot("lexmill-library-dialog")
    message = r"The journey raised this exception while \".*/Sprachen Zürich/.*Main\.lng.*\" was being written\."
    H.wait_until(lambda: [n for n in dialog.texts() if re.search(message, n.text)],
                 "the exception library's dialog to show the exception's message")
    buttons = [n.text for n in dialog.texts() if n.role == "push button"]
    H.check("OK" in buttons, f"the exception library's dialog shows the buttons {buttons}")
    P.click_text(j, dialog, "OK", role="push button")
    dialog.wait_gone()
    # The library has shown it: no second box follows, and the program goes on.
    H.check(j.stays_mapped(main, 2.0), "Lexmill's window went away after the dialog")
    others = [j.title_of(w) for w in j.top_windows() if w.id != main.id]
    H.check(not others, f"after the exception library's dialog came: {others}")
    H.check(lexmill.process.running(),
            f"Lexmill ended (status {lexmill.process.popen.returncode}) after the exception")
    H.check(P.read_lng(language)[1]["TButton(Button1.Caption)"] == ["Save File"],
            "the file changed although its writing raised")
    H.check([n for n in os.listdir(os.path.dirname(language)) if n != "Main.lng"] == [],
            f"files left beside the language file: {os.listdir(os.path.dirname(language))}")
    P.wait_shown(main, NEW_TEXT)
    main.shot("lexmill-goes-on")

    j.step("Lexmill: the edit saved under another name")
    other = os.path.join(os.path.dirname(language), "Main neu.lng")
    lexmill.save(other)
    H.check(P.read_lng(other)[1]["TButton(Button1.Caption)"] == [NEW_TEXT],
            "the file saved after the exception lacks the edited text")


def lng_bytes(languages, entries):
    def string(text):
        data = text.encode("cp1252")
        return len(data).to_bytes(4, "little") + data

    out = len(languages).to_bytes(4, "little") + b"".join(string(n) for n in languages)
    out += len(entries).to_bytes(4, "little")
    for key, texts in entries:
        out += string(key) + b"".join(string(t) for t in texts)
    return out


def journey(j):
    kanterix_goes_on(j)
    lexmill_goes_on(j)


if __name__ == "__main__":
    sys.exit(H.main("handler_exception", journey))
