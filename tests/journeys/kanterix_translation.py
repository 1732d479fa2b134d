"""A translation made as a translator makes it: the English language of Kanterix's Settings.lng,
Main.lng and HX3.lng cloned in Lexmill as "Deutsch" and some texts translated (accented letters
among them). Chosen in Kanterix's Settings, the language shows in the main window, in the Settings
dialog and in an HX3 editor opened after the choice: each translated text is read in its window
(titles, the menu, the page tree, the dialog's label), and the texts left untranslated stay."""

import os
import sys

import harness as H
import programs as P

LANGUAGE = "Deutsch"
# file: [(key, translation)]; the first key is not on the table's first row, where a file opens.
TRANSLATIONS = {
    "Settings.lng": [("TLabel(Label1.Caption)", "Serielle Schnittstelle:"),
                     ("Form2", "Einstellungen für Zürich")],
    "Main.lng": [("TMenuItem(Setup1.Caption)", "Einstellungen und Sprache"),
                 ("MainForm", "Kanterix Zentrale Süd")],
    "HX3.lng": [("TTreeView(TreeView1.Item[1])", "Benutzer und Telefonnummern"),
                ("HX3_cfg", "HX3 Konfiguration")],
}


def translate(j, language_folder):
    lexmill = P.Lexmill(j, j.program_folder(j.built("lexmill/Lexmill"), into="lexmill"))
    for name, texts in TRANSLATIONS.items():
        j.step(f"{name} translated in Lexmill")
        path = os.path.join(language_folder, name)
        lexmill.open(path)
        lexmill.find_key(texts[0][0])
        lexmill.focus_table()
        lexmill.right()
        lexmill.clone_language(LANGUAGE)
        lexmill.right()
        for index, (key, text) in enumerate(texts):
            if index:
                lexmill.find_key(key)
                lexmill.focus_table()
            lexmill.edit_current(text)
        lexmill.window.shot(f"translated-{name}")
        lexmill.save(path)
        languages, entries = H.read_whole(path, "the saved language file", P.read_lng)
        H.check(languages == ["English", LANGUAGE], f"{name} holds the languages {languages}")
        for key, text in texts:
            H.check(key in entries, f"{name} was saved without its entry {key}")
            H.check(entries[key][1] == text, f"{name}: {key} saved as '{entries[key][1]}'")
    P.choose(j, lexmill.window, 0, P.Lexmill.MENU_EXIT, close=False)
    lexmill.process.wait_exit(H.STEP_BOUND, "Lexmill after Exit")


def journey(j):
    kanterix_exe = j.program_folder(j.built("app/Kanterix"),
                                    shipped=("Language", "DefaultConfig"))
    translate(j, os.path.join(os.path.dirname(kanterix_exe), "Language"))

    j.step("the language chosen in Kanterix's Settings")
    kanterix = P.Kanterix(j, kanterix_exe)
    main = kanterix.window
    kanterix.open_editor(P.Kanterix.DEVICE_HX3)
    j.wait_window(r"Kanterix - \[HX3 configuration\]")
    P.wait_shown(main, "Users", role="tree item")
    main.shot("english")

    dialog = kanterix.settings()
    kanterix.choose_language(dialog, 1, LANGUAGE)  # English, Deutsch
    dialog.shot("language-chosen")
    kanterix.ok(dialog)

    title = j.wait_window(r"Kanterix Zentrale Süd - \[.*\]").title()
    H.check(title == "Kanterix Zentrale Süd - [HX3 configuration]",
            f"the main window's title is '{title}'")
    P.wait_shown(main, "Einstellungen und Sprache", role="menu item")

    # The editor opened before the choice is closed (File, Close) and opened again.
    kanterix.menu(P.Kanterix.BAR_FILE, P.Kanterix.FILE_CLOSE)
    j.wait_window("Kanterix Zentrale Süd")
    kanterix.open_editor(P.Kanterix.DEVICE_HX3)
    j.wait_window(r"Kanterix Zentrale Süd - \[HX3 Konfiguration\]")
    P.wait_shown(main, "Benutzer und Telefonnummern", role="tree item")
    main.shot("deutsch")
    missing = P.labels_missing(main, ["System Options", "Inputs"])
    H.check(not missing, f"the HX3 editor lost the texts it keeps in English: {missing}")

    dialog = kanterix.settings()
    H.check(dialog.title() == "Einstellungen für Zürich",
            f"the Settings dialog's title is '{dialog.title()}'")
    dialog.shot("settings-deutsch")
    labels = dialog.labels()
    H.check("Serielle Schnittstelle:" in labels,
            f"the Settings dialog's labels are {labels}, not the translated one")
    kanterix.ok(dialog)


if __name__ == "__main__":
    sys.exit(H.main("kanterix_translation", journey))
