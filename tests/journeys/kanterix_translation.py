"""A translation made as a translator makes it: the English language of Kanterix's Settings.lng,
Main.lng and HX3.lng cloned in Lexmill as "Deutsch" and some texts translated (accented letters
among them). Chosen in Kanterix's Settings, the language shows in the main window, in the Settings
dialog and in an HX3 editor opened after the choice."""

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
        languages, entries = P.read_lng(path)
        H.check(languages == ["English", LANGUAGE], f"{name} holds the languages {languages}")
        for key, text in texts:
            H.check(entries[key][1] == text, f"{name}: {key} saved as '{entries[key][1]}'")
    P.choose(j, lexmill.window, 0, P.Lexmill.MENU_EXIT, close=False)
    lexmill.process.wait_exit(H.STEP_BOUND, "Lexmill after Exit")


def caption_width(words, index):
    left, right = words[index]
    return right - left


def journey(j):
    kanterix_exe = j.program_folder(j.built("app/Kanterix"),
                                    shipped=("Language", "DefaultConfig"))
    translate(j, os.path.join(os.path.dirname(kanterix_exe), "Language"))

    kanterix = P.Kanterix(j, kanterix_exe)
    main = kanterix.window
    english_bar = P.menu_bar_words(main, 5)
    kanterix.open_editor(P.Kanterix.DEVICE_HX3)
    j.wait_window(r"Kanterix - \[HX3 configuration\]")
    english_tree = kanterix.tree_rows()
    english_users = H.dark_runs(main.shot("english"), (12, english_tree[1][0], 200,
                                                       english_tree[1][1] + 1))

    dialog = kanterix.settings()
    languages = kanterix.drop_down(dialog, 1)
    P.pick(j, languages, 1, close=False)  # English, Deutsch
    dialog.shot("language-chosen")
    kanterix.ok(dialog)

    title = j.wait_window(r"Kanterix Zentrale Süd - \[.*\]").title()
    H.check(title == "Kanterix Zentrale Süd - [HX3 configuration]",
            f"the main window's title is '{title}'")
    bar = P.menu_bar_words(main, 5)
    H.check(caption_width(bar, 1) > caption_width(english_bar, 1) + 40,
            "the menu bar still shows the English Settings caption")

    # The editor opened before the choice is closed (File, Close) and opened again.
    kanterix.menu(P.Kanterix.BAR_FILE, P.Kanterix.FILE_CLOSE)
    j.wait_window("Kanterix Zentrale Süd")
    kanterix.open_editor(P.Kanterix.DEVICE_HX3)
    j.wait_window(r"Kanterix Zentrale Süd - \[HX3 Konfiguration\]")
    tree = kanterix.tree_rows()
    users = H.dark_runs(main.shot("deutsch"), (12, tree[1][0], 200, tree[1][1] + 1))
    H.check(users and users[-1][1] - users[0][0] > english_users[-1][1] - english_users[0][0] + 60,
            "the HX3 editor's page tree still shows the English 'Users'")

    dialog = kanterix.settings()
    H.check(dialog.title() == "Einstellungen für Zürich",
            f"the Settings dialog's title is '{dialog.title()}'")
    dialog.shot("settings-deutsch")
    kanterix.ok(dialog)


if __name__ == "__main__":
    sys.exit(H.main("kanterix_translation", journey))
